/*
 * Sets up the flow-time zones of the subbasins from a grid of travel times and preloads them with
 * cell weights. BuildFlowTimeZones goes over the cells twice: the first pass finds the longest
 * zone of each subbasin, which fixes the array sizes, and the second sums the weights per zone.
 * Shares, checks and log lines follow per subbasin, and the weights are cumulated last. Log text
 * gathers in a FlowTimeZoneLog, which BuildAndLogFlowTimeZones appends to the file even when the
 * build throws. In seconds mode the first pass overwrites the grid, so a later builder must read
 * it as zone numbers.
 */
#include "framework/flow_travel_time_zones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/lost_writes.h"
#include "framework/zone_copy.h"

namespace tavrin {

namespace {

constexpr double kSecondsPerMinute = 60.0;
constexpr int kLargestZone = 1 << 24;  // a zone number read from a grid never exceeds it
// The delay line of a subbasin holds one zone record per step of its
// longest flow time, for every substance, and every step moves all of them:
// a flow time beyond this many steps ends the run instead of taking
// gigabytes or overflowing the zone number.
constexpr double kLongestFlowTimeInSteps = 100000.0;

RowSpan SpanOf(const FlowTimeZoneGrids& g, int row) {
  if (g.rowSpans == nullptr || static_cast<std::size_t>(row) >= g.rowSpans->size()) return RowSpan{1, g.columns};
  RowSpan span = (*g.rowSpans)[static_cast<std::size_t>(row)];
  span.first = std::max(span.first, 1);
  span.last = std::min(span.last, g.columns);
  return span;
}

// cell(row, column, subbasin) for every domain cell of a subbasin.
template <class CellFunction>
void ForEachSubbasinCell(const FlowTimeZoneGrids& g, CellFunction&& cell) {
  for (int i = 1; i <= g.rows; ++i) {
    const RowSpan span = SpanOf(g, i);
    for (int j = span.first; j <= span.last; ++j) {
      const double code = (*g.zoneGrid)[i][j];
      if (code == g.nodata) continue;
      // A code without a positive position in the zone table belongs to no subbasin, and its cell
      // is passed over.
      const int subbasin = ZonePositionOfCode(*g.zones, code);
      if (subbasin > 0) cell(i, j, subbasin);
    }
  }
}

// NaN fails the comparison with 0 and infinity the last test, so a time that passes can be divided
// and rounded up.
bool ValidFlowTime(double seconds, double nodata) {
  return seconds != nodata && seconds > 0.0 && std::isfinite(seconds);
}

// The zone of a cell's value, 0 where the value gives none.
int ZoneOfValue(double value, const FlowTimeZoneGrids& g, const FlowTimeZoneOptions& o) {
  if (o.values == FlowTimeValues::kZoneNumbers) {
    if (value == g.nodata || !std::isfinite(value) || !(value >= 1.0)) return 0;
    // Truncated, so 2.9 gives zone 2. The cap applies while the value is still a double, because
    // casting one too large for int is undefined.
    return static_cast<int>(std::min(std::trunc(value), static_cast<double>(kLargestZone)));
  }
  if (!ValidFlowTime(value, g.nodata)) return 0;
  // Rounded up: with a 60-minute step, 3600 s gives zone 1 and 3601 s zone 2. The cast needs a
  // quotient that fits an int, which is why the first pass asks FlowTimeTooLong beforehand.
  return static_cast<int>(std::ceil(value / (kSecondsPerMinute * o.stepMinutes)));
}

// A valid flow time in seconds whose zone lies beyond the longest delay line.
bool FlowTimeTooLong(double value, const FlowTimeZoneGrids& g, const FlowTimeZoneOptions& o) {
  if (o.values != FlowTimeValues::kSecondsConvertedInPlace || !ValidFlowTime(value, g.nodata)) return false;
  // Negated so that an infinite quotient, as from a step of 0 minutes, counts as too long. With
  // 10-minute steps, 60000000 s is still accepted as zone 100000.
  return !(std::ceil(value / (kSecondsPerMinute * o.stepMinutes)) <= kLongestFlowTimeInSteps);
}

[[noreturn]] void FailFlowTimeTooLong(DiagnosticLog* log, const FlowTimeZoneGrids& g, const FlowTimeZoneOptions& o,
                                      int row, int column, double value) {
  FailWith(log, error_code::kFlowTimeTooLong, "FATAL: flow travel time grid ", g.flowTimesFile, ": the flow time ",
           value, " s at row ", row, ", column ", column, " lasts more than ", kLongestFlowTimeInSteps,
           " time steps of ", o.stepMinutes, " minutes");
}

// maxzeit must be final by now, since it sets the length of the arrays. Subbasin element 0 keeps
// an empty array without even a record 0, so loops over subbasins start at 1.
void AllocateZones(FlowTimeZones& zones, int subbasins, int substances) {
  const auto substanceSlots = static_cast<std::size_t>(substances) + 1;
  const auto subbasinSlots = static_cast<std::size_t>(subbasins) + 1;
  for (auto* arrays : {&zones.zoneFZT_QD, &zones.zoneFZT_QI}) {
    arrays->assign(substanceSlots, std::vector<FlowTimeZoneArray>(subbasinSlots));
    for (auto& substance : *arrays) {
      for (int j = 1; j <= subbasins; ++j) {
        substance[static_cast<std::size_t>(j)].assign(static_cast<std::size_t>(zones.maxzeit[j]) + 1,
                                                      FlowTimeZoneRecord{});
      }
    }
  }
  zones.QDd.assign(substanceSlots, std::vector<double>(subbasinSlots, 0.0));
  zones.QIi.assign(substanceSlots, std::vector<double>(subbasinSlots, 0.0));
}

// The zone weight RelCellSum of zone k becomes that of zones k..maxzeit.
void CumulateTowardsOutlet(FlowTimeZoneArray& zones) {
  // Runs from the last zone but one down to zone 1, so each zone adds a sum that is already
  // complete: weights 2, 3, 5 become 10, 8, 5. A single zone skips the loop.
  for (std::size_t k = zones.size() - 1; k-- > 1;) {
    zones[k].RelCellSum += zones[k + 1].RelCellSum;
    zones[k].n += zones[k + 1].n;
  }
}

}  // namespace

FlowTimeZones BuildAndLogFlowTimeZones(const FlowTimeZoneGrids& grids, const FlowTimeZoneOptions& options,
                                       DiagnosticLog* log, const std::string& logName, bool writeLog) {
  // Declared outside the try block so that the handler can still append the lines gathered before
  // a failure.
  FlowTimeZoneLog modelLog;
  const bool withGrid = grids.flowTimes != nullptr;
  FlowTimeZones zones;
  try {
    zones = BuildFlowTimeZones(grids, options, log, modelLog);
  } catch (...) {
    if (writeLog) AppendFlowTimeZoneLog(log, logName, modelLog, options.texts, withGrid);
    throw;
  }
  if (writeLog) AppendFlowTimeZoneLog(log, logName, modelLog, options.texts, withGrid);
  return zones;
}

void AppendFlowTimeZoneLog(DiagnosticLog* log, const std::string& fileName, const FlowTimeZoneLog& modelLog,
                           const FlowTimeZoneTexts& texts, bool withGrid) {
  FileHandle file(fileName, "a");
  if (!file) {
    if (log != nullptr) {
      if (withGrid) {
        *log << texts.logNotOpened << fileName << kEndEntry;
      } else {
        *log << texts.noteNotWritten << fileName << " could not be opened" << kEndEntry;
      }
    }
    return;
  }
  std::fputs(modelLog.text.c_str(), file.get());
  // Buffered text may be written only on closing, so a full disk can show up here first.
  if (!file.Close()) ReportLostWrite("model log", fileName);
}

std::string FlowTimeDistributionLine(int code, int zoneCount, const FlowTimeZoneArray& zones) {
  // The fixed part needs at most 35 characters even with the widest 32-bit numbers. Code 12 with
  // shares 0.5 and 0.5 gives "TG", "  12", "(  2", "Zonen):", "0.500", "0.500", separated by tabs.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "TG\t%4d\t(%3d\tZonen):", code, zoneCount);
  std::string line = buffer;
  for (std::size_t k = 1; k < zones.size(); ++k) {
    std::snprintf(buffer, sizeof buffer, "\t%5.3f", zones[k].rel);
    line += buffer;
  }
  return line + "\n";
}

FlowTimeZones BuildFlowTimeZones(const FlowTimeZoneGrids& g, const FlowTimeZoneOptions& o, DiagnosticLog* log,
                                 FlowTimeZoneLog& modelLog) {
  if (log != nullptr) *log << "looking for longest flow travel time" << kEndEntry;
  const int n = g.zones->zoneCount;
  FlowTimeZones zones;
  zones.maxzeit.assign(static_cast<std::size_t>(n) + 1, 0);
  // Kept apart from maxzeit because cells without a valid time also raise maxzeit to 1; only this
  // count tells a subbasin that has no valid time at all.
  std::vector<long long> validCells(static_cast<std::size_t>(n) + 1, 0);

  const bool inPlace = o.values == FlowTimeValues::kSecondsConvertedInPlace;
  if (g.flowTimes == nullptr) {
    std::fill(zones.maxzeit.begin() + 1, zones.maxzeit.end(), 1);
  } else {
    Matrix& times = *g.flowTimes;
    ForEachSubbasinCell(g, [&](int i, int j, int subbasin) {
      // Has to come before the conversion, while the cell still holds the seconds that the message
      // names.
      if (FlowTimeTooLong(times[i][j], g, o)) FailFlowTimeTooLong(log, g, o, i, j, times[i][j]);
      int zone = ZoneOfValue(times[i][j], g, o);
      if (zone > 0) {
        ++validCells[static_cast<std::size_t>(subbasin)];
      } else {
        zone = 1;
        ++modelLog.cellsWithoutFlowTime;
      }
      // The fallback zone 1 is stored too, so the second pass can take the number as it stands.
      if (inPlace) times[i][j] = zone;
      int& longest = zones.maxzeit[static_cast<std::size_t>(subbasin)];
      longest = std::max(longest, zone);
    });
  }
  AllocateZones(zones, n, o.substances);

  // With zone 1 as the only zone, its share is the whole subbasin and no cell pass is needed.
  if (g.flowTimes == nullptr) {
    for (auto* arrays : {&zones.zoneFZT_QD, &zones.zoneFZT_QI}) {
      for (auto& substance : *arrays) {
        for (int j = 1; j <= n; ++j) substance[static_cast<std::size_t>(j)][1].rel = 1.0;
      }
    }
    modelLog.text += o.texts.withoutGrid.View();
    return zones;
  }

  // Cell pass: n counts the cell weight for the shares, RelCellSum the
  // weight one model step adds to the zone.
  const double S = static_cast<double>(o.subSteps);
  const Matrix& times = *g.flowTimes;
  ForEachSubbasinCell(g, [&](int i, int j, int subbasin) {
    // Without the in-place numbers the rule and fallback of the first pass are applied again, so z
    // stays within 1..maxzeit and the index within the array.
    const auto z =
        static_cast<std::size_t>(inPlace ? static_cast<int>(times[i][j]) : std::max(1, ZoneOfValue(times[i][j], g, o)));
    const double w = g.cellWeights != nullptr ? (*g.cellWeights)[i][j] : 1.0;
    // Clamping turns a negative grid value, such as a nodata of -9999, into a share of 0.
    const double share = g.glacier != nullptr ? std::clamp((*g.glacier)[i][j], 0.0, 1.0) : 0.0;
    // With S = 4, w = 0.5 and a glacier share of 0.25 this gives 0.5 under surface routing and 2
    // without it.
    const double preload = o.surfaceRoutingActive ? S * w * share : S * w;
    // Only the direct-runoff array of water counts n; the shares worked out from it are copied to
    // the other arrays below.
    zones.zoneFZT_QD[0][static_cast<std::size_t>(subbasin)][z].n += w;
    zones.zoneFZT_QD[0][static_cast<std::size_t>(subbasin)][z].RelCellSum += preload;
    zones.zoneFZT_QI[0][static_cast<std::size_t>(subbasin)][z].RelCellSum += preload;
  });
  if (log != nullptr) *log << std::string_view(std::string(static_cast<std::size_t>(g.rows), '.')) << kEndEntry;
  if (modelLog.cellsWithoutFlowTime > 0 && log != nullptr) {
    *log << "WARNING: " << modelLog.cellsWithoutFlowTime << " cells in " << g.flowTimesFile
         << " have no valid flow travel time (0, nodata or negative); they drain within the step (flow-time zone 1)"
         << kEndEntry;
  }

  modelLog.text += o.texts.heading.View();
  for (int j = 1; j <= n; ++j) {
    const auto s = static_cast<std::size_t>(j);
    const int code = static_cast<int>(g.zones->entries[s].code);
    FlowTimeZoneArray& water = zones.zoneFZT_QD[0][s];
    double weight = 0.0;
    for (std::size_t k = 1; k < water.size(); ++k) weight += water[k].n;
    // The negated test also catches a NaN weight and keeps the division by weight below from
    // meeting 0.
    if (zones.maxzeit[s] < 1 || validCells[s] == 0 || !(weight > 0.0)) {
      char start[64];
      std::snprintf(start, sizeof start, "TG\t%4d\t(%3d\tZonen):", code, zones.maxzeit[s]);
      // Added before the throw, so that the model log shows the subbasin at which the set-up
      // stopped.
      modelLog.text += start;
      FailWith(log, error_code::kFlowTimesWithoutCells, "FATAL: all cells in ", g.flowTimesFile, ", subbasin ", code,
               " are NODATA!");
    }
    for (std::size_t k = 1; k < water.size(); ++k) {
      // Weights of 2, 1 and 1 give shares of 0.5, 0.25 and 0.25.
      const double rel = water[k].n / weight;
      for (auto* arrays : {&zones.zoneFZT_QD, &zones.zoneFZT_QI}) {
        for (auto& substance : *arrays) {
          substance[s][k].rel = rel;
          substance[s][k].zonenwert = static_cast<double>(k);
        }
      }
      // n served as a counter for the shares only; cleared, it starts from 0 when the model steps
      // add to the zone.
      water[k].n = 0.0;
    }
    modelLog.text += FlowTimeDistributionLine(code, zones.maxzeit[s], water);
    // Tested after the distribution line is added, so the log still shows the shares of the
    // subbasin that fails.
    if (!(water[1].rel > 0.0)) {
      FailWith(log, error_code::kFirstFlowTimeZoneEmpty, o.texts.firstZoneEmpty, j, " has no cells!");
    }
  }
  // Has to follow the shares, because it cumulates n as well and would distort them. Only
  // substance 0 is treated, since the cell pass gives the tracers no weight.
  for (int j = 1; j <= n; ++j) {
    CumulateTowardsOutlet(zones.zoneFZT_QD[0][static_cast<std::size_t>(j)]);
    CumulateTowardsOutlet(zones.zoneFZT_QI[0][static_cast<std::size_t>(j)]);
  }
  return zones;
}

}  // namespace tavrin
