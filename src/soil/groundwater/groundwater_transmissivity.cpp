// The transmissivities between neighbouring cells of a layer, recomputed
// before every solution from the current heads.

#include <algorithm>

#include "soil/groundwater/groundwater_flow.h"

namespace tavrin {

// b less its frozen part in layer 1: the frozen depth F, else the thaw depth
// Z (PermafrostThawDepth a positive depth, ThawDepthTMod a negative one);
// a nodata value leaves the whole thickness.
double gwflowclass::ThawedThickness(int row, int column, double thickness) const {
  if (frozenSoil_ != nullptr) {
    const double frozen = (*frozenSoil_)[row][column];
    return frozen > nodata_ ? std::max(0.0, thickness - frozen) : thickness;
  }
  if (thawDepth_ != nullptr) {
    const double depth = (*thawDepth_)[row][column];
    if (!(depth > nodata_)) return thickness;
    return std::min(thickness, thawDepthPositive_ ? depth : -depth);
  }
  return thickness;
}

void gwflowclass::TransmissivityRows(int n, int row) {
  GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
  const Matrix& b = *l.thickness;
  const bool frozenLayer = n == 1;
  // The neighbour (r, c) of the cell (row, column); none outside the grid.
  auto neighbour = [&](int column, int r, int c, bool inside, const Matrix& k) {
    groundwater::TransmissivityNeighbour next;
    if (!inside) return next;
    next.exists = IsDomainCell(r, c) && !ZonesClosed(row, column, r, c);
    next.glacier = GlacierShare(r, c);
    next.thickness = b[r][c];
    const double reduced = next.glacier >= 1.0 ? 0.0 : b[r][c];
    next.reducedThickness = frozenLayer ? ThawedThickness(r, c, reduced) : reduced;
    next.head = l.head[r][c];
    next.upperLimit = l.upperLimit[r][c];
    next.conductivity = k[r][c];
    return next;
  };
  for (int c = 1; c <= ncols_; ++c) {
    if (!IsActiveCell(row, c)) {
      l.transmissivityX[row][c] = 0.0;
      l.transmissivityY[row][c] = 0.0;
      continue;
    }
    groundwater::TransmissivityCell cell;
    cell.thickness = b[row][c];
    cell.thawedThickness = frozenLayer ? ThawedThickness(row, c, cell.thickness) : cell.thickness;
    cell.head = l.head[row][c];
    cell.upperLimit = l.upperLimit[row][c];
    cell.glacier = GlacierShare(row, c);
    cell.conductivity = (*l.conductivityX)[row][c];
    l.transmissivityX[row][c] =
        groundwater::Transmissivity(cell, neighbour(c, row, c + 1, c < ncols_, *l.conductivityX), true);
    cell.conductivity = (*l.conductivityY)[row][c];
    l.transmissivityY[row][c] =
        groundwater::Transmissivity(cell, neighbour(c, row + 1, c, row < nrows_, *l.conductivityY), false);
  }
}

void gwflowclass::PrepareTransmissivities() {
  preparedSweepLayer_ = 0;  // the sweep's conductances follow
  for (int n = 1; n <= settings_.layers; ++n) {
    ForEachRowInParallel(1, nrows_, [this, n](int row) { TransmissivityRows(n, row); });
  }
}

}  // namespace tavrin
