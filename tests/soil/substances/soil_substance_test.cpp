#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "framework/tracer_info.h"
#include "soil/substances/soil_substance_surface.h"
#include "soil/substances/soil_substance_transport.h"

// Substances in the soil column: conservation of the substance in every
// inner step, the steady concentration of a flushed column, decay over a
// day for any number of sub-steps and inner steps, both forms (the amount
// form is checked against the concentration form on the same water), the
// cap of max_conc and the mixing with the groundwater.

namespace tavrin::substance {
namespace {

constexpr SubstanceForm kForms[] = {SubstanceForm::kConcentration, SubstanceForm::kAmount};

const char* NameOf(SubstanceForm form) { return form == SubstanceForm::kAmount ? "amount" : "concentration"; }

// A column of n layers with steady water: everything that enters a layer
// leaves it, so the water contents stay.
struct WaterColumn {
  int n;
  std::vector<double> q, thetaOld, thetaNew, thetaSat, dz, lateral, exfiltration, infiltration, fromBelow, baseflow;
  double directRunoff = 0.0;
  double interflow = 0.0;
  int groundwaterLayer;

  WaterColumn(int layers, int g, double theta)
      : n(layers),
        q(layers + 1, 0.0),
        thetaOld(layers + 1, theta),
        thetaNew(layers + 1, theta),
        thetaSat(layers + 1, 0.45),
        dz(layers + 1, 0.1),
        lateral(layers + 1, 0.0),
        exfiltration(layers + 1, 0.0),
        infiltration(layers + 1, 0.0),
        fromBelow(layers + 1, 0.0),
        baseflow(layers + 1, 0.0),
        groundwaterLayer(g) {
    thetaOld[0] = thetaNew[0] = 0.0;
  }

