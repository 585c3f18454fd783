/*
 * Takes transpiration and soil evaporation out of the column, one land-use layer after another, so
 * each finds the contents its predecessors left. ExtractTranspiration works on the demands; the
 * loop then lowers theta by ET and ES. Root layers down to g draw on themselves, while deeper ones
 * go through DrawBelowTable, which shifts their demand to layers from g downward. Root profiles
 * live in the scratch and can be reused between inner steps.
 */
#include "soil/column/column_evapotranspiration.h"

#include <algorithm>

#include "framework/same_bits.h"
#include "tables/soil_table_entry.h"

namespace tavrin::soil_column {

namespace {

// Moves the demand of root layer j (below the table) to the layers from
// searchLayer down; searchLayer carries over to the next root layer. A
// search that would start or continue below layer min(r, n) takes nothing.
double DrawBelowTable(LayerColumn& c, int j, int r, double dt, double* theta, double* ET, int& searchLayer) {
  const int limit = std::min(r, c.n);
  if (searchLayer > limit) return 0.0;
  int G = searchLayer;
  const double fieldCapacity = FieldCapacity(c, G);
  // The demand is expressed as a content change of layer G, so it can be compared directly with
  // theta.
  double need = ET[j] * dt / c.dz[G];
  double moved = 0.0;
  while (true) {
    if (theta[G] - need >= fieldCapacity) {
      theta[G] -= need;
      const double amount = c.dz[G] * need / dt;
      // The amount changes its booking from root layer j to the layer that supplied it; for j
      // equal to G the two lines cancel.
      ET[j] -= amount;
      ET[G] += amount;
      moved += amount;
      break;
    }
    if (theta[G] > fieldCapacity) {
      const double available = theta[G] - fieldCapacity;
      theta[G] = fieldCapacity;
      const double amount = available * c.dz[G] / dt;
      ET[j] -= amount;
      ET[G] += amount;
      moved += amount;
      ++G;
      if (G > limit) break;
      need -= available;
      // The same water is a different content change in a layer of another thickness: 0.02 left
      // over from a 0.1 m layer is 0.01 in one of 0.2 m.
      if (c.dz[G] > 0.0 && c.dz[G] != c.dz[G - 1]) need *= c.dz[G - 1] / c.dz[G];
      continue;
    }
    // A layer with nothing to give ends the search for this root layer; the next root layer
    // resumes one layer deeper.
    ++G;
    break;
  }
  searchLayer = G;
  return moved;
}

// The root profile of land-use layer k for the root depth R: the one kept
// from the sub-step's first inner step, or built now.
const RootProfile& ProfileOf(const LayerColumn& c, const RootUptakeParameters& p, int k, double R,
                             SoilColumnScratch& w) {
  RootProfile& profile = w.rootProfiles[static_cast<std::size_t>(k)];
  // Both conditions are needed: the kept flag alone would return a profile built for another root
  // depth.
  if (w.rootProfilesKept && SameBits(profile.builtFor, R)) return profile;
  const std::size_t stride = w.theta_o.size();  // layers + 1 of the scratch
  // Each land-use layer owns three consecutive arrays of stride values; with stride 11, layer 2
  // starts at 66, its weights at 77 and its dry limits at 88.
  double* values = w.rootProfileValues.data() + 3 * stride * static_cast<std::size_t>(k);
  profile.fraction = values;
  profile.weights = values + stride;
  profile.dryLimits = values + 2 * stride;
  BuildRootProfile(c, p, R, profile);
  return profile;
}

}  // namespace

EvapotranspirationTaken ExtractColumnEvapotranspiration(LayerColumn& c, const SoilColumnInputs& in,
                                                        const double* demand, double evaporationDemand, double dt,
                                                        double mmPerRate, int g, double* theta, double* ET,
                                                        double* ES, double* transpiration, SoilColumnScratch& w) {
  EvapotranspirationTaken taken;
  const SoilTableEntry& soil = *c.soil;
  const int N = in.landuseLayers;
  const RootUptakeArrays arrays{w.rootFraction.data(), ET, ES, w.rootWeights.data(), w.extraction.data()};
  for (int k = 1; k <= N; ++k) {
    const LanduseLayerInput& layer = in.landuse[k];
    if (!layer.present) {
      // Absent layers are set to zero here, but present ones are added to below, so their entries
      // need a valid starting value.
      transpiration[k] = 0.0;
      continue;
    }
    // The depth is a running maximum: for depths 0.3, 1.0 and 0.5 the third layer is computed with
    // 1.0.
    taken.rootDepth = std::max(taken.rootDepth, layer.rootDepth);
    // Soil evaporation is demanded only with a present layer that has no present successor.
    // Testing k == N first keeps landuse[N + 1] from being read.
    const bool lastPresent = k == N || !in.landuse[k + 1].present;
    const double e = lastPresent ? evaporationDemand / mmPerRate : 0.0;
    const RootProfile& profile = ProfileOf(c, layer.uptake, k, taken.rootDepth, w);
    const int r = ExtractTranspiration(c, layer.uptake, profile, e, dt, soil.EvapMaxDepth, taken.rootDepth,
                                       layer.vegetationCover, demand[k] / mmPerRate, theta, g, arrays);
    taken.rootedLayers = r;
    double sum = 0.0;
    int searchLayer = g;
    for (int j = 1; j <= r; ++j) {
      if (j <= g) {
        theta[j] -= ET[j] * dt / c.dz[j];
        if (theta[j] < 0.0) {
          const double floor = j == 1 ? 0.0 : c.theta_r[j];
          // An overdrawn layer is set back to its floor and ET loses the water that was not there.
          // With theta -0.01, floor 0.05, dz 0.1 and dt 100, ET drops by 6e-5 m/s. Contents
          // between zero and theta_r are left as they are.
          ET[j] += (theta[j] - floor) * c.dz[j] / dt;
          theta[j] = floor;
        }
        sum += ET[j];
      } else {
        sum += DrawBelowTable(c, j, r, dt, theta, ET, searchLayer);
      }
    }
    double evaporation = 0.0;
    int evaporated = 0;
    // The first layer without evaporation ends the loop, so evaporated is the lower end of an
    // unbroken run from the top.
    for (int l = 1; l <= r && ES[l] > 0.0; ++l) {
      theta[l] -= ES[l] * dt / c.dz[l];
      evaporation += ES[l];
      evaporated = l;
    }
    taken.firstLayer = std::max(taken.firstLayer, evaporated);
    transpiration[k] += sum * mmPerRate;
    taken.fromLayers += sum * mmPerRate;
    taken.soilEvaporation += evaporation * mmPerRate;
  }
  return taken;
}

}  // namespace tavrin::soil_column
