#include "framework/flow_travel_time_zones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/subbasin_runoff.h"
#include "soil/unsaturated_zone/unsaturated_zone_fixture.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

// Texts that are no module's, so that every text the builder writes is
// shown to be its caller's.
constexpr FlowTimeZoneTexts kCallerTexts{
    .heading = "Zones:\n",
    .withoutGrid = "no zones\n",
    .firstZoneEmpty = "FATAL: empty first zone of subbasin ",
    .logNotOpened = "WARNING: no log ",
    .noteNotWritten = "WARNING: no note in ",
};

// Hourly steps on a basin of 2 x 2 cells per subbasin row pair.
class FlowTimeZonesTest : public UnsaturatedZoneFixture {
 protected:
  void SetUp() override { SetUpSoilBasin(2, 2, {7, 7}, 3); }

  FlowTimeZoneGrids Grids(bool withFlowTimes) {
    FlowTimeZoneGrids g;
    g.zoneGrid = Named("zonegrid_soilmodel");
    g.zones = &zones_;
    g.flowTimes = withFlowTimes ? Named("flow_times") : nullptr;
    g.flowTimesFile = "ft.asc";
    g.nodata = kNodata;
    g.rows = rows_;
    g.columns = columns_;
    return g;
  }
  static FlowTimeZoneOptions Options(int subSteps = 1,
                                     FlowTimeValues values = FlowTimeValues::kSecondsConvertedInPlace) {
    FlowTimeZoneOptions o;
    o.stepMinutes = 60.0;
    o.subSteps = subSteps;
    o.substances = 1;
    o.values = values;
    o.texts = kCallerTexts;
    return o;
  }
  FlowTimeZones Build(bool withFlowTimes, int subSteps = 1) {
    return BuildFlowTimeZones(Grids(withFlowTimes), Options(subSteps), &log_, modelLog_);
  }
  void SetFlowTimes(std::vector<double> seconds) {
    Matrix& t = Named("flow_times") != nullptr ? *Named("flow_times") : Grid("flow_times", 0.0);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) t[i][j] = seconds[static_cast<std::size_t>((i - 1) * 2 + j - 1)];
  }
  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

  FlowTimeZoneLog modelLog_;
};

TEST_F(FlowTimeZonesTest, AFlowTimeOfOneStepIsZoneOneAndASecondMoreZoneTwo) {
  SetFlowTimes({3600, 3601, 7200, 10800});
  const FlowTimeZones z = Build(true);
  const Matrix& t = *Named("flow_times");
  EXPECT_EQ(t[1][1], 1.0);
  EXPECT_EQ(t[1][2], 2.0);
  EXPECT_EQ(t[2][1], 2.0);
  EXPECT_EQ(t[2][2], 3.0);
  ASSERT_EQ(z.maxzeit[1], 3);
  for (int s = 0; s <= 1; ++s) {
    for (const auto* arrays : {&z.zoneFZT_QD, &z.zoneFZT_QI}) {
      const FlowTimeZoneArray& a = (*arrays)[static_cast<std::size_t>(s)][1];
      ASSERT_EQ(a.size(), 4u);
      EXPECT_DOUBLE_EQ(a[1].rel, 0.25);
      EXPECT_DOUBLE_EQ(a[2].rel, 0.5);
      EXPECT_DOUBLE_EQ(a[3].rel, 0.25);
      EXPECT_EQ(a[3].zonenwert, 3.0);
    }
  }
  // The zone weights, cumulated towards the outlet, in both water arrays.
  for (const auto* arrays : {&z.zoneFZT_QD, &z.zoneFZT_QI}) {
    const FlowTimeZoneArray& a = (*arrays)[0][1];
    EXPECT_DOUBLE_EQ(a[1].RelCellSum, 4.0);
    EXPECT_DOUBLE_EQ(a[2].RelCellSum, 3.0);
    EXPECT_DOUBLE_EQ(a[3].RelCellSum, 1.0);
    for (const auto& r : a) {
      EXPECT_EQ(r.n, 0.0);
      EXPECT_EQ(r.sx, 0.0);
    }
  }
  EXPECT_EQ(modelLog_.text, "Zones:\nTG\t   7\t(  3\tZonen):\t0.250\t0.500\t0.250\n");
  EXPECT_FALSE(Logged("WARNING"));
}

