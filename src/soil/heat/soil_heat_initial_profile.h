#pragma once

#include <span>

#include "soil/heat/soil_heat_properties.h"
#include "tables/soil_table_entry.h"

// Initial soil temperatures of one column: the linear profile of the first
// step, and the profile that the pre-spin-up derives from the freezing and
// thawing degree days of the air temperature through the temperature at
// the top of permafrost (TTOP, Smith and Riseborough 1996). Pure per-cell
// computations: no registry, no I/O, no allocation.
//
// Temperatures in deg C, elevations z[0..n] in m (z[0] the surface, z[k]
// the bottom of layer k), degree days in K d.

namespace tavrin::heat {

// First step without a stored state: T[0] = Tb and, linear in the depth of
// the layer middles between the air (Ta) at the surface and the lower
// boundary (Tb) at the bottom of the column,
//   T[k+1] = Tb t + Ta (1 - t),  t = (z[0] - (z[k] + z[k+1]) / 2) / (z[0] - z[n]).
void FirstStepProfile(std::span<const double> z, double lowerTemperature, double airTemperature,
                      std::span<double> temperature, int n);

// The accumulators of one cell during the pre-spin-up.
struct DegreeDays {
  double daily = 0.0;     // sum of the air temperatures of the current day
  double annual = 0.0;    // sum of all air temperatures; the mean once finished
  double freezing = 0.0;  // freezing degree days [K d]
  double thawing = 0.0;   // thawing degree days [K d]
};

// One model step: the air temperature is added to both sums; at the end of
// a day (dayEnds) the day's mean daily / stepsOfDay goes to the thawing
// degree days when >= 0, its magnitude to the freezing ones otherwise, and
// the day's sum starts again.
void AddDegreeDayStep(DegreeDays& days, double airTemperature, bool dayEnds, int stepsOfDay);

// What the profile of a cell needs besides the soil.
struct PermafrostInput {
  double meanAnnualTemperature = 0.0;  // MAT [deg C]
  double freezingDegreeDays = 0.0;     // [K d]
  double thawingDegreeDays = 0.0;      // [K d]
  double years = 1.0;                  // length of the pre-spin-up Y [a]
  double nFreezing = 1.0;              // n_f [-]
  double nThawing = 1.0;               // n_t [-]
  double geothermalFlux = 0.06;        // G [W/m2]
};

// TTOP = (n_t lambda_t TDD - n_f lambda_f FDD) / (lambda_f Y 365), with the
// thawed and frozen conductivities lambda_t, lambda_f of the water content.
double TemperatureAtTopOfPermafrost(const PermafrostInput& input, double thawedConductivity,
                                    double frozenConductivity);

// The profile of a cell: with r = max(1, k1 div 3), k1 the first layer
// whose bottom lies 1 m or more below the surface (or n), TTOP from the
// conductivities of layer r at its water content. TTOP < 0: T[k1] = TTOP,
// rising below by dz_j G / lambda_f,j per layer and linear in z between
// (z[k1], TTOP) and (z[0], MAT) above. TTOP >= 0: T[1] = MAT, rising below
// by dz_j G / lambda_t,j. Returns TTOP.
double PermafrostProfile(const SoilTableEntry& soil, const ConductivityFactors& factors,
                         std::span<const double> theta, std::span<const double> z, const PermafrostInput& input,
                         std::span<double> temperature);

}  // namespace tavrin::heat
