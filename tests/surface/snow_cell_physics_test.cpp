#include "surface/snow_cell_physics.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "surface/seasonal_factors.h"

namespace tavrin::snow {
namespace {

constexpr double kNodata = -9999.0;

SnowCellParameters Parameters(int method, double minutes) {
  SnowCellParameters p;
  p.method = method;
  p.timeStep = minutes;
  p.nodata = kNodata;
  return p;
}

// Phase split with T0R 0: F at the temperatures of the table.
// The table of whole ages gives the bits of exp(k a) itself: on every
// whole age of the table and at its edges, beside fractions of a day,
// negative, huge and not-a-number ages, warm and cold air (0 deg C is cold).
TEST(AlbedoAgeingTest, TabulatedAgesGiveTheBitsOfTheExponential) {
  std::vector<double> ages = {-0.0, 1.0 / 24.0, 0.5, 62.999999999999993, 63.0, 63.5, 64.0, 65.0, 200.0, 1e300,
                              -1.0, -0.5, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), 0x1p-1074};
  for (int n = 0; n < 70; ++n) ages.push_back(n);
  double hourly = 0.0;  // 24 hourly steps of 1/24 d sum to a day only approximately
  for (int h = 0; h < 48; ++h) hourly += 1.0 / 24.0;
  ages.push_back(hourly);
  for (const double t : {5.0, 0.0, -0.0, -3.0, 1e-300}) {
    const double k = t > 0.0 ? kWarmAgeing : kColdAgeing;
    for (const double a : ages) {
      const double expected = std::exp(k * a);
      const double got = AlbedoAgeing(a, t);
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << "age " << a;
        continue;
      }
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
          << "age " << a << " at " << t << " deg C";
    }
  }
  EXPECT_DOUBLE_EQ(AlbedoAgeing(10.0, 1.0), std::exp(-0.5));
  EXPECT_DOUBLE_EQ(AlbedoAgeing(10.0, 0.0), std::exp(-1.2));
}

TEST(SnowShareTest, LinearWithinTheTransitionZoneAndSharpWithoutOne) {
  struct Case {
    double transzone, t, share;
  };
  const std::vector<Case> cases = {
      {1.0, -1.0, 1.0}, {1.0, 0.5, 0.25}, {1.0, 1.0, 0.0}, {1.0, -5.0, 1.0}, {1.0, 0.0, 0.5},
      {0.0, 0.0, 1.0},  {0.0, 1e-9, 0.0}, {0.0, -3.0, 1.0},
  };
  for (const Case& c : cases) {
    const double f = SnowShare(c.t, 0.0, c.transzone);
    EXPECT_TRUE(std::isfinite(f));
    EXPECT_DOUBLE_EQ(f, c.share) << "transzone " << c.transzone << ", T " << c.t;
  }
}

TEST(SplitPrecipitationTest, LakeCellsReceiveRainAndDepositionMethodsRaiseSnowfall) {
  SnowCellForcing f;
  f.precipitation = 10.0;
  f.airTemperature = -20.0;
  f.depositionIndex = 0.5;
  SnowCellParameters p = Parameters(9, 60.0);
  p.transzone = 1.0;
  PrecipitationSplit split = SplitPrecipitation(p, f);
  EXPECT_DOUBLE_EQ(split.snowShare, 1.0);
  EXPECT_DOUBLE_EQ(split.snowfall, 15.0);
  EXPECT_DOUBLE_EQ(split.rain, 0.0);

  p.method = 8;  // no deposition index
  EXPECT_DOUBLE_EQ(SplitPrecipitation(p, f).snowfall, 10.0);

  f.lakeCell = true;
  split = SplitPrecipitation(p, f);
  EXPECT_DOUBLE_EQ(split.snowShare, 0.0);
  EXPECT_DOUBLE_EQ(split.rain, 10.0);
}

