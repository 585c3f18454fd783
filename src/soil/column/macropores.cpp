/*
 * Sends surface input above a threshold past the soil matrix: one pass downward finds the layers
 * the macropores reach, a second fills them from the deepest upward.
 */
#include "soil/column/macropores.h"

#include <algorithm>
#include <cmath>

#include "tables/soil_table_entry.h"

namespace tavrin::soil_column {

double MacroporeInfiltration(const LayerColumn& c, double& q0, double mmPerRate, double* theta, double* capacity,
                             double* inflow) {
  const SoilTableEntry& soil = *c.soil;
  if (!(q0 > soil.PMacroThresh)) return 0.0;
  int deepest = 0;
  double bottom = 0.0;
  for (int l = 1; l < c.n; ++l) {
    bottom += c.dz[l];
    // Layer l counts only if the middle of the next layer lies above MacroDepth: with 0.1 m layers
    // and MacroDepth 0.36, 0.31 exceeds the bottoms 0.1 to 0.3 but not 0.4, so deepest is 3.
    if (!(soil.MacroDepth - c.dz[l + 1] / 2.0 > bottom)) break;
    capacity[l] = soil.MacroCapacity * std::pow(soil.CapacityRedu, bottom - c.dz[l] / 2.0);
    deepest = l;
  }
  double F = std::min(soil.MacroCapacity, q0 - soil.PMacroThresh);
  double taken = 0.0;
  if (deepest >= 1 && F > 0.0) {
    for (int l = deepest; l >= 1 && F > 0.0; --l) {
      const double freeVolume = (c.theta_s[l] - theta[l]) * c.dz[l] * kMmPerM;
      const double offered = F * mmPerRate;
      if (freeVolume <= 0.0) continue;
      if (offered > freeVolume && capacity[l] * mmPerRate > freeVolume) {
        theta[l] = c.theta_s[l];
        inflow[l] = freeVolume / mmPerRate;
        F -= freeVolume / mmPerRate;
        taken += freeVolume;
      } else if (F > capacity[l]) {
        theta[l] += capacity[l] * mmPerRate / (kMmPerM * c.dz[l]);
        inflow[l] = capacity[l];
        F -= capacity[l];
        taken += capacity[l] * mmPerRate;
      } else {
        theta[l] += offered / (kMmPerM * c.dz[l]);
        inflow[l] = F;
        taken += offered;
        break;
      }
    }
  }
  // What the layers did not accept stays in q0 for the caller.
  q0 -= taken / mmPerRate;
  return taken;
}

}  // namespace tavrin::soil_column
