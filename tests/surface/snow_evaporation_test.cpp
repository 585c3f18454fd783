/*
 * Runs SnowEvaporationCells on one row of three cells and compares the grids afterwards with
 * values worked out by hand. The fixture allocates the matrices and puts their addresses into g_,
 * so a test sets cells, calls the function and reads the result from the same matrices. Method 8
 * spends the potential rates on the snow, while methods 5, 6, 7 and 11 clear the rates over snow.
 * Glacier and response-unit grids are allocated but stay unlinked until a test sets their
 * pointers.
 */
#include "surface/snow_evaporation_cells.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/memory_handling.h"
#include "support/error_code.h"

namespace tavrin::snow {
namespace {

constexpr double kNodata = -9999.0;

// One row of cells, one land-use layer.
class SnowEvaporationTest : public ::testing::Test {
 protected:
  static constexpr int kColumns = 3;

  SnowEvaporationTest() {
    for (Matrix* m : {&zones_, &landuse_, &transpiration0_, &transpiration1_, &interception0_, &interception1_,
                      &evaporation_, &snowEvaporation_, &solid_, &share_, &glacierEvaporation_, &glacierSolid_,
                      &units_, &masters_}) {
      *m = memory_.matrix(1, 1, 1, kColumns);
    }
    for (int j = 1; j <= kColumns; ++j) {
      zones_[1][j] = 1.0;
      landuse_[1][j] = 1.0;
      masters_[1][j] = 1.0;
    }
    g_.zoneGrid = &zones_;
    g_.rowSpans = &spans_;
    g_.rows = 1;
    g_.columns = kColumns;
    g_.nodata = kNodata;
    g_.layers = 1;
    // Entry 0 lies outside the one land-use layer, which is why landuse has a null there; layer 1
    // is the one the tests expect to be reduced.
    g_.potentialTranspiration = {&transpiration0_, &transpiration1_};
    g_.potentialInterception = {&interception0_, &interception1_};
    g_.potentialEvaporation = &evaporation_;
    g_.snowEvaporation = &snowEvaporation_;
    g_.landuse = {nullptr, &landuse_};
    g_.solidSnow = &solid_;
  }

  // Transpiration goes into both entries, so a reduction of entry 1 alone shows up as a difference
  // between them.
  void SetCell(int j, double snow, double transpiration, double evaporation) {
    solid_[1][j] = snow;
    transpiration1_[1][j] = transpiration;
    transpiration0_[1][j] = transpiration;
    interception1_[1][j] = 0.7;
    evaporation_[1][j] = evaporation;
  }

