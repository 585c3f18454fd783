#pragma once

// The snow of one cell for one step, or for one part of a daily step:
// phase of the precipitation, input to the pack, and the melt of the
// fourteen methods (temperature index, temperature-wind index,
// radiation-temperature index with refreezing, energy balance). Pure
// functions of their arguments: no grids, no allocation, no messages.
//
// Water in mm water equivalent, air temperature T in degrees Celsius, pack
// and surface temperatures in K, time step dt in minutes, spd = 1440 / dt.

namespace tavrin::snow {

struct SnowCellParameters {
  int method = 1;
  double transzone = 0.0;  // half width of mixed precipitation [K]
  double T0R = 0.0;        // rain/snow threshold [deg C]
  double T0 = 0.0;         // melt threshold [deg C]
  double CRFR = 0.0;       // refreezing coefficient (methods 3, 4)
  double C0 = 0.0;         // degree-day factor [mm/(deg C d)]
  double C1 = 0.0;         // melt factor C1 + C2 u [mm/(deg C d)]
  double C2 = 0.0;
  double LWINcorr = 1.0;
  double LWOUTcorr = 1.0;
  double timeStep = 60.0;  // dt [min]
  double nodata = -9999.0;
};

// What the cell's grids hold for the call.
struct SnowCellForcing {
  double precipitation = 0.0;   // P of the step, before any deposition raise [mm]
  double airTemperature = 0.0;  // T [deg C]
  double windSpeed = 0.0;       // u [m/s]
  double vaporPressure = 0.0;   // e of the vapor_pressure grid (method 4) [hPa]
  double airHumidity = 0.0;     // h [-]
  double cloudiness = 0.0;      // n [0..1]
  double globalRadiation = 0.0;
  double albedo = 0.0;
  bool hasSurfaceTemperatureGrid = false;
  double surfaceTemperatureGrid = 0.0;  // K, or deg C below 100
  double depositionIndex = 0.0;         // DI [-]
  double elevation = 0.0;               // z [m]
  bool hasRadiationCorrection = false;
  double radiationCorrection = 0.0;
  bool lakeCell = false;  // lake switch on, lake code and ponding storage > 0
  double rmf = 0.0;       // radiation melt factor of the day (methods 3, 4)
};

struct PrecipitationSplit {
  double snowShare = 0.0;  // F
  double snowfall = 0.0;   // F P, raised by DI for the deposition methods [mm]
  double rain = 0.0;       // (1 - F) P [mm]
};

// The pack of the cell; the temperatures only for methods 5..14.
struct SnowCellState {
  double solid = 0.0;
  double liquid = 0.0;
  double total = 0.0;
  double snowTemperature = 0.0;     // [K] or nodata
  double surfaceTemperature = 0.0;  // [K] or nodata
};

struct SnowCellResult {
  double melt = 0.0;         // what the pack could release, weight applied; may exceed the solid storage [mm]
  double evaporation = 0.0;  // sublimation of the call (energy balance) [mm]
  double residual = 0.0;     // energy residual of the call (energy balance) [W/m2]
  int corrections = 0;       // surface temperature corrections (cold energy balance)
};

// Ageing of the snow albedo: exp(k a) for a pack of age a [d], k = -0.05
// per day with the air above 0 deg C, -0.12 at or below. The whole ages
// that daily steps reach come from a table formed once (the same bits).
inline constexpr double kWarmAgeing = -0.05;  // [1/d]
inline constexpr double kColdAgeing = -0.12;  // [1/d]
double AlbedoAgeing(double age, double airTemperature);

// Snow share F: 1 at or below T0R - transzone, 0 above T0R + transzone,
// linear between; with transzone 0 it is 1 up to T0R and 0 above.
double SnowShare(double airTemperature, double T0R, double transzone);

// Steps 1 and 2: phase and split of the step's precipitation; a lake cell
// receives rain only. The deposition methods raise the snowfall by DI.
PrecipitationSplit SplitPrecipitation(const SnowCellParameters& p, const SnowCellForcing& f);

// Adds the split times the weight to the pack and returns the melt of the
// method; the energy-balance methods change the pack themselves.
SnowCellResult SnowModelCell(const SnowCellParameters& p, const SnowCellForcing& f, const PrecipitationSplit& split,
                             double weight, SnowCellState& state);

}  // namespace tavrin::snow
