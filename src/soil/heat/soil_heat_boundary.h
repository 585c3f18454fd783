#pragma once

#include "soil/heat/soil_heat_settings.h"

// The two boundaries of the heat equation of one column. At the surface the
// soil sees the air temperature scaled by an n-factor (the ratio of the
// surface to the air temperature that snow, vegetation or litter impose,
// Lunardini 1978); below the deepest layer either a temperature or a
// geothermal heat flux is given. Pure functions: no grids, no messages.

namespace tavrin::heat {

// What the land use of the cell's first land-use layer gives for the day.
struct LandUseNFactors {
  double day = -1.0;        // n-factor of the day; negative when the land use gives none
  double freezing = -1.0;   // nf_freezing; negative when not given
  double thawing = -1.0;    // nf_thawing; negative when not given
};

// The n-factor of the day when the land use gives one (0 included);
// otherwise nf_freezing below 0 deg C air temperature and nf_thawing else,
// each replaced by the settings' value when negative.
double SurfaceNFactor(const LandUseNFactors& landUse, double airTemperature, const HeatSettings& settings);

// The boundary values of one heat step of a cell.
struct HeatBoundary {
  double airTemperature = 0.0;    // T_air [deg C]
  double nFactor = 1.0;           // n [-]; the surface is at n T_air
  double lowerTemperature = 0.0;  // T_low, the cell's T_Lower_Boundary_Condition [deg C]
  bool fluxBoundary = false;      // HeatFlux_Lower_Boundary_Condition exists
  double lowerHeatFlux = 0.0;     // G, heat entering the column from below [W/m2]
  bool snowCover = false;         // the cell's solid snow storage is above 0
};

// Temperature below the column for the implicit scheme [deg C]: with the
// flux boundary the temperature half a layer below the deepest layer's
// middle that lets G pass through the layer's conductance,
//   E = T_n,old + G dz_n / (2 lambda_n),
// otherwise T_low.
double ImplicitLowerTemperature(const HeatBoundary& boundary, double oldTemperatureN, double thicknessN,
                                double conductivityN);

// Temperature of the water that enters the soil through the macropores:
// melt water at 0 deg C under a snow cover, the air temperature otherwise.
double InfiltrationTemperature(const HeatBoundary& boundary);

}  // namespace tavrin::heat