// The index methods on cells computed by hand (spd = 1440 / dt).
TEST(SnowModelCellTest, IndexMethodsMeltAsComputedByHand) {
  struct Case {
    const char* what;
    int method;
    double minutes, t, precipitation, wind, vapor, correction;
    bool hasCorrection;
    double weight, melt;
  };
  // Method 1: C0 4, T 6, T0 0, dt 60: 4 * 6 / 24 = 1.0 (above the 0.5 mm of snow: the caller limits it).
  // Method 2/12: (1 + 0.5 * 2) * 6 / 24 = 0.5.
  // Method 3 wet (P 5 > 2.4 / 2, dt 720, C1 1, C2 0.5, u 2, e = 6.1078 exp(21.874 * 2 / 267.5) = 7.1930 hPa):
  //   0.6 * 2 / 2 + 2 * 2 / 2 + (7.1930 - 6.11) * 2 / (0.662 * 2) + 0.006 * 5 * 2 = 4.296.
  // Method 3 dry (P 0, radiation correction 1.2, RMF 2): 2 * (1 + 1.2) / 2 * 2 / 2 = 2.2; without the grid 2.0.
  // Method 4 dry air (T 2, e 3 hPa, wet): 0.6 + 2 + (3 - 6.11) * 2 / 1.324 + 0.06 = -2.0378 (negative: the caller moves 0).
  const std::vector<Case> cases = {
      {"method 1", 1, 60, 6, 0, 0, 0, 0, false, 1.0, 1.0},
      {"method 8, half weight", 8, 60, 6, 0, 0, 0, 0, false, 0.5, 0.5},
      {"method 2", 2, 60, 6, 0, 2, 0, 0, false, 1.0, 0.5},
      {"method 12", 12, 60, 6, 0, 2, 0, 0, false, 1.0, 0.5},
      {"method 3 wet", 3, 720, 2, 5, 2, 0, 0, false, 1.0, 4.2960},
      {"method 3 dry", 3, 720, 2, 0, 2, 0, 1.2, true, 1.0, 2.2},
      {"method 3 dry, no correction grid", 3, 720, 2, 0, 2, 0, 0, false, 1.0, 2.0},
      {"method 4 wet, dry air", 4, 720, 2, 5, 2, 3.0, 0, false, 1.0, -2.0378},
      {"method 15", 15, 60, 6, 0, 2, 0, 0, false, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SnowCellParameters p = Parameters(c.method, c.minutes);
    p.C0 = 4.0;
    p.C1 = 1.0;
    p.C2 = 0.5;
    p.T0R = 0.0;
    p.transzone = 1.0;
    SnowCellForcing f;
    f.airTemperature = c.t;
    f.precipitation = c.precipitation;
    f.windSpeed = c.wind;
    f.vaporPressure = c.vapor;
    f.radiationCorrection = c.correction;
    f.hasRadiationCorrection = c.hasCorrection;
    f.rmf = 2.0;
    SnowCellState s;
    s.solid = 0.5;
    const PrecipitationSplit split = SplitPrecipitation(p, f);
    const SnowCellResult r = SnowModelCell(p, f, split, c.weight, s);
    EXPECT_NEAR(r.melt, c.melt, 5e-4) << c.what;
    EXPECT_DOUBLE_EQ(s.solid, 0.5 + split.snowfall * c.weight) << c.what;
    EXPECT_DOUBLE_EQ(s.liquid, split.rain * c.weight) << c.what;
    EXPECT_DOUBLE_EQ(s.total, s.solid + s.liquid) << c.what;
  }
}

// Below T0, methods 3 and 4 refreeze |CRFR RMF (T - T0) / spd| * weight.
TEST(SnowModelCellTest, RefreezingBelowT0ByCrfr) {
  struct Case {
    int method;
    double liquid, weight, solidAfter, liquidAfter;
  };
  // CRFR 0.5, RMF 2, T -3, T0 0, dt 1440: R = 3 * weight.
  const std::vector<Case> cases = {
      {3, 5.0, 1.0, 13.0, 2.0},  // enough liquid: R moves
      {4, 5.0, 0.5, 11.5, 3.5},
      {3, 1.0, 1.0, 11.0, 0.0},  // less liquid than R: all of it, liquid exactly 0
      {1, 5.0, 1.0, 10.0, 5.0},  // the index methods do not refreeze
  };
  for (const Case& c : cases) {
    SnowCellParameters p = Parameters(c.method, 1440.0);
    p.CRFR = 0.5;
    SnowCellForcing f;
    f.airTemperature = -3.0;
    f.rmf = 2.0;
    SnowCellState s{10.0, c.liquid, 10.0 + c.liquid, 0.0, 0.0};
    const SnowCellResult r = SnowModelCell(p, f, SplitPrecipitation(p, f), c.weight, s);
    EXPECT_EQ(r.melt, 0.0);
    EXPECT_DOUBLE_EQ(s.solid, c.solidAfter) << "method " << c.method << " weight " << c.weight;
    EXPECT_EQ(s.liquid, c.liquidAfter) << "method " << c.method << " weight " << c.weight;
  }
}

TEST(SnowModelCellTest, EmptyPackMeltsNothingAndClearsTheTemperaturesOfTheExtendedMethods) {
  SnowCellParameters p = Parameters(8, 60.0);
  p.C0 = 4.0;
  SnowCellForcing f;
  f.airTemperature = 5.0;
  SnowCellState s{0.0, 0.0, 0.0, 270.0, 268.0};
  EXPECT_EQ(SnowModelCell(p, f, SplitPrecipitation(p, f), 1.0, s).melt, 0.0);
  EXPECT_EQ(s.snowTemperature, kNodata);
  EXPECT_EQ(s.surfaceTemperature, kNodata);
}

TEST(SeasonalFactorTest, RadiationMeltFactorOnTheReferenceDates) {
  const SeasonalSine rmf = SineBetween(1.0, 3.0);
  EXPECT_DOUBLE_EQ(rmf.mean, 2.0);
  EXPECT_DOUBLE_EQ(rmf.amplitude, 1.0);
  EXPECT_EQ(SeasonalDayNumber(1, 3), 63);
  EXPECT_EQ(SeasonalDayNumber(15, 3), 77);
  EXPECT_EQ(SeasonalDayNumber(20, 6), 170);
  // 2 + sin((n - 80) 2 pi / 365) for n = 1, 77, 170.
  EXPECT_NEAR(SeasonalFactor(rmf, 1, 1), 1.02215, 5e-6);
  EXPECT_NEAR(SeasonalFactor(rmf, 15, 3), 1.94838, 5e-6);
  EXPECT_NEAR(SeasonalFactor(rmf, 20, 6), 2.99977, 5e-6);
  EXPECT_DOUBLE_EQ(SeasonalFactor(SineBetween(2.5, 2.5), 9, 11), 2.5);
}

TEST(SaturationVaporPressureIceTest, ValueAtZeroAndAtTwoDegrees) {
  EXPECT_DOUBLE_EQ(SaturationVaporPressureIce(0.0), 6.1078);
  EXPECT_NEAR(SaturationVaporPressureIce(2.0), 7.1930, 5e-5);
}

}  // namespace
}  // namespace tavrin::snow
