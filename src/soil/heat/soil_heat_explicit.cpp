/*
 * Advances the temperatures of one column by an explicit step. Boundary fluxes are formed from the
 * old temperatures, their differences give the change of each layer, and the limiter then bounds
 * the result by the old neighbour temperatures. ExplicitHeatStep runs these in order through the
 * caller's scratch arrays and can book the heat moved, including what the limiter added or took.
 */
#include "soil/heat/soil_heat_explicit.h"

#include <algorithm>

namespace tavrin::heat {

void HeatFluxBetweenLayers(std::span<double> flux, std::span<const double> lambda, std::span<const double> dz,
                           std::span<const double> temperature, double lowerTemperature, double airTemperature,
                           double nFactor, int n) {
  // The factor 2 stands for the half layer between the boundary and the layer's middle.
  flux[0] = -2.0 * lambda[1] / dz[1] * (nFactor * airTemperature - temperature[1]);
  for (int j = 1; j < n; ++j) {
    flux[j] = lambda[j] / (-(dz[j] + dz[j + 1]) / 2.0) * (temperature[j] - temperature[j + 1]);
  }
  flux[n] = -2.0 * lambda[n] / dz[n] * (temperature[n] - lowerTemperature);
}

void TemperatureChange(std::span<double> change, std::span<const double> flux, std::span<const double> dz,
                       std::span<const double> capacity, double step, int n) {
  // A layer warms when more heat enters through its bottom than leaves through its top: with a
  // step of 3600, dz 0.1, capacity 2e6 and a flux difference of 10 the change is 0.18 K.
  for (int j = 1; j <= n; ++j) change[j] = step / (dz[j] * capacity[j]) * (flux[j] - flux[j - 1]);
}

namespace {

// The old temperatures of the neighbours below (e) and above (u) of layer j.
struct Neighbours {
  double below;
  double above;
};

Neighbours NeighboursOf(std::span<const double> oldTemperature, double lowerTemperature, double airTemperature, int j,
                        int n) {
  const double below = j == n ? lowerTemperature : oldTemperature[j + 1];
  const double above = j == 1 ? airTemperature : oldTemperature[j - 1];
  return {below, above};
}

// A zero flux counts as upward. Gaining from both sides with 4 below and -2 above, a value of 5 is
// cut to 4.
double Limited(double value, double top, double bottom, const Neighbours& e) {
  if (top >= 0.0 && bottom >= 0.0) return std::min(value, e.below);
  if (top >= 0.0) return std::max(value, std::min(e.below, e.above));
  if (bottom >= 0.0) return std::min(value, std::max(e.below, e.above));
  return std::min(value, e.above);
}

}  // namespace

void ApplyTemperatureChange(std::span<double> temperature, std::span<const double> oldTemperature,
                            std::span<const double> change, std::span<const double> flux, bool limit,
                            double lowerTemperature, double airTemperature, int n) {
  // The temperatures must still be the old ones on entry, since the change is added to them; the
  // bounds come from the separate copy, so layers already updated do not affect the others.
  for (int j = n; j >= 1; --j) {
    temperature[j] += change[j];
    if (!limit) continue;
    const Neighbours e = NeighboursOf(oldTemperature, lowerTemperature, airTemperature, j, n);
    temperature[j] = Limited(temperature[j], flux[j - 1], flux[j], e);
  }
}

void ExplicitHeatStep(std::span<double> temperature, std::span<const double> lambda, std::span<const double> capacity,
                      std::span<const double> dz, const HeatBoundary& boundary, double step, int n,
                      const ExplicitScratch& scratch, HeatBalance* balance) {
  // Copied before the update because both the limiter and the balance need the state before the
  // step.
  std::copy_n(temperature.begin(), n + 1, scratch.oldTemperature.begin());
  HeatFluxBetweenLayers(scratch.flux, lambda, dz, temperature, boundary.lowerTemperature, boundary.airTemperature,
                        boundary.nFactor, n);
  TemperatureChange(scratch.change, scratch.flux, dz, capacity, step, n);
  ApplyTemperatureChange(temperature, scratch.oldTemperature, scratch.change, scratch.flux, true,
                         boundary.lowerTemperature, boundary.airTemperature, n);
  if (balance == nullptr) return;
  HeatBalance terms;
  for (int j = 1; j <= n; ++j) {
    const double heatPerKelvin = capacity[j] * dz[j];
    terms.stored += heatPerKelvin * (temperature[j] - scratch.oldTemperature[j]);
    // What remains after the computed change is the limiter's share: a change of 1.5 K cut to 1.0
    // K at 2e5 J/(m2 K) books -1e5 J/m2.
    terms.limiter += heatPerKelvin * (temperature[j] - scratch.oldTemperature[j] - scratch.change[j]);
  }
  // Fluxes are positive upward, so the surface term changes sign to count as a gain and the bottom
  // term does not.
  terms.surface = -scratch.flux[0] * step;
  terms.bottom = scratch.flux[n] * step;
  balance->Add(terms);
}

}  // namespace tavrin::heat
