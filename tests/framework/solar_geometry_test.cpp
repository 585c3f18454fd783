/*
 * Checks the sun position, incidence, sunrise and daylight-share calculations of SolarGeometry
 * against references computed independently here: the NOAA series, a vector form of the sun
 * direction, and published textbook values. The fixture builds a geometry for a site, and most
 * tests feed its own declination and equation of time into the reference, so that tight bounds
 * test the trigonometry alone and wider bounds test the simple formulas against the almanac. The
 * daylight tests work on state instead: time step and date are set first, then DaylightShare()
 * fills the result and the state read back through State(). The last tests check that a bad date
 * or a missing time step ends in a ModelError with a logged message.
 */
#include "framework/solar_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/model_error.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// Months of the sub-models: February always 28 days.
constexpr MonthLengths kFixedMonths = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr double kPi = 3.14159265358979323846;  // reference formulas use the exact value
constexpr double kDeg = kPi / 180.0;

// Adds the full months before the given one, with slot 0 of the table left out so that months
// index it directly. 10 August gives 10 + 31 + 28 + 31 + 30 + 31 + 30 + 31 = 222. Day and month
// are not checked, so callers must pass valid ones.
int DayOfYear(int day, int month) {
  int d = day;
  for (int m = 1; m < month; ++m) d += kFixedMonths[m];
  return d;
}

// NOAA Global Monitoring Division solar equations (Spencer 1971 series) at
// noon of the day of year: declination [rad] and equation of time [min].
double NoaaFractionalYear(int dayOfYear) { return 2.0 * kPi / 365.0 * (dayOfYear - 1); }
// Result in radians, so callers divide by kDeg before comparing with the model's degrees. On 1
// January g is 0 and only the cosine terms remain: 0.006918 - 0.399912 - 0.006758 - 0.002697 =
// -0.40245 rad, or -23.06 deg, against -22.98 from the model.
double NoaaDeclination(int dayOfYear) {
  const double g = NoaaFractionalYear(dayOfYear);
  return 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) - 0.006758 * std::cos(2 * g) +
         0.000907 * std::sin(2 * g) - 0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
}
double NoaaEquationOfTimeMinutes(int dayOfYear) {
  const double g = NoaaFractionalYear(dayOfYear);
  // The series itself is in radians of the earth's rotation; 229.18 is 1440 / (2 pi), which turns
  // them into minutes. On 1 January this gives 229.18 * -0.012672 = -2.9 minutes, near the -3.2 of
  // the model's table.
  return 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) - 0.014615 * std::cos(2 * g) -
                   0.040849 * std::sin(2 * g));
}

// Sun direction in local east-north-up coordinates for declination and
// hour angle (negative before solar noon) [rad]; azimuth by atan2.
struct SunDirection {
  double azimuth;    // clockwise from north, 0..2 pi
  double elevation;  // signed
};
// Takes radians throughout. Building the direction as a vector gives the azimuth its quadrant from
// the signs of east and north, with no case for morning or afternoon. The minus sign in east puts
// the sun in the east while the hour angle is negative.
SunDirection ReferenceSun(double latitude, double declination, double hourAngle) {
  const double east = -std::cos(declination) * std::sin(hourAngle);
  const double north =
      std::cos(latitude) * std::sin(declination) - std::sin(latitude) * std::cos(declination) * std::cos(hourAngle);
  const double up =
      std::sin(latitude) * std::sin(declination) + std::cos(latitude) * std::cos(declination) * std::cos(hourAngle);
  double azimuth = std::atan2(east, north);
  // atan2 returns -pi to pi, so western directions come out negative and need a full turn added.
  // At exact noon with the sun in the south, east is -0.0 and atan2 gives -pi, which becomes pi
  // here.
  if (azimuth < 0.0) azimuth += 2.0 * kPi;
  return SunDirection{azimuth, std::asin(up)};
}

// Shared fixture: each test gets a fresh directory, console stream and log, and builds as many
// geometries on that log as it needs.
class SolarGeometryTest : public ::testing::Test {
 protected:
  SolarGeometryTest() : log_(dir_.File("diag.xml"), 4, console_) {}

  // The defaults describe a site at 47 deg north and 8.5 deg east on the clock of the 15 deg
  // meridian. Tests that only need the declination or the equation of time use them as they are,
  // since those calls pass just a date.
  SolarGeometry Geometry(double latitude = 47.0, double longitude = 8.5, double meridian = 15.0) {
    return SolarGeometry(&log_, SolarSite{latitude, longitude, meridian}, kFixedMonths);
  }
  // Clock hour at which the sun crosses the meridian of the longitude.
  static double SolarNoonClock(const SolarGeometry& geometry, int day, int month, double longitude, double meridian) {
    // The sun needs one hour for 15 deg, so a site west of its clock meridian has noon later. For
    // 8.5 deg east on the 15 deg meridian the shift is 6.5 / 15 = 0.4333 h; on 1 December the
    // equation of time of 11.3 minutes takes off 0.1883 h, which leaves 12.245.
    return 12.0 + (meridian - longitude) / 15.0 - geometry.EquationOfTime(day, month);
  }

  // The order of these three members matters: log_ is constructed from a path in dir_ and from
  // console_, so both must be declared before it. Destruction runs the other way round, and the
  // log goes first.
  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_;
};

