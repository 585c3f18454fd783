/*
 * Drives a single soil column through many time steps and checks that storage changes match the
 * booked flows. For each entry of Configurations the test builds a fresh column, applies the
 * common settings and then the entry's own, and hands it to RunColumn, which sets the weather,
 * calls Step for each sub-step and gathers closure errors and summed flows in RunTotals. The last
 * test leaves this loop and checks that pumping stops at the water the layers can give.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "soil/column/soil_column.h"
#include "soil_column_fixture.h"

// The column's water balance closes to round-off per sub-step and per run,
// in the profile and at the surface, for every configuration of inputs and
// exchanges, with fixed and with dynamic inner steps.

namespace tavrin::soil_column {
namespace {

using testing::Column;
using testing::VanGenuchtenSoil;

struct RunTotals {
  double profileError = 0.0;  // largest |closure error| of a sub-step [mm]
  double surfaceError = 0.0;
  double runProfileError = 0.0;  // closure error of the summed run [mm]
  double directflow = 0.0;
  double infiltration = 0.0;
  double macropores = 0.0;
  double interflow = 0.0;
  double drainage = 0.0;
  double riverIn = 0.0;
  double riverOut = 0.0;
  double fromBelow = 0.0;
  double withdrawn = 0.0;
  double pumped = 0.0;
  double extraction = 0.0;
  int innerSteps = 0;
};

// Zero when the profile's reported change equals inflow less outflow. Water pushed out at the
// surface is taken off the infiltration here and is a gain in SurfaceClosure, so the two balances
// fit together. Drainage has no term of its own: drained water closes only if one of the outflows
// already holds it.
double ProfileClosure(const SoilColumnResult& r) {
  const SoilColumnBalance& b = r.balance;
  return b.profileChange - (r.totalInfiltration - b.surfacePushedOut + r.macroporeInfiltration +
                            r.riverInfiltration + b.fromBelow - b.withdrawn - b.layerExtraction - r.interflow -
                            r.riverExfiltration);
}

// What reaches the surface must infiltrate, run off, stay in the pond or be transpired from it: 20
// mm of input with 15 infiltrated, 3 of directflow and 2 more in the pond gives 0.
double SurfaceClosure(const SoilColumnResult& r) {
  const SoilColumnBalance& b = r.balance;
  return (b.surfaceInput + b.siltingUpInput + b.surfaceReturn + b.surfacePushedOut) -
         (r.totalInfiltration + r.macroporeInfiltration + r.directflow + b.pondChange + b.pondTranspiration);
}

RunTotals RunColumn(Column& column, int steps, const std::function<void(Column&, int)>& forcing) {
  RunTotals t;
  const double water0 = column.Water();
  double flows = 0.0;
  for (int step = 0; step < steps; ++step) {
    forcing(column, step);
    for (int sub = 0; sub < column.settings.subSteps; ++sub) {
      const SoilColumnResult r = column.Step();
      t.profileError = std::max(t.profileError, std::fabs(ProfileClosure(r)));
      t.surfaceError = std::max(t.surfaceError, std::fabs(SurfaceClosure(r)));
      const SoilColumnBalance& b = r.balance;
      // The same terms as in ProfileClosure; a flow added to one must be added to the other.
      flows += r.totalInfiltration - b.surfacePushedOut + r.macroporeInfiltration + r.riverInfiltration +
               b.fromBelow - b.withdrawn - b.layerExtraction - r.interflow - r.riverExfiltration;
      t.directflow += r.directflow;
      t.infiltration += r.totalInfiltration;
      t.macropores += r.macroporeInfiltration;
      t.interflow += r.interflow;
      t.drainage += r.drainage;
      t.riverIn += r.riverInfiltration;
      t.riverOut += r.riverExfiltration;
      t.fromBelow += b.fromBelow;
      t.withdrawn += b.withdrawn;
      t.pumped += b.pumped;
      t.extraction += b.layerExtraction;
      t.innerSteps = std::max(t.innerSteps, r.innerSteps);
      // The booked transpiration of the layers is what left them.
      double landuse = 0.0;
      for (int k = 1; k <= column.in.landuseLayers; ++k) landuse += column.scratch.transpiration[k];
      EXPECT_NEAR(column.scratch.transpiration[0], landuse + r.soilEvaporation, 1e-12);
      // The same total seen from its source: whatever is evaporated or transpired must have been
      // taken from either the layers or the pond.
      EXPECT_NEAR(landuse + r.soilEvaporation, b.layerExtraction + b.pondTranspiration, 1e-12);
    }
  }
  // Measured on the stored water itself rather than on the reported profileChange, so a change
  // that is booked but not applied to the layers shows up here.
  t.runProfileError = std::fabs(column.Water() - water0 - flows);
  return t;
}

SoilTableEntry Loam() { return VanGenuchtenSoil(10, 0.2, 0.45, 0.05, 1e-5, 2.0, 1.5); }

// Needs a column with a landuse layer, since it fills landuse[1]. The demand set here lets the
// main test require an extraction above zero.
void Vegetation(Column& column) {
  LanduseLayerInput& layer = column.landuse[1];
  layer.present = true;
  layer.potentialTranspiration = 2.0;
  layer.rootDepth = 0.5;
  layer.vegetationCover = 0.7;
  layer.uptake.rootDist = 1.0;
  layer.uptake.hReduDry = 5.0;
  layer.uptake.tReduWet = 0.95;
  layer.uptake.limitReduWet = 0.5;
  column.in.potentialEvaporation = 0.5;
}

// Rain on the first two days of every six, dry otherwise.
void Showers(Column& column, int step, double rain) { column.in.waterInput = step % 6 < 2 ? rain : 0.0; }

struct Configuration {
  std::string name;
  std::function<void(Column&)> setUp;
  double rain = 20.0;  // [mm per step]
  // A balance also closes when nothing happens, so each case must show that the flow it is about
  // did occur.
  std::function<void(const RunTotals&)> exercised;
  bool splitsSteps = true;  // method 3 takes more than one inner step
};

std::vector<Configuration> Configurations() {
  return {
      {"plain", [](Column&) {}, 20.0, [](const RunTotals& t) { EXPECT_GT(t.infiltration, 0.0); }},
      {"pond",
       [](Column& c) {
         c.in.hasPond = true;
         c.in.maxPondingStorage = 5.0;
         // A hundredth of the loam's 1e-5, so 100 mm of rain overfills the pond and runs off; the
         // false below waives the demand for several inner steps.
         for (int k = 1; k <= c.n; ++k) c.soil.ksat[k] = 1e-7;
       },
       100.0, [](const RunTotals& t) { EXPECT_GT(t.directflow, 0.0); }, false},
      {"macropores",
       [](Column& c) {
         c.soil.PMacroThresh = 1e-7;
         c.soil.MacroCapacity = 5e-6;
         c.soil.MacroDepth = 0.7;
         c.soil.CapacityRedu = 0.8;
       },
       100.0, [](const RunTotals& t) { EXPECT_GT(t.macropores, 0.0); }},
      {"drains",
       [](Column& c) {
         // Replaces the common start, Equilibrium(6), with a table nearer the surface, so that the
         // drains in layer 2 get water.
         c.Equilibrium(4);
         c.in.drainageLevel = 2;
         c.in.drainageDistance = 10.0;
       },
       100.0, [](const RunTotals& t) { EXPECT_GT(t.drainage, 0.0); }},
      {"interflow",
       [](Column& c) {
         c.Equilibrium(4);
         for (int k = 1; k <= c.n; ++k) c.soil.ksat[k] = 1e-5 * std::pow(0.6, k - 1);
         c.in.tanBeta = 0.2;
         c.in.flowDensity = 0.5;
       },
       100.0, [](const RunTotals& t) { EXPECT_GT(t.interflow, 0.0); }},
      {"clay layer",
       [](Column& c) {
         c.in.hasClay = true;
         c.in.clayDepth = 0.3;
         c.settings.clayKsat = 1e-8;
       },
       100.0, [](const RunTotals& t) { EXPECT_GT(t.directflow, 0.0); }},
      {"permafrost",
       [](Column& c) {
         c.in.permafrost = true;
         c.in.thawDepth = 0.3;
         c.settings.reducedKsat = 1e-9;
       },
       100.0, [](const RunTotals& t) { EXPECT_GT(t.infiltration, 0.0); }},
      {"frozen surface",
       [](Column& c) {
         c.in.permafrost = true;
         // Unlike the case before, the thaw ends within the first 0.2 m layer, so the check is for
         // runoff rather than infiltration.
         c.in.thawDepth = 0.05;
         c.settings.reducedKsat = 1e-9;
       },
       100.0, [](const RunTotals& t) { EXPECT_GT(t.directflow, 0.0); }},
      {"own baseflow",
       [](Column& c) {
         c.in.Q0 = 5.0;
         c.in.inverseKelsqlat = 0.2;
       },
       20.0, [](const RunTotals& t) { EXPECT_GT(t.withdrawn, 0.0); }},
      {"groundwater irrigation",
       [](Column& c) {
         c.Equilibrium(4);
         c.in.groundwaterIrrigation = 3.0;
       },
       20.0, [](const RunTotals& t) { EXPECT_NEAR(t.pumped, 48 * 3.0, 1e-9); }},
      {"water from below",
       [](Column& c) {
         c.settings.groundwaterActive = true;
         c.in.baseflowGrid = -2e-7;
       },
       20.0, [](const RunTotals& t) { EXPECT_GT(t.fromBelow, 0.0); }},
      {"river exfiltration",
       [](Column& c) {
         c.settings.groundwaterActive = true;
         c.settings.interaction = 2;
         // Deeper than the starting table in layer 6, which spans 1.0 to 1.2 m, so the soil feeds
         // the river; the 0.5 in the next case lies above the table and reverses the flow.
         c.in.riverDepth = 1.5;
         c.in.riverWidth = 5.0;
         c.in.kolmation = 1e-5;
       },
       20.0, [](const RunTotals& t) { EXPECT_GT(t.riverOut, 0.0); }},
      {"river infiltration",
       [](Column& c) {
         c.settings.groundwaterActive = true;
         c.settings.interaction = 2;
         c.in.riverDepth = 0.5;
         c.in.riverWidth = 5.0;
         c.in.kolmation = 1e-5;
         c.in.riverLinked = true;
         c.in.riverFlow = 2.0;
         c.in.riverSpeed = 0.5;
         c.in.riverShare = 1e-3;
       },
       20.0, [](const RunTotals& t) { EXPECT_GT(t.riverIn, 0.0); }},
      {"silting-up runoff",
       [](Column& c) {
         c.in.siltingUp = SiltingUpGrid::kDirectRunoff;
         c.in.siltingUpRunoff = 30.0;
       },
       20.0, [](const RunTotals& t) { EXPECT_GT(t.directflow, 0.0); }},
      {"silting-up storage",
       [](Column& c) {
         c.in.siltingUp = SiltingUpGrid::kSurfaceStorage;
         c.in.siltingUpRunoff = 30.0;
       },
       20.0, [](const RunTotals& t) { EXPECT_GT(t.infiltration, 0.0); }},
      {"snow runoff share",
       [](Column& c) {
         c.in.hasSnowStorage = true;
         c.in.snowStorage = 20.0;
         c.in.snowRunoffFraction = 0.3;
       },
       40.0, [](const RunTotals& t) { EXPECT_GT(t.directflow, 0.0); }},
  };
}

TEST(SoilColumnBalance, ClosesPerSubStepAndPerRunInEveryConfiguration) {
  for (const Configuration& configuration : Configurations()) {
    for (const int method : {2, 3}) {
      SCOPED_TRACE(::testing::Message() << configuration.name << ", method " << method);
      Column column(Loam(), 1);
      column.Equilibrium(6);
      Vegetation(column);
      column.settings.method = method;
      column.settings.subSteps = 2;
      column.settings.stepMinutes = 1440.0;
      column.settings.minDynamicStep = 300.0;
      // Comes after the common settings so that a case can override them, as those calling
      // Equilibrium(4) do.
      configuration.setUp(column);
      const double rain = configuration.rain;
      const RunTotals t = RunColumn(column, 48, [rain](Column& c, int step) { Showers(c, step, rain); });
      EXPECT_LT(t.profileError, 1e-9);
      EXPECT_LT(t.surfaceError, 1e-9);
      // Over 96 sub-steps, errors of 1e-9 with one sign would add up to 9.6e-8, so this bound also
      // catches a small steady loss.
      EXPECT_LT(t.runProfileError, 1e-8);
      EXPECT_GT(t.extraction, 0.0);
      if (method == 3 && configuration.splitsSteps) {
        EXPECT_GT(t.innerSteps, 1);
      }
      configuration.exercised(t);
    }
  }
}

// A column asked for more groundwater irrigation than its saturated layers
// hold gives what they hold above their content at 3.45 m suction, and no
// more: the water that leaves them is the water pumped.
TEST(SoilColumnBalance, GroundwaterIrrigationLeavesTheSaturatedLayersUpToTheirDrainableWater) {
  Column column(Loam(), 0);
  column.Equilibrium(7);
  double drainable = 0.0;
  // In mm: a saturated 0.2 m layer gives about 1000 * 0.2 * (0.45 - 0.20) = 50. The sum must be
  // taken before the first Step changes theta, and it starts at layer 6, one above the argument of
  // Equilibrium.
  for (int k = 6; k <= column.n; ++k) {
    drainable += 1000.0 * column.soil.thickness[k] * (column.theta[k] - column.soil.GetTheta(k, 3.45));
  }
  column.settings.stepMinutes = 60.0;
  // Ten times the whole supply on every step, so the supply and not the request sets the limit.
  column.in.groundwaterIrrigation = 10.0 * drainable;
  double pumped = 0.0;
  double withdrawn = 0.0;
  const double water0 = column.Water();
  for (int step = 0; step < 4; ++step) {
    const SoilColumnResult r = column.Step();
    EXPECT_LT(std::fabs(ProfileClosure(r)), 1e-9);
    EXPECT_LE(r.balance.pumped, column.in.groundwaterIrrigation + 1e-12);
    pumped += r.balance.pumped;
    withdrawn += r.balance.withdrawn;
  }
  // The lower bound keeps the test from passing with no pumping, and the last check ties the
  // booked amount to water really gone from the column.
  EXPECT_GT(pumped, 0.5 * drainable);
  EXPECT_LE(pumped, drainable * (1.0 + 1e-9));
  EXPECT_NEAR(withdrawn, pumped, 1e-9);  // no own baseflow here
  EXPECT_GT(water0 - column.Water(), 0.5 * drainable);
}

}  // namespace
}  // namespace tavrin::soil_column
