/*
 * Picks the surface factor, the temperature below the column and the macropore water temperature
 * from the values of one cell.
 */
#include "soil/heat/soil_heat_boundary.h"

namespace tavrin::heat {

double SurfaceNFactor(const LandUseNFactors& landUse, double airTemperature, const HeatSettings& settings) {
  if (landUse.day >= 0.0) return landUse.day;
  if (airTemperature < 0.0) return landUse.freezing < 0.0 ? settings.nFactorFreezing : landUse.freezing;
  return landUse.thawing < 0.0 ? settings.nFactorThawing : landUse.thawing;
}

double ImplicitLowerTemperature(const HeatBoundary& boundary, double oldTemperatureN, double thicknessN,
                                double conductivityN) {
  if (!boundary.fluxBoundary) return boundary.lowerTemperature;
  // With G = 0.06, a thickness of 2 and a conductivity of 1.5 the offset is 0.12 / 3 = 0.04 K; the
  // conductivity must not be 0.
  return oldTemperatureN + boundary.lowerHeatFlux * thicknessN / (2.0 * conductivityN);
}

double InfiltrationTemperature(const HeatBoundary& boundary) {
  constexpr double kMeltWaterTemperature = 0.0;  // [deg C]
  return boundary.snowCover ? kMeltWaterTemperature : boundary.airTemperature;
}

}  // namespace tavrin::heat
