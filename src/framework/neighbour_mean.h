#pragma once

#include <algorithm>

#include "framework/matrix.h"

// The hole fill of a derived grid by its neighbours, shared by the grids
// the configuration derives from the elevation model and the plan
// curvature of surface routing.

namespace tavrin {

// Replaces the cell by the mean of its valid neighbours (up to eight, inside
// the grid); leaves it unchanged when there is none.
inline void FillFromNeighbours(int row, int column, Matrix& grid, int ncols, int nrows, double nodata) {
  double sum = 0.0;
  int count = 0;
  for (int i = std::max(row - 1, 1); i <= std::min(row + 1, nrows); ++i) {
    for (int j = std::max(column - 1, 1); j <= std::min(column + 1, ncols); ++j) {
      if ((i == row && j == column) || grid[i][j] == nodata) continue;
      sum += grid[i][j];
      ++count;
    }
  }
  if (count > 0) grid[row][column] = sum / count;
}

}  // namespace tavrin
