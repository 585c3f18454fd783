/*
 * Fills a RuleTable straight from vectors, so release tests need no control file. Callers pass
 * lists counted from 0, which are shifted by one because rows and periods count from 1.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "routing/reservoirs/operating_rules.h"

// Rule tables built in code: the arguments x[1..R], one column of rates per
// period, the period days, and the slopes as the reader forms them.

namespace tavrin::test {

// Every column needs at least as many rates as x has arguments; this is not checked.
inline routing::RuleTable MakeRuleTable(const std::vector<double>& x, const std::vector<std::vector<double>>& columns,
                                        const std::vector<int>& periodDays = {1}) {
  routing::RuleTable t;
  t.rows = static_cast<int>(x.size());
  t.periods = static_cast<int>(columns.size());
  const std::size_t perPeriod = columns.size() + 1;
  const std::size_t perRow = x.size() + 1;
  t.periodDay.assign(perPeriod, 1);
  // Periods without a given day keep day 1, and surplus days are ignored.
  for (std::size_t p = 0; p < periodDays.size() && p + 1 < perPeriod; ++p) t.periodDay[p + 1] = periodDays[p];
  t.x.assign(perRow, 0.0);
  for (std::size_t r = 0; r < x.size(); ++r) t.x[r + 1] = x[r];
  t.y.assign(perPeriod, std::vector<double>(perRow, 0.0));
  t.slope.assign(perPeriod, std::vector<double>(perRow, 0.0));
  for (std::size_t p = 1; p < perPeriod; ++p) {
    for (std::size_t r = 1; r < perRow; ++r) t.y[p][r] = columns[p - 1][r - 1];
    for (std::size_t r = 1; r + 1 < perRow; ++r) {
      const double dx = t.x[r + 1] - t.x[r];
      // Equal neighbouring arguments get slope 0 instead of a division by zero.
      t.slope[p][r] = dx == 0.0 ? 0.0 : (t.y[p][r + 1] - t.y[p][r]) / dx;
    }
  }
  // -1 marks a key as not given.
  t.weekdays.assign(perPeriod, -1);
  t.startHour.assign(perPeriod, -1);
  t.stopHour.assign(perPeriod, -1);
  t.targetCap.assign(perPeriod, -1.0);
  return t;
}

}  // namespace tavrin::test
