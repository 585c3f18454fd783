#pragma once

#include <string_view>

#include "framework/diagnostic_log.h"
#include "framework/matrix.h"
#include "framework/zone_table.h"

namespace tavrin {

namespace error_code {
inline constexpr int kInvalidZoneCode = 3;  // a zone (or region) code outside its range
inline constexpr int kTooManyZones = 4;     // more distinct zones (or regions) than the table holds
inline constexpr int kNoZoneCells = 7;      // no valid zone cell, or their total weight is 0
}  // namespace error_code

// Ranks the zones of a zone grid of nrows x ncols: every cell whose value
// differs from nodata belongs to the zone of its value's integer part. The
// table holds the zones in ascending order of code with their cell counts,
// weight sums (the weights grid's values, 1 per cell without one) and area
// fractions, the total area [km2] in entry 0 (cell size in m), the map from
// code to position and every row's span of valid cells. Logs its entry and
// ends the run with code 3 (a code outside 0..32767), 4 (more than 16000
// zones) or 7 (no valid cell, or a total weight of 0); the messages name the
// zone grid's file.
ZoneTable RankZoneGrid(DiagnosticLog* log, const Matrix& zoneGrid, const Matrix* weights, int ncols, int nrows,
                       double nodata, double cellsize, std::string_view zoneGridFileName, std::string_view objectName);

}  // namespace tavrin
