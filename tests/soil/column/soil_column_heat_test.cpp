#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "soil/column/soil_column.h"
#include "soil/column/soil_column_heat.h"
#include "soil/heat/soil_heat_properties.h"
#include "soil_column_fixture.h"

// The heat of the soil column in its sub-step: the probe's heat step count
// combined with the inner water steps, the energy balance of the heat
// steps on the solved water, the liquid fraction of frozen water that
// holds the water back, the thaw depth and frozen saturated thickness
// after the inner steps, and the dump observer that changes nothing.

namespace tavrin::soil_column {
namespace {

using testing::Column;
using testing::VanGenuchtenSoil;

constexpr int kLayers = 10;
constexpr double kThickness = 0.1;  // [m]

// A sand whose freezing curve is steep (97 % frozen at -0.5 deg C).
SoilTableEntry Sand(double ksat) {
  SoilTableEntry soil = VanGenuchtenSoil(kLayers, kThickness, 0.4, 0.05, ksat, 14.5, 2.68);
  const std::size_t size = kLayers + 1;
  soil.DryHeatCapacity.assign(size, -1.0);
  soil.DryDensity.assign(size, -1.0);
  soil.DryThermalConduct.assign(size, -1.0);
  soil.CapacityIntervals = 1000;
  return soil;
}

// A column with its temperatures and heat, one sub-step of one hour.
struct HeatedColumn {
  explicit HeatedColumn(int method, double ksat = 1e-5, double longestStep = 1800.0) : column(Sand(ksat)) {
    settings.method = method;
    settings.longestStep = longestStep;
    heat::ApplyThermalDefaults(column.soil, settings);
    factors = heat::MakeConductivityFactors(column.soil, settings);
    column.settings.method = 2;
    column.settings.subSteps = 1;
    column.settings.stepMinutes = 60.0;
    column.Equilibrium(6);
    temperature.assign(kLayers + 1, 0.0);
    heat.settings = &settings;
    heat.factors = &factors;
    heat.temperature = temperature.data();
    heat.scratch = &scratch;
    column.state.heat = &heat;
  }
  // Every level at t, the air at air, the lower boundary at low.
  void Temperatures(double t, double air, double low) {
    temperature.assign(kLayers + 1, t);
    heat.temperature = temperature.data();
    heat.boundary.airTemperature = air;
    heat.boundary.lowerTemperature = low;
  }