  SoilWaterOfStep Step(double dt) const {
    SoilWaterOfStep w;
    w.layers = n;
    w.groundwaterLayer = groundwaterLayer;
    w.dt = dt;
    w.flux = q;
    w.thetaOld = thetaOld;
    w.thetaNew = thetaNew;
    w.thetaSat = thetaSat;
    w.dz = dz;
    w.lateral = lateral;
    w.exfiltration = exfiltration;
    w.infiltration = infiltration;
    w.fromBelow = fromBelow;
    w.baseflow = baseflow;
    w.directRunoff = directRunoff;
    w.interflow = interflow;
    return w;
  }
  double Litres(int k) const { return 1000.0 * thetaNew[k] * dz[k]; }
};

// Rain infiltrates, layers 1..3 give interflow, the groundwater layer 4
// gives baseflow, layer 5 lies below in the groundwater.
WaterColumn DrainingColumn() {
  WaterColumn w(5, 4, 0.3);
  w.q[0] = -1e-6;
  w.directRunoff = 2e-7;
  for (int k = 1; k <= 3; ++k) {
    w.lateral[k] = 1e-7;
    w.q[k] = w.q[k - 1] + w.lateral[k];
  }
  w.baseflow[4] = -w.q[3];
  w.interflow = 3e-7;
  return w;
}

struct Scratch {
  std::vector<double> volume, share, rising, old;
  OutflowScratch outflows;
  explicit Scratch(int n) : volume(n + 1), share(n + 1), rising(n + 1), old(n + 1) {
    outflows = {volume, share, rising, 0};
  }
};

struct StepResult {
  SubstanceTransfers transfers;
  double directRunoff = 0.0;  // value of the direct runoff
};

// One inner step: surface uptake, transport, direct runoff.
StepResult InnerStep(const WaterColumn& w, const SubstanceSpecies& species, double dt, double inputConcentration,
                     std::vector<double>& s, Scratch& scratch, double& groundwater, const GroundwaterBelow& below = {},
                     double riverConcentration = 0.0) {
  const SoilWaterOfStep water = w.Step(dt);
  SurfaceInput input;
  input.inputConcentration = inputConcentration;
  input.infiltrating = (w.directRunoff - w.q[0]) * water.Litres();  // [mm]
  TakeUpSurfaceInput(species, input, s[0]);
  PrepareOutflows(water, scratch.outflows);
  StepResult result;
  result.transfers = TransportSubstance(water, species, scratch.outflows, below, riverConcentration, groundwater, s,
                                        scratch.old);
  result.directRunoff = DirectRunoffValue(species, w.directRunoff, water.Litres(), {}, s[0]);
  return result;
}

// Concentration of a level: the value itself, or the amount per litre.
double ConcentrationOf(const WaterColumn& w, SubstanceForm form, const std::vector<double>& s, int k) {
  return form == SubstanceForm::kAmount ? s[k] / w.Litres(k) : s[k];
}

TEST(SoilSubstance, FlushedColumnReleasesTheInputConcentrationInEveryRunoff) {
  // A conservative substance of 2.5 per litre in the rain of a clean column:
  // direct runoff, interflow and baseflow carry 2.5 once it is flushed.
  const struct {
    int subSteps, innerSteps;
  } steps[] = {{1, 1}, {2, 3}, {4, 6}};
  for (SubstanceForm form : kForms) {
    for (const auto& c : steps) {
      SCOPED_TRACE(::testing::Message() << NameOf(form) << " S " << c.subSteps << " W " << c.innerSteps);
      const WaterColumn w = DrainingColumn();
      const SubstanceSpecies species{form, 100.0, 1.0};
      const double dt = 3600.0 / (c.subSteps * c.innerSteps);
      std::vector<double> s(6, 0.0);
      Scratch scratch(5);
      double groundwater = 0.0;
      StepResult last;
      for (int i = 0; i < 2000 * c.subSteps * c.innerSteps; ++i) last = InnerStep(w, species, dt, 2.5, s, scratch, groundwater);
      const double litres = 1000.0 * dt;
      const bool amounts = form == SubstanceForm::kAmount;
      EXPECT_NEAR(amounts ? last.directRunoff / (w.directRunoff * litres) : last.directRunoff, 2.5, 1e-9);
      EXPECT_NEAR(amounts ? last.transfers.interflowValue / (w.interflow * litres) : last.transfers.interflowValue, 2.5,
                  1e-6);
      EXPECT_NEAR(last.transfers.baseflow / (w.baseflow[4] * litres), 2.5, 1e-6);
      for (int k = 1; k <= 5; ++k) EXPECT_NEAR(ConcentrationOf(w, form, s, k), 2.5, 1e-6) << "layer " << k;
    }
  }
}

// Substance held in the column: amounts, or concentration times litres of
// the layers (the surface store of the concentration form holds no water).
double HeldInColumn(const WaterColumn& w, SubstanceForm form, const std::vector<double>& s, bool old) {
  if (form == SubstanceForm::kAmount) return std::accumulate(s.begin(), s.end(), 0.0);
  double held = 0.0;
  for (int k = 1; k <= w.n; ++k) held += s[k] * 1000.0 * (old ? w.thetaOld[k] : w.thetaNew[k]) * w.dz[k];
  return held;
}

TEST(SoilSubstance, EveryInnerStepChangesTheColumnByWhatEnteredAndLeft) {
  struct Case {
    const char* name;
    WaterColumn water;
  };
  std::vector<Case> cases;
  cases.push_back({"draining", DrainingColumn()});
  {
    // Layer 2 gives more than it holds in the step: its outflows are scaled
    // and the rest passes through with the value of the layer above.
    WaterColumn w = DrainingColumn();
    w.thetaOld[2] = w.thetaNew[2] = 0.002;
    w.lateral[2] = 5e-7;
    w.q[2] = w.q[1] + w.lateral[2];
    w.q[3] = w.q[2] + w.lateral[3];
    w.baseflow[4] = -w.q[3];
    cases.push_back({"uncovered layer", w});
  }
  {
    // River water infiltrates layer 3 and layer 1 exfiltrates; the water
    // table lies in layer 2, and water rises from layer 4, below the
    // transported range, into layer 3.
    WaterColumn w(6, 2, 0.35);
    w.q[0] = -5e-7;
    w.directRunoff = 1e-7;
    w.exfiltration[1] = 1e-7;
    w.infiltration[3] = 3e-7;
    w.baseflow[2] = 4e-7;
    w.q[1] = -4e-7;
    w.q[2] = -1e-7;
    w.q[3] = 2e-7;
    cases.push_back({"river and rising water", w});
  }
  for (SubstanceForm form : kForms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << NameOf(form) << " " << c.name);
      const WaterColumn& w = c.water;
      const SubstanceSpecies species{form, 100.0, 1.0};
      const double dt = 600.0;
      std::vector<double> s(w.n + 1, 0.0);
      for (int k = 1; k <= w.n; ++k) s[k] = (1.0 + 0.3 * k) * (form == SubstanceForm::kAmount ? w.Litres(k) : 1.0);
      Scratch scratch(w.n);
      double groundwater = 0.0;
      for (int i = 0; i < 5; ++i) {
        const SoilWaterOfStep water = w.Step(dt);
        SurfaceInput input;
        input.inputConcentration = 1.7;
        input.infiltrating = (w.directRunoff - w.q[0]) * water.Litres();
        TakeUpSurfaceInput(species, input, s[0]);
        const double before = HeldInColumn(w, form, s, true);
        PrepareOutflows(water, scratch.outflows);
        const SubstanceTransfers t =
            TransportSubstance(water, species, scratch.outflows, {}, 0.8, groundwater, s, scratch.old);
        const double runoff = DirectRunoffValue(species, w.directRunoff, water.Litres(), {}, s[0]);
        const double after = HeldInColumn(w, form, s, false);
        // The concentration form's surface store holds no water of its own:
        // what enters layer 1 comes from the store, the runoff has its value.
        const double entered = t.river + (form == SubstanceForm::kAmount ? -runoff : t.surface);
        const double left = t.lateral + t.baseflow + t.exfiltration + t.bottom;
        EXPECT_NEAR(after - before, entered - left, 1e-12 * (before + 1.0)) << "step " << i;
      }
    }
  }
}

