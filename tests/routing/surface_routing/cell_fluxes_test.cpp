#include "routing/surface_routing/cell_fluxes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "framework/memory_handling.h"

namespace tavrin {
namespace {

using Levels = std::array<double, kStackLevels>;

constexpr double kCellSize = 10.0;  // [m]

SurfaceRoutingSettings Settings(int method = 1) {
  SurfaceRoutingSettings s;
  s.method = method;
  s.velocityTolerance = 1e-12;
  s.velocityIterationLimit = 500;
  s.minimumSubTimeStep = 5.0;
  s.maximumSubTimeStep = 60.0;
  s.concentrationFactor = 1.0;
  return s;
}

SurfaceRoughness Cultivation3() {
  SurfaceRoughness s;
  s.cultivation = Cultivation::kOther;
  s.kSt = 20.0;
  return s;
}

// A cell at 100 m holding `depth` of water whose neighbours' water
// surfaces lie drop[k] below its elevation (0: as high as the cell's ground).
CellNeighbourhood Cell(double depth, const std::array<double, kDirections + 1>& drop) {
  CellNeighbourhood cell;
  cell.elevation = 100.0;
  cell.depth = depth;
  cell.surface = 100.0;
  for (int k = 1; k <= kDirections; ++k) cell.neighbour[k] = NeighbourCell{true, true, 100.0, 100.0 - drop[k]};
  return cell;
}

struct FluxCase {
  std::string name;
  double depth;
  std::array<double, kDirections + 1> drop{};  // [m], 1..8
  Levels weights{};                            // level 0 unchanged count, 1..8
  SurfaceRoutingSettings settings = Settings();
  double cellSize = kCellSize;
  double criticalShearStress = 0.9;
  double mainDirection = 3;
  Levels velocity{};  // expected 1..8 [m/s]
  Levels fluxes{};    // expected 0..8 [m^3/s]
  double tolerance = 1e-9;
};

// The weight's discharge q0 = cs^2 w d / dt_max; I = (drop + d) / L, the
// cell's water raising its surface. Where the iteration
// converges (tolerance 1e-12) Manning-Strickler with h = q0 / (v cs) gives
// v^1.66667 = k sqrt(I) (cf q0 / cs)^0.66667 and a discharge of q0; at a
// fixed depth d, v = k sqrt(I) d^0.66667. Values below by a calculator.
std::vector<FluxCase> Cases() {
  std::vector<FluxCase> cases;
  const std::array<double, kDirections + 1> eastDrop{0, 0, 0, 0.1, 0, 0, 0, 0, 0};
  const Levels east{0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  {
    FluxCase c{"no weight toward the lower neighbour, N as high as the water",
               0.05,
               {0, -0.05, 0, 0.1, 0, 0, 0, 0, 0},
               Levels{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}};
    c.mainDirection = 1;
    cases.push_back(c);
  }
  {
    FluxCase c{"no water", 0.0, eastDrop, east};
    cases.push_back(c);
  }
  {
    FluxCase c{"a neighbour as high as the water surface (I = 0)", 0.05, {0, 0, 0, -0.05, 0, 0, 0, 0, 0}, east};
    c.criticalShearStress = 0.0;
    c.settings.concentrationFactor = 2.0;
    cases.push_back(c);
  }
  {
    FluxCase c{"Manning-Strickler fixed point below the critical shear", 0.05, eastDrop, east};
    c.criticalShearStress = 4.9;  // tau = 4.8644 (I = 0.15 m / 10 m with the cell's water)
    c.settings.concentrationFactor = 2.0;
    c.velocity[3] = 0.2522144209749454;
    c.fluxes = {100.0 * 0.05 / 60.0, 0, 0, 100.0 * 0.05 / 60.0, 0, 0, 0, 0, 0, 0};
    c.tolerance = 1e-10;
    cases.push_back(c);
  }
  {
    FluxCase c = cases.back();
    c.name = "a concentration factor below 1 changes nothing";
    c.criticalShearStress = 0.0;
    c.settings.concentrationFactor = 0.5;
    cases.push_back(c);
  }
  {
    FluxCase c = cases.back();
    c.name = "beyond the critical shear the flow concentrates into half the width";
    c.criticalShearStress = 4.8;
    c.settings.concentrationFactor = 2.0;
    c.velocity[3] = 0.3327992005013697;
    cases.push_back(c);
  }
  {
    FluxCase c{"the flow depth cut to the water of the cell", 0.01, {0, 0, 0, 0.01, 0, 0, 0, 0, 0}, east};
    c.velocity[3] = 0.041514995338627875;
    c.fluxes = {0.004151499533862788, 0, 0, 0.004151499533862788, 0, 0, 0, 0, 0, 0};
    cases.push_back(c);
  }
  {
    FluxCase c{"flow depths below 0.0001 m carry nothing", 0.00005, {0, 0, 0, 0.01, 0, 0, 0, 0, 0}, east};
    cases.push_back(c);
  }
  {
    // One pass from 0.1 m/s: h = 0.0167 m is cut to 0.01 m, v = 0.2950 m/s
    // would send 0.0295 m^3/s; the cell holds 100 * 0.01 m for 60 s.
    FluxCase c{"the volume limit keeps the velocities", 0.01, {0, 0, 0, 1.0, 0, 0, 0, 0, 0}, east};
    c.settings.velocityIterationLimit = 1;
    c.velocity[3] = 0.2950194727764556;
    c.fluxes = {100.0 * 0.01 / 60.0, 0, 0, 100.0 * 0.01 / 60.0, 0, 0, 0, 0, 0, 0};
    cases.push_back(c);
  }
  {
    FluxCase c = cases.back();
    c.name = "an iteration limit of 0 still makes one pass";
    c.settings.velocityIterationLimit = 0;
    cases.push_back(c);
  }
  {
    FluxCase c{"method 5 capped at L / (20 dt_min) on 25 m cells",
               0.1,
               {0, 10, 10, 10, 0, 0, 0, 0, 0},
               Levels{0, 0, 0.5, 0.5, 0, 0, 0, 0, 0, 0}};
    c.settings = Settings(5);
    c.cellSize = 25.0;
    c.velocity = {0, 0, 0.35355337499999995, 0.25, 0, 0, 0, 0, 0, 0};
    c.fluxes = {0.625, 0, 0.35355337499999995 * 2.5, 0.625, 0, 0, 0, 0, 0, 0};
    cases.push_back(c);
  }
  {
    FluxCase c{"method 5 below the cap", 0.001, {0, 0, 0, 0.25, 0, 0, 0, 0, 0}, east};
    c.settings = Settings(5);
    c.cellSize = 25.0;
    c.velocity[3] = 0.010019749323989786;
    c.fluxes = {0.00025049373309974466, 0, 0, 0.00025049373309974466, 0, 0, 0, 0, 0, 0};
    c.tolerance = 1e-15;
    cases.push_back(c);
  }
  return cases;
}

TEST(CellFluxTest, CasesComputedByHand) {
  for (const FluxCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const CellNeighbourhood cell = Cell(c.depth, c.drop);
    Levels velocity{};
    velocity[0] = c.mainDirection;
    Levels fluxes{};
    fluxes.fill(-1.0);
    const CellFluxInput input{c.cellSize, c.criticalShearStress, 0, 0.0};
    CellFlux(cell, input, Cultivation3(), c.settings, c.weights, velocity, fluxes);
    for (int k = 1; k <= kDirections; ++k) {
      EXPECT_NEAR(velocity[k], c.velocity[k], c.tolerance) << "velocity " << k;
      EXPECT_NEAR(fluxes[k], c.fluxes[k], c.tolerance) << "discharge " << k;
    }
    EXPECT_NEAR(fluxes[0], c.fluxes[0], c.tolerance);
  }
}

// With stems a velocity of 0 would give an infinite drag coefficient; the
// direction without a gradient still carries nothing.
TEST(CellFluxTest, NoGradientWithStemsCarriesNothing) {
  SurfaceRoughness stems = Cultivation3();
  stems.cultivation = Cultivation::kNonconserving;
  stems.stemDiameter = 0.005;
  stems.stemSpacingX = 0.2;
  stems.stemSpacingY = 0.15;
  stems.dragHighReynolds = 1.5;
  SurfaceRoutingSettings settings = Settings();
  settings.anlTolerance = 1e-4;
  settings.anlIterationLimit = 50;
  settings.concentrationFactor = 2.0;
  const CellNeighbourhood cell = Cell(0.01, {0, 0, 0, -0.01, 0, 0, 0, 0, 0});
  Levels velocity{};
  velocity[0] = 3;
  velocity[3] = 0.05;
  Levels fluxes{};
  CellFlux(cell, CellFluxInput{kCellSize, 0.0, 0, 0.0}, stems, settings, Levels{0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, velocity,
           fluxes);
  EXPECT_EQ(velocity[3], 0.0);
  EXPECT_EQ(fluxes[3], 0.0);
  EXPECT_EQ(fluxes[0], 0.0);
}

// The cell's own water counts in its water surface for every method: a
// dry neighbour on the same ground takes water.
TEST(CellFluxTest, TheCellsWaterRaisesItsSurfaceForEveryMethod) {
  for (int method : {1, 2, 3, 4}) {
    SCOPED_TRACE(method);
    const CellNeighbourhood cell = Cell(0.02, {});
    Levels velocity{};
    velocity[0] = 3;
    Levels fluxes{};
    CellFlux(cell, CellFluxInput{kCellSize, 0.9, 0, 0.0}, Cultivation3(), Settings(method),
             Levels{0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, velocity, fluxes);
    EXPECT_GT(velocity[3], 0.0);
    EXPECT_GT(fluxes[3], 0.0);
    EXPECT_EQ(fluxes[0], fluxes[3]);
  }
}

// Kept: all eight weights unchanged, k != 0, k != r, method not 5; level 0
// then comes from the kept discharge toward the main direction.
TEST(CellFluxTest, ReuseKeepsVelocitiesAndDischargesAndRefreshesLevelZero) {
  struct Case {
    std::string name;
    double unchanged;
    int k;
    double r;
    int method;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"kept", 8, 3, 10, 1, true},           {"first sub time step", 8, 0, 10, 1, false},
      {"refresh step", 8, 10, 10, 1, false}, {"a weight changed", 7, 3, 10, 1, false},
      {"method 5", 8, 3, 10, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CellNeighbourhood cell = Cell(0.05, {0, 0, 0, 0.1, 0, 0, 0, 0, 0});
    Levels weights{c.unchanged, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    Levels velocity{3, 0, 0, 0.123, 0, 0, 0, 0, 0, 0};
    Levels fluxes{0.5, 0, 0, 0.0456, 0, 0, 0, 0, 0, 0};
    CellFlux(cell, CellFluxInput{kCellSize, 0.9, c.k, c.r}, Cultivation3(), Settings(c.method), weights, velocity,
             fluxes);
    if (c.kept) {
      EXPECT_EQ(velocity[3], 0.123);
      EXPECT_EQ(fluxes[3], 0.0456);
      EXPECT_EQ(fluxes[0], 0.0456);
    } else {
      EXPECT_NE(velocity[3], 0.123);
      EXPECT_NE(fluxes[3], 0.0456);
      EXPECT_EQ(fluxes[0], fluxes[3]);
    }
  }
}

TEST(CellFluxTest, WithoutAMainDirectionLevelZeroKeepsTheTotal) {
  const CellNeighbourhood cell = Cell(0.05, {0, 0, 0, 0.1, 0, 0.1, 0, 0, 0});
  Levels velocity{};
  Levels fluxes{};
  CellFlux(cell, CellFluxInput{kCellSize, 100.0, 0, 0.0}, Cultivation3(), Settings(),
           Levels{0, 0, 0, 0.5, 0, 0.5, 0, 0, 0, 0}, velocity, fluxes);
  EXPECT_GT(fluxes[3], 0.0);
  EXPECT_NEAR(fluxes[0], fluxes[3] + fluxes[5], 1e-12);
}

TEST(TravelTimeTest, TheFastestWeightedDirectionCrossesTheCell) {
  const Levels weights{0, 0.00005, 0.3, 0.3, 0.4, 0, 0, 0, 0, 0};
  const Levels velocity{3, 5.0, 0.2, 0.5, 0.000005, 0, 0, 0, 0, 0};
  // N is fast but hardly weighted, SE weighted but hardly moving; NE and E
  // cross in cs / v, the diagonal also over cs.
  EXPECT_DOUBLE_EQ(CellTravelTime(weights, velocity, 10.0), 20.0);
  EXPECT_EQ(CellTravelTime(Levels{}, velocity, 10.0), kNoTravelTime);
}

TEST(TravelTimeTest, SmallestOverTheComputedCellsOfAGrid) {
  memory_handling alloc;
  Matrix zone = alloc.matrix(1, 2, 1, 3);
  Matrix3D weights = alloc.d3_matrix(1, 2, 1, 3, 9);
  Matrix3D velocity = alloc.d3_matrix(1, 2, 1, 3, 9);
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 3; ++j) zone[i][j] = 1.0;
  }
  const ComputedCells cells{2, 3, -9999.0, &zone, nullptr, 0.0, {}};
  EXPECT_EQ(SmallestTravelTime(cells, weights, velocity, 25.0), kNoTravelTime);
  weights[2][2][3] = 1.0;
  velocity[2][2][3] = 0.5;
  weights[1][3][5] = 1.0;
  velocity[1][3][5] = 2.5;
  EXPECT_DOUBLE_EQ(SmallestTravelTime(cells, weights, velocity, 25.0), 10.0);
  zone[1][3] = -9999.0;  // not computed
  EXPECT_DOUBLE_EQ(SmallestTravelTime(cells, weights, velocity, 25.0), 50.0);
}

}  // namespace
}  // namespace tavrin
