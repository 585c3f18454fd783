#pragma once

// Energy balance of a snow pack for one step or one part of a daily step
// (snow methods 5, 6, 7 and 11). Pure functions: no grids, no allocation.
//
// Fluxes in W/m2, positive toward the snow; temperatures of the snow in K
// (melting point 273.16 K), of the air in degrees Celsius; water in mm.
//   Q = S + Lin + Lout + H + L + QP + 1
//   S    = (1 - albedo) G 60 / dt                       short wave, G per step
//   Lin  = LWINcorr sigma TK^4 (0.61 + 0.05 sqrt e) (1 + a n^2)   (Brunt form)
//   Lout = -LWOUTcorr sigma Ts^4
//   H    = 18.85 f(u) (TK - Ts),  L = 32.82 f(u) (e - esurf),  f(u) = 0.098 u + 0.18
//   QP   = (2100 T snowfall + 4180 T rain) / (60 dt)

namespace tavrin::snow {

inline constexpr double kMeltingPoint = 273.16;        // [K]
inline constexpr double kLatentFusion = 337500.0;      // melt heat per mm [J/m2/mm]
inline constexpr double kLatentSublimation = 2835500.0;  // [J/m2/mm]
inline constexpr double kHeatCapacityIce = 2100.0;     // [J/kg/K]
inline constexpr double kHeatCapacityWater = 4180.0;   // [J/kg/K]
inline constexpr double kStefanBoltzmann = 5.67e-8;    // [W/m2/K4]
inline constexpr double kSecondsPerMinute = 60.0;
inline constexpr double kMeltingSurfaceVaporPressure = 6.1071;  // over ice at 273.16 K [hPa]
inline constexpr int kMaxSurfaceCorrections = 150;
inline constexpr int kWetBulbPasses = 15;

// Magnus form over ice [hPa], T in degrees Celsius: 6.1071 exp(22.4429 T / (T + 272.44)).
double MagnusIce(double temperature);
// Saturation vapour pressure of the air [hPa]: over water above the melting
// point (6.1078 exp(17.08085 T / (T + 234.175))), over ice below it.
double AirSaturationVaporPressure(double temperature);

struct EnergyBalanceForcing {
  double airTemperature = 0.0;   // T [deg C]
  double humidity = 0.0;         // h, relative [-]
  double cloudiness = 0.0;       // n [0..1]
  double precipitation = 0.0;    // of the step [mm]; decides the cloud coefficient
  double globalRadiation = 0.0;  // G [per step, the evapotranspiration grid's unit]
  double albedo = 0.0;
  double windSpeed = 0.0;        // u [m/s]
  double elevation = 0.0;        // z [m]
  double timeStep = 0.0;         // dt [min]
  double snowfall = 0.0;         // of the split, before the weight [mm]
  double rain = 0.0;
  double longWaveInCorrection = 1.0;
  double longWaveOutCorrection = 1.0;
};

// The residual at the surface temperature Ts [K] with the surface vapour
// pressure esurf [hPa]; latent receives L.
double EnergyResidual(const EnergyBalanceForcing& f, double surfaceTemperature, double surfaceVaporPressure,
                      double& latent);

// Wet-bulb temperature [deg C] by the fixed 15-pass search (stops at
// |d| <= 0.025); only its sign is used.
double WetBulbTemperature(double airTemperature, double vaporPressure, double elevation);

// The pack a call of the energy balance works on.
struct EnergyPack {
  double solid = 0.0;   // [mm]
  double liquid = 0.0;  // [mm]
  double total = 0.0;   // [mm]
  double snowTemperature = 0.0;     // working pack temperature [K]
  double surfaceTemperature = 0.0;  // result [K]
};

struct EnergyBalanceResult {
  double melt = 0.0;         // released by the pack, weight already applied [mm]
  double evaporation = 0.0;  // sublimation of the call, positive when the pack loses water [mm]
  double residual = 0.0;     // Q of the last evaluation [W/m2]
  int corrections = 0;       // corrections of Ts (cold case)
  bool empty = false;        // the pack ended empty: temperatures become nodata
};

// Cold case (T <= T0). startSurface: the working surface temperature of a
// given surfacetemperature grid, or none (hasSurfaceGrid false).
EnergyBalanceResult ColdCaseEnergyBalance(const EnergyBalanceForcing& f, bool hasSurfaceGrid, double gridSurface,
                                          double weight, EnergyPack& pack);
// Warm case (T > T0); the weight is applied once, through the heat and the
// sublimation of the part.
EnergyBalanceResult WarmCaseEnergyBalance(const EnergyBalanceForcing& f, bool hasSurfaceGrid, double gridSurface,
                                          double weight, EnergyPack& pack);

}  // namespace tavrin::snow