// The contents at the end of a step of length dt that the fluxes of the
// column leave.
void SolveContents(WaterColumn& w, double dt) {
  for (int k = 1; k <= w.n; ++k) {
    const double net = w.q[k] - w.q[k - 1] - w.lateral[k] - w.exfiltration[k] - w.baseflow[k] + w.infiltration[k] +
                       w.fromBelow[k];
    w.thetaNew[k] = w.thetaOld[k] + dt * net / w.dz[k];
  }
}

// Daily inner steps whose flows through thin layers outrun the layers'
// water (as in the example basin's columns): no level may give more than it
// holds and receives, and without evaporation in the step every new
// concentration lies between the lowest and the highest the step starts
// from or brings in.
TEST(SoilSubstance, AStepThatOutrunsALayersWaterKeepsEveryValueWithinItsSources) {
  const double dt = 86400.0;
  struct Case {
    const char* name;
    WaterColumn water;
    std::vector<double> concentration;  // levels 0..n at the start
  };
  std::vector<Case> cases;
  {
    // Water rises from the table to the dry top layer, through a layer of
    // 10 mm that evaporation has enriched: 13 mm leave it upward in the day.
    WaterColumn w(4, 4, 0.2);
    for (int k = 1; k <= 4; ++k) w.dz[k] = 0.05;
    w.thetaOld = {0.0, 0.18, 0.2, 0.22, 0.35};
    w.q = {0.0, 1.5e-7, 1.3e-7, 1.0e-7, 0.0};
    cases.push_back({"rise through an enriched layer", w, {1.0, 1.0, 6.0, 1.0, 1.0}});
  }
  {
    // A wet, enriched top layer drains in the day into wet but poor layers
    // whose outflows exceed their water: what passes layer 3 can only be
    // water that came in from above.
    WaterColumn w(4, 4, 0.44);
    for (int k = 1; k <= 4; ++k) w.dz[k] = 0.05;
    w.thetaOld = {0.0, 0.44, 0.44, 0.14, 0.2};
    w.q = {-0.6e-7, -2.7e-7, -3.3e-7, -1.6e-7, 0.0};
    w.directRunoff = 1e-8;
    cases.push_back({"drainage through poor layers", w, {1.0, 10.0, 1.2, 1.1, 1.0}});
  }
  {
    // A dry layer between a rising and a falling flow: everything it gives
    // is water passing through.
    WaterColumn w(4, 4, 0.3);
    for (int k = 1; k <= 4; ++k) w.dz[k] = 0.05;
    w.thetaOld = {0.0, 0.3, 0.0005, 0.3, 0.3};
    w.q = {0.0, 0.5e-7, 1.0e-7, 0.8e-7, 0.0};
    w.lateral[2] = 0.3e-7;
    w.interflow = 0.3e-7;
    cases.push_back({"dry layer passing rising water", w, {1.0, 2.0, 50.0, 1.0, 1.0}});
  }
  for (SubstanceForm form : kForms) {
    for (Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << NameOf(form) << ": " << c.name);
      WaterColumn& w = c.water;
      SolveContents(w, dt);
      const int n = w.n;
      std::vector<double> s(static_cast<std::size_t>(n) + 1, 0.0);
      double lowest = c.concentration[0];
      double highest = c.concentration[0];
      for (int k = 0; k <= n; ++k) {
        ASSERT_GE(w.thetaNew[k], 0.0) << k;
        const double value = c.concentration[static_cast<std::size_t>(k)];
        const double litres = 1000.0 * w.thetaOld[k] * w.dz[k];
        s[static_cast<std::size_t>(k)] = form == SubstanceForm::kAmount && k > 0 ? value * litres : value;
        if (k > 0) {
          lowest = std::min(lowest, value);
          highest = std::max(highest, value);
        }
      }
      if (form == SubstanceForm::kAmount) s[0] = c.concentration[0] * (w.directRunoff - w.q[0]) * 1000.0 * dt;
      const SoilWaterOfStep water = w.Step(dt);
      Scratch scratch(n);
      PrepareOutflows(water, scratch.outflows);
      double groundwater = 0.0;
      const double before = HeldInColumn(w, form, s, true);
      const SubstanceTransfers t =
          TransportSubstance(water, {form, 1e9, 1.0}, scratch.outflows, {}, 0.0, groundwater, s, scratch.old);
      const double after = HeldInColumn(w, form, s, false);
      const double entered = form == SubstanceForm::kAmount ? 0.0 : t.surface;
      const double left = t.lateral + t.baseflow + t.exfiltration + t.bottom;
      EXPECT_NEAR(after - before, entered - left, 1e-12 * (before + 1.0));
      for (int k = 0; k <= n; ++k) {
        EXPECT_GE(s[static_cast<std::size_t>(k)], 0.0) << "level " << k;
        if (k == 0 || w.thetaNew[k] <= 0.0) continue;
        const double concentration = ConcentrationOf(w, form, s, k);
        EXPECT_GE(concentration, lowest * (1.0 - 1e-12)) << "layer " << k;
        EXPECT_LE(concentration, highest * (1.0 + 1e-12)) << "layer " << k;
      }
    }
  }
}

