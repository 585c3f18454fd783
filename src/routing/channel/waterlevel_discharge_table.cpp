/*
 * Turns the dimensions of one river reach into rows of depth, velocity and travel time, then
 * splits the reach into sub-channels with whole-number delays. The build has a fixed order:
 * defaults and checks, arrays, rows from the largest discharge down, and last the sub-channel
 * count, which needs the travel times of the first and last row. The rows share one running main
 * channel velocity, so the result of a row is the start value for the next smaller discharge. The
 * lookup and text functions read a table built before; a failed build returns early and leaves it
 * partly filled.
 */
#include "routing/channel/waterlevel_discharge_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "framework/discharge_depth.h"
#include "framework/formatted_text.h"

namespace tavrin::routing {

namespace {

// Numbers of the allocation messages of the row and state arrays.
enum ArrayNumber : int {
  kQSpecArray = 1017,
  kQMmArray = 1018,
  kQArray = 1019,
  kVArray = 1020,
  kVmArray = 1021,
  kVfArray = 1022,
  kTArray = 1023,
  kDmArray = 1026,
  kDfArray = 1027,
  kDeltaArray = 1028,
  kShareArray = 1029,
};

// Delays and sub-channel counts beyond this would not fit the cascade
// positions of an int.
constexpr double kLargestCount = 1e8;
constexpr double kSecondsPerHour = 3600.0;
constexpr double kLitresPerM3 = 1000.0;

// NaN also gets the fallback, since it compares false with 0.
double OrDefault(double value, double fallback) { return value > 0.0 ? value : fallback; }

template <class T>
bool Resize(std::vector<T>& array, std::size_t size) {
  try {
    // Old contents are overwritten with zeros, so a table built again keeps no rows of the earlier
    // build.
    array.assign(size, T{});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool UsableVelocity(double v) { return std::isfinite(v) && v > 0.0; }

// The travel times of the rows are spread over S sub-channels so that the
// delays of one sub-channel differ by at most one step:
// the least S >= 1 with t_1 / S <= t_(N+1) / S + dt / 60.
bool Spreads(double slowest, double fastest, int s, double dt) {
  // Negated so that NaN counts as spread and the search for S ends. With travel times of 10 h and
  // 4.5 h and a step of 60 min, S = 5 fails (2.0 > 1.9) and S = 6 holds (1.67 <= 1.75).
  return !(slowest / s > fastest / s + dt / kMinutesPerHour);
}

}  // namespace

// A higher velocity means a smaller wetted area and so a lower next velocity, which makes the
// values swing around the solution in shrinking steps. With 10 m3/s, width 10, M = 30, root slope
// 0.0316 and a start of 1.0, the depth is 1.0, the radius 0.833 and the next velocity 0.84. The
// start must be above 0: from 0 the area, radius and result are all 0 and the loop ends at once.
void ChannelHydraulics(double discharge, double width, double& depth, double& radius, double& velocity, double manning,
                       double rootSlope, double tolerance, int maxIterations) {
  double v = velocity;
  for (int iteration = 1;; ++iteration) {
    const double area = v > 0.0 ? discharge / v : 0.0;
    depth = area / width;
    double next = 0.0;
    if (2.0 * depth + width > 0.0) {
      radius = area / (2.0 * depth + width);
      next = radius > 0.0 ? manning * std::pow(radius, kManningExponent) * rootSlope : 0.0;
    } else {
      radius = 0.0;
    }
    velocity = next;
    // Tested after the update, so at least one pass runs. Reaching the limit is not reported; the
    // last value stands.
    if (iteration >= maxIterations || std::fabs(v - next) <= tolerance) return;
    v = next;
  }
}

TableBuildResult BuildWaterlevelDischargeTable(const ReachParameters& given, const TableSettings& settings,
                                               WaterlevelDischargeTable& table) {
  TableBuildResult result;
  table.settings = settings;
  ReachParameters& p = table.reach;
  p.kh = OrDefault(given.kh, kDefaultStorageConstant);
  p.kv = OrDefault(given.kv, kDefaultStorageConstant);
  p.width = OrDefault(given.width, kDefaultGeometry);
  p.floodplainWidth = OrDefault(given.floodplainWidth, kDefaultGeometry);
  p.depth = OrDefault(given.depth, kDefaultGeometry);
  p.manning = OrDefault(given.manning, kDefaultManning);
  p.floodplainManning = OrDefault(given.floodplainManning, kDefaultManning);
  // The default is already a root, so only a given slope goes through sqrt: 0.0004 is stored as
  // 0.02.
  p.slope = given.slope > 0.0 ? std::sqrt(given.slope) : kDefaultRootSlope;
  p.length = OrDefault(given.length, kDefaultLength);
  p.area = OrDefault(given.area, kDefaultArea);

  // Without positive discharges and an interval the rows are not defined.
  if (!(settings.minSpecificDischarge > 0.0) || !(settings.maxSpecificDischarge > 0.0) ||
      !(settings.tableSteps >= 1.0) || !(settings.tableSteps < kLargestCount) || settings.nsub < 1 ||
      !(settings.dt > 0.0)) {
    // The negated comparisons also turn NaN away, and the upper bound on tableSteps keeps the cast
    // to int below in range.
    result.status = TableBuild::kParameters;
    return result;
  }
  const int n = static_cast<int>(std::floor(settings.tableSteps));
  table.rows = n + 1;
  const std::size_t size = static_cast<std::size_t>(n) + 2;
  const struct {
    std::vector<double>* array;
    int number;
  } rowArrays[] = {{&table.qSpec, kQSpecArray}, {&table.qMm, kQMmArray}, {&table.Q, kQArray},
                   {&table.v, kVArray},         {&table.vm, kVmArray},   {&table.vf, kVfArray},
                   {&table.t, kTArray},         {&table.dm, kDmArray},   {&table.df, kDfArray}};
  for (const auto& row : rowArrays) {
    if (!Resize(*row.array, size)) return {TableBuild::kAllocation, 0, row.number};
  }
  if (!Resize(table.delta, size)) return {TableBuild::kAllocation, 0, kDeltaArray};
  if (!Resize(table.floodplainShare, size)) return {TableBuild::kAllocation, 0, kShareArray};

  table.logStep = std::log(settings.maxSpecificDischarge / settings.minSpecificDischarge) / settings.tableSteps;
  const double rootSlope = p.slope;
  double vMain = kStartVelocity;
  for (int i = n + 1; i >= 1; --i) {
    // A minimum of 1, a maximum of 1000 and 3 steps give a log step of 2.303 and, for rows 4 down
    // to 1, the values 1000, 100, 10 and 1.
    const double q = std::exp(std::log(settings.maxSpecificDischarge) - (n + 1 - i) * table.logStep);
    table.qSpec[i] = q;
    table.qMm[i] = SpecificDischargeToDepth(q, settings.dt);
    table.Q[i] = q / kLitresPerM3 * p.area;

    // A row whose start velocity was lost (not above 0) starts afresh.
    if (!UsableVelocity(vMain)) vMain = kStartVelocity;
    // The whole discharge first goes into the main channel as if its banks had no top. That result
    // stands when the depth does not exceed the bank depth.
    double qMain = table.Q[i];
    double qFlood = 0.0;
    double hMain = 0.0, rMain = 0.0, hFlood = 0.0, rFlood = 0.0, vFlood = 0.0;
    ChannelHydraulics(qMain, p.width, hMain, rMain, vMain, p.manning, rootSlope, kVelocityTolerance,
                      kHydraulicIterations);
    if (hMain > p.depth) {
      // The flood plain needs a start above 0: with 0 no water would move below and
      // ChannelHydraulics would keep returning 0.
      vFlood = vMain;
      for (int iteration = 1; iteration <= kHydraulicIterations; ++iteration) {
        const double hPrevious = hMain;
        const double qMainPrevious = qMain;
        // The new level is the mean of the main channel level and the flood-plain level measured
        // from the same bed. With a bank depth of 2, hMain = 3 and hFlood = 0 it becomes 2.5,
        // leaving 0.5 on the flood plain.
        hMain = (hFlood + hMain + p.depth) / 2.0;
        hFlood = hMain - p.depth;
        const double change = std::fabs(hPrevious - hMain);
        // The smaller of the two flows that the level change stands for limits the exchange. For a
        // change of 0.5, widths 10 and 40 and both velocities 1, that is min(5, 20) = 5 m3/s.
        double moved = std::min(p.width * change * vMain, change * p.floodplainWidth * vFlood);
        // Only the water of the side it leaves can move.
        if (hMain < hPrevious) {
          moved = std::min(moved, qMainPrevious);
          // What one side loses the other gains, here and in the other branch, so the sum stays
          // the discharge of the row.
          qMain = qMainPrevious - moved;
          qFlood += moved;
        } else {
          moved = std::min(moved, qFlood);
          qMain = qMainPrevious + moved;
          qFlood -= moved;
        }
        // The halved depths were provisional. Both are now replaced by the depths that the new
        // discharges produce, and the level test uses these.
        ChannelHydraulics(qMain, p.width, hMain, rMain, vMain, p.manning, rootSlope, kVelocityTolerance,
                          kHydraulicIterations);
        ChannelHydraulics(qFlood, p.floodplainWidth, hFlood, rFlood, vFlood, p.floodplainManning, rootSlope,
                          kVelocityTolerance, kHydraulicIterations);
        if (std::fabs(hMain - hFlood - p.depth) <= kLevelTolerance) break;
      }
    }
    const double total = qMain + qFlood;
    table.vm[i] = vMain;
    table.vf[i] = vFlood;
    // Weighted by discharge: 8 m3/s at 1.5 m/s and 2 m3/s at 0.5 m/s give 1.3 m/s.
    table.v[i] = qMain / total * vMain + qFlood / total * vFlood;
    table.dm[i] = hMain;
    table.df[i] = hFlood;
    table.floodplainShare[i] = qFlood / total;
    // A total of 0 makes the shares NaN, which ends the build here before the travel time is
    // divided by the velocity.
    if (!UsableVelocity(table.v[i])) return {TableBuild::kVelocity, i, 0};
    table.t[i] = p.length / table.v[i] / kSecondsPerHour;
    if (!std::isfinite(table.t[i])) return {TableBuild::kVelocity, i, 0};
  }

  // Sub-channels: start just below the closed form, then step as the rule does.
  const double slowest = table.t[1];
  const double fastest = table.t[n + 1];
  const double estimate = (slowest - fastest) / (settings.dt / kMinutesPerHour);
  // Also catches NaN and infinity, so the cast to int that follows is defined. A negative estimate
  // passes and leads to S = 1.
  if (!(estimate < kLargestCount)) return {TableBuild::kTooLong, 1, 0};
  // The margin of 2 absorbs rounding in the estimate, so the search cannot start above the least
  // S. An estimate of 5.5 starts at 3 and stops at 6.
  int s = std::max(1, static_cast<int>(estimate) - 2);
  while (!Spreads(slowest, fastest, s, settings.dt)) ++s;
  table.subchannels = s;

  const double nsub = settings.nsub;
  table.maxDelay = 0;
  for (int i = 1; i <= n + 1; ++i) {
    // Kept as a double until the bound is checked, then cut down to whole sub-intervals. For 10 h,
    // S = 6, a step of 60 min and nsub = 4 it is 6.67, stored as 6.
    const double delay = table.t[i] / s / settings.dt * kMinutesPerHour * nsub;
    if (!(delay * s < kLargestCount)) return {TableBuild::kTooLong, i, 0};
    table.delta[i] = static_cast<int>(delay);
    table.maxDelay = std::max(table.maxDelay, table.delta[i]);
  }
  // Computed in double so that a product too large for int is caught before the cast. With nsub =
  // 4, a largest delay of 6 and S = 6 it is 60.
  const double elements = (nsub + table.maxDelay) * s;
  if (!(elements < kLargestCount)) return {TableBuild::kTooLong, 1, 0};
  table.storageElements = static_cast<int>(elements);

  // Set last, so a fresh table whose build failed still has factors of 0.
  table.khFactor = std::exp(-1.0 / p.kh);
  table.kvFactor = std::exp(-1.0 / p.kv);
  return result;
}

RowLookup RowLookupOf(const WaterlevelDischargeTable& table) {
  // The last row equals table.rows, but stays a double so that TableIndex can clamp before it
  // converts to int.
  return {table.settings.minSpecificDischarge, table.logStep, std::floor(1.0 + table.settings.tableSteps),
          table.settings.dt};
}

double StorageConstantOfFactor(double factor) {
  // A very small storage constant ends here too: exp(-1 / 0.001) underflows to 0.
  if (factor <= 0.0) return -9999.0;
  // The logarithm of 1 is 0, so the division below would not give a finite constant.
  if (factor == 1.0) return 0.0;
  return -1.0 / std::log(factor);
}

// The title is joined directly to the next line, so it must bring its own line end. The storage
// constants are worked back from the recession factors and the slope is squared again, since the
// table holds its root.
std::string WaterlevelDischargeText(const std::string& title, const WaterlevelDischargeTable& table) {
  const ReachParameters& p = table.reach;
  const TableSettings& s = table.settings;
  std::string text = title;
  text += "input parameters from the control file:\n";
  text += "------------------------------------------\n";
  text += Formatted("storage constant mean channel [h] : %7.2f\n", StorageConstantOfFactor(table.khFactor));
  text += Formatted("storage constant flood plain [h]  : %7.2f\n", StorageConstantOfFactor(table.kvFactor));
  text += Formatted("width of the mean channel [m]     : %7.2f\n", p.width);
  text += Formatted("width of flood plains  [m]        : %7.2f\n", p.floodplainWidth);
  text += Formatted("depth of mean channel  [m]        : %7.2f\n", p.depth);
  text += Formatted("Manning-coef. mean chan[m^(1/3)/s]: %7.2f\n", p.manning);
  text += Formatted("Manning-ceof. flood pl.[m^(1/3)/s]: %7.2f\n", p.floodplainManning);
  text += Formatted("slope angle            [1/1]      : %7.4f\n", p.slope * p.slope);
  text += Formatted("channel length         [m]        : %7.1f\n", p.length);
  text += Formatted("catchment area         [km^2]     : %7.2f\n", p.area);
  // The labels are the table file's own, typos and abbreviations included,
  // so that readers of the files match.
  text += Formatted("min. specific discharge[l/s/km^2] : %7.1f\n", s.minSpecificDischarge);
  text += Formatted("max. specific discharge[l/s/km^2] : %7.1f\n", s.maxSpecificDischarge);
  text += Formatted("intervals for w-q-table[-]        : %7.0f\n", s.tableSteps + 1.0);
  text += Formatted("sub-intervals (time)   [-]        : %7d  \n", s.nsub);
  text += Formatted("number of sub-channels            : %7.0f\n", static_cast<double>(table.subchannels));
  // The same sum as CascadeLength().
  text += Formatted("total number of storage elements  : %7d  \n", table.storageElements + s.nsub);
  text +=
      "-------------------------------------------------------------------------------\n"
      "  #    q      q       Q     dm    df     v      vm     vf     t   delta   Qm/Q \n"
      "     [mm]  l/s/km2 [m^3/s]  [m]   [m]   [m/s]  [m/s]  [m/s]  [h]  [Int]   [1/1]\n"
      "-------------------------------------------------------------------------------\n";
  for (int i = 1; i <= table.rows; ++i) {
    // The widths follow the column heading above, so a change to one needs the same change in the
    // other.
    text += Formatted("%3d  %5.3f %6.1f %7.2f  %5.2f %5.2f %5.2f  %5.2f  %5.2f  %5.2f  %3d   %5.3f\n", i, table.qMm[i],
                      table.qSpec[i], table.Q[i], table.dm[i], table.df[i], table.v[i], table.vm[i], table.vf[i],
                      table.t[i], table.delta[i], table.floodplainShare[i]);
  }
  return text;
}

}  // namespace tavrin::routing
