/*
 * Measures how the contours bend at each cell, in two passes over the grid. The first computes the
 * curvature where the whole window is valid and marks the other cells nodata. The second fills
 * those in place, so its scan order affects the result, and it can start only when the first has
 * finished, because it also draws on neighbours to the south and east.
 */
#include "routing/surface_routing/plan_curvature.h"

#include "framework/neighbour_mean.h"

namespace tavrin {

namespace {

bool WindowValid(const Matrix& z, int i, int j, double nodata) {
  for (int r = i - 1; r <= i + 1; ++r) {
    for (int c = j - 1; c <= j + 1; ++c) {
      if (z[r][c] == nodata) return false;
    }
  }
  return true;
}

double CurvatureOfWindow(const Matrix& z, int i, int j, double cs) {
  const double centre = z[i][j];
  const double north = z[i - 1][j];
  const double south = z[i + 1][j];
  const double east = z[i][j + 1];
  const double west = z[i][j - 1];
  const double p = (east - west) / (2.0 * cs);
  const double q = (north - south) / (2.0 * cs);
  if (p == 0.0 && q == 0.0) return 0.0;
  const double cs2 = cs * cs;
  const double r = ((north + south) / 2.0 - centre) / cs2;
  const double s = ((west + east) / 2.0 - centre) / cs2;
  const double t = (z[i + 1][j - 1] - z[i - 1][j - 1] + z[i - 1][j + 1] - z[i + 1][j + 1]) / (4.0 * cs2);
  // Positive in a hollow: cs = 10, centre 100, N and S 101, E 102 and W 98 give p = 0.2, q = 0, r
  // = 0.01 and a curvature of 0.02.
  return 2.0 * (r * p * p + s * q * q - t * p * q) / (p * p + q * q);
}

}  // namespace

void ComputePlanCurvature(const Matrix& elevation, int rows, int cols, double cellSize, double nodata,
                          Matrix& curvature) {
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= cols; ++j) {
      const bool border = i == 1 || i == rows || j == 1 || j == cols;
      // The border test must stay first, since WindowValid would read beyond the grid there.
      curvature[i][j] =
          border || !WindowValid(elevation, i, j, nodata) ? nodata : CurvatureOfWindow(elevation, i, j, cellSize);
    }
  }
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= cols; ++j) {
      if (elevation[i][j] != nodata && curvature[i][j] == nodata) {
        FillFromNeighbours(i, j, curvature, cols, rows, nodata);
      }
    }
  }
}

}  // namespace tavrin