// A step adds S sub-steps' worth of weight, so the preload is S times the weight.
TEST_F(FlowTimeZonesTest, ThePreloadCountsTheSubSteps) {
  SetFlowTimes({3600, 3601, 7200, 10800});
  const FlowTimeZones z = Build(true, 4);
  EXPECT_DOUBLE_EQ(z.zoneFZT_QD[0][1][2].RelCellSum, 12.0);
  EXPECT_DOUBLE_EQ(z.zoneFZT_QI[0][1][2].RelCellSum, 12.0);
  EXPECT_DOUBLE_EQ(z.zoneFZT_QD[0][1][2].rel, 0.5);
}

TEST_F(FlowTimeZonesTest, WithoutAGridEverySubbasinHasOneZone) {
  const FlowTimeZones z = Build(false);
  EXPECT_EQ(z.maxzeit[1], 1);
  EXPECT_EQ(z.zoneFZT_QD[1][1][1].rel, 1.0);
  EXPECT_EQ(z.zoneFZT_QI[0][1][1].rel, 1.0);
  EXPECT_EQ(z.zoneFZT_QD[0][1][1].RelCellSum, 0.0);
  EXPECT_EQ(modelLog_.text, "no zones\n");
}

// Cells without a valid flow time drain within the step; one warning counts them.
TEST_F(FlowTimeZonesTest, ZeroNodataAndNegativeFlowTimesGoToZoneOne) {
  SetFlowTimes({0, kNodata, -5, 7200});
  const FlowTimeZones z = Build(true);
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
  EXPECT_EQ(modelLog_.text, "Zones:\nTG\t   7\t(  3\tZonen):\t0.000\t0.000\t1.000\n");
  EXPECT_TRUE(Logged("empty first zone of subbasin 1 has no cells!"));
}