TEST_F(SolarGeometryTest, DeclinationFollowsTheModelCosineWithAFixedFebruary) {
  const SolarGeometry geometry = Geometry();
  EXPECT_NEAR(geometry.SolarDeclination(1, 1), -22.98, 0.005);
  // The argument is (day of year + 10) / (365 / 2 pi): 1 January gives 11, and 365 / 2 pi is
  // 58.09155423. The ten days put the minimum of -23.4 deg on 21 December, day 355.
  EXPECT_NEAR(geometry.SolarDeclination(1, 1), -23.4 * std::cos(11.0 / 58.09155423), 1e-12);
  // 1 March is day 60 and 31 December day 365, leap year or not.
  EXPECT_NEAR(geometry.SolarDeclination(1, 3), -23.4 * std::cos(70.0 / 58.09155423), 1e-12);
  EXPECT_NEAR(geometry.SolarDeclination(31, 12), -23.4 * std::cos(375.0 / 58.09155423), 1e-12);
}

TEST_F(SolarGeometryTest, DeclinationAgreesWithAlmanacWithinTheSimpleFormula) {
  const SolarGeometry geometry = Geometry();
  struct Case {
    int day, month;
    double almanac;  // [deg]
    double bound;
  };
  // Solstices and equinoxes; a pure cosine misses the orbit's eccentricity
  // by up to about 1.3 degrees, which shows most near the equinoxes.
  const Case cases[] = {{21, 6, 23.44, 0.1}, {21, 12, -23.44, 0.1}, {20, 3, 0.0, 1.0}, {23, 9, 0.0, 1.0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(geometry.SolarDeclination(c.day, c.month), c.almanac, c.bound) << c.day << "." << c.month;
  }
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= kFixedMonths[month]; ++day) {
      // The series yields radians and the model degrees, hence the division. The bound is the 1.3
      // deg named above, here applied to each of the 365 days.
      const double reference = NoaaDeclination(DayOfYear(day, month)) / kDeg;
      EXPECT_NEAR(geometry.SolarDeclination(day, month), reference, 1.3) << day << "." << month;
    }
  }
}

TEST_F(SolarGeometryTest, EquationOfTimeInterpolatesTheMonthlyTable) {
  const SolarGeometry geometry = Geometry();
  EXPECT_DOUBLE_EQ(geometry.EquationOfTime(1, 12), 11.3 / 60.0);
  // Values are held at the first of each month and weighted by the days passed. On 31 December 30
  // of 31 days are over, so the January value counts 30/31 and the year wraps round: 11.3 / 31 -
  // 3.2 * 30 / 31 = -2.73 minutes. On 15 February 14 of 28 days are over, which gives the equal
  // weights below.
  EXPECT_DOUBLE_EQ(geometry.EquationOfTime(31, 12), (1.0 / 31.0) * 11.3 / 60.0 + (30.0 / 31.0) * (-3.2 / 60.0));
  EXPECT_DOUBLE_EQ(geometry.EquationOfTime(15, 2), 0.5 * (-13.6 / 60.0) + 0.5 * (-12.6 / 60.0));
  EXPECT_DOUBLE_EQ(geometry.EquationOfTime(1, 1), -3.2 / 60.0);

  // Almanac extremes [min]; the table is linear between month starts,
  // which costs up to about 1.5 minutes against the NOAA series.
  struct Case {
    int day, month;
    double minutes;
  };
  const Case almanac[] = {{11, 2, -14.2}, {14, 5, 3.7}, {26, 7, -6.5}, {3, 11, 16.4}};
  for (const Case& c : almanac) {
    EXPECT_NEAR(geometry.EquationOfTime(c.day, c.month) * 60.0, c.minutes, 1.6) << c.day << "." << c.month;
  }
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= kFixedMonths[month]; ++day) {
      EXPECT_NEAR(geometry.EquationOfTime(day, month) * 60.0, NoaaEquationOfTimeMinutes(DayOfYear(day, month)), 1.6)
          << day << "." << month;
    }
  }
}

TEST_F(SolarGeometryTest, ElevationAtSolarNoonIsNinetyMinusTheZenithDistance) {
  struct Case {
    double latitude, longitude, meridian;
    int day, month;
  };
  const Case cases[] = {
      {47.0, 8.5, 15.0, 21, 3},     // mid-latitude, equinox
      {47.0, 8.5, 15.0, 21, 6},     // summer solstice
      {-33.9, 18.4, 30.0, 21, 6},   // southern winter
      {70.0, 25.0, 15.0, 21, 12},   // polar night: the sun stays below the horizon
      {-10.0, -60.0, -60.0, 21, 6}  // the sun north of the observer
  };
  for (const Case& c : cases) {
    const SolarGeometry geometry = Geometry(c.latitude, c.longitude, c.meridian);
    const double delta = geometry.SolarDeclination(c.day, c.month);
    // Negative when the sun is below the horizon even at noon. For 70 deg north on 21 December it
    // is 90 - |70 + 23.4| = -3.4 deg. The absolute difference serves observers on either side of
    // the sun.
    const double signedElevation = 90.0 - std::fabs(c.latitude - delta);
    const double noon = SolarNoonClock(geometry, c.day, c.month, c.longitude, c.meridian);
    const SunElevationResult sun = geometry.SunElevation(c.day, c.month, c.latitude, c.longitude, noon);
    // SunElevation returns the elevation as a magnitude in degrees, while the sine keeps its sign.
    // The polar night case gives 3.4 and a sine of about -0.059, so a caller has to look at the
    // sine to know whether the sun is up.
    EXPECT_NEAR(sun.elevation, std::fabs(signedElevation), 1e-6) << c.latitude << " " << c.day << "." << c.month;
    EXPECT_NEAR(sun.sine, std::sin(signedElevation * kDeg), 1e-8);
  }
}

