/*
 * Carries a reservoir's volume through one routing step in explicit sub-steps: the inflow is added
 * first, the release is looked up at the filled volume, and the fed abstractions then draw on what
 * is left. The lookups blend two neighbouring period columns by weight, between the rows or, for a
 * lake, beyond the last one.
 */
#include "routing/reservoirs/reservoir_release.h"

#include <algorithm>
#include <cmath>

#include "framework/unit_conversions.h"

namespace tavrin::routing {

double ReservoirTableValue(const RuleTable& table, RulePeriod period, double volume) {
  const int row = RowBelow(table, volume);
  const double value = ColumnValue(table, period.column, row, volume);
  // Column 1 has no column before it to blend with. Elsewhere a value of 4 after 2 at weight 0.25
  // gives 4 * 0.25 + 2 * 0.75 = 2.5.
  if (period.column == 1) return value;
  const double before = ColumnValue(table, period.column - 1, row, volume);
  return value * period.weight + before * (1.0 - period.weight);
}

namespace {

// A lake passes its inflow on once its level lies this far above its
// overflow level [m].
constexpr double kOverflowMargin = 0.5;

double AboveTable(const RuleTable& table, int column, double volume) {
  const int rows = table.rows;
  const double slope = rows >= 2 ? table.slope[column][rows - 1] : 0.0;
  return slope * (volume - table.x[rows]) + table.y[column][rows];
}

}  // namespace

double LakeValueAboveTable(const RuleTable& table, RulePeriod period, double volume) {
  const double value = AboveTable(table, period.column, volume);
  if (period.column == 1) return value;
  const double before = AboveTable(table, period.column - 1, volume);
  return value * period.weight + before * (1.0 - period.weight);
}

double ReleaseSubsteps(const RuleTable& table, const ReleaseInput& in, std::span<FedAbstraction> fed) {
  for (FedAbstraction& a : fed) a.sum = a.rate = 0.0;
  const double stepSeconds = in.dtMinutes * kSecondsPerMinute;
  const int substeps = in.dTmin > 0.0 ? static_cast<int>(std::floor(stepSeconds / in.dTmin)) : 0;
  // Leaves before the division by substeps; the abstractions are already zeroed.
  if (substeps <= 0) return 0.0;
  const double top = table.x[table.rows];
  const double dT = in.dTmin;
  double v = in.volume;
  double mean = 0.0;
  for (int sub = 0; sub < substeps; ++sub) {
    const double filled = v + in.inflow * dT;
    double y = 0.0;
    if (filled > top) {
      y = in.inflow;
      if (in.lake != nullptr) {
        y = LakeValueAboveTable(table, in.period, filled);
        if (y < in.inflow && VolumeToLevel(*in.lake, filled) > in.overflowLevel + kOverflowMargin) y = in.inflow;
      }
    } else if (in.active) {
      y = ReservoirTableValue(table, in.period, filled);
    }
    v = filled - y * dT;
    // Cuts y to filled / dT: with filled = 60, dT = 60 and y = 2, v is -60 and y becomes 1.
    if (v < 0.0) y += v / dT;
    mean += std::max(y, 0.0);
    for (FedAbstraction& a : fed) {
      // Each abstraction sees the volume the ones before it left, so the order of the span
      // matters.
      const double before = v;
      const double r = FedAbstractionRate(a, v) * dT;
      v -= r;
      a.sum += std::min(r, std::max(before, 0.0));
    }
  }
  for (FedAbstraction& a : fed) a.rate = a.sum / stepSeconds;
  return mean / substeps;
}

}  // namespace tavrin::routing
