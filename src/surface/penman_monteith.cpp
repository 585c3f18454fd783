/*
 * Computes the transpiration, interception evaporation and soil evaporation of one vegetation
 * layer for the day or night part of a time step, after Penman-Monteith. Radiation is first
 * divided by the latent heat, so energies and rates are in mm. LayerCarry takes the remaining
 * energy and the top layer's aerodynamic resistance downwards, which means that a cell's layers
 * must be computed from the top down. Air properties and layer terms can be prepared beforehand
 * with AirOfPart and TermsOfLayer, or the shorter overload works them out itself.
 */
#include "surface/penman_monteith.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

using namespace penman_monteith;

// Magnus form of the saturation vapour pressure.
constexpr double kMagnusFactor = 6.1078;  // [hPa]
// The slope factor below is the product of the three Magnus constants, 6.1078 * 17.269 * 237.3, or
// about 25029. A change to one of them has to be carried over to it.
constexpr double kMagnusA = 17.269;
constexpr double kMagnusB = 237.3;  // [deg C]
// Its derivative as the module writes it.
constexpr double kSlopeFactor = 25029.0;
constexpr double kSlopeA = 17.26;
// Latent heat [Wh/m2 per mm] and its form in J/g for the psychrometer.
constexpr double kLatentHeatBase = 694.67;
constexpr double kLatentHeatPerK = 0.6589;
// The same latent heat as above in another unit: 1 mm on 1 m2 is 1 kg and 1 Wh is 3.6 kJ, so
// 694.67 * 3.6 gives 2500.8 and 0.6589 * 3.6 gives 2.372. Change both pairs together.
constexpr double kLatentHeatJoulePerGram = 2500.8;
constexpr double kLatentHeatJoulePerGramPerK = 2.372;
constexpr double kPsychrometricFactor = 1.6158;  // c_p / eps in J/g/K, c_p = 1.005
// Net long-wave emissivity 0.48 - 0.065 sqrt(e).
constexpr double kEmissivityBase = 0.48;
constexpr double kEmissivityPerRootHpa = 0.065;
constexpr double kAvailableDayShare = 0.9;  // of the daytime net radiation
// Aerodynamic resistance.
constexpr double kForestResistance = 25.0;     // [s/m] at u = 0 above 2 m roughness
constexpr double kWindFactor = 0.54;           // [s/m]
constexpr double kReferenceHeight = 20.0;      // [m]
constexpr double kLogResistanceFactor = 4.72;  // [s/m]
constexpr double kForestRoughness = 2.0;       // [m]
// Surface resistance.
constexpr double kNightConductance = 0.0004;    // per unit leaf area [m/s]
constexpr double kDayResistanceBase = 0.6;      // rsc / (1 - 0.6^(L V))
constexpr double kLeaflessResistance = 2500.0;  // [s/m]
constexpr double kMassTermFactor = 0.216876;    // eps / R_d * 100 [g K / (J hPa) * ...]

// By day a leaf area of 3 at full cover turns a canopy resistance of 60 into 60 / (1 - 0.216),
// about 77 s/m. At night the canopy value only matters by being positive, and the result is 1 /
// 0.0012, about 833 s/m. Lakes use the day form in both parts. A canopy resistance of 0 or less
// gives 0, which also serves open water.
double SurfaceResistance(const LayerInputs& in, double cover, double leafArea, double canopy) {
  const bool dayForm = in.part == DayPart::kDay || in.lake;
  if (leafArea > 0.0 && cover > 0.0) {
    if (canopy <= 0.0) return 0.0;
    if (dayForm) return canopy / (1.0 - std::pow(kDayResistanceBase, leafArea * cover));
    return 1.0 / (kNightConductance * leafArea * cover);
  }
  return canopy > 0.0 ? kLeaflessResistance : 0.0;
}

// Energy reaching the layer [mm].
double EnergyOfLayer(const PenmanMonteithConstants& constants, const LayerInputs& in, const LayerCarry& carry,
                     double lambda) {
  // Lower layers take what the layer above left for the same part of the day.
  if (!in.top) return in.part == DayPart::kDay ? carry.energyDay : carry.energyNight;
  // Each part takes its share of the step's net radiation.
  if (constants.netRadiationGiven) return in.netRadiation * in.share / lambda;
  const double emissivity = kEmissivityBase - kEmissivityPerRootHpa * std::sqrt(in.vaporPressure);
  const double cloudFactor = (1.0 - constants.diffuseShare) * in.relativeSunshine + constants.diffuseShare;
  const double kelvin = in.temperature + kZeroCelsius;
  const double longWaveLoss = emissivity * cloudFactor * in.share * (constants.timeStepMinutes / kMinutesPerHour) *
                              kStefanBoltzmann * kelvin * kelvin * kelvin * kelvin;
  if (in.part == DayPart::kDay) return kAvailableDayShare * (in.netShortWave - longWaveLoss) / lambda;
  // Without short-wave radiation the night energy is the long-wave loss alone, and so normally
  // negative.
  return -longWaveLoss / lambda;
}

}  // namespace

// Gives 6.1078 hPa at 0 deg C and about 23.4 hPa at 20 deg C.
double SaturationVaporPressure(double temperature) {
  return kMagnusFactor * std::exp(kMagnusA * temperature / (temperature + kMagnusB));
}

double PressureFromElevation(double elevation, double temperature) {
  return kStandardPressure * std::exp(-elevation / (kPressureHeightBase + kPressureHeightPerK * temperature));
}

double LatentHeat(double temperature) { return kLatentHeatBase - kLatentHeatPerK * temperature; }

