/*
 * Tests the table that gives velocity, travel time and delay of a channel reach for a range of
 * discharges, from the hydraulic iteration for one discharge up to a channel that ends on bad
 * table settings. A bisection that shares no code with the iteration supplies the expected Manning
 * velocities. The table tests read rows, numbered from 1, after the build has reported kBuilt.
 * Edge cases pair a reach and its settings with a check function that one parameterised test
 * calls. Random reaches, row lookup, storage constants and the unit conversions follow.
 */
#include "routing/channel/waterlevel_discharge_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "framework/discharge_depth.h"
#include "routing/channel/channel_fixture.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin::routing {
namespace {

using test::ErrorCodeOf;
using test::OneReach;
using test::TableRange;
using test::WideChannel;

// Manning-Strickler velocity of a wide rectangle solved exactly by
// bisection: v = M R^(2/3) sqrt(I), R = A / (2h + B), A = Q / v, h = A / B.
double ExactManningVelocity(double discharge, double width, double manning, double slope) {
  // Positive while v is too slow: a small v means a deep, large cross-section, for which Manning
  // gives a higher velocity than v.
  const auto residual = [&](double v) {
    const double h = discharge / v / width;
    const double radius = width * h / (2.0 * h + width);
    return manning * std::pow(radius, 2.0 / 3.0) * std::sqrt(slope) - v;
  };
  double low = 1e-6, high = 100.0;  // residual > 0 at low, < 0 at high
  // 200 halvings of an interval of 100 go far beyond the resolution of a double, so no stopping
  // test is needed.
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (low + high);
    (residual(mid) > 0.0 ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

TEST(ChannelHydraulics, IterationMeetsTheManningSolutionWithinItsTolerance) {
  // Q 10 m3/s, B 10 m, k 30, I 0.001: v = 0.8937 m/s at h = 1.1189 m.
  const double exact = ExactManningVelocity(10.0, 10.0, 30.0, 0.001);
  // The expected numbers are rounded to four decimals, hence the tolerance of half a unit in the
  // fourth.
  EXPECT_NEAR(exact, 0.8937, 5e-5);
  EXPECT_NEAR(10.0 / exact / 10.0, 1.1189, 5e-5);

  // The velocity goes in as the start value of the iteration and comes out as its result; depth
  // and radius are results alone.
  double depth = 0.0, radius = 0.0, velocity = kStartVelocity;
  // The function takes the root of the slope, while ExactManningVelocity takes the slope itself.
  ChannelHydraulics(10.0, 10.0, depth, radius, velocity, 30.0, std::sqrt(0.001), kVelocityTolerance,
                    kHydraulicIterations);
  EXPECT_NEAR(velocity, exact, 0.005);
  // The depth belongs to the velocity before the last iteration.
  EXPECT_GT(std::fabs(depth - 10.0 / velocity / 10.0), 1e-4);
  EXPECT_NEAR(depth, 1.1189, 0.005);
  // Radius and depth must come from the same iteration, so this holds far more tightly than the
  // match with the exact solution: 11.189 / 12.2378 = 0.914 m.
  EXPECT_NEAR(radius, 10.0 * depth / (2.0 * depth + 10.0), 1e-12);
}

TEST(ChannelHydraulics, NoDischargeGivesNoVelocity) {
  // Starting from 1 shows that the zeros are written by the call and not left over.
  double depth = 1.0, radius = 1.0, velocity = 1.0;
  ChannelHydraulics(0.0, 10.0, depth, radius, velocity, 30.0, 0.03, kVelocityTolerance, kHydraulicIterations);
  EXPECT_EQ(velocity, 0.0);
  EXPECT_EQ(depth, 0.0);
  EXPECT_EQ(radius, 0.0);
}

TEST(WaterlevelDischargeTable, MainChannelRowsFollowManning) {
  WaterlevelDischargeTable table;
  const TableSettings settings{1.0, 10000.0, 20.0, 1, 60.0};
  ASSERT_EQ(BuildWaterlevelDischargeTable(WideChannel(1000.0, 1.0), settings, table).status, TableBuild::kBuilt);
  // 20 steps between the two ends give 21 rows, both ends included.
  ASSERT_EQ(table.rows, 21);
  for (int i = 1; i <= table.rows; ++i) {
    SCOPED_TRACE(i);
    // Rows are spaced evenly in the logarithm: ln(10000) / 20 = 0.46, a factor of about 1.58 per
    // row. Row 1 is 1, row 11 is 100 and row 21 is 10000 l/s/km2.
    EXPECT_NEAR(table.qSpec[i], std::exp(std::log(10000.0) - (21 - i) * std::log(10000.0) / 20.0),
                1e-9 * table.qSpec[i]);
    // l/s/km2 over 1000 times the area of 100 km2 gives m3/s, so 10 l/s/km2 is 1 m3/s.
    EXPECT_DOUBLE_EQ(table.Q[i], table.qSpec[i] / 1000.0 * 100.0);
    // The factor 0.0036 turns l/s/km2 into mm per step and fits the 60-minute step of these
    // settings only.
    EXPECT_DOUBLE_EQ(table.qMm[i], table.qSpec[i] * 0.0036);
    const double exact = ExactManningVelocity(table.Q[i], 10.0, 30.0, 0.001);
    EXPECT_NEAR(table.v[i], exact, 0.005);
    // Travel time is in hours: 1000 m at 1 m/s take 0.28 h.
    EXPECT_NEAR(table.t[i], 1000.0 / table.v[i] / 3600.0, 1e-12);
    EXPECT_EQ(table.floodplainShare[i], 0.0);
  }
}

// The edge cases of the table rules, one row each.
struct TableCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  ReachParameters reach;
  TableSettings settings;
  void (*check)(const WaterlevelDischargeTable&);
};

void CheckElevenRows(const WaterlevelDischargeTable& table) {
  EXPECT_EQ(table.rows, 11);
  const std::string text = WaterlevelDischargeText("title\n", table);
  EXPECT_NE(text.find("intervals for w-q-table[-]        :      11\n"), std::string::npos) << text;
  std::size_t rowLines = 0;
  // Starts at the line end of the units line. If that heading is missing, the inner search gives
  // npos, the loop does not run and the count below fails.
  for (std::size_t at = text.find("\n", text.find("[1/1]\n---")); at != std::string::npos; at = text.find('\n', at + 1))
    ++rowLines;
  EXPECT_EQ(rowLines, 2u + 11u);  // the ends of the units line and of the dashes, then 11 rows
}

void CheckDefaults(const WaterlevelDischargeTable& table) {
  // The table keeps the root of the slope: 0.0316 squared is 0.00099856, which is within 2e-6 of
  // 0.001.
  EXPECT_DOUBLE_EQ(table.reach.slope, 0.0316);
  EXPECT_NEAR(table.reach.slope * table.reach.slope, 0.001, 2e-6);
  EXPECT_EQ(table.reach.width, 0.1);
  EXPECT_EQ(table.reach.length, 1.0);
  EXPECT_EQ(table.reach.area, 1e-06);
  // A factor is exp(-1/k), so this one shows a default storage constant of 0.01.
  EXPECT_EQ(table.khFactor, std::exp(-1.0 / 0.01));
  for (int i = 1; i <= table.rows; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(std::isfinite(table.v[i]) && table.v[i] > 0.0) << table.v[i];
    EXPECT_TRUE(std::isfinite(table.t[i]));
    EXPECT_GE(table.floodplainShare[i], 0.0);
    EXPECT_LE(table.floodplainShare[i], 1.0);
  }
  EXPECT_GE(table.subchannels, 1);
}

void CheckOneSubchannel(const WaterlevelDischargeTable& table) {
  // Makes sure the case is what it claims to be: the slowest and fastest rows differ by less than
  // a step, so one sub-channel is enough.
  ASSERT_LT(table.t[1] - table.t[table.rows], 1.0);  // within one 60-minute step
  EXPECT_EQ(table.subchannels, 1);
}

void CheckSubchannelsSpreadTravelTimes(const WaterlevelDischargeTable& table) {
  const int s = table.subchannels;
  // Also keeps the division by s - 1 below from dividing by zero.
  ASSERT_GT(s, 1);
  EXPECT_LE((table.t[1] - table.t[table.rows]) / s, 1.0 + 1e-12);
  // The count is the smallest that fits. A spread of 2.5 h needs 3 sub-channels: 2.5 / 3 = 0.83 h
  // is within the step, 2.5 / 2 = 1.25 h is not.
  EXPECT_GT((table.t[1] - table.t[table.rows]) / (s - 1), 1.0);
  // The delay of one sub-channel in whole steps, cut off and not rounded: 7.5 h over 3
  // sub-channels is 2.5 steps, stored as 2.
  for (int i = 1; i <= table.rows; ++i) EXPECT_EQ(table.delta[i], static_cast<int>(table.t[i] / s * 60.0 / 60.0));
  // The 1 is the fourth table setting of this case; each sub-channel needs that many elements
  // beyond the largest delay.
  EXPECT_EQ(table.storageElements, (1 + table.maxDelay) * s);
}

void CheckNeverOverflows(const WaterlevelDischargeTable& table) {
  for (int i = 1; i <= table.rows; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table.floodplainShare[i], 0.0);
    EXPECT_EQ(table.vf[i], 0.0);
    EXPECT_EQ(table.df[i], 0.0);
    // With no share on the flood plain the mean velocity must be exactly that of the main channel,
    // so no tolerance is given.
    EXPECT_EQ(table.v[i], table.vm[i]);
  }
}

void CheckLargestDelayNotInRowOne(const WaterlevelDischargeTable& table) {
  // 15, 16, 17, 17, 18, ...: the block must hold the largest delay.
  EXPECT_EQ(table.delta[1], 15);
  // The delay grows with discharge here. A block sized from row 1 would hold 15 + 4 = 19 elements,
  // 3 short of the 22 needed.
  EXPECT_EQ(table.maxDelay, 18);
  EXPECT_EQ(table.BlockLength(), 18 + 4);
  EXPECT_EQ(table.storageElements, (4 + 18) * table.subchannels);
}

// Mixes zeros and negative values, since both must be replaced by defaults.
const ReachParameters kNothing{0, -1, 0, -2, 0, 0, -3, 0, -1, 0};

const TableCase kTableCases[] = {
    {"TenStepsElevenRows", WideChannel(1000.0, 1.0), {1.0, 1000.0, 10.0, 1, 60.0}, CheckElevenRows},
    {"DefaultsForParametersNotAboveZero", kNothing, {1.0, 100.0, 10.0, 1, 60.0}, CheckDefaults},
    {"DefaultsWithTheWiderRange", kNothing, {20.0, 5000.0, 10.0, 4, 60.0}, CheckDefaults},
    {"ShortReachOneSubchannel", WideChannel(100.0, 1.0), {1.0, 10000.0, 20.0, 1, 60.0}, CheckOneSubchannel},
    {"LongReachSeveralSubchannels",
     WideChannel(20000.0, 1.0),
     {1.0, 10000.0, 20.0, 1, 60.0},
     CheckSubchannelsSpreadTravelTimes},
    {"NeverOverflowing", WideChannel(1000.0, 1.0), {1.0, 10000.0, 20.0, 1, 60.0}, CheckNeverOverflows},
    {"RoughFloodPlainSlowsLargeDischarges",
     test::RoughFloodPlain(20000.0, 1.0, 1.0),
     {20.0, 5000.0, 10.0, 4, 60.0},
     CheckLargestDelayNotInRowOne},
};

class TableEdgeCases : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableEdgeCases, Hold) {
  WaterlevelDischargeTable table;
  // Stops here if the build fails, so that no check reads the rows of an unfinished table.
  ASSERT_EQ(BuildWaterlevelDischargeTable(GetParam().reach, GetParam().settings, table).status, TableBuild::kBuilt);
  GetParam().check(table);
}

