#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "soil/heat/heat_column_fixture.h"
#include "soil/heat/soil_heat_initial_profile.h"
#include "soil/heat/soil_heat_thaw_depth.h"

// Degree days, the temperature at the top of permafrost (TTOP, Smith and
// Riseborough 1996) and the initial profiles derived from it, the first
// step's linear profile, and the thaw depth with the frozen thickness of
// the saturated zone.

namespace tavrin::heat {
namespace {

using testing::HeatColumnFixture;
using testing::HeatSoil;
using testing::UniformLayers;

// Johansen's unsaturated form, fully thawed or fully frozen.
double Conductivity(double phi, double theta, double solid, double fluid) {
  const double e = theta + 1.0 - phi;
  return 0.0262 * (phi - theta) + e * std::pow(solid, (1.0 - phi) / e) * std::pow(fluid, theta / e);
}

TEST(SoilHeatPermafrost, DegreeDaysOfAYearAndItsTtop) {
  // Hourly steps; +5 deg C on 200 days and -5 on 165: 1000 thawing and 825
  // freezing degree days, MAT = 875 / 1825 = 0.479 deg C; with n = 1 and
  // equal conductivities TTOP = (1000 - 825) / 365 = 0.479 deg C.
  DegreeDays days;
  for (int day = 1; day <= 365; ++day) {
    for (int hour = 1; hour <= 24; ++hour) AddDegreeDayStep(days, day <= 200 ? 5.0 : -5.0, hour == 24, 24);
  }
  EXPECT_NEAR(days.thawing, 1000.0, 1e-9);
  EXPECT_NEAR(days.freezing, 825.0, 1e-9);
  EXPECT_EQ(days.daily, 0.0);
  const double mat = days.annual / (365.0 * 24.0);
  EXPECT_NEAR(mat, 175.0 / 365.0, 1e-12);
  PermafrostInput input;
  input.thawingDegreeDays = days.thawing;
  input.freezingDegreeDays = days.freezing;
  EXPECT_NEAR(TemperatureAtTopOfPermafrost(input, 1.3, 1.3), 0.479, 5e-4);
  input.nThawing = 0.5;  // a shading cover halves the thaw: permafrost
  EXPECT_NEAR(TemperatureAtTopOfPermafrost(input, 1.3, 1.3), (500.0 - 825.0) / 365.0, 1e-12);
}

TEST(SoilHeatPermafrost, ProfilesAboveAndBelowZeroTtop) {
  // Eight layers of 0.25 m: k1 = 4 (1 m), r = 1; theta 0.3, phi 0.45.
  HeatColumnFixture column(HeatSoil{0.45, 0.0, 0.58}, UniformLayers(8, 0.25), 0.3);
  const double thawed = Conductivity(0.45, 0.3, 0.58, 0.5562);
  const double frozen = Conductivity(0.45, 0.3, 0.58, 2.33);
  const struct {
    const char* name;
    double thawing, freezing;
  } cases[] = {{"warm: no permafrost", 2000.0, 500.0}, {"cold: permafrost", 1000.0, 825.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PermafrostInput input;
    input.meanAnnualTemperature = 0.479;
    input.thawingDegreeDays = c.thawing;
    input.freezingDegreeDays = c.freezing;
    std::vector<double> t(9, -99.0);
    const double ttop = PermafrostProfile(column.Soil(), column.Factors(), column.Theta(), column.Z(), input, t);
    const double expected = (thawed * c.thawing - frozen * c.freezing) / (frozen * 365.0);
    EXPECT_NEAR(ttop, expected, 1e-12 * std::fabs(expected) + 1e-14);
    if (ttop >= 0.0) {
      EXPECT_EQ(t[1], 0.479);
      for (int j = 2; j <= 8; ++j) EXPECT_NEAR(t[j] - t[j - 1], 0.25 * 0.06 / thawed, 1e-12);
    } else {
      EXPECT_EQ(t[4], ttop);
      for (int j = 5; j <= 8; ++j) EXPECT_NEAR(t[j] - t[j - 1], 0.25 * 0.06 / frozen, 1e-12);
      // Above k1 linear in the bottom elevations between MAT at the surface and TTOP.
      for (int j = 1; j <= 3; ++j) EXPECT_NEAR(t[j], 0.479 + (ttop - 0.479) * (0.25 * j) / 1.0, 1e-12);
    }
  }
}

TEST(SoilHeatPermafrost, FirstStepProfileIsLinearInTheLayerMiddles) {
  const std::vector<double> z = {10.0, 9.8, 9.5, 9.0};
  std::vector<double> t(4, 0.0);
  FirstStepProfile(z, 6.0, -4.0, t, 3);
  EXPECT_EQ(t[0], 6.0);
  EXPECT_NEAR(t[1], -3.0, 1e-12);
  EXPECT_NEAR(t[2], -0.5, 1e-12);
  EXPECT_NEAR(t[3], 3.5, 1e-12);
}

TEST(SoilHeatThawDepth, FreezingTemperatureFromTheLiquidFractionTable) {
  HeatColumnFixture column(HeatSoil{}, UniformLayers(3, 0.25), 0.4);
  SoilTableEntry& soil = column.Soil();
  for (int i = 0; i <= 1000; ++i) {
    soil.SeTable[1][i] = 1.0 - i / 100.0;  // reaches 0.5 at point 50
    soil.SeTable[2][i] = 0.4;              // below the threshold from point 1 on
    soil.SeTable[3][i] = 0.9;              // never reaches it
  }
  std::vector<double> tf(4, 0.0);
  FreezingTemperatures(soil, 0.5, tf);
  EXPECT_DOUBLE_EQ(tf[1], -0.5);
  EXPECT_DOUBLE_EQ(tf[2], -0.01);
  EXPECT_DOUBLE_EQ(tf[3], -10.0);
  EXPECT_EQ(tf[0], tf[1]);
}

TEST(SoilHeatThawDepth, ThawDepthAndFrozenSaturatedThickness) {
  const std::vector<double> z = {100.0, 99.75, 99.5, 99.25, 99.0};
  const std::vector<double> tf(5, -0.5);
  const struct {
    const char* name;
    std::vector<double> t;
    double lower;
    int groundwaterLayer;
    double thaw, frozen;
  } cases[] = {
      // T crosses -0.5 half-way between the middles of layers 2 and 3
      {"front in the profile", {0.0, 3.0, 1.0, -2.0, -3.0}, -4.0, 3, -0.5, 0.5},
      {"table below the first frozen layer", {0.0, 3.0, 1.0, -2.0, -3.0}, -4.0, 4, -0.5, 0.25},
      {"thawed to the bottom over a colder boundary", {0.0, 3.0, 2.0, 1.0, 0.5}, -1.0, 1, -1.0, 0.0},
      {"thawed to the bottom over a warm boundary", {0.0, 3.0, 2.0, 1.0, 0.5}, 0.0, 1, 0.0, 0.0},
      {"frozen throughout", {0.0, -1.0, -2.0, -3.0, -4.0}, -5.0, 1, 0.0, 1.0},
      // two fronts: the deeper one wins
      {"thawed layer between frozen ones", {0.0, -2.0, 1.0, -1.0, -3.0}, -4.0, 1, -0.5625, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double thaw = ThawDepth(c.t, tf, z, c.lower, 4);
    EXPECT_NEAR(thaw, c.thaw, 1e-12);
    EXPECT_NEAR(FrozenSaturatedThickness(c.t, tf, z, thaw, c.groundwaterLayer, 4), c.frozen, 1e-12);
  }
}

}  // namespace
}  // namespace tavrin::heat
