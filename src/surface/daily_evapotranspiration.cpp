/*
 * Computes one day's potential evapotranspiration from a few daily values by three independent
 * formulas that keep no state. Hamon takes its vapour pressure from SaturationVaporPressure, while
 * Haude uses its own curve.
 */
#include "surface/daily_evapotranspiration.h"

#include <algorithm>
#include <cmath>

#include "surface/penman_monteith.h"

namespace tavrin {

namespace {
constexpr double kHamonFactor = 0.1651;
constexpr double kVaporDensityFactor = 216.7;  // [g K / (m3 hPa)]
constexpr double kHamonZeroKelvin = 273.3;
constexpr double kHalfDays = 2.0;  // daylight share of the day in units of 12 h

constexpr double kWendlingRadiationFactor = 0.36;
constexpr double kWendlingAlbedoBase = 1.1;
constexpr double kWendlingCoastTerm = 93.0;
constexpr double kWendlingTemperatureShift = 22.0;
constexpr double kWendlingDenominator = 150.0;
constexpr double kWendlingDenominatorShift = 123.0;

constexpr double kHaudeMagnusFactor = 6.11;  // [hPa]
constexpr double kWaterA = 17.62;
constexpr double kWaterB = 243.12;
constexpr double kIceA = 22.46;
constexpr double kIceB = 272.46;
constexpr double kHaudeCap = 7.0;  // [mm/d]
}  // namespace

double HamonDaily(double temperature, double dayShare, double pec) {
  return kHamonFactor * pec * kHalfDays * dayShare * kVaporDensityFactor * SaturationVaporPressure(temperature) /
         (kHamonZeroKelvin + temperature);
}

double WendlingDaily(double radiation, double albedo, double coastFactor, double temperature) {
  // With radiation 5000, albedo 0.23, coast factor 1 and 15 degrees: (1566 + 93) * 37 / (150 *
  // 138) = 2.97 mm.
  return (kWendlingRadiationFactor * radiation * (kWendlingAlbedoBase - albedo) + kWendlingCoastTerm * coastFactor) *
         (temperature + kWendlingTemperatureShift) /
         (kWendlingDenominator * (temperature + kWendlingDenominatorShift));
}

double HaudeSaturationVaporPressure(double temperature) {
  // Both branches give 6.11 hPa at 0 degrees, so the curve has no jump where it changes from ice
  // to water.
  if (temperature >= 0.0) return kHaudeMagnusFactor * std::exp(kWaterA * temperature / (temperature + kWaterB));
  return kHaudeMagnusFactor * std::exp(kIceA * temperature / (temperature + kIceB));
}

double HaudeDaily(double temperature14, double humidityDeficit, double fh) {
  // humidityDeficit is the fraction 1 - h14, not a pressure: 30 degrees (42.3 hPa), fh 0.3 and
  // deficit 0.6 give 7.6, cut to 7.
  return std::min(kHaudeCap, HaudeSaturationVaporPressure(temperature14) * fh * humidityDeficit);
}

}  // namespace tavrin
