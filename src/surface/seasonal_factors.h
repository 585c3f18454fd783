#pragma once

// Seasonal sine of the radiation melt factors and the saturation vapour
// pressure over ice of the radiation-index methods.

namespace tavrin::snow {

inline constexpr double kSeasonalFrequency = 0.017214206;  // 2 pi / 365 [1/d]
inline constexpr double kSeasonalPhase = -80.0;            // [d]

// Mean and amplitude of a factor that swings between a minimum and a maximum.
struct SeasonalSine {
  double mean = 0.0;
  double amplitude = 0.0;
};
SeasonalSine SineBetween(double minimum, double maximum);

// The day number of the seasonal sine: the day itself in January, else
// day + (month - 1) * L(month), L the length of the given month with a
// February of 28 days. It is not the day of the year: 1 March gives 63.
int SeasonalDayNumber(int day, int month);

// mean + amplitude * sin((n - 80) * 2 pi / 365), n the seasonal day number.
double SeasonalFactor(const SeasonalSine& sine, int day, int month);

// Saturation vapour pressure over ice of the radiation-index methods [hPa],
// T in degrees Celsius:  6.1078 exp(21.874 T / (T + 265.5)).
double SaturationVaporPressureIce(double temperature);

}  // namespace tavrin::snow
