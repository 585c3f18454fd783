// One relaxed Gauss-Seidel sweep over a layer, in the plain row-by-row order
// on any number of threads (a wavefront over tiles), and the oscillation
// count after the sweeps.

#include <algorithm>
#include <cmath>

#include "soil/groundwater_flow.h"

namespace tavrin {

// Updates the heads of one tile in place. Within the sweep a cell reads new heads from the north
// and west and heads of the sweep before from the east and south, so the tiles to the north and
// west must be done first. The largest change and the factor totals go to the caller's references,
// which SORSweep keeps apart per tile so that threads do not share a sum.
void gwflowclass::SweepTile(int n, const GridTile& tile, double& largest, double& factorSum, double& factorCount) {
  GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
  const GroundwaterLayer& top = layers_[1];
  const GroundwaterLayer* above = n > 1 ? &layers_[static_cast<std::size_t>(n) - 1] : nullptr;
  const double alpha = settings_.alpha;
  const double omega = settings_.sorParameter;
  const bool adaptive = settings_.adaptive;
  const double dt = SubStepSeconds();
  groundwater::SweepCell cell;
  cell.alpha = alpha;
  cell.dt = dt;
  // Head at the weighted time level within the step: with alpha 0.75, a start head of 10 and a
  // current head of 12 give 2.5 + 9 = 11.5.
  auto weighted = [alpha](double start, double now) { return (1.0 - alpha) * start + alpha * now; };
  for (int r = tile.firstRow; r <= tile.lastRow; ++r) {
    double* h = l.head[r];
    double* h0 = l.startHead[r];
    const double* tx = l.transmissivityX[r];
    const double* ty = l.transmissivityY[r];
    // A face is stored with the cell north or west of it, so the north face of row r is found in
    // row r - 1.
    const double* tyNorth = r > 1 ? l.transmissivityY[r - 1] : nullptr;
    const double* hNorth = r > 1 ? l.head[r - 1] : nullptr;
    const double* h0North = r > 1 ? l.startHead[r - 1] : nullptr;
    const double* hSouth = r < nrows_ ? l.head[r + 1] : nullptr;
    const double* h0South = r < nrows_ ? l.startHead[r + 1] : nullptr;
    const double* fixedHead = (*l.fixedHead)[r];
    const double* fixedFlux = (*l.fixedFlux)[r];
    const double* u = l.upperLimit[r];
    const double* storage = (*l.storage)[r];
    const double* storageTop = (*top.storage)[r];
    const double* leakage = l.leakage[r];
    const double* leakageAbove = above != nullptr ? above->leakage[r] : nullptr;
    const double* zone = (*zoneGrid_)[r];
    const double* region = regionGrid_ != nullptr ? (*regionGrid_)[r] : nullptr;
    const double* glacier = glacier_ != nullptr ? (*glacier_)[r] : nullptr;
    const double* sizeX = cellSizeX_ != nullptr ? (*cellSizeX_)[r] : nullptr;
    const double* sizeY = cellSizeY_ != nullptr ? (*cellSizeY_)[r] : nullptr;
    double* previousStart = l.previousStartHead[r];
    double* sweepHead = l.sweepHead[r];
    const double instance = static_cast<double>(instanceNumber_);
    for (int c = tile.firstColumn; c <= tile.lastColumn; ++c) {
      // An active cell: in the domain, in the region, glacier share below 1.
      if (zone[c] == nodata_ || (region != nullptr && region[c] != instance) ||
          (glacier != nullptr && glacier[c] >= 1.0)) {
        continue;
      }
      // The start heads are set along with the head, so neighbours get the fixed value at any
      // alpha and CountOscillations sees no change here.
      if (fixedHead[c] != nodata_) {
        h[c] = fixedHead[c];
        h0[c] = fixedHead[c];
        previousStart[c] = fixedHead[c];
        continue;
      }
      const double before = h[c];
      const double dx = sizeX != nullptr ? sizeX[c] : cellsize_;
      const double dy = sizeY != nullptr ? sizeY[c] : cellsize_;
      // Beyond the grid edge the cell's own head stands in, which keeps the null row pointers and
      // outside columns from being read.
      cell.headNorth = hNorth != nullptr ? weighted(h0North[c], hNorth[c]) : before;
      cell.headSouth = hSouth != nullptr ? weighted(h0South[c], hSouth[c]) : before;
      cell.headEast = c < ncols_ ? weighted(h0[c + 1], h[c + 1]) : before;
      cell.headWest = c > 1 ? weighted(h0[c - 1], h[c - 1]) : before;
      // Face width over distance times transmissivity: with dx 50, dy 100 and a transmissivity of
      // 0.002 the east face gets 0.004 and the south face 0.001.
      cell.conductanceEast = dy / dx * tx[c];
      cell.conductanceWest = c > 1 ? dy / dx * tx[c - 1] : 0.0;
      cell.conductanceNorth = tyNorth != nullptr ? dx / dy * tyNorth[c] : 0.0;
      cell.conductanceSouth = dx / dy * ty[c];
      cell.area = dx * dy;
      // Judged by the start head, which the sweeps leave alone in this cell, so the storage
      // coefficient cannot switch between sweeps of a step.
      const bool confined = h0[c] >= u[c];
      cell.storage = confined ? storage[c] : storageTop[c];
      cell.startHead = h0[c];
      // The exchange with the layer below is added and that with the layer above subtracted, so
      // one leakage value enters the two layers with opposite signs. A nodata flux counts as 0.
      cell.sources = leakage[c] - (leakageAbove != nullptr ? leakageAbove[c] : 0.0) +
                     (fixedFlux[c] > nodata_ ? fixedFlux[c] : 0.0);
      const double balanced = groundwater::BalancedHead(cell);
      // Measured to the balanced head before relaxation, so a small relaxation factor does not
      // make the change look small.
      double change = std::fabs(balanced - before);
      if (confined) change /= groundwater::kConfinedChangeDivisor;
      largest = std::max(largest, change);
      if (!adaptive) {
        h[c] = groundwater::RelaxedHead(before, balanced, omega);
        continue;
      }
      // sweepHead still holds the head from before the previous update here; it may be overwritten
      // only after the factor has been formed.
      const double factor = groundwater::AdaptiveFactor(before, balanced, sweepHead[c]);
      h[c] = before + factor * (balanced - before);
      sweepHead[c] = before;
      factorSum += factor;
      factorCount += 1.0;
    }
  }
}

// Runs one sweep of layer n and returns its largest change. The factor totals of the layer grow
// from sweep to sweep, while largestChange is replaced.
double gwflowclass::SORSweep(int n) {
  GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
  const TileLayout layout{1, 1, nrows_, ncols_, sweepTileRows_, sweepTileColumns_};
  const std::size_t tiles = static_cast<std::size_t>(layout.Count());
  tileLargest_.assign(tiles, 0.0);
  tileFactorSum_.assign(tiles, 0.0);
  tileFactorCount_.assign(tiles, 0.0);
  ForEachTileInWavefront(layout, [this, n](const GridTile& tile) {
    const std::size_t k = static_cast<std::size_t>(tile.index);
    SweepTile(n, tile, tileLargest_[k], tileFactorSum_[k], tileFactorCount_[k]);
  });
  double largest = 0.0;
  // Adding up in tile order after the wavefront keeps the rounding of the sums independent of
  // which thread finished first.
  for (std::size_t k = 0; k < tiles; ++k) {
    largest = std::max(largest, tileLargest_[k]);
    l.factorSum += tileFactorSum_[k];
    l.factorCount += tileFactorCount_[k];
  }
  l.largestChange = largest;
  return largest;
}

// Compares the change of this step with that of the step before and counts cells where both exceed
// the bound with opposite signs. With a bound of 0.01, +0.03 followed by -0.02 counts and adds
// 0.02 to the sum; +0.03 followed by -0.005 does not. The start heads must not yet have been moved
// on to the next step.
long long gwflowclass::CountOscillations(int n) {
  GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
  const double bound = settings_.maxerrorAllowed;
  l.oscillations = 0;
  l.oscillationSum = 0.0;
  l.oscillationMaximum = 0.0;
  for (int r = 1; r <= nrows_; ++r) {
    for (int c = 1; c <= ncols_; ++c) {
      if (!IsDomainCell(r, c) || !IsInRegion(r, c)) continue;
      const double before = l.startHead[r][c] - l.previousStartHead[r][c];
      const double now = l.head[r][c] - l.startHead[r][c];
      if ((before > bound && now < -bound) || (before < -bound && now > bound)) {
        ++l.oscillations;
        l.oscillationSum += std::fabs(now);
        l.oscillationMaximum = std::max(l.oscillationMaximum, std::fabs(now));
      }
    }
  }
  return l.oscillations;
}

}  // namespace tavrin
