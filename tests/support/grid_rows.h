#pragma once

#include <vector>

#include "framework/matrix.h"
#include "framework/memory_handling.h"

// Grids written row by row in a test, and rows read back.

namespace tavrin::test {

// A grid of rows.size() rows whose cells hold the values (all rows of one length).
inline Matrix GridOfRows(memory_handling& alloc, const std::vector<std::vector<double>>& rows) {
  const int nrows = static_cast<int>(rows.size());
  const int ncols = static_cast<int>(rows[0].size());
  Matrix m = alloc.matrix(1, nrows, 1, ncols);
  for (int i = 1; i <= nrows; ++i) {
    for (int j = 1; j <= ncols; ++j) m[i][j] = rows[i - 1][j - 1];
  }
  return m;
}

// Columns 1..ncols of the row.
inline std::vector<double> RowOf(const Matrix& m, int row, int ncols) {
  std::vector<double> values;
  for (int j = 1; j <= ncols; ++j) values.push_back(m[row][j]);
  return values;
}

}  // namespace tavrin::test
