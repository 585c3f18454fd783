#pragma once

#include "soil/column/river_exchange.h"
#include "soil/column/soil_column_arrays.h"

// The layer operations of the Picard iteration of one soil column: the
// Darcy flux between two layers, the heads, the fluxes with interflow,
// drains, the clay layer and the permafrost conductivity, the limiter
// against head reversal, the storage correction and the update of the
// water contents. Pure functions on the caller's arrays: no grids, no
// allocation, no messages. Every hydraulic function is a lookup of the
// soil table (GetTheta, GetSuction, GetKRel).

namespace tavrin::soil_column {

// Darcy's law between the midpoints of layers j and j + 1 [m/s, upward
// positive]: q = (h_j - h_j+1) K / (-(dz_j + dz_j+1) / 2).
inline double LayerDarcyFlux(double K, double hUpper, double hLower, double dzUpper, double dzLower) {
  return (hUpper - hLower) * K / (-(dzUpper + dzLower) / 2.0);
}

// Last layer of the active range: s = max(k + offset, s0), extended while
// the layer below exchanges with the river, then min(s + 2, n).
int ActiveRangeEnd(const LayerColumn& c, int k, int offset, int s0);

// Suctions and heads of layers 1..min(end, n - 1) from theta_o and
// theta_m (psi_o only in iteration 0); layer n keeps its head. Returns the
// mean suction of the last layer computed.
double ComputeHydraulicHeads(LayerColumn& c, int iteration, int s0, int k, double groundwaterTable);

struct LayerFluxCell {
  int groundwaterLayer = 1;        // k
  int firstLayer = 1;              // s0
  int clayLayer = 0;               // 0 = none
  double clayKsat = 0.0;           // k_sat for clay [m/s]
  bool permafrost = false;         // PermafrostThawDepth holds a value at the cell
  double thawDepth = 0.0;          // PermafrostThawDepth [m, positive below the surface]
  double reducedKsat = 1e-9;       // conductivity of the frozen layers [m/s]
  int drainageLevel = 0;           // drainage_level; 0 = no drain
  double drainageDistance = 0.0;   // drainage_distance [m]; <= 0 or nodata drains nothing
  double cellSize = 0.0;           // [m]
  double flowDensity = 0.0;        // channel network density of the subbasin
  double tanBeta = 0.0;            // tangens_beta [rad]
  bool groundwaterActive = false;  // river exchange through RiverSoilExchange
  const RiverCell* river = nullptr;
};

struct LayerFluxTotals {
  double drainage = 0.0;  // drain flow [m/s]
  RiverTotals river;      // QIN, QEX [m/s]
};

// Fluxes q[0..B], lateral outflow L and the river exchange; q0 is the
// surface input [m/s, positive into the soil], limited in place for a frozen
// first layer.
void ComputeLayerFluxes(LayerColumn& c, const LayerFluxCell& cell, double& q0, double dt, LayerFluxTotals& totals);

// The flux across the bottom of layer j, limited so that it does not
// reverse the head difference that drives it within the step (bisection,
// at most 51 trials); moves L[j] in proportion.
double LimitFluxOvershoot(LayerColumn& c, int j, double qAbove, double qj, double qBelow, double dt);

// LimitFluxOvershoot for the interfaces 1..last from the top down, each
// with the fluxes as already limited above it.
void LimitLayerFluxes(LayerColumn& c, int last, double dt);

// Up to `sweeps` bottom-up sweeps that move the fluxes of layers which would
// over- or underflow; riverInfiltration and riverExfiltration enable the
// river terms (groundwater model active and interaction >= 2 or >= 1).
void CorrectFluxesForStorage(LayerColumn& c, int sweeps, int k, int s0, bool riverInfiltration,
                             bool riverExfiltration, double dt, RiverTotals& totals);

// New water contents of layers 1..m and the relaxed iteration mean; returns
// the largest change of a content.
double UpdateWaterContents(LayerColumn& c, int iteration, int k, int s0, double dt);

}  // namespace tavrin::soil_column
