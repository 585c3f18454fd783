// The value of an interpolator at any point and elevation, for the
// corrections that need temperature and wind away from the cell centres.

#include <cmath>

#include "meteo/meteo_interpolator.h"

namespace tavrin {

double meteointerpol::ValueAtPoint(std::span<double> work, double x, double y, double z) {
  if (settings_.SzenUse == 1 && !settings_.ScenarioFromGrids()) RefreshScenarioDay(currentDate_);
  int row = 0;
  int column = 0;
  CellOfPoint(x, y, row, column);
  const double raw = RawValueAtPoint(work, x, y, z, row, column);
  if (raw < -settings_.nodataValue) return raw;
  return ScaleLimitAndChange(raw, row, column, x, y);
}

void meteointerpol::CellOfPoint(double x, double y, int& row, int& column) const {
  row = nrows_ - static_cast<int>(std::trunc((y - yllcorner_) / cellsize_));
  column = static_cast<int>(std::trunc((x - xllcorner_) / cellsize_)) + 1;
  if (row <= 0) row = 1;
  if (row > nrows_) row = nrows_;
  if (column <= 0) column = 1;
  if (column > ncols_) column = ncols_;
}

double meteointerpol::RawValueAtPoint(std::span<double> work, double x, double y, double z, int, int) const {
  const StationSet& stations = stationFiles_.front()->Stations();
  switch (static_cast<InterpolationMethod>(settings_.method)) {
    case InterpolationMethod::kNearestStation:
      return NearestStation(stations, settings_.nodataValue, work, x, y);
    case InterpolationMethod::kNearestStationWithLapseRate:
      return NearestStationLapse(stations, settings_.nodataValue, x, y, z, lapse_);
    case InterpolationMethod::kElevationRegression:
      return RegressionValue(regression_, settings_.nodataValue, x, y, z);
    case InterpolationMethod::kElevationRegressionWithDistanceWeighting:
      return RegressionWithDistanceWeighting(RegressionValue(regression_, settings_.nodataValue, x, y, z),
                                             WeightedAtPoint(work, x, y));
    default:
      return WeightedAtPoint(work, x, y);
  }
}

double meteointerpol::WeightedAtPoint(std::span<double> work, double x, double y) const {
  const StationSet& stations = stationFiles_.front()->Stations();
  if (!(settings_.anisotropyRatio < 1.0)) return IDW(stations, weighting_, work, x, y);
  const RotatedPoint p = RotatePoint(x, y, xllcorner_, yllcorner_, settings_.anisotropySlope);
  return IDWAnisotropic(stations, weighting_, work, p.x, p.y);
}

}  // namespace tavrin
