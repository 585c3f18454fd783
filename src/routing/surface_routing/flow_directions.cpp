/*
 * Decides where the water of one cell goes. SlopeAspect classifies the cell and finds its steepest
 * descent; FlowDirections takes that case, slope and aspect, tries the aspect rule on sloping
 * interior cells and otherwise shares the water by the drops. The results go to the cell's stack
 * lines, where the weights of the previous sub time step are also input, so they must survive
 * between calls. KeepFlowDirections is the short route for weights that cannot have changed and
 * renews only the unchanged count and the water surface.
 */
#include "routing/surface_routing/flow_directions.h"

#include <cmath>

#include "framework/unit_conversions.h"
#include "routing/surface_routing/surface_routing_settings.h"

namespace tavrin {

namespace {

constexpr double kDegreesPerRadian = 57.29577951307855;
constexpr double kRadiansPerDegree = 0.017453;
constexpr double kDiagonalOfSlope = 1.414;    // diagonal distance in cell sizes, of the slope
constexpr double kMissingGradient = -9999.0;  // toward a neighbour that does not count
constexpr double kSectorWidth = 45.0;         // [deg]
constexpr double kHalfSector = 22.5;          // [deg]
constexpr double kFullCircle = 360.0;         // [deg]
constexpr double kSmallestWeight = 0.0001;    // shares below it are dropped
constexpr double kSmallestDrop = 0.00001;     // [m]
constexpr double kUnchangedWeight = 0.01;

constexpr int kNorth = 1;
constexpr int kEast = 3;
constexpr int kSouth = 5;
constexpr int kWest = 7;

// Index of the largest of gradients[1..8] (the first of equal ones) and the
// number of the directions 2..8 that equal it.
struct SteepestDescent {
  int direction = 1;
  double gradient = 0.0;
  int tiesBeyondNorth = 0;
};

SteepestDescent SteepestOf(const std::array<double, kDirections + 1>& gradients) {
  SteepestDescent s{1, gradients[1], 0};
  for (int k = 2; k <= kDirections; ++k) {
    if (gradients[k] > s.gradient) {
      s.gradient = gradients[k];
      s.direction = k;
    }
  }
  // North is left out of the count: N and E sharing the largest gradient give 1 and the aspect
  // stays at north, while NE and E sharing it give 2, from where SlopeAspect turns to central
  // differences.
  for (int k = 2; k <= kDirections; ++k) {
    if (gradients[k] == s.gradient) ++s.tiesBeyondNorth;
  }
  return s;
}

// The height of a cardinal neighbour for the central differences of an
// edge cell.
double MirroredHeight(const CellNeighbourhood& cell, int direction) {
  const NeighbourCell& n = cell.neighbour[direction];
  if (n.counts) return n.surface;
  const NeighbourCell& opposite = cell.neighbour[OppositeDirection(direction)];
  // Continues the slope from the opposite side through the cell: a cell surface of 10 m and an
  // opposite elevation of 12 m give 8 m here.
  if (opposite.counts) return 2.0 * cell.surface - opposite.elevation;
  return cell.surface;
}

// Main direction and its weight's neighbours after the aspect rule; false
// when the rule leaves no weight.
bool AspectRule(const CellNeighbourhood& cell, int method, double aspect, std::array<double, kDirections + 1>& w,
                int& main) {
  // Sectors are centred on their directions, so north takes both ends of the circle. An aspect of
  // 100 deg gives floor(122.5 / 45) + 1 = 3, east, and 350 deg gives 1.
  int d = aspect < kHalfSector || aspect >= kFullCircle - kHalfSector
              ? 1
              : static_cast<int>(std::floor((aspect + kHalfSector) / kSectorWidth)) + 1;
  if (d > kDirections) d = 1;
  main = d;
  double delta = aspect - (d - 1) * kSectorWidth;
  // Only north's sector wraps around: at 350 deg the deviation from 0 becomes -10 instead of 350.
  if (delta > kHalfSector) delta -= kFullCircle;
  const double b = kSectorWidth - std::fabs(delta);
  double f = std::cos(delta * kRadiansPerDegree);
  const double sinB = std::sin(b * kRadiansPerDegree);
  const double cosB = std::cos(b * kRadiansPerDegree);
  double clockwise = std::fabs((delta > 0.0 ? sinB : cosB) * f);         // L
  double counterClockwise = std::fabs((delta > 0.0 ? cosB : sinB) * f);  // w
  if (f < kSmallestWeight) f = 0.0;
  if (clockwise < kSmallestWeight) clockwise = 0.0;
  if (counterClockwise < kSmallestWeight) counterClockwise = 0.0;
  if (!SpreadsOverNeighbours(method)) {
    clockwise = 0.0;
    counterClockwise = 0.0;
  }
  const double sum = f + clockwise + counterClockwise;
  w[d] = f / sum;
  // A positive plan curvature withholds the side shares although sum contains them; the division
  // by total further down brings the remaining weights back to a sum of 1.
  if (!(cell.planCurvature > 0.0)) {
    w[d == 1 ? kDirections : d - 1] = counterClockwise / sum;
    w[d == kDirections ? 1 : d + 1] = clockwise / sum;
  }
  double total = 0.0;
  for (int k = 1; k <= kDirections; ++k) {
    if (w[k] > 0.0 && cell.neighbour[k].surface > cell.surface) w[k] = 0.0;
    total += w[k];
  }
  // Happens when each weighted neighbour lies higher than the cell, as in a pit. Leaving here also
  // avoids a division by zero.
  if (total == 0.0) return false;
  for (int k = 1; k <= kDirections; ++k) w[k] /= total;
  return true;
}

int GradientRule(const CellNeighbourhood& cell, int method, std::array<double, kDirections + 1>& w) {
  int main = 0;
  double largest = 0.0;
  double sum = 0.0;
  for (int k = 1; k <= kDirections; ++k) {
    const NeighbourCell& n = cell.neighbour[k];
    // Wider than the counts test of SlopeAspect: a neighbour with zone value 0 can receive water
    // as long as that is not the nodata value.
    if (!n.inZones) continue;
    const double drop = cell.surface - n.surface;
    if (drop > kSmallestDrop) {
      // The cell size is left out because it cancels in the shares. Drops of 0.3 m to N and
      // 0.14142135 m to NE give 0.3 and 0.1, hence weights 0.75 and 0.25.
      w[k] = IsDiagonal(k) ? drop / kDiagonal : drop;
      sum += w[k];
      if (w[k] > largest) {
        largest = w[k];
        main = k;
      }
    }
  }
  if (!SpreadsOverNeighbours(method)) {
    for (int k = 1; k <= kDirections; ++k) w[k] = 0.0;
    if (main != 0) w[main] = 1.0;
  } else if (sum > 0.0) {
    for (int k = 1; k <= kDirections; ++k) w[k] /= sum;
  }
  return main;
}

// The water surface of velocity level 9 [m].
double WaterSurface(double storage, double elevation) { return storage / kMmPerM + elevation; }

// Of the weights 1..8, those within 0.01 of their value before.
int UnchangedWeights(const double* now, const double* before) {
  int unchanged = 0;
  for (int k = 1; k <= kDirections; ++k) {
    if (std::fabs(now[k] - before[k]) <= kUnchangedWeight) ++unchanged;
  }
  return unchanged;
}

}  // namespace

double CentralDifferenceAspect(double gx, double gy) {
  // The last term picks the half circle that atan cannot tell apart: ground rising only to the
  // east gives 180 + 90 = 270, flow to the west, and ground rising only to the west gives 90.
  if (gx != 0.0) return 180.0 - std::atan(gy / gx) * kDegreesPerRadian + 90.0 * gx / std::fabs(gx);
  return gy > 0.0 ? 180.0 : 0.0;
}

CellSlopeAspect SlopeAspect(const CellNeighbourhood& cell, double cellSize) {
  if (cell.river) return CellSlopeAspect{0.0, 0.0, CellCase::kRiver};
  bool interior = cell.awayFromBorder;
  for (int k = 1; k <= kDirections && interior; ++k) interior = cell.neighbour[k].counts;

  std::array<double, kDirections + 1> gradients{};
  for (int k = 1; k <= kDirections; ++k) {
    const NeighbourCell& n = cell.neighbour[k];
    const double distance = IsDiagonal(k) ? kDiagonalOfSlope * cellSize : cellSize;
    gradients[k] = interior || n.counts ? (cell.surface - n.surface) / distance : kMissingGradient;
  }
  const SteepestDescent steepest = SteepestOf(gradients);
  CellSlopeAspect result{steepest.gradient, (steepest.direction - 1) * kSectorWidth,
                         interior ? CellCase::kInterior : CellCase::kEdge};
  if (steepest.tiesBeyondNorth < 2) return result;

  double north = cell.neighbour[kNorth].surface;
  double east = cell.neighbour[kEast].surface;
  double south = cell.neighbour[kSouth].surface;
  double west = cell.neighbour[kWest].surface;
  if (!interior) {
    north = MirroredHeight(cell, kNorth);
    east = MirroredHeight(cell, kEast);
    south = MirroredHeight(cell, kSouth);
    west = MirroredHeight(cell, kWest);
  }
  const double gx = (east - west) / (2.0 * cellSize);
  const double gy = (north - south) / (2.0 * cellSize);
  result.aspect = CentralDifferenceAspect(gx, gy);
  // Interior cells keep the steepest gradient, so a flat one has slope 0 and skips the aspect
  // rule. An edge cell with no counting neighbour ties at -9999 in all directions; its mirrored
  // heights are all h(c), which makes its slope 0 here.
  if (!interior) {
    result.slope = gx == 0.0 && gy == 0.0 ? 0.0 : std::atan(std::sqrt(gx * gx + gy * gy)) * kDegreesPerRadian;
  }
  return result;
}

void FlowDirections(const CellNeighbourhood& cell, int method, int subTimeStep, CellCase& cellCase, double slope,
                    double aspect, StackCell weights, StackCell velocity) {
  if (cellCase == CellCase::kRiver) return;
  std::array<double, kDirections + 1> w{};
  int main = 0;
  bool done = false;
  if (cellCase == CellCase::kInterior && slope != 0.0) {
    done = AspectRule(cell, method, aspect, w, main);
    if (!done) {
      cellCase = CellCase::kEdge;
      w = {};
    }
  }
  if (!done) main = GradientRule(cell, method, w);
  velocity[0] = main;
  velocity[9] = WaterSurface(cell.storage, cell.elevation);
  // Has to come before the loop that overwrites the old weights, or the comparison would be of the
  // new ones with themselves. The 0 at sub time step 0 fits ReusesFluxes, which recomputes there
  // anyway.
  const int unchanged = subTimeStep > 0 ? UnchangedWeights(w.data(), weights.data()) : 0;
  for (int k = 1; k <= kDirections; ++k) weights[k] = w[k];
  weights[0] = unchanged;
}

void KeepFlowDirections(double storage, double elevation, StackCell weights, StackCell velocity) {
  velocity[9] = WaterSurface(storage, elevation);
  // Finite weights compared with themselves count 8, the value ReusesFluxes needs to keep the
  // discharges; a NaN weight would not count as unchanged.
  StoreIfChanged(weights[0], UnchangedWeights(weights.data(), weights.data()));
}

}  // namespace tavrin
