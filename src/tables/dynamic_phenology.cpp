/*
 * Advances the plant season of each cell and land-use layer by one day. DynamicPhenologyStep first
 * updates flags in the table, then walks the cells in parallel and bundles the grid values of a
 * layer into a CellState. StepOfCell passes that state to the routine of the entry's method, which
 * adds the day's forcing or chilling and compares the sum with a threshold. Results stay in the
 * grids and are the next day's input. Resets and thresholds hang on exact day numbers, so the days
 * must be run in order without gaps.
 */
#include "tables/dynamic_phenology.h"

#include <algorithm>
#include <cmath>

#include "framework/parallel_rows.h"

namespace tavrin {

namespace {

constexpr double kStressSaturation = 150.0;  // mean root-zone value at which the stress is full
constexpr int kColdDaysToEndSeason = 5;

// Levels 1..N of a cell in MultipleStartTimes%d, with the entry's fixpoint
// count; writes beyond fixpoint N are dropped, as there is no table day
// for them.
struct CellLevels {
  double* r = nullptr;  // levels 0..M, none without the stack
  int n = 0;

  // Levels outside 1..n and a missing stack are ignored, so callers may pass the slot N + 1 that
  // StartSlot can return.
  void Set(int level, double value) const {
    if (r != nullptr && level >= 1 && level <= n) r[level] = value;
  }
};

// The state of one layer of one cell.
struct CellState {
  // The references and pointers lead into the grids, so an assignment here changes the stored
  // state at once; the plain values are the day's input.
  double& forcingSum;
  double& phenoStart;
  double& chillingSum;
  double& fStar;
  double* leafFallStart;  // none without the grid
  CellLevels levels;
  double temperature;    // mean of the day [degC]
  double movingMean;     // 7-day mean [degC]
  double* coldDayCount;  // level 0 of the 7-day stack
  double stress;         // 0..1
};

// A missing table day reads as -1, the same sign that marks a pending fixpoint in the levels.
int JulDay(const LanduseTableEntry& e, int n) {
  return n >= 0 && static_cast<std::size_t>(n) < e.JulDays.size() ? e.JulDays[static_cast<std::size_t>(n)] : -1;
}

double Threshold(const LanduseTableEntry& e, int n) {
  return n >= 0 && static_cast<std::size_t>(n) < e.ForcingThreshold.size()
             ? e.ForcingThreshold[static_cast<std::size_t>(n)]
             : -1.0;
}

// The forcing unit weighted with the soil-moisture stress.
double StressedUnit(const LanduseTableEntry& e, const CellState& s, double unit) {
  // With stress 0.5 and factor 2 the unit is doubled: 0.5 * 2 + 1 = 2. A factor of 0 or less
  // leaves it unchanged.
  return e.StressFactorDynPhen > 0 ? (s.stress * e.StressFactorDynPhen + 1.0) * unit : unit;
}

// Linear forcing [degC d]: the excess over the base temperature.
double LinearUnit(double temperature, double base, bool inclusive) {
  const bool warm = inclusive ? temperature >= base : temperature > base;
  return warm ? temperature - base : 0.0;
}

// The slot of day D among the cell's fixpoint days: 1 before the first,
// else the first later or pending one; the search stops before a nodata
// level; N + 1 after the last.
int StartSlot(const CellLevels& c, int day, double nodata) {
  // With fixpoints 100 and 130, day 120 gives slot 2 and day 131 gives slot 3, which is past the
  // end. Callers that index the levels directly must therefore test the slot against n first.
  const double* r = c.r;
  if (r == nullptr || c.n < 1 || day <= r[1] || r[1] <= 0) return 1;
  for (int j = 2; j <= c.n; ++j) {
    if (r[j] <= nodata + 1) return j - 1;
    if (day <= r[j] || r[j] <= 0) return j;
  }
  return c.n + 1;
}

// The season starts on day D in slot w: the slot's fixpoint is today and
// the next one follows it by its table days.
void StartSeasonInSlot(const LanduseTableEntry& e, const CellState& s, int w, int day) {
  s.levels.Set(w, day);
  if (w + 1 <= s.levels.n) s.levels.Set(w + 1, day + JulDay(e, w + 1));
}

void ResetLevelsToTable(const LanduseTableEntry& e, const CellState& s) {
  for (int n = 1; n <= s.levels.n; ++n) s.levels.Set(n, JulDay(e, n));
}

// Here the threshold is the table's FStar, not the cell's fStar. The reset stands last, so a start
// found on the reset day itself is cancelled again.
void FirstSeason(const LanduseTableEntry& e, CellState& s, int day, double nodata) {
  if (s.phenoStart < 0 && day >= e.DP1_t1_dorm) {
    s.forcingSum += StressedUnit(e, s, SigmoidForcingUnit(s.temperature, e.DP1_T_Bf));
    if (s.forcingSum > e.FStar) {
      s.phenoStart = day;
      if (e.method == LanduseMethod::kDynamicPhenology4 && s.levels.r != nullptr)
        StartSeasonInSlot(e, s, StartSlot(s.levels, day, nodata), day);
    }
  }
  if (day == e.JDReset_TStart) {
    s.forcingSum = 0;
    s.phenoStart = -1;
    if (s.leafFallStart != nullptr) *s.leafFallStart = 0;
    if (s.levels.r != nullptr) ResetLevelsToTable(e, s);
  }
}

// Forcing is compared with the fStar fixed on the day before t1, and chilling is cleared on the
// day before t0, after that day's unit was added. The chilling window runs over the turn of the
// year: with t0 = 300 and t1 = 50, days 320 and 20 count but day 200 does not.
void ChillingAndForcing(const LanduseTableEntry& e, CellState& s, int day) {
  const int t0 = e.DP2_t0_dorm;
  const int t1 = e.DP2_t1_dorm;
  if (s.phenoStart < 0 && day >= t1) {
    s.forcingSum += StressedUnit(e, s, SigmoidForcingUnit(s.temperature, e.DP2_T_Bf));
    if (s.forcingSum > s.fStar) s.phenoStart = day;
  }
  if (day >= t0 || day < t1) s.chillingSum += ChillingUnit(s.temperature, e.DP2_Offset_1, e.DP2_T_Bc, e.DP2_Offset_2);
  if (day == e.JDReset_TStart) {
    s.forcingSum = 0;
    s.phenoStart = -1;
  }
  if (day == t0 - 1) s.chillingSum = 0;
  // With a = 100, b = -0.01 and a chilling sum of 50 the threshold is 100 * exp(-0.5), about 60.7;
  // a negative b thus makes a cold winter shorten the forcing needed.
  if (day == t1 - 1) s.fStar = e.DP2_Par_a * std::exp(e.DP2_Par_b * s.chillingSum);
}

void ForcingFixpoints(const LanduseTableEntry& e, CellState& s, int day, double nodata) {
  if (s.levels.r == nullptr) return;
  double* r = s.levels.r;
  const int n = s.levels.n;
  // The slot is found before any level changes and serves both tests below, so at most one
  // fixpoint is reached per day.
  const int k = StartSlot(s.levels, day, nodata);
  // A forcing fixpoint is reached on its table day at the latest.
  if (k <= n && JulDay(e, k) <= day && Threshold(e, k) > 0) {
    // A table day of 110 is entered on day 110 even if the sum is still short. The level is then
    // no longer negative, which keeps the forcing test below from setting it again.
    r[k] = JulDay(e, k);
    r[0] = Threshold(e, k);
  }
  // The sum is not cleared at a fixpoint, so the thresholds of successive fixpoints count from the
  // yearly reset and not from the previous one.
  s.forcingSum += StressedUnit(e, s, LinearUnit(s.temperature, e.DP1_T_Bf, false));
  if (k <= n && r[k] < 0) {
    const double a = Threshold(e, k);
    if (a <= s.forcingSum) {
      r[k] = day;
      // Level 0 receives the threshold that was reached, not the running sum.
      r[0] = a;
    }
  }
  if (day == 1) {
    s.forcingSum = 0;
    r[0] = 0;
    // Fixpoints without a forcing threshold, or with a table day before 2, take the table day at
    // once; the others become pending with -1 until their sum is reached.
    for (int m = 1; m <= n; ++m) r[m] = (Threshold(e, m) < 0 || JulDay(e, m) < 2) ? JulDay(e, m) : -1;
  }
}

// End of the season of "DynamicPhenology_4": five cold days in a row, or
// the table day of fixpoint DP4_SPSLF.
void EndOfSeason(const LanduseTableEntry& e, CellState& s, int day) {
  if (s.coldDayCount == nullptr) return;
  double& cold = *s.coldDayCount;
  // A single day with the 7-day mean at or above DP4_T_xylstop sets the count back to 0.
  cold = e.DP4_T_xylstop <= s.movingMean ? 0.0 : cold + 1.0;
  const int x = e.DP4_SPSLF;
  const int n = s.levels.n;
  const int tableDay = (x >= 0 && x <= n) ? JulDay(e, x) : -1;
  if (!(cold >= kColdDaysToEndSeason || day >= tableDay)) return;
  if (s.levels.r != nullptr && x >= 1 && x <= n) {
    double* r = s.levels.r;
    // The next fixpoint moves by as many days as x does: with x at 280, the next at 300 and day
    // 270, it becomes 290. This must come before r[x] is overwritten, since it needs the old day.
    if (x + 1 <= n) r[x + 1] = r[x + 1] + day - r[x];
    r[x] = day;
    for (int m = 1; m <= x - 1; ++m) {
      // Earlier fixpoints that are still pending, lie after today or fall before their predecessor
      // are put on yesterday. Going upward, each one is compared with a predecessor already
      // corrected.
      if (r[m] > day || r[m] < 0 || r[m] < r[m - 1]) r[m] = day - 1;
    }
  }
  if (s.leafFallStart != nullptr) *s.leafFallStart = day;
}

void ChillingDaysAndForcing(const LanduseTableEntry& e, CellState& s, int day, double nodata) {
  const int t0 = e.DP4_t0_dorm;
  const int t1 = e.DP4_t1_dorm;
  if (s.phenoStart < 0 && day >= t1) {
    const int w = StartSlot(s.levels, day, nodata);
    s.forcingSum += StressedUnit(e, s, LinearUnit(s.temperature, e.DP4_T1, true));
    if (s.forcingSum > s.fStar) {
      s.phenoStart = day;
      StartSeasonInSlot(e, s, w, day);
    }
  }
  // Cold days count from t0 on, and also beyond the turn of the year until the season has started.
  if ((day >= t0 || s.phenoStart < 0) && s.temperature <= e.DP4_T0) s.chillingSum += 1;
  if (day == e.JDReset_TStart) {
    s.forcingSum = 0;
    s.phenoStart = -1;
    if (s.leafFallStart != nullptr) *s.leafFallStart = 0;
    ResetLevelsToTable(e, s);
  }
  if (day == t0 - 1) s.chillingSum = 0;
  // Until the season starts the threshold is renewed daily, and the test above uses the value of
  // the day before. With a = 500, b = -50 and 20 chilling days it is about 350; without chilling
  // days a alone is taken, as the logarithm of 0 is not finite.
  if (day >= t1 - 1 && s.phenoStart < 0)
    s.fStar = s.chillingSum > 0 ? e.DP4_Par_a + e.DP4_Par_b * std::log(s.chillingSum) : e.DP4_Par_a;
  const double leafFall = s.leafFallStart != nullptr ? *s.leafFallStart : 0.0;
  // A recorded end above 0 blocks further calls until the reset on JDReset_TStart clears it.
  if (day >= e.DP4_t_xs1 && leafFall <= 0 && s.phenoStart > 0) EndOfSeason(e, s, day);
}

void StepOfCell(const LanduseTableEntry& e, CellState& s, int day, double nodata) {
  // While DP1StartActive is set, the other methods also run the first method's rule, so they need
  // no chilling sum from a dormancy that has not been simulated yet.
  if (e.method == LanduseMethod::kDynamicPhenology1 || e.DP1StartActive != 0) {
    FirstSeason(e, s, day, nodata);
    return;
  }
  switch (e.method) {
    case LanduseMethod::kDynamicPhenology2:
      ChillingAndForcing(e, s, day);
      break;
    case LanduseMethod::kDynamicPhenology3:
      ForcingFixpoints(e, s, day, nodata);
      break;
    case LanduseMethod::kDynamicPhenology4:
      ChillingDaysAndForcing(e, s, day, nodata);
      break;
    default:
      break;
  }
}

}  // namespace

double SigmoidForcingUnit(double temperature, double baseTemperature) {
  // NaN also ends here. Just above the base the unit jumps to about 0.91, and 18.4 degrees above
  // it reaches half of its limit, 14.2.
  if (!(temperature > baseTemperature)) return 0.0;
  return 28.4 / (1.0 + std::exp(-0.185 * (temperature - baseTemperature - 18.4)));
}

double ChillingUnit(double temperature, double lower, double optimum, double upper) {
  if (temperature <= lower || temperature >= upper) return 0.0;
  // With corners -3, 5 and 10, a temperature of 1 gives 0.5 and one of 8 gives 0.4. If the optimum
  // equals a corner, the tests pick the other branch, so neither division is by zero.
  if (temperature <= optimum) return (temperature - lower) / (optimum - lower);
  return (temperature - upper) / (optimum - upper);
}

double ForcingStress(double meanTheta, double hReduDry) {
  if (!(meanTheta >= hReduDry)) return 0.0;
  const double range = kStressSaturation - hReduDry;
  // A threshold at or above saturation leaves no range to divide by, so the stress is full as soon
  // as it is reached.
  if (range <= 0.0) return 1.0;
  return std::clamp((meanTheta - hReduDry) / range, 0.0, 1.0);
}

int LandusePosition(const LanduseTable& table, double cellValue) {
  // The range is tested before the cast, because converting NaN or a value too large for int is
  // undefined. In a table of size 5, 4.9 gives position 4 and 5.0 gives 0.
  if (!(cellValue >= 1.0) || cellValue >= static_cast<double>(table.size())) return 0;
  return static_cast<int>(cellValue);
}

const LanduseTableEntry* EntryOfCell(const LanduseTable& table, double cellValue) {
  const int position = LandusePosition(table, cellValue);
  return position == 0 ? nullptr : &table[static_cast<std::size_t>(position)];
}

void DynamicPhenologyStep(const PhenologyDomain& domain, PhenologyGrids& grids, int day) {
  LanduseTable& table = *domain.table;
  // The flags are cleared before the parallel loop, so the threads only read the table, and an
  // entry's own method already applies on its day t0.
  for (std::size_t i = 1; i < table.size(); ++i) {
    LanduseTableEntry& e = table[i];
    if ((e.method == LanduseMethod::kDynamicPhenology2 && day == e.DP2_t0_dorm) ||
        (e.method == LanduseMethod::kDynamicPhenology4 && day == e.DP4_t0_dorm))
      e.DP1StartActive = 0;
  }
  const Matrix& zone = *domain.zoneGrid;
  const std::vector<RowSpan>& spans = *domain.rowSpans;
  const double nodata = domain.nodata;
  const bool hasStartTimes = !grids.startTimes.empty();
  ForEachRowInParallel(1, domain.nrows, [&](int row) {
    if (static_cast<std::size_t>(row) >= spans.size()) return;
    const RowSpan span = spans[static_cast<std::size_t>(row)];
    for (int col = span.first; col <= span.last; ++col) {
      if (!(zone[row][col] > nodata)) continue;
      for (int k = 1; k <= domain.layerCount; ++k) {
        const auto layer = static_cast<std::size_t>(k);
        const LanduseTableEntry* e = EntryOfCell(table, (*(*domain.layers)[layer])[row][col]);
        if (e == nullptr) continue;
        const double g = domain.meanTheta != nullptr ? (*domain.meanTheta)[row][col] : -1.0;
        // The initializers follow the member order of CellState. The leaf-fall day and the
        // cold-day count exist once per cell, so its layers share them and a later layer sees what
        // an earlier one wrote.
        CellState s{(*grids.forcingSum[layer])[row][col],
                    (*grids.phenoStart[layer])[row][col],
                    (*grids.chillingSum[layer])[row][col],
                    (*grids.fStar[layer])[row][col],
                    grids.leafFallStart != nullptr ? &(*grids.leafFallStart)[row][col] : nullptr,
                    CellLevels{hasStartTimes ? (*grids.startTimes[layer])[row][col] : nullptr, e->FixpointCount},
                    (*grids.temperatureAvg)[row][col],
                    (*grids.movingAverage)[row][col],
                    grids.movingAverageStack != nullptr ? &(*grids.movingAverageStack)[row][col][0] : nullptr,
                    domain.meanTheta != nullptr ? ForcingStress(g, e->HReduDry) : 0.0};
        StepOfCell(*e, s, day, nodata);
      }
    }
  });
}

}  // namespace tavrin
