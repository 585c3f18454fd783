/*
 * Evaluates a yearly sine for melt factors between two bounds, and the vapour pressure over ice,
 * as pure functions without state.
 */
#include "surface/seasonal_factors.h"

#include <cmath>
#include <cstddef>

#include "framework/calendar.h"

namespace tavrin::snow {

SeasonalSine SineBetween(double minimum, double maximum) {
  const double amplitude = (maximum - minimum) * 0.5;
  return SeasonalSine{amplitude + minimum, amplitude};
}

int SeasonalDayNumber(int day, int month) {
  // Also keeps the table index within 2..12. 31 December gives 31 + 11 * 31 = 372, more than a
  // year has.
  if (month <= 1 || month > 12) return day;
  return day + (month - 1) * calendar::kCommonYearMonthLengths[static_cast<std::size_t>(month)];
}

double SeasonalFactor(const SeasonalSine& sine, int day, int month) {
  const int n = SeasonalDayNumber(day, month);
  return sine.mean + sine.amplitude * std::sin((n + kSeasonalPhase) * kSeasonalFrequency);
}

double SaturationVaporPressureIce(double temperature) {
  return 6.1078 * std::exp(21.874 * temperature / (temperature + 265.5));
}

}  // namespace tavrin::snow
