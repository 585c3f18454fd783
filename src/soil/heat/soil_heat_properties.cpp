/*
 * Turns the water content and temperature of each soil layer into a conductivity and a heat
 * capacity for the heat solver. At set-up ApplyThermalDefaults has to come before
 * MakeConductivityFactors, which takes logarithms of the conductivities it fills in. After that
 * there are two routes to the same numbers: ThermalProperties computes everything afresh, while
 * PrepareWaterStep stores what depends on the water alone and WaterStepThermalProperties then
 * updates the layers from it at each new temperature. The second route also reports whether any
 * capacity or conductivity changed its bits, which RunHeatSteps uses to decide whether an
 * elimination can be reused.
 */
#include "soil/heat/soil_heat_properties.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "soil/heat/soil_heat_thaw_depth.h"
#include "tables/soil_hydraulics.h"

namespace tavrin::heat {

namespace {

constexpr double kAirConductivity = 0.0262;   // [W/(m K)]
constexpr double kNearlySaturatedGap = 0.01;  // phi - theta below which a layer counts as saturated [-]

}  // namespace

// Keeping logarithms turns the geometric mean of the conductivities into a sum under one
// exponential. The conductivities must be above 0 for the logarithms to be finite. With phi = 0.4,
// lambda_s = 2 and lambda_w = 0.5562, saturatedUnfrozen is exp(0.416 - 0.235), about 1.20.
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
  factors.freezing.assign(static_cast<std::size_t>(soil.LayerCount) + 1, 0.0);
  if (soil.LayerCount >= 1) FreezingTemperatures(soil, settings.seForStat, factors.freezing);
  return factors;
}

// Changes the entry in place: once a negative value has been replaced by a non-negative setting, a
// later call with other settings keeps it, although the tables are built anew.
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
  // Volume share of solids and water without the air; it divides below and so must be above 0.
  // With phi = 0.4, theta = 0.2, lambda_s = 2, lambda_w = 0.5562 and liquid = 1, e is 0.8 and the
  // result is 0.005 + 0.8 exp(0.299 / 0.8), about 1.17.
  const double e = theta + (1.0 - phi);
  // lambda_s^((1-phi)/e) lambda_w^(f theta/e) lambda_i^((1-f) theta/e) as one exponential
  const double mixedLog = (layer.solidLog + liquid * theta * waterLog + (1.0 - liquid) * theta * iceLog) / e;
  return kAirConductivity * (phi - theta) + e * std::exp(mixedLog);
}

double LayerConductivity(const LayerConductivityFactors& layer, double waterLog, double iceLog, double theta,
                         double liquid) {
  // A theta above the porosity also lands here, which keeps the air term of the other form from
  // turning negative. The mostly liquid case takes the stored value, as if theta equalled the
  // porosity.
  if (layer.porosity - theta < kNearlySaturatedGap) {
    if (liquid >= kMostlyLiquid) return layer.saturatedUnfrozen;
    return std::exp(layer.solidLog + liquid * theta * waterLog + (1.0 - liquid) * theta * iceLog);
  }
  // WaterStepConductivity repeats these branches with stored terms and has to give the same bits,
  // so a change to a threshold or to the order of the arithmetic must be made in both.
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

// The array holds the slope on entry and the latent capacity on return, so a second call on the
// same array would scale it twice. With theta = 0.3, a residual of 0.05, a slope of 0.1 per K and
// the preset water values the result is 8.35e6 J/(m3 K).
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
  // The order matters: the conductivity needs the liquid fraction from this call, out.latent holds
  // the bare slope until LatentHeatTerm converts it, and the heat capacity reads both finished
  // arrays.
  soil.GetSaturation(out.liquid.data(), temperature.data(), theta.data());
  ThermalConductivity(out.conductivity, factors, out.liquid, theta, n);
  soil.GetCapacity(out.latent.data(), temperature.data(), theta.data());
  LatentHeatTerm(out.latent, theta, soil.theta_res, settings.latentHeat, settings.rhoWater, n);
  soil.GetHeatCapacity(temperature.data(), out.capacity.data(), out.liquid.data(), out.latent.data(), theta.data(),
                       settings.rhoWater, settings.cWater, settings.cIce0, settings.cIce20);
}

// Has to run again whenever theta changes. It leaves lastLiquid alone, so the first property pass
// afterwards must be called with sameWater false, which makes every conductivity it visits due
// whatever that field holds.
void PrepareWaterStep(const SoilTableEntry& soil, const ConductivityFactors& factors, const HeatSettings& settings,
                      std::span<const double> theta, const WaterStepTerms& terms) {
  for (int j = 1; j <= soil.LayerCount; ++j) {
    WaterStepLayer& layer = terms.layers[j];
    const double phi = factors.layers[j].porosity;
    layer.headShift = ReadHeadShift(soil.HeadShiftTable[j].data(), soil.CapacityIntervals, theta[j], soil.theta_sat[j],
                                    soil.theta_res[j]);
    layer.waterMass = theta[j] * settings.rhoWater;
    layer.latentFactor = settings.latentHeat * settings.rhoWater * (theta[j] - soil.theta_res[j]);
    // At or below the residual content latentFactor is zero or negative; this flag keeps it out of
    // the capacity.
    layer.latent = theta[j] > soil.theta_res[j];
    layer.dryCapacity = soil.DryDensity[j] * soil.DryHeatCapacity[j];
    // f = 1 and a latent term of +0 at any temperature above 0 deg C
    layer.thawedCapacity = LayerHeatCapacity(1.0, layer.waterMass, 1.0, layer.dryCapacity, 0.0, settings.cWater,
                                             settings.cIce0, settings.cIce20);
    layer.poreVolume = theta[j] + (1.0 - phi);
    layer.airConduction = kAirConductivity * (phi - theta[j]);
    layer.nearlySaturated = phi - theta[j] < kNearlySaturatedGap;
  }
}

// One pass over the layers: the liquid fraction and its slope from one
// table position, the conductivity where the liquid fraction changed, the
// latent term and the heat capacity. A layer above 0 deg C takes f = 1 and
// the capacity of the water step at once. The pass runs from the deepest
// layer up, the order in which the solver's substitution leaves the
// temperatures, so that a layer's properties need not wait for the layers
// above it.
bool WaterStepThermalProperties(const SoilTableEntry& soil, const ConductivityFactors& factors,
                                const HeatSettings& settings, std::span<const double> temperature,
                                std::span<const double> theta, const WaterStepTerms& terms,
                                const ThermalPropertyArrays& out, bool sameWater, int last) {
  bool changed = false;
  // With last = 0 no layer is visited and the result is false, so the caller sees unchanged
  // properties.
  for (int j = last; j >= 1; --j) {
    WaterStepLayer& layer = terms.layers[j];
    bool due = false;
    // every layer is evaluated, whatever the layers before gave
    changed = WaterStepLayerCapacity(soil, settings, temperature[j], layer, out, sameWater, j, due) || changed;
    // Must follow the capacity call, which has just written the liquid fraction that this one
    // reads from out and records as lastLiquid for the next comparison.
    if (due) changed = WaterStepLayerConductivity(factors, theta[j], layer, out, j) || changed;
  }
  return changed;
}

}  // namespace tavrin::heat
