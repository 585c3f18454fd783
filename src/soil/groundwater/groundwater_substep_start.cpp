// The first passes of a groundwater sub-step: the leakage between the
// layers from the heads of the previous sub-step, and the start heads.

#include <algorithm>

#include "soil/groundwater/groundwater_flow.h"

namespace tavrin {

double gwflowclass::GlacierShare(int row, int column) const {
  if (glacier_ == nullptr) return 0.0;
  return std::clamp((*glacier_)[row][column], 0.0, 1.0);
}

bool gwflowclass::ZonesClosed(int row, int column, int row2, int column2) const {
  return switch_ == 3 && (*zoneGrid_)[row][column] != (*zoneGrid_)[row2][column2];
}

// lambda_n from layer n+1 up into layer n, n = 1..L-1.
void gwflowclass::LeakageRows(int n, int row) {
  GroundwaterLayer& upper = layers_[static_cast<std::size_t>(n)];
  const GroundwaterLayer& lower = layers_[static_cast<std::size_t>(n) + 1];
  for (int c = 1; c <= ncols_; ++c) {
    if (!IsInRegion(row, c)) continue;
    if (!IsActiveCell(row, c)) {
      upper.leakage[row][c] = 0.0;
      continue;
    }
    upper.leakage[row][c] = groundwater::Leakage(lower.head[row][c], upper.head[row][c], lower.upperLimit[row][c],
                                                 (*upper.leakageCoefficient)[row][c]);
  }
}

// Layer 1 takes its head from the soil's water table (raised by the surface
// storage where the table reaches the surface); every layer starts its
// sub-step from its current head.
void gwflowclass::StartSubstepRows(int n, int row) {
  GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
  for (int c = 1; c <= ncols_; ++c) {
    if (!IsActiveCell(row, c)) continue;
    l.previousStartHead[row][c] = l.startHead[row][c];
    if (n == 1) {
      const double h = (*elevation_)[row][c] + (*groundwaterDistance_)[row][c] + SurfaceStorageRise(row, c);
      l.head[row][c] = h;
      l.sweepHead[row][c] = h;
      l.startHead[row][c] = h;
    } else {
      l.sweepHead[row][c] = l.head[row][c];
      l.startHead[row][c] = l.head[row][c];
    }
    DecaySubstances(n, row, c);
  }
}

}  // namespace tavrin
