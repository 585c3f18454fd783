/*
 * Moves the substances of one cell with the column's water. A sub-step opens by clearing the
 * balances and runoff values; each inner step then keeps its starting water content, and once its
 * flows are known MoveSubstances transports each substance, settles the direct runoff and adds to
 * those sums. The surface store in levels[0] links input, transport and runoff.
 */
#include "soil/column/soil_column_substances.h"

#include <algorithm>
#include <span>

namespace tavrin::soil_column {

namespace {

std::size_t Levels(int layers) { return static_cast<std::size_t>(layers < 0 ? 0 : layers) + 1; }

bool HeldAsAmount(const CellSubstance& t) { return t.species.form == substance::SubstanceForm::kAmount; }

}  // namespace

ColumnSubstances::ColumnSubstances(int layers, int substances)
    : cell(static_cast<std::size_t>(substances < 0 ? 0 : substances)),
      thetaStart(Levels(layers)),
      volume(Levels(layers)),
      share(Levels(layers)),
      rising(Levels(layers)),
      old(Levels(layers)) {
  outflows = {volume, share, rising, 0};
}

void BeginSubstanceSubStep(ColumnSubstances& s, int innerSteps) {
  for (CellSubstance& t : s.cell) {
    // The sub-step's decay is spread over its inner steps, so their number must be settled before
    // this call.
    t.species.innerDecay = substance::InnerStepDecay(t.subStepDecay, innerSteps);
    t.balance = SubstanceBalance{};
    *t.directRunoffValue = 0.0;
    *t.interflowValue = 0.0;
  }
  std::fill(s.old.begin(), s.old.end(), 0.0);
  std::fill(s.share.begin(), s.share.end(), 0.0);
}

void TakeGroundwaterBelowTable(ColumnSubstances& s, const LayerColumn& c, int G) {
  for (CellSubstance& t : s.cell) {
    if (t.groundwater == nullptr) continue;
    const double g = *t.groundwater;
    for (int j = G + 1; j <= c.n; ++j) {
      // An amount is the concentration times the water of the saturated layer in mm: g = 2,
      // theta_s = 0.4 and dz = 0.5 m give 200 mm and a level of 400; otherwise the level is g
      // itself.
      t.levels[j] = HeldAsAmount(t) ? g * c.theta_s[j] * c.dz[j] * kMmPerM : g;
    }
  }
}

void TakeUpSubstanceInput(ColumnSubstances& s, const substance::SurfaceInput& input) {
  for (CellSubstance& t : s.cell) {
    substance::SurfaceInput in = input;
    in.siltingUpStorage = s.siltingUpStorage;
    in.inputConcentration = t.inputConcentration;
    const double before = t.levels[0];
    substance::TakeUpSurfaceInput(t.species, in, t.levels[0]);
    // Only for amounts is the rise of the level itself a quantity the balance can sum.
    if (HeldAsAmount(t)) t.balance.uptake += t.levels[0] - before;
  }
}

// MoveSubstances reads this copy as the old content, so it must be taken before the inner step
// changes theta.
void KeepContentBeforeExchange(ColumnSubstances& s, const double* theta, int n) {
  std::copy_n(theta, n + 1, s.thetaStart.begin());
}

void MoveSubstances(ColumnSubstances& s, SubstanceStepWater step) {
  substance::SoilWaterOfStep& water = step.water;
  const std::size_t levels = Levels(water.layers);
  water.thetaOld = std::span<const double>(s.thetaStart.data(), levels);
  // The outflows depend on the water alone, so one preparation serves all substances.
  substance::PrepareOutflows(water, s.outflows);
  const double litres = water.Litres();
  for (CellSubstance& t : s.cell) {
    // Stands in for a substance without groundwater: water from below then brings nothing, and
    // what is written here is dropped.
    double noGroundwater = 0.0;
    double& groundwater = t.groundwater != nullptr ? *t.groundwater : noGroundwater;
    // The water that rose in the step came from the groundwater before the
    // table layers mix with it.
    const double risen = groundwater;
    const substance::SubstanceTransfers moved =
        substance::TransportSubstance(water, t.species, s.outflows, s.below, t.riverConcentration, groundwater,
                                      std::span<double>(t.levels, levels), s.old);
    SubstanceBalance& b = t.balance;
    b.surface += moved.surface;
    b.left += moved.lateral + moved.baseflow + moved.exfiltration + moved.bottom;
    b.river += moved.river;

    const substance::SiltingUpRunoff siltingUp{t.hasSiltingUp && !s.siltingUpStorage, t.siltingUpConcentration,
                                               step.siltingUpRunoff};
    if (s.below.active && t.groundwater != nullptr) {
      b.seepage +=
          substance::TakeUpSeepage(t.species, water.fromBelow[0], water.directRunoff, risen, litres, t.levels[0]);
    }
    // Kept to undo or measure the runoff's take: if 10 falls to 7, direct runoff gains 3 for an
    // amount; if the pond keeps its water, the level returns to 10 and the gain is 0.
    const double store = t.levels[0];
    double direct = substance::DirectRunoffValue(t.species, water.directRunoff, litres, siltingUp, t.levels[0]);
    if (step.pondKeepsWater) {
      // The pond keeps the water, and with it what the runoff would have taken.
      t.levels[0] = store;
      direct = 0.0;
    }
    if (HeldAsAmount(t)) b.directRunoff += store - t.levels[0];
    *t.directRunoffValue = substance::RunoffValueOfSubStep(t.species.form, *t.directRunoffValue, direct);
    *t.interflowValue = substance::RunoffValueOfSubStep(t.species.form, *t.interflowValue, moved.interflowValue);
  }
}

}  // namespace tavrin::soil_column
