#include "framework/solar_geometry.h"

#include <algorithm>
#include <cmath>

#include "framework/model_error.h"
#include "framework/unit_conversions.h"

namespace tavrin {

namespace {

constexpr double kRadiansPerDegree = kModelPi / 180.0;
constexpr double kDegreesPerRadian = 180.0 / kModelPi;
constexpr double kDegreesPerHour = 15.0;  // rotation of the earth
constexpr double kHoursPerDay = 24.0;
constexpr double kMinutesPerDay = 1440.0;
constexpr double kFullCircleDegrees = 360.0;

// The azimuth keeps its own, longer values of pi and 2 pi.
constexpr double kAzimuthSouth = 3.14159265359;
constexpr double kAzimuthNorth = 0.0;
constexpr double kAzimuthFullCircle = 6.28318530718;

constexpr double kDeclinationAmplitude = 23.4;         // [deg]
constexpr double kDeclinationDayOffset = 10.0;         // days from the winter solstice to 1 January
constexpr double kDaysPerRadianOfOrbit = 58.09155423;  // 365 / (2 pi)

constexpr double kNightThreshold = 0.95;  // dark share above which a step is night
constexpr double kDayThreshold = 0.05;    // day share below which a step is night

// A cosine that rounding pushed past +-1 would make acos and the square
// root NaN where the sun stands in the zenith.
double ClampCosine(double x) { return std::clamp(x, -1.0, 1.0); }

// Clock hour wrapped into 0 <= h < 24.
double WrapClockHour(double hour) {
  double wrapped = std::fmod(hour + kHoursPerDay, kHoursPerDay);
  if (wrapped < 0.0) wrapped += kHoursPerDay;  // more than a day before midnight
  if (wrapped >= kHoursPerDay) wrapped = 0.0;  // a tiny negative hour rounded up to 24
  return wrapped;
}

constexpr int kFirstMonth = 1;
constexpr int kLastMonth = 12;
constexpr int kFirstDay = 1;
constexpr int kLastDay = 31;

}  // namespace

SolarGeometry::SolarGeometry(DiagnosticLog* log, const SolarSite& site, const MonthLengths& monthLengths,
                             const EquationOfTimeTable& equationOfTime)
    : log_(log), site_(site), monthLengths_(monthLengths), equationOfTime_(equationOfTime) {}

void SolarGeometry::SetTimeStep(double minutes, double endShiftHours) {
  timeStep_ = minutes;
  endShift_ = endShiftHours;
}

// The tables are indexed by the month: a date from outside the calendar
// ends the run instead of reading beyond them.
void SolarGeometry::CheckDate(long long day, long long month) const {
  if (month >= kFirstMonth && month <= kLastMonth && day >= kFirstDay && day <= kLastDay) return;
  if (log_ != nullptr) {
    *log_ << "FATAL: solar geometry: date outside the calendar (day " << day << ", month " << month << ")" << kEndEntry;
  }
  throw ModelError{error_code::kRead};
}

double SolarGeometry::SolarDeclination(int day, int month) const {
  CheckDate(day, month);
  int dayOfYear = day;
  for (int m = kFirstMonth; m < month; ++m) dayOfYear += monthLengths_[m];
  return -kDeclinationAmplitude * std::cos((dayOfYear + kDeclinationDayOffset) / kDaysPerRadianOfOrbit);
}

double SolarGeometry::EquationOfTime(int day, int month) const {
  CheckDate(day, month);
  const double n = monthLengths_[month];
  return ((n - day + 1.0) / n) * equationOfTime_[month] / kMinutesPerHour +
         ((day - 1.0) / n) * equationOfTime_[month + 1] / kMinutesPerHour;
}

SunElevationResult SolarGeometry::SunElevation(int day, int month, double latitude, double longitude,
                                               double hour) const {
  const double e = EquationOfTime(day, month);
  const double delta = SolarDeclination(day, month) * kRadiansPerDegree;
  const double phi = latitude * kRadiansPerDegree;
  const double solarTime = hour - (site_.referenceMeridian - longitude) / kDegreesPerHour + e;
  const double omega = (12.0 - solarTime) * kDegreesPerHour * kRadiansPerDegree;
  const double x = ClampCosine(std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(omega));
  const double zenith = std::acos(x) * kDegreesPerRadian;
  return SunElevationResult{x >= 0.0 ? 90.0 - zenith : zenith - 90.0, x};
}

double SolarGeometry::SunAzimuth(int day, int month, double& azimuth, double& elevation, double latitude,
                                 double longitude, double hour) const {
  const double phi = std::fmod(latitude, kFullCircleDegrees) * kRadiansPerDegree;
  const double lambda = std::fmod(longitude, kFullCircleDegrees);
  const double e = EquationOfTime(day, month);
  const double delta = SolarDeclination(day, month) * kRadiansPerDegree;

  const double solarTime =
      std::fmod(e + hour - (site_.referenceMeridian - lambda) / kDegreesPerHour + kHoursPerDay, kHoursPerDay);
  const double c = std::cos((12.0 - solarTime) / 12.0 * kModelPi);
  const double u = ClampCosine(std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * c);
  const double s = std::sqrt(1.0 - u * u);
  elevation = kModelPi / 2.0 - std::acos(u);

  // cos(azimuth) = (cos phi sin delta - sin phi cos delta cos omega) / cos(elevation).
  // At solar noon rounding may carry w past +-1: beyond +1 the sun stands
  // due north (south of the sun), beyond -1 or undefined (s = 0) south.
  const double w = (std::cos(phi) * std::sin(delta) - std::sin(phi) * std::cos(delta) * c) / s;
  double angle = kAzimuthSouth;
  if (w > -1.0 && w < 1.0) {
    angle = std::acos(w);
  } else if (w >= 1.0) {
    angle = kAzimuthNorth;
  }
  if (solarTime > 12.0) angle = kAzimuthFullCircle - angle;  // afternoon: west of the meridian
  azimuth = angle;
  return angle;
}

double SolarGeometry::IncidenceCosine(double azimuth1, double angle1, double azimuth2, double angle2) {
  return IncidenceCosine(Tilt(angle1), Tilt(angle2), azimuth2 - azimuth1);
}

// Sunrise from the hour angle of the horizon crossing:
//     cos(omega0) = -tan(phi) tan(delta),  sunrise = 12 / pi * acos(tan(phi) tan(delta)) solar hours.
SolarGeometry::SunTimes SolarGeometry::ComputeSunTimes(int day, int month, double latitude, double longitude) const {
  const double phi = std::fmod(latitude, kFullCircleDegrees) * kRadiansPerDegree;
  const double lambda = std::fmod(longitude, kFullCircleDegrees);
  const double e = EquationOfTime(day, month);
  const double delta = SolarDeclination(day, month) * kRadiansPerDegree;

  const double x = (std::sin(phi) / std::cos(phi)) * (std::sin(delta) / std::cos(delta));
  if (std::isnan(x) || x > 1.0) return SunTimes{24.0, 0.0, SunPath::kAlwaysUp};
  if (x < -1.0) return SunTimes{24.0, 0.0, SunPath::kAlwaysDown};

  double sunrise = 6.0;
  double sunset = 18.0;
  if (x != 0.0) {
    sunrise = 12.0 / kModelPi * std::acos(x);
    sunset = 24.0 - sunrise;
  }
  const double toClock = (site_.referenceMeridian - lambda) / kDegreesPerHour - e;
  return SunTimes{sunrise + toClock, sunset + toClock, SunPath::kRisesAndSets};
}

void SolarGeometry::SunriseSunset(int day, int month, double& sunrise, double& sunset, double latitude,
                                  double longitude) const {
  const SunTimes times = ComputeSunTimes(day, month, latitude, longitude);
  sunrise = times.sunrise;
  sunset = times.sunset;
}

void SolarGeometry::StoreDarkStep(double sunrise, double sunset, double stepHours) {
  state_ = SolarState{sunrise, sunset, 0.0, stepHours, 1.0, 0.0, 1};
}

void SolarGeometry::StoreLightStep(double sunrise, double sunset) {
  state_ = SolarState{sunrise, sunset, 0.0, 0.0, 0.0, 1.0, 0};
}

// The step runs from S to E (clock hours, not wrapped); the dark hours P
// before sunrise and Q after sunset, as a share of the step, decide it.
DaylightResult SolarGeometry::DaylightShare() {
  CheckDate(currentDate_.day, currentDate_.month);
  if (!(timeStep_ > 0.0)) {
    if (log_ != nullptr) *log_ << "FATAL: solar geometry: time step of " << timeStep_ << " minutes" << kEndEntry;
    throw ModelError{error_code::kControlFile};
  }
  const SunTimes times = ComputeSunTimes(static_cast<int>(currentDate_.day), static_cast<int>(currentDate_.month),
                                         site_.latitude, site_.longitude);
  const double stepHours = timeStep_ / kMinutesPerHour;
  const double end = static_cast<double>(currentDate_.hour) + endShift_;
  const bool longStep = timeStep_ > kMinutesPerDay;
  const double start = longStep ? end - kHoursPerDay : end - stepHours;
  const double length = longStep ? kHoursPerDay : stepHours;

  const double r = WrapClockHour(times.sunrise);
  const double s = WrapClockHour(times.sunset);

  // Without a horizon crossing the whole step is light or dark.
  if (times.path == SunPath::kAlwaysUp) {
    StoreLightStep(r, s);
    return DaylightResult{state_.nightFlag, state_.dayShare};
  }
  if (times.path == SunPath::kAlwaysDown) {
    StoreDarkStep(r, s, stepHours);
    return DaylightResult{state_.nightFlag, state_.dayShare};
  }

  const double beforeSunrise = (start <= r && r < end) ? r - start : 0.0;
  double afterSunset = 0.0;
  if (s > r) {  // day within the clock day
    if (r < end && end < s) {
      afterSunset = 0.0;
    } else if (start < s && s < end) {
      afterSunset = end - s;
    } else {
      afterSunset = stepHours;
    }
  } else {  // the day runs across midnight of the clock
    if (s > end) {
      afterSunset = 0.0;
    } else if (s > start) {
      afterSunset = end - s;
    } else if (r > end) {
      afterSunset = stepHours;
    } else {
      afterSunset = 0.0;
    }
  }

  double w = (beforeSunrise + afterSunset) / length;
  if (w > 1.0) w -= 1.0;

  state_.sunriseHour = r;
  state_.sunsetHour = s;
  state_.nightBeforeSunrise = beforeSunrise;
  state_.nightAfterSunset = afterSunset;
  if (w > kNightThreshold) {
    state_.nightShare = 1.0;
    state_.dayShare = 0.0;
    state_.nightFlag = 1;
  } else {
    state_.nightShare = w;
    state_.dayShare = 1.0 - w;
    state_.nightFlag = state_.dayShare < kDayThreshold ? 1 : 0;
  }
  return DaylightResult{state_.nightFlag, state_.dayShare};
}

}  // namespace tavrin
