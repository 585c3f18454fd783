/*
 * Checks the aspect formula, the slope and aspect of a cell, and the sharing of its outflow among
 * eight neighbours, on single 3 x 3 windows. A window becomes a cell; in the table-driven test
 * SlopeAspect gives its case, slope and aspect, and FlowDirections takes these on and changes the
 * case, weights and velocity in place. Level 0 of the weights holds the count of unchanged
 * directions, level 0 of the velocity the main direction. Two further tests call FlowDirections
 * with a case, slope and aspect of their own.
 */
#include "routing/surface_routing/flow_directions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace tavrin {
namespace {

constexpr double kCellSize = 10.0;  // [m]
constexpr double kOutside = -1.0;   // a window entry outside the grid

// A 3 x 3 window of elevations, rows from north: {NW, N, NE}, {W, C, E},
// {SW, S, SE}; kOutside marks a neighbour outside the grid.
using Window = std::array<std::array<double, 3>, 3>;

// The cell and its neighbours start dry, each surface equal to its elevation. awayFromBorder is
// not derived from the window, so a caller that uses kOutside has to pass false itself.
CellNeighbourhood Neighbourhood(const Window& z, bool awayFromBorder = true) {
  CellNeighbourhood cell;
  cell.awayFromBorder = awayFromBorder;
  cell.elevation = z[1][1];
  cell.surface = z[1][1];
  for (int k = 1; k <= kDirections; ++k) {
    // Directions run clockwise from 1 = N to 8 = NW, and adding 1 turns an offset of -1..1 into an
    // index of 0..2: k = 3 (E) reads z[1][2].
    const double e = z[static_cast<std::size_t>(1 + kRowOffset[k])][static_cast<std::size_t>(1 + kColumnOffset[k])];
    // The exact comparison works because the marker is copied, never computed. An elevation of -1
    // m would therefore be taken for a missing neighbour.
    if (e == kOutside) continue;
    cell.neighbour[k] = NeighbourCell{true, true, e, e};
  }
  return cell;
}

using Levels = std::array<double, kStackLevels>;

TEST(CentralDifferenceAspectTest, TheDownhillDirectionOfAPlane) {
  struct Case {
    double gx, gy, aspect;
  };
  // A plane rising to the east (gx > 0) faces west, one rising to the north south.
  const std::vector<Case> cases = {{-1, -1, 45}, {-1, 0, 90}, {1, 0, 270},  {0, 1, 180},
                                   {0, -1, 0},   {1, 1, 225}, {-1, 1, 135}, {0, 0, 0}};
  // A zero gradient gives aspect 0, the same as a slope facing north, so the aspect alone cannot
  // tell flat ground from a north slope.
  for (const Case& c : cases) {
    EXPECT_NEAR(CentralDifferenceAspect(c.gx, c.gy), c.aspect, 1e-9) << c.gx << "," << c.gy;
  }
}

// The defaults describe method 1 at sub time step 0 in an interior cell without any outflow, so a
// case sets only what differs.
struct DirectionCase {
  std::string name;
  Window z;
  bool awayFromBorder = true;
  bool river = false;
  double planCurvature = 0.0;
  int method = 1;
  int subTimeStep = 0;
  // Put into the weights stack before the call: level 0 is the old count, 1..8 the old shares.
  Levels oldWeights{};
  // expected
  CellCase slopeAspectCase = CellCase::kInterior;
  double slope = 0.0;
  double aspect = 0.0;
  CellCase finalCase = CellCase::kInterior;
  std::array<double, kDirections + 1> weights{};  // 1..8
  int main = 0;
  int unchanged = 0;
  double weightTolerance = 1e-9;
};

// Degrees turn into radians with 0.017453, 1.7e-5 below pi / 180.
constexpr double kDegreeFactorTolerance = 1e-5;

// Expected values by hand: gradients of 1 m over 10 m are 0.1, over the
// diagonal 1 / 14.14; tan(b) = 2/3 for the tie below (aspect 270 +
// atan(5)), so cos b = 3/sqrt(13), sin b = 2/sqrt(13).
std::vector<DirectionCase> DirectionCases() {
  const double s13 = std::sqrt(13.0);
  std::vector<DirectionCase> cases;
  {
    DirectionCase c{"flat interior cell: 7 ties, no direction", {{{100, 100, 100}, {100, 100, 100}, {100, 100, 100}}}};
    c.finalCase = CellCase::kInterior;
    cases.push_back(c);
  }
  {
    DirectionCase c{"pit: the least rise, then no weight left", {{{102, 100.5, 102}, {101, 99, 102}, {102, 101, 102}}}};
    // N rises least, 1.5 m over 10 m = 0.15, against 3 / 14.14 = 0.21 on the diagonals; the
    // negative sign marks a rise. SlopeAspect still reports an interior cell, and FlowDirections
    // turns that into kEdge.
    c.slope = -0.15;
    c.aspect = 0.0;
    c.finalCase = CellCase::kEdge;
    cases.push_back(c);
  }
  {
    DirectionCase c{"river cell keeps its weights", {{{101, 100.5, 101}, {101, 102, 101}, {101, 101, 101}}}};
    c.river = true;
    c.oldWeights = {3, 0, 0.25, 0, 0, 0.75, 0, 0, 0, 0};
    c.slopeAspectCase = CellCase::kRiver;
    c.finalCase = CellCase::kRiver;
    c.weights = {0, 0, 0.25, 0, 0, 0.75, 0, 0, 0};
    c.unchanged = 3;
    c.main = -1;  // velocity untouched
    cases.push_back(c);
  }
  {
    DirectionCase c{"NE and NW tie: aspect 348.69, method 1 spreads to NW and NE",
                    {{{99, 99.5, 99}, {100, 100, 100.2}, {101, 100.5, 101}}}};
    // The diagonal counts as 1.414 cells here; with sqrt(2) the slope would differ by 1e-5 and
    // miss the tolerance of 1e-9.
    c.slope = 1.0 / 14.14;
    // A tie has no single steepest neighbour, so the aspect comes from central differences: gx =
    // 0.2 / 20 = 0.01, gy = -1 / 20 = -0.05, and 360 - atan(0.2) = 348.69.
    c.aspect = 348.69006752597977;
    // N : NE : NW = 1 : cos b : sin b, which gives about 0.419, 0.349 and 0.232.
    c.weights = {0, s13 / (s13 + 5), 3 / (s13 + 5), 0, 0, 0, 0, 0, 2 / (s13 + 5)};
    c.weightTolerance = kDegreeFactorTolerance;
    c.main = 1;
    cases.push_back(c);
  }
  {
    // Copies the case just added and changes a few fields, so the two must stay next to each
    // other. The same holds for the other cases built from cases.back().
    DirectionCase c = cases.back();
    c.name = "the same tie with a plan curvature above 0: all to N";
    c.planCurvature = 0.001;
    c.weights = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    cases.push_back(c);
  }
  {
    DirectionCase c{"a neighbour as high as the cell keeps its aspect weight",
                    {{{101, 101, 101}, {101, 100, 101}, {99, 100, 99}}}};
    c.slope = 1.0 / 14.14;
    c.aspect = 180.0;
    // The aspect lies in the middle of sector S, so b = 45 deg and the shares are 1 : 0.707 :
    // 0.707 over 2.414, or 0.414 for S and 0.293 for each side.
    c.weights = {0, 0, 0, 0, 1 / (2 + std::sqrt(2.0)), 1 / (1 + std::sqrt(2.0)), 1 / (2 + std::sqrt(2.0)), 0, 0};
    c.weightTolerance = kDegreeFactorTolerance;
    c.main = 5;
    cases.push_back(c);
  }
  {
    DirectionCase c{"edge cell in row 1: SE and SW tie, N mirrored from S",
                    {{{kOutside, kOutside, kOutside}, {99.6, 100, 99.8}, {99, 99.5, 99}}}};
    c.awayFromBorder = false;
    c.slopeAspectCase = CellCase::kEdge;
    // N is mirrored to 2 * 100 - 99.5 = 100.5, hence gy = 1 / 20 = 0.05. The slope of this tie is
    // in degrees, while the cases with a single steepest neighbour expect drop over distance.
    c.slope = 2.9189949338347145;   // atan(sqrt(0.01^2 + 0.05^2)) [deg]
    c.aspect = 191.30993247402023;  // 270 - atan(5)
    c.finalCase = CellCase::kEdge;
    // Shares of drop over distance, the diagonal taken as 10 sqrt(2) and not 14.14 as in the
    // slope: E 0.02 / 0.25142 = 0.0795, SE 0.07071 / 0.25142 = 0.2812.
    c.weights = {0,
                 0,
                 0,
                 0.07954773533620867,
                 0.28124372782542617,
                 0.19886933834052167,
                 0.28124372782542617,
                 0.15909547067241733,
                 0};
    // SE and SW have equal weights; the first in direction order becomes the main one.
    c.main = 4;
    cases.push_back(c);
  }
  {
    DirectionCase c{"method 2, three downhill neighbours of an edge cell: the first steepest",
                    {{{kOutside, kOutside, kOutside}, {99.2, 100, 99.5}, {101, 99, 101}}}};
    c.awayFromBorder = false;
    c.method = 2;
    c.slopeAspectCase = CellCase::kEdge;
    c.slope = 0.1;
    c.aspect = 180.0;
    c.finalCase = CellCase::kEdge;
    c.weights = {0, 0, 0, 0, 0, 1, 0, 0, 0};
    c.main = 5;
    cases.push_back(c);
  }
  {
    DirectionCase c = cases.back();
    c.name = "method 1, the same cell: shares of the drops";
    c.method = 1;
    // The drops are E 0.5, S 1.0 and W 0.8 m, 2.3 m together; all lie 10 m away, so the distance
    // cancels.
    c.weights = {0, 0, 0, 0.5 / 2.3, 0, 1.0 / 2.3, 0, 0.8 / 2.3, 0};
    cases.push_back(c);
  }
  {
    DirectionCase c{"method 2, interior: the aspect's direction alone",
                    {{{101, 101, 99.5}, {101, 100, 99}, {101, 101, 99.5}}}};
    c.method = 2;
    c.slope = 0.1;
    c.aspect = 90.0;
    // NE and SE are lower too, but method 2 gives them nothing.
    c.weights = {0, 0, 0, 1, 0, 0, 0, 0, 0};
    c.main = 3;
    cases.push_back(c);
  }
  {
    DirectionCase c = cases.back();
    c.name = "first sub time step: unchanged count 0 although nothing changed";
    c.oldWeights = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    c.unchanged = 0;
    cases.push_back(c);
  }
  {
    DirectionCase c = cases.back();
    c.name = "later sub time step: all eight unchanged";
    c.subTimeStep = 3;
    c.unchanged = 8;
    cases.push_back(c);
  }
  {
    DirectionCase c = cases.back();
    c.name = "later sub time step: a weight moved by more than 0.01";
    c.oldWeights = {0, 0, 0, 0.98, 0.015, 0.005, 0, 0, 0, 0};
    // E moves by 0.02 and SE by 0.015, both counted as changed; S moves by only 0.005 and stays
    // among the unchanged, so 8 - 2 = 6.
    c.unchanged = 6;
    cases.push_back(c);
  }
  return cases;
}

TEST(FlowDirectionsTest, CasesComputedByHand) {
  for (const DirectionCase& c : DirectionCases()) {
    SCOPED_TRACE(c.name);
    CellNeighbourhood cell = Neighbourhood(c.z, c.awayFromBorder);
    cell.river = c.river;
    cell.planCurvature = c.planCurvature;
    // Storage is in mm. The cell's surface stays at its bare elevation, so the 0.005 m expected in
    // velocity level 9 can only come from here.
    cell.storage = 5.0;
    const CellSlopeAspect sa = SlopeAspect(cell, kCellSize);
    EXPECT_EQ(sa.cellCase, c.slopeAspectCase);
    EXPECT_NEAR(sa.slope, c.slope, 1e-9);
    EXPECT_NEAR(sa.aspect, c.aspect, 1e-9);

    Levels weights = c.oldWeights;
    Levels velocity{};
    // No case expects -1 as a result, so a level that still holds it was not written, as the river
    // case requires.
    velocity.fill(-1.0);
    CellCase cellCase = sa.cellCase;
    FlowDirections(cell, c.method, c.subTimeStep, cellCase, sa.slope, sa.aspect, weights, velocity);
    EXPECT_EQ(cellCase, c.finalCase);
    for (int k = 1; k <= kDirections; ++k)
      EXPECT_NEAR(weights[k], c.weights[k], c.weightTolerance) << "direction " << k;
    EXPECT_EQ(weights[0], c.unchanged);
    EXPECT_EQ(velocity[0], c.main);
    EXPECT_EQ(velocity[9], c.river ? -1.0 : 0.005 + c.z[1][1]);
  }
}

// Aspect 350 deg: sector N, delta -10, b = 35; NW (counter-clockwise) gets
// w = sin(35) cos(10), NE gets L = cos(35) cos(10), then all by their sum.
TEST(FlowDirectionsTest, AspectOf350SharesAmongNorthAndItsSides) {
  // The aspect of 350 is handed in directly, as this plane itself faces due north. NW, N and NE
  // all lie lower, so none of the three shares is dropped.
  CellNeighbourhood cell = Neighbourhood({{{99, 99, 99}, {100, 100, 100}, {101, 101, 101}}});
  const double c35 = std::cos(35.0 * M_PI / 180.0);
  const double s35 = std::sin(35.0 * M_PI / 180.0);
  // A curvature of exactly 0 belongs to the spreading branch; only values above 0 send everything
  // to N.
  for (double curvature : {0.0, -0.01, 0.02}) {
    SCOPED_TRACE(curvature);
    cell.planCurvature = curvature;
    Levels weights{};
    Levels velocity{};
    CellCase cellCase = CellCase::kInterior;
    FlowDirections(cell, 1, 0, cellCase, 0.1, 350.0, weights, velocity);
    if (curvature > 0.0) {
      EXPECT_EQ(weights[1], 1.0);
      EXPECT_EQ(weights[2], 0.0);
      EXPECT_EQ(weights[8], 0.0);
    } else {
      // cos(10) is common to all three shares and cancels: 1 / 2.393 = 0.418 for N, 0.342 for NE
      // and 0.240 for NW.
      EXPECT_NEAR(weights[1], 1 / (1 + c35 + s35), 1e-5);
      EXPECT_NEAR(weights[2], c35 / (1 + c35 + s35), 1e-5);
      EXPECT_NEAR(weights[8], s35 / (1 + c35 + s35), 1e-5);
    }
    EXPECT_EQ(velocity[0], 1.0);
  }
}

// The water surfaces decide, not the elevations: a neighbour below the cell
// whose water stands above it takes nothing.
TEST(FlowDirectionsTest, AHigherWaterSurfaceTurnsTheFlow) {
  // E is the only lower neighbour, by 0.01 m, so it takes the whole outflow until its water stands
  // above 100 m.
  CellNeighbourhood cell = Neighbourhood({{{kOutside, kOutside, kOutside}, {101, 100, 99.99}, {101, 101, 101}}}, false);
  Levels weights{};
  Levels velocity{};
  CellCase cellCase = CellCase::kEdge;
  FlowDirections(cell, 3, 0, cellCase, 0.0, 0.0, weights, velocity);
  EXPECT_EQ(weights[3], 1.0);
  cell.neighbour[3].surface = 100.02;  // its water 0.03 m deep
  // Clears the 1.0 that the first call left for E, so the second call starts from the same old
  // weights.
  weights = {};
  FlowDirections(cell, 3, 0, cellCase, 0.0, 0.0, weights, velocity);
  EXPECT_EQ(weights[3], 0.0);
  EXPECT_EQ(velocity[0], 0.0);
}

}  // namespace
}  // namespace tavrin
