#pragma once

#include "soil/substances/soil_substance_column.h"

// The surface store (level 0) of a substance column in one inner water
// step: it takes up the substance of the water that reaches the soil
// before the transport, and gives the direct runoff its value after it.
// Pure functions; water in mm of the inner step unless said.

namespace tavrin::substance {

// The water the surface receives in the inner step.
struct SurfaceInput {
  bool pond = false;                // the cell's max_ponding_storage exists and is above 0
  double pondStorage = 0.0;         // P, ponding_storage [mm]
  double infiltrating = 0.0;        // J, water offered for infiltration [mm]
  double snowRunoff = 0.0;          // I, its snow-runoff share [mm]
  double siltingUpRunoff = 0.0;     // Sr [mm]
  bool siltingUpStorage = false;    // the silting-up grid is SurfStorSiltingUp
  double inputConcentration = 0.0;  // c_in of the water input
};

// Uptake of the input before the transport (the decay acts once per inner
// step on every level, in the transport):
//   pond:    concentration s0 = mix(s0, c_in; P, J + I + Sr),  amount s0 += c_in (J + I + Sr)
//   no pond: concentration s0 = c_in,  amount s0 += c_in (J + I) (+ c_in Sr with the silting-up storage)
void TakeUpSurfaceInput(const SubstanceSpecies& species, const SurfaceInput& input, double& store);

// The silting-up runoff beside the direct runoff (no silting-up storage).
struct SiltingUpRunoff {
  bool present = false;        // the substance's silting-up concentration grid exists
  double concentration = 0.0;  // c_SU
  double runoff = 0.0;         // Sr [mm]
};

// Value of the direct runoff QD [m/s] of the inner step after the
// transport: the store's concentration, or in the amount form what the
// runoff takes of the store, y = min(QD max_conc c, s0), with s0 -= y; then
// the silting-up runoff mixed in (concentrations weighted by the rates
// Sr / c and QD) or added (amounts, Sr c_SU).
double DirectRunoffValue(const SubstanceSpecies& species, double directRunoff, double litres,
                         const SiltingUpRunoff& siltingUp, double& store);

// Groundwater the full column cannot take in (Bin[0], rising past layer
// 1) seeps out at the surface and joins the direct runoff QD; it brings its
// concentration g to the surface store: amount form s0 += g Bin0 c,
// concentration form s0 = mix(s0, g; QD - Bin0, Bin0). Rates in m/s,
// litres = c. Returns what the seepage brought (concentration times litres).
double TakeUpSeepage(const SubstanceSpecies& species, double seepage, double directRunoff, double groundwater,
                     double litres, double& store);

// The value a sub-step grid of the runoff components holds after an inner
// step: in the amount form the amounts of all inner steps of the sub-step
// so far (the caller resets it at the sub-step's start, as the water's
// grids), in the concentration form the value of the last inner step.
double RunoffValueOfSubStep(SubstanceForm form, double sumSoFar, double innerStepValue);

}  // namespace tavrin::substance
