/*
 * Splits one sub-interval into dark and light shares by setting the hours before sunrise and after
 * sunset against its length. The beam energy formula takes such a day share as a plain factor.
 */
#include "meteo/sub_interval_daylight.h"

#include <cmath>

namespace tavrin {

namespace {

constexpr double kNightShareLimit = 0.95;  // darker than this: night
constexpr double kDayShareLimit = 0.05;    // lighter than this only: night

constexpr double kSolarConstant = 1367.0;         // [W/m2]
constexpr double kClearSkyTransmissivity = 0.86;  // per air mass
constexpr double kAirMassFactor = 0.9;

double DarkAfterSunset(double a, double b, double sunrise, double sunset, double h) {
  if (sunset > sunrise) {
    if (sunrise < b && b < sunset) return 0.0;
    if (a < sunset && sunset < b) return b - sunset;
    return h;
  }
  if (b < sunset) return 0.0;
  if (a < sunset) return b - sunset;
  if (b < sunrise) return h;
  return 0.0;
}

}  // namespace

SubIntervalDaylight DaylightOfSubInterval(double a, double b, double sunrise, double sunset) {
  const double h = b - a;
  SubIntervalDaylight d;
  d.beforeSunrise = (a <= sunrise && sunrise < b) ? sunrise - a : 0.0;
  d.afterSunset = DarkAfterSunset(a, b, sunrise, sunset, h);
  // An empty or reversed interval gets share 1, so it counts as night and nothing is divided by 0.
  double w = h > 0.0 ? (d.beforeSunrise + d.afterSunset) / h : 1.0;
  // With sunset before sunrise inside the interval, both parts cover the night between them, and
  // the sum is one whole length too large. For 0 to 6, sunset 1 and sunrise 4, (4 + 5) / 6 is 1.5;
  // the 0.5 left is 3 dark hours of 6.
  if (w > 1.0) w -= 1.0;
  if (w > kNightShareLimit) {
    d.nightShare = 1.0;
    d.dayShare = 0.0;
    d.night = true;
    return d;
  }
  d.nightShare = w;
  d.dayShare = 1.0 - w;
  d.night = d.dayShare < kDayShareLimit;
  return d;
}

double DirectBeamEnergy(double cosZenith, double hours, double dayShare) {
  return kSolarConstant * std::pow(kClearSkyTransmissivity, kAirMassFactor / cosZenith) * hours * dayShare;
}

}  // namespace tavrin
