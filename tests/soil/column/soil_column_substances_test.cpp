#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "framework/tracer_info.h"
#include "soil/column/soil_column.h"
#include "soil/column/soil_column_substances.h"
#include "soil_column_fixture.h"

// One substance carried by the water of a whole soil column, sub-step by
// sub-step, with fixed (W = 1) and dynamic (W > 1) inner steps, in both
// forms: the column changes by what entered and left, a constant input
// concentration leaves in every runoff once the column is flushed, a
// half-life of one day leaves half after a day, and max_conc 0 keeps the
// amounts where they are.

namespace tavrin::soil_column {
namespace {

using substance::SubstanceForm;
using testing::Column;
using testing::VanGenuchtenSoil;

constexpr int kLayers = 5;
constexpr double kDz = 0.1;
constexpr int kTableLayer = 4;

// The conductivity falls with depth, so that the layers above the table
// give interflow; with method 3 the layers' travel times stay below the
// bound of the inner step.
SoilTableEntry LayeredSoil() {
  SoilTableEntry soil = VanGenuchtenSoil(kLayers, kDz, 0.45, 0.05, 1e-5, 2.0, 1.5);
  const double ksat[kLayers + 1] = {0.0, 1e-5, 6e-6, 3.6e-6, 2.16e-6, 1.3e-6};
  for (int k = 1; k <= kLayers; ++k) soil.ksat[static_cast<std::size_t>(k)] = ksat[k];
  return soil;
}

struct Case {
  SubstanceForm form;
  int S;  // sub-steps of the day
  int W;  // inner steps per sub-step
};

const Case kCases[] = {{SubstanceForm::kConcentration, 1, 1}, {SubstanceForm::kConcentration, 4, 1},
                       {SubstanceForm::kConcentration, 2, 3}, {SubstanceForm::kAmount, 1, 1},
                       {SubstanceForm::kAmount, 4, 1},        {SubstanceForm::kAmount, 2, 3},
                       {SubstanceForm::kAmount, 1, 4}};

std::string NameOf(const Case& c) {
  return std::string(c.form == SubstanceForm::kAmount ? "amount" : "concentration") + " S " + std::to_string(c.S) +
         " W " + std::to_string(c.W);
}

// A column with one substance: its stack column (levels 0..n), its runoff
// values and the column's substance workspace.
struct SubstanceColumn {
  explicit SubstanceColumn(const Case& c) : column(LayeredSoil()), substances(kLayers, 1), levels(kLayers + 1, 0.0) {
    column.Equilibrium(kTableLayer);
    column.settings.subSteps = c.S;
    column.settings.stepMinutes = 1440.0;
    if (c.W > 1) {
      // Method 3: the layers' travel times are far below this bound, so W
      // is the sub-step over it.
      column.settings.method = 3;
      column.settings.minDynamicStep = 86400.0 / c.S / c.W * (1.0 + 1e-9);
    }
    CellSubstance& t = substances.cell[0];
    t.species.form = c.form;
    t.species.maxConc = 1e6;
    t.levels = levels.data();
    t.directRunoffValue = &directRunoff;
    t.interflowValue = &interflow;
  }

  CellSubstance& Substance() { return substances.cell[0]; }
  bool Amounts() const { return substances.cell[0].species.form == SubstanceForm::kAmount; }
  double Litres(int k) const { return 1000.0 * column.theta[static_cast<std::size_t>(k)] * kDz; }
  double ConcentrationOf(int k) const {
    return Amounts() ? levels[static_cast<std::size_t>(k)] / Litres(k) : levels[static_cast<std::size_t>(k)];
  }
  // Substance held by the store and the layers: amounts, or in the
  // concentration form the concentrations times the layers' litres.
  double Held() const {
    if (Amounts()) return std::accumulate(levels.begin(), levels.end(), 0.0);
    double held = 0.0;
    for (int k = 1; k <= kLayers; ++k) held += levels[static_cast<std::size_t>(k)] * Litres(k);
    return held;
  }
  void Fill(double concentration) {
    for (int k = 1; k <= kLayers; ++k) {
      levels[static_cast<std::size_t>(k)] = Amounts() ? concentration * Litres(k) : concentration;
    }
  }
  SoilColumnResult SubStep() {
    return ComputeSoilColumn(column.settings, column.soil, column.n, column.in, column.state, column.scratch, {},
                             &substances);
  }

