/*
 * Turns a cell's radiation or sunshine input into sunshine, radiation ratio, radiation on the
 * slope, net short-wave radiation and cloudiness. RadiationOfCell drives the rest: it forms the
 * clear-sky sum only where an input is missing, derives whichever of sunshine and ratio is not
 * given, then corrects and caps the radiation. SunOfStep must be filled for the step beforehand.
 */
#include "surface/clear_sky_radiation.h"

#include <algorithm>
#include <cmath>
#include "framework/unit_conversions.h"

namespace tavrin {

namespace {
constexpr double kSolarConstant = 1367.0;     // [W/m2]
constexpr double kLowestCosZenith = 0.017;    // a lower sun gives no clear-sky sum
constexpr double kRadiationCap = 1260.0;      // [W/m2] of daylight
constexpr double kStandardPressure = 1013.0;  // [hPa]
constexpr double kNightCloudiness = 0.5;
constexpr double kCloudinessBase = 0.997;
constexpr double kCloudinessLinear = 0.4473;
constexpr double kCloudinessQuadratic = -1.4059;
constexpr double kAnnualPi = 3.14159265359;
constexpr double kDaysPerMonth = 30.5;
constexpr double kTransmissivityDayShift = 10.0;
constexpr double kDaysPerYear = 365.0;

double Cubic(const std::array<double, 4>& c, double x) { return c[0] + x * (c[1] + x * (c[2] + x * c[3])); }
// a1 s + a2 s^2 + a3 s^3: the sunshine part of the radiation ratio.
double SunshinePart(const std::array<double, 4>& a, double s) { return Cubic(a, s) - a[0]; }
}  // namespace

// Entries are 1-based, so the middle one is 13 for a count of 24 and 1 for a count of 1.
bool SunOfStep::SunHighEnough() const { return count >= 1 && cosZenith[count / 2 + 1] > kLowestCosZenith; }

double ClearSkyTransmissivity(double mean, double amplitude, int day, int month) {
  // For 21 June the argument is 5 * 30.5 + 10 + 21 = 183.5 days, about half a year, so the result
  // lies close to mean - amplitude.
  return mean + amplitude * std::cos(((month - 1) * kDaysPerMonth + kTransmissivityDayShift + day) * 2.0 * kAnnualPi /
                                     kDaysPerYear);
}

double ClearSkySum(const SunOfStep& sun, double pressure) {
  // tau^x as exp(x ln tau): ln tau is formed once per step.
  const double airMassFactor = pressure / kStandardPressure * sun.logTransmissivity;
  double sum = 0.0;
  for (int i = 1; i <= sun.count; ++i) {
    const double cosZ = sun.cosZenith[static_cast<std::size_t>(i)];
    sum += std::exp(airMassFactor / cosZ) * cosZ;
  }
  return kSolarConstant * sun.length * sum;
}

bool FormsClearSkySum(const SunOfStep& sun, bool radiationGiven, bool sunshineGiven) {
  return !sun.night && !(radiationGiven && sunshineGiven) && sun.SunHighEnough();
}

double Cloudiness(double ratio) {
  if (ratio > 1.0) return 0.0;
  // Near ratio 0.16 the polynomial reaches about 1.03, hence the cap; at ratio 1 it still gives
  // 0.038.
  return std::min(1.0, kCloudinessBase + kCloudinessLinear * ratio + kCloudinessQuadratic * ratio * ratio);
}

CellRadiation RadiationOfCell(const SunOfStep& sun, const RadiationCoefficients& k, const CellRadiationInputs& in) {
  CellRadiation out;
  if (sun.night) {
    out.sunshine = in.meanSunshine;
    out.cloudiness = kNightCloudiness;
    return out;
  }
  out.daytime = true;
  double clearSky = 0.0;
  if (FormsClearSkySum(sun, in.radiationGiven, in.sunshineGiven)) clearSky = ClearSkySum(sun, in.pressure);
  if (in.sunshineGiven) {
    out.sunshine = in.sunshine;
    out.ratio = Cubic(k.radiation, in.sunshine);
  } else if (clearSky > 0.0) {
    // The branch condition keeps this division away from a zero sum; ratio and sunshine then stay
    // 0.
    out.ratio = std::clamp(in.radiation / clearSky, 0.0, 1.0);
    out.sunshine = out.ratio > k.sunshineThreshold ? std::clamp(Cubic(k.sunshine, out.ratio), 0.0, 1.0) : 0.0;
  }
  const double a0 = k.radiation[0];
  double rc = 0.0;
  if (in.radiationGiven) {
    // Only the direct part follows the slope: a0 = 0.2, sunshine 0.5 and correction 1.2 give 0.8 *
    // 0.5 * 0.2 + 1 = 1.08, and without sunshine the factor is 1.
    rc = in.corrected ? ((1.0 - a0) * out.sunshine * (in.correction - 1.0) + 1.0) * in.radiation : in.radiation;
    out.radiationGridValue = rc;
  } else {
    rc =
        in.corrected ? (a0 + SunshinePart(k.radiation, out.sunshine) * in.correction) * clearSky : out.ratio * clearSky;
  }
  // A 1440-minute step with dayShare 0.5 is capped at 1260 * 24 * 0.5 = 15120 Wh/m2.
  out.correctedRadiation = std::min(rc, kRadiationCap * sun.timeStepMinutes / kMinutesPerHour * sun.dayShare);
  out.netShortWave = (1.0 - in.albedo) * out.correctedRadiation;
  out.cloudiness = Cloudiness(out.ratio);
  return out;
}

}  // namespace tavrin
