#include "routing/surface_routing/cell_fluxes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace tavrin {

namespace {

constexpr double kFlowDepthExponent = 0.66667;  // of Manning-Strickler
constexpr double kStartingVelocity = 0.1;       // [m/s]
constexpr double kWaterWeight = 9815.0;         // rho g [N/m^3]
constexpr double kShearExponent = 1.5;
constexpr double kSmallestFlowDepth = 0.0001;         // [m]
constexpr double kSimplifiedStrickler = 10.0;         // [m^(1/3)/s]
constexpr double kSimplifiedCrossingSubSteps = 20.0;  // shortest sub time steps a crossing of a cell takes at least
constexpr double kSmallestWeight = 0.0001;            // of the travel time
constexpr double kSmallestVelocity = 0.00001;         // [m/s]

struct Direction {
  int level = 0;
  double weight = 0.0;
  double root = 0.0;      // s = sqrt(I)
  double distance = 0.0;  // L_i [m]
  double q0 = 0.0;        // the discharge the weight allows [m^3/s]
  // the velocity iteration
  double previous = 0.0;   // [m/s]
  double current = 0.0;    // [m/s]
  double depth = 0.0;      // h [m]
  double strickler = 0.0;  // k of the last pass [m^(1/3)/s]
  double concentration = 1.0;
  int pass = 0;
};

// The velocity iteration at the discharge q0 over the width cs / cf of each
// direction: v from the mean of the last two velocities (both the start in
// the first pass), h = q0 / v / cs * cf, at least one pass and at most the
// limit, until two velocities differ by no more than the tolerance. The
// directions are independent; they run a pass each in turn, so that the
// power functions of one direction overlap those of the others.
void IterateVelocities(std::span<Direction*> directions, double cellSize, CellStricklerCoefficient& strickler,
                       const SurfaceRoutingSettings& settings) {
  std::array<Direction*, kDirections> running{};
  std::size_t count = 0;
  for (Direction* d : directions) {
    d->pass = 0;
    running[count++] = d;
  }
  while (count > 0) {
    std::size_t kept = 0;
    for (std::size_t n = 0; n < count; ++n) {
      Direction& d = *running[n];
      const double mean = 0.5 * (d.previous + d.current);
      d.depth = d.q0 / mean / cellSize * d.concentration;
      d.strickler = strickler(mean, d.depth, d.root);
      d.previous = d.current;
      d.current = d.root * std::pow(d.depth, kFlowDepthExponent) * d.strickler;
      ++d.pass;
      if (d.pass < settings.velocityIterationLimit && std::fabs(d.current - d.previous) > settings.velocityTolerance) {
        running[kept++] = &d;
      }
    }
    count = kept;
  }
}

// The powers of a fixed flow depth h that the passes at it take: the
// directions of a cell cut to its water share h, so the last one is kept.
struct DepthPowers {
  double h = -1.0;        // [m]; none yet
  double flow = 0.0;      // h^0.66667
  double friction = 0.0;  // FrictionDepthPower(h)
};

// The velocity at the fixed flow depth h: k of the current velocity, then
// v, repeated while v changes by more than the tolerance; once at least.
double IterateAtDepth(double v, double h, const Direction& dir, CellStricklerCoefficient& strickler,
                      const SurfaceRoutingSettings& settings, DepthPowers& powers) {
  if (!SameBits(powers.h, h)) {
    powers = DepthPowers{h, std::pow(h, kFlowDepthExponent), strickler.FrictionDepthPower(h)};
  }
  int pass = 0;
  bool changed = true;
  while (changed && (pass == 0 || pass < settings.velocityIterationLimit)) {
    const double next = dir.root * powers.flow * strickler.AtDepth(v, h, powers.friction, dir.root);
    changed = std::fabs(next - v) > settings.velocityTolerance;
    v = next;
    ++pass;
  }
  return v;
}

// Methods 1 to 4: the iteration, the concentration beyond the critical
// shear, the depth limit; velocity and discharge of each direction.
void ManningStricklerDirections(std::span<Direction> directions, double depth, const CellFluxInput& in,
                                const SurfaceRoughness& surface, const SurfaceRoutingSettings& settings,
                                StackCell velocity, StackCell fluxes) {
  CellStricklerCoefficient strickler(surface, settings);
  std::array<Direction*, kDirections> all{};
  std::size_t count = 0;
  for (Direction& d : directions) {
    const double start = velocity[d.level] > 0.0 ? velocity[d.level] : kStartingVelocity;
    d.previous = start;
    d.current = start;
    d.q0 = in.cellSize * in.cellSize * d.weight * depth / settings.maximumSubTimeStep;
    all[count++] = &d;
  }
  IterateVelocities(std::span<Direction*>(all.data(), count), in.cellSize, strickler, settings);

  // A factor up to 1 concentrates nothing, whatever the shear stress.
  const double cf = settings.concentrationFactor;
  std::size_t concentrating = 0;
  for (Direction& d : directions) {
    if (!(cf > 1.0)) break;
    const double shear = std::pow(d.strickler / surface.kSt, kShearExponent) * d.depth * kWaterWeight * d.root * d.root;
    if (in.criticalShearStress <= shear) {
      d.previous = d.current;
      d.concentration = cf;
      all[concentrating++] = &d;
    }
  }
  if (concentrating > 0) {
    IterateVelocities(std::span<Direction*>(all.data(), concentrating), in.cellSize, strickler, settings);
  }

  DepthPowers atDepth;
  for (Direction& d : directions) {
    double v = d.current;
    double h = d.depth;
    if (depth < h / d.concentration) {
      h = d.concentration * depth;
      v = IterateAtDepth(v, h, d, strickler, settings, atDepth);
    }
    if (h < kSmallestFlowDepth) {
      h = 0.0;
      v = 0.0;
    }
    velocity[d.level] = v;
    fluxes[d.level] = v * in.cellSize * h / d.concentration;
  }
}

}  // namespace

