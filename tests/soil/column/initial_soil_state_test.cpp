/*
 * Builds the unsaturated zone over a small basin and checks the soil state it starts with: water
 * contents, heads and elevations per layer, and the groundwater, drain and irrigation grids
 * derived from them. Inputs go in first, through section_, Grid and the state-file writers; Build
 * or BuildError then runs the set-up, and Stack, Level and Log read back the outcome. The first
 * two tests call the layer functions directly, without a basin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/grid_test_object.h"
#include "soil/column/groundwater_level.h"
#include "soil/column/initial_soil_state.h"
#include "soil/unsaturated_zone/unsaturated_zone_fixture.h"
#include "support/text_count.h"

namespace tavrin::test {
namespace {

constexpr double kSurface = 300.0;
constexpr double kThickness = 0.2;
constexpr double kHeadTolerance = 0.001;  // [m]

// The van Genuchten (1980) retention curve of the fixture's soil.
double VanGenuchtenTheta(double suction) {
  // At suction 0 this is the saturated content, 0.05 + 0.40 = 0.45. The inner power needs a base
  // of zero or more, so callers must not pass a negative suction.
  return 0.05 + 0.40 * std::pow(1.0 + std::pow(2.0 * suction, 1.5), -1.0 / 3.0);
}

// Fractions are cut off, so 6.9 is layer 6 and 10.5 can still be stored, while 11.0 is refused.
// GroundwaterLayerIndex gives a usable layer even for values the other function refuses: -3.0 and
// NAN become 1.
TEST(GroundwaterLayerIndex, ZeroIsTheBottomLayerAndOthersAreClamped) {
  const struct {
    double stored;
    int layer;
  } cases[] = {{0.0, 10}, {1.0, 1}, {6.0, 6}, {6.9, 6}, {10.0, 10}, {12.0, 10}, {-3.0, 1}, {NAN, 1}};
  for (const auto& c : cases) EXPECT_EQ(soil::GroundwaterLayerIndex(c.stored, 10), c.layer) << c.stored;
  EXPECT_TRUE(soil::IsStorableGroundwaterLevel(10.5, 10));
  EXPECT_FALSE(soil::IsStorableGroundwaterLevel(11.0, 10));
  EXPECT_FALSE(soil::IsStorableGroundwaterLevel(-1.0, 10));
  EXPECT_FALSE(soil::IsStorableGroundwaterLevel(NAN, 10));
}

// The result is the first boundary at least as deep as the drain less 0.01 m. A drain at 0.005 m
// is met by the surface itself, hence 0; one at 2.0 m passes the deepest boundary, 0.6 m, so the
// bottom layer comes back and the flag is raised.
TEST(DrainLayer, DrainsNearTheSurfaceInsideAndBelowTheProfile) {
  const std::vector<double> hgeo = {10.0, 9.8, 9.6, 9.4};
  bool below = false;
  EXPECT_EQ(soil::DrainLayer(hgeo, 3, 0.005, below), 0);
  EXPECT_EQ(soil::DrainLayer(hgeo, 3, 0.41, below), 2);  // 0.40 >= 0.41 - 0.01
  EXPECT_FALSE(below);
  EXPECT_EQ(soil::DrainLayer(hgeo, 3, 2.0, below), 3);
  EXPECT_TRUE(below);
}

class InitialStateTest : public UnsaturatedZoneFixture {
 protected:
  void SetUp() override { SetUpSoilBasin(2, 2, {1, 2}); }

  double Level(const char* grid, int i, int j) { return (*Named(grid))[i][j]; }
};

// Hydrostatic equilibrium: above the table the total head of every layer
// is the table's elevation; the retention lookups must give it back.
TEST_F(InitialStateTest, AColdStartIsInEquilibriumWithTheTableAtTheMidpointOfLayerSix) {
  auto uz = Build();
  const Matrix3D& theta = Stack("theta");
  const Matrix3D& hgeo = Stack("geodetic_heads");
  const Matrix3D& h = Stack("hydraulic_heads");
  const double z6 = kSurface - 5.5 * kThickness;
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 2; ++j) {
      EXPECT_EQ(hgeo[i][j][0], kSurface);
      for (int k = 1; k <= 10; ++k) EXPECT_NEAR(hgeo[i][j][k], kSurface - k * kThickness, 1e-12);
      for (int k = 6; k <= 10; ++k) EXPECT_EQ(theta[i][j][k], 0.45) << k;
      for (int k = 1; k <= 5; ++k) {
        EXPECT_NEAR(h[i][j][k], z6, kHeadTolerance) << "layer " << k;
        // The midpoint of layer 5 is at 300 - 0.9 = 299.1 m and the table at 298.9 m, which gives
        // a suction of 0.2 m and a content near 0.42.
        const double suction = (kSurface - (k - 0.5) * kThickness) - z6;
        EXPECT_NEAR(theta[i][j][k], VanGenuchtenTheta(suction), 0.01) << "layer " << k;
      }
      // Layer 5 (suction 0.2 m) is below 0.9995 theta_s: the table's top is layer 6.
      EXPECT_EQ(Level("groundwater_level", i, j), 6.0);
      // The distance runs to the upper boundary of layer 6, not to the midpoint used for the
      // equilibrium; negative means below the surface.
      EXPECT_NEAR(Level("groundwater_distance", i, j), -5 * kThickness, 1e-12);
      EXPECT_EQ(Level("Theta_in_GWLEVEL", i, j), theta[i][j][5]);
      EXPECT_EQ(Level("baseflow", i, j), 0.0);
      for (int k = 1; k <= 10; ++k) EXPECT_EQ(Stack("q_down")[i][j][k], 0.0);
    }
  }
}

// A start from a groundwater depth: at the surface, inside the profile
// (table at the midpoint of the layer below it) and below the profile
// (equilibrium with the table at its own depth).
TEST_F(InitialStateTest, AStartFromAGroundwaterDepthFollowsTheTable) {
  section_[kReadGridLine] = "2";
  WriteGrid("gwstand.grd", {0.0, 0.5, -1.1, -3.0});
  auto uz = Build();
  const Matrix3D& theta = Stack("theta");
  const Matrix3D& h = Stack("hydraulic_heads");
  const struct {
    int i, j;
    // Layers 1 to k0 are in equilibrium with the table and those below are saturated: 0 means a
    // wholly saturated column, 10 one without a saturated layer.
    int k0;
    double table;  // elevation of the equilibrium table [m]
    double level;
    double distance;
  } cases[] = {
      {1, 1, 0, kSurface, 1.0, 0.0},
      {1, 2, 0, kSurface, 1.0, 0.5},  // above the surface: saturated too, the depth kept
      {2, 1, 5, kSurface - 5.5 * kThickness, 6.0, -1.1},
      {2, 2, 10, kSurface - 3.0, 0.0, -3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cell " << c.i << " " << c.j);
    for (int k = 1; k <= 10; ++k) {
      if (k <= c.k0) {
        EXPECT_NEAR(h[c.i][c.j][k], c.table, kHeadTolerance) << k;
      } else {
        EXPECT_EQ(theta[c.i][c.j][k], 0.45) << k;
      }
    }
    EXPECT_EQ(Level("groundwater_level", c.i, c.j), c.level);
    // The depth read is kept as given: -1.1 stays, where a cold start with the same table reports
    // -1.0.
    EXPECT_EQ(Level("groundwater_distance", c.i, c.j), c.distance);
  }
  // The level 0 of a table below the profile stands for the bottom layer.
  EXPECT_EQ(soil::GroundwaterLayerIndex(Level("groundwater_level", 2, 2), uz->LayerCount()), 10);
}

TEST_F(InitialStateTest, AStartFromGridsKeepsTheStatesAndTakesTheCurrentElevations) {
  section_[kReadGridLine] = "1";
  WriteStateFiles(0.3, 4.0);
  auto uz = Build();
  const Matrix3D& hgeo = Stack("geodetic_heads");
  EXPECT_EQ(Stack("theta")[2][1][7], 0.3);
  EXPECT_EQ(Stack("hydraulic_heads")[2][1][7], 299.0);
  EXPECT_NEAR(hgeo[2][1][7], kSurface - 7 * kThickness, 1e-12);
  EXPECT_EQ(hgeo[2][1][0], kSurface);
  EXPECT_EQ(Level("groundwater_level", 1, 2), 4.0);
  EXPECT_EQ(Level("Theta_in_GWLEVEL", 1, 2), 0.4);
}

TEST_F(InitialStateTest, StateFilesThatDoNotFitTheSoilEndTheRun) {
  section_[kReadGridLine] = "3";
  WriteStateFiles(0.3, 4.0);
  // Must follow WriteStateFiles, which would put a stack of the right size back.
  WriteStack("theta.grd", 3, 0.3);
  EXPECT_EQ(BuildError(), 13);
  const std::string expected = "wrong number of levels in stack theta.grd (there are 3 level, it must be 10";
  EXPECT_NE(Log().find(expected), std::string::npos) << Log();
  EXPECT_EQ(Log().find(expected + ")"), std::string::npos);

  // Emptying the log lets the next search see the second build alone. Rewriting the state files
  // also replaces the three-level stack, so the set-up gets as far as the groundwater level.
  console_.str("");
  WriteStateFiles(0.3, 11.0);
  EXPECT_EQ(BuildError(), 13);
  EXPECT_NE(Log().find("gwlevel.grd at row 1, column 1 is no layer 0..10"), std::string::npos) << Log();
}

// Lake code 0 is a lake (row 1), nodata is none (row 2).
class LakeCellsTest : public InitialStateTest {
 protected:
  void SetUp() override {
    InitialStateTest::SetUp();
    section_[5] = "1 pond";
    Matrix& lakes = Grid("lake_codes", kNodata);
    lakes[1][1] = lakes[1][2] = 0.0;
    Grid("max_ponding_storage", 0.05);
  }
  void Lakes(int method) { moreSections_ = "[lake_model]\n1 lakes\n" + std::to_string(method) + " method\n"; }
};

TEST_F(LakeCellsTest, AColdStartSaturatesTheLakeCellsAboveTheirBottomLayer) {
  Lakes(1);
  auto uz = Build();
  EXPECT_EQ(uz->LakeSwitch(), 1);
  const Matrix3D& theta = Stack("theta");
  for (int j = 1; j <= 2; ++j) {
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(theta[1][j][k], 0.45);
    EXPECT_EQ(Level("groundwater_distance", 1, j), 0.0);
    EXPECT_EQ(Level("groundwater_level", 1, j), 1.0);
    // Layer 1 of an ordinary cold start has a suction of 299.9 - 298.9 = 1.0 m, hence a content
    // near 0.31.
    EXPECT_LT(theta[2][j][1], 0.45);  // no lake
  }
  EXPECT_EQ((*Named("[elevation_model]"))[1][1], kSurface);  // method 1 keeps the terrain
}

// Cell (1,1) tells the pond thresholds of the methods apart, since 0.5 mm saturates its top layer
// under method 2 but not under method 1. Cell (1,2) shows that the terrain is lowered even where
// the pond is too shallow for that.
TEST_F(LakeCellsTest, FromGridsOnlyMethodTwoPreparesAShallowPondAndLowersEveryLake) {
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    section_[kReadGridLine] = "1";
    WriteStateFiles(0.3, 4.0);
    WriteGrid("pond.grd", {0.5, 0.2, 0.0, 0.0});
    Lakes(method);
    // The grids outlive a build, which may have lowered the terrain, so each pass restores row 1;
    // otherwise the results would depend on the order of the methods.
    Named("[elevation_model]")->operator[](1)[1] = kSurface;
    Named("[elevation_model]")->operator[](1)[2] = kSurface;
    Named("max_ponding_storage")->operator[](1)[1] = 0.05;  // converted by each build
    Named("max_ponding_storage")->operator[](1)[2] = 0.05;
    auto uz = Build();
    const Matrix3D& theta = Stack("theta");
    EXPECT_EQ(theta[1][1][1], method == 1 ? 0.3 : 0.45);  // 0.5 mm of pond
    EXPECT_EQ(theta[1][2][1], 0.3);                       // 0.2 mm: below both thresholds
    EXPECT_EQ(Level("groundwater_level", 1, 1), method == 1 ? 4.0 : 1.0);
    const double lowered = method == 2 ? 0.05 : 0.0;
    EXPECT_NEAR((*Named("[elevation_model]"))[1][2], kSurface - lowered, 1e-12);
    EXPECT_EQ((*Named("[elevation_model]"))[2][1], kSurface);
    // The soil keeps the heights it took before the terrain was lowered.
    EXPECT_EQ(Stack("geodetic_heads")[1][2][0], kSurface);
    if (method == 2) {
      EXPECT_EQ(Level("slope_angle", 1, 1), 0.0);
    }
    uz->ReleaseMemory();
  }
}

TEST_F(LakeCellsTest, LakesNeedALakeGridAndAKnownMethod) {
  Lakes(3);
  EXPECT_EQ(BuildError(), 215);
  EXPECT_NE(Log().find("Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN)."),
            std::string::npos);
  for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
    if (registry_[index].internalName == "lake_codes") registry_[index].internalName = "no_lakes";
  }
  console_.str("");
  // Method 3 is still set: without a lake grid, lake modelling is turned off and the unknown
  // method no longer ends the run.
  EXPECT_EQ(BuildError(), 0);
  EXPECT_EQ(Count(Log(),
                  "no LAKE-grid was found in unsatzon_model\nLake modelling is switched off for "
                  "unsatzon_model."),
            1);
}

TEST_F(InitialStateTest, DrainsLieInTheLayerOfTheirDepth) {
  section_[6] = "1 drainage";
  Matrix& depth = Grid("drainage_depth", 0.005);
  // With boundaries every 0.2 m and the 0.01 m allowance, 0.5 m falls in layer 3 (0.6 >= 0.49) and
  // 1.0 m still in layer 5 (1.0 >= 0.99). At 5.0 m the drain is below the 2.0 m profile, so it is
  // set to layer 10 and counted in the log.
  depth[1][2] = 0.5;
  depth[2][1] = 1.0;
  depth[2][2] = 5.0;
  Grid("drainage_distance", 10.0);
  auto uz = Build();
  EXPECT_EQ(Level("drainage_level", 1, 1), 0.0);
  EXPECT_EQ(Level("drainage_level", 1, 2), 3.0);
  EXPECT_EQ(Level("drainage_level", 2, 1), 5.0);
  EXPECT_EQ(Level("drainage_level", 2, 2), 10.0);
  EXPECT_EQ(Count(Log(), "the drains of 1 cells lie below the soil profile"), 1);
}

// The thresholds of an irrigation rule are the water contents of layer 2 at
// its suctions; cells without a rule (code 0, nodata) have none.
TEST_F(InitialStateTest, IrrigationThresholdsAndTheRootZone) {
  IrrigationTable table(2);
  table[0].code = 1;
  table[1].code = 7;
  table[1].method = irrigation_method::kSuctionDemand;
  // The thresholds expected for grid code 1 are the curve at these two suctions, about 0.20 and
  // 0.40; the larger suction gives the lower content.
  table[1].psi_dry = 3.45;
  table[1].psi_wet = 0.3;
  Matrix& codes = Grid("irrigation_codes", 1.0);
  codes[2][1] = 0.0;
  codes[2][2] = kNodata;
  (*Named("root_depth1"))[1][2] = 0.5;
  auto uz = Build(&table);
  EXPECT_NEAR(Level("SBLOW_grid", 1, 1), VanGenuchtenTheta(3.45), 1e-12);
  EXPECT_NEAR(Level("SBHIGH_grid", 1, 1), VanGenuchtenTheta(0.3), 1e-12);
  EXPECT_EQ(Level("SBLOW_grid", 2, 1), kNodata);
  EXPECT_EQ(Level("SBHIGH_grid", 2, 2), kNodata);
  const Matrix3D& theta = Stack("theta");
  EXPECT_EQ(Level("SB_1_grid", 1, 1), theta[1][1][1]);
  // Roots of 0.5 m take in layers 1 and 2 whole and 0.1 m of layer 3, so the mean weights the
  // contents by those thicknesses.
  const double rootMean = (theta[1][2][1] + theta[1][2][2]) * kThickness + theta[1][2][3] * 0.1;
  EXPECT_NEAR(Level("SB_1_grid", 1, 2), rootMean / 0.5, 1e-12);
  EXPECT_NE(Named("irrigation_amounts"), nullptr);
  EXPECT_NE(Named("Max_Pumping"), nullptr);
}

}  // namespace
}  // namespace tavrin::test
