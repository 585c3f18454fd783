#include "soil/column/surface_water_input.h"

#include <algorithm>

namespace tavrin::soil_column {

namespace {

constexpr double kSnowCoverForRunoff = 10.0;  // snowstorage_solid above which input runs off in part [mm]

// Serves the demands of the present land-use layers, in order, from a store.
double ServeDemands(const SoilColumnInputs& in, double* demand, double* transpiration, double& store) {
  double served = 0.0;
  for (int k = 1; k <= in.landuseLayers; ++k) {
    if (!in.landuse[k].present) continue;
    const double take = std::min(demand[k], store);
    transpiration[k] += take;
    demand[k] -= take;
    store -= take;
    served += take;
  }
  return served;
}

}  // namespace

// Adds up layer thicknesses until they reach the clay depth: with 0.1, 0.2 and 0.3 m, a depth of
// 0.25 m gives layer 2. Clay deeper than the column falls to layer n; 0 means none.
int ClayLayer(const LayerColumn& c, bool hasClay, double clayDepth) {
  if (!hasClay || !(clayDepth > 0.0) || c.n < 1) return 0;
  double depth = 0.0;
  for (int k = 1; k <= c.n; ++k) {
    depth += c.dz[k];
    if (depth >= clayDepth) return k;
  }
  return c.n;
}

SnowRunoffSplit SplitSnowRunoff(const SoilColumnInputs& in, double input) {
  SnowRunoffSplit split{input, 0.0};
  if (in.hasSnowStorage && in.snowStorage > kSnowCoverForRunoff && input > 0.0) {
    split.I = in.snowRunoffFraction * input;
    split.J = input - split.I;
  }
  return split;
}

SurfaceOffer OfferSurfaceWater(const SoilColumnInputs& in, double input, double Sr, double mmPerRate,
                               bool pondActive, double* demand, double* transpiration, double& pond) {
  SurfaceOffer o;
  const SnowRunoffSplit split = SplitSnowRunoff(in, input);
  double J = split.J;
  double I = split.I;
  if (pondActive) {
    pond += I + Sr;
    // Served before J joins the pond, so the snow-runoff share cannot meet demands.
    o.pondTranspiration = ServeDemands(in, demand, transpiration, pond);
    J += pond;
    Sr = 0.0;
    pond = J;  // the whole water offered in this inner step
    I = 0.0;
  } else if (in.siltingUp == SiltingUpGrid::kSurfaceStorage) {
    o.pondTranspiration = ServeDemands(in, demand, transpiration, Sr);
    J += Sr;
    Sr = 0.0;
  }
  o.J = J / mmPerRate;
  o.I = I / mmPerRate;
  o.Sr = Sr;
  return o;
}

SurfaceSplit SplitSurfaceWater(const SurfaceOffer& offer, double a0, double Bin0, double Fm, double mmPerRate,
                               bool pondActive, double maxPond, double& pond) {
  SurfaceSplit s;
  // Water pushed out of the top layer (a0 > 0) joins the surface water.
  s.infiltration = a0 < 0.0 ? -a0 * mmPerRate : 0.0;
  double excess = (offer.J + a0 + offer.I) * mmPerRate;
  if (pondActive) excess -= pond - Fm;
  s.excess = std::max(excess, 0.0);
  s.directRate = s.excess / mmPerRate + Bin0 + offer.Sr / mmPerRate;
  if (pondActive) {
    // An active pond replaces the rate above: 12 mm of water with maxPond 10 sends 2 mm to direct
    // runoff and keeps 10.
    const double water = (Bin0 + offer.J + a0) * mmPerRate;
    s.directRate = std::max(0.0, water - maxPond) / mmPerRate;
    s.pondKeepsWater = !(water > maxPond);
    pond = std::min(water, maxPond);
  }
  return s;
}

}  // namespace tavrin::soil_column
