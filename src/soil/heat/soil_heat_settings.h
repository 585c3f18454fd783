#pragma once

// The values of the heat transfer in the soil, as the section
// [heat_transfer] gives them (the presets hold while it is absent). The
// unsaturated zone fills one of these at construction and hands it to the
// heat kernels of one column; the kernels never read the control file.

namespace tavrin::heat {

// How the heat equation of a column is solved.
enum class HeatScheme {
  kExplicit,            // methods up to 10: explicit conduction with the limiter
  kImplicitConduction,  // method 11: backward Euler, conduction only
  kImplicitConvection,  // methods 12 and above: backward Euler with heat carried by the water
};

inline HeatScheme HeatSchemeOfMethod(int method) {
  if (method <= 10) return HeatScheme::kExplicit;
  if (method == 11) return HeatScheme::kImplicitConduction;
  return HeatScheme::kImplicitConvection;
}

struct HeatSettings {
  int method = 0;                   // method of heat transfer modelling
  double lowBoundBase = 12.0;       // lower-boundary temperature at elevation 0 [deg C]
  double lapseRate = -0.007;        // its change per metre of elevation [K/m]
  double cDrySoil = 800.0;          // heat capacity of dry soil [J/(kg K)]
  double rhoDrySoil = 1500.0;       // density of dry soil [kg/m3]
  double lamDrySoil = 0.58;         // thermal conductivity of dry soil [W/(m K)]
  double kMin = 1e-10;              // minimum hydraulic conductivity of frozen soil [m/s]
  double lamWater = 0.5562;         // thermal conductivity of water [W/(m K)]
  double lamIce = 2.33;             // thermal conductivity of ice [W/(m K)]
  double cWater = 4187.0;           // heat capacity of water [J/(kg K)]
  double cIce20 = 1940.0;           // heat capacity of ice at -20 deg C [J/(kg K)]
  double cIce0 = 2090.0;            // heat capacity of ice at 0 deg C [J/(kg K)]
  double latentHeat = 334000.0;     // latent heat of fusion [J/kg]
  double rhoWater = 1000.0;         // density of water [kg/m3]
  double capacityFactor = 1.22;     // scale of the head axis of the liquid-fraction tables [-]
  double seForStat = 0.5;           // liquid fraction that marks a layer frozen for the thaw depth [-]
  double shortestStep = 60.0;       // shortest heat step [s], at least 1
  double longestStep = 1800.0;      // longest heat step [s], at least 1
  double nFactorFreezing = 1.0;     // n-factor while the air is below 0 deg C [-]
  double nFactorThawing = 1.0;      // n-factor otherwise [-]

  HeatScheme Scheme() const { return HeatSchemeOfMethod(method); }
};

}  // namespace tavrin::heat
