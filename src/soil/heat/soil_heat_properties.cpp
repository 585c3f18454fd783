#include "soil/heat/soil_heat_properties.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace tavrin::heat {

namespace {

constexpr double kAirConductivity = 0.0262;   // [W/(m K)]
constexpr double kNearlySaturatedGap = 0.01;  // phi - theta below which a layer counts as saturated [-]
constexpr double kMostlyLiquid = 0.99;        // liquid fraction from which the ice term is left out [-]

}  // namespace

ConductivityFactors MakeConductivityFactors(const SoilTableEntry& soil, const HeatSettings& settings) {
  ConductivityFactors factors;
  factors.waterLog = std::log(settings.lamWater);
  factors.iceLog = std::log(settings.lamIce);
  factors.layers.resize(static_cast<std::size_t>(soil.LayerCount) + 1);
  for (int j = 1; j <= soil.LayerCount; ++j) {
    LayerConductivityFactors& layer = factors.layers[j];
    const double phi = soil.theta_sat[j];
    layer.porosity = phi;
    layer.solidLog = (1.0 - phi) * std::log(soil.DryThermalConduct[j]);
    layer.saturatedUnfrozen = std::exp(layer.solidLog + phi * factors.waterLog);
  }
  return factors;
}

void ApplyThermalDefaults(SoilTableEntry& soil, const HeatSettings& settings) {
  for (int j = 1; j <= soil.LayerCount; ++j) {
    if (soil.DryHeatCapacity[j] < 0.0) soil.DryHeatCapacity[j] = settings.cDrySoil;
    if (soil.DryDensity[j] < 0.0) soil.DryDensity[j] = settings.rhoDrySoil;
    if (soil.DryThermalConduct[j] < 0.0) soil.DryThermalConduct[j] = settings.lamDrySoil;
  }
  if (soil.KMinFrozenSoil < 0.0) soil.KMinFrozenSoil = settings.kMin;
  for (int j = 1; j <= soil.LayerCount; ++j) soil.BuildCapacityTables(j, settings.capacityFactor);
}

double PartlySaturatedConductivity(const LayerConductivityFactors& layer, double waterLog, double iceLog, double theta,
                                   double liquid) {
  const double phi = layer.porosity;
  const double e = theta + (1.0 - phi);
  // lambda_s^((1-phi)/e) lambda_w^(f theta/e) lambda_i^((1-f) theta/e) as one exponential
  const double mixedLog = (layer.solidLog + liquid * theta * waterLog + (1.0 - liquid) * theta * iceLog) / e;
  return kAirConductivity * (phi - theta) + e * std::exp(mixedLog);
}

double LayerConductivity(const LayerConductivityFactors& layer, double waterLog, double iceLog, double theta,
                         double liquid) {
  if (layer.porosity - theta < kNearlySaturatedGap) {
    if (liquid >= kMostlyLiquid) return layer.saturatedUnfrozen;
    return std::exp(layer.solidLog + liquid * theta * waterLog + (1.0 - liquid) * theta * iceLog);
  }
  if (liquid >= kMostlyLiquid) {
    const double e = theta + (1.0 - layer.porosity);
    return kAirConductivity * (layer.porosity - theta) + e * std::exp((layer.solidLog + liquid * theta * waterLog) / e);
  }
  return PartlySaturatedConductivity(layer, waterLog, iceLog, theta, liquid);
}

void ThermalConductivity(std::span<double> lambda, const ConductivityFactors& factors, std::span<const double> liquid,
                         std::span<const double> theta, int n) {
  for (int j = 1; j <= n; ++j) {
    lambda[j] = LayerConductivity(factors.layers[j], factors.waterLog, factors.iceLog, theta[j], liquid[j]);
  }
}

void LatentHeatTerm(std::span<double> slope, std::span<const double> theta, std::span<const double> thetaRes,
                    double latentHeat, double rhoWater, int n) {
  for (int j = 1; j <= n; ++j) {
    slope[j] = theta[j] > thetaRes[j] ? latentHeat * rhoWater * (theta[j] - thetaRes[j]) * slope[j] : 0.0;
  }
}

void ThermalProperties(const SoilTableEntry& soil, const ConductivityFactors& factors, const HeatSettings& settings,
                       std::span<const double> temperature, std::span<const double> theta,
                       const ThermalPropertyArrays& out) {
  const int n = soil.LayerCount;
  soil.GetSaturation(out.liquid.data(), temperature.data(), theta.data());
  ThermalConductivity(out.conductivity, factors, out.liquid, theta, n);
  soil.GetCapacity(out.latent.data(), temperature.data(), theta.data());
  LatentHeatTerm(out.latent, theta, soil.theta_res, settings.latentHeat, settings.rhoWater, n);
  soil.GetHeatCapacity(temperature.data(), out.capacity.data(), out.liquid.data(), out.latent.data(), theta.data(),
                       settings.rhoWater, settings.cWater, settings.cIce0, settings.cIce20);
}

void PrepareWaterStep(const SoilTableEntry& soil, const HeatSettings& settings, std::span<const double> theta,
                      const WaterStepTerms& terms) {
  soil.GetHeadShifts(terms.headShift.data(), theta.data());
  for (int j = 1; j <= soil.LayerCount; ++j) {
    terms.waterMass[j] = theta[j] * settings.rhoWater;
    terms.latentFactor[j] = settings.latentHeat * settings.rhoWater * (theta[j] - soil.theta_res[j]);
  }
}

void WaterStepThermalProperties(const SoilTableEntry& soil, const ConductivityFactors& factors,
                                const HeatSettings& settings, std::span<const double> temperature,
                                std::span<const double> theta, const WaterStepTerms& terms,
                                const ThermalPropertyArrays& out, bool sameWater, int last) {
  soil.GetSaturationAndCapacity(out.liquid.data(), out.latent.data(), temperature.data(), terms.headShift.data(), last);
  for (int j = 1; j <= last; ++j) {
    const double liquid = out.liquid[j];
    if (!sameWater || std::bit_cast<std::uint64_t>(liquid) != std::bit_cast<std::uint64_t>(terms.lastLiquid[j])) {
      out.conductivity[j] = LayerConductivity(factors.layers[j], factors.waterLog, factors.iceLog, theta[j], liquid);
      terms.lastLiquid[j] = liquid;
    }
    out.latent[j] = theta[j] > soil.theta_res[j] ? terms.latentFactor[j] * out.latent[j] : 0.0;
  }
  soil.GetHeatCapacityOfWater(temperature.data(), out.capacity.data(), out.liquid.data(), out.latent.data(),
                              terms.waterMass.data(), settings.cWater, settings.cIce0, settings.cIce20, last);
}

}  // namespace tavrin::heat
