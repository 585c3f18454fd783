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
    for (int column = 1; column <= ncols_; ++column)
      grid[row][column] = zones[row][column] == nodata_ ? nodata_ : value;
  }
  return grid;
}

void teilmodellklasse::ReadStorageGrid(std::string_view fileName, Matrix& grid, std::string_view what) {
  ReadGrid(fileName, grid, 1, true, true, 0.0, true);
  // A store holds nothing or more; a negative amount (or no number) would
  // grow the store or turn its outflow negative from the first step on.
  RequireCellValues(*zoneGrid_, grid, "storage grid", fileName, std::string(what) + " must not be negative",
                    error_code::kGridRead, [](double value) { return value >= 0.0; });
}

void teilmodellklasse::FailAtCell(int code, std::string_view kind, std::string_view fileName, std::string_view rule,
                                  double value, int row, int column) const {
  FailWith(log_, code, "FATAL: error in the ", std::string(kind), " ", std::string(fileName), " for ", moduleName_,
           ": ", std::string(rule), ", read ", value, " in row ", row, ", col ", column);
}

}  // namespace tavrin
