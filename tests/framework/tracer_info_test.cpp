/*
 * Checks the tracer helpers against values worked out independently. The decay cases compute the
 * expected fraction with std::pow, compare within 1e-10, and then check that one record can serve
 * several time steps. The file name cases fill a record with a name and a path and compare the
 * assembled string. Each case builds its own local record, so the tests do not depend on one
 * another.
 */
#include "framework/tracer_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tavrin {
namespace {

TracerInfo Decaying(double halfTimeDays) {
  TracerInfo tracer;
  tracer.name = "cs_";
  tracer.radioactive = 1;
  tracer.half_time = halfTimeDays;
  return tracer;
}

TEST(RadioactiveDecayFactor, HalvesAConcentrationAfterOneHalfLife) {
  // Reference: the remaining fraction 0.5 ^ (elapsed / half-life).
  const struct {
    double halfTimeDays;
    double stepMinutes;
  } cases[] = {{1.0, 1440.0}, {1.0, 60.0}, {8.02, 1440.0}, {8.02, 8.02 * 1440.0}, {30.0, 15.0}, {0.25, 360.0}};
  for (const auto& c : cases) {
    // Minutes become days before the division by the half-life: in the last case 360 min are 0.25
    // d, exactly one half-life, so 0.5 is expected.
    const double expected = std::pow(0.5, c.stepMinutes / 1440.0 / c.halfTimeDays);
    EXPECT_NEAR(RadioactiveDecayFactor(Decaying(c.halfTimeDays), c.stepMinutes), expected, 1e-10)
        << c.halfTimeDays << " d, " << c.stepMinutes << " min";
  }
  EXPECT_NEAR(RadioactiveDecayFactor(Decaying(1.0), 1440.0), 0.5, 1e-10);
}

TEST(RadioactiveDecayFactor, EachTimeStepGetsItsOwnFactorFromTheSameRecord) {
  const TracerInfo tracer = Decaying(1.0);
  const double daily = RadioactiveDecayFactor(tracer, 1440.0);
  const double hourly = RadioactiveDecayFactor(tracer, 60.0);
  EXPECT_NEAR(daily, 0.5, 1e-10);
  // An hourly factor is 0.5 ^ (1/24), so 24 of them multiply to one day's 0.5.
  EXPECT_NEAR(std::pow(hourly, 24.0), 0.5, 1e-10);
  // Computing one module's factor leaves the shared record as it was.
  EXPECT_EQ(tracer.half_time, 1.0);
  EXPECT_EQ(RadioactiveDecayFactor(tracer, 1440.0), daily);
}

TEST(RadioactiveDecayFactor, ANonRadioactiveTracerHasNone) {
  TracerInfo tracer;
  tracer.radioactive = 0;
  tracer.half_time = TracerInfo::kNoHalfTime;
  EXPECT_EQ(RadioactiveDecayFactor(tracer, 1440.0), 0.0);
}

TEST(TracerFileName, PathNameModuleAndExtensionAreCutAsTheFormatSays) {
  TracerInfo tracer;
  tracer.name = "chl";
  tracer.path = "out/";
  // Module names keep their first five characters and extensions their first three; shorter ones
  // stay whole, and empty ones leave just the dot.
  const struct {
    std::string module;
    std::string extension;
    std::string expected;
  } cases[] = {
      {"snow_model", "grd", "out/chlsnow_.grd"},
      {"gw", "statistics", "out/chlgw.sta"},
      {"interception_model", "g", "out/chlinter.g"},
      {"", "", "out/chl."},
  };
  for (const auto& c : cases) EXPECT_EQ(TracerFileName(tracer, c.module, c.extension), c.expected) << c.module;
}

TEST(TracerFileName, APathOfAnyLengthIsKeptWhole) {
  TracerInfo tracer;
  tracer.name = "n__";
  tracer.path = std::string(1500, 'd') + "/";
  EXPECT_EQ(TracerFileName(tracer, "unsatzonmodel", "grd"), tracer.path + "n__unsat.grd");
}

}  // namespace
}  // namespace tavrin