TEST(SoilSubstance, AmountFormAgreesWithTheConcentrationFormOnTheSameWater) {
  // With a high max_conc both forms describe the same transport: the
  // amounts per litre equal the concentrations, also in a layer that passes
  // water through.
  WaterColumn w = DrainingColumn();
  w.thetaOld[2] = w.thetaNew[2] = 0.002;
  w.lateral[2] = 5e-7;
  w.q[2] = w.q[1] + w.lateral[2];
  w.q[3] = w.q[2] + w.lateral[3];
  w.baseflow[4] = -w.q[3];
  const double dt = 900.0;
  std::vector<double> concentration = {0.0, 1.0, 3.0, 2.0, 0.5, 0.5};
  std::vector<double> amount(6, 0.0);
  for (int k = 1; k <= 5; ++k) amount[k] = concentration[k] * w.Litres(k);
  Scratch scratch(5);
  double g1 = 0.0;
  double g2 = 0.0;
  for (int i = 0; i < 20; ++i) {
    const StepResult c = InnerStep(w, {SubstanceForm::kConcentration, 1e9, 1.0}, dt, 4.0, concentration, scratch, g1);
    const StepResult a = InnerStep(w, {SubstanceForm::kAmount, 1e9, 1.0}, dt, 4.0, amount, scratch, g2);
    for (int k = 1; k <= 5; ++k) {
      EXPECT_NEAR(amount[k] / w.Litres(k), concentration[k], 1e-12 * (1.0 + concentration[k])) << i << " layer " << k;
    }
    EXPECT_NEAR(a.transfers.lateral, c.transfers.lateral, 1e-12 * (1.0 + c.transfers.lateral));
    EXPECT_NEAR(a.directRunoff / (w.directRunoff * 1000.0 * dt), c.directRunoff, 1e-12);
  }
}

