#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "routing/channel/channel_fixture.h"
#include "routing/channel/channel_storages.h"

// The channel step against the responses of linear reservoirs in series
// with a pure delay (Nash 1957; Chow, Maidment and Mays 1988, Applied
// Hydrology, ch. 7-8), one reach per case, and the volume a reach returns.

namespace tavrin {
namespace {

using test::OneReach;
using test::RoughFloodPlain;
using test::TableRange;
using test::WideChannel;

double Binomial(int n, int k) {
  double value = 1.0;
  for (int j = 1; j <= k; ++j) value = value * (n - k + j) / j;
  return value;
}

// The length of the wide channel at which every row of a one-discharge
// table has the delay d [sub-intervals] (dt 60 min).
double LengthForDelay(int delay, int nsub) {
  routing::WaterlevelDischargeTable probe;
  routing::BuildWaterlevelDischargeTable(WideChannel(1.0, 1.0), {100.0, 100.0, 1.0, nsub, 60.0}, probe);
  return (delay + 0.5) / nsub * 3600.0 * probe.v[1];
}

struct ResponseCase {
  const char* name;
  routing::ReachParameters reach;
  TableRange range;
  int steps;
  // Input [mm per step] of sub-interval m = 0, 1, ... (step m / nsub).
  std::function<double(int)> input;
  // Expected outlet of sub-interval m; none when the case checks moments only.
  std::function<double(int)> expected;
  double tolerance;
  int subchannels;  // the table must give this many (0: any)
  int delay;        // ... with this largest delay (-1: any)
  double lag;       // expected mean lag [steps]; NaN: not checked
};

double Impulse(int m) { return m == 0 ? 1.0 : 0.0; }
double UnitStep(int) { return 1.0; }
// A random series, then nothing, so that the storages empty.
std::function<double(int)> RandomThenDry(int wet, double low, double high, unsigned seed) {
  auto values = std::make_shared<std::vector<double>>();
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> between(low, high);
  for (int m = 0; m < wet; ++m) values->push_back(between(random));
  return [values](int m) { return m < static_cast<int>(values->size()) ? (*values)[m] : 0.0; };
}

const double kK3 = std::exp(-1.0 / 3.0);
const double kK2 = std::exp(-1.0 / 2.0);
const double kNaN = std::nan("");

std::vector<ResponseCase> ResponseCases() {
  const TableRange wide{1.0, 10000.0, 20.0, 1};
  const int translationDelay = 6;
  const TableRange oneDischarge{100.0, 100.0, 1.0, 4};
  return {
      {"LinearReservoirImpulse", WideChannel(1.0, 3.0), wide, 60, Impulse,
       [](int n) { return (1.0 - kK3) * std::pow(kK3, n); }, 1e-13, 1, 0, kNaN},
      {"LinearReservoirUnitStep", WideChannel(1.0, 3.0), wide, 60, UnitStep,
       [](int n) { return 1.0 - std::pow(kK3, n + 1); }, 1e-13, 1, 0, kNaN},
      {"NashCascadeOfThree", WideChannel(1331.0, 2.0), wide, 80, Impulse,
       [](int n) { return std::pow(1.0 - kK2, 3) * Binomial(n + 2, 2) * std::pow(kK2, n); }, 1e-13, 3, 0, kNaN},
      {"Translation", WideChannel(LengthForDelay(translationDelay, 4), 0.01), oneDischarge, 40,
       RandomThenDry(100, 0.0, 5.0, 1),
       [f = RandomThenDry(100, 0.0, 5.0, 1), translationDelay](int m) {
         return m >= translationDelay ? f(m - translationDelay) : 0.0;
       },
       1e-13, 1, translationDelay, kNaN},
      {"MomentsOfDelayAndStorage", WideChannel(LengthForDelay(9, 4), 2.0), oneDischarge, 400,
       RandomThenDry(200, 0.0, 5.0, 2), nullptr, 0.0, 1, 9, 9.0 / 4.0 + kK2 / (1.0 - kK2)},
      {"MomentsOfTheNashCascade", WideChannel(1331.0, 2.0), wide, 400, RandomThenDry(50, 0.5, 0.6, 3), nullptr, 0.0, 3,
       0, 3.0 * kK2 / (1.0 - kK2)},
      {"FloodPlainReturnsItsVolume",
       RoughFloodPlain(100.0, 1.0, 10.0),
       {20.0, 5000.0, 10.0, 1},
       4000,
       RandomThenDry(3000, 0.072, 18.0, 4),
       nullptr,
       0.0,
       0,
       -1,
       kNaN},
  };
}

class ChannelResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(ChannelResponse, MatchesTheReference) {
  const ResponseCase& c = GetParam();
  OneReach fixture;
  fixture.Build(c.reach, c.range);
  const routing::WaterlevelDischargeTable& table = fixture.channel->Table(1);
  if (c.subchannels > 0) {
    ASSERT_EQ(table.subchannels, c.subchannels);
  }
  if (c.delay >= 0) {
    ASSERT_EQ(table.maxDelay, c.delay);
  }
  const int nsub = c.range.nsub;
  double volumeIn = 0.0, volumeOut = 0.0, lagIn = 0.0, lagOut = 0.0;
  for (int n = 0; n < c.steps; ++n) {
    std::vector<double> input(nsub);
    for (int s = 0; s < nsub; ++s) input[s] = c.input(n * nsub + s);
    const std::vector<double> outlet = fixture.Step(input);
    for (int s = 0; s < nsub; ++s) {
      const int m = n * nsub + s;
      if (c.expected) {
        ASSERT_NEAR(outlet[s], c.expected(m), c.tolerance) << "sub-interval " << m;
      }
      volumeIn += input[s];
      volumeOut += outlet[s];
      lagIn += m * input[s];
      lagOut += m * outlet[s];
    }
  }
  if (!c.expected) {
    EXPECT_NEAR(volumeOut, volumeIn, 1e-11 * volumeIn);
  }
  if (!std::isnan(c.lag)) {
    EXPECT_NEAR((lagOut / volumeOut - lagIn / volumeIn) / nsub, c.lag, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(ChannelStep, ChannelResponse, ::testing::ValuesIn(ResponseCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelStep, SteadyInputFillsAReachWhoseLargestDelayIsNotInRowOne) {
  // Delays 15, 16, 17, 17, 18, ...: input placed past a block sized by row 1
  // would never be shifted out.
  OneReach fixture;
  fixture.Build(RoughFloodPlain(20000.0, 1.0, 1.0), {20.0, 5000.0, 10.0, 4});
  ASSERT_GT(fixture.channel->Table(1).maxDelay, fixture.channel->Table(1).delta[1]);
  std::vector<double> outlet;
  for (int n = 0; n < 200; ++n) outlet = fixture.Step({10.0, 10.0, 10.0, 10.0});
  for (double value : outlet) EXPECT_NEAR(value, 10.0, 1e-9);
}

TEST(ChannelStep, GrowingDelayFillsTheGapWithTheSmallerValue) {
  // The rough flood plain's delay grows from 15 to 18 sub-intervals when
  // the discharge rises from the smallest to the largest row.
  OneReach fixture;
  fixture.Build(RoughFloodPlain(20000.0, 0.01, 0.01), {20.0, 5000.0, 10.0, 4});
  const routing::WaterlevelDischargeTable& table = fixture.channel->Table(1);
  const double low = table.qMm[1];
  const double high = table.qMm[table.rows];
  ASSERT_LT(table.delta[1], table.delta[table.rows]);
  for (int n = 0; n < 40; ++n) fixture.Step({low, low, low, low});
  // The first high step leaves a gap of the two delays' difference, filled
  // with the low value that was stored last, so the low flow lasts longer.
  const int gap = table.delta[table.rows] - table.delta[1];
  std::vector<double> series;
  for (int n = 0; n < 40; ++n) {
    for (double value : fixture.Step({high, high, high, high})) series.push_back(value);
  }
  int lowCount = 0;
  while (lowCount < static_cast<int>(series.size()) && std::fabs(series[lowCount] - low) < 1e-12) ++lowCount;
  EXPECT_EQ(lowCount, table.delta[table.rows]) << "the gap of " << gap << " took the low value";
  EXPECT_NEAR(series.back(), high, 1e-9);
}

TEST(ChannelStep, TracerCascadesDecayAtEveryShift) {
  // Half-life of one day over a delay of 6 sub-intervals of 15 minutes.
  EXPECT_NEAR(routing::CascadeDecayFactor(6, 60.0, 4, 1.0), std::exp(-std::log(2.0) * 90.0 / 1440.0), 1e-10);
  EXPECT_EQ(routing::CascadeDecayFactor(6, 60.0, 4, -9999.0), 0.0);
  EXPECT_EQ(routing::CascadeDecayFactor(6, 60.0, 4, 0.0), 0.0);
}

TEST(ChannelStep, OutletConcentrationsComeFromTheInputs) {
  std::vector<TracerInfo> tracers(2);
  tracers[1].half_time = TracerInfo::kNoHalfTime;
  OneReach fixture;
  fixture.Build(WideChannel(1.0, 1.0), {1.0, 10000.0, 20.0, 1}, 60.0, 1, tracers);
  for (int n = 0; n < 5; ++n) {
    fixture.flows->runoffSub[1][1][OneReach::kReach] = 7.5;
    fixture.flows->runoffSub[1][1][OneReach::kOutlet] = 0.0;
    fixture.Step({2.0});
    EXPECT_NEAR(fixture.flows->runoffSub[1][1][OneReach::kOutlet], 7.5, 1e-12);
    EXPECT_NEAR(fixture.flows->runoff[1][OneReach::kOutlet], 7.5, 1e-12);
  }
  // The tracer cascade only keeps state: without a half-life it holds 0.
  const double* cascade = fixture.flows->cascade[1][OneReach::kReach].get();
  EXPECT_EQ(cascade[1], 0.0);
}

}  // namespace
}  // namespace tavrin
