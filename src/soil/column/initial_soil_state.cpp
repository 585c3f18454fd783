/*
 * Builds the starting profile of a soil column and locates features in it. GeodeticHeights has to
 * fill hgeo first, since the other steps that take elevations read it. A layer count k0, from the
 * cold start or from a depth, and a matching table elevation then determine the water contents,
 * from which heads and the groundwater surface follow.
 */
#include "soil/column/initial_soil_state.h"

#include <cmath>

namespace tavrin::soil {

namespace {
constexpr double kDrainDepthOffset = 0.01;  // [m]
}  // namespace

void GeodeticHeights(const SoilTableEntry& soil, int n, double surface, std::span<double> hgeo) {
  hgeo[0] = surface;
  for (int k = 1; k <= n; ++k) hgeo[k] = hgeo[k - 1] - soil.thickness[k];
}

int ColdStartTableLayer(int n, double iniGwLevel) {
  // For n = 10 and iniGwLevel = 2 this is floor(4.5) + 1 = 5 layers above the table.
  return static_cast<int>(std::floor(static_cast<double>(n - 1) / iniGwLevel)) + 1;
}

int TableLayerOfDepth(std::span<const double> hgeo, int n, double depth) {
  if (depth <= hgeo[0] - hgeo[1]) return 0;
  int k0 = 0;
  for (int k = 1; k <= n; ++k) {
    // The last match wins: with layer bottoms at 0.1, 0.3 and 0.6 m, a depth of 0.4 gives 2 and a
    // depth of 2 gives 3.
    if (hgeo[0] - hgeo[k] < depth) k0 = k;
  }
  return k0;
}

double TableElevation(std::span<const double> hgeo, int n, int k0, double depth) {
  // Also keeps the midpoint below from reading past hgeo[n]; for smaller k0 the depth is not used.
  if (k0 >= n) return hgeo[0] - depth;
  return LayerMidpoint(hgeo, k0 + 1);
}

void EquilibriumWaterContents(const SoilTableEntry& soil, int n, std::span<const double> hgeo, int k0,
                              double tableElevation, std::span<double> theta) {
  theta[0] = soil.theta_sat[1];
  for (int k = 1; k <= n; ++k) {
    theta[k] = k <= k0 ? soil.GetTheta(k, LayerMidpoint(hgeo, k) - tableElevation) : soil.theta_sat[k];
  }
}

void HydraulicHeads(const SoilTableEntry& soil, int n, std::span<const double> hgeo, std::span<const double> theta,
                    std::span<double> h) {
  h[0] = hgeo[0];
  for (int k = 1; k <= n; ++k) h[k] = LayerMidpoint(hgeo, k) - soil.GetSuction(k, theta[k]);
}

GroundwaterSurface ScanGroundwaterSurface(const SoilTableEntry& soil, int n, std::span<const double> hgeo,
                                          std::span<const double> theta, double startDistance, bool setDistance) {
  enum class Scan { kSearching, kFound, kDone };
  // These values remain when no layer is marked; GroundwaterLayerIndex later reads level 0 as
  // layer n.
  GroundwaterSurface surface{startDistance, 0.0, theta[1]};
  Scan state = Scan::kSearching;
  for (int k = n - 1; k >= 1; --k) {
    const bool saturated = theta[k] > kSaturatedShare * soil.theta_sat[k];
    if (saturated && state != Scan::kDone) {
      if (setDistance) surface.distance = hgeo[k - 1] - hgeo[0];
      surface.level = k;
      // For k = 1 this reads theta[0], so that entry must be filled before the scan.
      surface.thetaAtLevel = theta[k - 1];
      state = Scan::kFound;
    } else if (!saturated && state == Scan::kFound) {
      // Ends the run: with layers 4 and 3 saturated and 2 not, the level stays 3 even if layer 1
      // is saturated.
      state = Scan::kDone;
    } else if (!saturated && state == Scan::kSearching && soil.theta_sat[k] != theta[n]) {
      state = Scan::kDone;
    }
  }
  return surface;
}

int DrainLayer(std::span<const double> hgeo, int n, double drainDepth, bool& beyondProfile) {
  beyondProfile = false;
  const double x = drainDepth - kDrainDepthOffset;
  if (x <= 0.0) return 0;
  for (int k = 1; k <= n; ++k) {
    // The offset lets a drain just below a boundary count for the layer above: with a bottom at
    // 0.5 m, a depth of 0.505 still selects that layer.
    if (hgeo[0] - hgeo[k] >= x) return k;
  }
  beyondProfile = true;
  return n;
}

}  // namespace tavrin::soil
