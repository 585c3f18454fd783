#include <cmath>
#include <cstddef>

#include "framework/fatal_error.h"
#include "meteo/distance_methods.h"

namespace tavrin {

// Polar angle theta of (dx, dy) about the corner, then the point at angle
// theta - slope and the same radius r:
//   X' = cos(theta - slope) r + xll,  Y' = sin(theta - slope) r + yll.
// On the vertical through the corner theta is the quarter turn of the
// system's own constant (negative for dy <= 0).
RotatedPoint RotatePoint(double x, double y, double xllcorner, double yllcorner, double slope) {
  const double dx = x - xllcorner;
  const double dy = y - yllcorner;
  const double r = std::sqrt(dx * dx + dy * dy);
  double theta = 0.0;
  if (dx == 0.0) {
    theta = dy > 0.0 ? kQuarterTurn : -kQuarterTurn;
  } else {
    theta = std::atan2(dy, dx);
  }
  return RotatedPoint{std::cos(theta - slope) * r + xllcorner, std::sin(theta - slope) * r + yllcorner};
}

void CheckAnisotropyParameters(DiagnosticLog* log, double slope, double ratio) {
  // Written as "inside the range" so that a value that is no number fails.
  if (!(slope >= -kQuarterTurn && slope <= kQuarterTurn)) {
    FailWith(log, error_code::kAnisotropy, "FATAL: anisotropy slope has to range from -90 to +90 degree \n");
  }
  if (!(ratio > 0.0 && ratio <= 1.0)) {
    FailWith(log, error_code::kAnisotropy, "FATAL: ratio of anisotropy has to range from +1 to >0 liegen");
  }
}

void RotateStations(StationSet& stations, double xllcorner, double yllcorner, double slope, double ratio) {
  stations.rotatedX.clear();
  stations.rotatedY.clear();
  if (!(ratio < 1.0)) return;
  const std::size_t n = stations.count > 0 ? static_cast<std::size_t>(stations.count) : 0;
  stations.rotatedX.assign(n + 1, 0.0);
  stations.rotatedY.assign(n + 1, 0.0);
  for (std::size_t k = 1; k <= n && k < stations.x.size() && k < stations.y.size(); ++k) {
    const RotatedPoint p = RotatePoint(stations.x[k], stations.y[k], xllcorner, yllcorner, slope);
    stations.rotatedX[k] = p.x;
    stations.rotatedY[k] = p.y;
  }
}

}  // namespace tavrin
