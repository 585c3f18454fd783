#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "soil/heat/heat_column_fixture.h"
#include "soil/heat/soil_heat_step.h"

// Heat carried by the soil water (method 12 and above): the steady profile
// of Bredehoeft and Papadopulos (1965) under a uniform vertical flux, the
// bounds that upwind differencing keeps, and the balance with the heat the
// water brings in.

namespace tavrin::heat {
namespace {

using testing::HeatColumnFixture;
using testing::HeatSoil;
using testing::UniformLayers;

constexpr double kWaterCapacity = 4.187e6;  // [J/(m3 K)]

HeatSoil QuartzSoil() {
  HeatSoil soil;
  soil.porosity = 0.4;
  soil.solidConductivity = 2.0;  // lambda 1.1987 W/(m K) saturated
  return soil;
}

HeatSettings Convection() {
  HeatSettings settings;
  settings.method = 12;
  return settings;
}

TEST(SoilHeatConvection, UpwardFluxGivesTheBredehoeftPapadopulosProfile) {
  // Steady upward flux q through L = 1 m, 15 deg C below, 5 at the surface:
  //   T(y) = 15 - 10 (exp(beta y / L) - 1) / (exp(beta) - 1),  beta = c_w q L / lambda
  // y the height above the bottom. Upwind differencing adds a numerical
  // diffusion that falls with the layer thickness.
  const double q = 1e-6;
  const double lambda = 1.1987;
  const double beta = kWaterCapacity * q * 1.0 / lambda;
  ASSERT_NEAR(beta, 3.493, 1e-3);
  auto exact = [&](double height) { return 15.0 - 10.0 * std::expm1(beta * height) / std::expm1(beta); };
  ASSERT_NEAR(exact(0.525), 13.35, 5e-3);
  const struct {
    int layers;
    double bound;
  } cases[] = {{20, 0.25}, {40, 0.13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layers);
    HeatColumnFixture column(QuartzSoil(), UniformLayers(c.layers, 1.0 / c.layers), 0.4, Convection());
    const std::vector<double> flux(static_cast<std::size_t>(c.layers) + 1, q);
    const std::vector<double> macropore(static_cast<std::size_t>(c.layers) + 1, 0.0);
    std::vector<double> t(static_cast<std::size_t>(c.layers) + 1, 10.0);
    HeatBoundary boundary;
    boundary.airTemperature = 5.0;
    boundary.lowerTemperature = 15.0;
    HeatBalance run;
    RunHeatSteps(column.Column(), column.Settings(), boundary, {flux, macropore}, 4000, 86400.0, t, column.Work(),
                 &run);
    const double simulated = column.TemperatureAt(t, 1.0 - 0.525);
    EXPECT_LT(std::fabs(simulated - exact(0.525)), c.bound) << simulated;
    // Steady: the heat conducted out at the surface is what the water
    // brought in less what it carries out (all in the balance terms).
    EXPECT_LE(std::fabs(run.Residual()), 1e-9 * run.Scale());
    for (int j = 1; j <= c.layers; ++j) {
      const double height = 1.0 - column.MiddleDepth(j);
      EXPECT_LT(std::fabs(t[j] - exact(height)), c.bound + 0.05) << "layer " << j;
    }
  }
}

TEST(SoilHeatConvection, InflowingWaterCreatesNoNewExtremes) {
  // Warm water enters from the surface and through the macropores of the
  // upper layers and drains at the bottom; every temperature stays within
  // the initial profile, the boundaries and the inflow temperature. Under
  // snow the macropore water is melt water at 0 deg C.
  const int layers = 12;
  const std::vector<double> initial = {0.0, 2.0, 7.0, 3.0, 8.0, 2.5, 6.0, 4.0, 5.0, 3.5, 4.5, 4.0, 6.5};
  for (bool snow : {false, true}) {
    SCOPED_TRACE(snow ? "under snow" : "snow free");
    HeatColumnFixture column(HeatSoil{0.45, 0.05, 0.58}, UniformLayers(layers, 0.05), 0.3, Convection());
    std::vector<double> flux(layers + 1, -4e-6);  // downward everywhere
    std::vector<double> macropore(layers + 1, 0.0);
    macropore[2] = 2e-6;
    macropore[3] = 1e-6;
    macropore[layers] = 5e-7;
    std::vector<double> t = initial;
    HeatBoundary boundary;
    boundary.airTemperature = 18.0;
    boundary.lowerTemperature = 4.0;
    boundary.snowCover = snow;
    const double low = snow ? 0.0 : 2.0;
    const double high = 18.0;
    HeatBalance run;
    for (int step = 0; step < 400; ++step) {
      RunHeatSteps(column.Column(), column.Settings(), boundary, {flux, macropore}, 1, 900.0, t, column.Work(),
                   &run);
      for (int j = 1; j <= layers; ++j) {
        ASSERT_GE(t[j], low - 1e-12) << "step " << step << " layer " << j;
        ASSERT_LE(t[j], high + 1e-12) << "step " << step << " layer " << j;
      }
    }
    EXPECT_GT(run.convected, 0.0);
    EXPECT_LE(std::fabs(run.Residual()), 1e-9 * run.Scale());
  }
}

TEST(SoilHeatConvection, PureAdvectionMovesAWarmPulseWithoutOvershoot) {
  // A conductor-free column (lambda near 0) with a warm layer: downward
  // water carries the pulse down; the peak can only fall and no layer
  // becomes colder than the cold water or warmer than the pulse.
  HeatSoil soil = QuartzSoil();
  soil.solidConductivity = 1e-12;
  HeatSettings settings = Convection();
  settings.lamWater = 1e-12;
  HeatColumnFixture column(soil, UniformLayers(30, 0.02), 0.4, settings);
  std::vector<double> flux(31, -2e-6);
  std::vector<double> macropore(31, 0.0);
  std::vector<double> t(31, 1.0);
  t[5] = 11.0;
  HeatBoundary boundary;
  boundary.airTemperature = 1.0;
  boundary.lowerTemperature = 1.0;
  double peak = 11.0;
  int peakLayer = 5;
  for (int step = 0; step < 60; ++step) {
    RunHeatSteps(column.Column(), settings, boundary, {flux, macropore}, 1, 600.0, t, column.Work(), nullptr);
    const auto top = std::max_element(t.begin() + 1, t.end());
    EXPECT_LE(*top, peak + 1e-12);
    EXPECT_GE(*std::min_element(t.begin() + 1, t.end()), 1.0 - 1e-12);
    peak = *top;
    peakLayer = static_cast<int>(top - t.begin());
  }
  // 60 x 600 s x 2e-6 m/s of water through theta-filled 2 cm layers: the
  // peak has moved down.
  EXPECT_GT(peakLayer, 5);
  EXPECT_LT(peak, 11.0);
}

}  // namespace
}  // namespace tavrin::heat
