/*
 * Adds, mixes or removes substance in the surface store, by amount or by concentration. The
 * caller's store is changed in place, so uptake, runoff and seepage each start from what the
 * previous call left.
 */
#include "soil/substances/soil_substance_surface.h"

#include <algorithm>

#include "framework/concentration_mixing.h"

namespace tavrin::substance {

void TakeUpSurfaceInput(const SubstanceSpecies& species, const SurfaceInput& input, double& store) {
  const bool amounts = species.form == SubstanceForm::kAmount;
  const double c = input.inputConcentration;
  if (input.pond) {
    const double water = input.infiltrating + input.snowRunoff + input.siltingUpRunoff;
    store = amounts ? store + c * water : MixedConcentration(store, c, input.pondStorage, water);
    return;
  }
  if (!amounts) {
    // With no pond to mix with, the input's concentration replaces the old one, even when no water
    // arrives.
    store = c;
    return;
  }
  store += c * (input.infiltrating + input.snowRunoff);
  if (input.siltingUpStorage) store += c * input.siltingUpRunoff;
}

double DirectRunoffValue(const SubstanceSpecies& species, double directRunoff, double litres,
                         const SiltingUpRunoff& siltingUp, double& store) {
  const bool amounts = species.form == SubstanceForm::kAmount;
  double value = store;
  if (amounts) {
    // The store caps the take: if the product is 6 and the store 5, only 5 leaves.
    value = std::min(directRunoff * species.maxConc * litres, store);
    store -= value;
  }
  if (!siltingUp.present) return value;
  if (amounts) return value + siltingUp.runoff * siltingUp.concentration;
  // Dividing mm by litres gives a rate, so both weights share a unit.
  return MixedConcentration(siltingUp.concentration, value, siltingUp.runoff / litres, directRunoff);
}

double TakeUpSeepage(const SubstanceSpecies& species, double seepage, double directRunoff, double groundwater,
                     double litres, double& store) {
  if (!(seepage > 0.0)) return 0.0;
  const double brought = groundwater * seepage * litres;
  if (species.form == SubstanceForm::kAmount) {
    store += brought;
  } else {
    // directRunoff already includes the seepage: with 5 and 2, the old value weighs 3 and the
    // groundwater 2.
    store = MixedConcentration(store, groundwater, std::max(directRunoff - seepage, 0.0), seepage);
  }
  return brought;
}

double RunoffValueOfSubStep(SubstanceForm form, double sumSoFar, double innerStepValue) {
  // Amounts 4 and 3 give 7; as concentrations, 3 replaces 4.
  return form == SubstanceForm::kAmount ? sumSoFar + innerStepValue : innerStepValue;
}

}  // namespace tavrin::substance