// The delay line holds at most 100000 steps: a longer flow time (or a step
// so short that an ordinary one becomes longer) ends with code 6 naming the
// first such cell, before any zone is allocated or a zone number overflows.
TEST_F(FlowTimeZonesTest, AFlowTimeBeyondTheLongestDelayLineEndsWithCode6) {
  struct Case {
    double seconds;
    double stepMinutes;
    int code;
    int zones;
    const char* message;
  };
  const Case cases[] = {
      {1e15, 60.0, 6, 0, "ft.asc: the flow time 1e+15 s at row 1, column 2 lasts more than 100000 time steps of 60"},
      {1e12, 60.0, 6, 0, "the flow time 1e+12 s at row 1, column 2"},
      {3600.0 * 100000 + 1, 60.0, 6, 0, "at row 1, column 2"},
      {3600.0 * 100000, 60.0, 0, 100000, nullptr},
      {3600.0, 1e-9, 6, 0, "the flow time 3600 s at row 1, column 1 lasts more than 100000 time steps of 1e-09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    console_.str("");
    modelLog_ = {};
    SetFlowTimes({3600, c.seconds, 7200, 7200});
    FlowTimeZoneOptions o = Options();
    o.stepMinutes = c.stepMinutes;
    FlowTimeZones z;
    EXPECT_EQ(ErrorCodeOf([&] { z = BuildFlowTimeZones(Grids(true), o, &log_, modelLog_); }), c.code);
    if (c.message != nullptr) {
      EXPECT_TRUE(Logged(c.message)) << console_.str();
    }
    if (c.code == 0) {
      EXPECT_EQ(z.maxzeit[1], c.zones);
    }
  }
}

// With surface routing the unglacierized runoff reaches zone 1 in its own
// step: only the glacier share is preloaded, in the cell's own zone.
TEST_F(FlowTimeZonesTest, WithSurfaceRoutingOnlyTheGlacierShareIsPreloaded) {
  SetFlowTimes({3600, 7200, 7200, 10800});
  Matrix& glacier = Grid("GlacierizedCells", 0.0);
  glacier[2][2] = 0.5;
  FlowTimeZoneGrids g = Grids(true);
  g.glacier = &glacier;
  FlowTimeZoneOptions o = Options(2);
  o.surfaceRoutingActive = true;
  const FlowTimeZones z = BuildFlowTimeZones(g, o, &log_, modelLog_);
  EXPECT_DOUBLE_EQ(z.zoneFZT_QD[0][1][3].RelCellSum, 1.0);  // S w g
  EXPECT_DOUBLE_EQ(z.zoneFZT_QD[0][1][2].RelCellSum, 1.0);
  EXPECT_DOUBLE_EQ(z.zoneFZT_QI[0][1][1].RelCellSum, 1.0);
  EXPECT_DOUBLE_EQ(z.zoneFZT_QD[0][1][2].rel, 0.5);  // the shares count whole cells
}

// A later builder reads the zone numbers the first one left, truncated, and
// leaves the grid as it is; values that give no zone go to zone 1.
TEST_F(FlowTimeZonesTest, ZoneNumbersAreReadTruncatedAndTheGridStays) {
  const struct {
    std::vector<double> values;
    std::vector<int> zones;  // of the four cells
    long long withoutZone;
  } cases[] = {
      {{1, 2.7, 2, 3}, {1, 2, 2, 3}, 0},
      {{1, 0.5, kNodata, 2}, {1, 1, 1, 2}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "second value " << c.values[1]);
    modelLog_ = {};
    SetFlowTimes(c.values);
    const FlowTimeZones z = BuildFlowTimeZones(Grids(true), Options(1, FlowTimeValues::kZoneNumbers), &log_, modelLog_);
    const Matrix& t = *Named("flow_times");
    std::vector<int> count(4, 0);
    for (int i = 1; i <= 2; ++i) {
      for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(t[i][j], c.values[static_cast<std::size_t>((i - 1) * 2 + j - 1)]);
        ++count[static_cast<std::size_t>(c.zones[static_cast<std::size_t>((i - 1) * 2 + j - 1)])];
      }
    }
    const int longest = *std::max_element(c.zones.begin(), c.zones.end());
    ASSERT_EQ(z.maxzeit[1], longest);
    for (int k = 1; k <= longest; ++k) {
      EXPECT_DOUBLE_EQ(z.zoneFZT_QD[0][1][static_cast<std::size_t>(k)].rel, count[static_cast<std::size_t>(k)] / 4.0)
          << k;
    }
    EXPECT_EQ(modelLog_.cellsWithoutFlowTime, c.withoutZone);
  }
}

// The model log receives the lines in mode "a"; a log that cannot be opened
// costs only the lines and gives the caller's WARNING.
TEST_F(FlowTimeZonesTest, TheModelLogIsAppendedOrItsWarningGiven) {
  TempDir dir;
  const std::string name = dir.Write("modell_0.log", "before\n");
  FlowTimeZoneLog lines;
  lines.text = "Zones:\nTG\n";
  AppendFlowTimeZoneLog(&log_, name, lines, kCallerTexts, true);
  EXPECT_EQ(ReadFile(name), "before\nZones:\nTG\n");

  const std::string missing = dir.File("no_such_folder/modell_0.log");
  AppendFlowTimeZoneLog(&log_, missing, lines, kCallerTexts, true);
  EXPECT_TRUE(Logged("no log " + missing));
  AppendFlowTimeZoneLog(&log_, missing, lines, kCallerTexts, false);
  EXPECT_TRUE(Logged("no note in " + missing + " could not be opened"));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace tavrin::test
