#include "surface/permafrost.h"

#include <cmath>

namespace tavrin::snow {

namespace {
// Day counts are sums of 1 / spd; the refreezing limit is reached up to
// their round-off.
constexpr double kDayCountTolerance = 1e-9;
}  // namespace

double AdvancePermafrost(const PermafrostParameters& p, double thawCoefficient, double pack, double stepsPerDay,
                         PermafrostCell& cell) {
  const double step = 1.0 / stepsPerDay;
  if (pack <= p.maxSweSnowFree) {
    cell.snowCoverDays = 0.0;
    cell.snowFreeDays += step;
    if (cell.snowFreeDays > 0.0) cell.thawDepth = thawCoefficient * std::sqrt(cell.snowFreeDays);
    return cell.thawDepth;
  }
  cell.snowCoverDays += step;
  if (cell.snowCoverDays >= p.minSnowAgeRefreeze - kDayCountTolerance) {
    cell.snowFreeDays = 0.0;
    cell.thawDepth = 0.0;
  }
  return cell.thawDepth;
}

}  // namespace tavrin::snow
