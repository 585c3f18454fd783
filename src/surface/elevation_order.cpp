/*
 * Sorts the domain cells by elevation and writes their rows and columns into two grids. One pass
 * collects the cells, a second lays the sorted list out over the same cells in the same row-major
 * order.
 */
#include "surface/elevation_order.h"

#include <algorithm>
#include <cstddef>

#include "surface/domain_cells.h"

namespace tavrin::snow {

namespace {

struct CellElevation {
  int row = 0;
  int column = 0;
  double elevation = 0.0;
  std::size_t sequence = 0;  // position in row-major order: equal elevations keep it
};

template <class CellFunction>
void ForEachGridCell(const ElevationOrderInput& in, CellFunction&& function) {
  for (int i = 1; i <= in.rows; ++i) {
    const RowSpan span = DomainColumns(in.rowSpans, i, in.columns);
    for (int j = 1; j <= in.columns; ++j) function(i, j, j >= span.first && j <= span.last);
  }
}

}  // namespace

void BuildElevationOrder(const ElevationOrderInput& in, Matrix& orderRow, Matrix& orderColumn) {
  const Matrix& zones = *in.zoneGrid;
  const Matrix& elevation = *in.elevation;
  // Both passes must use this same test, or cursor would no longer match the number of collected
  // cells.
  auto inDomain = [&](int i, int j, bool inSpan) { return inSpan && zones[i][j] != in.nodata; };
  std::vector<CellElevation> cells;
  ForEachGridCell(in, [&](int i, int j, bool inSpan) {
    // The size before the insertion is the cell's row-major position.
    if (inDomain(i, j, inSpan)) cells.push_back(CellElevation{i, j, elevation[i][j], cells.size()});
  });
  // A stable order by elevation, through the sequence as the tie-breaker.
  std::sort(cells.begin(), cells.end(), [](const CellElevation& a, const CellElevation& b) {
    return a.elevation < b.elevation || (a.elevation == b.elevation && a.sequence < b.sequence);
  });
  std::size_t cursor = 0;
  ForEachGridCell(in, [&](int i, int j, bool inSpan) {
    if (inDomain(i, j, inSpan)) {
      // A single row with elevations 30, 10, 20 gets the columns 2, 3, 1.
      orderRow[i][j] = cells[cursor].row;
      orderColumn[i][j] = cells[cursor].column;
      ++cursor;
    } else {
      orderRow[i][j] = in.nodata;
      orderColumn[i][j] = in.nodata;
    }
  });
}

}  // namespace tavrin::snow
