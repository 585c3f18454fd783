#pragma once

#include <optional>
#include <span>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/matrix.h"
#include "framework/model_object.h"
#include "meteo/station_mesh.h"
#include "meteo/station_set.h"

// Bilinear interpolation between the four mesh nodes around each cell (the
// look-up stations), chosen once for the model grid. A cell whose four
// corners are not all found, or whose corners have no valid value in the
// current record, gets the distance-weighted value instead.

namespace tavrin {

// Station numbers of the four look-up stations of a cell (0: not found).
struct LookupCorners {
  int northEast = 0;
  int northWest = 0;
  int southWest = 0;
  int southEast = 0;
};

// The model cells the look-up stations are chosen for.
struct LookupCellGrid {
  int rows = 0;
  int columns = 0;
  // columnRanges[row] for rows 1..rows: the active columns of the row; a
  // row without an entry counts whole.
  std::span<const RowSpan> columnRanges;
  const Matrix* zoneGrid = nullptr;  // cells whose zone is the grid nodata value are skipped
  double gridNodata = -9999.0;
};

// The look-up stations of every cell, per station file.
class LookupStations {
 public:
  LookupStations() = default;
  LookupStations(int fileCount, int rows, int columns);

  // The corners of the cell for station file f; none outside the tables.
  LookupCorners Get(int file, int row, int column) const;
  void Set(int file, int row, int column, const LookupCorners& corners);
  int FileCount() const { return fileCount_; }

 private:
  bool Inside(int file, int row, int column) const;
  std::size_t Index(int file, int row, int column) const;

  int fileCount_ = 0;
  int rows_ = 0;
  int columns_ = 0;
  std::vector<LookupCorners> corners_;
};

// The four look-up stations of one point (x, y) of the rotated frame: the
// nearest station by the coordinates alone (ties: the lower number) gives the
// corner of its quadrant, the other three follow by the neighbour boxes of
// the mesh (of `mesh`, the stations of file 0); a corner derived from a
// corner that was not found is not found either.
LookupCorners LookupCornersOfPoint(const StationSet& nearest, const StationSet& mesh, const MeshSpacing& spacing,
                                   double x, double y);

// The look-up stations of every active cell with a zone for each station
// file, from the cell coordinates of the distance methods (the rotated frame
// when the anisotropy ratio is below 1). files[0] is the file whose mesh
// boxes are searched. Logs the progress as one entry per file.
LookupStations ChooseLookupStations(DiagnosticLog* log, std::span<const StationSet> files, const MeshSpacing& spacing,
                                    const LookupCellGrid& cells, const Matrix& cellX, const Matrix& cellY);

// Bilinear value at (x, y) of the rotated frame between the corners (the
// choice of file 0) with the values of `stations`:
//     u = (x - X'_nw) / (X'_ne - X'_nw),  t = (y - Y'_nw) / (Y'_sw - Y'_nw),
//     v = (1-u)(1-t) V_nw + u (1-t) V_ne + (1-u) t V_sw + u t V_se,
// not clipped, so points beyond the corners are extrapolated. All four
// corners the same station: its value. Empty (the caller falls back to the
// distance weighting) when a corner is not found or its value is below -N,
// or when the corners span no rectangle.
std::optional<double> BilinearValue(const StationSet& stations, const LookupCorners& corners, double nodataBound,
                                    double x, double y);

// The look-up value of cell (row, column) at (x, y) for the station file
// `stations`, with the look-up stations chosen for file 0; where the
// bilinear value is empty, the value of fallBack() (the anisotropic distance
// weighting of the same file), or the no-value marker -N - 1 when that has
// no value either, so that a caller can tell a missing part.
template <class FallBack>
double BilinearLookup(const StationSet& stations, const LookupStations& lookup, int row, int column, double nodataBound,
                      double x, double y, FallBack&& fallBack) {
  const std::optional<double> bilinear = BilinearValue(stations, lookup.Get(0, row, column), nodataBound, x, y);
  if (bilinear) return *bilinear;
  const double weighted = fallBack();
  return weighted < -nodataBound ? -nodataBound - 1.0 : weighted;
}

// The look-up value of two station files combined with the elevation z [m]:
// intercept (file 0) + gradient (file 1) * z; the no-value marker -N - 1
// when either part is missing (below -N).
double CombineWithElevation(double intercept, double gradient, double elevation, double nodataBound);

}  // namespace tavrin
