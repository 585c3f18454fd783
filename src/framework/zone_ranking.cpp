#include "framework/zone_ranking.h"

#include <cstddef>
#include <vector>

#include "framework/distinct_codes.h"
#include "framework/fatal_error.h"

namespace tavrin {

namespace {

// A valid cell's value names a zone when its integer part lies in
// 0..kMaxZoneCode; NaN and infinities name none.
bool NamesZoneCode(double value) { return value > -1.0 && value < kMaxZoneCode + 1.0; }

int ZoneCodeOf(double value) { return static_cast<int>(value); }

// First scan: the row spans and the codes that occur.
DistinctCodes CollectZoneCodes(DiagnosticLog* log, const Matrix& zoneGrid, int ncols, int nrows, double nodata,
                               std::string_view fileName, ZoneTable& table) {
  DistinctCodes codes(kMaxZoneCode);
  table.rowSpans.assign(static_cast<std::size_t>(nrows) + 1, RowSpan{});
  for (int i = 1; i <= nrows; ++i) {
    RowSpan& span = table.rowSpans[static_cast<std::size_t>(i)];
    for (int j = 1; j <= ncols; ++j) {
      const double value = zoneGrid[i][j];
      if (value == nodata) continue;
      if (span.first == 0) span.first = j;
      span.last = j;
      if (!NamesZoneCode(value)) {
        FailWith(log, error_code::kInvalidZoneCode, "FATAL: invalid zone code in ", fileName,
                 "!\n (codes has to be between 0 and ", kMaxZoneCode, ")!");
      }
      const int code = ZoneCodeOf(value);
      if (codes.Contains(code)) continue;
      if (codes.Count() == kMaxZones) {
        FailWith(log, error_code::kTooManyZones, "FATAL: too much zones in ", fileName, ", (max. ", kMaxZones, ")!");
      }
      codes.Add(code);
    }
  }
  return codes;
}

// Entries 1..n in ascending order of code, and the map from code to position.
void OrderZones(const DistinctCodes& codes, ZoneTable& table) {
  table.zoneCount = codes.Count();
  table.largestCode = codes.Largest();
  table.codeToPosition = codes.PositionsByCode();
  table.entries.assign(static_cast<std::size_t>(table.zoneCount) + 1, ZoneEntry{});
  for (std::size_t code = 0; code < table.codeToPosition.size(); ++code) {
    const int position = table.codeToPosition[code];
    if (position != 0) table.entries[static_cast<std::size_t>(position)].code = static_cast<double>(code);
  }
}

// Second scan: cell counts and weight sums of every zone.
void SumZoneWeights(const Matrix& zoneGrid, const Matrix* weights, int nrows, double nodata, ZoneTable& table) {
  for (int i = 1; i <= nrows; ++i) {
    const RowSpan span = table.rowSpans[static_cast<std::size_t>(i)];
    for (int j = span.first; j <= span.last; ++j) {
      const double value = zoneGrid[i][j];
      if (value == nodata) continue;
      const int position = table.codeToPosition[static_cast<std::size_t>(ZoneCodeOf(value))];
      ZoneEntry& entry = table.entries[static_cast<std::size_t>(position)];
      const double weight = weights != nullptr ? (*weights)[i][j] : 1.0;
      entry.cellCount += 1.0;
      entry.weightSum += weight;
      entry.secondWeightSum += weight;
    }
  }
}

}  // namespace

ZoneTable RankZoneGrid(DiagnosticLog* log, const Matrix& zoneGrid, const Matrix* weights, int ncols, int nrows,
                       double nodata, double cellsize, std::string_view zoneGridFileName, std::string_view objectName) {
  if (log != nullptr) *log << "ranking zones from " << zoneGridFileName << " for " << objectName << kEndEntry;
  ZoneTable table;
  OrderZones(CollectZoneCodes(log, zoneGrid, ncols, nrows, nodata, zoneGridFileName, table), table);
  SumZoneWeights(zoneGrid, weights, nrows, nodata, table);

  // The running total is a real: weights of a cell-area grid are fractions.
  double total = 0.0;
  for (int n = 1; n <= table.zoneCount; ++n) total += table.entries[static_cast<std::size_t>(n)].weightSum;
  if (total == 0.0) {
    FailWith(log, error_code::kNoZoneCells, "FATAL: all cells in the zone grid ", zoneGridFileName, " are NODATA!");
  }
  for (int n = 1; n <= table.zoneCount; ++n) {
    ZoneEntry& entry = table.entries[static_cast<std::size_t>(n)];
    entry.areaFraction = entry.weightSum / total;
  }
  // Total area [km2] from the cell size [m].
  table.entries[0].areaFraction = total * cellsize * cellsize / 1000000.0;
  return table;
}

}  // namespace tavrin