  Column column;
  ColumnSubstances substances;
  std::vector<double> levels;
  double directRunoff = 0.0;
  double interflow = 0.0;
};

// Snowmelt of 20 mm a day from a snow cover that lets 30 % of it run off
// directly, interflow from the layers above the table and the column's own
// baseflow, which drains the column until the table reaches its bottom
// layer.
void Drain(SubstanceColumn& s, double inputConcentration) {
  s.column.in.waterInput = 20.0;
  s.column.in.hasSnowStorage = true;
  s.column.in.snowStorage = 50.0;
  s.column.in.snowRunoffFraction = 0.3;
  s.column.in.tanBeta = 0.2;
  s.column.in.flowDensity = 0.5;
  s.column.in.Q0 = 20.0;
  s.column.in.inverseKelsqlat = 1.0;
  s.Substance().inputConcentration = inputConcentration;
}

TEST(SoilColumnSubstances, EverySubStepChangesTheColumnByWhatEnteredAndLeft) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(NameOf(c));
    SubstanceColumn s(c);
    Drain(s, 2.0);
    s.Fill(0.5);
    double largest = 0.0;
    double interflow = 0.0;
    double baseflow = 0.0;
    for (int sub = 0; sub < 40 * c.S; ++sub) {
      const double before = s.Held();
      const SoilColumnResult r = s.SubStep();
      ASSERT_EQ(r.innerSteps, c.W);
      const SubstanceBalance& b = s.Substance().balance;
      // Amounts: the store took up the input's substance, the direct runoff
      // took what its values sum to. Concentrations: what entered layer 1.
      const double entered = s.Amounts() ? b.uptake - b.directRunoff : b.surface;
      const double error = (s.Held() - before) - (entered + b.river - b.left);
      largest = std::max(largest, std::fabs(error));
      if (s.Amounts()) {
        EXPECT_NEAR(b.uptake, 2.0 * 20.0 / c.S, 1e-12);
        EXPECT_NEAR(s.directRunoff, b.directRunoff, 1e-12);
      }
      ASSERT_GT(r.directflow, 0.0);
      interflow += r.interflow;
      baseflow += r.baseflow;
    }
    EXPECT_LT(largest, 1e-11 * s.Held());
    EXPECT_GT(interflow, 0.0);
    EXPECT_GT(baseflow, 0.0);
  }
}

// What the runoff of the last sub-step carries per litre: the direct runoff
// and interflow values.
struct RunoffConcentrations {
  double direct, interflow;
};

RunoffConcentrations Flush(SubstanceColumn& s, const Case& c, int days) {
  SoilColumnResult r;
  for (int sub = 0; sub < days * c.S; ++sub) r = s.SubStep();
  EXPECT_GT(r.directflow, 0.0);
  EXPECT_GT(r.interflow, 0.0);
  if (!s.Amounts()) return {s.directRunoff, s.interflow};
  return {s.directRunoff / r.directflow, s.interflow / r.interflow};
}

// The baseflow's concentration, that of the table layer's water, is the
// time step test's (unsaturated_zone_substance_step_test.cpp).
TEST(SoilColumnSubstances, AFlushedColumnReleasesTheInputConcentrationInEveryRunoff) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(NameOf(c));
    SubstanceColumn s(c);
    Drain(s, 2.0);
    const RunoffConcentrations out = Flush(s, c, 1500);
    EXPECT_NEAR(out.direct, 2.0, 1e-9);
    EXPECT_NEAR(out.interflow, 2.0, 1e-6);
    EXPECT_NEAR(s.ConcentrationOf(1), 2.0, 1e-6);  // the layer all infiltration passes
  }
}

TEST(SoilColumnSubstances, AHalfLifeOfOneDayLeavesHalfAfterADay) {
  TracerInfo tracer;
  tracer.radioactive = 1;
  tracer.half_time = 1.0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(NameOf(c));
    SubstanceColumn s(c);
    // A trace of rain without substance keeps method 3 at its W; nothing
    // leaves the column.
    s.column.in.waterInput = 1e-9;
    s.Substance().subStepDecay = RadioactiveDecayFactor(tracer, 1440.0 / c.S);
    s.Fill(1.0);
    const double start = s.Held();
    for (int sub = 0; sub < c.S; ++sub) s.SubStep();
    EXPECT_NEAR(s.Held(), 0.5 * start, 1e-9 * start);
    for (int k = 1; k <= kLayers; ++k) EXPECT_NEAR(s.ConcentrationOf(k), 0.5, 1e-9) << "layer " << k;
  }
}

