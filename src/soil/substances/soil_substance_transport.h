#pragma once

#include <span>

#include "soil/substances/soil_substance_column.h"

// Transport of the substances of one soil column in one inner water step:
// the substance moves with the solved water fluxes from layer to layer
// (upwind: a flow carries the value of the level it leaves), leaves with
// interflow, baseflow and exfiltration, enters with river water, mixes in
// the saturated layers with the groundwater, and decays. No registry, no
// I/O, no allocation (the caller owns the scratch arrays).

namespace tavrin::substance {

// Per-layer outflow shares of the inner step, the same for every
// substance; n + 1 values each, owned by the caller.
struct OutflowScratch {
  std::span<double> volume;        // V = theta_o dz / dt [m/s]
  std::span<double> share;         // D = V / (all outflows, the rise across the top included) when they exceed V, else 1
  std::span<double> rising;        // scratch of each substance: what rises across the bottom of each layer
  int range = 0;                   // R, the deepest transported layer
};

// The transported range R (the groundwater layer plus one, extended down
// while water rises from below, then while it exchanges with the river)
// and the outflow shares of layers 1..R.
void PrepareOutflows(const SoilWaterOfStep& water, OutflowScratch& scratch);

// What one substance exchanged in the step, per m2 (amounts) or, in the
// concentration form, concentration times litres per m2.
struct SubstanceTransfers {
  double surface = 0.0;       // into layer 1 from the surface store (negative: up out of it)
  double lateral = 0.0;       // out with interflow and drainage
  double baseflow = 0.0;      // out with baseflow (less what rising groundwater brought)
  double exfiltration = 0.0;  // out to the river
  double river = 0.0;         // in with river water
  double bottom = 0.0;        // out through the bottom of layer n
  double interflowValue = 0.0;  // the interflow's concentration (concentration form) or amount
};

// Moves one substance: s[0..n] its column (in place), old[0..n] scratch
// for the copy, riverConcentration the concentration of infiltrating river
// water, groundwater its concentration below the column (read and written
// when the groundwater is active). Mixing of layers G..n with the
// groundwater and the decay of every level follow the layers.
SubstanceTransfers TransportSubstance(const SoilWaterOfStep& water, const SubstanceSpecies& species,
                                      const OutflowScratch& outflows, const GroundwaterBelow& below,
                                      double riverConcentration, double& groundwater, std::span<double> s,
                                      std::span<double> old);

}  // namespace tavrin::substance
