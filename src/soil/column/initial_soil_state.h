#pragma once

#include <span>

#include "tables/soil_table_entry.h"

// The initial profile of one soil column, before the first step: layer
// elevations, water contents in hydrostatic equilibrium with a water
// table, hydraulic heads, and the groundwater surface found in the profile.
// Pure functions of the soil entry and the column's arrays: no registry,
// no I/O, no allocation.
//
// Symbols (n layers, k = 1..n from the top; arrays hold indices 0..n):
//   hgeo_0 the soil surface elevation [m], hgeo_k = hgeo_(k-1) - d_k the
//   elevation of the bottom of layer k, d_k its thickness [m];
//   z_k = hgeo_k + d_k / 2 the elevation of its midpoint [m];
//   theta_k the volumetric water content [-], h_k the hydraulic head [m]
//   (elevation minus suction), thetaS_k the saturated water content.
// Hydrostatic equilibrium with a table at elevation zt: the suction of a
// layer above the table is its height above it, psi_k = z_k - zt, so that
// the total head z_k - psi_k is zt in every unsaturated layer.

namespace tavrin::soil {

// A layer counts as saturated above this share of its saturated content.
inline constexpr double kSaturatedShare = 0.9995;

// hgeo_0 = surface; hgeo_k = hgeo_(k-1) - d_k.
void GeodeticHeights(const SoilTableEntry& soil, int n, double surface, std::span<double> hgeo);

// Elevation of the midpoint of layer k (1..n).
inline double LayerMidpoint(std::span<const double> hgeo, int k) { return 0.5 * (hgeo[k - 1] + hgeo[k]); }

// Cold start: the number of layers above the water table,
// k0 = floor((n - 1) / iniGwLevel) + 1; iniGwLevel > 1 gives k0 <= n - 1.
int ColdStartTableLayer(int n, double iniGwLevel);

// Start from a groundwater depth D [m, positive downward]: 0 when D lies
// within the first layer or above the surface, else the number of layers
// whose bottom lies higher than D (hgeo_0 - hgeo_k < D), at most n.
int TableLayerOfDepth(std::span<const double> hgeo, int n, double depth);

// Water contents 0..n: theta_0 = thetaS_1; layers 1..k0 in equilibrium with
// a table at elevation tableElevation, layers k0+1..n saturated.
void EquilibriumWaterContents(const SoilTableEntry& soil, int n, std::span<const double> hgeo, int k0,
                              double tableElevation, std::span<double> theta);

// The table elevation of a profile with k0 layers above the table: the
// midpoint of layer k0 + 1, or for k0 = n (a table below the profile) the
// elevation hgeo_0 - depth of the table itself.
double TableElevation(std::span<const double> hgeo, int n, int k0, double depth);

// h_0 = hgeo_0; h_k = z_k - suction(theta_k).
void HydraulicHeads(const SoilTableEntry& soil, int n, std::span<const double> hgeo, std::span<const double> theta,
                    std::span<double> h);

struct GroundwaterSurface {
  double distance = 0.0;      // groundwater_distance: negative depth below the surface [m]
  double level = 0.0;         // groundwater_level: upper saturated layer, 0 when none is marked
  double thetaAtLevel = 0.0;  // Theta_in_GWLEVEL: water content of the layer above it
};

// The groundwater surface: the layers n-1 up to 1 are examined; the
// uppermost of the saturated layers that join the first saturated one
// found gives the level (and, when setDistance, the distance of its top).
// A search that meets an unsaturated layer before any saturated one ends
// there unless that layer's saturated content equals theta_n.
// startDistance is the distance before the scan; thetaAtLevel starts at theta_1.
GroundwaterSurface ScanGroundwaterSurface(const SoilTableEntry& soil, int n, std::span<const double> hgeo,
                                          std::span<const double> theta, double startDistance, bool setDistance);

// The layer of drains at the depth drainDepth [m]: 0 for drains within the
// top centimetre, else the first layer whose bottom lies at least
// drainDepth - 0.01 deep; n for drains below the profile (beyondProfile
// then set).
int DrainLayer(std::span<const double> hgeo, int n, double drainDepth, bool& beyondProfile);

}  // namespace tavrin::soil
