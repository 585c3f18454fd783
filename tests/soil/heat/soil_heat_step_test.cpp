#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "soil/heat/heat_column_fixture.h"
#include "soil/heat/soil_heat_step.h"

// The heat steps of one water step: a run of several heat steps in one call
// (which reuses what does not change within the water step, the eliminated
// matrix among it) gives the very bits of the same steps made one call at a
// time, each of which starts afresh. Without a balance an implicit run makes
// each next step's properties in the back substitution of the step before;
// with one, in a pass of their own: both give the same bits.

namespace tavrin::heat {
namespace {

using testing::HeatColumnFixture;
using testing::HeatSoil;
using testing::UniformLayers;

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

struct StepsCase {
  std::string name;
  int method;                   // 11 conduction, 12 with the heat of the water
  double airTemperature;        // [deg C]
  std::vector<double> initial;  // T[0..n] [deg C]
  bool macropores;              // macropore inflow, into the deepest layer too
  double stepLength = 900.0;    // [s]
};

TEST(SoilHeatSteps, StepsOfOneCallEqualSingleSteps) {
  const std::vector<double> thawed = {0.0, 6.0, 7.0, 5.5, 8.0, 7.5, 6.0, 9.0, 8.5, 8.0, 9.5, 9.0, 10.0};
  const std::vector<double> freezing = {0.0, -0.5, -0.2, 0.1, 0.4, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0};
  const std::vector<double> thawing = {0.0, -3.0, 0.3, 0.8, 1.5, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 8.5};
  const std::vector<StepsCase> cases = {
      {"conduction, thawed column (the matrix stays)", 11, 12.0, thawed, false},
      {"conduction, top layers freezing (the matrix changes)", 11, -15.0, freezing, false},
      // daily steps: a layer thaws or freezes within one step, across the
      // whole freezing range, so the properties of the step before do not serve
      {"conduction, the frozen top layer thawing", 11, 25.0, thawing, false, 86400.0},
      {"conduction, the thawed column freezing from the top", 11, -25.0, thawed, false, 86400.0},
      {"convection with macropores, thawed column", 12, 14.0, thawed, true},
      {"convection with macropores, freezing", 12, -10.0, freezing, true},
  };
  const int layers = 12;
  const int steps = 40;
  for (const StepsCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeatSettings settings;
    settings.method = c.method;
    HeatColumnFixture together(HeatSoil{0.45, 0.05, 0.58}, UniformLayers(layers, 0.1), 0.3, settings);
    HeatColumnFixture single(HeatSoil{0.45, 0.05, 0.58}, UniformLayers(layers, 0.1), 0.3, settings);
    std::vector<double> flux(layers + 1, -3e-7);
    flux[layers] = 2e-7;  // water from below the column
    std::vector<double> macropore(layers + 1, 0.0);
    if (c.macropores) macropore[1] = macropore[2] = macropore[layers] = 4e-7;
    HeatBoundary boundary;
    boundary.airTemperature = c.airTemperature;
    boundary.lowerTemperature = 9.0;
    std::vector<double> t = c.initial;
    std::vector<double> u = c.initial;
    HeatBalance runTogether;
    HeatBalance runSingle;
    RunHeatSteps(together.Column(), together.Settings(), boundary, {flux, macropore}, steps, c.stepLength, t,
                 together.Work(), &runTogether);
    for (int step = 0; step < steps; ++step) {
      RunHeatSteps(single.Column(), single.Settings(), boundary, {flux, macropore}, 1, c.stepLength, u, single.Work(),
                   &runSingle);
    }
    for (int j = 1; j <= layers; ++j) {
      EXPECT_TRUE(SameBits(t[j], u[j])) << "layer " << j << ": " << t[j] << " against " << u[j];
      EXPECT_NE(t[j], c.initial[j]) << "layer " << j << " did not change";
    }
    // The same run without a balance, as the soil column makes it, on a
    // third set of work arrays: every step but the last makes its
    // successor's properties in its substitution.
    HeatColumnFixture unbalanced(HeatSoil{0.45, 0.05, 0.58}, UniformLayers(layers, 0.1), 0.3, settings);
    std::vector<double> v = c.initial;
    RunHeatSteps(unbalanced.Column(), unbalanced.Settings(), boundary, {flux, macropore}, steps, c.stepLength, v,
                 unbalanced.Work(), nullptr);
    EXPECT_EQ(unbalanced.Work().PropertiesInSubstitution(), steps - 1);
    EXPECT_EQ(together.Work().PropertiesInSubstitution(), 0);
    for (int j = 1; j <= layers; ++j) {
      EXPECT_TRUE(SameBits(v[j], u[j])) << "without a balance, layer " << j << ": " << v[j] << " against " << u[j];
    }
    // The liquid fraction the run leaves (the water iteration's next one)
    // is that of the properties of the last step.
    for (int j = 1; j <= layers; ++j) {
      EXPECT_TRUE(SameBits(unbalanced.Work().Liquid()[j], single.Work().Liquid()[j])) << "liquid fraction, layer " << j;
    }
    EXPECT_TRUE(SameBits(runTogether.stored, runSingle.stored));
    EXPECT_TRUE(SameBits(runTogether.surface, runSingle.surface));
    EXPECT_TRUE(SameBits(runTogether.bottom, runSingle.bottom));
    EXPECT_TRUE(SameBits(runTogether.convected, runSingle.convected));
    EXPECT_LE(std::fabs(runTogether.Residual()), 1e-9 * runTogether.Scale());
  }
}

}  // namespace
}  // namespace tavrin::heat
