#pragma once

#include "soil/heat/soil_heat_settings.h"

// How many heat steps a sub-step of the soil needs, and how they fall into
// its inner water steps. Pure functions of counts and lengths.

namespace tavrin::heat {

// The heat step count M of a model step of probeLength seconds, from the
// change dT_1 of the top layer that one explicit step of the whole length
// gives: the smallest M >= 1 for which neither
//   |dT_1| > |0.25 (T_air - T_1) M|  while  probeLength / M > shortestStep
// nor probeLength / M > longestStep holds. M is at most probeLength over the
// shorter bound; the settings reader keeps both bounds at 1 s or more and
// that count at a million at most.
int HeatStepCount(double topChange, double airTemperature, double topTemperature, double probeLength,
                  const HeatSettings& settings);

// The inner steps of one sub-step of a cell.
struct InnerStepPlan {
  int waterSteps = 1;            // W, inner water steps
  int heatSteps = 1;             // M', heat steps of the sub-step
  int heatStepsPerWaterStep = 1; // H = M' / W
  double waterStepLength = 0.0;  // dt [s]
  double heatStepLength = 0.0;   // [s]
};

// Combines W water steps with M heat steps: with M > 2 W the heat count is
// raised to M' = (floor(M / W) + 1) W and H = M' / W heat steps run in every
// water step; otherwise W becomes max(W, M) with one heat step of the water
// step's length each. Without heat transfer M is 1.
InnerStepPlan CombineWaterAndHeatSteps(int waterSteps, int heatSteps, double subStepLength);

}  // namespace tavrin::heat