TEST(SoilSubstance, HalfLifeOfOneDayLeavesHalfAfterADayForAnySubAndInnerSteps) {
  TracerInfo tracer;
  tracer.radioactive = 1;
  tracer.half_time = 1.0;
  for (SubstanceForm form : kForms) {
    for (int subSteps : {1, 3}) {
      for (int innerSteps : {1, 4, 7}) {
        SCOPED_TRACE(::testing::Message() << NameOf(form) << " S " << subSteps << " W " << innerSteps);
        const double modelStep = 60.0;  // [min]
        // (its 1.442695041111 for 1 / ln 2 leaves 0.5 within 1e-10 after a day)
        const double subStepDecay = RadioactiveDecayFactor(tracer, modelStep / subSteps);
        const SubstanceSpecies species{form, 100.0, InnerStepDecay(subStepDecay, innerSteps)};
        WaterColumn w(4, 2, 0.3);  // no water moves
        std::vector<double> s = {1.0, 1.0, 1.0, 1.0, 1.0};
        Scratch scratch(4);
        double groundwater = 0.0;
        const double dt = 3600.0 / (subSteps * innerSteps);
        for (int i = 0; i < 24 * subSteps * innerSteps; ++i) {
          PrepareOutflows(w.Step(dt), scratch.outflows);
          TransportSubstance(w.Step(dt), species, scratch.outflows, {}, 0.0, groundwater, s, scratch.old);
        }
        for (int l = 0; l <= 4; ++l) EXPECT_NEAR(s[l], 0.5, 1e-10) << "level " << l;
      }
    }
  }
  EXPECT_EQ(InnerStepDecay(0.0, 3), 1.0);  // a substance without decay factor keeps everything
}

TEST(SoilSubstance, MaxConcZeroMovesNothingInTheAmountForm) {
  WaterColumn w = DrainingColumn();
  w.infiltration[2] = 2e-7;
  std::vector<double> s = {5.0, 3.0, 2.0, 1.0, 0.7, 0.7};
  const std::vector<double> before = s;
  Scratch scratch(5);
  double groundwater = 0.0;
  const double dt = 600.0;
  PrepareOutflows(w.Step(dt), scratch.outflows);
  const SubstanceTransfers t =
      TransportSubstance(w.Step(dt), {SubstanceForm::kAmount, 0.0, 1.0}, scratch.outflows, {}, 2.0, groundwater, s,
                         scratch.old);
  EXPECT_EQ(t.lateral, 0.0);
  EXPECT_EQ(t.baseflow, 0.0);
  EXPECT_EQ(t.surface, 0.0);
  EXPECT_EQ(s[0], before[0]);
  EXPECT_EQ(s[1], before[1]);
  EXPECT_DOUBLE_EQ(s[2], before[2] + 2e-7 * 2.0 * 1000.0 * dt);  // the river still brings its substance
  EXPECT_EQ(s[3], before[3]);
  const double store = s[0];
  EXPECT_EQ(DirectRunoffValue({SubstanceForm::kAmount, 0.0, 1.0}, w.directRunoff, 1000.0 * dt, {}, s[0]), 0.0);
  EXPECT_EQ(s[0], store);
}