TEST_F(SolarGeometryTest, ElevationThroughTheDayMatchesTheSphericalTriangle) {
  const SolarGeometry geometry = Geometry(47.0, 8.5, 15.0);
  // The hours include night: at 4 and 23 o'clock the sun is below the horizon, so the comparison
  // covers the positive elevation together with the negative sine.
  for (const double hour : {4.0, 7.5, 10.0, 15.25, 20.0, 23.0}) {
    const double delta = geometry.SolarDeclination(10, 8) * kDeg;
    const double solarTime = hour - (15.0 - 8.5) / 15.0 + geometry.EquationOfTime(10, 8);
    const SunDirection reference = ReferenceSun(47.0 * kDeg, delta, (solarTime - 12.0) * 15.0 * kDeg);
    const SunElevationResult sun = geometry.SunElevation(10, 8, 47.0, 8.5, hour);
    EXPECT_NEAR(sun.elevation, std::fabs(reference.elevation) / kDeg, 1e-6) << hour;
    EXPECT_NEAR(sun.sine, std::sin(reference.elevation), 1e-8) << hour;
  }
}

TEST_F(SolarGeometryTest, SunInTheZenithGivesNinetyDegreesNotNaN) {
  const SolarGeometry probe = Geometry();
  // The probe only supplies the declination, which then serves as the latitude of the second
  // geometry. That puts the sun exactly overhead at solar noon.
  const double delta = probe.SolarDeclination(21, 6);
  const SolarGeometry geometry = Geometry(delta, 15.0, 15.0);
  const double noon = SolarNoonClock(geometry, 21, 6, 15.0, 15.0);
  const SunElevationResult sun = geometry.SunElevation(21, 6, delta, 15.0, noon);
  EXPECT_NEAR(sun.elevation, 90.0, 1e-3);
  double azimuth = -1.0;
  double elevation = -1.0;
  const double result = geometry.SunAzimuth(21, 6, azimuth, elevation, delta, 15.0, noon);
  // Overhead, the horizontal part of the direction vanishes and the azimuth has no defined value,
  // so the test asks only for a number. The elevation is the arcsine of a value at 1, where a
  // rounding step above 1 would give NaN and one below is magnified, hence the loose 1e-3.
  EXPECT_FALSE(std::isnan(result));
  EXPECT_NEAR(elevation, kPi / 2.0, 1e-3);
}

TEST_F(SolarGeometryTest, AzimuthAndElevationMatchTheDirectionOfTheSun) {
  struct Case {
    double latitude, longitude, meridian;
    int day, month;
    double hour;
  };
  // The 69.6 deg north rows at 1:00 and 23:30 look at the midnight sun just east and just west of
  // north, on both sides of the jump from 2 pi to 0. Longitude 368.5 is a full turn more than 8.5
  // and must give the same sun as the second row.
  const Case cases[] = {
      {47.0, 8.5, 15.0, 21, 6, 6.0},    {47.0, 8.5, 15.0, 21, 6, 9.5},      {47.0, 8.5, 15.0, 21, 6, 16.0},
      {47.0, 8.5, 15.0, 15, 1, 10.0},   {-33.9, 18.4, 30.0, 1, 1, 8.0},     {-33.9, 18.4, 30.0, 1, 7, 15.0},
      {0.5, -78.5, -75.0, 23, 9, 10.0}, {69.6, 19.0, 15.0, 21, 6, 1.0},     {69.6, 19.0, 15.0, 21, 6, 23.5},
      {47.0, 368.5, 15.0, 21, 6, 9.5},  {-10.0, -60.0, -60.0, 5, 11, 11.0},
  };
  for (const Case& c : cases) {
    const SolarGeometry geometry = Geometry(c.latitude, c.longitude, c.meridian);
    const double delta = geometry.SolarDeclination(c.day, c.month) * kDeg;
    const double solarTime =
        c.hour - (c.meridian - std::fmod(c.longitude, 360.0)) / 15.0 + geometry.EquationOfTime(c.day, c.month);
    const SunDirection reference = ReferenceSun(c.latitude * kDeg, delta, (solarTime - 12.0) * 15.0 * kDeg);
    double azimuth = -1.0;
    double elevation = -1.0;
    const double result = geometry.SunAzimuth(c.day, c.month, azimuth, elevation, c.latitude, c.longitude, c.hour);
    // The azimuth is returned and also written to the third argument; both must be the same value.
    // Azimuth and elevation are in radians here, unlike the degrees of SunElevation.
    EXPECT_EQ(result, azimuth);
    EXPECT_NEAR(azimuth, reference.azimuth, 1e-6) << c.latitude << " " << c.hour;
    EXPECT_NEAR(elevation, reference.elevation, 1e-6) << c.latitude << " " << c.hour;
  }
}

