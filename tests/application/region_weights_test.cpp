#include "application/region_weights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/grid_test_object.h"
#include "support/control_file_reader_test.h"

namespace tavrin::test {
namespace {

constexpr double kNo = -9999.0;

// One row of cells of 100 m, every cell of the zone grid valid unless the
// test says otherwise; the grids of as many regions as the case has.
class RegionWeightsTest : public GridObjectTest {
 protected:
  void Generate(int ncols, int nrows, const std::vector<double>& regions, int regionCount, double distance,
                std::vector<double> zones = {}) {
    geometry_.ncols = ncols;
    geometry_.nrows = nrows;
    if (zones.empty()) zones.assign(regions.size(), 1.0);
    zone_ = GridOf(object_, geometry_, zones);
    regions_ = GridOf(object_, geometry_, regions);
    spans_.assign(static_cast<std::size_t>(nrows) + 1, RowSpan{});
    for (int i = 1; i <= nrows; ++i) {
      for (int j = 1; j <= ncols; ++j) {
        if (zone_[i][j] == nodata_) continue;
        if (spans_[i].first == 0) spans_[i].first = j;
        spans_[i].last = j;
      }
    }
    for (Matrix* grid : {&w1_, &r2_, &w2_, &r3_, &w3_}) *grid = object_.matrix(1, nrows, 1, ncols);
    RegionWeightGrids grids{&regions_, &w1_, nullptr, nullptr, nullptr, nullptr};
    if (regionCount >= 2) grids.regions2 = &r2_, grids.weights2 = &w2_;
    if (regionCount >= 3) grids.regions3 = &r3_, grids.weights3 = &w3_;
    console_.str("");
    GenerateRegionWeights(&log_, zone_, spans_, ncols, nrows, nodata_, 100.0, regionCount, distance, grids);
  }

  // The weights of every valid cell add up to 1.
  void ExpectWeightsSumToOne(int regionCount) {
    for (int i = 1; i <= geometry_.nrows; ++i) {
      for (int j = 1; j <= geometry_.ncols; ++j) {
        if (zone_[i][j] == nodata_) continue;
        double sum = w1_[i][j];
        if (regionCount >= 2) sum += w2_[i][j];
        if (regionCount >= 3) sum += w3_[i][j];
        EXPECT_NEAR(sum, 1.0, 1e-12) << i << "," << j;
      }
    }
  }

