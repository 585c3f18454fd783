/*
 * Reads one cell and its eight neighbours out of the grids into a single object, so that the cell
 * kernels need no grid access, and adds water depths to the surfaces only for methods that count
 * them.
 */
#include "routing/surface_routing/cell_neighbourhood.h"

#include "routing/surface_routing/surface_routing_settings.h"

namespace tavrin {

void GatherNeighbourhood(const SurfaceRoutingGrids& grids, int method, int row, int column, CellNeighbourhood& cell) {
  const bool depths = CountsWaterDepths(method);
  const Matrix& zone = *grids.zone;
  const Matrix& elevation = *grids.elevation;
  const Matrix& depth = *grids.depth;
  cell.river = IsRiverCell(grids, row, column);
  cell.awayFromBorder = row >= 2 && row < grids.rows && column >= 2 && column < grids.cols;
  cell.elevation = elevation[row][column];
  cell.depth = depth[row][column];
  cell.surface = depths ? cell.elevation + cell.depth : cell.elevation;
  cell.storage = (*grids.storage)[row][column];
  cell.planCurvature = (*grids.planCurvature)[row][column];
  for (int k = 1; k <= kDirections; ++k) {
    NeighbourCell& n = cell.neighbour[k];
    const int i = row + kRowOffset[k];
    const int j = column + kColumnOffset[k];
    if (i < 1 || i > grids.rows || j < 1 || j > grids.cols) {
      // The object passed in may still hold another cell's neighbour, so a position beyond the
      // grid is reset.
      n = NeighbourCell{};
      continue;
    }
    const double z = zone[i][j];
    // With nodata -9999, a zone value of 0 sets inZones but not counts, and the surface stays the
    // bare elevation.
    n.counts = z > 0.0;
    n.inZones = z != grids.nodata;
    n.elevation = elevation[i][j];
    n.surface = depths && n.counts ? n.elevation + depth[i][j] : n.elevation;
  }
}

}  // namespace tavrin
