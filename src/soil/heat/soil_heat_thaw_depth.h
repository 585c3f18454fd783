#pragma once

#include <span>

#include "tables/soil_table_entry.h"

// Thaw depth of one column and the frozen thickness of its saturated zone,
// measured against a freezing temperature per layer that the layer's
// liquid-fraction table gives. No registry, no I/O, no allocation.
//
// Elevations z[0..n] (z[0] the surface, z[k] the bottom of layer k) and
// depths in m; temperatures in deg C.

namespace tavrin::heat {

// Freezing temperature Tf[k] of every layer k = 1..n (and Tf[0] = Tf[1]):
// the temperature of the first point i >= 2 of the layer's liquid-fraction
// table (point i standing for -10 i / P deg C, P points) at which the
// liquid fraction has fallen to seFrozen (i = P when it never does), or of
// point 1 when the table starts at or below seFrozen already.
void FreezingTemperatures(const SoilTableEntry& soil, double seFrozen, std::span<double> freezing);

// Thaw depth (0 or negative, m below the surface): the elevation, less
// z[0], at which the temperature interpolated between the middles of
// layers k and k + 1 reaches Tf[k], for the deepest k = 1..n-1 with
// T[k] > Tf[k] >= T[k+1]; z[n] - z[0] when the deepest layer is thawed
// (T[n] > Tf[n]) and the lower boundary is not (Tf[n] >= T_low); 0 else.
double ThawDepth(std::span<const double> temperature, std::span<const double> freezing, std::span<const double> z,
                 double lowerTemperature, int n);

// Thickness (m) of the layers at or below the groundwater layer that are
// frozen (Tf[k] >= T[k]) and whose bottom lies deeper than the thaw depth.
double FrozenSaturatedThickness(std::span<const double> temperature, std::span<const double> freezing,
                                std::span<const double> z, double thawDepth, int groundwaterLayer, int n);

}  // namespace tavrin::heat
