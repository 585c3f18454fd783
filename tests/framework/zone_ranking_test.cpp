/*
 * Exercises RankZoneGrid, which turns a grid of zone codes into a table of distinct codes, and
 * pins down both the table and the way bad input ends the run. The fixture builds a small grid
 * from a flat list of values, runs the ranking with a log, and hands back the table or the error
 * code. Successful cases check that code, count, weight and area agree across entries, code map
 * and row spans. Failing cases compare the error code and the console text, so the console has to
 * be emptied before each run whose output is compared.
 */
#include "framework/zone_ranking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/grid_test_object.h"

namespace tavrin::test {
namespace {

constexpr double kNo = -9999.0;

class ZoneRankingTest : public GridObjectTest {
 protected:
  // Values are given row by row: the first four fill row 1. Without a weight grid a null pointer
  // is passed on, and every valid cell then weighs 1.
  ZoneTable Rank(const std::vector<double>& zones, const Matrix* weights = nullptr) {
    zoneGrid_ = GridOf(object_, geometry_, zones);
    return RankZoneGrid(&log_, zoneGrid_, weights, geometry_.ncols, geometry_.nrows, kNo, geometry_.cellsize,
                        "zones.asc", "defaults");
  }
  // Clearing the console first keeps text from an earlier run out of the comparison that follows;
  // the table itself is discarded.
  int FailureOf(const std::vector<double>& zones) {
    console_.str("");
    return ErrorCodeOf([&] { Rank(zones); });
  }
  Matrix zoneGrid_;
};

TEST_F(ZoneRankingTest, RanksCodesInAscendingOrderWithTheirMapAndAreas) {
  // 4 x 3 cells of 100 m; only the first row lies in the domain.
  const ZoneTable table = Rank({7, 3, 7, 12, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo});

  EXPECT_EQ(console_.str(), "ranking zones from zones.asc for defaults\n");
  ASSERT_EQ(table.zoneCount, 3);
  EXPECT_EQ(table.largestCode, 12);
  // Zones sit at 1..zoneCount and entry 0 holds the total area, hence 3 + 1 elements.
  ASSERT_EQ(table.entries.size(), 4u);
  const double codes[] = {0, 3, 7, 12};
  const double counts[] = {0, 1, 2, 1};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(table.entries[n].code, codes[n]) << n;
    EXPECT_EQ(table.entries[n].cellCount, counts[n]) << n;
    EXPECT_EQ(table.entries[n].weightSum, counts[n]) << n;
    EXPECT_EQ(table.entries[n].secondWeightSum, counts[n]) << n;
    EXPECT_DOUBLE_EQ(table.entries[n].areaFraction, counts[n] / 4.0) << n;
  }
  // Entry 0: 4 cells of 100 m x 100 m = 0.04 km2.
  EXPECT_DOUBLE_EQ(table.entries[0].areaFraction, 0.04);
  EXPECT_EQ(table.entries[0].weightSum, 0.0);
  EXPECT_EQ(table.entries[0].cellCount, 0.0);