INSTANTIATE_TEST_SUITE_P(WaterlevelDischargeTable, TableEdgeCases, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaterlevelDischargeTable, TableIndexKeepsWithinTheRows) {
  WaterlevelDischargeTable table;
  const TableSettings settings{10.0, 1000.0, 10.0, 1, 60.0};
  ASSERT_EQ(BuildWaterlevelDischargeTable(WideChannel(1000.0, 1.0), settings, table).status, TableBuild::kBuilt);
  // The table runs from 0.036 to 3.6 mm per step in 11 rows.
  const double qMin = SpecificDischargeToDepth(10.0, 60.0);  // mm per step
  const double qMax = SpecificDischargeToDepth(1000.0, 60.0);
  EXPECT_EQ(TableIndex(table, 0.0), 1);
  EXPECT_EQ(TableIndex(table, -5.0), 1);
  EXPECT_EQ(TableIndex(table, qMin * 0.5), 1);
  EXPECT_EQ(TableIndex(table, qMin * 0.999), 1);
  EXPECT_EQ(TableIndex(table, qMax * 1.001), 11);
  EXPECT_EQ(TableIndex(table, 1e300), 11);
  // Between two rows: the lower one.
  EXPECT_EQ(TableIndex(table, table.qMm[5] * 1.01), 5);
  // One percent is much less than the factor of 1.58 between rows, so the depth falls just into
  // the interval below.
  EXPECT_EQ(TableIndex(table, table.qMm[5] * 0.99), 4);
  EXPECT_EQ(TableIndex(table, table.qMm[11] * 0.99), 10);
  // One specific discharge: every depth is row 1.
  WaterlevelDischargeTable flat;
  // Equal ends leave no distance between the rows, a spacing the lookup must not divide by.
  ASSERT_EQ(BuildWaterlevelDischargeTable(WideChannel(1000.0, 1.0), {100.0, 100.0, 1.0, 1, 60.0}, flat).status,
            TableBuild::kBuilt);
  EXPECT_EQ(TableIndex(flat, 1e6), 1);
}

