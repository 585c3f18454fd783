// The specific discharges between the cells of every layer after the
// solution, and the water that layer 1 releases to the soil.

#include "soil/groundwater/groundwater_flow.h"

namespace tavrin {

// qx towards (r, c+1) and qy towards (r+1, c) [m/s]: Darcy's law between
// the two cell centres; 0 at the grid's edge and towards a full glacier,
// nodata towards a cell outside the domain.
void gwflowclass::FlowRows(int n, int row) {
  GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
  for (int c = 1; c <= ncols_; ++c) {
    if (!IsInRegion(row, c)) continue;
    if (!IsActiveCell(row, c)) {
      l.flowX[row][c] = 0.0;
      l.flowY[row][c] = 0.0;
      continue;
    }
    const double h = l.head[row][c];
    auto flow = [&](int r, int k, bool inside, double conductivity, double distance) {
      if (!inside) return 0.0;
      if (!IsDomainCell(r, k)) return nodata_;
      if (GlacierShare(r, k) >= 1.0) return 0.0;
      return (h - l.head[r][k]) * conductivity / distance;
    };
    l.flowX[row][c] = flow(row, c + 1, c < ncols_, (*l.conductivityX)[row][c], CellSizeX(row, c));
    l.flowY[row][c] = flow(row + 1, c, row < nrows_, (*l.conductivityY)[row][c], CellSizeY(row, c));
  }
}

void gwflowclass::ComputeFlows() {
  for (int n = 1; n <= settings_.layers; ++n) {
    ForEachRowInParallel(1, nrows_, [this, n](int row) { FlowRows(n, row); });
  }
}

// baseflow = (h°1 - h1) S1 / dt [m/s]: positive where the solution lowered
// layer 1 below the soil's water table, negative where it raised it.
void gwflowclass::ReleaseLayerOne() {
  const GroundwaterLayer& top = layers_[1];
  const double dt = SubStepSeconds();
  for (int r = 1; r <= nrows_; ++r) {
    for (int c = 1; c <= ncols_; ++c) {
      if (!IsDomainCell(r, c) || !IsInRegion(r, c)) continue;
      (*baseflow_)[r][c] =
          GlacierShare(r, c) < 1.0 ? (top.startHead[r][c] - top.head[r][c]) * (*top.storage)[r][c] / dt : 0.0;
    }
  }
}

}  // namespace tavrin