  // Indexed directly by code, so the size is largestCode + 1 = 13. Position 0 means the code does
  // not occur, which is unambiguous because zones start at 1.
  ASSERT_EQ(table.codeToPosition.size(), 13u);
  for (int code = 0; code <= 12; ++code) {
    const int expected = code == 3 ? 1 : code == 7 ? 2 : code == 12 ? 3 : 0;
    EXPECT_EQ(table.codeToPosition[code], expected) << code;
  }
}

TEST_F(ZoneRankingTest, RowSpansRunFromFirstToLastValidColumn) {
  const ZoneTable table = Rank({kNo, 2.7, kNo, 2, kNo, kNo, kNo, kNo, 5, kNo, kNo, kNo});

  ASSERT_EQ(table.rowSpans.size(), 4u);
  EXPECT_EQ(table.rowSpans[1].first, 2);
  EXPECT_EQ(table.rowSpans[1].last, 4);
  // A row without valid cells gets last < first, so a loop from first to last does nothing.
  EXPECT_EQ(table.rowSpans[2].first, 0);
  EXPECT_EQ(table.rowSpans[2].last, -1);
  EXPECT_EQ(table.rowSpans[3].first, 1);
  EXPECT_EQ(table.rowSpans[3].last, 1);
  // 2.7 counts under code 2; the gap inside the span is not counted.
  ASSERT_EQ(table.zoneCount, 2);
  EXPECT_EQ(table.entries[1].code, 2.0);
  EXPECT_EQ(table.entries[1].cellCount, 2.0);
  EXPECT_EQ(table.entries[2].code, 5.0);
  EXPECT_EQ(table.entries[2].cellCount, 1.0);
}

TEST_F(ZoneRankingTest, CodesAtTheEdgesOfTheRangeAreValid) {
  // -0.5 and 32767.9 have the integer parts 0 and 32767.
  const ZoneTable table = Rank({-0.5, 32767.9, 0, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo});
  // Truncation toward zero merges -0.5 with the real 0, leaving two zones from three cells.
  ASSERT_EQ(table.zoneCount, 2);
  EXPECT_EQ(table.largestCode, 32767);
  EXPECT_EQ(table.entries[1].code, 0.0);
  EXPECT_EQ(table.entries[1].cellCount, 2.0);
  EXPECT_EQ(table.entries[2].code, 32767.0);
  EXPECT_EQ(table.codeToPosition.size(), 32768u);
  EXPECT_EQ(table.codeToPosition[32767], 2);
}

TEST_F(ZoneRankingTest, WeightGridGivesRealWeightSumsAndAreas) {
  const std::vector<double> zones = {1, 1, 2, 2, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo};
  const Matrix weights = GridOf(object_, geometry_, {0.5, 0.25, 1.0, 0.75});
  const ZoneTable table = Rank(zones, &weights);

  ASSERT_EQ(table.zoneCount, 2);
  // Zone 1: 0.5 + 0.25 = 0.75, zone 2: 1.75; total 2.5 (not truncated to 2).
  EXPECT_DOUBLE_EQ(table.entries[1].weightSum, 0.75);
  EXPECT_DOUBLE_EQ(table.entries[1].secondWeightSum, 0.75);
  EXPECT_DOUBLE_EQ(table.entries[2].weightSum, 1.75);
  // The count stays a number of cells even when weights are given; only sums and areas follow the
  // weights.
  EXPECT_EQ(table.entries[1].cellCount, 2.0);
  // Share of the total weight: 0.75 / 2.5 = 0.3 and 1.75 / 2.5 = 0.7.
  EXPECT_DOUBLE_EQ(table.entries[1].areaFraction, 0.3);
  EXPECT_DOUBLE_EQ(table.entries[2].areaFraction, 0.7);
  // 2.5 x 100 m x 100 m = 0.025 km2.
  EXPECT_DOUBLE_EQ(table.entries[0].areaFraction, 0.025);
}

TEST_F(ZoneRankingTest, InvalidGridsEndTheRunWithTheirCodeAndMessage) {
  const std::string invalidCode = "invalid zone code in zones.asc!\n (codes has to be between 0 and 32767)!\n";
  const std::string allNodata = "all cells in the zone grid zones.asc are NODATA!\n";
  const std::string header = "ranking zones from zones.asc for defaults\n";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> zones;
    int code;
    std::string message;
  };
  // -1 and 32768 are the nearest whole numbers outside the range. NaN and both infinities must be
  // rejected as codes too, not taken for nodata.
  const std::vector<Case> cases = {
      {{1, -1}, 3, invalidCode}, {{1, 32768}, 3, invalidCode}, {{1, nan}, 3, invalidCode},
      {{inf}, 3, invalidCode},   {{-inf}, 3, invalidCode},     {std::vector<double>(12, kNo), 7, allNodata},
  };
  for (const Case& c : cases) {
    std::vector<double> zones = c.zones;
    // Short lists are padded with nodata to the full 4 x 3 cells.
    zones.resize(12, kNo);
    EXPECT_EQ(FailureOf(zones), c.code) << c.message;
    EXPECT_EQ(console_.str(), header + c.message);
  }
}

// Both cells are valid, but 0.5 - 0.5 = 0 leaves no total to divide by, so the run ends as for a
// grid without valid cells.
TEST_F(ZoneRankingTest, ZeroTotalWeightEndsTheRunWithCode7) {
  const Matrix weights = GridOf(object_, geometry_, {0.5, -0.5});
  console_.str("");
  EXPECT_EQ(ErrorCodeOf([&] { Rank({1, 2, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo}, &weights); }), 7);
  EXPECT_TRUE(Logged("all cells in the zone grid zones.asc are NODATA!"));
}

TEST_F(ZoneRankingTest, AtMost16000DistinctZones) {
  const int ncols = 16001;
  Matrix zones = object_.matrix(1, 1, 1, ncols);
  // Codes 0..16000 are all distinct, one more than the limit.
  for (int j = 1; j <= ncols; ++j) zones[1][j] = j - 1;
  console_.str("");
  EXPECT_EQ(ErrorCodeOf([&] { RankZoneGrid(&log_, zones, nullptr, ncols, 1, kNo, 100.0, "many.asc", "defaults"); }), 4);
  EXPECT_EQ(console_.str(), "ranking zones from many.asc for defaults\ntoo much zones in many.asc, (max. 16000)!\n");

  // The 16001st cell repeats a code: 16000 zones are accepted.
  zones[1][ncols] = 5;
  const ZoneTable table = RankZoneGrid(&log_, zones, nullptr, ncols, 1, kNo, 100.0, "many.asc", "defaults");
  EXPECT_EQ(table.zoneCount, 16000);
  EXPECT_EQ(table.largestCode, 15999);
  // Codes 0..15999 have no gaps, so each position is code + 1: code 5 is at 6, counted twice, and
  // 15999 is at 16000.
  EXPECT_EQ(table.entries[6].code, 5.0);
  EXPECT_EQ(table.entries[6].cellCount, 2.0);
  EXPECT_EQ(table.codeToPosition[15999], 16000);
}

}  // namespace
}  // namespace tavrin::test
