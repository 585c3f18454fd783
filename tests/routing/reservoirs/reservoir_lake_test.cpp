#include "routing/reservoirs/reservoir_lake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "lake_fixture.h"

namespace tavrin::test {
namespace {

class ReservoirLakeTest : public LakeFixture {
 protected:
  // Four cells of 10 m in a row. On the table's levels: DEMs 0, 0.01,
  // 0.03, 0.02; off them: 0, 0.004, 0.013, 0.027. Top 0.05 m either way.
  void FourCells(bool onLevels) {
    MakeGrid(1, 4, 10.0);
    const std::vector<double> dems =
        onLevels ? std::vector<double>{0.0, 0.01, 0.03, 0.02} : std::vector<double>{0.0, 0.004, 0.013, 0.027};
    for (int j = 1; j <= 4; ++j) LakeCell(1, j, dems[static_cast<std::size_t>(j - 1)], 0.05);
  }
};

// The exact level writes ponding that holds the volume on any DEMs, and
// the lake reads the same volume and concentrations back. Where every DEM
// lies on a table level the table's interpolated level fills the cells the
// same; off them it holds less than the volume.
TEST_F(ReservoirLakeTest, TheLevelWrittenToThePondingHoldsTheVolume) {
  for (const bool onLevels : {true, false}) {
    FourCells(onLevels);
    routing::Lake lake = MakeLake();
    ASSERT_EQ(lake.Table().Entries(), 6) << onLevels;
    for (const double v : {0.3, 2.0, 7.0, 11.6, 15.6, 25.0}) {
      const std::vector<double> state{v, 2.0, 3.0};
      lake.SetLevel(v, state);
      EXPECT_NEAR(PondedVolume(), v, 1e-12) << onLevels << " " << v;
      std::vector<double> back(3);
      lake.StateFromPonding(back);
      EXPECT_NEAR(back[0], v, 1e-12);
      EXPECT_NEAR(back[1], 2.0, 1e-12);
      EXPECT_NEAR(back[2], 3.0, 1e-12);
      if (onLevels) {
        EXPECT_NEAR(VolumeAtTableLevel(lake, v), v, 1e-12) << v;
      }
    }
    if (!onLevels) {
      EXPECT_NEAR(VolumeAtTableLevel(lake, 7.0), 6.87273, 1e-5);
    }
  }
}

// A lake whose cells nobody else touches, read and written step after
// step: with the table's level it drains by 0.127, 0.154, 0.187 and 0.203
// m3 in four steps, with the exact level it keeps its 7 m3.
TEST_F(ReservoirLakeTest, ARestingLakeOffTheTableLevelsKeepsItsVolume) {
  FourCells(false);
  routing::Lake lake = MakeLake();
  double asInterpolated = 7.0;
  const double losses[] = {0.127, 0.154, 0.187, 0.203};
  for (const double loss : losses) {
    const double next = VolumeAtTableLevel(lake, asInterpolated);
    EXPECT_NEAR(asInterpolated - next, loss, 0.0005);
    asInterpolated = next;
  }
  std::vector<double> state{7.0, 0.0, 0.0};
  for (int step = 0; step < 4; ++step) {
    lake.SetLevel(state[0], state);
    lake.StateFromPonding(state);
    EXPECT_NEAR(state[0], 7.0, 1e-12);
  }
}

// 100 mm of ponding at 1 mg/l: the amount form holds 100 mg/m2, the
// concentration form 1; both read back as 1 mg/l.
TEST_F(ReservoirLakeTest, ANonEvaporatingTracerIsHeldAsAnAmount) {
  MakeGrid(1, 1, 10.0);
  LakeCell(1, 1, 0.0, 0.5);
  routing::Lake lake = MakeLake();
  lake.SetLevel(10.0, std::vector<double>{10.0, 1.0, 1.0});
  EXPECT_NEAR(ponding_[1][1], 100.0, 1e-12);
  EXPECT_NEAR(Tracer(1, 1, 1), 100.0, 1e-12);
  EXPECT_NEAR(Tracer(2, 1, 1), 1.0, 1e-15);
  // The soil evaporates half the water: the amount stays, the ponding of
  // the non-evaporating tracer doubles its concentration.
  ponding_[1][1] = 50.0;
  std::vector<double> state(3);
  lake.StateFromPonding(state);
  EXPECT_NEAR(state[0], 5.0, 1e-12);
  EXPECT_NEAR(state[1], 2.0, 1e-12);
  EXPECT_NEAR(state[2], 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(routing::PondConcentration(true, 100.0, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(routing::PondStoredValue(true, 1.0, 100.0), 100.0);
  EXPECT_DOUBLE_EQ(routing::PondStoredValue(false, 1.0, 100.0), 1.0);
}

// A level at or below a cell's DEM leaves it dry and clears its tracers.
TEST_F(ReservoirLakeTest, ALevelAtOrBelowTheDemLeavesTheCellDryAndClean) {
  MakeGrid(1, 3, 10.0);
  LakeCell(1, 1, 0.0, 0.1);
  LakeCell(1, 2, 0.04, 0.1);
  LakeCell(1, 3, 0.02, 0.1);
  routing::Lake lake = MakeLake();
  for (int j = 1; j <= 3; ++j) {
    ponding_[1][j] = 7.0;
    Tracer(1, 1, j) = Tracer(2, 1, j) = 5.0;
  }
  // 2 m3 on 100 m2 stands at 0.02 m: only the lowest cell is wet.
  lake.SetLevel(2.0, std::vector<double>{2.0, 1.0, 1.0});
  EXPECT_NEAR(ponding_[1][1], 20.0, 1e-12);
  for (const int j : {2, 3}) {
    EXPECT_EQ(ponding_[1][j], 0.0) << j;
    EXPECT_EQ(Tracer(1, 1, j), 0.0) << j;
    EXPECT_EQ(Tracer(2, 1, j), 0.0) << j;
  }
  // No water: every cell dry.
  lake.SetLevel(0.0, std::vector<double>{0.0, 1.0, 1.0});
  EXPECT_EQ(PondedVolume(), 0.0);
  EXPECT_EQ(Tracer(1, 1, 1), 0.0);
}

// The faults of the lake's cells, each with its code and message.
TEST_F(ReservoirLakeTest, TheLakeBoxFaultsEndTheRunWithTheirCodes) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"no cell", [this] { LakeCell(1, 1, 0.0, 0.1, 2); }, 224,
       "Lake 1 of subbasin 1 has no cell with its code in lake_codes within the zone grid."},
      {"no cell within the zone grid",
       [this] {
         LakeCell(1, 1, 0.0, 0.1);
         zones_[1][1] = kNodata;
       },
       224, "has no cell with its code"},
      {"another subbasin",
       [this] {
         LakeCell(1, 1, 0.0, 0.1);
         LakeCell(2, 2, 0.0, 0.1);
         zones_[2][2] = 2.0;
       },
       224, "error in routing description or LAKE grid:\n Lake 1 must be located completely within subbasin 1."},
      {"a code outside the zone table",
       [this] {
         LakeCell(1, 1, 0.0, 0.1);
         zones_[1][1] = 77.0;
       },
       224, "must be located completely within subbasin 1."},
      {"tops differ",
       [this] {
         LakeCell(1, 1, 0.0, 0.1);
         LakeCell(2, 3, 0.0, 0.1111);
       },
       213,
       "Error in initialization for lake 1.All Cells for a lake must have the same Altitude value for DEM + MAXPOND\n"
       "Value at row 2, col 3 is 0.1111\nbut first value of dhm for this lake was 0.1\n"},
  };
  for (const Case& c : cases) {
    console_.str("");
    MakeGrid(3, 3, 10.0);
    c.setUp();
    EXPECT_EQ(ErrorCodeOf([&] { MakeLake(); }), c.code) << c.name;
    EXPECT_TRUE(Logged(c.message)) << c.name << "\n" << Log();
  }
  // Tops within 0.01 m of the first are one level.
  MakeGrid(3, 3, 10.0);
  LakeCell(1, 1, 0.0, 0.1);
  LakeCell(2, 3, 0.0, 0.109);
  EXPECT_EQ(ErrorCodeOf([&] { MakeLake(); }), 0);
}

// Cells with the lake's code outside the zone grid belong to no pass: a
// nodata DEM there neither deepens the table nor gets ponding, and their
// ponding is no lake water.
TEST_F(ReservoirLakeTest, CellsOutsideTheZoneGridAreNoLakeCells) {
  MakeGrid(2, 3, 10.0);
  LakeCell(1, 1, 0.0, 0.05);
  LakeCell(2, 3, 0.02, 0.05);
  LakeCell(2, 2, kNodata, 0.05);  // inside the box of the two others
  zones_[2][2] = kNodata;
  ponding_[2][2] = 555.0;
  routing::Lake lake = MakeLake();
  EXPECT_EQ(lake.Table().Entries(), 6);
  EXPECT_EQ(lake.CellCount(), 2);
  lake.SetLevel(4.0, std::vector<double>{4.0, 0.0, 0.0});
  EXPECT_EQ(ponding_[2][2], 555.0);
  std::vector<double> state(3);
  lake.StateFromPonding(state);
  EXPECT_NEAR(state[0], 4.0, 1e-12);
  EXPECT_NEAR(lake.WettedArea(), 200.0, 1e-12);
  const routing::LakeBox box = lake.Box();
  EXPECT_EQ(box.firstRow, 1);
  EXPECT_EQ(box.lastRow, 2);
  EXPECT_EQ(box.firstColumn, 1);
  EXPECT_EQ(box.lastColumn, 3);
}

// A lake of depth 0 (DEM at its top) has a finite level for every volume.
TEST_F(ReservoirLakeTest, ALakeOfDepthZeroHasAFiniteLevel) {
  MakeGrid(1, 2, 10.0);
  LakeCell(1, 1, 3.0, 3.0);
  LakeCell(1, 2, 3.0, 3.0);
  routing::Lake lake = MakeLake();
  for (const double v : {0.0, 1.0, 50.0}) EXPECT_TRUE(std::isfinite(lake.VolumeToLevel(v))) << v;
  EXPECT_EQ(lake.VolumeToLevel(0.0), 3.0);
  lake.SetLevel(20.0, std::vector<double>{20.0, 0.0, 0.0});
  EXPECT_NEAR(ponding_[1][1], 100.0, 1e-12);
}

// Stored states: the first wet cell in row-major order gives the volume its
// level holds on the lake and the concentrations; no wet cell gives zeros.
TEST_F(ReservoirLakeTest, TheFirstWetCellGivesTheStoredState) {
  MakeGrid(2, 2, 10.0);
  LakeCell(1, 1, 0.04, 0.1);
  LakeCell(1, 2, 0.0, 0.1);
  LakeCell(2, 1, 0.01, 0.1);
  routing::Lake lake = MakeLake();
  std::vector<double> state{9.0, 9.0, 9.0};
  lake.StateOfFirstWetCell(state);
  EXPECT_EQ(state, (std::vector<double>{0.0, 0.0, 0.0}));
  ponding_[1][2] = 30.0;  // level 0.03 m
  Tracer(1, 1, 2) = 60.0;
  Tracer(2, 1, 2) = 4.0;
  ponding_[2][1] = 80.0;  // a later cell with another level does not count
  lake.StateOfFirstWetCell(state);
  EXPECT_NEAR(state[0], 100.0 * (0.03 + 0.02), 1e-12);
  EXPECT_NEAR(state[1], 2.0, 1e-12);
  EXPECT_NEAR(state[2], 4.0, 1e-15);
}

// The soil's fluxes through the wet cells: transpiration, water input, and
// the vertical flux, or the baseflow where there is none.
TEST_F(ReservoirLakeTest, TheStepFluxesCountTheWetCellsOnly) {
  MakeGrid(1, 3, 10.0);
  for (int j = 1; j <= 3; ++j) LakeCell(1, j, 0.0, 1.0);
  ponding_[1][1] = 10.0;
  ponding_[1][2] = 5.0;
  for (int j = 1; j <= 3; ++j) {
    transpiration_[1][j] = 2.0;
    input_[1][j] = 3.0;
    baseflow_[1][j] = 1e-8;
  }
  qDown_[1][1][0] = 2e-8;
  qDown_[1][2][0] = 1e-11;  // no flux: the baseflow goes
  const double s = 86400.0;
  routing::Lake lake = MakeLake();
  const routing::LakeFluxes f = lake.StepFluxes(s);
  EXPECT_NEAR(f.evapotranspiration, 2 * 2.0 * 100.0 / 1000.0, 1e-12);
  EXPECT_NEAR(f.precipitation, 2 * 3.0 * 100.0 / 1000.0, 1e-12);
  EXPECT_NEAR(f.ground, 2e-8 * 100.0 * s - 1e-8 * 100.0 * s, 1e-12);
  // Without q_down or baseflow nothing is booked for the ground.
  EXPECT_EQ(MakeLake(1, false).StepFluxes(s).ground, 0.0);
  EXPECT_NEAR(lake.WettedArea(), 200.0, 1e-12);
}

}  // namespace
}  // namespace tavrin::test