TEST_F(SolarGeometryTest, AzimuthAtSolarNoonPointsToTheEquatorSideOfTheSun) {
  struct Case {
    double latitude;
    double expected;  // [rad]
  };
  // North of the sun it stands south (pi), south of the sun north (0 or 2 pi).
  // Rounding carries the cosine of the azimuth past +-1 for some of these.
  std::vector<Case> cases;
  // Steps of 0.1 deg from 30 to 60 deg in both hemispheres. With the sun at -23.4 deg on 21
  // December, each northern site lies north of it and each southern site south of it.
  for (int tenth = 0; tenth <= 300; ++tenth) {
    cases.push_back(Case{30.0 + tenth * 0.1, 3.14159265359});
    cases.push_back(Case{-30.0 - tenth * 0.1, 0.0});
  }
  for (const Case& c : cases) {
    const SolarGeometry geometry = Geometry(c.latitude, 15.0, 15.0);
    const double noon = SolarNoonClock(geometry, 21, 12, 15.0, 15.0);
    double azimuth = -1.0;
    double elevation = -1.0;
    geometry.SunAzimuth(21, 12, azimuth, elevation, c.latitude, 15.0, noon);
    // Compares on the circle, because due north may come out as 0 or just under 2 pi. An azimuth
    // of 6.2831 against 0 has a direct distance of 6.2831, but 2 pi less that is under 0.0001, and
    // the smaller one counts.
    const double distance = std::fmod(std::fabs(azimuth - c.expected), 2.0 * kPi);
    EXPECT_LT(std::fmin(distance, 2.0 * kPi - distance), 1e-3) << c.latitude << ": " << azimuth;
  }
}

