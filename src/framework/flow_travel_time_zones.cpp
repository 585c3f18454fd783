#include "framework/flow_travel_time_zones.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>

#include "framework/fatal_error.h"
#include "framework/zone_copy.h"

namespace tavrin::soil {

namespace {

constexpr double kSecondsPerMinute = 60.0;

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
      const int subbasin = ZonePositionOfCode(*g.zones, code);
      if (subbasin > 0) cell(i, j, subbasin);
    }
  }
}

bool ValidFlowTime(double seconds, double nodata) { return seconds != nodata && seconds > 0.0 && std::isfinite(seconds); }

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
  for (std::size_t k = zones.size() - 1; k-- > 1;) {
    zones[k].RelCellSum += zones[k + 1].RelCellSum;
    zones[k].n += zones[k + 1].n;
  }
}

}  // namespace

std::string FlowTimeDistributionLine(int code, int zoneCount, const FlowTimeZoneArray& zones) {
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
  std::vector<long long> validCells(static_cast<std::size_t>(n) + 1, 0);

  if (g.flowTimes == nullptr) {
    std::fill(zones.maxzeit.begin() + 1, zones.maxzeit.end(), 1);
  } else {
    const double secondsPerZone = kSecondsPerMinute * o.stepMinutes;
    Matrix& times = *g.flowTimes;
    ForEachSubbasinCell(g, [&](int i, int j, int subbasin) {
      int zone = 1;
      if (ValidFlowTime(times[i][j], g.nodata)) {
        zone = static_cast<int>(std::ceil(times[i][j] / secondsPerZone));
        ++validCells[static_cast<std::size_t>(subbasin)];
      } else {
        ++modelLog.cellsWithoutFlowTime;
      }
      times[i][j] = zone;
      int& longest = zones.maxzeit[static_cast<std::size_t>(subbasin)];
      longest = std::max(longest, zone);
    });
  }
  AllocateZones(zones, n, o.substances);

  if (g.flowTimes == nullptr) {
    for (auto* arrays : {&zones.zoneFZT_QD, &zones.zoneFZT_QI}) {
      for (auto& substance : *arrays) {
        for (int j = 1; j <= n; ++j) substance[static_cast<std::size_t>(j)][1].rel = 1.0;
      }
    }
    modelLog.text += "flow time distribution will not be calculated since no flow time grid was provided\n";
    return zones;
  }

  // Cell pass: n counts the cell weight for the shares, RelCellSum the
  // weight one model step adds to the zone.
  const double S = static_cast<double>(o.subSteps);
  const Matrix& times = *g.flowTimes;
  ForEachSubbasinCell(g, [&](int i, int j, int subbasin) {
    const auto z = static_cast<std::size_t>(times[i][j]);
    const double w = g.cellWeights != nullptr ? (*g.cellWeights)[i][j] : 1.0;
    const double share = g.glacier != nullptr ? std::clamp((*g.glacier)[i][j], 0.0, 1.0) : 0.0;
    const double preload = o.surfaceRoutingActive ? S * w * share : S * w;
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

  modelLog.text += "flow time distribution:\n";
  for (int j = 1; j <= n; ++j) {
    const auto s = static_cast<std::size_t>(j);
    const int code = static_cast<int>(g.zones->entries[s].code);
    FlowTimeZoneArray& water = zones.zoneFZT_QD[0][s];
    double weight = 0.0;
    for (std::size_t k = 1; k < water.size(); ++k) weight += water[k].n;
    if (zones.maxzeit[s] < 1 || validCells[s] == 0 || !(weight > 0.0)) {
      char start[64];
      std::snprintf(start, sizeof start, "TG\t%4d\t(%3d\tZonen):", code, zones.maxzeit[s]);
      modelLog.text += start;
      FailWith(log, error_code::kFlowTimesWithoutCells, "FATAL: all cells in ", g.flowTimesFile, ", subbasin ", code,
               " are NODATA!");
    }
    for (std::size_t k = 1; k < water.size(); ++k) {
      const double rel = water[k].n / weight;
      for (auto* arrays : {&zones.zoneFZT_QD, &zones.zoneFZT_QI}) {
        for (auto& substance : *arrays) {
          substance[s][k].rel = rel;
          substance[s][k].zonenwert = static_cast<double>(k);
        }
      }
      water[k].n = 0.0;
    }
    modelLog.text += FlowTimeDistributionLine(code, zones.maxzeit[s], water);
    if (!(water[1].rel > 0.0)) {
      FailWith(log, error_code::kFirstFlowTimeZoneEmpty,
               "FATAL: in flow-travel-time grid: the first time zone of subbasin ", j, " has no cells!");
    }
  }
  for (int j = 1; j <= n; ++j) {
    CumulateTowardsOutlet(zones.zoneFZT_QD[0][static_cast<std::size_t>(j)]);
    CumulateTowardsOutlet(zones.zoneFZT_QI[0][static_cast<std::size_t>(j)]);
  }
  return zones;
}

}  // namespace tavrin::soil
