#pragma once

#include <vector>

#include "framework/matrix.h"
#include "framework/zone_table.h"

// What the collection of a sub-step reads and fills for one substance of the
// soil: the substance's concentration in each cell's direct runoff and
// interflow, its values per layer, and the per-subbasin record of the
// substance in the baseflow.

namespace tavrin::soil {

struct SubstanceRunoff {
  // Held as concentration (an evaporating substance); otherwise as amount
  // per layer, whose runoff values are amounts as well.
  bool heldAsConcentration = true;
  const Matrix* directflowConcentration = nullptr;  // "_CONC_QD_<t>_"
  const Matrix* interflowConcentration = nullptr;   // "_CONC_QI_<t>_"
  const Matrix3D* layers = nullptr;                 // "concstor_tracer_<t>_unsatzon_model", levels 0..n
  // Per subbasin 0..n: StepWeight the weight sum, WeightedValueSum the
  // area-weighted value sum, WeightedWeightSum the area-weighted weight sum
  // (the substance's records, which the end of the step reads).
  std::vector<ZoneEntry>* baseflow = nullptr;
};

}  // namespace tavrin::soil
