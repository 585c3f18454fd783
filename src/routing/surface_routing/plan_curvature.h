#pragma once

#include "framework/matrix.h"

// Plan curvature of the elevation model, which decides whether a cell of
// surface routing spreads its water to the side directions. No registry,
// no I/O, no allocation.

namespace tavrin {

// Plan curvature [1/m] after Zevenbergen and Thorne (1987), from the 3 x 3
// window of elevations Z (centre) and N ... NW at cell size cs:
//   p = (E - W) / 2cs          q = (N - S) / 2cs
//   r = ((N + S) / 2 - Z) / cs^2   s = ((W + E) / 2 - Z) / cs^2
//   t = (SW - NW + NE - SE) / 4cs^2
//   curvature = 2 (r p^2 + s q^2 - t p q) / (p^2 + q^2), 0 where p = q = 0.
// The border rows and columns and every cell with a nodata elevation in its
// window start as nodata; then, row by row from the north, every cell with
// a valid elevation and a nodata curvature takes the mean of its valid
// neighbours' curvatures (FillFromNeighbours), values filled before it
// counting. A cell without a valid neighbour keeps nodata.
// Grids [1..rows][1..cols].
void ComputePlanCurvature(const Matrix& elevation, int rows, int cols, double cellSize, double nodata,
                          Matrix& curvature);

}  // namespace tavrin