  double nodata_ = kNo;
  Matrix zone_, regions_, w1_, r2_, w2_, r3_, w3_;
  std::vector<RowSpan> spans_;
};

TEST_F(RegionWeightsTest, OneRegionGivesTheOwnRegionTheWholeWeight) {
  Generate(4, 1, {1, 1, 1, 1}, 1, 300.0);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(w1_[1][j], 1.0) << j;
  EXPECT_EQ(console_.str(), "generating region weight grids\n.\n");
}

TEST_F(RegionWeightsTest, TwoRegionsShareTheWeightByTheDistanceToTheForeignCell) {
  // Transition distance 300 m = 3 cells; the regions meet between columns 5 and 6.
  Generate(8, 1, {1, 1, 1, 1, 1, 2, 2, 2}, 2, 300.0);
  struct Expected {
    int column;
    double weight1;
    double region2;
  };
  // Own weight L / (2 * 3) + 0.5 for a nearest foreign cell L cells away.
  const Expected expected[] = {
      {1, 1.0, 0.0},            // none within 3 cells
      {2, 1.0, 0.0},            // none within 3 cells
      {3, 1.0, 2.0},            // 3 cells: 3/6 + 0.5
      {4, 2.0 / 6 + 0.5, 2.0},  // 2 cells
      {5, 1.0 / 6 + 0.5, 2.0},  // 1 cell
      {6, 1.0 / 6 + 0.5, 1.0}, {7, 2.0 / 6 + 0.5, 1.0}, {8, 1.0, 1.0},
  };
  for (const Expected& e : expected) {
    EXPECT_DOUBLE_EQ(w1_[1][e.column], e.weight1) << e.column;
    EXPECT_DOUBLE_EQ(w2_[1][e.column], 1.0 - e.weight1) << e.column;
    EXPECT_EQ(r2_[1][e.column], e.region2) << e.column;
  }
  EXPECT_NEAR(w1_[1][5], 0.667, 0.001);
  ExpectWeightsSumToOne(2);
}

TEST_F(RegionWeightsTest, TheSearchCoversADiscOfTheTransitionDistance) {
  // Region 2 only in the north-west corner of 5 x 5 cells; m = 3 cells.
  std::vector<double> regions(25, 1.0);
  regions[0] = 2.0;
  Generate(5, 5, regions, 2, 300.0);
  EXPECT_DOUBLE_EQ(w1_[3][3], 2.0 / 6 + 0.5);  // distance sqrt(8) = 2.83: 2 whole cells
  EXPECT_DOUBLE_EQ(w1_[2][3], 2.0 / 6 + 0.5);  // sqrt(5) = 2.24
  EXPECT_DOUBLE_EQ(w1_[1][4], 1.0);            // exactly 3 cells: on the disc
  EXPECT_EQ(r2_[1][4], 2.0);
  EXPECT_DOUBLE_EQ(w1_[3][4], 1.0);  // sqrt(13) = 3.6: outside the disc
  EXPECT_EQ(r2_[3][4], 0.0);
  EXPECT_DOUBLE_EQ(w1_[1][1], 1.0 / 6 + 0.5);  // the corner sees region 1 next door
  EXPECT_EQ(r2_[1][1], 1.0);
  EXPECT_EQ(console_.str(), "generating region weight grids\n.....\n");
  ExpectWeightsSumToOne(2);
}

TEST_F(RegionWeightsTest, ThreeRegionsBlendTwoForeignRegionsByTheirDistances) {
  // Column 4 of region 1: region 2 lies 3 cells west, region 3 2 cells east.
  // m = 3, E = 3, F = 2: a = 1, own = 1, r2 = 1/6, r3 = 1/5, s = 1,
  // c = 0.5 cos(pi/6) = 0.4330127, t = (0.9 - c) / 6 = 0.0778312,
  // h = (0.9221688, 0.0888355, 0.1221688), sum 1.1331731.
  Generate(8, 1, {2, 1, 1, 1, 1, 3, 3, 3}, 3, 300.0);
  EXPECT_EQ(r2_[1][4], 2.0);
  EXPECT_EQ(r3_[1][4], 3.0);
  EXPECT_NEAR(w1_[1][4], 0.813793, 1e-6);
  EXPECT_NEAR(w2_[1][4], 0.078395, 1e-6);
  EXPECT_NEAR(w3_[1][4], 0.107811, 1e-6);
  ExpectWeightsSumToOne(3);
}

TEST_F(RegionWeightsTest, ForeignCellsAtTheTransitionDistanceTakeTheUnitOwnWeight) {
  // E = F = m = 3: a = 0 becomes own = 1 and a = 1; r2 = r3 = 1/6,
  // h = (0.9221688, 0.0888355, 0.0888355), sum 1.0998398.
  Generate(7, 1, {2, 1, 1, 1, 1, 1, 3}, 3, 300.0);
  EXPECT_NEAR(w1_[1][4], 0.838457, 1e-6);
  EXPECT_NEAR(w2_[1][4], 0.080771, 1e-6);
  EXPECT_NEAR(w3_[1][4], 0.080771, 1e-6);
  ExpectWeightsSumToOne(3);
}

TEST_F(RegionWeightsTest, WithOneForeignRegionFoundTheThirdWeightIsZero) {
  Generate(8, 1, {1, 1, 1, 1, 1, 2, 2, 3}, 3, 300.0);
  // Column 4 sees only region 2 (2 cells away); column 1 sees none.
  EXPECT_DOUBLE_EQ(w1_[1][4], 2.0 / 6 + 0.5);
  EXPECT_DOUBLE_EQ(w2_[1][4], 1.0 - (2.0 / 6 + 0.5));
  EXPECT_EQ(w3_[1][4], 0.0);
  EXPECT_EQ(r3_[1][4], 0.0);
  EXPECT_EQ(w1_[1][1], 1.0);
  EXPECT_EQ(w2_[1][1], 0.0);
  EXPECT_EQ(r2_[1][1], 0.0);
  ExpectWeightsSumToOne(3);
}

TEST_F(RegionWeightsTest, ATransitionDistanceOfZeroOrBelowFindsNoForeignCell) {
  for (double distance : {0.0, -50.0}) {
    Generate(4, 1, {1, 2, 1, 2}, 2, distance);
    for (int j = 1; j <= 4; ++j) {
      EXPECT_EQ(w1_[1][j], 1.0) << distance;
      EXPECT_EQ(w2_[1][j], 0.0) << distance;
      EXPECT_EQ(r2_[1][j], 0.0) << distance;
    }
  }
}

TEST_F(RegionWeightsTest, CellsOutsideTheZoneGridAreNodata) {
  // Row 1: a hole at column 2 inside the span; row 2 lies outside the domain.
  Generate(3, 2, {1, 1, 2, 1, 2, 2}, 3, 300.0, {1, kNo, 1, kNo, kNo, kNo});
  for (const Matrix* grid : {&regions_, &w1_, &r2_, &w2_, &r3_, &w3_}) EXPECT_EQ((*grid)[1][2], kNo);
  // Outside the spans as well, in every grid.
  for (int j = 1; j <= 3; ++j) {
    for (const Matrix* grid : {&regions_, &w1_, &r2_, &w2_, &r3_, &w3_}) EXPECT_EQ((*grid)[2][j], kNo) << j;
  }
  // The hole holds no region: column 1 finds region 2 two cells east.
  EXPECT_DOUBLE_EQ(w1_[1][1], 2.0 / 6 + 0.5);
  EXPECT_EQ(r2_[1][1], 2.0);
}

TEST_F(RegionWeightsTest, APositiveNodataValueLeavesTheCodesBelowItValid) {
  nodata_ = 99999.0;
  Generate(4, 1, {1, 1, 2, 2}, 2, 300.0, {1, 99999.0, 1, 1});
  EXPECT_EQ(regions_[1][1], 1.0);
  EXPECT_DOUBLE_EQ(w1_[1][1], 2.0 / 6 + 0.5);  // column 2 holds no region
  EXPECT_EQ(r2_[1][1], 2.0);
  EXPECT_DOUBLE_EQ(w1_[1][3], 2.0 / 6 + 0.5);
  EXPECT_EQ(r2_[1][3], 1.0);
  for (const Matrix* grid : {&regions_, &w1_, &r2_, &w2_}) EXPECT_EQ((*grid)[1][2], 99999.0);
}

TEST_F(RegionWeightsTest, AWideTransitionDistanceStaysInsideTheGrid) {
  Generate(4, 1, {1, 1, 2, 2}, 2, 1e300);
  // m is huge: every foreign cell is near compared to m, so x = 0.5 + tiny.
  for (int j = 1; j <= 4; ++j) EXPECT_NEAR(w1_[1][j], 0.5, 1e-12) << j;
}

class TransitionDistanceTest : public TableReaderTest {};

TEST_F(TransitionDistanceTest, ReadsTheDistanceAndReplacesNonPositiveOnes) {
  struct Case {
    std::string value;
    double distance;
  };
  for (const Case& c : {Case{"250.5", 250.5}, Case{"0", 0.01}, Case{"-3", 0.01}}) {
    TableReaderObject owner =
        Open("[zone_grid]\nzones.asc\n[region_transition_distance]\n" + c.value + " transition distance\n");
    EXPECT_EQ(ReadTransitionDistance(owner, owner.File()), c.distance) << c.value;
  }
}

TEST_F(TransitionDistanceTest, MissingOrUnreadableDistanceIsAControlFileError) {
  const std::string valueError =
      "error in control file, transition distance (if or if not using a region grid) ; not found!\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"[zone_grid]\nzones.asc\n", "error in control file, [region_transition_distance]; (EOF)not found!\n"},
      {"[region_transition_distance]\nwide\n", "--> In .\n  Next line in Tavrin control file: \nwide\n" + valueError},
      // Not finite: no number, as for every value of the control file.
      {"[region_transition_distance]\nnan\n", "--> In .\n  Next line in Tavrin control file: \nnan\n" + valueError},
      {"[region_transition_distance]\n-inf\n", "--> In .\n  Next line in Tavrin control file: \n-inf\n" + valueError},
  };
  for (const Case& c : cases) {
    ExpectFailure(
        [&](const std::string& text) {
          TableReaderObject owner = Open(text);
          ReadTransitionDistance(owner, owner.File());
        },
        c.text, 17, c.message);
  }
}

}  // namespace
}  // namespace tavrin::test