TEST_F(SolarGeometryTest, IncidenceCosineOfSimpleDirections) {
  struct Case {
    double a1, t1, a2, t2, expected;
  };
  // Each expected value follows from cos t1 cos t2 + sin t1 sin t2 cos(a1 - a2). With opposite
  // azimuths the tilts add up, 0.4 + 0.4 = 0.8; with equal azimuths they subtract, 47 - 30 = 17
  // deg. A slope of 0 removes the second term, so the azimuths no longer matter.
  const Case cases[] = {
      {1.0, 0.7, 1.0, 0.7, 1.0},              // the same direction
      {0.0, kPi / 2, kPi / 2, kPi / 2, 0.0},  // two horizons a right angle apart
      {2.0, 0.0, 0.3, 0.9, std::cos(0.9)},    // a level surface sees the zenith angle
      {0.0, 0.4, kPi, 0.4, std::cos(0.8)},    // tilted towards each other's opposites
      {kPi, 30 * kDeg, kPi, 47 * kDeg, std::cos(17 * kDeg)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(SolarGeometry::IncidenceCosine(c.a1, c.t1, c.a2, c.t2), c.expected, 1e-12);
  }
}

// Where the test says the incidence cosine is positive for every azimuth,
// the cosine computed from the tilts is above 0 at every azimuth
// difference, also for tilts that face the sun only just (slope plus
// zenith angle a hair below 90 degrees, where the cosine at the opposite
// azimuth is a few units of rounding); it says so for a gentle slope under
// a high sun, and never where some azimuth gives 0 or less.
TEST_F(SolarGeometryTest, IncidenceCosineIsPositiveOnlyWhereEveryAzimuthGivesAPositiveCosine) {
  std::vector<double> differences = {0.0, kPi, -kPi, kPi / 2, 3.14159265359, 2.0 * kPi, -7.5, 12.25, 1e-300};
  // Half-degree steps from -pi to pi, each moved by a slightly larger offset so that the points do
  // not sit on exact fractions of a turn. The fixed values above add the opposite azimuth,
  // differences beyond one turn and one next to zero.
  for (int k = 0; k <= 720; ++k) differences.push_back((k - 360) * kPi / 360.0 + 1e-9 * k);
  // For tilts from 0 to 90 deg the smallest cosine occurs at the opposite azimuth and equals
  // cos(slope + zenith), so its sign decides the expected answer.
  enum class Sign { kPositive, kNotPositive, kWithinRounding };  // of cos(slope + zenith)
  struct Case {
    double slope, zenith;  // [rad]
    Sign sign;
  };
  std::vector<Case> cases = {{0.0, 0.0, Sign::kPositive},           {0.0, 1.5, Sign::kPositive},
                             {0.2, 0.5, Sign::kPositive},           {kPi / 4, kPi / 4 - 1e-3, Sign::kPositive},
                             {1.0, 0.56, Sign::kPositive},          {1.5707963, 0.0, Sign::kPositive},
                             {0.4, -0.2, Sign::kPositive},          {0.0, kPi / 2, Sign::kPositive},
                             {kPi / 2, 0.3, Sign::kNotPositive},    {kPi / 4, kPi / 4, Sign::kWithinRounding},
                             {1.2, 0.5, Sign::kNotPositive},        {0.3, 1.4, Sign::kNotPositive},
                             {kPi / 2, kPi / 2, Sign::kNotPositive}};
  for (const double zenith : {0.1, 0.7, 1.3, 1.5}) {
    // Steps of 2^-52 around a sum of exactly 90 deg. At 1 and 4 steps rounding may tip the sign,
    // so no answer is prescribed; at 64 steps, about 1.4e-14 rad, the sign is clear and the answer
    // is required.
    for (const double ulps : {1.0, 4.0, 64.0, 1e4}) {
      const double slope = kPi / 2 - zenith;
      const Sign sign = ulps < 64.0 ? Sign::kWithinRounding : Sign::kPositive;
      cases.push_back({slope - ulps * 0x1p-52, zenith, sign});
      cases.push_back({slope + ulps * 0x1p-52, zenith, sign == Sign::kPositive ? Sign::kNotPositive : sign});
    }
  }
  int saidPositive = 0;
  for (const Case& c : cases) {
    const SolarGeometry::Tilt surface(c.slope);
    const SolarGeometry::Tilt sun(c.zenith);
    const bool positive = SolarGeometry::IncidenceCosineIsPositive(surface, sun);
    saidPositive += positive ? 1 : 0;
    if (c.sign == Sign::kPositive) {
      EXPECT_TRUE(positive) << "slope " << c.slope << ", zenith " << c.zenith;
    } else if (c.sign == Sign::kNotPositive) {
      EXPECT_FALSE(positive) << "slope " << c.slope << ", zenith " << c.zenith;
    }
    // A refusal promises nothing about single azimuths, so only a yes is followed up. This
    // includes a yes in the rounding cases, which is allowed but must then hold at each
    // difference.
    if (!positive) continue;
    for (const double d : differences) {
      EXPECT_GT(SolarGeometry::IncidenceCosine(surface, sun, d), 0.0)
          << "slope " << c.slope << ", zenith " << c.zenith << ", azimuth difference " << d;
    }
  }
  // The cases marked positive number 16: eight in the fixed list, and four zenith angles with two
  // clear distances each.
  EXPECT_GE(saidPositive, 16);
  // A NaN tilt must be answered with no, since no cosine computed from it is above 0.
  EXPECT_FALSE(SolarGeometry::IncidenceCosineIsPositive(SolarGeometry::Tilt(std::nan("")), SolarGeometry::Tilt(0.5)));
}

// Duffie and Beckman, Solar Engineering of Thermal Processes, Example 1.6.1:
// 43 deg N, 13 February at 10:30 solar time (declination -14 deg, hour angle
// -22.5 deg), surface tilted 45 deg facing 15 deg west of south: cos theta =
// 0.817, theta = 35 deg.
TEST_F(SolarGeometryTest, IncidenceCosineReproducesDuffieBeckmanExample) {
  // The hour angle is (10.5 - 12) * 15 = -22.5 deg. The book counts surface azimuth from south
  // with west positive; here it runs clockwise from north, so 15 deg west of south becomes 180 +
  // 15 = 195 deg.
  const SunDirection sun = ReferenceSun(43.0 * kDeg, -14.0 * kDeg, -22.5 * kDeg);
  const double cosine =
      SolarGeometry::IncidenceCosine((180.0 + 15.0) * kDeg, 45.0 * kDeg, sun.azimuth, kPi / 2 - sun.elevation);
  EXPECT_NEAR(cosine, 0.817, 0.001);
  EXPECT_NEAR(std::acos(cosine) / kDeg, 35.0, 0.5);
}

// A 30 deg slope facing south at 47 deg N at solar noon on the equinox sees
// the sun 47 - 30 = 17 deg from its normal (Duffie and Beckman, sect. 1.6).
TEST_F(SolarGeometryTest, IncidenceOnASouthSlopeAtEquinoxNoon) {
  const SolarGeometry geometry = Geometry(47.0, 8.5, 15.0);
  const double noon = SolarNoonClock(geometry, 21, 3, 8.5, 15.0);
  double azimuth = 0.0;
  double elevation = 0.0;
  geometry.SunAzimuth(21, 3, azimuth, elevation, 47.0, 8.5, noon);
  const double cosine = SolarGeometry::IncidenceCosine(kPi, 30.0 * kDeg, azimuth, kPi / 2 - elevation);
  // The model's declination on 21 March is -0.5 deg rather than 0.
  EXPECT_NEAR(cosine, 0.9563, 0.005);
  const double delta = geometry.SolarDeclination(21, 3);
  // The exact check uses the model's own declination: 47 - 30 + 0.5 = 17.5 deg, cosine 0.9537.
  // That is 0.0026 below the textbook 0.9563, which explains the wider bound above.
  EXPECT_NEAR(cosine, std::cos((47.0 - 30.0 - delta) * kDeg), 1e-6);
}

TEST_F(SolarGeometryTest, SunriseAndSunsetLieSymmetricAboutSolarNoon) {
  struct Case {
    double latitude, longitude, meridian;
    int day, month;
  };
  const Case cases[] = {
      {47.0, 8.5, 15.0, 21, 6}, {47.0, 8.5, 15.0, 10, 11}, {-33.9, 18.4, 30.0, 1, 1}, {60.0, -3.0, 0.0, 1, 4}};
  for (const Case& c : cases) {
    const SolarGeometry geometry = Geometry(c.latitude, c.longitude, c.meridian);
    double rise = 0.0;
    double set = 0.0;
    geometry.SunriseSunset(c.day, c.month, rise, set, c.latitude, c.longitude);
    EXPECT_NEAR((rise + set) / 2.0, SolarNoonClock(geometry, c.day, c.month, c.longitude, c.meridian), 1e-9);
    // Day length from the sunset hour angle, cos(omega0) = -tan(phi) tan(delta).
    const double delta = geometry.SolarDeclination(c.day, c.month) * kDeg;
    const double omega0 = std::acos(-std::tan(c.latitude * kDeg) * std::tan(delta));
    // Daylight spans twice omega0, and pi radians are 12 hours, hence 24 / pi. For 47 deg north on
    // 21 June omega0 is about 117.65 deg, a day of 15.7 hours.
    EXPECT_NEAR(set - rise, 24.0 / kPi * omega0, 1e-6);
  }
}

TEST_F(SolarGeometryTest, DayLengthAgreesWithFaoAndTheEquinox) {
  struct Case {
    double latitude;
    int day, month;
    double hours, bound;
  };
  const Case cases[] = {
      {-20.0, 3, 9, 11.7, 0.1},  // FAO-56 (Allen et al. 1998), Example 9: N = 11.7 h
      {47.0, 20, 3, 12.0, 0.2},  // equinoxes: 12 h, less the formula's declination offset
      {47.0, 23, 9, 12.0, 0.2},
      {0.0, 10, 5, 12.0, 0.0},  // the equator: exactly 6 to 18 solar hours
  };
  for (const Case& c : cases) {
    const SolarGeometry geometry = Geometry(c.latitude, 15.0, 15.0);
    double rise = 0.0;
    double set = 0.0;
    geometry.SunriseSunset(c.day, c.month, rise, set, c.latitude, 15.0);
    // The extra 1e-12 leaves room for rounding in the equator row, whose own bound is 0.
    EXPECT_NEAR(set - rise, c.hours, c.bound + 1e-12) << c.latitude << " " << c.day << "." << c.month;
  }
}

TEST_F(SolarGeometryTest, SunriseAndSunsetFollowNoaaThroughTheYear) {
  // Geometric sunrise (no refraction) from the NOAA declination and
  // equation of time; the simple formulas stay within 0.125 h at 47 deg N.
  const double latitude = 47.0, longitude = 8.5, meridian = 15.0;
  const SolarGeometry geometry = Geometry(latitude, longitude, meridian);
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= kFixedMonths[month]; ++day) {
      const int d = DayOfYear(day, month);
      const double omega0 = std::acos(-std::tan(latitude * kDeg) * std::tan(NoaaDeclination(d)));
      const double noon = 12.0 + (meridian - longitude) / 15.0 - NoaaEquationOfTimeMinutes(d) / 60.0;
      double rise = 0.0;
      double set = 0.0;
      geometry.SunriseSunset(day, month, rise, set, latitude, longitude);
      // The bound is 7.5 minutes. Near the equinoxes a declination off by 1.3 deg moves the hour
      // angle by tan(47 deg) * 1.3 = 1.4 deg, or 5.6 minutes, and the equation of time may add
      // 1.6.
      EXPECT_NEAR(rise, noon - 12.0 / kPi * omega0, 0.125) << day << "." << month;
      EXPECT_NEAR(set, noon + 12.0 / kPi * omega0, 0.125) << day << "." << month;
    }
  }
}