void CellFlux(const CellNeighbourhood& cell, const CellFluxInput& in, const SurfaceRoughness& surface,
              const SurfaceRoutingSettings& settings, ConstStackCell weights, StackCell velocity, StackCell fluxes) {
  const bool simplified = settings.method == kSimplifiedVelocityMethod;
  if (ReusesFluxes(weights, in.subTimeStep, in.refresh, settings.method)) {
    RefreshMainFlux(velocity, fluxes);
    return;
  }
  if (cell.depth <= 0.0) {
    DryCellFlux(velocity, fluxes);
    return;
  }
  const double depth = cell.depth;
  const double surfaceHeight = cell.elevation + depth;
  std::array<Direction, kDirections> flowing{};
  std::size_t count = 0;
  for (int i = 1; i <= kDirections; ++i) {
    const double distance = IsDiagonal(i) ? kDiagonal * in.cellSize : in.cellSize;
    const double gradient = (surfaceHeight - cell.neighbour[i].surface) / distance;
    // Without a gradient nothing flows; the iteration would reach v = 0
    // and, beyond the critical shear or with stems, divide by it.
    if (weights[i] <= 0.0 || depth <= 0.0 || !(gradient > 0.0)) {
      velocity[i] = 0.0;
      fluxes[i] = 0.0;
      continue;
    }
    Direction& d = flowing[count++];
    d.level = i;
    d.weight = weights[i];
    d.distance = distance;
    d.root = std::sqrt(gradient);
  }
  const std::span<Direction> directions(flowing.data(), count);
  if (simplified) {
    // One depth for every direction: its power once.
    const double depthPower = count > 0 ? std::pow(depth, kFlowDepthExponent) : 0.0;
    for (const Direction& d : directions) {
      const double v = std::min(kSimplifiedStrickler * depthPower * d.root,
                                d.distance / (kSimplifiedCrossingSubSteps * settings.minimumSubTimeStep));
      velocity[d.level] = v;
      fluxes[d.level] = v * in.cellSize * depth;
    }
  } else {
    ManningStricklerDirections(directions, depth, in, surface, settings, velocity, fluxes);
  }
  double total = 0.0;
  for (int i = 1; i <= kDirections; ++i) total += fluxes[i];
  fluxes[0] = total;
  if (!simplified && total > 0.0) {
    const double ratio = in.cellSize * in.cellSize * depth / settings.maximumSubTimeStep / total;
    if (ratio < 1.0) {
      for (int i = 1; i <= kDirections; ++i) {
        if (fluxes[i] > 0.0) fluxes[i] *= ratio;
      }
    }
  }
  RefreshMainFlux(velocity, fluxes);
}

double CellTravelTime(ConstStackCell weights, ConstStackCell velocity, double cellSize) {
  double shortest = kNoTravelTime;
  for (int i = 1; i <= kDirections; ++i) {
    if (weights[i] > kSmallestWeight && velocity[i] > kSmallestVelocity)
      shortest = std::min(shortest, cellSize / velocity[i]);
  }
  return shortest;
}

RowSpan ComputedCells::Columns(int row) const {
  RowSpan span{1, cols};
  if (static_cast<std::size_t>(row) < rowSpans.size()) span = rowSpans[static_cast<std::size_t>(row)];
  return RowSpan{std::max(span.first, 1), std::min(span.last, cols)};
}

double SmallestTravelTime(const ComputedCells& cells, const Matrix3D& weights, const Matrix3D& velocity,
                          double cellSize) {
  double shortest = kNoTravelTime;
  for (int i = 1; i <= cells.rows; ++i) {
    const RowSpan span = cells.Columns(i);
    for (int j = span.first; j <= span.last; ++j) {
      if (!cells.Computed(i, j)) continue;
      shortest = std::min(shortest, CellTravelTime(ConstStackCell(weights[i][j], kStackLevels),
                                                   ConstStackCell(velocity[i][j], kStackLevels), cellSize));
    }
  }
  return shortest;
}

}  // namespace tavrin
