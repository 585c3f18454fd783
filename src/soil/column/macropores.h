#pragma once

#include "soil/column/soil_column_arrays.h"

// Surface input above the threshold PMacroThresh bypasses the matrix: up to
// MacroCapacity enters the macropores, which reach MacroDepth with a
// capacity MacroCapacity * CapacityRedu^(depth) per layer and fill the
// layers from the deepest macropore layer upward.

namespace tavrin::soil_column {

// q0 the surface input [m/s], lowered in place by what enters the
// macropores; mmPerRate turns a rate into mm over the step (1000 * dt).
// Raises theta of the filled layers; returns the macropore infiltration of
// the step [mm].
double MacroporeInfiltration(const LayerColumn& c, double& q0, double mmPerRate, double* theta, double* capacity,
                             double* inflow);

}  // namespace tavrin::soil_column