TEST_F(SolarGeometryTest, PolarDayAndPolarNightGiveSunrise24AndSunset0) {
  struct Case {
    double latitude;
    int day, month;
  };
  const Case cases[] = {{70.0, 21, 6}, {70.0, 21, 12}, {-70.0, 21, 6}, {-70.0, 21, 12}, {89.9, 1, 5}, {90.0, 1, 5}};
  for (const Case& c : cases) {
    const SolarGeometry geometry = Geometry(c.latitude, 20.0, 15.0);
    double rise = -1.0;
    double set = -1.0;
    geometry.SunriseSunset(c.day, c.month, rise, set, c.latitude, 20.0);
    // A sunrise later than the sunset marks a day without either. Polar day and polar night return
    // the same pair, so it does not tell which of them applies. The outputs start at -1 so that
    // values left unset would fail.
    EXPECT_EQ(rise, 24.0) << c.latitude << " " << c.day << "." << c.month;
    EXPECT_EQ(set, 0.0) << c.latitude << " " << c.day << "." << c.month;
  }
}

// The equator has 12 hours of day every day (sunrise 6, sunset 18 solar
// time); the reference meridian shifts them to the clock hours wanted.
struct DaylightCase {
  const char* what;
  double sunrise;  // clock hour on the equator; sunset 12 h later
  double minutes;  // time step
  double shift;    // end of step after the data hour [h]
  int hour;
  // Hours of night before sunrise and after sunset within the step, then the fraction of daylight.
  double before, after, dayShare;
  int nightFlag;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DaylightCase& c, std::ostream* os) { *os << c.what; }

class DaylightShareTest : public SolarGeometryTest, public ::testing::WithParamInterface<DaylightCase> {};

