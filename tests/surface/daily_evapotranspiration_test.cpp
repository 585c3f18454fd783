#include "surface/daily_evapotranspiration.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "surface/clear_sky_radiation.h"
#include "surface/evapotranspiration_settings.h"

namespace tavrin {
namespace {

struct DailyCase {
  std::string what;
  double value;
  double expected;
};

// Hand computations:
//  Hamon (1961) E = 0.1651 N rho_sat PEC, N = 2 D = 1 (12 h of daylight),
//    es(20) = 23.379 hPa, rho_sat = 216.7 * 23.379 / 293.3 = 17.273 g/m3 -> 2.852 mm;
//  Haude: 6.11 exp(17.62 * 20 / 263.12) = 23.317 hPa * 0.3 * 0.5 = 3.498 mm;
//    ice: 6.11 exp(22.46 * -5 / 267.46) = 4.0152 hPa * 0.2 * 0.5 = 0.4015 mm;
//  Wendling: (0.36 * 5000 * 0.9 + 93) * 37 / (150 * 138) = 1713 * 37 / 20700 = 3.062 mm.
TEST(DailyEvapotranspiration, MethodsOnHandComputedCases) {
  const std::vector<DailyCase> cases = {
      {"Hamon, T = 20 C, D = 0.5, PEC = 1", HamonDaily(20.0, 0.5, 1.0), 2.852},
      {"Haude, T14 = 20 C, h = 0.5, fh = 0.3", HaudeDaily(20.0, 0.5, 0.3), 3.498},
      {"Haude, T14 = -5 C, h = 0.5, fh = 0.2 (ice)", HaudeDaily(-5.0, 0.5, 0.2), 0.4015},
      {"Haude above 7 mm is capped", HaudeDaily(35.0, 1.0, 1.0), 7.0},
      {"Haude with saturated air", HaudeDaily(20.0, 0.0, 0.3), 0.0},
      {"Wendling, Rc = 5000 Wh/m2, albedo 0.2, fk = 1, T = 15 C", WendlingDaily(5000.0, 0.2, 1.0, 15.0), 3.062},
  };
  for (const DailyCase& c : cases) EXPECT_NEAR(c.value, c.expected, 0.0006) << c.what;
  EXPECT_EQ(HaudeDaily(35.0, 1.0, 1.0), 7.0);
}

struct ThresholdCase {
  std::array<double, 4> c;
  std::optional<double> expected;
};

// The cubic's stationary points solve -0.717 x^2 + 3.498 x - 0.808 = 0:
// x = 0.24310 and 4.6356; the quadratic 0.4 x^2 + 0.5 x - 0.1 = 0 has the
// root (-0.5 + sqrt(0.41)) / 0.8 = 0.17539; the linear one -c0 / c1.
TEST(SunshineThreshold, CubicQuadraticLinearAndNone) {
  const std::vector<ThresholdCase> cases = {
      {{0.072, -0.808, 1.749, -0.239}, 0.24310},
      {{-0.2, 1.0, 0.0, 0.0}, 0.2},
      {{-0.1, 0.5, 0.4, 0.0}, 0.17539},
      {{0.5, 1.0, 0.0, 0.0}, std::nullopt},
      {{0.0, 1.0, 1.0, 1.0}, std::nullopt},  // stationary points are complex
  };
  for (const ThresholdCase& c : cases) {
    const std::optional<double> r0 = SunshineThreshold(c.c);
    ASSERT_EQ(r0.has_value(), c.expected.has_value()) << c.c[0] << " " << c.c[1];
    if (r0) {
      EXPECT_NEAR(*r0, *c.expected, 1e-5) << c.c[0] << " " << c.c[1];
    }
  }
}

TEST(SolveQuadratic, RootCountsAndOrder) {
  double x1 = 9.0;
  double x2 = 9.0;
  EXPECT_EQ(SolveQuadratic(x1, x2, -3.0, 2.0), 2);  // (x - 1)(x - 2)
  EXPECT_DOUBLE_EQ(x1, 1.0);
  EXPECT_DOUBLE_EQ(x2, 2.0);
  EXPECT_EQ(SolveQuadratic(x1, x2, -2.0, 1.0), 1);
  EXPECT_DOUBLE_EQ(x1, 1.0);
  EXPECT_EQ(SolveQuadratic(x1, x2, 0.0, 1.0), 0);
  EXPECT_EQ(x1, 0.0);
  EXPECT_EQ(x2, 0.0);
}

// 0.997 + 0.4473 - 1.4059 = 0.0384 at B = 1; a clear sky above it has none.
TEST(Cloudiness, OfTheRadiationRatio) {
  EXPECT_NEAR(Cloudiness(1.0), 0.0384, 1e-12);
  EXPECT_EQ(Cloudiness(1.01), 0.0);
  EXPECT_NEAR(Cloudiness(0.0), 0.997, 1e-12);
  EXPECT_NEAR(Cloudiness(0.5), 0.997 + 0.22365 - 0.351475, 1e-12);
  EXPECT_EQ(Cloudiness(0.2), 1.0);  // 1.030224 is limited to 1
}

// One sub-interval with the sun in the zenith and tau = 0.75 at standard
// pressure: S = 1367 * 0.75 = 1025.25 Wh/m2 for an hour; at half the
// pressure tau^0.5.
TEST(ClearSkySum, ZenithSunOfOneHour) {
  SunOfStep sun;
  sun.night = false;
  sun.count = 1;
  sun.length = 1.0;
  sun.cosZenith[1] = 1.0;
  sun.logTransmissivity = std::log(0.75);
  EXPECT_NEAR(ClearSkySum(sun, 1013.0), 1025.25, 1e-9);
  EXPECT_NEAR(ClearSkySum(sun, 506.5), 1367.0 * std::sqrt(0.75), 1e-9);
}

}  // namespace
}  // namespace tavrin
