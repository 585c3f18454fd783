/*
 * Chooses for the cells of the model grid the four mesh stations around them and later turns the
 * stations' values into a bilinear value. ChooseLookupStations walks files, rows and active
 * columns, lets LookupCornersOfPoint find the corners and stores them in a LookupStations table.
 * The table holds station numbers only, so one choice serves any number of records, and
 * BilinearValue combines it with the values current at the call. Station number 0 means "not
 * found" throughout; it ends in an empty optional, which tells the caller to use another method.
 */
#include "meteo/lookup_stations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tavrin {

namespace {

constexpr double kFarAway = 1e30;  // [m] start of the nearest-station search

// A negative k would wrap to a huge index, so callers test the sign or the range before they
// convert.
std::size_t At(int k) { return static_cast<std::size_t>(k); }

// The active columns of a row, limited to the grid; a row without an entry
// counts whole.
RowSpan ColumnsOfRow(const LookupCellGrid& cells, int row) {
  if (row < 0 || At(row) >= cells.columnRanges.size()) return RowSpan{1, cells.columns};
  RowSpan span = cells.columnRanges[At(row)];
  // A span of 0..120 on a grid of 100 columns becomes 1..100. When first ends up above last, the
  // caller's column loop does not run.
  span.first = std::max(span.first, 1);
  span.last = std::min(span.last, cells.columns);
  return span;
}

// The rows and columns that every grid of the cells holds.
std::pair<int, int> CoveredSize(const LookupCellGrid& cells, const Matrix& cellX, const Matrix& cellY) {
  // The bounds are compared as 64-bit values because std::min over a list needs one common type.
  std::int64_t rows = std::min({std::int64_t{cells.rows}, cellX.RowBound(), cellY.RowBound()});
  std::int64_t columns = std::min({std::int64_t{cells.columns}, cellX.ColumnBound(), cellY.ColumnBound()});
  if (cells.zoneGrid != nullptr) {
    rows = std::min(rows, cells.zoneGrid->RowBound());
    columns = std::min(columns, cells.zoneGrid->ColumnBound());
  }
  return {static_cast<int>(std::max<std::int64_t>(rows, 0)), static_cast<int>(std::max<std::int64_t>(columns, 0))};
}

bool HasZone(const LookupCellGrid& cells, int row, int column) {
  if (cells.zoneGrid == nullptr) return true;
  // The comparison is exact, so gridNodata must be the very value stored in the zone grid.
  return (*cells.zoneGrid)[row][column] != cells.gridNodata;
}

// The nearest station to (x, y) by the rotated coordinates (ties: the lower
// number); 0 without stations.
int NearestByPosition(const StationSet& stations, double x, double y) {
  const int n = StationsWithCoordinates(stations);
  const std::vector<double>& sx = stations.FrameX();
  const std::vector<double>& sy = stations.FrameY();
  double best = kFarAway;
  int nearest = 0;
  // Stations are numbered from 1, which leaves 0 free as the result for "none".
  for (int k = 1; k <= n; ++k) {
    const double dx = sx[At(k)] - x;
    const double dy = sy[At(k)] - y;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < best) {
      best = d;
      nearest = k;
    }
  }
  return nearest;
}

// The station's value when it is a station of the set with a valid value.
std::optional<double> ValidValue(const StationSet& stations, int k, double nodataBound) {
  // The sign is tested before the conversion to an index, and the size of the value vector
  // separately from the station count.
  if (k <= 0 || k > StationsWithCoordinates(stations) || At(k) >= stations.value.size()) return std::nullopt;
  const double v = stations.value[At(k)];
  // With N = 9999 a value of -9999 still counts as valid, while the marker -10000 does not.
  if (v < -nodataBound) return std::nullopt;
  return v;
}

}  // namespace

// Row 0 and column 0 get unused slots so that the 1-based cell numbers index directly: 2 files, 3
// rows and 4 columns take 2 * 4 * 5 = 40 entries. corners_ is sized from the three members before
// it and must stay declared after them.
LookupStations::LookupStations(int fileCount, int rows, int columns)
    : fileCount_(std::max(fileCount, 0)),
      rows_(std::max(rows, 0)),
      columns_(std::max(columns, 0)),
      corners_(At(fileCount_) * (At(rows_) + 1) * (At(columns_) + 1)) {}

bool LookupStations::Inside(int file, int row, int column) const {
  return file >= 0 && file < fileCount_ && row >= 1 && row <= rows_ && column >= 1 && column <= columns_;
}

std::size_t LookupStations::Index(int file, int row, int column) const {
  // For a table of 3 rows and 4 columns, file 1, row 2, column 3 gives (1 * 4 + 2) * 5 + 3 = 33.
  return (At(file) * (At(rows_) + 1) + At(row)) * (At(columns_) + 1) + At(column);
}

LookupCorners LookupStations::Get(int file, int row, int column) const {
  if (!Inside(file, row, column)) return LookupCorners{};
  return corners_[Index(file, row, column)];
}

void LookupStations::Set(int file, int row, int column, const LookupCorners& corners) {
  if (Inside(file, row, column)) corners_[Index(file, row, column)] = corners;
}