TEST_P(DaylightShareTest, SharesOfTheStep) {
  const DaylightCase& c = GetParam();
  const int day = 10;
  const int month = 4;
  const SolarGeometry probe = Geometry();
  // Solves the solar noon formula for the meridian. At longitude 0 on the equator noon is 12 +
  // meridian / 15 - equation of time, and sunrise is 6 hours earlier, so this choice puts sunrise
  // at c.sunrise on the clock.
  const double meridian = 15.0 * (c.sunrise - 6.0 + probe.EquationOfTime(day, month));
  SolarGeometry geometry = Geometry(0.0, 0.0, meridian);
  geometry.SetTimeStep(c.minutes, c.shift);
  // ModelDate lists the hour first, then day, month and year. The step ends at this hour plus the
  // shift and reaches back by its length: hour 1 with shift 0.5 and 60 minutes covers 0:30 to
  // 1:30.
  geometry.SetCurrentDate(ModelDate{c.hour, day, month, 2001});

  const DaylightResult result = geometry.DaylightShare();
  const SolarState& state = geometry.State();
  EXPECT_EQ(result.nightFlag, c.nightFlag) << c.what;
  EXPECT_NEAR(result.dayShare, c.dayShare, 1e-9) << c.what;
  EXPECT_EQ(state.nightFlag, c.nightFlag) << c.what;
  EXPECT_NEAR(state.dayShare, c.dayShare, 1e-9) << c.what;
  // The night share complements the reported day share, not the hours below. In the 96 % dark case
  // the day share is set to 0 and the night share to 1, while nightBeforeSunrise stays at 0.96.
  EXPECT_NEAR(state.nightShare, 1.0 - c.dayShare, 1e-9) << c.what;
  EXPECT_NEAR(state.nightBeforeSunrise, c.before, 1e-9) << c.what;
  EXPECT_NEAR(state.nightAfterSunset, c.after, 1e-9) << c.what;
  EXPECT_NEAR(state.sunriseHour, std::fmod(c.sunrise, 24.0), 1e-9) << c.what;
  // The state holds clock hours folded into one day: sunrise at 13 puts the sunset at 25, stored
  // as 1.
  EXPECT_NEAR(state.sunsetHour, std::fmod(c.sunrise + 12.0, 24.0), 1e-9) << c.what;
}

// A partly lit step splits its night at sunrise and sunset: 6:00 to 9:00 with sunrise at 8 has 2
// dark hours before it and a day share of 1/3. A wholly dark step books its hours as after sunset,
// even when it lies before sunrise. Between 94 and 96 % dark the step turns into night, with flag
// 1 and day share 0.
INSTANTIATE_TEST_SUITE_P(
    Steps, DaylightShareTest,
    ::testing::Values(DaylightCase{"day step 6 to 18", 6.0, 1440, 0.0, 24, 6.0, 6.0, 0.5, 0},
                      DaylightCase{"day step, data hour at its start", 6.0, 1440, 24.0, 0, 6.0, 6.0, 0.5, 0},
                      DaylightCase{"night hour before sunrise", 6.0, 60, 0.0, 3, 0.0, 1.0, 0.0, 1},
                      DaylightCase{"sunrise within the hour", 6.5, 60, 0.0, 7, 0.5, 0.0, 0.5, 0},
                      DaylightCase{"whole-day hour", 6.0, 60, 0.0, 13, 0.0, 0.0, 1.0, 0},
                      DaylightCase{"sunset within the hour", 6.25, 60, 0.0, 19, 0.0, 0.75, 0.25, 0},
                      DaylightCase{"night hour after sunset", 6.0, 60, 0.0, 23, 0.0, 1.0, 0.0, 1},
                      DaylightCase{"sunrise late in a 3-hour step", 8.0, 180, 0.0, 9, 2.0, 0.0, 1.0 / 3.0, 0},
                      DaylightCase{"96 % dark is night", 6.96, 60, 0.0, 7, 0.96, 0.0, 0.0, 1},
                      DaylightCase{"94 % dark is not", 6.94, 60, 0.0, 7, 0.94, 0.0, 0.06, 0},
                      // Day across midnight of the clock: sunrise 13, sunset 1.
                      DaylightCase{"sunset after midnight, light", 13.0, 60, 0.0, 1, 0.0, 0.0, 1.0, 0},
                      DaylightCase{"sunset after midnight, within", 13.0, 60, 0.5, 1, 0.0, 0.5, 0.5, 0},
                      DaylightCase{"sunset after midnight, dark", 13.0, 60, 0.0, 2, 0.0, 1.0, 0.0, 1},
                      DaylightCase{"sunset after midnight, sunrise at step start", 13.0, 60, 0.0, 14, 0.0, 0.0, 1.0, 0},
                      // Two-day steps count against 24 hours.
                      DaylightCase{"two days ending at 24", 6.0, 2880, 0.0, 24, 6.0, 6.0, 0.5, 0},
                      DaylightCase{"two days, completely dark", 6.0, 2880, 0.0, 5, 0.0, 48.0, 0.0, 1}));

struct PolarCase {
  const char* what;
  double latitude;
  int day, month;
  double minutes;
  int hour;
  double dayShare;
  int nightFlag;
};

void PrintTo(const PolarCase& c, std::ostream* os) { *os << c.what; }

class PolarDaylightTest : public SolarGeometryTest, public ::testing::WithParamInterface<PolarCase> {};

