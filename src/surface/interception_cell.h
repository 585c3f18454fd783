#pragma once

#include <span>

#include "framework/concentration_mixing.h"
#include "framework/tracer_info.h"

// Interception of one cell: the vegetation layers hold part of the water
// that arrives from above on their leaves and evaporate from that storage at
// a potential rate; the rest and the overflow of a full storage fall through
// to the layer below. No registry, no I/O, no allocation.

namespace tavrin {

// What the storage evaporates at.
enum class InterceptionMethod : int {
  kNone = 0,                  // no evaporation (every method but 1 and 2)
  kTranspirationRate = 1,     // the potential transpiration
  kInterceptionEvapRate = 2,  // the potential interception evaporation
};

InterceptionMethod InterceptionMethodOf(int method);

// Interception capacity of a layer [mm]: IntercepCap * LAI, or LAI * SIdicke
// when the land-use table gives no IntercepCap (negative).
double InterceptionCapacity(double intercepCap, double leafAreaIndex, double sidicke);

// The parameters and potential rates of one layer in one step.
struct InterceptionLayerInput {
  bool vegetated = false;                 // the layer has a land use with a table entry
  double capacity = 0.0;                  // [mm]
  double cover = 0.0;                     // vegetation cover fraction V [-]
  double potentialInterceptionEvap = 0.0; // PIE [mm per step]
};

// The fluxes of one layer in one step (all mm per step).
struct InterceptionLayerFlux {
  double direct = 0.0;          // (1 - V) W, the part that misses the leaves
  double storageBefore = 0.0;   // storage before it was filled
  double filled = 0.0;          // storage after filling, before the overflow
  double overflow = 0.0;        // what a full storage spills
  double throughfall = 0.0;     // direct + overflow
  double evaporation = 0.0;
  double transpirationTaken = 0.0;  // taken off the potential transpiration
};

// One layer receiving the water W:
//   T = (1 - V) W;  S = S + V W;  X = max(0, S - cap);  T = T + X;  S = S - X
// then evaporation by the method: E = min(S, rate) with rate PT (method 1,
// PT reduced by E) or PIE (method 2, PT reduced by min(PT, E)).
// storage and potTranspiration are updated in place.
InterceptionLayerFlux InterceptLayer(InterceptionMethod method, const InterceptionLayerInput& layer, double water,
                                     double& storage, double& potTranspiration);

// The grids of one cell, layers 0..n (0 = totals); spans of n + 1 values.
struct InterceptionCellState {
  std::span<double> storage;           // S_k [mm]
  std::span<double> evaporation;       // E_k [mm per step]
  std::span<double> throughfall;       // T_k [mm per step]
  std::span<double> potTranspiration;  // PT_k [mm per step], reduced
};

// Single-layer land use (n = 1): layer 1 computed, copied to layer 0. A layer
// without land use lets everything through (T = P) and keeps its storage.
InterceptionLayerFlux InterceptSingleLayer(InterceptionMethod method, const InterceptionLayerInput& layer,
                                           double arriving, InterceptionCellState cell);

// Multi-layer land use (n >= 2), layers 1..n of layers[1..n]. A layer
// without land use holds and passes nothing of its own (its grids 0); the
// water skips it, so each layer receives what the nearest vegetated layer
// above let through (P when there is none) and T_0 is what leaves the
// lowest vegetated layer (P when no layer is vegetated).
void InterceptMultiLayer(InterceptionMethod method, std::span<const InterceptionLayerInput> layers, double arriving,
                         InterceptionCellState cell);

// A glacier share of at least this much zeroes every layer of the cell.
inline constexpr double kFullGlacierShare = 0.99999;

// Glacier share limited to 0..1.
double LimitedGlacierShare(double share);

// Zeroes E, S and T of every layer (cell under a glacier).
void ClearInterceptionCell(InterceptionCellState cell);

// A tracer in the storage of a single-layer cell. Cs holds the amount
// (concentration x mm) of a non-evaporating tracer, the concentration of the
// stored water for an evaporating one; Cf becomes the concentration of the
// throughfall. Evaporation changes neither: a non-evaporating tracer stays
// behind, an evaporating one leaves with the water.
struct TracerInStorage {
  double stored = 0.0;  // Cs
  double flux = 0.0;    // Cf
};

void TracerThroughInterception(const TracerInfo& tracer, double decayFactor, double inputConcentration,
                               double arriving, const InterceptionLayerInput& layer, const InterceptionLayerFlux& flux,
                               TracerInStorage& state);

}  // namespace tavrin