TEST(SoilColumnSubstances, MaxConcZeroMovesNothingInTheAmountForm) {
  for (const Case& c : kCases) {
    if (c.form != SubstanceForm::kAmount) continue;
    SCOPED_TRACE(NameOf(c));
    SubstanceColumn s(c);
    Drain(s, 2.0);
    s.Substance().species.maxConc = 0.0;
    s.Fill(0.5);
    const std::vector<double> start = s.levels;
    double taken = 0.0;
    for (int sub = 0; sub < 3 * c.S; ++sub) {
      const SoilColumnResult r = s.SubStep();
      ASSERT_GT(r.directflow, 0.0);
      taken += s.Substance().balance.uptake;
      EXPECT_EQ(s.directRunoff, 0.0);
      EXPECT_EQ(s.interflow, 0.0);
    }
    EXPECT_DOUBLE_EQ(s.levels[0], start[0] + taken);
    // Nothing left the layers; only the saturated layers share their amount
    // by their water.
    const double layers = std::accumulate(s.levels.begin() + 1, s.levels.end(), 0.0);
    const double layersStart = std::accumulate(start.begin() + 1, start.end(), 0.0);
    EXPECT_NEAR(layers, layersStart, 1e-12 * layersStart);
    EXPECT_EQ(s.levels[1], start[1]);
  }
}

// Water rising from below fills the column and leaves at the surface, where
// the pond keeps it all: the direct runoff carries nothing, and the share
// it would have taken stays in the surface store.
TEST(SoilColumnSubstances, APondThatKeepsTheWaterKeepsItsSubstance) {
  SubstanceColumn s({SubstanceForm::kAmount, 1, 1});
  s.column.settings.groundwaterActive = true;
  s.column.in.baseflowGrid = -1e-5;
  s.column.in.hasPond = true;
  s.column.in.maxPondingStorage = 5000.0;
  s.column.in.waterInput = 30.0;
  s.Substance().inputConcentration = 2.0;
  s.Fill(0.5);
  const double before = s.Held();
  const SoilColumnResult r = s.SubStep();
  EXPECT_EQ(r.directflow, 0.0);
  EXPECT_EQ(s.directRunoff, 0.0);
  const SubstanceBalance& b = s.Substance().balance;
  EXPECT_EQ(b.directRunoff, 0.0);
  EXPECT_NEAR(s.Held() - before, b.uptake + b.river - b.left, 1e-12);
  EXPECT_NEAR(b.uptake, 60.0, 1e-12);
  EXPECT_GT(s.column.state.pondingStorage, 100.0);  // the rising water stands on the surface
}

// With the groundwater model on, water rises from below into the column
// (a negative baseflow of 17.28 mm a day under a table 0.3 m deep): it fills
// the layers, and once they are full the rest seeps out at the surface into
// the direct runoff. The groundwater gives its concentration g with all of
// that water. Amounts: in every sub-step and over the run, what the column
// gained and its direct runoff took is what the input and the groundwater
// gave. Concentrations, without rain: the seeping water runs off at g.
TEST(SoilColumnSubstances, GroundwaterSeepingOutAtTheSurfaceBringsItsSubstance) {
  constexpr double kRising = 2e-7;  // [m/s]
  for (const Case& c : {Case{SubstanceForm::kAmount, 1, 1}, Case{SubstanceForm::kAmount, 4, 1},
                        Case{SubstanceForm::kConcentration, 2, 1}}) {
    SCOPED_TRACE(NameOf(c));
    SubstanceColumn s(c);
    s.column.settings.groundwaterActive = true;
    s.substances.below.active = true;  // the aquifer is the profile: nothing below it
    double groundwater = 3.0;
    s.Substance().groundwater = &groundwater;
    s.column.in.baseflowGrid = -kRising;
    const double rain = s.Amounts() ? 10.0 : 0.0;  // [mm a day]
    s.column.in.waterInput = rain;
    s.Substance().inputConcentration = 1.0;
    s.Fill(groundwater);
    double gained = 0.0;
    double gave = 0.0;
    double largest = 0.0;
    double seeping = 0.0;
    for (int sub = 0; sub < 30 * c.S; ++sub) {
      const double before = s.Held();
      const double g = groundwater;
      const SoilColumnResult r = s.SubStep();
      ASSERT_NEAR(r.baseflow, -kRising * 86400.0 / c.S * 1000.0, 1e-9);
      if (s.Amounts()) {
        // The input's substance and the groundwater's, g times the water that rose.
        const double given = 1.0 * rain / c.S + g * -r.baseflow;
        const double taken = s.Held() - before + s.directRunoff;
        largest = std::max(largest, std::fabs(taken - given));
        gained += taken;
        gave += given;
      } else if (r.directflow > 0.0) {
        EXPECT_NEAR(s.directRunoff, g, 1e-12 * g);
      }
      seeping = r.directflow;
    }
    EXPECT_GT(seeping, 0.99 * kRising * 86400.0 / c.S * 1000.0);  // the column is full at the end
    if (s.Amounts()) {
      EXPECT_LT(largest, 1e-11 * s.Held());
      EXPECT_NEAR(gained, gave, 1e-11 * gave);
    }
  }
}

}  // namespace
}  // namespace tavrin::soil_column
