/*
 * Tests RankZones, which looks up the grid registered as zonegrid_soilmodel, gives each zone code
 * a position and sums cells and weights per zone. The fixture registers small grids by name for it
 * to find. Cell weights are taken when a sub-model is built, so a weight grid has to be registered
 * through an earlier instance. Bad codes, a grid of nodata and a missing grid each end with their
 * own error code.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/sub_model_fixture.h"
#include "support/error_code.h"

namespace tavrin {
namespace {

constexpr double kNodata = -9999.0;

class SecondZoneGrid : public test::SubModelBaseTest {
 protected:
  SecondZoneGrid() {
    settings_.cellsize = 100.0;
    settings_.nodata = kNodata;
    WriteSection("1 flow control parameter for \n60 time interval for \n");
  }

  // Registers the 2 x 2 grid (row by row) under the name in records from 1 on.
  void Register(test::TestSubModel& model, const char* name, std::vector<double> values, std::vector<Matrix>& keep) {
    // The registry gets the address of the element stored here. Callers reserve room in the vector
    // first, because a reallocation would move the matrices and leave earlier records pointing at
    // freed memory.
    keep.push_back(model.matrix(1, 2, 1, 2));
    Matrix& grid = keep.back();
    // k counts the cells row by row from 0 and the matrix from 1: k = 2 gives row 2 / 2 + 1 = 2
    // and column 2 % 2 + 1 = 1.
    for (int k = 0; k < 4; ++k) grid[k / 2 + 1][k % 2 + 1] = values[static_cast<std::size_t>(k)];
    model.RegisterGrid(registry_.FirstFreeRecord(), std::string(name) + ".asc", &grid, nullptr, 1, name, 0);
  }

  std::vector<Matrix> grids_ = std::vector<Matrix>();
};

TEST_F(SecondZoneGrid, ZonesAreRankedWithWeightsSummedAsReals) {
  grids_.reserve(4);
  test::TestSubModel probe = Build();
  Register(probe, "RelCellArea", {0.5, 1, 1, 1}, grids_);
  Register(probe, "zonegrid_soilmodel", {5, 0, 5, kNodata}, grids_);
  test::TestSubModel model = Build();  // takes the cell weights at construction
  const Matrix* grid = nullptr;
  ZoneTable zones;
  model.RankZones(grid, zones);
  EXPECT_EQ(grid, &grids_[1]);
  // Codes 0 and 5 occur, so 0 is a zone like any other and takes position 1. Zone 5 has the cells
  // of weight 0.5 and 1, together 1.5 of 2.5, hence the share 0.6.
  ASSERT_EQ(zones.zoneCount, 2);
  EXPECT_EQ(zones.largestCode, 5);
  EXPECT_EQ(zones.codeToPosition[5], 2);
  EXPECT_EQ(zones.entries[1].code, 0.0);
  EXPECT_EQ(zones.entries[2].code, 5.0);
  EXPECT_EQ(zones.entries[2].cellCount, 2.0);
  EXPECT_DOUBLE_EQ(zones.entries[2].weightSum, 1.5);
  // Total 2.5, not truncated to 2.
  EXPECT_DOUBLE_EQ(zones.entries[1].areaFraction, 0.4);
  EXPECT_DOUBLE_EQ(zones.entries[2].areaFraction, 0.6);
  // In entry 0 this field holds an area, not a share: 2.5 * 100 * 100 / 1e6 = 0.025.
  EXPECT_DOUBLE_EQ(zones.entries[0].areaFraction, 2.5 * 100 * 100 / 1e6);
  EXPECT_NE(Console().find("ranking zones from zonegrid_soilmodel.asc for snow_model\n"), std::string::npos);
}

TEST_F(SecondZoneGrid, ACellWhoseCodeWasNeverRegisteredCountsForNoZone) {
  grids_.reserve(2);
  test::TestSubModel model = Build();
  // 2.6 registers code 3 (rounded) but is counted as 2 (truncated).
  Register(model, "zonegrid_soilmodel", {2.6, 3, 3, 3}, grids_);
  const Matrix* grid = nullptr;
  ZoneTable zones;
  model.RankZones(grid, zones);
  ASSERT_EQ(zones.zoneCount, 1);
  // The zone keeps the unrounded value of the cell that registered it first.
  EXPECT_EQ(zones.entries[1].code, 2.6);
  EXPECT_EQ(zones.entries[1].cellCount, 3.0);
  // The cell left over must not slip into entry 0 either.
  EXPECT_EQ(zones.entries[0].cellCount, 0.0);
}

TEST_F(SecondZoneGrid, InvalidGridsEndTheRun) {
  struct Case {
    std::vector<double> values;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{1, -1, 1, 1}, 3, "wrong zone index in zonegrid_soilmodel.asc!\n Zones have to range from 0 to 32767!"},
      {{1, 32768, 1, 1}, 3, "wrong zone index in zonegrid_soilmodel.asc!"},
      {{kNodata, kNodata, kNodata, kNodata}, 7, "all cells in zonegrid_soilmodel.asc are NODATA!"},
  };
  for (const Case& c : cases) {
    // The records point into grids_, so they go first; a fresh registry also keeps the previous
    // case's grid from being found by name.
    registry_ = GridRegistry();
    grids_.clear();
    grids_.reserve(1);
    test::TestSubModel model = Build();
    Register(model, "zonegrid_soilmodel", c.values, grids_);
    const Matrix* grid = nullptr;
    ZoneTable zones;
    console_.str("");
    EXPECT_EQ(test::ErrorCodeOf([&] { model.RankZones(grid, zones); }), c.code);
    EXPECT_NE(Console().find(c.message), std::string::npos) << Console();
  }
  // With no grid registered at all, the lookup itself fails.
  registry_ = GridRegistry();
  test::TestSubModel model = Build();
  const Matrix* grid = nullptr;
  ZoneTable zones;
  EXPECT_EQ(test::ErrorCodeOf([&] { model.RankZones(grid, zones); }), 33);
}

}  // namespace
}  // namespace tavrin
