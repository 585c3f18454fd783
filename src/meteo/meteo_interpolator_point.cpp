// The value of an interpolator at any point and elevation, for the
// corrections that need temperature and wind away from the cell centres.

#include <cmath>

#include "meteo/meteo_interpolator.h"

namespace tavrin {

// The cell is settled first because the look-up corners, the station substitute of the spline
// methods and the scenario grid are all indexed by it, while the exact coordinates and elevation
// go on to the other calculations.
double meteointerpol::ValueAtPoint(std::span<double> work, double x, double y, double z) {
  // Table values must be those of the current day before ScaleLimitAndChange reads them; scenario
  // grids stay as the last time step loaded them.
  if (settings_.SzenUse == 1 && !settings_.ScenarioFromGrids()) RefreshScenarioDay(currentDate_);
  int row = 0;
  int column = 0;
  CellOfPoint(x, y, row, column);
  const double raw = RawValueAtPoint(work, x, y, z, row, column);
  // A missing value leaves before post-processing, since the lower limit could otherwise replace
  // it with a number that looks valid.
  if (raw < -settings_.nodataValue) return raw;
  return ScaleLimitAndChange(raw, row, column, x, y);
}

// Rows count from 1 at the upper edge and columns from 1 at the left. With 10 rows, a cell size of
// 100 and the corner at 0, the point (250, 250) gives row 10 - 2 = 8 and column 2 + 1 = 3.
void meteointerpol::CellOfPoint(double x, double y, int& row, int& column) const {
  row = nrows_ - static_cast<int>(std::trunc((y - yllcorner_) / cellsize_));
  column = static_cast<int>(std::trunc((x - xllcorner_) / cellsize_)) + 1;
  // Points outside the grid take the nearest border cell; in that example y = 1000, on the upper
  // edge, gives row 0 and is held to 1.
  if (row <= 0) row = 1;
  if (row > nrows_) row = nrows_;
  if (column <= 0) column = 1;
  if (column > ncols_) column = ncols_;
}

// As the cell loop computes a cell, with the point's own coordinates and
// elevation; the methods whose values exist only on the grid take the
// station nearest to the point's cell.
double meteointerpol::RawValueAtPoint(std::span<double> work, double x, double y, double z, int row, int column) const {
  const double bound = settings_.nodataValue;
  switch (static_cast<InterpolationMethod>(settings_.method)) {
    case InterpolationMethod::kNearestStation:
      return NearestStation(stationFiles_.front()->Stations(), bound, work, x, y);
    case InterpolationMethod::kNearestStationWithLapseRate:
      return NearestStationLapse(stationFiles_.front()->Stations(), bound, x, y, z, lapse_);
    case InterpolationMethod::kRegressionFile:
    case InterpolationMethod::kElevationRegression:
      return RegressionValue(regression_, bound, x, y, z);
    case InterpolationMethod::kDistanceWeightingWithRegressionFile:
    case InterpolationMethod::kElevationRegressionWithDistanceWeighting:
      return RegressionWithDistanceWeighting(RegressionValue(regression_, bound, x, y, z), WeightedAtPoint(work, x, y));
    case InterpolationMethod::kBilinearLookup: {
      // The cell was found with map coordinates, but the look-up works in the frame of the
      // distance grids, so only the position passed to it is rotated.
      const RotatedPoint p = FramePoint(x, y);
      return LookupValue(0, row, column, work, p.x, p.y);
    }
    case InterpolationMethod::kBilinearLookupWithElevation: {
      const RotatedPoint p = FramePoint(x, y);
      return CombineWithElevation(LookupValue(0, row, column, work, p.x, p.y),
                                  LookupValue(1, row, column, work, p.x, p.y), z, bound);
    }
    case InterpolationMethod::kBicubicSpline:
    case InterpolationMethod::kReadyMadeGrids:
      return NearestToCellAtPoint(0, work, row, column);
    case InterpolationMethod::kBicubicSplinesWithElevation:
      return CombineWithElevation(NearestToCellAtPoint(0, work, row, column),
                                  NearestToCellAtPoint(1, work, row, column), z, bound);
    default:
      return WeightedAtPoint(work, x, y);
  }
}

// Searches with the cell's map coordinates, not the point's, so all points of one cell get the
// same station value.
double meteointerpol::NearestToCellAtPoint(int file, std::span<double> work, int row, int column) const {
  return NearestStation(stationFiles_[static_cast<std::size_t>(file)]->Stations(), settings_.nodataValue, work,
                        (*coordX_)[row][column], (*coordY_)[row][column]);
}

// The point in the frame of the distance methods.
RotatedPoint meteointerpol::FramePoint(double x, double y) const {
  // Written as a negation so that a NaN ratio also leaves the point unrotated, matching the choice
  // in WeightedByDistance.
  if (!(settings_.anisotropyRatio < 1.0)) return RotatedPoint{x, y};
  return RotatePoint(x, y, xllcorner_, yllcorner_, settings_.anisotropySlope);
}

// Expects map coordinates and rotates them itself, unlike WeightedByDistance; a point already
// rotated would be turned twice.
double meteointerpol::WeightedAtPoint(std::span<double> work, double x, double y) const {
  const StationSet& stations = stationFiles_.front()->Stations();
  if (!(settings_.anisotropyRatio < 1.0)) return IDW(stations, weighting_, work, x, y);
  const RotatedPoint p = FramePoint(x, y);
  return IDWAnisotropic(stations, weighting_, work, p.x, p.y);
}

}  // namespace tavrin
