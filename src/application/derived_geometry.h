#pragma once

#include <span>
#include <string>

#include "framework/diagnostic_log.h"
#include "framework/matrix.h"
#include "framework/model_object.h"
#include "framework/neighbour_mean.h"

// The geometry grids derived from the zone grid and the elevation model:
// cell sizes and relative cell area, cell coordinates, slope and aspect.
// Grids are [1..nrows][1..ncols], row 1 the northern edge; rowSpans[row]
// holds a row's first and last domain column (entry 0 unused).

namespace tavrin::error_code {
inline constexpr int kCellSizeInconsistent = 66;  // a given cell size is zero or disagrees with the cell area
}  // namespace tavrin::error_code

namespace tavrin {

// The three cell-size grids, each either given by the user (read as a
// standard or variable grid from file) or derived here.
struct CellSizeGrids {
  Matrix* cellSizeX;  // cell width in x [unit of the header's cell size]
  bool xGiven;
  std::string xFile;
  Matrix* cellSizeY;  // cell height in y [unit of the header's cell size]
  bool yGiven;
  std::string yFile;
  Matrix* relCellArea;  // cell area / cellsize² [-]
  bool areaGiven;
  std::string areaFile;
};

// Completes the cell sizes and the relative area on every cell from what
// was given; cells outside the domain get nodata in all three grids. Ends
// the run with code 66 on a given cell size of 0 or given sizes that
// disagree with a given area.
void ComputeCellSizes(DiagnosticLog* log, const Matrix& zoneGrid, int ncols, int nrows, double cellsize, double nodata,
                      const CellSizeGrids& grids);

// Coordinates of the lower-left corner of every cell, accumulated from the
// cell sizes; nodata outside the domain.
void ComputeCoordinates(const Matrix& zoneGrid, std::span<const RowSpan> rowSpans, const Matrix& cellSizeX,
                        const Matrix& cellSizeY, int ncols, int nrows, double xllcorner, double yllcorner,
                        double cellsize, double nodata, Matrix& coordX, Matrix& coordY);

// Slope [degrees, 0 flat] and aspect [degrees clockwise from north, the
// direction the slope faces] of the elevation model; a null grid is one the
// user gave and is not computed.
void ComputeSlopeAndAspect(const Matrix& elevation, int ncols, int nrows, double cellsize, double nodata, Matrix* slope,
                           Matrix* aspect);

// Sets the cells outside the zones (nodata in the zone grid) to nodata, so
// that a grid derived from the whole elevation model holds no values outside
// the basin.
void MaskOutsideZones(const Matrix& zoneGrid, int ncols, int nrows, double nodata, Matrix& grid);

// The largest value within the row spans that exceeds -9999; -9999 when none does.
double GridMaximum(const Matrix& grid, std::span<const RowSpan> rowSpans, int nrows);

}  // namespace tavrin
