#pragma once

#include <array>
#include <cmath>

#include "framework/calendar.h"
#include "framework/diagnostic_log.h"
#include "framework/model_date.h"

// Position of the sun and the daylight within a time step, for one
// sub-model. The formulas are simple astronomical approximations; their
// constants belong to the model (every module gets the same results), so
// pi is the model's own 3.141592653, not the library's.
//
// Angles: latitude, longitude, declination and the reference meridian in
// degrees (north and east positive); azimuths and the angles of
// `SunAzimuth` and `IncidenceCosine` in radians, azimuth clockwise from
// north. Hours are clock hours of the meteorological data (standard time of
// the reference meridian):
//     solar time = clock time - (reference meridian - longitude) / 15 + equation of time.

namespace tavrin {

inline constexpr double kModelPi = 3.141592653;  // the model's pi (all solar formulas but the azimuth)

// Days of months 1..12 (entry 0 unused); the sub-models use a 28-day February.
using calendar::MonthLengths;

// Equation of time [min]: entry m (1..12) on the first day of month m,
// entry 13 on the first of January of the next year; entry 0 is not read.
using EquationOfTimeTable = std::array<double, 14>;
inline constexpr EquationOfTimeTable kEquationOfTimeTable = {11.3, -3.2, -13.6, -12.6, -4.2, 2.8,  2.5,
                                                             -3.5, -6.3, -0.3,  10.0,  16.4, 11.3, -3.2};

// Where the module lies [degrees].
struct SolarSite {
  double latitude = 0.0;
  double longitude = 0.0;
  double referenceMeridian = 0.0;  // meridian of the data's standard time
};

struct SunElevationResult {
  double elevation = 0.0;  // absolute elevation of the sun above or below the horizon [deg]
  double sine = 0.0;       // sine of the signed elevation
};

// What `DaylightShare` leaves for the module to read.
struct SolarState {
  double sunriseHour = 0.0;         // clock hour, 0 <= h < 24
  double sunsetHour = 0.0;          // clock hour, 0 <= h < 24
  double nightBeforeSunrise = 0.0;  // dark hours of the step before sunrise [h]
  double nightAfterSunset = 0.0;    // dark hours of the step after sunset [h]
  double nightShare = 0.0;          // dark part of the step [-]
  double dayShare = 0.0;            // light part of the step [-]
  int nightFlag = 0;                // 1 when the step counts as night
};

struct DaylightResult {
  int nightFlag = 0;
  double dayShare = 0.0;
};

class SolarGeometry {
 public:
  // The logger (may be null) receives the FATAL entry of a date outside
  // the calendar or a time step that is not positive.
  SolarGeometry(DiagnosticLog* log, const SolarSite& site, const MonthLengths& monthLengths,
                const EquationOfTimeTable& equationOfTime = kEquationOfTimeTable);

  // Inputs of `DaylightShare`: the step [min] and the shift from the data
  // hour to the end of the step [h]; the date of the current step.
  void SetTimeStep(double minutes, double endShiftHours);
  void SetCurrentDate(const ModelDate& date) { currentDate_ = date; }

  // Declination of the sun [deg]; day of year d counted with this object's
  // month lengths:  delta = -23.4 cos((d + 10) / 58.09155423).
  double SolarDeclination(int day, int month) const;

  // Equation of time [h], linear within the month between the values of
  // the first of this month and of the next.
  double EquationOfTime(int day, int month) const;

  // Sun elevation at the clock hour, from
  //     sin(h) = sin(phi) sin(delta) + cos(phi) cos(delta) cos(omega),
  // omega the hour angle (15 degrees per hour from solar noon).
  SunElevationResult SunElevation(int day, int month, double latitude, double longitude, double hour) const;

  // Azimuth of the sun [rad] at the clock hour, also written to `azimuth`;
  // `elevation` receives the signed elevation [rad]. With the sun in the
  // zenith the azimuth is undefined and taken as south (pi).
  double SunAzimuth(int day, int month, double& azimuth, double& elevation, double latitude, double longitude,
                    double hour) const;

  // Cosine of the angle between two directions, each given by its azimuth
  // a and its angle t from the vertical (a surface: its tilt; the sun: its
  // zenith angle) [rad]:  cos t1 cos t2 + sin t1 sin t2 cos(a2 - a1).
  static double IncidenceCosine(double azimuth1, double angle1, double azimuth2, double angle2);

  // The cosine and sine of an angle from the vertical, for loops that keep
  // them from step to step.
  struct Tilt {
    explicit Tilt(double angle) : cosine(std::cos(angle)), sine(std::sin(angle)) {}
    double cosine;
    double sine;
  };
  // The same cosine from the two tilts and a2 - a1, bit for bit.
  static double IncidenceCosine(const Tilt& tilt1, const Tilt& tilt2, double azimuthDifference) {
    return tilt1.cosine * tilt2.cosine + tilt1.sine * tilt2.sine * std::cos(azimuthDifference);
  }
  // True when that cosine is above 0 (or NaN) for every azimuth difference:
  // the cosine term outweighs the sine term by more than the rounding of
  // its product, however |cos(a2 - a1)| <= 1 scales the sine term.
  static bool IncidenceCosineIsPositive(const Tilt& tilt1, const Tilt& tilt2) {
    const double cosines = tilt1.cosine * tilt2.cosine;
    const double sines = std::fabs(tilt1.sine * tilt2.sine);
    return cosines - sines > cosines * 0x1p-50;
  }

  // Sunrise and sunset in clock hours (not wrapped into a day). When the
  // sun does not cross the horizon that day (polar day or polar night),
  // sunrise is 24 and sunset 0.
  void SunriseSunset(int day, int month, double& sunrise, double& sunset, double latitude, double longitude) const;

  // Share of daylight in the current step at the module's site; writes
  // the solar state. A step that is dark for more than 95 % is night.
  DaylightResult DaylightShare();
  const SolarState& State() const { return state_; }

 private:
  enum class SunPath { kRisesAndSets, kAlwaysUp, kAlwaysDown };
  struct SunTimes {
    double sunrise = 24.0;  // clock hours
    double sunset = 0.0;
    SunPath path = SunPath::kAlwaysUp;
  };

  SunTimes ComputeSunTimes(int day, int month, double latitude, double longitude) const;
  void CheckDate(long long day, long long month) const;
  void StoreDarkStep(double sunrise, double sunset, double stepHours);
  void StoreLightStep(double sunrise, double sunset);

  DiagnosticLog* log_ = nullptr;
  SolarSite site_;
  MonthLengths monthLengths_{};
  EquationOfTimeTable equationOfTime_{};  // [min]
  double timeStep_ = 0.0;                 // [min]
  double endShift_ = 0.0;                 // data hour to the end of the step [h]
  ModelDate currentDate_;
  SolarState state_;
};

}  // namespace tavrin
