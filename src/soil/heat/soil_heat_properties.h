#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "soil/heat/soil_heat_settings.h"
#include "tables/soil_hydraulics.h"
#include "tables/soil_table_entry.h"

// Thermal properties of the layers of one soil column: the conductivity of
// the soil, water, ice and air mixture, the liquid fraction of frozen water
// and the apparent heat capacity that carries the latent heat of freezing.
// The per-layer arrays are indexed by layer 1..n (index 0 is untouched).
// No registry, no I/O; the kernels allocate nothing (the factor tables are
// made once per soil type at set-up).
//
// Units: conductivity lambda [W/(m K)], capacity Cv [J/(m3 K)], water
// contents [m3/m3], temperatures T [deg C].

namespace tavrin::heat {

// The per-layer part of the conductivity that depends on the soil only.
struct LayerConductivityFactors {
  double porosity = 0.0;           // phi = theta_sat [-]
  double solidLog = 0.0;           // (1 - phi) ln(lambda_s)
  double saturatedUnfrozen = 0.0;  // lambda_s^(1 - phi) lambda_w^phi [W/(m K)]
};

// The factors of one soil type (layers 1..n) and the logarithms of the
// conductivities of water and ice; beside them the freezing temperature of
// every layer, which the thaw depth takes and which depends on the soil's
// tables alone.
struct ConductivityFactors {
  std::vector<LayerConductivityFactors> layers;  // [0..n], element 0 unused
  double waterLog = 0.0;                         // ln(lambda_w)
  double iceLog = 0.0;                           // ln(lambda_i)
  std::vector<double> freezing;                  // FreezingTemperatures at seForStat, [0..n] [deg C]
};

// Set-up: the factors of every layer of the soil type (its DryThermalConduct
// must be set and its liquid-fraction tables built, see ApplyThermalDefaults).
ConductivityFactors MakeConductivityFactors(const SoilTableEntry& soil, const HeatSettings& settings);

// Set-up: a DryHeatCapacity, DryDensity or DryThermalConduct below 0 takes
// the value of the settings, a KMinFrozenSoil below 0 takes kMin (values of
// 0 and above are kept), and the liquid-fraction tables of every layer are
// built with the settings' factor on the head axis.
void ApplyThermalDefaults(SoilTableEntry& soil, const HeatSettings& settings);

inline constexpr double kMostlyLiquid = 0.99;  // liquid fraction from which the ice term is left out [-]

// Conductivity of a layer after Johansen (1975), a geometric mean of the
// solid (s), water (w) and ice (i) conductivities weighted by their volume
// shares, with air (0.0262 W/(m K)) filling the empty pores:
//   phi - theta < 0.01:  lambda = lambda_s^(1-phi) lambda_w^(f theta) lambda_i^((1-f) theta)
//                        (lambda_s^(1-phi) lambda_w^phi once f >= 0.99)
//   otherwise, e = theta + 1 - phi:
//     lambda = 0.0262 (phi - theta)
//            + e lambda_s^((1-phi)/e) lambda_w^(f theta/e) lambda_i^((1-f) theta/e)
// theta water content, f liquid fraction [-].
double LayerConductivity(const LayerConductivityFactors& layer, double waterLog, double iceLog, double theta,
                         double liquid);

// The unsaturated form of LayerConductivity for every water content (the
// pre-spin-up takes it fully thawed, f = 1, and fully frozen, f = 0).
double PartlySaturatedConductivity(const LayerConductivityFactors& layer, double waterLog, double iceLog, double theta,
                                   double liquid);

// lambda[j] of layers 1..n.
void ThermalConductivity(std::span<double> lambda, const ConductivityFactors& factors, std::span<const double> liquid,
                         std::span<const double> theta, int n);

// Apparent latent capacity from the slope s = dF/dT of the liquid fraction:
//   s[j] := L rho_w (theta[j] - theta_r[j]) s[j]   when theta[j] > theta_r[j], else 0
void LatentHeatTerm(std::span<double> slope, std::span<const double> theta, std::span<const double> thetaRes,
                    double latentHeat, double rhoWater, int n);

// The per-layer results of ThermalProperties.
struct ThermalPropertyArrays {
  std::span<double> liquid;        // f, liquid fraction [-]
  std::span<double> latent;        // apparent latent capacity [J/(m3 K)]
  std::span<double> capacity;      // Cv including the latent term [J/(m3 K)]
  std::span<double> conductivity;  // lambda [W/(m K)]
};

// Liquid fraction and its slope from the soil's tables at the temperatures
// (taken as heads) and water contents, the conductivity, and the heat
// capacity after de Vries (1963) with the apparent latent term:
//   Cv = theta rho_w (f c_w + (1 - f) c_i(T)) + rho_d c_d + L rho_w (theta - theta_r) dF/dT
// c_i linear from cIce0 at 0 deg C to cIce20 at -20 deg C, constant below.
void ThermalProperties(const SoilTableEntry& soil, const ConductivityFactors& factors, const HeatSettings& settings,
                       std::span<const double> temperature, std::span<const double> theta,
                       const ThermalPropertyArrays& out);

// What the thermal properties of a layer take from its water content
// alone, fixed within one water step, and the liquid fraction its
// conductivity was last taken at.
struct WaterStepLayer {
  double headShift = 0.0;        // of the liquid-fraction tables [m]
  double waterMass = 0.0;        // theta rho_w [kg/m3]
  double latentFactor = 0.0;     // L rho_w (theta - theta_r) [J/m3]
  double dryCapacity = 0.0;      // rho_d c_d [J/(m3 K)]
  double thawedCapacity = 0.0;   // Cv above 0 deg C (f = 1, no latent term) [J/(m3 K)]
  double poreVolume = 0.0;       // e = theta + 1 - phi [-]
  double airConduction = 0.0;    // 0.0262 (phi - theta) [W/(m K)]
  double lastLiquid = 0.0;       // f of the conductivity in the property arrays [-]
  bool nearlySaturated = false;  // phi - theta < 0.01
  bool latent = false;           // theta > theta_r: freezing releases heat
};

// The terms of the layers 1..n of a column (element 0 unused).
struct WaterStepTerms {
  std::span<WaterStepLayer> layers;
};

// Once per water step: the terms of the water contents theta.
void PrepareWaterStep(const SoilTableEntry& soil, const ConductivityFactors& factors, const HeatSettings& settings,
                      std::span<const double> theta, const WaterStepTerms& terms);

// ThermalProperties, bit for bit, from the terms of the water step, for
// layers 1..last (the others keep what `out` holds). With `sameWater` the
// conductivities in `out` belong to the same water contents and are kept for
// every layer whose liquid fraction has not changed. Returns whether a
// capacity or a conductivity of `out` changed its bits.
bool WaterStepThermalProperties(const SoilTableEntry& soil, const ConductivityFactors& factors,
                                const HeatSettings& settings, std::span<const double> temperature,
                                std::span<const double> theta, const WaterStepTerms& terms,
                                const ThermalPropertyArrays& out, bool sameWater, int last);

// LayerConductivity with the terms of the layer's water content.
inline double WaterStepConductivity(const LayerConductivityFactors& factors, double waterLog, double iceLog,
                                    const WaterStepLayer& layer, double theta, double liquid) {
  if (layer.nearlySaturated) {
    if (liquid >= kMostlyLiquid) return factors.saturatedUnfrozen;
    return std::exp(factors.solidLog + liquid * theta * waterLog + (1.0 - liquid) * theta * iceLog);
  }
  const double e = layer.poreVolume;
  if (liquid >= kMostlyLiquid)
    return layer.airConduction + e * std::exp((factors.solidLog + liquid * theta * waterLog) / e);
  return layer.airConduction +
         e * std::exp((factors.solidLog + liquid * theta * waterLog + (1.0 - liquid) * theta * iceLog) / e);
}

// Layer j of WaterStepThermalProperties in two parts. The first, at the
// layer's temperature t: the liquid fraction, the latent term and the heat
// capacity; returns whether the capacity changed its bits and sets
// `conductivityDue` when the conductivity is to be taken anew (always
// without sameWater, else where the liquid fraction changed).
inline bool WaterStepLayerCapacity(const SoilTableEntry& soil, const HeatSettings& settings, double t,
                                   const WaterStepLayer& layer, const ThermalPropertyArrays& out, bool sameWater, int j,
                                   bool& conductivityDue) {
  auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  double liquid = 1.0;
  double latent = 0.0;
  double capacity = layer.thawedCapacity;
  if (!(t > 0.0)) {
    const SaturationAndSlope read =
        ReadSaturationAndSlope(soil.SeTable[j].data(), soil.CapacityTable[j].data(), soil.CapacityIntervals,
                               soil.CapacityHeadMin, t, layer.headShift);
    liquid = read.saturation;
    latent = layer.latent ? layer.latentFactor * read.capacity : 0.0;
    capacity = LayerHeatCapacity(t, layer.waterMass, liquid, layer.dryCapacity, latent, settings.cWater, settings.cIce0,
                                 settings.cIce20);
  }
  out.liquid[j] = liquid;
  out.latent[j] = latent;
  const bool changed = bits(capacity) != bits(out.capacity[j]);
  out.capacity[j] = capacity;
  conductivityDue = !sameWater || bits(liquid) != bits(layer.lastLiquid);
  return changed;
}

// The second part, where the first found the conductivity due: the
// conductivity at the liquid fraction the first left in `out`; returns
// whether it changed its bits.
inline bool WaterStepLayerConductivity(const ConductivityFactors& factors, double theta, WaterStepLayer& layer,
                                       const ThermalPropertyArrays& out, int j) {
  const double liquid = out.liquid[j];
  const double lambda =
      WaterStepConductivity(factors.layers[j], factors.waterLog, factors.iceLog, layer, theta, liquid);
  const bool changed = std::bit_cast<std::uint64_t>(lambda) != std::bit_cast<std::uint64_t>(out.conductivity[j]);
  out.conductivity[j] = lambda;
  layer.lastLiquid = liquid;
  return changed;
}

}  // namespace tavrin::heat
