#pragma once

#include <string_view>

#include "framework/diagnostic_log.h"
#include "framework/matrix.h"
#include "framework/region_table.h"

namespace tavrin {

// Ranks the regions of the region grid over the valid cells of the zone grid
// (nrows x ncols): the integer part of the region value at every valid zone
// cell must be a code 1..32767 (code 3 otherwise, nodata included); at most
// 30 distinct codes (code 4). The table holds the regions in ascending order
// of code with their centroids (mean row and column) and cell counts, and
// the map from code to position. The messages name the region grid's file.
RegionTable RankRegionGrid(DiagnosticLog* log, const Matrix& zoneGrid, const Matrix& regionGrid, int ncols, int nrows,
                           double nodata, std::string_view regionGridFileName, std::string_view objectName);

}  // namespace tavrin