TEST(WaterlevelDischargeTable, RandomReachesGiveSoundRows) {
  // Before the flow between main channel and flood plains was limited to the
  // water of the side it leaves, some of these tables carried negative main
  // channel discharges, velocities of 0 and a sub-channel count that never
  // settled.
  std::mt19937 random(47);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Draws evenly in the logarithm, so that small values are as well covered as large ones: 0.5
  // between 0.1 and 10 gives 1.
  const auto between = [&](double low, double high) { return low * std::pow(high / low, unit(random)); };
  int built = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    // Braces evaluate the draws from left to right; changing their order or number gives other
    // reaches.
    ReachParameters reach{between(0.1, 10),  between(0.1, 100), between(0.1, 100), between(0.1, 5000),
                          between(0.01, 10), between(1, 100),   between(0.5, 100), between(1e-5, 0.1),
                          between(1, 1e5),   between(0.01, 1e4)};
    // The ranges meet at 100, so the minimum cannot lie above the maximum; the fourth setting runs
    // through 1 to 4.
    const TableSettings settings{between(0.1, 100), between(100, 1e5), 10.0, 1 + trial % 4, 60.0};
    WaterlevelDischargeTable table;
    const TableBuildResult result = BuildWaterlevelDischargeTable(reach, settings, table);
    ASSERT_NE(result.status, TableBuild::kParameters);
    // A reach may fail to build for reasons other than its settings; the count at the end limits
    // how often.
    if (result.status != TableBuild::kBuilt) continue;
    ++built;
    for (int i = 1; i <= table.rows; ++i) {
      ASSERT_TRUE(std::isfinite(table.v[i]) && table.v[i] > 0.0) << trial << " row " << i;
      ASSERT_GE(table.floodplainShare[i], 0.0) << trial;
      ASSERT_LE(table.floodplainShare[i], 1.0) << trial;
    }
  }
  // At most 99 of the 3000 reaches may be skipped, otherwise the row checks would prove little.
  EXPECT_GT(built, 2900);
}

