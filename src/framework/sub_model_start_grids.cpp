// The grids a module starts from: a fresh grid of its own, or a storage
// grid of a warm start, what it stored at the end of an earlier run.

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/sub_model_base.h"

namespace tavrin {

// Every written grid holds nodata outside the basin, whatever the row
// spans cover.
Matrix teilmodellklasse::NewZoneGrid(double value) {
  Matrix grid = matrix(1, nrows_, 1, ncols_);
  const Matrix& zones = *zoneGrid_;
  for (int row = 1; row <= nrows_; ++row) {
    for (int column = 1; column <= ncols_; ++column) grid[row][column] = zones[row][column] == nodata_ ? nodata_ : value;
  }
  return grid;
}

void teilmodellklasse::ReadStorageGrid(std::string_view fileName, Matrix& grid, std::string_view what) {
  ReadGrid(fileName, grid, 1, true, true, 0.0, true);
  // A store holds nothing or more; a negative amount (or no number) would
  // grow the store or turn its outflow negative from the first step on.
  for (int row = 1; row <= nrows_; ++row) {
    const RowSpan span = SpanOfRow(row);
    for (int column = span.first; column <= span.last; ++column) {
      const double value = grid[row][column];
      if ((*zoneGrid_)[row][column] == nodata_ || value >= 0.0) continue;
      FailWith(log_, error_code::kGridRead, "FATAL: error in the storage grid ", std::string(fileName), " for ",
               moduleName_, ": ", std::string(what), " must not be negative, read ", value, " in row ", row,
               ", col ", column);
    }
  }
}

}  // namespace tavrin