double VaporPressureSlope(double temperature) {
  const double t = temperature + kMagnusB;
  return kSlopeFactor * std::exp(kSlopeA * temperature / t) / (t * t);
}

// At 1013.25 hPa and 0 deg C this is about 0.655 hPa/K.
double PsychrometricConstant(double pressure, double temperature) {
  return kPsychrometricFactor * pressure / (kLatentHeatJoulePerGram - kLatentHeatJoulePerGramPerK * temperature);
}

// The two forms meet at a roughness of 2 m, where 4.72 * ln(10)^2 is also about 25. At a wind
// speed of 2 m/s both are divided by 2.08. The roughness must be above 0 for the logarithm to be
// finite.
double TopAerodynamicResistance(double roughness, double windSpeed) {
  const double wind = 1.0 + kWindFactor * windSpeed;
  if (roughness > kForestRoughness) return kForestResistance / wind;
  const double logarithm = std::log(kReferenceHeight / roughness);
  return kLogResistanceFactor * logarithm * logarithm / wind;
}

namespace {

// A lake on the lowest layer is open water: no vegetation, the lake's roughness.
struct LayerSurface {
  bool lake = false;
  double cover = 0.0;
  double leafArea = 0.0;
  double canopy = 0.0;
  double roughness = 0.0;
};

LayerSurface SurfaceOfLayer(const PenmanMonteithConstants& constants, const LayerInputs& in) {
  LayerSurface s{in.lake && in.lowest, in.cover, in.leafArea, in.canopyResistance, in.roughness};
  // Zero leaf area makes the transmission 1 and zero cover absorbs nothing, so all energy passes
  // through and is picked up again as ownEnergy. Upper layers above a lake keep their vegetation.
  if (s.lake) {
    s.cover = 0.0;
    s.leafArea = 0.0;
    s.canopy = 0.0;
    s.roughness = constants.openWaterRoughness;
  }
  return s;
}

}  // namespace

PartAir AirOfPart(double temperature, double airPressure) {
  PartAir air;
  air.saturation = SaturationVaporPressure(temperature);
  air.latentHeat = LatentHeat(temperature);
  air.slopeRatio = VaporPressureSlope(temperature) / PsychrometricConstant(airPressure, temperature);
  return air;
}

LayerTerms TermsOfLayer(const PenmanMonteithConstants& constants, const LayerInputs& in) {
  const LayerSurface s = SurfaceOfLayer(constants, in);
  LayerTerms terms;
  terms.transmission = std::exp(-in.extinction * s.leafArea);
  // Set for the top layer only; lower layers take the value from the carry.
  if (in.top) terms.topAerodynamicResistance = TopAerodynamicResistance(s.roughness, in.windSpeed);
  return terms;
}

LayerRates LayerPenmanMonteith(const PenmanMonteithConstants& constants, const LayerInputs& in, LayerCarry& carry) {
  return LayerPenmanMonteith(constants, in, AirOfPart(in.temperature, in.airPressure), TermsOfLayer(constants, in),
                             carry);
}

// air and terms must come from the same temperature, pressure and layer as in, since nothing here
// compares them.
LayerRates LayerPenmanMonteith(const PenmanMonteithConstants& constants, const LayerInputs& in, const PartAir& air,
                               const LayerTerms& terms, LayerCarry& carry) {
  const LayerSurface s = SurfaceOfLayer(constants, in);
  const bool lake = s.lake;
  const double t = in.temperature;

  const double energy = EnergyOfLayer(constants, in, carry, air.latentHeat);
  const double absorbed = s.cover * energy * (1.0 - terms.transmission);
  // Stops a night loss from being passed down: with an energy of -0.10 and -0.04 absorbed, the
  // layer below gets 0 and not -0.06.
  const double passedDown = std::max(0.0, energy - absorbed);
  (in.part == DayPart::kDay ? carry.energyDay : carry.energyNight) = passedDown;

  const double dg = air.slopeRatio;
  // Air above saturation counts as saturated, so the aerodynamic term cannot turn into
  // condensation.
  const double deficit = std::max(0.0, air.saturation - in.vaporPressure);

  double ra = 0.0;
  if (in.top) {
    ra = terms.topAerodynamicResistance;
    carry.topAerodynamicResistance = ra;
  } else {
    // Leaves above add to the top layer's resistance. carry.leafAreaAbove is only read here, so
    // the caller has to keep it up to date between layers.
    ra = carry.topAerodynamicResistance + in.laiScale * carry.leafAreaAbove;
  }
  const double rs = SurfaceResistance(in, s.cover, s.leafArea, s.canopy);
  const double aerodynamic = in.share * constants.timeStepMinutes * kSecondsPerMinute * kMassTermFactor * deficit /
                             (t + kZeroCelsius) / ra;

  LayerRates rates;
  // For a lake this is all the non-negative energy, and its evaporation is returned as
  // transpiration while the other two rates get no lake share.
  const double ownEnergy = lake ? absorbed + passedDown : absorbed;
  // The three rates share one form and differ in energy and surface resistance. With dg = 2 and rs
  // / ra = 2 the divisor is 5, while a wet surface without resistance has 3 and evaporates faster.
  rates.transpiration = (ownEnergy * dg + aerodynamic) / (dg + 1.0 + rs / ra);
  rates.interception = lake ? 0.0 : (absorbed * dg + aerodynamic) / (1.0 + dg + in.interceptionResistance / ra);
  if (in.lowest && !lake) rates.soil = (passedDown * dg + aerodynamic) / (1.0 + dg + in.soilResistance / ra);
  return rates;
}

}  // namespace tavrin
