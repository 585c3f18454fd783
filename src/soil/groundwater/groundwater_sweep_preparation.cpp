// The fixed terms of every cell's balance for the sweeps of one layer,
// gathered once per sub-step before its first sweep.

#include "soil/groundwater/groundwater_flow.h"

namespace tavrin {

//   TE = (dy/dx) Tx(r, c), TW = (dy/dx) Tx(r, c-1) (0 in column 1),
//   TN = (dx/dy) Ty(r-1, c) (0 in row 1), TS = (dx/dy) Ty(r, c);
//   s = S of the layer when h° >= u, else S of layer 1;
//   R = lambda_n - lambda_(n-1) + fixed flux.
void gwflowclass::PrepareSweepRows(int n, int row) {
  const GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
  const GroundwaterLayer& top = layers_[1];
  const GroundwaterLayer* above = n > 1 ? &layers_[static_cast<std::size_t>(n) - 1] : nullptr;
  const int r = row;
  const double* h0 = l.startHead[r];
  const double* tx = l.transmissivityX[r];
  const double* ty = l.transmissivityY[r];
  const double* tyNorth = r > 1 ? l.transmissivityY[r - 1] : nullptr;
  const double* fixedHead = (*l.fixedHead)[r];
  const double* fixedFlux = (*l.fixedFlux)[r];
  const double* u = l.upperLimit[r];
  const double* storage = (*l.storage)[r];
  const double* storageTop = (*top.storage)[r];
  const double* leakage = l.leakage[r];
  const double* leakageAbove = above != nullptr ? above->leakage[r] : nullptr;
  groundwater::SweepRecord* records = sweepRecords_.Records(r);
  groundwater::SweepRole* roles = sweepRecords_.Roles(r);
  groundwater::SweepEdges* edges = sweepRecords_.Edges(r);
  double* startTerms = sweepRecords_.StartTerms(r);
  double* weighted = TimeWeighted() ? weightedStartHeads_[r] : nullptr;
  groundwater::SweepCell cell;
  cell.alpha = settings_.alpha;
  cell.dt = SubStepSeconds();
  for (int c = 1; c <= ncols_; ++c) {
    // Neighbours read the conductances and (1 - alpha) h° of every cell,
    // solved or not.
    const double dx = CellSizeX(r, c);
    const double dy = CellSizeY(r, c);
    cell.conductanceEast = dy / dx * tx[c];
    cell.conductanceWest = c > 1 ? dy / dx * tx[c - 1] : 0.0;
    cell.conductanceNorth = tyNorth != nullptr ? dx / dy * tyNorth[c] : 0.0;
    cell.conductanceSouth = dx / dy * ty[c];
    if (weighted != nullptr) weighted[c] = (1.0 - settings_.alpha) * h0[c];
    groundwater::SweepCoefficients k;
    groundwater::SweepRole role = groundwater::SweepRole::kPassive;
    if (IsActiveCell(r, c) && fixedHead[c] != nodata_) {
      role = groundwater::SweepRole::kFixedHead;
      k.constant = fixedHead[c];
    } else if (IsActiveCell(r, c)) {
      cell.area = dx * dy;
      const bool confined = h0[c] >= u[c];
      cell.storage = confined ? storage[c] : storageTop[c];
      cell.startHead = h0[c];
      cell.sources = leakage[c] - (leakageAbove != nullptr ? leakageAbove[c] : 0.0) +
                     (fixedFlux[c] > nodata_ ? fixedFlux[c] : 0.0);
      k = groundwater::CoefficientsOf(cell);
      role = confined ? groundwater::SweepRole::kFreeConfined : groundwater::SweepRole::kFree;
    }
    roles[c] = role;
    records[c] = groundwater::SweepRecord{k.constant, k.diagonal, cell.conductanceEast, cell.conductanceSouth};
    if (edges != nullptr) edges[c] = groundwater::SweepEdges{cell.conductanceWest, cell.conductanceNorth};
    if (startTerms != nullptr) startTerms[c] = k.startTerm;
  }
}

void gwflowclass::PrepareSweep(int n) {
  ForEachRowInParallel(1, nrows_, [this, n](int row) { PrepareSweepRows(n, row); });
  preparedSweepLayer_ = n;
}

}  // namespace tavrin
