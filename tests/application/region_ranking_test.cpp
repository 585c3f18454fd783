/*
 * Checks how a region grid is turned into a table of regions with their cell counts and centroids.
 * The tests on small grids go through Rank, which builds both matrices from plain value lists and
 * passes them to RankRegionGrid. The limit test fills a single long row itself and calls
 * RankRegionGrid directly. Failing runs are judged by their error code and by the whole console
 * text.
 */
#include "application/region_ranking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/grid_test_object.h"

namespace tavrin::test {
namespace {

constexpr double kNo = -9999.0;

class RegionRankingTest : public GridObjectTest {
 protected:
  // Both lists run row by row. With 4 columns the tenth value is cell (3, 2), the one left out in
  // the centroid test.
  RegionTable Rank(const std::vector<double>& zones, const std::vector<double>& regions) {
    zoneGrid_ = GridOf(object_, geometry_, zones);
    regionGrid_ = GridOf(object_, geometry_, regions);
    return RankRegionGrid(&log_, zoneGrid_, regionGrid_, geometry_.ncols, geometry_.nrows, kNo, "regions.asc",
                          "defaults");
  }
  Matrix zoneGrid_;
  Matrix regionGrid_;
};

TEST_F(RegionRankingTest, RanksRegionsWithTheirCentroids) {
  // The cell (3, 2) lies outside the zone grid: its region value is ignored.
  const RegionTable table = Rank({1, 1, 1, 1, 1, 1, 1, 1, 1, kNo, 1, 1},  //
                                 {5, 5, 2, 2, 5, 5, 2, 2, 5, 0, 2, 2});

  EXPECT_EQ(console_.str(), "ranking regions from regions.asc for defaults\n");
  ASSERT_EQ(table.regionCount, 2);
  EXPECT_EQ(table.largestCode, 5);
  // The table is indexed by the code itself, so it needs 5 + 1 = 6 elements. Position 0 means that
  // a code does not occur, as for 3, so the entries of the two regions start at 1.
  ASSERT_EQ(table.codeToPosition.size(), 6u);
  EXPECT_EQ(table.codeToPosition[2], 1);
  EXPECT_EQ(table.codeToPosition[5], 2);
  EXPECT_EQ(table.codeToPosition[3], 0);
  ASSERT_EQ(table.entries.size(), 3u);
  struct Expected {
    double cellCount, rowReal, columnReal;
    int row, column;
  };
  const Expected expected[] = {
      {},
      // Region 2: cells (1,3) (1,4) (2,3) (2,4) (3,3) (3,4): mean row 2, mean column 3.5.
      {6.0, 2.0, 3.5, 2, 3},
      // Region 5: cells (1,1) (1,2) (2,1) (2,2) (3,1): mean row 9/5, mean column 7/5.
      {5.0, 1.8, 1.4, 1, 1},
  };
  for (int n = 1; n <= 2; ++n) {
    const RegionEntry& entry = table.entries[n];
    EXPECT_EQ(entry.cellCount, expected[n].cellCount) << n;
    EXPECT_DOUBLE_EQ(entry.centroidRowReal, expected[n].rowReal) << n;
    EXPECT_DOUBLE_EQ(entry.centroidColumnReal, expected[n].columnReal) << n;
    // The whole-number centroid is the mean cut off, not rounded: 1.8 gives row 1 and 3.5 gives
    // column 3.
    EXPECT_EQ(entry.centroidRow, expected[n].row) << n;
    EXPECT_EQ(entry.centroidColumn, expected[n].column) << n;
  }
}

TEST_F(RegionRankingTest, RegionCodesOutsideTheirRangeEndTheRunWithCode3) {
  const std::string message =
      "ranking regions from regions.asc for defaults\n"
      "invalid region code in regions.asc!\n (codes has to be between 1 and 32767)!\n\n";
  // The zone grid is valid everywhere here, so even the nodata value counts as a bad code. 0.9 and
  // 32768 lie just outside the two limits.
  for (double bad : {kNo, 0.0, 0.9, -3.0, 32768.0}) {
    std::vector<double> regions(12, 1.0);
    regions[5] = bad;
    // The console text adds up over the runs and has to be emptied for a comparison of the whole
    // message.
    console_.str("");
    EXPECT_EQ(ErrorCodeOf([&] { Rank(std::vector<double>(12, 1.0), regions); }), 3) << bad;
    EXPECT_EQ(console_.str(), message) << bad;
  }
}

TEST_F(RegionRankingTest, AtMost30Regions) {
  const int ncols = 31;
  Matrix zones = object_.matrix(1, 1, 1, ncols);
  Matrix regions = object_.matrix(1, 1, 1, ncols);
  for (int j = 1; j <= ncols; ++j) {
    zones[1][j] = 1;
    regions[1][j] = j;
  }
  console_.str("");
  EXPECT_EQ(ErrorCodeOf([&] { RankRegionGrid(&log_, zones, regions, ncols, 1, kNo, "r.asc", "defaults"); }), 4);
  EXPECT_EQ(console_.str(), "ranking regions from r.asc for defaults\ntoo much zones in r.asc, (max. 30)!\n\n");

  // Outside the zone grid the 31st code does not count.
  zones[1][ncols] = kNo;
  const RegionTable table = RankRegionGrid(&log_, zones, regions, ncols, 1, kNo, "r.asc", "defaults");
  EXPECT_EQ(table.regionCount, 30);
  EXPECT_EQ(table.largestCode, 30);
  EXPECT_EQ(table.codeToPosition[30], 30);
  EXPECT_EQ(table.entries[30].centroidColumn, 30);
}

}  // namespace
}  // namespace tavrin::test
