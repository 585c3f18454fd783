#include "soil/heat/soil_heat_step_count.h"

#include <gtest/gtest.h>

#include <vector>

#include "soil/heat/heat_column_fixture.h"
#include "soil/heat/soil_heat_explicit.h"
#include "soil/heat/soil_heat_step.h"

// The heat step count of the probe, its combination with the inner water
// steps, the real length of a heat step and the limiter of the explicit
// scheme.

namespace tavrin::heat {
namespace {

using testing::HeatColumnFixture;
using testing::HeatSoil;
using testing::UniformLayers;

// The count by its definition: up from 1 while the condition holds.
int CountedUp(double change, double air, double top, double length, const HeatSettings& s) {
  int m = 1;
  while ((std::fabs(change) > std::fabs(0.25 * (air - top) * m) && length / m > s.shortestStep) ||
         length / m > s.longestStep) {
    ++m;
  }
  return m;
}

TEST(SoilHeatStepCount, ProbeCountsAsTheConditionCountedUpFromOne) {
  HeatSettings settings;  // 60 s .. 1800 s
  const struct {
    const char* name;
    double change, air, top, length;
    int expected;
  } cases[] = {
      {"small change, short step", 0.1, 10.0, 5.0, 1800.0, 1},
      {"step above the longest", 0.0, 10.0, 5.0, 3600.0, 2},
      {"day step, small change", 0.01, 10.0, 5.0, 86400.0, 48},
      {"change of 4 quarters", 5.0, 10.0, 5.0, 1800.0, 4},
      {"just above 4 quarters", 5.000001, 10.0, 5.0, 1800.0, 5},
      {"bounded by the shortest step", 1e6, 10.0, 5.0, 3600.0, 60},
      {"air at the top temperature", 0.3, 5.0, 5.0, 3600.0, 60},
      {"no change at the top temperature", 0.0, 5.0, 5.0, 3600.0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HeatStepCount(c.change, c.air, c.top, c.length, settings), c.expected);
    EXPECT_EQ(CountedUp(c.change, c.air, c.top, c.length, settings), c.expected);
  }
  // Tiny shortest steps do not make the count loop: the count is found, not walked.
  settings.shortestStep = 1e-3;
  EXPECT_EQ(HeatStepCount(1.0, 5.0, 5.0, 86400.0, settings), 86400000);
}

TEST(SoilHeatStepCount, HeatStepsCombineWithTheWaterSteps) {
  const struct {
    int water, heat;
    int waterSteps, heatSteps, perWaterStep;
  } cases[] = {
      {1, 1, 1, 1, 1},  // no heat transfer
      {1, 2, 2, 2, 1},  // method 2, M = 2: two inner steps with one heat step each
      {1, 3, 1, 4, 4},  // method 2, M = 3: M' = (3 + 1) 1
      {3, 7, 3, 9, 3},  // method 3: M' = (7 / 3 + 1) 3
      {3, 5, 5, 5, 1},  // method 3: W becomes M
      {4, 2, 4, 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "W " << c.water << " M " << c.heat);
    const InnerStepPlan plan = CombineWaterAndHeatSteps(c.water, c.heat, 3600.0);
    EXPECT_EQ(plan.waterSteps, c.waterSteps);
    EXPECT_EQ(plan.heatSteps, c.heatSteps);
    EXPECT_EQ(plan.heatStepsPerWaterStep, c.perWaterStep);
    EXPECT_DOUBLE_EQ(plan.waterStepLength, 3600.0 / c.waterSteps);
    EXPECT_DOUBLE_EQ(plan.heatStepLength, 3600.0 / c.heatSteps);
  }
}

TEST(SoilHeatStepCount, ProbeOfAColumnGivesTheCountOfItsTopLayerChange) {
  HeatSettings settings;
  settings.method = 1;
  HeatColumnFixture column(HeatSoil{0.45, 0.0, 0.58}, UniformLayers(5, 0.05), 0.3, settings);
  const std::vector<double> t = {0.0, 5.0, 5.0, 5.0, 5.0, 5.0};
  HeatBoundary boundary;
  boundary.airTemperature = 15.0;
  boundary.lowerTemperature = 5.0;
  // Layer 1 gains 2 lambda / dz (15 - 5) over the probe: dT = 1800 s Q / (dz Cv).
  const double lambda = 0.0262 * 0.15 + 0.85 * std::pow(0.58, 0.55 / 0.85) * std::pow(0.5562, 0.3 / 0.85);
  const double capacity = 0.3 * 4187e3 + 1.2e6;
  const double change = 1800.0 * 2.0 * lambda / 0.05 * 10.0 / (0.05 * capacity);
  const int m = ProbeHeatStepCount(column.Column(), settings, boundary, t, 1800.0, column.Work());
  EXPECT_EQ(m, CountedUp(change, 15.0, 5.0, 1800.0, settings));
  EXPECT_EQ(m, static_cast<int>(std::ceil(change / 2.5)));
}

TEST(SoilHeatExplicit, TemperatureChangeUsesTheRealStepLength) {
  // A step of 0.5 s moves half the heat of 1 s, 1.9 s moves 1.9 times it.
  const std::vector<double> flux = {-20.0, 5.0};
  const std::vector<double> dz = {0.0, 0.1};
  const std::vector<double> capacity = {0.0, 2e6};
  std::vector<double> change(2, 0.0);
  TemperatureChange(change, flux, dz, capacity, 1.0, 1);
  const double perSecond = 25.0 / (0.1 * 2e6);
  EXPECT_DOUBLE_EQ(change[1], perSecond);
  for (double step : {0.5, 1.9, 0.01}) {
    TemperatureChange(change, flux, dz, capacity, step, 1);
    EXPECT_DOUBLE_EQ(change[1], step * perSecond) << step;
  }
}

TEST(SoilHeatExplicit, LimiterBoundsALayerByTheNeighboursTheHeatCameFrom) {
  // Three layers, old temperatures 4, 10, 6; T_air 1, T_low 8. The middle
  // layer's bound for each direction of its two boundary fluxes.
  const std::vector<double> old = {0.0, 4.0, 10.0, 6.0};
  const struct {
    const char* name;
    double top, bottom;  // Q[1], Q[2] (positive upward)
    double change;       // dT of layer 2
    double expected;
  } cases[] = {
      {"heat moving up: not above the layer below", 1.0, 1.0, 5.0, 6.0},
      {"losing both ways: not below the colder neighbour", 1.0, -1.0, -9.0, 4.0},
      {"losing both ways, small change kept", 1.0, -1.0, -1.0, 9.0},
      {"gaining both ways: not above the warmer neighbour", -1.0, 1.0, 3.0, 6.0},
      {"heat moving down: not above the layer above", -1.0, -1.0, -2.0, 4.0},
      {"heat moving down, small change kept", -1.0, -1.0, -7.0, 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> t = old;
    const std::vector<double> flux = {0.0, c.top, c.bottom, 0.0};
    const std::vector<double> change = {0.0, 0.0, c.change, 0.0};
    ApplyTemperatureChange(t, old, change, flux, true, 8.0, 1.0, 3);
    EXPECT_EQ(t[2], c.expected);
    std::vector<double> free = old;
    ApplyTemperatureChange(free, old, change, flux, false, 8.0, 1.0, 3);
    EXPECT_EQ(free[2], old[2] + c.change);
  }
  // The top layer's neighbour above is the air itself, the deepest layer's
  // below is T_low.
  std::vector<double> t = old;
  const std::vector<double> change = {0.0, 5.0, 0.0, 4.0};
  const std::vector<double> flux = {-1.0, -1.0, 1.0, 1.0};
  ApplyTemperatureChange(t, old, change, flux, true, 8.0, 1.0, 3);
  EXPECT_EQ(t[1], 1.0);
  EXPECT_EQ(t[3], 8.0);
}

TEST(SoilHeatExplicit, BalanceBooksWhatTheLimiterTookOrAdded) {
  // A step far beyond the stable length makes the limiter act; the heat it
  // takes or adds is its own term of the balance, which then closes.
  HeatSettings settings;
  settings.method = 1;
  HeatColumnFixture column(HeatSoil{0.45, 0.0, 0.58}, UniformLayers(6, 0.02), 0.3, settings);
  std::vector<double> t = {0.0, 12.0, 2.0, 9.0, 3.0, 8.0, 4.0};
  HeatBoundary boundary;
  boundary.airTemperature = 20.0;
  boundary.lowerTemperature = 0.0;
  HeatBalance balance;
  RunHeatSteps(column.Column(), settings, boundary, {}, 1, 86400.0, t, column.Work(), &balance);
  EXPECT_NE(balance.limiter, 0.0);
  EXPECT_LE(std::fabs(balance.Residual()), 1e-12 * balance.Scale());
  // Without the limiter term the step would not close.
  EXPECT_GT(std::fabs(balance.stored - balance.surface - balance.bottom), 1e3 * 1e-12 * balance.Scale());
}

}  // namespace
}  // namespace tavrin::heat