TEST(WaterlevelDischargeTable, UndefinedRangesAreRefused) {
  // Each entry breaks one rule: a minimum or maximum not above 0, or fewer than 1 step. NaN is
  // listed because any ordered comparison with it is false, so a plain "below 1" test would let it
  // through.
  const TableSettings bad[] = {{0.0, 100.0, 10.0, 1, 60.0},
                               {-1.0, 100.0, 10.0, 1, 60.0},
                               {1.0, 0.0, 10.0, 1, 60.0},
                               {1.0, 100.0, 0.5, 1, 60.0},
                               {1.0, 100.0, std::nan(""), 1, 60.0}};
  for (const TableSettings& settings : bad) {
    WaterlevelDischargeTable table;
    EXPECT_EQ(BuildWaterlevelDischargeTable(WideChannel(1000.0, 1.0), settings, table).status, TableBuild::kParameters);
  }
}

TEST(WaterlevelDischargeTable, ChannelEndsWithCode17OnAnUndefinedRange) {
  // Lives outside the lambda so that its console text can still be read after the build has ended
  // with an error.
  OneReach fixture;
  EXPECT_EQ(ErrorCodeOf([&] { fixture.Build(WideChannel(1000.0, 1.0), TableRange{1.0, -100.0, 10.0, 1}); }), 17);
  const std::string console = fixture.console.str();
  EXPECT_NE(console.find("min. and max. specific discharge must be above 0"), std::string::npos) << console;
  EXPECT_NE(console.find("routing description of subbasin 1, entry 1 (code 2)"), std::string::npos) << console;
}

