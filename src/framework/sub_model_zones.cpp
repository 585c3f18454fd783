// Ranking of the second zone grid "zonegrid_soilmodel", which snow and the
// unsaturated zone may use for their statistics.

#include <cmath>
#include <vector>

#include "framework/distinct_codes.h"
#include "framework/fatal_error.h"
#include "framework/sub_model_base.h"
#include "framework/zone_table.h"

namespace tavrin {

namespace {
constexpr int kInvalidZone = 3;
constexpr int kTooManyZones = 4;
constexpr int kNoZoneCells = 7;
constexpr int kMaxSoilModelZones = 10000;
}  // namespace

void teilmodellklasse::RankZones(const Matrix*& zoneGrid, ZoneTable& zones) {
  const GridRecord& record = (*gridRegistry_)[GetGridIndex("zonegrid_soilmodel")];
  const std::string& file = record.fileName;
  *log_ << "ranking zones from " << file << " for " << moduleName_ << kEndEntry;
  const Matrix& grid = *record.grid;
  zoneGrid = &grid;

  // Codes are registered rounded half up; an entry's code field keeps the
  // value of the code's first cell.
  DistinctCodes codes(kMaxZoneCode);
  std::vector<double> firstValue(static_cast<std::size_t>(kMaxZoneCode) + 1, 0.0);
  for (int row = 1; row <= nrows_; ++row) {
    const RowSpan span =
        row < static_cast<int>(rowSpans_.size()) ? rowSpans_[static_cast<std::size_t>(row)] : RowSpan{1, ncols_};
    for (int column = span.first; column <= span.last; ++column) {
      const double value = grid[row][column];
      if (value == nodata_) continue;
      const double code = std::floor(value + 0.5);
      if (!(code >= 0.0 && code <= kMaxZoneCode)) {
        FailWith(log_, kInvalidZone, "FATAL: wrong zone index in ", file, "!\n Zones have to range from 0 to ",
                 kMaxZoneCode, "!");
      }
      const int c = static_cast<int>(code);
      if (codes.Contains(c)) continue;
      if (codes.Count() == kMaxZones) {
        FailWith(log_, kTooManyZones, "FATAL: too much zones in ", file, ", (max. ", kMaxZones, "!)");
      }
      codes.Add(c);
      firstValue[static_cast<std::size_t>(c)] = value;
    }
  }

  zones = ZoneTable{};
  zones.zoneCount = codes.Count();
  zones.largestCode = codes.Largest();
  zones.codeToPosition = codes.PositionsByCode();
  zones.rowSpans = rowSpans_;
  zones.entries.assign(static_cast<std::size_t>(zones.zoneCount) + 1, ZoneEntry{});
  zones.entries[0] = ZoneEntry{0.0, 0.0, 1.0, 1.0, 0.0};
  for (std::size_t c = 0; c < zones.codeToPosition.size(); ++c) {
    if (const int position = zones.codeToPosition[c]; position != 0) {
      zones.entries[static_cast<std::size_t>(position)].code = firstValue[c];
    }
  }

  // Cells are counted by their truncated value; one whose code was never
  // registered (a cell beside the spans, a fraction that rounds to another
  // code) counts for no zone rather than for an entry it does not belong to.
  for (int row = 1; row <= nrows_; ++row) {
    for (int column = 1; column <= ncols_; ++column) {
      const double value = grid[row][column];
      if (value == nodata_ || !(value >= 0.0 && value < kMaxZoneCode + 1.0)) continue;
      const int code = static_cast<int>(value);
      if (code > zones.largestCode || zones.codeToPosition[static_cast<std::size_t>(code)] == 0) continue;
      ZoneEntry& entry = zones.entries[static_cast<std::size_t>(zones.codeToPosition[static_cast<std::size_t>(code)])];
      const double weight = cellWeights_ != nullptr ? (*cellWeights_)[row][column] : 1.0;
      entry.cellCount += 1.0;
      entry.weightSum += weight;
      entry.secondWeightSum += weight;
    }
  }

  double total = 0.0;
  for (int z = 1; z <= zones.zoneCount; ++z) total += zones.entries[static_cast<std::size_t>(z)].weightSum;
  if (zones.zoneCount == 0 || total == 0.0) FailWith(log_, kNoZoneCells, "FATAL: all cells in ", file, " are NODATA!");
  for (int z = 1; z <= zones.zoneCount; ++z) {
    ZoneEntry& entry = zones.entries[static_cast<std::size_t>(z)];
    entry.areaFraction = entry.weightSum / total;
  }
  zones.entries[0].areaFraction = total * cellsize_ * cellsize_ / 1000000.0;
  if (zones.zoneCount > kMaxSoilModelZones) {
    FailWith(log_, kTooManyZones, "FATAL: too much subbasins (", zones.zoneCount, ") in ", moduleName_, " (max. ",
             kMaxSoilModelZones, "). Ende!");
  }
}

}  // namespace tavrin
