/*
 * Computes starting temperatures for one soil column by two separate routes. FirstStepProfile
 * draws a straight line between the air and the lower boundary. The other route gathers degree
 * days step by step in a DegreeDays that the caller keeps; PermafrostProfile takes such totals
 * through PermafrostInput, derives one temperature from them and, depending on its sign, fills the
 * layers outward from about 1 m depth or downward from the first layer.
 */
#include "soil/heat/soil_heat_initial_profile.h"

#include <algorithm>
#include <cmath>

namespace tavrin::heat {

namespace {

constexpr double kDaysPerYear = 365.0;
constexpr double kPermafrostReferenceDepth = 1.0;  // [m]
constexpr double kThawed = 1.0;                    // liquid fraction
constexpr double kFrozen = 0.0;

double ConductivityOf(const ConductivityFactors& factors, int layer, double theta, double liquid) {
  return PartlySaturatedConductivity(factors.layers[layer], factors.waterLog, factors.iceLog, theta, liquid);
}

}  // namespace

void FirstStepProfile(std::span<const double> z, double lowerTemperature, double airTemperature,
                      std::span<double> temperature, int n) {
  temperature[0] = lowerTemperature;
  // Must not be 0, as it divides below. With z = 10, 9, 7 the depth is 3, and the layer middles at
  // 9.5 and 8 give t = 1/6 and 2/3.
  const double depth = z[0] - z[n];
  for (int k = 0; k < n; ++k) {
    const double t = (z[0] - (z[k] + z[k + 1]) / 2.0) / depth;
    temperature[k + 1] = lowerTemperature * t + airTemperature * (1.0 - t);
  }
}

void AddDegreeDayStep(DegreeDays& days, double airTemperature, bool dayEnds, int stepsOfDay) {
  days.daily += airTemperature;
  days.annual += airTemperature;
  if (!dayEnds) return;
  // Four steps of -2, -4, 0 and 2 sum to -4, so the mean is -1 and the freezing sum grows by 1.
  const double mean = days.daily / stepsOfDay;
  if (mean >= 0.0) {
    days.thawing += mean;
  } else {
    days.freezing += std::fabs(mean);
  }
  days.daily = 0.0;
}

double TemperatureAtTopOfPermafrost(const PermafrostInput& input, double thawedConductivity,
                                    double frozenConductivity) {
  return (input.nThawing * thawedConductivity * input.thawingDegreeDays -
          input.nFreezing * frozenConductivity * input.freezingDegreeDays) /
         (frozenConductivity * input.years * kDaysPerYear);
}

double PermafrostProfile(const SoilTableEntry& soil, const ConductivityFactors& factors,
                         std::span<const double> theta, std::span<const double> z, const PermafrostInput& input,
                         std::span<double> temperature) {
  const int n = soil.LayerCount;
  int k1 = n;
  double depth = 0.0;
  for (int j = 1; j <= n; ++j) {
    depth += soil.thickness[j];
    if (depth >= kPermafrostReferenceDepth) {
      k1 = j;
      break;
    }
  }
  // Layers of 0.125 m give k1 = 8 and, by integer division, r = 2; the lower limit keeps a k1 of 1
  // or 2 from selecting the unused element 0.
  const int r = std::max(1, k1 / 3);
  const double ttop = TemperatureAtTopOfPermafrost(input, ConductivityOf(factors, r, theta[r], kThawed),
                                                   ConductivityOf(factors, r, theta[r], kFrozen));
  if (ttop < 0.0) {
    temperature[k1] = ttop;
    for (int j = k1 + 1; j <= n; ++j) {
      temperature[j] =
          temperature[j - 1] + soil.thickness[j] * input.geothermalFlux / ConductivityOf(factors, j, theta[j], kFrozen);
    }
    for (int j = k1 - 1; j >= 1; --j) {
      // Runs from 0 at the surface to 1 at the bottom of layer k1: with ttop = -2, a mean annual
      // temperature of -6 and a share of 0.25 the layer gets -5.
      const double share = (z[0] - z[j]) / (z[0] - z[k1]);
      temperature[j] = input.meanAnnualTemperature + share * (ttop - input.meanAnnualTemperature);
    }
  } else {
    temperature[1] = input.meanAnnualTemperature;
    for (int j = 2; j <= n; ++j) {
      temperature[j] =
          temperature[j - 1] + soil.thickness[j] * input.geothermalFlux / ConductivityOf(factors, j, theta[j], kThawed);
    }
  }
  return ttop;
}

}  // namespace tavrin::heat
