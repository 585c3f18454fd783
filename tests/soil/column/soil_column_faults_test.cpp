#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "soil/column/column_evapotranspiration.h"
#include "soil/column/soil_column.h"
#include "soil/column/soil_layer_operations.h"
#include "soil_column_fixture.h"

// Each fixture shows one place where the column does the sound thing.

namespace tavrin::soil_column {
namespace {

using testing::Column;
using testing::LayerArrays;
using testing::VanGenuchtenSoil;

SoilTableEntry Loam(int n = 10, double dz = 0.2, double ksat = 1e-5) {
  return VanGenuchtenSoil(n, dz, 0.45, 0.05, ksat, 2.0, 1.5);
}

void DeepRoots(Column& column, double demand) {
  LanduseLayerInput& layer = column.landuse[1];
  layer.present = true;
  layer.potentialTranspiration = demand;
  layer.rootDepth = 10.0;
  layer.vegetationCover = 1.0;
  layer.uptake.hReduDry = 100.0;
  layer.uptake.tReduWet = 1.0;
  layer.uptake.limitReduWet = 1.0;
}

// Roots below the table draw from the table layer downward; once the
// search has passed the deepest root layer it takes nothing more (it never
// reads past the profile).
TEST(SoilColumnFaults, RootSearchBelowTheTableStopsAtTheDeepestRootLayer) {
  Column column(Loam(4), 1);
  column.Equilibrium(3);
  const double fieldCapacity = column.soil.GetTheta(1, 3.45);
  for (int k = 2; k <= 4; ++k) column.theta[k] = fieldCapacity + 0.002;
  DeepRoots(column, 50.0);
  LayerArrays a(column);
  std::vector<double> demand = {0.0, 50.0};
  std::vector<double> transpiration = {0.0, 0.0};
  std::vector<double> ET(5, 0.0), ES(5, 0.0);
  const double before = column.Water();
  const EvapotranspirationTaken taken =
      ExtractColumnEvapotranspiration(a.c, column.in, demand.data(), 0.0, 3600.0, 3.6e6, 2, column.theta.data(),
                                      ET.data(), ES.data(), transpiration.data(), column.scratch);
  for (int k = 3; k <= 4; ++k) EXPECT_NEAR(column.theta[k], fieldCapacity, 1e-12) << k;
  EXPECT_NEAR(before - column.Water(), taken.fromLayers + taken.soilEvaporation, 1e-9);
  EXPECT_NEAR(transpiration[1], taken.fromLayers, 1e-12);
  EXPECT_LT(transpiration[1], 50.0);
}

// Silting-up runoff is held per model step: S sub-steps pass it on once.
TEST(SoilColumnFaults, SiltingUpRunoffIsSpreadOverTheSubSteps) {
  for (const int method : {2, 3}) {
    SCOPED_TRACE(::testing::Message() << "method " << method);
    Column column(Loam());
    column.Equilibrium(6);
    column.settings.method = method;
    column.settings.subSteps = 4;
    column.settings.minDynamicStep = 60.0;
    column.in.waterInput = 1.0;  // keeps the dynamic step count above 1
    column.in.siltingUp = SiltingUpGrid::kDirectRunoff;
    column.in.siltingUpRunoff = 8.0;
    double direct = 0.0;
    double excess = 0.0;
    for (int sub = 0; sub < 4; ++sub) {
      const SoilColumnResult r = column.Step();
      direct += r.directflow;
      excess += r.infiltrationExcess;
    }
    EXPECT_NEAR(direct - excess, 8.0, 1e-9);
  }
}

// Surface routing refills SurfStorSiltingUp before every sub-step with what
// it left on the surface: each sub-step takes the whole grid (S W would
// lose (S - 1) / S of it); without surface routing the grid is a model
// step's water, spread over the S sub-steps.
TEST(SoilColumnFaults, SurfaceStorageOfSurfaceRoutingIsTakenWholeInEachSubStep) {
  const struct {
    bool surfaceRouting;
    double taken;  // per sub-step [mm]
  } cases[] = {{true, 8.0}, {false, 2.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "surface routing " << c.surfaceRouting);
    Column column(Loam());
    column.Equilibrium(6);
    column.settings.subSteps = 4;
    column.settings.surfaceRoutingActive = c.surfaceRouting;
    column.in.siltingUp = SiltingUpGrid::kSurfaceStorage;
    column.in.siltingUpRunoff = 8.0;
    const SoilColumnResult r = column.Step();
    EXPECT_NEAR(r.balance.siltingUpInput, c.taken, 1e-9);
  }
}

// With a pond, what infiltrated or entered the macropores does not run off
// again, and water returned from below is kept.
TEST(SoilColumnFaults, PondOverflowIsTheSurfaceWaterLeftAfterInfiltration) {
  Column column(Loam(10, 0.2, 1e-7));
  column.Equilibrium(6);
  column.in.hasPond = true;
  column.in.maxPondingStorage = 5.0;
  column.in.waterInput = 100.0;
  const SoilColumnResult r = column.Step();
  EXPECT_GT(r.totalInfiltration, 0.5);
  EXPECT_NEAR(column.state.pondingStorage, 5.0, 1e-12);
  EXPECT_NEAR(r.directflow, 100.0 - r.totalInfiltration - 5.0, 1e-9);

  // A column filled from below gives its surplus to the pond.
  Column full(Loam(10, 0.2, 1e-6));
  full.Equilibrium(6);
  full.in.hasPond = true;
  full.in.maxPondingStorage = 500.0;
  full.settings.groundwaterActive = true;
  full.in.baseflowGrid = -1e-4;  // 360 mm in the hour, more than the pore room
  const SoilColumnResult f = full.Step();
  EXPECT_GT(f.balance.surfaceReturn, 0.0);
  EXPECT_NEAR(full.state.pondingStorage, f.balance.surfaceReturn, 1e-9);
  EXPECT_NEAR(f.directflow, 0.0, 1e-12);
}

// MeanThetaInRootZone is the suction of the mean water content of the root
// zone, read in the retention curve of layer 1.
TEST(SoilColumnFaults, MeanThetaInRootZoneIsTheSuctionOfTheMeanContent) {
  const struct { double theta; } cases[] = {{0.30}, {0.10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "theta " << c.theta);
    Column column(Loam(), 1);
    for (int k = 1; k <= 10; ++k) {
      column.theta[k] = c.theta;
      column.h[k] = column.Mid(k) - column.soil.GetSuction(k, c.theta);
    }
    column.state.groundwaterLevel = 10;
    column.state.groundwaterDistance = -2.0;
    column.state.thetaInTableLayer = c.theta;
    LanduseLayerInput& layer = column.landuse[1];
    layer.present = true;
    layer.rootDepth = 0.6;
    layer.vegetationCover = 0.5;
    const SoilColumnResult r = column.Step();
    // Van Genuchten: s = ((Se^(-1/m) - 1)^(1/n)) / alpha.
    const double se = (r.meanRootZoneContent - 0.05) / 0.40;
    const double closedForm = std::pow(std::pow(se, -3.0) - 1.0, 1.0 / 1.5) / 2.0;
    EXPECT_NEAR(r.meanRootZoneContent, c.theta, 1e-3);
    EXPECT_NEAR(r.meanRootZoneSuction, closedForm, 0.15 * closedForm);
    EXPECT_DOUBLE_EQ(r.meanRootZoneSuction, column.soil.GetSuction(1, r.meanRootZoneContent));
  }
}

// The baseflow of a sub-step is the water the inner steps withdrew.
TEST(SoilColumnFaults, BaseflowOfTheSubStepIsTheWaterWithdrawn) {
  // Q0 2 mm per step, kelsqlat 5 m, table 1 m deep, S = 2: 2 exp(-0.2) / 2 mm.
  Column column(Loam());
  column.Equilibrium(6);
  column.settings.subSteps = 2;
  column.in.Q0 = 2.0;
  column.in.inverseKelsqlat = 1.0 / 5.0;
  const SoilColumnResult r = column.Step();
  EXPECT_NEAR(r.baseflow, 2.0 * std::exp(-0.2) / 2.0, 1e-9);
  EXPECT_NEAR(r.baseflow, r.balance.withdrawn, 1e-12);

  // A column that cannot give the baseflow books what it gave.
  Column dry(Loam(10, 0.2, 1e-4));
  const double fieldCapacity = dry.soil.GetTheta(1, 3.45);
  for (int k = 1; k <= 10; ++k) dry.theta[k] = fieldCapacity + 1e-4;
  dry.state.groundwaterLevel = 10;
  dry.state.groundwaterDistance = -1.9;
  dry.state.thetaInTableLayer = fieldCapacity;
  dry.settings.method = 3;
  dry.settings.minDynamicStep = 60.0;
  dry.in.waterInput = 0.01;
  dry.in.Q0 = 50.0;
  const SoilColumnResult d = dry.Step();
  EXPECT_GT(d.innerSteps, 1);
  EXPECT_NEAR(d.baseflow, d.balance.withdrawn, 1e-12);
  EXPECT_LT(d.baseflow, 50.0 * std::exp(-1.9));
}

// The river loses the step-mean discharge of what the soil took, never more
// than the share of the flow the cell was given.
TEST(SoilColumnFaults, RiverInfiltrationIsBookedAsTheStepMeanDischarge) {
  const struct { double share; } cases[] = {{1.0}, {1e-5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "share " << c.share);
    Column column(Loam(40, 0.05, 1e-4));
    column.Equilibrium(21);
    column.settings.method = 3;
    column.settings.minDynamicStep = 60.0;
    column.settings.subSteps = 3;
    column.settings.groundwaterActive = true;
    column.settings.interaction = 2;
    column.in.waterInput = 3.0;
    column.in.riverDepth = 0.5;
    column.in.riverWidth = 5.0;
    column.in.kolmation = 1e-5;
    column.in.riverLinked = true;
    column.in.riverFlow = 2.0;
    column.in.riverSpeed = 0.5;
    column.in.riverShare = c.share;
    const SoilColumnResult r = column.Step();
    EXPECT_GT(r.innerSteps, 1);
    const double stepSeconds = 3600.0;
    const double cellArea = 100.0 * 100.0;
    // Routing turns the discharge into mm: value * 0.06 * dt / area_km2.
    const double routedM3 = r.riverDischarge * 0.06 * 60.0 / (cellArea * 1e-6) * 1e-3 * cellArea;
    EXPECT_NEAR(routedM3, r.riverInfiltration * 1e-3 * cellArea, 1e-9);
    EXPECT_NEAR(routedM3 / stepSeconds, r.riverDischarge, 1e-15);
    EXPECT_LE(r.riverDischarge, c.share * (1.0 + 1e-12));
  }
}

// A drained cell whose drain distance is not positive drains nothing.
TEST(SoilColumnFaults, DrainWithoutAPositiveDistanceDrainsNothing) {
  const struct {
    double distance;
    bool drains;
  } cases[] = {{10.0, true}, {0.0, false}, {-5.0, false}, {-9999.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "distance " << c.distance);
    Column column(Loam(6));
    column.Equilibrium(4);
    for (int k = 1; k <= 3; ++k) column.theta[k] = 0.42;
    LayerArrays a(column);
    for (int k = 1; k <= 6; ++k) column.h[k] = column.Mid(k) - column.soil.GetSuction(k, column.theta[k]);
    LayerFluxCell cell;
    cell.groundwaterLayer = 3;
    cell.drainageLevel = 2;
    cell.drainageDistance = c.distance;
    cell.cellSize = 100.0;
    double q0 = 0.0;
    LayerFluxTotals totals;
    ComputeLayerFluxes(a.c, cell, q0, 3600.0, totals);
    EXPECT_TRUE(std::isfinite(totals.drainage));
    EXPECT_EQ(totals.drainage > 0.0, c.drains);
    EXPECT_GE(a.L[2], 0.0);
    EXPECT_TRUE(std::isfinite(a.L[2]));
  }
}

// A stored groundwater_level of 0 (no layer marked by the initial scan)
// stands for the table in the bottom layer: the dynamic step counts the
// layers above it as for the level n, and the whole sub-step agrees.
TEST(SoilColumnFaults, DynamicStepReadsAStoredLevelOfZeroAsTheBottomLayer) {
  const int n = 20;
  const auto run = [&](double storedLevel) {
    Column column(Loam(n, 0.05, 1e-4));
    column.Equilibrium(n);  // the wet layers just above the table set the step
    column.state.groundwaterLevel = storedLevel;
    column.settings.method = 3;
    column.settings.minDynamicStep = 1.0;
    const SoilColumnResult r = column.Step();
    return std::pair{r, column.theta};
  };
  const auto [bottom, bottomTheta] = run(n);
  EXPECT_GT(bottom.innerSteps, 4);  // layer 19 near saturation: 0.05 m / 1e-4 m/s against 3600 s
  for (const double stored : {0.0, 0.6}) {
    SCOPED_TRACE(::testing::Message() << "stored level " << stored);
    const auto [r, theta] = run(stored);
    EXPECT_EQ(r.innerSteps, bottom.innerSteps);
    EXPECT_EQ(theta, bottomTheta);
  }
}

// A table layer that the baseflow has drained to little more than its
// content at 3.45 m suction, under a wet profile and above saturated
// layers: the rain drains into its free pores instead of perching above
// it and running off while the column still has room.
TEST(SoilColumnFaults, DrainedTableLayerUnderAWetProfileTakesTheRain) {
  for (const int method : {2, 3}) {
    SCOPED_TRACE(::testing::Message() << "method " << method);
    // Loam after Carsel and Parrish (1988), ten layers of 0.15 m.
    Column column(VanGenuchtenSoil(10, 0.15, 0.43, 0.078, 0.2496 / 86400.0, 3.6, 1.56));
    column.settings.stepMinutes = 1440.0;
    column.settings.method = method;
    column.settings.minDynamicStep = 3600.0;
    const int G = 6;
    const double fieldCapacity = column.soil.GetTheta(G, 3.45);
    for (int k = 1; k <= column.n; ++k) {
      column.theta[k] = k < G ? column.soil.GetTheta(k, 0.05) : (k == G ? 0.20 : 0.43);
      column.h[k] = column.Mid(k) - column.soil.GetSuction(k, column.theta[k]);
    }
    // The table where the column's own tracking puts it for that content.
    const double table = column.z[G] + (0.20 - fieldCapacity) * 0.15 / (0.43 - fieldCapacity);
    column.state.groundwaterLevel = G;
    column.state.groundwaterDistance = table - column.z[0];
    column.state.thetaInTableLayer = fieldCapacity;
    column.in.Q0 = 1.0;
    column.in.inverseKelsqlat = 1.0;
    double room = 0.0;
    for (int k = 1; k <= column.n; ++k) room += (0.43 - column.theta[k]) * 150.0;
    const double rain = 10.0;
    const int days = 3;
    ASSERT_GT(room, 1.3 * rain * days);  // [mm]
    const double before = column.Water();
    double excess = 0.0;
    double baseflow = 0.0;
    for (int day = 0; day < days; ++day) {
      column.in.waterInput = rain;
      const SoilColumnResult r = column.Step();
      excess += r.infiltrationExcess;
      baseflow += r.baseflow;
    }
    EXPECT_LT(excess, 1e-9);
    EXPECT_GT(column.theta[G], 0.20 + 0.1);
    EXPECT_NEAR(column.Water() - before, rain * days - excess - baseflow, 1e-9);
  }
}

}  // namespace
}  // namespace tavrin::soil_column