TEST(SoilSubstance, SaturatedLayersTakeTheNewGroundwaterConcentration) {
  WaterColumn w = DrainingColumn();
  const GroundwaterBelow below{true, 2.0};
  std::vector<double> s = {1.0, 3.0, 2.0, 1.0, 6.0, 9.0};
  Scratch scratch(5);
  double groundwater = 4.0;
  PrepareOutflows(w.Step(600.0), scratch.outflows);
  TransportSubstance(w.Step(600.0), {SubstanceForm::kConcentration, 0.0, 1.0}, scratch.outflows, below, 0.0,
                     groundwater, s, scratch.old);
  EXPECT_EQ(s[4], groundwater);
  EXPECT_EQ(s[5], groundwater);
  EXPECT_GT(groundwater, 4.0);  // the groundwater took up some of the richer layers
  EXPECT_LT(groundwater, 9.0);
  // No water in the saturated layers and no aquifer: everything there is 0.
  WaterColumn dry = DrainingColumn();
  dry.thetaNew[4] = dry.thetaNew[5] = 0.0;
  double none = 4.0;
  std::vector<double> t = {1.0, 3.0, 2.0, 1.0, 6.0, 9.0};
  PrepareOutflows(dry.Step(600.0), scratch.outflows);
  TransportSubstance(dry.Step(600.0), {SubstanceForm::kAmount, 10.0, 1.0}, scratch.outflows, {true, 0.0}, 0.0, none,
                     t, scratch.old);
  EXPECT_EQ(t[4], 0.0);
  EXPECT_EQ(t[5], 0.0);
  EXPECT_EQ(none, 0.0);
}

TEST(SoilSubstance, SurfaceStoreAndRunoffValuesOfTheSubStep) {
  const SubstanceSpecies conc{SubstanceForm::kConcentration, 0.0, 1.0};
  const SubstanceSpecies amount{SubstanceForm::kAmount, 10.0, 1.0};
  SurfaceInput input{false, 0.0, 4.0, 1.0, 2.0, false, 3.0};
  double store = 7.0;
  TakeUpSurfaceInput(conc, input, store);
  EXPECT_EQ(store, 3.0);  // without a pond: the input's concentration
  store = 7.0;
  TakeUpSurfaceInput(amount, input, store);
  EXPECT_EQ(store, 7.0 + 3.0 * 5.0);
  input.siltingUpStorage = true;
  store = 7.0;
  TakeUpSurfaceInput(amount, input, store);
  EXPECT_EQ(store, 7.0 + 3.0 * 7.0);
  input.pond = true;
  input.pondStorage = 3.0;
  store = 1.0;
  TakeUpSurfaceInput(conc, input, store);
  EXPECT_DOUBLE_EQ(store, (1.0 * 3.0 + 3.0 * 7.0) / 10.0);
  input = SurfaceInput{true, 0.0, 0.0, 0.0, 0.0, false, 3.0};
  TakeUpSurfaceInput(conc, input, store);
  EXPECT_EQ(store, 0.0);  // pond without water
  // Direct runoff never takes more than the store holds; the amounts of
  // the inner steps add up in the sub-step, concentrations do not.
  store = 0.5;
  EXPECT_EQ(DirectRunoffValue(amount, 1e-6, 600.0, {}, store), 1e-6 * 10.0 * 600.0);  // capped by max_conc
  EXPECT_DOUBLE_EQ(store, 0.5 - 0.006);
  store = 0.5;
  EXPECT_EQ(DirectRunoffValue(amount, 1e-3, 600.0, {}, store), 0.5);
  EXPECT_EQ(store, 0.0);
  double sum = 0.0;
  for (double y : {0.2, 0.3, 0.1}) sum = RunoffValueOfSubStep(SubstanceForm::kAmount, sum, y);
  EXPECT_DOUBLE_EQ(sum, 0.6);
  double last = 0.0;
  for (double y : {0.2, 0.3, 0.1}) last = RunoffValueOfSubStep(SubstanceForm::kConcentration, last, y);
  EXPECT_EQ(last, 0.1);
  // Silting-up runoff: mixed by rate, or added as an amount.
  store = 2.0;
  const SiltingUpRunoff silting{true, 5.0, 6e-4};  // Sr / c = 1e-6 m/s
  EXPECT_DOUBLE_EQ(DirectRunoffValue(conc, 1e-6, 600.0, silting, store), (5.0 * 1e-6 + 2.0 * 1e-6) / 2e-6);
  store = 2.0;
  EXPECT_DOUBLE_EQ(DirectRunoffValue(amount, 1e-3, 600.0, silting, store), 2.0 + 6e-4 * 5.0);
}

}  // namespace
}  // namespace tavrin::substance
