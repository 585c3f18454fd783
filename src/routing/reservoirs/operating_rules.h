#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/calendar.h"

// Operating tables of reservoirs and abstractions: for each of P periods of
// the year a rate as a piecewise-linear function of a state (the stored
// volume [m3] or the available flow [m3/s]), optionally limited to some
// weekdays and an hour window, and for abstractions a cap of the receiving
// channel's flow. Between table rows x[i] < v <= x[i+1]:
//     y(v) = y[i] + slope[i] * (v - x[i]),   slope[i] = (y[i+1] - y[i]) / (x[i+1] - x[i]),
// 0 at or below x[1]. The rule calendar has a February of 28 days in every
// year. All evaluations here are pure: no I/O, no allocation, no registry.

namespace tavrin::routing {

// One table, read from a section of the control file. Rows r = 1..R and
// periods p = 1..P; index 0 of every array is unused.
struct RuleTable {
  int rows = 0;                            // R
  int periods = 0;                         // P
  std::vector<int> periodDay;              // [p] day of the year the period starts
  std::vector<double> x;                   // [r] volume [m3] or flow [m3/s], not decreasing
  std::vector<std::vector<double>> y;      // [p][r] release or abstraction [m3/s]
  std::vector<std::vector<double>> slope;  // [p][r] towards row r + 1; 0 in row R
  std::vector<std::int64_t> weekdays;      // [p] digits 1..7 (1 Monday .. 7 Sunday); -1 = every day
  std::vector<int> startHour, stopHour;    // [p] hour window; -1 when not given
  std::vector<double> targetCap;           // [p] cap of the receiver's flow [m3/s]; -1 when not given
};

// Month lengths of the rule calendar.
inline constexpr calendar::MonthLengths kRuleMonthLengths = calendar::kCommonYearMonthLengths;

// Day of the year in the rule calendar (29 February and 1 March are both 60).
int RuleDayOfYear(int month, int day);

// Period of a reservoir rule with its interpolation weight: the value is
// y[K] * t + y[K-1] * (1 - t); t > 1 extrapolates after the last period day.
struct RulePeriod {
  int column = 1;     // K
  double weight = 1;  // t
};
RulePeriod ReservoirPeriod(const RuleTable& table, int dayOfYear);
// Period of an abstraction rule: column K alone.
int AbstractionPeriod(const RuleTable& table, int dayOfYear);

// Weekday of the date at hour - 1 (hour 0 falls on the previous day):
// 1 Monday .. 7 Sunday.
int RuleWeekday(int year, int month, int day, int hour);
// Whether the digit of the weekday stands in the decimal text of the value.
bool WeekdayListed(std::int64_t weekdays, int weekday);
// Whether period K is active at the date; the hour window compares the hour
// as passed. A period without WeekDays (-1) is active at all times.
bool RuleActive(const RuleTable& table, int column, int year, int month, int day, int hour);

// Largest row i in 1..R-1 with x[i] < v, 0 when there is none (binary search).
int RowBelow(const RuleTable& table, double v);
// The same by a linear search, as the rule reads; for tests.
int RowBelowLinear(const RuleTable& table, double v);

// Table value of column p at v within the table (v <= x[R]); 0 at or below x[1].
inline double ColumnValue(const RuleTable& table, int p, int row, double v) {
  if (row == 0) return 0.0;
  return table.slope[p][row] * (v - table.x[row]) + table.y[p][row];
}

// Reservoir-fed abstraction of one reservoir step: period, activity and cap
// are fixed for the step, the rate follows the running volume. The cap
// keeps the receiver's flow (without this abstraction's own share) plus
// the rate at or below TargetCap.
struct FedAbstraction {
  const RuleTable* table = nullptr;
  int column = 1;
  bool active = false;
  bool capped = false;     // a receiver with a water cascade exists
  double otherFlow = 0.0;  // receiver flow less this abstraction's share, Qr - Qa [m3/s]
  double cap = -1.0;       // TargetCap[K] [m3/s]
  double sum = 0.0;        // booked in the step [m3], >= 0
  double rate = 0.0;       // mean rate of the step [m3/s]
};
// Rate [m3/s] of the abstraction at the volume V [m3].
double FedAbstractionRate(const FedAbstraction& a, double volume);

// Flow-driven abstraction [m3/s] at the available flow Q [m3/s] (no weekday
// test). receiverFlow < 0 and capped false: no cap.
double FlowRuleRate(const RuleTable& table, int column, double flow, bool capped, double receiverFlow);

}  // namespace tavrin::routing

namespace tavrin {
class ControlFile;
class DiagnosticLog;
namespace error_code {
inline constexpr int kRuleSectionMissing = 34;  // a rule section is not in the control file
}  // namespace error_code
}  // namespace tavrin

namespace tavrin::routing {

// Reads the rule section "[abstraction_rule_reservoir_N]" or
// "[abstraction_rule_abstraction_N]" (rule_sections.cpp):
//     R d[1] .. d[P]            row count and period days (R alone: one period from day 1)
//     x y[1] .. y[P]            R table lines
//     TargetCap = c[1] .. c[P]  abstraction rules only
//     WeekDays = w[1] .. w[P]
//     start_hour = h0[1] .. h0[P]
//     stop_hour = h1[1] .. h1[P]
// The key lines are always consumed, one each; a line without its key
// leaves the values at -1. A missing section ends the run with 34; a count
// line without a row count of at least 1, period days that do not increase,
// table arguments that decrease, a line with too few numbers or other
// characters, and a key line without "=" end it with 17.
RuleTable ReadRuleSection(ControlFile& file, const std::string& header, bool abstractionRule, DiagnosticLog* log);

// Positions the file behind the line whose first word is the header
// (34 when there is none).
void SeekSection(ControlFile& file, const std::string& header, DiagnosticLog* log);

}  // namespace tavrin::routing
