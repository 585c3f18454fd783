#pragma once

#include <span>

#include "soil/heat/soil_heat_balance.h"
#include "soil/heat/soil_heat_boundary.h"

// Explicit (forward Euler) conduction through the layers of one column,
// with a limiter that keeps a layer from overshooting the neighbour its
// heat came from. Arrays are indexed by layer 1..n; the heat fluxes Q by
// boundary 0..n (Q[0] at the surface, Q[j] across the bottom of layer j,
// positive upward). No registry, no I/O, no allocation.
//
// Units: T [deg C], lambda [W/(m K)], dz [m], Cv [J/(m3 K)], Q [W/m2],
// the step length [s].

namespace tavrin::heat {

// Fourier's law between the layer middles, with the upper layer's
// conductivity for an inner boundary:
//   Q[0] = -2 lambda_1 / dz_1 (n T_air - T_1)
//   Q[j] = -lambda_j / ((dz_j + dz_j+1) / 2) (T_j - T_j+1)      j = 1..n-1
//   Q[n] = -2 lambda_n / dz_n (T_n - T_low)
void HeatFluxBetweenLayers(std::span<double> flux, std::span<const double> lambda, std::span<const double> dz,
                           std::span<const double> temperature, double lowerTemperature, double airTemperature,
                           double nFactor, int n);

// dT_j = step / (dz_j Cv_j) (Q_j - Q_j-1), with the step's real length in
// seconds (a step shorter than a second still moves its heat).
void TemperatureChange(std::span<double> change, std::span<const double> flux, std::span<const double> dz,
                       std::span<const double> capacity, double step, int n);

// T := T + dT for layers n down to 1. With the limit flag the new value is
// bounded by the old temperatures of the neighbours the heat came from: e
// below (T_low under layer n) and u above (T_air itself over layer 1):
//   heat moving up (Q[j-1] >= 0, Q[j] >= 0):  T <= e
//   losing both ways (Q[j-1] >= 0, Q[j] < 0): T >= min(e, u)
//   gaining both ways (Q[j-1] < 0, Q[j] >= 0): T <= max(e, u)
//   heat moving down (Q[j-1] < 0, Q[j] < 0):  T <= u
void ApplyTemperatureChange(std::span<double> temperature, std::span<const double> oldTemperature,
                            std::span<const double> change, std::span<const double> flux, bool limit,
                            double lowerTemperature, double airTemperature, int n);

// Scratch of the explicit step, n + 1 values each, owned by the caller.
struct ExplicitScratch {
  std::span<double> flux;            // Q [0..n]
  std::span<double> change;          // dT
  std::span<double> oldTemperature;  // T before the step
};

// One explicit step with the limiter: Q from T, dT over the step, T := T +
// dT limited. Adds the step's terms to the balance when one is given.
void ExplicitHeatStep(std::span<double> temperature, std::span<const double> lambda, std::span<const double> capacity,
                      std::span<const double> dz, const HeatBoundary& boundary, double step, int n,
                      const ExplicitScratch& scratch, HeatBalance* balance);

}  // namespace tavrin::heat