TEST(WaterlevelDischargeTable, StorageConstantsReadBackFromTheFactors) {
  // Inverts exp(-1/k) as k = -1 / ln(factor): ln gives -0.4, hence 2.5.
  EXPECT_NEAR(StorageConstantOfFactor(std::exp(-1.0 / 2.5)), 2.5, 1e-12);
  // ln(1) is 0 and would be a divisor, so this factor has a result of its own; factors of 0 and
  // below have no logarithm and give -9999.
  EXPECT_EQ(StorageConstantOfFactor(1.0), 0.0);
  EXPECT_EQ(StorageConstantOfFactor(0.0), -9999.0);
  EXPECT_EQ(StorageConstantOfFactor(-0.5), -9999.0);
}

TEST(DischargeDepth, ConvertsBothWays) {
  // 1 mm per 60-minute step over 1 km2 = 1000 m3 per 3600 s.
  EXPECT_NEAR(DepthToDischarge(1.0, 1.0, 60.0), 1000.0 / 3600.0, 1e-7);
  EXPECT_NEAR(DepthToDischarge(1.0, 1.0, 60.0), 0.2777778, 1e-7);
  EXPECT_NEAR(DischargeToDepth(0.2777778, 1.0, 60.0), 1.0, 1e-6);
  // There and back at a step other than an hour: 3.7 mm over 12.5 km2 are 46250 m3, in 900 s about
  // 51.4 m3/s.
  EXPECT_NEAR(DischargeToDepth(DepthToDischarge(3.7, 12.5, 15.0), 12.5, 15.0), 3.7, 1e-7);
  // 1 l/s/km2 = 3.6 m3 per hour over 1e6 m2 = 0.0036 mm per hour.
  EXPECT_NEAR(SpecificDischargeToDepth(1.0, 60.0), 0.0036, 1e-15);
  // A day has 24 times the depth of an hour: 24 * 0.0036 = 0.0864 mm.
  EXPECT_NEAR(SpecificDischargeToDepth(1.0, 1440.0), 0.0864, 1e-15);
  EXPECT_NEAR(DepthToSpecificDischarge(0.0036, 60.0), 1.0, 1e-6);
}

}  // namespace
}  // namespace tavrin::routing
