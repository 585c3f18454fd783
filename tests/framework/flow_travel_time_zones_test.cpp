#include "framework/flow_travel_time_zones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/subbasin_runoff.h"
#include "soil/unsaturated_zone/unsaturated_zone_fixture.h"
#include "support/error_code.h"

namespace tavrin::test {
namespace {

// Hourly steps on a basin of 2 x 2 cells per subbasin row pair.
class FlowTimeZonesTest : public UnsaturatedZoneFixture {
 protected:
  void SetUp() override { SetUpSoilBasin(2, 2, {7, 7}, 3); }

  soil::FlowTimeZoneGrids Grids(bool withFlowTimes) {
    soil::FlowTimeZoneGrids g;
    g.zoneGrid = Named("zonegrid_soilmodel");
    g.zones = &zones_;
    g.flowTimes = withFlowTimes ? Named("flow_times") : nullptr;
    g.flowTimesFile = "ft.asc";
    g.nodata = kNodata;
    g.rows = rows_;
    g.columns = columns_;
    return g;
  }
  soil::FlowTimeZones Build(bool withFlowTimes, int subSteps = 1) {
    soil::FlowTimeZoneOptions o;
    o.stepMinutes = 60.0;
    o.subSteps = subSteps;
    o.substances = 1;
    return soil::BuildFlowTimeZones(Grids(withFlowTimes), o, &log_, modelLog_);
  }
  void SetFlowTimes(std::vector<double> seconds) {
    Matrix& t = Grid("flow_times", 0.0);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) t[i][j] = seconds[static_cast<std::size_t>((i - 1) * 2 + j - 1)];
  }
  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

