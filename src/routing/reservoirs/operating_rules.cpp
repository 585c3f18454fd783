#include "routing/reservoirs/operating_rules.h"

#include <algorithm>
#include <cstdlib>

namespace tavrin::routing {

int RuleDayOfYear(int month, int day) { return calendar::DayOfYear(month, day, kRuleMonthLengths); }

namespace {

// Smallest p in 2..P with d[p] >= doy, P when there is none; 1 on or
// before the first period day and with one period.
int PeriodColumn(const RuleTable& table, int dayOfYear) {
  if (table.periods <= 1 || dayOfYear <= table.periodDay[1]) return 1;
  for (int p = 2; p <= table.periods; ++p) {
    if (table.periodDay[p] >= dayOfYear) return p;
  }
  return table.periods;
}

}  // namespace

RulePeriod ReservoirPeriod(const RuleTable& table, int dayOfYear) {
  const int column = PeriodColumn(table, dayOfYear);
  if (column == 1) return {};
  // The reader keeps the period days strictly increasing.
  const double weight = static_cast<double>(dayOfYear - table.periodDay[column - 1]) /
                        static_cast<double>(table.periodDay[column] - table.periodDay[column - 1]);
  return {column, weight};
}

int AbstractionPeriod(const RuleTable& table, int dayOfYear) { return PeriodColumn(table, dayOfYear); }

int RuleWeekday(int year, int month, int day, int hour) {
  // Whole days the hour - 1 lies away from the date (floor division).
  const int shifted = hour - 1;
  const int days = shifted >= 0 ? shifted / 24 : -((-shifted + 23) / 24);
  const int sundayFirst = ((calendar::Weekday(year, month, day) + days) % 7 + 7) % 7;
  return sundayFirst == 0 ? 7 : sundayFirst;
}

bool WeekdayListed(std::int64_t weekdays, int weekday) {
  std::int64_t rest = weekdays < 0 ? -weekdays : weekdays;
  do {
    if (rest % 10 == weekday) return true;
    rest /= 10;
  } while (rest > 0);
  return false;
}

bool RuleActive(const RuleTable& table, int column, int year, int month, int day, int hour) {
  const std::int64_t weekdays = table.weekdays[column];
  if (weekdays == -1) return true;
  if (!WeekdayListed(weekdays, RuleWeekday(year, month, day, hour))) return false;
  return table.startHour[column] <= hour && hour <= table.stopHour[column];
}

int RowBelow(const RuleTable& table, double v) {
  if (table.rows < 2) return 0;
  // x[1..R-1] does not decrease: every row before the first x >= v lies below v.
  const double* first = table.x.data() + 1;
  const double* last = table.x.data() + table.rows;
  return static_cast<int>(std::lower_bound(first, last, v) - first);
}

int RowBelowLinear(const RuleTable& table, double v) {
  int row = 0;
  for (int i = 1; i <= table.rows - 1; ++i) {
    if (v > table.x[i]) row = i;
  }
  return row;
}

namespace {

// Column K at V, constant above the table.
double AbstractionValue(const RuleTable& table, int column, double v) {
  if (v > table.x[table.rows]) return table.y[column][table.rows];
  return ColumnValue(table, column, RowBelow(table, v), v);
}

}  // namespace

double FedAbstractionRate(const FedAbstraction& a, double volume) {
  if (!a.active) return 0.0;
  double rate = AbstractionValue(*a.table, a.column, volume);
  if (a.capped && a.otherFlow + rate > a.cap) rate = std::max(0.0, a.cap - a.otherFlow);
  return rate;
}

double FlowRuleRate(const RuleTable& table, int column, double flow, bool capped, double receiverFlow) {
  double rate = AbstractionValue(table, column, flow);
  const double cap = table.targetCap[column];
  if (capped && rate + receiverFlow > cap) rate = std::max(0.0, cap - receiverFlow);
  return rate;
}

}  // namespace tavrin::routing