LookupCorners LookupCornersOfPoint(const StationSet& nearest, const StationSet& mesh, const MeshSpacing& spacing,
                                   double x, double y) {
  // The number k found in `nearest` is used as a start in `mesh`, so both sets must number their
  // stations alike.
  const int k = NearestByPosition(nearest, x, y);
  if (k == 0) return LookupCorners{};
  // The differences are station minus point: for the point (100, 100) and a station at (150, 80)
  // they are 50 and -20, so the station is the south-east corner. A station exactly on the point
  // gives 0 and 0 and becomes the south-west corner.
  const double dx0 = nearest.FrameX()[At(k)] - x;
  const double dy0 = nearest.FrameY()[At(k)] - y;
  auto next = [&](int from, MeshDirection direction) { return NeighbourInBox(mesh, spacing, from, direction); };

  LookupCorners c;
  if (dx0 > 0.0 && dy0 > 0.0) {
    c.northEast = k;
    c.northWest = next(k, MeshDirection::kWest);
    c.southWest = next(c.northWest, MeshDirection::kSouth);
    c.southEast = next(k, MeshDirection::kSouth);
  } else if (dx0 <= 0.0 && dy0 > 0.0) {
    c.northWest = k;
    c.southWest = next(k, MeshDirection::kSouth);
    c.southEast = next(c.southWest, MeshDirection::kEast);
    c.northEast = next(k, MeshDirection::kEast);
  } else if (dx0 > 0.0) {
    c.southEast = k;
    c.southWest = next(k, MeshDirection::kWest);
    c.northWest = next(c.southWest, MeshDirection::kNorth);
    c.northEast = next(k, MeshDirection::kNorth);
  } else {
    c.southWest = k;
    c.northWest = next(k, MeshDirection::kNorth);
    c.northEast = next(c.northWest, MeshDirection::kEast);
    c.southEast = next(k, MeshDirection::kEast);
  }
  return c;
}

LookupStations ChooseLookupStations(DiagnosticLog* log, std::span<const StationSet> files, const MeshSpacing& spacing,
                                    const LookupCellGrid& cells, const Matrix& cellX, const Matrix& cellY) {
  const int fileCount = static_cast<int>(files.size());
  LookupStations lookup(fileCount, cells.rows, cells.columns);
  const auto [rows, columns] = CoveredSize(cells, cellX, cellY);
  if (log != nullptr) *log << "choosing look-up-stations...";
  for (int f = 0; f < fileCount; ++f) {
    // The row loop runs over all rows of the grid, also those not covered, so that the log gets
    // one dot per row; the column loop skips the uncovered ones, whose corners stay 0.
    for (int row = 1; row <= cells.rows; ++row) {
      const RowSpan span = ColumnsOfRow(cells, row);
      for (int column = span.first; row <= rows && column <= std::min(span.last, columns); ++column) {
        if (!HasZone(cells, row, column)) continue;
        lookup.Set(f, row, column,
                   LookupCornersOfPoint(files[At(f)], files[0], spacing, cellX[row][column], cellY[row][column]));
      }
      if (log != nullptr) *log << ".";
    }
    if (log != nullptr) *log << kEndEntry;
  }
  // Without files the loop above never closes the entry begun before it.
  if (fileCount == 0 && log != nullptr) *log << kEndEntry;
  return lookup;
}

std::optional<double> BilinearValue(const StationSet& stations, const LookupCorners& corners, double nodataBound,
                                    double x, double y) {
  const std::optional<double> ne = ValidValue(stations, corners.northEast, nodataBound);
  const std::optional<double> nw = ValidValue(stations, corners.northWest, nodataBound);
  const std::optional<double> sw = ValidValue(stations, corners.southWest, nodataBound);
  const std::optional<double> se = ValidValue(stations, corners.southEast, nodataBound);
  // This case must come before the rectangle test, since a single station gives dx = 0 and would
  // return empty.
  if (ne && nw && sw && se && corners.northEast == corners.northWest && corners.northEast == corners.southWest &&
      corners.northEast == corners.southEast) {
    return *ne;
  }
  if (!ne || !nw || !sw || !se) return std::nullopt;

  const std::vector<double>& sx = stations.FrameX();
  const std::vector<double>& sy = stations.FrameY();
  const double xNw = sx[At(corners.northWest)];
  const double yNw = sy[At(corners.northWest)];
  // The width comes from the northern pair and the height from the western pair; the position of
  // the south-east station is not used.
  const double dx = sx[At(corners.northEast)] - xNw;
  const double dy = sy[At(corners.southWest)] - yNw;
  if (dx == 0.0 || dy == 0.0) return std::nullopt;

  // With corners at x 0 and 100, y 100 in the north and 0 in the south, the point (25, 75) gives u
  // = 0.25 and t = -25 / -100 = 0.25; the weights are 0.5625 (nw), 0.1875 (ne and sw) and 0.0625
  // (se).
  const double u = (x - xNw) / dx;
  const double t = (y - yNw) / dy;
  return (1 - u) * (1 - t) * *nw + u * (1 - t) * *ne + (1 - u) * t * *sw + u * t * *se;
}

double CombineWithElevation(double intercept, double gradient, double elevation, double nodataBound) {
  // The marker lies below -N, so it passes the same missing test further on. Otherwise intercept
  // 12, gradient -0.0065 and elevation 1000 give 5.5.
  if (intercept < -nodataBound || gradient < -nodataBound) return -nodataBound - 1.0;
  return intercept + gradient * elevation;
}

}  // namespace tavrin
