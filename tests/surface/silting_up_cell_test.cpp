/*
 * Checks the surface crusting chain against hand-computed values, calling each function directly
 * without building a model. Rain intensity gives kinetic energy, which accumulates since tillage
 * and lowers the infiltration capacity from step to step; rain above that capacity becomes direct
 * runoff, which carries tracer away. The crust test feeds one function's result into the next,
 * while the other tests fix the limits of a single function.
 */
#include "surface/silting_up_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tavrin {
namespace {

TEST(UsleKineticEnergyTest, WischmeierSmithMetricForm) {
  struct Case {
    double intensity;
    double energy;
  };
  // 0.119 + 0.0873 log10(i) MJ/(ha mm) = 11.9 + 8.73 log10(i) J/(m2 mm).
  const std::vector<Case> cases = {
      {10.0, 20.62}, {1.0, 11.89}, {76.2, 28.33}, {150.0, 28.33}, {0.05, 0.0}, {0.0, 0.0}, {0.06, 11.89 + 8.73 * std::log10(0.06)}};
  // Intensities up to 0.05 mm/h give no energy, and from 76.2 on the energy stays at 28.33.
  for (const Case& c : cases) EXPECT_NEAR(UsleKineticEnergy(c.intensity), c.energy, 1e-9) << c.intensity;
  EXPECT_NEAR(UsleKineticEnergy(76.1), 28.32, 0.01);
}

TEST(GrainDiameterTest, GeometricMeanShirazBoersma) {
  struct Case {
    GrainSizeFractions fractions;
    double diameter;
    double tolerance;
  };
  // The result is exp of the fraction-weighted sum of the logarithms of the class means: 0.4 ln
  // 354.97 + 0.4 ln 11.225 + 0.2 ln 0.2828 = 3.063, so 21.40.
  const std::vector<Case> cases = {
      {{1.0, 0, 0, 0, 0, 0, 0}, 354.97, 0.005},              // sqrt(63 * 2000) = 354.96 by the exact bounds
      {{0.4, 0.4, 0.2, 0, 0, 0, 0}, 21.402, 0.0005},
      {{0, 1.0, 0, 0, 0, 0, 0}, std::sqrt(2.0 * 63.0), 0.001},
      {{0, 0, 1.0, 0, 0, 0, 0}, std::sqrt(0.04 * 2.0), 1e-6},
  };
  for (const Case& c : cases) EXPECT_NEAR(GeometricMeanGrainDiameter(c.fractions), c.diameter, c.tolerance);
}

TEST(DaysSinceTillageTest, TillageDays95And285) {
  // The first entry is the last tillage of the year before, shifted by 366 days to -81, so day 50
  // gives 50 + 81 = 131.
  const std::vector<int> days = {285 - 366, 95, 285};
  struct Case {
    int day;
    double since;
  };
  // A tillage day itself gives 0.3 rather than 0, because AccumulatedEnergy returns 0 for a count
  // of 0.
  const std::vector<Case> cases = {{50, 131.0}, {95, 0.3}, {100, 5.0}, {300, 15.0}, {285, 0.3}, {1, 82.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(DaysSinceTillage(c.day, 2, days), c.since) << c.day;
  EXPECT_EQ(DaysSinceTillage(100, 0, std::vector<int>{-9999}), 0.0);
  EXPECT_EQ(DaysSinceTillage(100, 0, std::vector<int>{}), 0.0);
}

TEST(RainPauseTest, GrowsWithoutRainOnly) {
  EXPECT_DOUBLE_EQ(RainPauseAfter(1.0, 0.05, 60.0), 1.0 + 1.0 / 24.0);
  // The smallest rain that gives kinetic energy, 0.06, also ends the pause.
  EXPECT_EQ(RainPauseAfter(1.0, 0.06, 60.0), 0.0);
}

TEST(CrustTest, BuiltInParametersReferences) {
  const CrustParameters p;
  const double dg = 21.402;
  const double iinf = FinalInfiltrationCapacity(p, dg, 0.4);
  const double cv = SiltingDisposition(p, dg, 0.4, 10.0);
  EXPECT_NEAR(iinf, 5.6608, 5e-4);
  EXPECT_NEAR(cv, 0.0016038, 5e-7);

  // One hour of 10 mm/h on cover 0.2 from E_cum 0.
  const double energy = AccumulatedEnergy(0.0, 10.0, 1.0, 0.0, 10.0, UsleKineticEnergy(10.0), 0.2, 60.0);
  // 10 mm of rain times 20.62 J/(m2 mm) on the uncovered share 0.8 is 164.96.
  EXPECT_NEAR(energy, 164.96, 1e-9);
  const double ic = StepInfiltrationCapacity(p.a, iinf, cv, energy, 60.0);
  EXPECT_NEAR(ic, 51.206, 5e-3);
  EXPECT_EQ(DirectRunoff(10.0, ic), 0.0);

  const double ic2000 = StepInfiltrationCapacity(p.a, iinf, cv, 2000.0, 60.0);
  EXPECT_NEAR(ic2000, 8.0614, 2e-3);
  EXPECT_NEAR(DirectRunoff(10.0, ic2000), 10.0 - ic2000, 1e-12);
}

TEST(CrustTest, EnergyAccumulatesUntilTheMinimumPauseIsReached) {
  // Pause below the zone minimum: added; pause reached: restarted; no tillage: 0.
  EXPECT_NEAR(AccumulatedEnergy(100.0, 5.0, 1.0, 0.5, 10.0, 20.0, 0.0, 60.0), 300.0, 1e-12);
  EXPECT_NEAR(AccumulatedEnergy(100.0, 5.0, 1.0, 1.0, 10.0, 20.0, 0.0, 60.0), 200.0, 1e-12);
  EXPECT_EQ(AccumulatedEnergy(100.0, 0.0, 1.0, 0.5, 10.0, 20.0, 0.0, 60.0), 0.0);
}

// Sand 0 would raise 0 to negative powers: no crust, an uncrusted capacity.
TEST(CrustTest, SoilWithoutSandGetsTheUncrustedCapacity) {
  const CrustParameters p;
  EXPECT_EQ(SiltingDisposition(p, 10.0, 0.0, 10.0), 0.0);
  const double iinf = FinalInfiltrationCapacity(p, 10.0, 0.0);
  const double ic = StepInfiltrationCapacity(p.a, iinf, 0.0, 500.0, 30.0);
  EXPECT_TRUE(std::isfinite(ic));
  // Without crusting the 500 of energy has no effect, and the hourly capacity is scaled to the
  // 30-minute step.
  EXPECT_DOUBLE_EQ(ic, p.a * 0.5);
}

TEST(GroundCoverTest, NodataVegetationCountsZero) {
  EXPECT_DOUBLE_EQ(GroundCover(0.2, -9999.0), 0.2);
  EXPECT_DOUBLE_EQ(GroundCover(0.2, 0.3), 0.5);
  // The sum 1.5 is limited to full cover.
  EXPECT_DOUBLE_EQ(GroundCover(0.8, 0.7), 1.0);
}

TEST(TracerIntoDirectRunoffTest, AmountScalesWithTheRunoff) {
  TracerInfo tracer;
  tracer.max_conc = 100.0;
  // Pt 10 mm, R_d 1 mm, Cs 5: a tenth of the amount leaves, at 0.5.
  SurfaceTracer state{5.0, 0.0};
  TracerIntoDirectRunoff(tracer, 10.0, 1.0, state);
  EXPECT_DOUBLE_EQ(state.stored, 4.5);
  EXPECT_DOUBLE_EQ(state.flux, 0.5);
  // Limited by max_conc.
  tracer.max_conc = 0.2;
  state = SurfaceTracer{5.0, 0.0};
  TracerIntoDirectRunoff(tracer, 10.0, 1.0, state);
  EXPECT_DOUBLE_EQ(state.flux, 0.2);
  // Only what the capped flux carries leaves the store: 0.2 in 1 mm, so 5 - 0.2 = 4.8.
  EXPECT_DOUBLE_EQ(state.stored, 4.8);
  // Evaporating: the runoff leaves at the stored concentration.
  tracer.evaporating = 1;
  state = SurfaceTracer{3.0, 0.0};
  TracerIntoDirectRunoff(tracer, 10.0, 1.0, state);
  // The limit of 0.2 is still set here but does not apply to an evaporating tracer.
  EXPECT_EQ(state.flux, 3.0);
  EXPECT_EQ(state.stored, 3.0);
  // No runoff: nothing moves.
  tracer.evaporating = 0;
  state = SurfaceTracer{5.0, 7.0};
  TracerIntoDirectRunoff(tracer, 10.0, 0.0, state);
  EXPECT_EQ(state.stored, 5.0);
  // The flux keeps its earlier value and is not reset to 0.
  EXPECT_EQ(state.flux, 7.0);
}

}  // namespace
}  // namespace tavrin
