#include <cstddef>

#include "meteo/distance_methods.h"

namespace tavrin {
namespace {

// Monthly changes of January..December sit in columns 3..14.
constexpr int kFirstMonthColumn = 2;
constexpr int kXColumn = 1;
constexpr int kYColumn = 2;
constexpr int kDayColumn = 15;
// Start of the nearest-row search [map units^2]: rows farther away give 0.
constexpr double kSearchLimit = 1e15;

// Months outside 1..12 are taken round the year.
int MonthOfYear(int month) { return ((month - 1) % 12 + 12) % 12 + 1; }

double MonthColumn(const ScenarioRow& row, int month) {
  return row[static_cast<std::size_t>(month + kFirstMonthColumn)];
}

}  // namespace

// The day's change lies on the line between the middles of two months:
//   d <= 15: c(m) (L(p) - 16 + d) / L(p) + c(p) (16 - d) / L(p),  p the previous month
//   d > 15:  c(q) (d - 15) / L(m) + c(m) (L(m) - d + 15) / L(m),  q the next month
// with c(k) the change of month k and L(k) its number of days.
void SetScenarioDayValues(ScenarioTable& table, int day, int month, const calendar::MonthLengths& monthLengths) {
  const int m = MonthOfYear(month);
  const int previous = (m + 10) % 12 + 1;
  const int next = m % 12 + 1;
  for (std::size_t j = 1; j < table.size(); ++j) {
    ScenarioRow& row = table[j];
    double value = 0.0;
    if (day <= 15) {
      const double lp = monthLengths[static_cast<std::size_t>(previous)];
      value = MonthColumn(row, m) * (lp - 16 + day) / lp + MonthColumn(row, previous) * (16 - day) / lp;
    } else {
      const double lm = monthLengths[static_cast<std::size_t>(m)];
      value = MonthColumn(row, next) * (day - 15) / lm + MonthColumn(row, m) * (lm - day + 15) / lm;
    }
    row[kDayColumn] = value;
  }
}

double ScenarioTableValue(const ScenarioTable& table, double x, double y) {
  double best = kSearchLimit;
  double result = 0.0;
  for (std::size_t j = 1; j < table.size(); ++j) {
    const ScenarioRow& row = table[j];
    const double dx = row[kXColumn] - x;
    const double dy = row[kYColumn] - y;
    const double d2 = dx * dx + dy * dy;
    if (best >= d2) {  // ties: the later row
      result = row[kDayColumn];
      best = d2;
    }
  }
  return result;
}

}  // namespace tavrin
