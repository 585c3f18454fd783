#include "application/region_ranking.h"

#include <cstddef>

#include "framework/distinct_codes.h"
#include "framework/fatal_error.h"
#include "framework/zone_ranking.h"

namespace tavrin {

namespace {

// The integer part of the value lies in 1..kMaxRegionCode; NaN and
// infinities name no region.
bool NamesRegionCode(double value) { return value >= 1.0 && value < kMaxRegionCode + 1.0; }

int RegionCodeOf(double value) { return static_cast<int>(value); }

// First scan: the codes at the valid zone cells. A region nodata there is
// an invalid code whatever value nodata has.
DistinctCodes CollectRegionCodes(DiagnosticLog* log, const Matrix& zoneGrid, const Matrix& regionGrid, int ncols,
                                 int nrows, double nodata, std::string_view fileName) {
  DistinctCodes codes(kMaxRegionCode);
  for (int i = 1; i <= nrows; ++i) {
    for (int j = 1; j <= ncols; ++j) {
      if (zoneGrid[i][j] == nodata) continue;
      const double value = regionGrid[i][j];
      if (value == nodata || !NamesRegionCode(value)) {
        FailWith(log, error_code::kInvalidZoneCode, "FATAL: invalid region code in ", fileName,
                 "!\n (codes has to be between 1 and ", kMaxRegionCode, ")!\n");
      }
      const int code = RegionCodeOf(value);
      if (codes.Contains(code)) continue;
      if (codes.Count() == kMaxRegions) {
        FailWith(log, error_code::kTooManyZones, "FATAL: too much zones in ", fileName, ", (max. ", kMaxRegions,
                 ")!\n");
      }
      codes.Add(code);
    }
  }
  return codes;
}

// Mean row and column of every region's cells. The sums are reals: integer
// sums of row numbers overflow on grids of many million cells.
void LocateCentroids(const Matrix& zoneGrid, const Matrix& regionGrid, int ncols, int nrows, double nodata,
                     RegionTable& table) {
  for (int i = 1; i <= nrows; ++i) {
    for (int j = 1; j <= ncols; ++j) {
      const double value = regionGrid[i][j];
      if (zoneGrid[i][j] == nodata || value == nodata) continue;
      const int position = table.codeToPosition[static_cast<std::size_t>(RegionCodeOf(value))];
      RegionEntry& entry = table.entries[static_cast<std::size_t>(position)];
      entry.centroidRowReal += i;
      entry.centroidColumnReal += j;
      entry.cellCount += 1.0;
    }
  }
  for (int n = 1; n <= table.regionCount; ++n) {
    RegionEntry& entry = table.entries[static_cast<std::size_t>(n)];
    entry.centroidRowReal /= entry.cellCount;
    entry.centroidColumnReal /= entry.cellCount;
    entry.centroidRow = static_cast<int>(entry.centroidRowReal);
    entry.centroidColumn = static_cast<int>(entry.centroidColumnReal);
  }
}

}  // namespace

RegionTable RankRegionGrid(DiagnosticLog* log, const Matrix& zoneGrid, const Matrix& regionGrid, int ncols, int nrows,
                           double nodata, std::string_view regionGridFileName, std::string_view objectName) {
  if (log != nullptr) *log << "ranking regions from " << regionGridFileName << " for " << objectName << kEndEntry;
  const DistinctCodes codes = CollectRegionCodes(log, zoneGrid, regionGrid, ncols, nrows, nodata, regionGridFileName);
  RegionTable table;
  table.regionCount = codes.Count();
  table.largestCode = codes.Largest();
  table.codeToPosition = codes.PositionsByCode();
  table.entries.assign(static_cast<std::size_t>(table.regionCount) + 1, RegionEntry{});
  LocateCentroids(zoneGrid, regionGrid, ncols, nrows, nodata, table);
  return table;
}

}  // namespace tavrin
