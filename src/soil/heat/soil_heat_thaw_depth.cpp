/*
 * Works out how deep a soil column has thawed and how much of its saturated zone is frozen.
 * FreezingTemperatures turns the liquid-fraction tables into one threshold per layer, which must
 * be filled before the other two functions compare temperatures with it. The result of ThawDepth
 * is then an input of FrozenSaturatedThickness.
 */
#include "soil/heat/soil_heat_thaw_depth.h"

namespace tavrin::heat {

void FreezingTemperatures(const SoilTableEntry& soil, double seFrozen, std::span<double> freezing) {
  const int points = soil.CapacityIntervals;
  const double pointsPerKelvin = points / 10.0;  // the tables run from 0 to -10 deg C
  for (int k = 1; k <= soil.LayerCount; ++k) {
    const std::vector<double>& se = soil.SeTable[k];
    int i = 1;
    if (se[1] > seFrozen) {
      i = 2;
      while (i < points && se[i] > seFrozen) ++i;
    }
    // With 100 points, pointsPerKelvin is 10, so stopping at i = 5 gives -0.5 deg C.
    freezing[k] = -i / pointsPerKelvin;
  }
  freezing[0] = freezing[1];
}

double ThawDepth(std::span<const double> temperature, std::span<const double> freezing, std::span<const double> z,
                 double lowerTemperature, int n) {
  double depth = 0.0;
  for (int k = 1; k < n; ++k) {
    const double tf = freezing[k];
    if (!(temperature[k] > tf && tf >= temperature[k + 1])) continue;
    const double upperMiddle = (z[k - 1] + z[k]) / 2.0;
    const double lowerMiddle = (z[k] + z[k + 1]) / 2.0;
    // The test above guarantees T[k] > T[k+1], so the divisor is positive. Temperatures 1 and -2
    // with tf = -0.5 give a share of 0.5.
    const double share = (temperature[k] - tf) / (temperature[k] - temperature[k + 1]);
    depth = upperMiddle + share * (lowerMiddle - upperMiddle) - z[0];
  }
  // Checked last, so a thawed bottom layer overrides any crossing found higher up.
  if (temperature[n] > freezing[n] && freezing[n] >= lowerTemperature) depth = z[n] - z[0];
  return depth;
}

double FrozenSaturatedThickness(std::span<const double> temperature, std::span<const double> freezing,
                                std::span<const double> z, double thawDepth, int groundwaterLayer, int n) {
  double thickness = 0.0;
  for (int k = 1; k <= n; ++k) {
    const bool belowThaw = z[0] - z[k] > -thawDepth;
    if (belowThaw && freezing[k] >= temperature[k] && k >= groundwaterLayer) thickness += z[k - 1] - z[k];
  }
  return thickness;
}

}  // namespace tavrin::heat