  memory_handling memory_;
  // Rows count from 1, so entry 0 is only a filler.
  std::vector<RowSpan> spans_{RowSpan{}, RowSpan{1, kColumns}};
  Matrix zones_, landuse_, transpiration0_, transpiration1_, interception0_, interception1_, evaporation_,
      snowEvaporation_, solid_, share_, glacierEvaporation_, glacierSolid_, units_, masters_;
  SnowEvaporationGrids g_;
};

TEST_F(SnowEvaporationTest, PotentialsAreSpentOnTheSnowFirst) {
  struct Case {
    double snow, transpiration, evaporation;
    double evaporated, snowAfter, transpirationAfter, evaporationAfter;
  };
  // Transpiration pays before evaporation. With 2 mm of snow and rates 3 and 1, the 2 mm come off
  // transpiration (3 - 2 = 1) and evaporation stays 1; with 5 mm both rates are used up and 5 - 4
  // = 1 mm remains.
  const std::vector<Case> cases = {
      {2.0, 3.0, 1.0, 2.0, 0.0, 1.0, 1.0},
      {5.0, 3.0, 1.0, 4.0, 1.0, 0.0, 0.0},
      {0.0, 3.0, 1.0, 0.0, 0.0, 3.0, 1.0},
  };
  for (const Case& c : cases) {
    SetCell(1, c.snow, c.transpiration, c.evaporation);
    // The snow-free case expects 0 here, so the old value must be overwritten even when nothing
    // evaporates.
    snowEvaporation_[1][1] = 9.0;  // a value of the step before
    SnowEvaporationCells(g_, 8, nullptr, nullptr, nullptr);
    EXPECT_EQ(snowEvaporation_[1][1], c.evaporated) << c.snow;
    EXPECT_EQ(solid_[1][1], c.snowAfter) << c.snow;
    EXPECT_EQ(transpiration1_[1][1], c.transpirationAfter) << c.snow;
    EXPECT_EQ(evaporation_[1][1], c.evaporationAfter) << c.snow;
    EXPECT_EQ(transpiration0_[1][1], c.transpiration);  // never reduced here
    EXPECT_EQ(interception1_[1][1], 0.7);
  }
}

TEST_F(SnowEvaporationTest, EnergyBalanceMethodsZeroThePotentialsOfSnowCoveredCells) {
  for (const int method : {5, 6, 7, 11}) {
    SetCell(1, 2.0, 3.0, 1.0);
    SetCell(2, 0.0, 3.0, 1.0);
    snowEvaporation_[1][1] = 0.0;
    SnowEvaporationCells(g_, method, nullptr, nullptr, nullptr);
    EXPECT_EQ(transpiration1_[1][1], 0.0) << method;
    EXPECT_EQ(evaporation_[1][1], 0.0) << method;
    EXPECT_EQ(solid_[1][1], 2.0) << method;
    EXPECT_EQ(snowEvaporation_[1][1], 0.0) << method;
    EXPECT_EQ(transpiration1_[1][2], 3.0) << method;  // no snow: unchanged
  }
}

TEST_F(SnowEvaporationTest, GlaciatedShareWorksOnTheRatesBeforeTheStep) {
  g_.glacierShare = &share_;
  g_.glacierSnowEvaporation = &glacierEvaporation_;
  g_.glacierSolidSnow = &glacierSolid_;
  SetCell(1, 2.0, 3.0, 1.0);
  share_[1][1] = 0.5;
  // Chosen between the 2 that the free part leaves of the rates (1 + 1) and the 4 they started
  // with, so losing all 3.5 proves that the rates before the reduction were used.
  glacierSolid_[1][1] = 3.5;
  SetCell(2, 2.0, 3.0, 1.0);
  share_[1][2] = 1.0;  // fully glaciated: the free snow and the potentials stay
  glacierSolid_[1][2] = 1.0;
  SnowEvaporationCells(g_, 8, nullptr, nullptr, nullptr);
  EXPECT_EQ(snowEvaporation_[1][1], 2.0);
  EXPECT_EQ(glacierEvaporation_[1][1], 3.5);  // 3 + 0.5 of the original rates, not weighted
  EXPECT_EQ(glacierSolid_[1][1], 0.0);
  EXPECT_EQ(transpiration1_[1][1], 1.0);
  EXPECT_EQ(solid_[1][2], 2.0);
  EXPECT_EQ(transpiration1_[1][2], 3.0);
  EXPECT_EQ(evaporation_[1][2], 1.0);
  EXPECT_EQ(glacierEvaporation_[1][2], 1.0);
  EXPECT_EQ(glacierSolid_[1][2], 0.0);

  // Glacier share without linked glacier snow grids: that share is skipped.
  g_.glacierSnowEvaporation = nullptr;
  g_.glacierSolidSnow = nullptr;
  SetCell(2, 2.0, 3.0, 1.0);
  SnowEvaporationCells(g_, 8, nullptr, nullptr, nullptr);
  EXPECT_EQ(solid_[1][2], 2.0);
}

TEST_F(SnowEvaporationTest, ResponseUnitCellsCopyTheirMasterAndAnUnknownUnitEndsWith76) {
  HruList units;
  units.units = {HruRecord{}, HruRecord{1, "a", 1, 1}};
  g_.responseUnits = true;
  g_.hruUnits = &units_;
  g_.hruMasters = &masters_;
  g_.hrus = &units;
  SetCell(1, 2.0, 3.0, 1.0);
  // Computed by itself this cell would lose 1 mm and keep 6; the values expected below are those
  // of cell 1, its master.
  SetCell(2, 7.0, 0.5, 0.5);
  masters_[1][2] = kNodata;
  units_[1][2] = 1.0;
  masters_[1][3] = 1.0;
  SnowEvaporationCells(g_, 8, nullptr, nullptr, nullptr);
  EXPECT_EQ(solid_[1][2], 0.0);
  EXPECT_EQ(snowEvaporation_[1][2], 2.0);
  EXPECT_EQ(transpiration1_[1][2], 1.0);
  EXPECT_EQ(interception1_[1][2], 0.7);

  // The unit list has no unit 5, so the lookup has to stop with the error code.
  units_[1][2] = 5.0;
  EXPECT_EQ(test::ErrorCodeOf([&] { SnowEvaporationCells(g_, 8, nullptr, nullptr, nullptr); }), 76);
}

TEST_F(SnowEvaporationTest, WithoutTheSnowModelNothingHappens) {
  // The null pointer is what switches the pass off; solid_ itself still receives snow from
  // SetCell.
  g_.solidSnow = nullptr;
  SetCell(1, 2.0, 3.0, 1.0);
  SnowEvaporationCells(g_, 8, nullptr, nullptr, nullptr);
  EXPECT_EQ(transpiration1_[1][1], 3.0);
  EXPECT_EQ(snowEvaporation_[1][1], 0.0);
}

}  // namespace
}  // namespace tavrin::snow
