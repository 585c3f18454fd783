#include "application/derived_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/fatal_error.h"
#include "framework/parallel_rows.h"

namespace tavrin {

namespace {

constexpr double kDegreesPerRadian = 57.29577951307855;
// Largest accepted difference between a given relative cell area and the
// one of the given cell sizes (0.001 %).
constexpr double kAreaTolerance = 0.00001;
// The maximum of a grid starts below every value a grid holds.
constexpr double kNoMaximum = -9999.0;

bool InDomain(const Matrix& zoneGrid, int i, int j, double nodata) { return zoneGrid[i][j] != nodata; }

// Without cell sizes a derived relative area is 1 in the domain.
void FillUnitArea(const Matrix& zoneGrid, int ncols, int nrows, double nodata, Matrix& relCellArea) {
  for (int i = 1; i <= nrows; ++i) {
    for (int j = 1; j <= ncols; ++j) relCellArea[i][j] = InDomain(zoneGrid, i, j, nodata) ? 1.0 : nodata;
  }
}

// One domain cell. With cell area A = cs² and relative area r, the sizes
// satisfy X·Y = r·A; what is given fixes what is derived:
//   X and Y given:      r = X·Y/A (a given r must agree within 0.001 %)
//   X (or Y) and r:     Y = r·A/X (or X = r·A/Y)
//   X (or Y) alone:     the other size is cs and r = X·cs/A (or cs·Y/A), a
//                       rule of this program where the area is otherwise open
//   neither:            X = Y = √(r·A)
void CompleteDomainCell(DiagnosticLog* log, const CellSizeGrids& g, int i, int j, double cellsize) {
  const double cellArea = cellsize * cellsize;
  double& x = (*g.cellSizeX)[i][j];
  double& y = (*g.cellSizeY)[i][j];
  double& area = (*g.relCellArea)[i][j];
  if (g.xGiven) {
    if (x == 0.0) {
      FailWith(log, error_code::kCellSizeInconsistent, "FATAL: cell size in x direction is zero at row ", i,
               ", column ", j, ",\nread from file ", g.xFile, "\n");
    }
    if (g.yGiven) {
      const double areaOfSizes = x * y / cellArea;
      if (!g.areaGiven) {
        area = areaOfSizes;
      } else if (std::fabs(area - areaOfSizes) > kAreaTolerance) {
        FailWith(log, error_code::kCellSizeInconsistent, "FATAL: Cell size Y (", y, ", from ", g.yFile,
                 ") times\ncell size X (", x, ", from ", g.xFile, ") \ndivided by the mean cell area is ", areaOfSizes,
                 " and differs from \nthe relative grid cell size ", area, " (from ", g.areaFile,
                 ") by more than 0.001%%\n");
      }
    } else if (g.areaGiven) {
      y = area * cellArea / x;
    } else {
      y = cellsize;
      area = x * cellsize / cellArea;
    }
  } else if (g.yGiven) {
    if (y == 0.0) {
      FailWith(log, error_code::kCellSizeInconsistent, "FATAL: cell size in y direction is zero at row ", i,
               ", column ", j, ",\nread from file ", g.yFile);
    }
    if (g.areaGiven) {
      x = area * cellArea / y;
    } else {
      x = cellsize;
      area = cellsize * y / cellArea;
    }
  } else {
    x = std::sqrt(cellArea * area);
    y = x;
  }
}

// A cell size at or below nodata steps by the header's cell size.
double StepOf(double cellSize, double nodata, double cellsize) { return cellSize > nodata ? cellSize : cellsize; }

// The bottom row accumulates from its first domain column; a row without
// domain cells from its first column.
int FirstDomainColumn(std::span<const RowSpan> rowSpans, int row, int ncols) {
  if (static_cast<std::size_t>(row) >= rowSpans.size()) return 1;
  const RowSpan span = rowSpans[static_cast<std::size_t>(row)];
  if (span.last < span.first || span.first < 1 || span.first > ncols) return 1;
  return span.first;
}

struct LocalTopography {
  double slope;   // [degrees]
  double aspect;  // [degrees clockwise from north]
};

// Central differences of the elevation z over the four direct neighbours,
// spaced cs apart:
//   dx = (z_east − z_west) / 2cs,  dy = (z_north − z_south) / 2cs
//   slope  = atan(√(dx² + dy²))
//   aspect = 180 − atan(dy/dx) + 90·sign(dx)   (dx ≠ 0)
//          = 180 when dy > 0, else 0          (dx = 0)
// The aspect is the downhill direction: a surface rising to the east faces
// west (270), one rising to the north faces south (180); a flat one gets 0.
LocalTopography TopographyOf(double north, double west, double east, double south, double cellsize) {
  const double dx = (east - west) / (2.0 * cellsize);
  const double dy = (north - south) / (2.0 * cellsize);
  LocalTopography t{0.0, 0.0};
  if (dx != 0.0 || dy != 0.0) t.slope = std::atan(std::sqrt(dx * dx + dy * dy)) * kDegreesPerRadian;
  if (dx != 0.0) {
    t.aspect = 180.0 - std::atan(dy / dx) * kDegreesPerRadian + 90.0 * (dx / std::fabs(dx));
  } else {
    t.aspect = dy > 0.0 ? 180.0 : 0.0;
  }
  return t;
}

void SetBorder(Matrix& grid, int ncols, int nrows, double nodata) {
  for (int j = 1; j <= ncols; ++j) {
    grid[1][j] = nodata;
    grid[nrows][j] = nodata;
  }
  for (int i = 1; i <= nrows; ++i) {
    grid[i][1] = nodata;
    grid[i][ncols] = nodata;
  }
}

void SetIfComputed(Matrix* grid, int i, int j, double value) {
  if (grid != nullptr) (*grid)[i][j] = value;
}

void FillIfMissing(Matrix* grid, int i, int j, int ncols, int nrows, double nodata) {
  if (grid != nullptr && (*grid)[i][j] == nodata) FillFromNeighbours(i, j, *grid, ncols, nrows, nodata);
}

}  // namespace

void ComputeCellSizes(DiagnosticLog* log, const Matrix& zoneGrid, int ncols, int nrows, double cellsize, double nodata,
                      const CellSizeGrids& grids) {
  if (!grids.areaGiven && !grids.xGiven && !grids.yGiven) {
    FillUnitArea(zoneGrid, ncols, nrows, nodata, *grids.relCellArea);
  }
  if (log != nullptr) *log << "Checking cell sizes for variable Cells..." << kEndEntry;
  for (int i = 1; i <= nrows; ++i) {
    for (int j = 1; j <= ncols; ++j) {
      if (InDomain(zoneGrid, i, j, nodata)) {
        CompleteDomainCell(log, grids, i, j, cellsize);
      } else {
        (*grids.cellSizeX)[i][j] = nodata;
        (*grids.cellSizeY)[i][j] = nodata;
        (*grids.relCellArea)[i][j] = nodata;
      }
    }
  }
}

void ComputeCoordinates(const Matrix& zoneGrid, std::span<const RowSpan> rowSpans, const Matrix& cellSizeX,
                        const Matrix& cellSizeY, int ncols, int nrows, double xllcorner, double yllcorner,
                        double cellsize, double nodata, Matrix& coordX, Matrix& coordY) {
  for (int i = 1; i <= nrows; ++i) {
    for (int j = 1; j <= ncols; ++j) {
      coordX[i][j] = xllcorner + (j - 1) * cellsize;
      coordY[i][j] = yllcorner + (nrows - i) * cellsize;
    }
  }
  // The southern row keeps its regular y; every row to the north lies on
  // top of the one below it, and x runs east from the western edge.
  for (int j = FirstDomainColumn(rowSpans, nrows, ncols) + 1; j <= ncols; ++j) {
    coordX[nrows][j] = coordX[nrows][j - 1] + StepOf(cellSizeX[nrows][j - 1], nodata, cellsize);
  }
  for (int i = nrows - 1; i >= 1; --i) {
    coordX[i][1] = xllcorner;
    for (int j = 2; j <= ncols; ++j) coordX[i][j] = coordX[i][j - 1] + StepOf(cellSizeX[i][j - 1], nodata, cellsize);
    for (int j = 1; j <= ncols; ++j) coordY[i][j] = coordY[i + 1][j] + StepOf(cellSizeY[i + 1][j], nodata, cellsize);
  }
  for (int i = 1; i <= nrows; ++i) {
    for (int j = 1; j <= ncols; ++j) {
      if (InDomain(zoneGrid, i, j, nodata)) continue;
      coordX[i][j] = nodata;
      coordY[i][j] = nodata;
    }
  }
}

void ComputeSlopeAndAspect(const Matrix& elevation, int ncols, int nrows, double cellsize, double nodata, Matrix* slope,
                           Matrix* aspect) {
  if (slope == nullptr && aspect == nullptr) return;
  for (Matrix* grid : {slope, aspect}) {
    if (grid != nullptr) SetBorder(*grid, ncols, nrows, nodata);
  }
  const Matrix& z = elevation;
  ForEachRowInParallel(2, nrows - 1, [&](int i) {
    for (int j = 2; j <= ncols - 1; ++j) {
      const bool neighboursValid =
          z[i - 1][j] != nodata && z[i][j - 1] != nodata && z[i][j + 1] != nodata && z[i + 1][j] != nodata;
      const LocalTopography t = neighboursValid
                                    ? TopographyOf(z[i - 1][j], z[i][j - 1], z[i][j + 1], z[i + 1][j], cellsize)
                                    : LocalTopography{nodata, nodata};
      SetIfComputed(slope, i, j, t.slope);
      SetIfComputed(aspect, i, j, t.aspect);
    }
  });
  // Cells of the elevation model left without a value (the border, cells
  // next to nodata) take their neighbours' mean; values filled earlier in a
  // pass feed the later cells, and a second pass reaches what the first left.
  constexpr int kFillPasses = 2;
  for (int pass = 0; pass < kFillPasses; ++pass) {
    for (int i = 1; i <= nrows; ++i) {
      for (int j = 1; j <= ncols; ++j) {
        if (z[i][j] == nodata) continue;
        FillIfMissing(aspect, i, j, ncols, nrows, nodata);
        FillIfMissing(slope, i, j, ncols, nrows, nodata);
      }
    }
  }
}

void MaskOutsideZones(const Matrix& zoneGrid, int ncols, int nrows, double nodata, Matrix& grid) {
  for (int i = 1; i <= nrows; ++i) {
    for (int j = 1; j <= ncols; ++j) {
      if (!InDomain(zoneGrid, i, j, nodata)) grid[i][j] = nodata;
    }
  }
}

double GridMaximum(const Matrix& grid, std::span<const RowSpan> rowSpans, int nrows) {
  double maximum = kNoMaximum;
  const std::int64_t lastRow =
      std::min<std::int64_t>({nrows, static_cast<std::int64_t>(rowSpans.size()) - 1, grid.RowBound()});
  for (std::int64_t i = 1; i <= lastRow; ++i) {
    const RowSpan span = rowSpans[static_cast<std::size_t>(i)];
    const std::int64_t last = std::min<std::int64_t>(span.last, grid.ColumnBound());
    for (std::int64_t j = std::max(span.first, 1); j <= last; ++j) {
      if (grid[i][j] > maximum) maximum = grid[i][j];
    }
  }
  return maximum;
}

}  // namespace tavrin