// Without sunrise or sunset the step is wholly light or wholly dark, so the shares are exactly 1
// or 0 and can be compared without a tolerance. The state shows 0 for both hours in either case;
// only the day share and the night flag tell polar day from polar night.
TEST_P(PolarDaylightTest, WholeStepLightOrDark) {
  const PolarCase& c = GetParam();
  SolarGeometry geometry = Geometry(c.latitude, 20.0, 15.0);
  geometry.SetTimeStep(c.minutes, 0.0);
  geometry.SetCurrentDate(ModelDate{c.hour, c.day, c.month, 2001});
  const DaylightResult result = geometry.DaylightShare();
  EXPECT_EQ(result.dayShare, c.dayShare) << c.what;
  EXPECT_EQ(result.nightFlag, c.nightFlag) << c.what;
  EXPECT_EQ(geometry.State().nightShare, 1.0 - c.dayShare) << c.what;
  EXPECT_EQ(geometry.State().sunriseHour, 0.0) << c.what;
  EXPECT_EQ(geometry.State().sunsetHour, 0.0) << c.what;
}

// The hours put the step at different places in the day, including steps that reach back over
// midnight, because the answer must not depend on where the step ends.
INSTANTIATE_TEST_SUITE_P(Polar, PolarDaylightTest,
                         ::testing::Values(PolarCase{"polar day, hour to 13", 75.0, 21, 6, 60, 13, 1.0, 0},
                                           PolarCase{"polar day, day to 24", 75.0, 21, 6, 1440, 24, 1.0, 0},
                                           PolarCase{"polar day, day to noon", 75.0, 21, 6, 1440, 12, 1.0, 0},
                                           PolarCase{"polar day, hour to 1", 75.0, 21, 6, 60, 1, 1.0, 0},
                                           PolarCase{"southern polar day", -75.0, 21, 12, 60, 13, 1.0, 0},
                                           PolarCase{"polar night, hour to 13", 75.0, 21, 12, 60, 13, 0.0, 1},
                                           PolarCase{"polar night, day to 24", 75.0, 21, 12, 1440, 24, 0.0, 1},
                                           PolarCase{"southern polar night", -75.0, 21, 6, 1440, 24, 0.0, 1}));

TEST_F(SolarGeometryTest, DayStepShareIsTheDayLength) {
  for (const int month : {1, 3, 6, 9, 12}) {
    SolarGeometry geometry = Geometry(47.0, 8.5, 15.0);
    geometry.SetTimeStep(1440, 0.0);
    geometry.SetCurrentDate(ModelDate{24, 21, month, 2001});
    const DaylightResult result = geometry.DaylightShare();
    const double omega0 = std::acos(-std::tan(47.0 * kDeg) * std::tan(NoaaDeclination(DayOfYear(21, month))));
    // Daylight is 2 omega0 out of 2 pi, so the share is omega0 / pi; at an equinox omega0 is pi /
    // 2 and the share 0.5. The bound of 0.01 is 14.4 minutes of a day.
    EXPECT_NEAR(result.dayShare, omega0 / kPi, 0.01) << month;  // day length / 24 h
    EXPECT_EQ(result.nightFlag, 0);
  }
}

TEST_F(SolarGeometryTest, DateOutsideTheCalendarEndsTheRun) {
  const SolarGeometry geometry = Geometry();
  struct Case {
    int day, month;
  };
  // One step outside each end of the range: months 0 and 13, days 0 and 32.
  for (const Case c : {Case{1, 0}, Case{1, 13}, Case{0, 5}, Case{32, 5}}) {
    try {
      (void)geometry.EquationOfTime(c.day, c.month);
      ADD_FAILURE() << c.day << "." << c.month << " accepted";
    } catch (const ModelError& error) {
      EXPECT_EQ(error.code, error_code::kRead);
    }
  }
  EXPECT_NE(console_.str().find("solar geometry: date outside the calendar (day 1, month 13)"), std::string::npos)
      << console_.str();

  SolarGeometry stepping = Geometry();
  // A valid step is set first because a step of 0 also throws a ModelError, and the test would
  // then pass for the wrong reason. SetCurrentDate() takes month 14 without complaint; the error
  // is expected from DaylightShare().
  stepping.SetTimeStep(60, 0.0);
  stepping.SetCurrentDate(ModelDate{12, 1, 14, 2001});
  EXPECT_THROW(stepping.DaylightShare(), ModelError);
}

TEST_F(SolarGeometryTest, DaylightShareWithoutATimeStepEndsTheRun) {
  SolarGeometry geometry = Geometry();
  // The date is valid and SetTimeStep() is left out on purpose, so the step is still 0 minutes and
  // is the one thing to object to. The error code differs from that of a bad date.
  geometry.SetCurrentDate(ModelDate{12, 1, 6, 2001});
  try {
    geometry.DaylightShare();
    ADD_FAILURE() << "a step of 0 minutes accepted";
  } catch (const ModelError& error) {
    EXPECT_EQ(error.code, error_code::kControlFile);
  }
  EXPECT_NE(console_.str().find("solar geometry: time step of 0 minutes"), std::string::npos) << console_.str();
}

}  // namespace
}  // namespace tavrin
