#pragma once

// Penman-Monteith (Monteith 1965) for one vegetation layer of a cell and
// one part of the model step (its daylight or its night part):
//
//   E = (A DG + Q) / (DG + 1 + r_s / r_a)                        [mm]
//   DG = Delta / gamma,  Q = share dt 60 0.216876 VPD / (T + 273.15) / r_a
//
// A is the energy the layer absorbs (Beer-Lambert, V R (1 - exp(-k L))),
// R the energy reaching it, Delta the slope of the saturation vapour
// pressure curve, gamma the psychrometric constant, VPD the vapour pressure
// deficit [hPa], r_a the aerodynamic resistance after Thom and Oliver (1977)
// and r_s the layer's surface resistance [s/m]. 0.216876 = eps / R_d * 100
// (R_d = 286.8 J/kg/K) turns the deficit into the mass term. Energy is
// counted in mm of evaporated water (Wh/m2 divided by lambda). The energy a
// layer does not absorb passes down to the next layer and finally to the
// soil; the aerodynamic resistance grows downwards with the leaf area above.

namespace tavrin {

namespace penman_monteith {
inline constexpr double kZeroCelsius = 273.15;          // [K]
inline constexpr double kStefanBoltzmann = 5.67e-8;     // [W/m2/K4]
inline constexpr double kSecondsPerMinute = 60.0;
inline constexpr double kMinutesPerHour = 60.0;
inline constexpr double kStandardPressure = 1013.0;     // [hPa]
inline constexpr double kPressureHeightBase = 7991.0;   // [m]
inline constexpr double kPressureHeightPerK = 29.33;    // [m/K]
inline constexpr double kDefaultExtinction = 0.3;       // [-]
inline constexpr double kDefaultLaiScale = 10.0;        // [s/m per unit leaf area]
}  // namespace penman_monteith

enum class DayPart { kNight = 0, kDay = 1 };

// Settings of the module that every layer computation reads.
struct PenmanMonteithConstants {
  double diffuseShare = 0.0;         // a0 [-]
  double timeStepMinutes = 1440.0;   // [min]
  bool netRadiationGiven = false;    // the radiation input is net radiation
  double openWaterRoughness = 0.0;   // z0 of a lake [m]
};

// One layer of one cell in one part of the step.
struct LayerInputs {
  DayPart part = DayPart::kDay;
  double share = 1.0;                 // of the step taken by this part [-]
  double temperature = 0.0;           // T [deg C]
  double airPressure = 1013.0;        // p [hPa]
  double vaporPressure = 0.0;         // e [hPa]
  double windSpeed = 0.0;             // u [m/s]
  double relativeSunshine = 0.0;      // s [-]
  double netShortWave = 0.0;          // Rs of the step [Wh/m2]
  double netRadiation = 0.0;          // Rn of the step [Wh/m2], with the net-radiation input
  double cover = 0.0;                 // V [-]
  double leafArea = 0.0;              // L [-]
  double canopyResistance = 0.0;      // rsc [s/m]
  double interceptionResistance = 0.0;  // ri [s/m]
  double roughness = 0.0;             // z0 [m]
  double soilResistance = 0.0;        // rse [s/m]
  double extinction = penman_monteith::kDefaultExtinction;  // kappa [-]
  double laiScale = penman_monteith::kDefaultLaiScale;      // sigma [s/m]
  bool top = true;                    // the first layer of the cell's stack: it receives the radiation
  bool lowest = true;                 // the last layer of the stack: the soil lies below it
  bool lake = false;                  // open water on the lowest layer
};

// Carried from layer to layer of one cell and step, 0 before the top layer.
struct LayerCarry {
  double topAerodynamicResistance = 0.0;  // ra1 [s/m]
  double energyDay = 0.0;                 // Wd passed down by day [mm]
  double energyNight = 0.0;               // Wn passed down at night [mm]
  double leafAreaAbove = 0.0;             // sum of the leaf areas above [-]
};

struct LayerRates {
  double transpiration = 0.0;  // [mm]
  double interception = 0.0;   // [mm]
  double soil = 0.0;           // [mm], below the lowest layer only
};

// es(T) = 6.1078 exp(17.269 T / (T + 237.3)) [hPa], T in deg C.
double SaturationVaporPressure(double temperature);
// p = 1013 exp(-z / (7991 + 29.33 T)) [hPa], z in m.
double PressureFromElevation(double elevation, double temperature);
// lambda = 694.67 - 0.6589 T [Wh/m2 per mm].
double LatentHeat(double temperature);
// Delta [hPa/K].
double VaporPressureSlope(double temperature);
// gamma [hPa/K].
double PsychrometricConstant(double pressure, double temperature);
// ra1 [s/m] of the top layer: 4.72 ln(20/z0)^2 / (1 + 0.54 u), above a
// roughness of 2 m the constant 25 / (1 + 0.54 u).
double TopAerodynamicResistance(double roughness, double windSpeed);

// What one part of the step gives every layer of the cell: the terms of its
// air temperature T and pressure p, formed once per cell and part.
struct PartAir {
  double saturation = 0.0;  // es(T) [hPa]
  double latentHeat = 0.0;  // lambda(T) [Wh/m2 per mm]
  double slopeRatio = 0.0;  // DG = Delta / gamma [-]
};
PartAir AirOfPart(double temperature, double airPressure);

// What one layer gives both parts of the step: the share of the energy it
// lets through, exp(-kappa L), and ra1 of a top layer (0 below the top).
struct LayerTerms {
  double transmission = 0.0;              // [-]
  double topAerodynamicResistance = 0.0;  // [s/m]
};
LayerTerms TermsOfLayer(const PenmanMonteithConstants& constants, const LayerInputs& in);

LayerRates LayerPenmanMonteith(const PenmanMonteithConstants& constants, const LayerInputs& in, LayerCarry& carry);
// The same with the part's and the layer's terms formed by the caller from
// the same inputs (AirOfPart(in.temperature, in.airPressure), TermsOfLayer).
LayerRates LayerPenmanMonteith(const PenmanMonteithConstants& constants, const LayerInputs& in, const PartAir& air,
                               const LayerTerms& terms, LayerCarry& carry);

}  // namespace tavrin
