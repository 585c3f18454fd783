// The water volumes every cell exchanged in the sub-step, its balance
// residue, and the substance mixing with those volumes.

#include <algorithm>

#include "framework/unit_conversions.h"
#include "soil/groundwater/groundwater_flow.h"

namespace tavrin {

//   v = dx dy S1 max(0, b_s), b_s = b when h° >= u, else h° - u + b;
//   lateral volumes T (h_j - h) / distance * width * dt with the new heads;
//   from above -lambda_(n-1) dx dy dt, from below lambda_n dx dy dt;
//   balance = ((h - h°) S_n - (Rtot - v) / (dx dy)) 1000 [mm].
// The fixed flux is not part of the balance, so a well cell keeps it as
// its residue.
void gwflowclass::FluxBalanceRows(double dt, int n, int row) {
  GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
  const GroundwaterLayer& top = layers_[1];
  const GroundwaterLayer* above = n > 1 ? &layers_[static_cast<std::size_t>(n) - 1] : nullptr;
  const bool lowest = n == settings_.layers;
  const int r = row;
  for (int c = 1; c <= ncols_; ++c) {
    if (!IsDomainCell(r, c) || !IsInRegion(r, c)) continue;
    if (GlacierShare(r, c) >= 1.0) {
      l.balance[r][c] = 0.0;
      continue;
    }
    const double dx = CellSizeX(r, c);
    const double dy = CellSizeY(r, c);
    const double h = l.head[r][c];
    const double h0 = l.startHead[r][c];
    const double u = l.upperLimit[r][c];
    const double b = (*l.thickness)[r][c];
    groundwater::CellVolumes volumes;
    volumes.own = dx * dy * (*top.storage)[r][c] * std::max(0.0, h0 >= u ? b : h0 - u + b);
    if (r > 1 && IsDomainCell(r - 1, c) && l.flowY[r - 1][c] != nodata_) {
      volumes.north = (l.head[r - 1][c] - h) / dy * l.transmissivityY[r - 1][c] * dx * dt;
    }
    if (c < ncols_ && IsDomainCell(r, c + 1) && l.flowX[r][c] != nodata_) {
      volumes.east = (l.head[r][c + 1] - h) / dx * l.transmissivityX[r][c] * dy * dt;
    }
    if (r < nrows_ && IsDomainCell(r + 1, c) && l.flowY[r][c] != nodata_) {
      volumes.south = (l.head[r + 1][c] - h) / dy * l.transmissivityY[r][c] * dx * dt;
    }
    if (c > 1 && IsDomainCell(r, c - 1) && l.flowX[r][c - 1] != nodata_) {
      volumes.west = (l.head[r][c - 1] - h) / dx * l.transmissivityX[r][c - 1] * dy * dt;
    }
    if (above != nullptr) volumes.above = -above->leakage[r][c] * dx * dy * dt;
    if (!lowest) volumes.below = l.leakage[r][c] * dx * dy * dt;
    const double total = volumes.Total();
    l.balance[r][c] = ((h - h0) * (*l.storage)[r][c] - (total - volumes.own) / (dx * dy)) * kMmPerM;
    MixSubstances(n, r, c, volumes);
  }
}

}  // namespace tavrin
