#pragma once

// Daylight within one sub-interval [start, end] of a radiation step, from
// the sunrise and sunset clock hours of the day (both within 0..24).

namespace tavrin {

struct SubIntervalDaylight {
  double beforeSunrise = 0.0;  // u: dark hours before sunrise [h]
  double afterSunset = 0.0;    // l: dark hours after sunset [h]
  double nightShare = 0.0;     // w [-]
  double dayShare = 0.0;       // d [-]
  bool night = false;          // the sub-interval counts as night
};

// The night share is (u + l) / h (h = end - start; a share above 1 loses
// 1); above 0.95 the sub-interval is night with day share 0, otherwise
// the day share is 1 - w and a day share below 0.05 is night too. A
// sunset at or before sunrise (the day wraps around midnight) is handled
// by the order of the two hours.
SubIntervalDaylight DaylightOfSubInterval(double start, double end, double sunrise, double sunset);

// Clear-sky direct beam energy on a surface normal to the sun during a
// sub-interval [W/m2 * h]:  I0 = 1367 * 0.86^(0.9 / cos Z) * h * d,
// with the solar constant 1367 W/m2, a transmissivity of 0.86 per air mass
// (0.9 / cos Z, Z the zenith angle), h the length [h] and d the day share.
double DirectBeamEnergy(double cosZenith, double hours, double dayShare);

}  // namespace tavrin