  soil::FlowTimeZoneLog modelLog_;
};

TEST_F(FlowTimeZonesTest, AFlowTimeOfOneStepIsZoneOneAndASecondMoreZoneTwo) {
  SetFlowTimes({3600, 3601, 7200, 10800});
  const soil::FlowTimeZones z = Build(true);
  const Matrix& t = *Named("flow_times");
  EXPECT_EQ(t[1][1], 1.0);
  EXPECT_EQ(t[1][2], 2.0);
  EXPECT_EQ(t[2][1], 2.0);
  EXPECT_EQ(t[2][2], 3.0);
  ASSERT_EQ(z.maxzeit[1], 3);
  for (int s = 0; s <= 1; ++s) {
    for (const auto* arrays : {&z.zoneFZT_QD, &z.zoneFZT_QI}) {
      const soil::FlowTimeZoneArray& a = (*arrays)[static_cast<std::size_t>(s)][1];
      ASSERT_EQ(a.size(), 4u);
      EXPECT_DOUBLE_EQ(a[1].rel, 0.25);
      EXPECT_DOUBLE_EQ(a[2].rel, 0.5);
      EXPECT_DOUBLE_EQ(a[3].rel, 0.25);
      EXPECT_EQ(a[3].zonenwert, 3.0);
    }
  }
  // The zone weights, cumulated towards the outlet, in both water arrays.
  for (const auto* arrays : {&z.zoneFZT_QD, &z.zoneFZT_QI}) {
    const soil::FlowTimeZoneArray& a = (*arrays)[0][1];
    EXPECT_DOUBLE_EQ(a[1].RelCellSum, 4.0);
    EXPECT_DOUBLE_EQ(a[2].RelCellSum, 3.0);
    EXPECT_DOUBLE_EQ(a[3].RelCellSum, 1.0);
    for (const auto& r : a) {
      EXPECT_EQ(r.n, 0.0);
      EXPECT_EQ(r.sx, 0.0);
    }
  }
  EXPECT_EQ(modelLog_.text, "flow time distribution:\nTG\t   7\t(  3\tZonen):\t0.250\t0.500\t0.250\n");
  EXPECT_FALSE(Logged("WARNING"));
}

// A step adds S sub-steps' worth of weight, so the preload is S times the weight.
TEST_F(FlowTimeZonesTest, ThePreloadCountsTheSubSteps) {
  SetFlowTimes({3600, 3601, 7200, 10800});
  const soil::FlowTimeZones z = Build(true, 4);
  EXPECT_DOUBLE_EQ(z.zoneFZT_QD[0][1][2].RelCellSum, 12.0);
  EXPECT_DOUBLE_EQ(z.zoneFZT_QI[0][1][2].RelCellSum, 12.0);
  EXPECT_DOUBLE_EQ(z.zoneFZT_QD[0][1][2].rel, 0.5);
}

TEST_F(FlowTimeZonesTest, WithoutAGridEverySubbasinHasOneZone) {
  const soil::FlowTimeZones z = Build(false);
  EXPECT_EQ(z.maxzeit[1], 1);
  EXPECT_EQ(z.zoneFZT_QD[1][1][1].rel, 1.0);
  EXPECT_EQ(z.zoneFZT_QI[0][1][1].rel, 1.0);
  EXPECT_EQ(z.zoneFZT_QD[0][1][1].RelCellSum, 0.0);
  EXPECT_EQ(modelLog_.text,
            "flow time distribution will not be calculated since no flow time grid was provided\n");
}

// Cells without a valid flow time drain within the step; one warning counts them.
TEST_F(FlowTimeZonesTest, ZeroNodataAndNegativeFlowTimesGoToZoneOne) {
  SetFlowTimes({0, kNodata, -5, 7200});
  const soil::FlowTimeZones z = Build(true);
  const Matrix& t = *Named("flow_times");
  EXPECT_EQ(t[1][1], 1.0);
  EXPECT_EQ(t[1][2], 1.0);
  EXPECT_EQ(t[2][1], 1.0);
  EXPECT_EQ(t[2][2], 2.0);
  EXPECT_DOUBLE_EQ(z.zoneFZT_QD[0][1][1].rel, 0.75);
  EXPECT_DOUBLE_EQ(z.zoneFZT_QD[0][1][1].RelCellSum, 4.0);
  EXPECT_EQ(modelLog_.cellsWithoutFlowTime, 3);
  EXPECT_TRUE(Logged("3 cells in ft.asc have no valid flow travel time"));
}

TEST_F(FlowTimeZonesTest, ASubbasinWithoutValidFlowTimesEndsWithCode6) {
  SetFlowTimes({0, kNodata, -5, 0});
  EXPECT_EQ(ErrorCodeOf([&] { Build(true); }), 6);
  EXPECT_TRUE(Logged("all cells in ft.asc, subbasin 7 are NODATA!"));
}

TEST_F(FlowTimeZonesTest, AFirstZoneWithoutCellsEndsWithCode61) {
  SetFlowTimes({7201, 9000, 10000, 10800});
  EXPECT_EQ(ErrorCodeOf([&] { Build(true); }), 61);
  EXPECT_EQ(modelLog_.text, "flow time distribution:\nTG\t   7\t(  3\tZonen):\t0.000\t0.000\t1.000\n");
  EXPECT_TRUE(Logged("in flow-travel-time grid: the first time zone of subbasin 1 has no cells!"));
}

// With surface routing the unglacierized runoff reaches zone 1 in its own
// step: only the glacier share is preloaded, in the cell's own zone.
TEST_F(FlowTimeZonesTest, WithSurfaceRoutingOnlyTheGlacierShareIsPreloaded) {
  SetFlowTimes({3600, 7200, 7200, 10800});
  Matrix& glacier = Grid("GlacierizedCells", 0.0);
  glacier[2][2] = 0.5;
  soil::FlowTimeZoneGrids g = Grids(true);
  g.glacier = &glacier;
  soil::FlowTimeZoneOptions o;
  o.stepMinutes = 60.0;
  o.subSteps = 2;
  o.surfaceRoutingActive = true;
  const soil::FlowTimeZones z = soil::BuildFlowTimeZones(g, o, &log_, modelLog_);
  EXPECT_DOUBLE_EQ(z.zoneFZT_QD[0][1][3].RelCellSum, 1.0);  // S w g
  EXPECT_DOUBLE_EQ(z.zoneFZT_QD[0][1][2].RelCellSum, 1.0);
  EXPECT_DOUBLE_EQ(z.zoneFZT_QI[0][1][1].RelCellSum, 1.0);
  EXPECT_DOUBLE_EQ(z.zoneFZT_QD[0][1][2].rel, 0.5);  // the shares count whole cells
}

}  // namespace
}  // namespace tavrin::test