  Column column;
  heat::HeatSettings settings;
  heat::ConductivityFactors factors;
  ColumnHeatScratch scratch{kLayers};
  std::vector<double> temperature;
  ColumnHeat heat;
};

// M from the probe against W water steps, as the column combines them:
// M > 2 W raises the heat count to (floor(M / W) + 1) W with H = M' / W per
// water step, otherwise W becomes max(W, M) with one heat step each. With
// the soil at the air's temperature the probe moves nothing, so M is set
// by the longest heat step alone: ceil(3600 s / longest).
struct StepCountCase {
  int method;
  double ksat;         // method 3: dz / ksat = 1500 s gives W = ceil(3600 / 1500) = 3
  double longestStep;  // [s]
  int M, W, H;
};

TEST(SoilColumnHeat, CombinesTheProbesHeatStepsWithTheWaterSteps) {
  const StepCountCase cases[] = {
      {2, 1e-5, 1800.0, 2, 2, 1},          // M = 2: two inner steps of one heat step
      {2, 1e-5, 1200.0, 3, 1, 4},          // M = 3 > 2: M' = (3 + 1) 1 = 4 heat steps in one water step
      {3, 0.1 / 1500.0, 515.0, 7, 3, 3},   // M = 7 > 6: M' = (2 + 1) 3 = 9, H = 3
      {3, 0.1 / 1500.0, 720.0, 5, 5, 1},   // M = 5 <= 6: W = 5, H = 1
  };
  for (const StepCountCase& c : cases) {
    HeatedColumn hc(11, c.ksat, c.longestStep);
    hc.column.settings.method = c.method;
    hc.column.in.waterInput = 1.0;  // kr = 1 in the dynamic step
    hc.Temperatures(5.0, 5.0, 5.0);
    const SoilColumnResult r = hc.column.Step();
    EXPECT_EQ(hc.heat.probeCount, c.M) << c.longestStep;
    EXPECT_EQ(r.innerSteps, c.W) << c.longestStep;
    EXPECT_EQ(hc.heat.stepsPerInnerStep, c.H) << c.longestStep;
    EXPECT_DOUBLE_EQ(hc.heat.stepLength, 3600.0 / (c.W * c.H)) << c.longestStep;
  }
}

// Warm air over a cool, wetted soil: the heat stored in the column changes
// by exactly what entered through its surface and bottom, what the water
// carried and what the explicit limiter took, in every sub-step and over
// the run.
TEST(SoilColumnHeat, EnergyClosesPerSubStepAndPerRun) {
  for (int method : {1, 11, 12}) {
    HeatedColumn hc(method);
    hc.Temperatures(5.0, 15.0, 8.0);
    heat::HeatBalance run;
    for (int step = 0; step < 6; ++step) {
      hc.column.in.waterInput = step % 2 == 0 ? 8.0 : 0.0;
      heat::HeatBalance balance;
      hc.heat.balance = &balance;
      hc.column.Step();
      EXPECT_GT(balance.surface, 0.0) << method;
      EXPECT_LT(std::fabs(balance.Residual()), 1e-9 * balance.Scale()) << method << " step " << step;
      run.Add(balance);
    }
    EXPECT_LT(std::fabs(run.Residual()), 1e-9 * run.Scale()) << method;
    if (method == 12) {
      EXPECT_NE(run.convected, 0.0);
    }
    EXPECT_GT(hc.temperature[1], 5.0) << method;
    EXPECT_LT(hc.temperature[1], 15.0) << method;
  }
}

// Above 0 deg C every layer is liquid: the water moves exactly as without
// heat transfer (one heat step per sub-step keeps the inner steps).
TEST(SoilColumnHeat, AboveFreezingTheWaterMovesAsWithoutHeat) {
  HeatedColumn heated(11, 1e-5, 3600.0);
  heated.settings.shortestStep = 3600.0;  // no change of the top layer asks for more steps
  heated.Temperatures(10.0, 10.0, 10.0);
  Column plain(heated.column.soil);
  plain.settings = heated.column.settings;
  plain.Equilibrium(6);
  for (int step = 0; step < 3; ++step) {
    heated.column.in.waterInput = plain.in.waterInput = 12.0;
    const SoilColumnResult a = heated.column.Step();
    const SoilColumnResult b = plain.Step();
    EXPECT_EQ(heated.heat.probeCount, 1);
    EXPECT_EQ(a.totalInfiltration, b.totalInfiltration);
    EXPECT_EQ(a.recharge, b.recharge);
    EXPECT_EQ(a.directflow, b.directflow);
    EXPECT_EQ(heated.column.theta, plain.theta);
    EXPECT_EQ(heated.column.q, plain.q);
  }
}

// Frozen water is no liquid: rain on a column at -5 deg C stays in the top
// layer, which conducts almost nothing, where the thawed column passes it
// on to the layers below.
TEST(SoilColumnHeat, FrozenSoilHoldsTheWaterBack) {
  auto below = [](const Column& c) {
    double sum = 0.0;
    for (int k = 2; k <= kLayers; ++k) sum += c.theta[k] * kThickness;
    return 1000.0 * sum;
  };
  HeatedColumn thawed(11, 1e-4);
  thawed.Temperatures(5.0, 5.0, 5.0);
  HeatedColumn frozen(11, 1e-4);
  frozen.Temperatures(-5.0, -5.0, -5.0);
  thawed.column.in.waterInput = frozen.column.in.waterInput = 60.0;
  const double thawedBefore = below(thawed.column);
  const double frozenBefore = below(frozen.column);
  thawed.column.Step();
  frozen.column.Step();
  EXPECT_LT(frozen.scratch.work.Liquid()[1], 0.1);
  EXPECT_EQ(thawed.scratch.work.Liquid()[1], 1.0);
  const double thawedGain = below(thawed.column) - thawedBefore;
  const double frozenGain = below(frozen.column) - frozenBefore;
  EXPECT_GT(thawedGain, 5.0);
  EXPECT_LT(frozenGain, 0.2 * thawedGain) << frozenGain << " " << thawedGain;
}

// Thaw depth after the inner steps: a profile thawed to the bottom over a
// colder lower boundary is thawed through (z[n] - z[0]); a profile frozen
// from layer 5 down is thawed to a depth between the middles of layers 4
// and 5, and with the groundwater model its frozen layers from the table's
// layer down are the frozen saturated thickness (the table at the top of
// layer 6 lies in layer G = 5: layers 5 to 10).
TEST(SoilColumnHeat, ThawDepthAndFrozenSaturatedThickness) {
  HeatedColumn through(11);
  through.Temperatures(10.0, 10.0, -5.0);
  through.column.Step();
  EXPECT_GT(through.temperature[kLayers], 0.0);
  EXPECT_DOUBLE_EQ(through.heat.thawDepth, through.column.z[kLayers] - through.column.z[0]);

  HeatedColumn partly(11);
  partly.column.settings.groundwaterActive = true;
  partly.Temperatures(-5.0, 5.0, -5.0);
  for (int k = 1; k <= 4; ++k) partly.temperature[k] = 5.0;
  partly.column.Step();
  EXPECT_GT(partly.temperature[4], 0.0);
  EXPECT_LT(partly.temperature[5], -0.5);
  EXPECT_LE(partly.heat.thawDepth, -0.35);
  EXPECT_GE(partly.heat.thawDepth, -0.45);
  EXPECT_NEAR(partly.heat.frozenSaturatedThickness, 6 * kThickness, 1e-9);
}

// The dump observer sees every inner step once before its iteration and
// once after its heat steps, and the column computes the same with it.
TEST(SoilColumnHeat, DumpObserverSeesEveryInnerStepAndChangesNothing) {
  struct Calls {
    std::vector<int> sequence;  // +i snapshot, -i check of inner step i
    int lastSteps = 0;
    bool heatSeen = true;
  };
  HeatedColumn observed(11, 1e-5, 1800.0);
  HeatedColumn plain(11, 1e-5, 1800.0);
  observed.Temperatures(2.0, 12.0, 4.0);
  plain.Temperatures(2.0, 12.0, 4.0);
  Calls calls;
  IterationObserver observer;
  observer.context = &calls;
  observer.snapshot = [](void* context, const InnerStepView& step) {
    auto& c = *static_cast<Calls*>(context);
    c.sequence.push_back(step.innerStep);
    c.lastSteps = step.innerSteps;
    c.heatSeen = c.heatSeen && step.heat != nullptr && step.dt == 1800.0;
  };
  observer.check = [](void* context, const InnerStepView& step) {
    static_cast<Calls*>(context)->sequence.push_back(-step.innerStep);
  };
  observed.column.in.waterInput = plain.column.in.waterInput = 5.0;
  observed.column.Step(observer);
  plain.column.Step();
  EXPECT_EQ(calls.sequence, (std::vector<int>{1, -1, 2, -2}));
  EXPECT_EQ(calls.lastSteps, 2);
  EXPECT_TRUE(calls.heatSeen);
  EXPECT_EQ(observed.column.theta, plain.column.theta);
  EXPECT_EQ(observed.temperature, plain.temperature);
}

}  // namespace
}  // namespace tavrin::soil_column
