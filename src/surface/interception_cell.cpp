/*
 * Moves one step of water through the vegetation layers of a cell and, for a single layer, the
 * tracer it carries. InterceptLayer does the water balance in a fixed order: fill, spill,
 * evaporate. The single-layer and multi-layer functions call it per vegetated layer and write the
 * results to the layer grids and to index 0. TracerThroughInterception works from the flux record
 * of that balance, so the water step has to come first.
 */
#include "surface/interception_cell.h"

#include <algorithm>

namespace tavrin {

// With kNone a layer still fills and spills; it just loses nothing to evaporation.
InterceptionMethod InterceptionMethodOf(int method) {
  if (method == 1) return InterceptionMethod::kTranspirationRate;
  if (method == 2) return InterceptionMethod::kInterceptionEvapRate;
  return InterceptionMethod::kNone;
}

double InterceptionCapacity(double intercepCap, double leafAreaIndex, double sidicke) {
  // Only the sign selects the formula, so an IntercepCap of 0 stays a real capacity of zero.
  if (intercepCap < 0.0) return leafAreaIndex * sidicke;
  return intercepCap * leafAreaIndex;
}

namespace {

// E = min(S, rate); the potential transpiration loses E (method 1) or
// min(PT, E) (method 2), so with method 2 it may stay positive.
void Evaporate(InterceptionMethod method, const InterceptionLayerInput& layer, double& storage,
               double& potTranspiration, InterceptionLayerFlux& flux) {
  if (method == InterceptionMethod::kTranspirationRate) {
    if (potTranspiration < storage) {
      flux.evaporation = potTranspiration;
      flux.transpirationTaken = potTranspiration;
      potTranspiration = 0.0;
      storage -= flux.evaporation;
    } else {
      flux.evaporation = storage;
      flux.transpirationTaken = storage;
      potTranspiration -= storage;
      storage = 0.0;
    }
  } else if (method == InterceptionMethod::kInterceptionEvapRate) {
    // Storage 1.0, a rate of 0.6 and a potential transpiration of 0.4 evaporate 0.6 but take only
    // 0.4, which leaves storage 0.4 and transpiration 0.
    const double rate = layer.potentialInterceptionEvap;
    flux.evaporation = rate < storage ? rate : storage;
    flux.transpirationTaken = std::min(potTranspiration, flux.evaporation);
    potTranspiration -= flux.transpirationTaken;
    storage -= flux.evaporation;
  }
}

}  // namespace

InterceptionLayerFlux InterceptLayer(InterceptionMethod method, const InterceptionLayerInput& layer, double water,
                                     double& storage, double& potTranspiration) {
  InterceptionLayerFlux flux;
  flux.direct = (1.0 - layer.cover) * water;
  flux.storageBefore = storage;
  storage += layer.cover * water;
  flux.filled = storage;
  flux.throughfall = flux.direct;
  // Spilling precedes evaporation, so water evaporated in this step makes no room for the water
  // arriving in it. Storage 1, water 4, cover 0.5 and capacity 2 fill to 3, spill 1 and give a
  // throughfall of 2 + 1 = 3.
  if (storage > layer.capacity) {
    flux.overflow = storage - layer.capacity;
    flux.throughfall += flux.overflow;
    storage = layer.capacity;
  }
  Evaporate(method, layer, storage, potTranspiration, flux);
  return flux;
}

InterceptionLayerFlux InterceptSingleLayer(InterceptionMethod method, const InterceptionLayerInput& layer,
                                           double arriving, InterceptionCellState cell) {
  InterceptionLayerFlux flux;
  if (layer.vegetated) {
    flux = InterceptLayer(method, layer, arriving, cell.storage[1], cell.potTranspiration[1]);
  } else {
    // No land use, no interception: everything falls through.
    flux.direct = arriving;
    flux.throughfall = arriving;
    flux.storageBefore = cell.storage[1];
    flux.filled = cell.storage[1];
  }
  cell.evaporation[1] = flux.evaporation;
  cell.throughfall[1] = flux.throughfall;
  cell.evaporation[0] = cell.evaporation[1];
  cell.potTranspiration[0] = cell.potTranspiration[1];
  cell.storage[0] = cell.storage[1];
  cell.throughfall[0] = cell.throughfall[1];
  return flux;
}

void InterceptMultiLayer(InterceptionMethod method, std::span<const InterceptionLayerInput> layers, double arriving,
                         InterceptionCellState cell) {
  // The span needs at least its entry 0, which is never read: the size is unsigned, and an empty
  // span would wrap to a huge n.
  const std::size_t n = layers.size() - 1;
  cell.evaporation[0] = 0.0;
  cell.storage[0] = 0.0;
  double water = arriving;  // what the nearest vegetated layer above let through
  for (std::size_t k = 1; k <= n; ++k) {
    // Skipping leaves water unchanged, so the next vegetated layer receives it in full.
    if (!layers[k].vegetated) {
      cell.evaporation[k] = 0.0;
      cell.throughfall[k] = 0.0;
      cell.storage[k] = 0.0;
      continue;
    }
    const InterceptionLayerFlux flux =
        InterceptLayer(method, layers[k], water, cell.storage[k], cell.potTranspiration[k]);
    // Unlike evaporation and storage, this total is not reset above; it must hold the cell's
    // potential transpiration on entry and is reduced by what each layer takes.
    cell.potTranspiration[0] -= flux.transpirationTaken;
    cell.evaporation[k] = flux.evaporation;
    cell.throughfall[k] = flux.throughfall;
    cell.evaporation[0] += flux.evaporation;
    cell.storage[0] += cell.storage[k];
    water = flux.throughfall;
  }
  cell.throughfall[0] = water;
}

double LimitedGlacierShare(double share) { return std::clamp(share, 0.0, 1.0); }

void ClearInterceptionCell(InterceptionCellState cell) {
  std::fill(cell.evaporation.begin(), cell.evaporation.end(), 0.0);
  std::fill(cell.storage.begin(), cell.storage.end(), 0.0);
  std::fill(cell.throughfall.begin(), cell.throughfall.end(), 0.0);
}

void TracerThroughInterception(const TracerInfo& tracer, double decayFactor, double inputConcentration,
                               double arriving, const InterceptionLayerInput& layer, const InterceptionLayerFlux& flux,
                               TracerInStorage& state) {
  // Decay applies to the tracer already stored, before this step's input joins it.
  if (tracer.radioactive == 1) state.stored *= decayFactor;
  if (!layer.vegetated) {
    state.flux = inputConcentration;
    return;
  }
  const double entering = layer.cover * arriving;
  const bool evaporating = tracer.evaporating == 1;
  if (evaporating) {
    state.flux = inputConcentration;
    // The stored value is a concentration here, so it is mixed using the water present before
    // filling.
    state.stored = MixedConcentration(state.stored, inputConcentration, flux.storageBefore, entering);
  } else {
    state.flux = inputConcentration * flux.direct;
    state.stored += inputConcentration * entering;
  }
  if (flux.overflow > 0.0) {
    const double excess = flux.overflow;
    if (evaporating) {
      state.flux = MixedConcentration(state.stored, state.flux, excess, flux.direct);
    } else {
      // The spilled amount is proportional to the filled storage, then capped by max_conc. With 3
      // mm filled, 1 mm excess and 6 stored, the share is 2; a max_conc of 1.5 lets 1.5 leave and
      // keeps 4.5.
      const double share = flux.filled > 0.0 ? excess / flux.filled * state.stored : 0.0;
      const double moved = std::min(share, excess * tracer.max_conc);
      state.stored -= moved;
      state.flux += moved;
    }
  }
  // Up to here a non-evaporating tracer's flux is an amount; dividing by the throughfall turns it
  // into a concentration, or 0 when nothing falls through.
  if (!evaporating) state.flux = flux.throughfall > 0.0 ? state.flux / flux.throughfall : 0.0;
}

}  // namespace tavrin
