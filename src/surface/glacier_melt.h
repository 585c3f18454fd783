#pragma once

#include "surface/glacier_settings.h"

// Melt of snow, firn and ice on the glacierized part of a cell, one step.
// Pure functions: no grids, no allocation, no messages.
//
// T air temperature [deg C], I the radiation of the radiation grid, spd
// steps per day, b the debris factor of the cell, s the global debris
// scaling; results in mm water equivalent per step.
//   temperature index:  M = DDF (T - T0) / spd
//   radiation index:    M = (MF / spd + A I) (T - T0)    (Hock 1999)
// Ice melts b s times that. Firn and ice melt only while the snow on them
// is gone, and give up what the snow melt of the step already took.

namespace tavrin::snow {

// Potential melt of a snow pack on or beside a glacier (methods 1, 2, 11, 12).
double GlacierSnowMeltPotential(const GlacierMeltParameters& p, const RadiationCoefficients& a, double T,
                                double radiation, double stepsPerDay);
double IceMeltPotential(const GlacierMeltParameters& p, const RadiationCoefficients& a, double T, double radiation,
                        double debris, double stepsPerDay);
double FirnMeltPotential(const GlacierMeltParameters& p, const RadiationCoefficients& a, double T, double radiation,
                         double stepsPerDay);

// A pack of snow after its melt of the step: the melt moved into the
// liquid storage is limited to the solid storage; what exceeds the liquid
// holding capacity CWH * solid leaves the pack.
struct PackRelease {
  double moved = 0.0;     // melt actually moved, 0 <= moved <= solid [mm]
  double outflow = 0.0;   // water leaving the pack [mm]
  double meltOnly = 0.0;  // the outflow, in steps with melt [mm]
};
PackRelease ReleaseMelt(double melt, double holdingCapacity, double& solid, double& liquid);

// Firn melt H taken from the firn levels 1..L of a cell, level 1 first; a
// level below 0 (nodata) counts as empty. Returns what the levels supplied
// and the rest that they could not, which melts ice. levels[0] becomes
// the sum of the levels (0 without levels).
struct FirnMelt {
  double fromFirn = 0.0;
  double rest = 0.0;
};
FirnMelt TakeFromFirnLevels(double* levels, int levelCount, double H);

// Sum of levels 1..L.
double FirnTotal(const double* levels, int levelCount);

// Firn and ice melt of a glacierized part whose snow is gone.
struct GlacierMelt {
  double ice = 0.0;   // melt_from_ice [mm]
  double firn = 0.0;  // melt_from_firn [mm]
};
// Static glaciers: an ice cell melts ice, a firn cell firn (code of
// "ice_firn"); Mg the snow melt of the step.
GlacierMelt StaticGlacierMelt(const GlacierMeltParameters& p, const RadiationCoefficients& a, double T,
                              double radiation, double debris, double stepsPerDay, double iceFirnCode, double Mg);
// Dynamic glaciers: without firn ice melts; otherwise the firn melt comes
// from the levels and what they cannot supply melts ice.
GlacierMelt DynamicGlacierMelt(const GlacierMeltParameters& p, const RadiationCoefficients& a, double T,
                               double radiation, double debris, double stepsPerDay, double Mg, double* levels,
                               int levelCount);

}  // namespace tavrin::snow
