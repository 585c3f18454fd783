#pragma once

// Potential evapotranspiration of a day by the temperature- and
// radiation-based methods, in mm per day. A step of several days applies
// the formula to its mean day and counts DaysOfStep such days.

namespace tavrin {

// Hamon (1961): E = 0.1651 PEC N rho_sat, with N = 2 D the daylight hours
// in units of 12 h (D the daylight share of the day) and rho_sat =
// 216.7 es(T) / (273.3 + T) the saturated vapour density [g/m3].
double HamonDaily(double temperature, double dayShare, double pec);

// Wendling (1975): E = (0.36 Rg (1.1 - alpha) + 93 fk) (T + 22) / (150 (T + 123)),
// Rg the global radiation of the day [Wh/m2], alpha the albedo, fk the coast factor.
double WendlingDaily(double radiation, double albedo, double coastFactor, double temperature);

// Haude (1955): E = fh es(T14) (1 - h14) with es over water (T >= 0) or ice,
// h14 the relative humidity at 14 h; at most 7 mm.
double HaudeDaily(double temperature14, double humidityDeficit, double fh);
// The saturation vapour pressure of the Haude formula [hPa] (Magnus, over water or ice).
double HaudeSaturationVaporPressure(double temperature);

// Steps longer than a day hold several mean days.
inline double DaysOfStep(double timeStepMinutes) { return timeStepMinutes / 1440.0; }

}  // namespace tavrin
