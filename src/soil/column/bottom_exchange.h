#pragma once

#include "soil/column/soil_column_arrays.h"

// The bottom of the column: water the saturated zone gives off (negative
// baseflow fills the column from its lowest unsaturated layer upward) or
// receives (positive baseflow drains layers G..n down to their content at
// 3.45 m suction), the groundwater layer G, and after the iteration the new
// table elevation and the content of the table layer's unsaturated part.

namespace tavrin::soil_column {

// Own baseflow of a cell without groundwater model or external table
// [m/s]: Q0 exp(groundwater_distance / kelsqlat) spread over the sub-step.
double OwnBaseflowRate(double Q0, double inverseKelsqlat, double groundwaterDistance, double mmPerInnerStepRate);

// Lowest layer, searching upward from n, at or below 0.9995 theta_s; 0 when
// every layer is fuller.
int LowestUnsaturatedLayer(const LayerColumn& c, const double* theta);

// Before the iteration: Bin (Bin[0] the part that leaves at the surface) or
// Bout, theta changed in place; baseflow [m/s] is lowered by the part the
// column cannot give. Returns the groundwater layer G (1..n). theta_p
// receives the contents at 3.45 m suction of the layers visited.
int ExchangeAtBottom(LayerColumn& c, double& baseflow, double dt, double* theta, double* Bin, double* Bout);

// The layer that holds the table: the deepest of layers 2..n at or below
// 0.9995 theta_s, else 1.
int TableLayer(const LayerColumn& c, const double* theta);

// Groundwater pumped for irrigation before the iteration: the rate [m/s]
// drains layers G..n (G the table layer) down to their content at 3.45 m
// suction, as a positive baseflow does, and joins Bout. Returns the rate
// the column gave (the rest is missing).
double PumpFromSaturatedLayers(LayerColumn& c, double rate, double dt, double* theta, double* Bout);

// After the iteration: Theta_in_GWLEVEL lowered by a net outflow b of the
// table layer, and the new table elevation (returned) [m].
double TrackGroundwaterTable(const LayerColumn& c, int G, double netOutflow, double dt, const double* theta,
                             double& thetaInTableLayer);

}  // namespace tavrin::soil_column
