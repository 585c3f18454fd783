// A channel whose outlet is a lake: built with the lake switch on, the
// lake linked to its grids in the registry, its level written to the
// ponding, and several routing steps in which the lake's own balance
// closes and its release becomes the outlet's flow.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "channel_fixture.h"
#include "framework/control_file.h"
#include "framework/discharge_depth.h"
#include "framework/grid_registry.h"
#include "framework/memory_handling.h"
#include "framework/sub_model_fixture.h"
#include "support/error_code.h"

namespace tavrin::test {
namespace {

constexpr double kNodata = -9999.0;
constexpr double kDt = 1440.0;

// Subbasins 1 (columns 1-2) and 2 (columns 3-4) on 3 x 4 cells of 50 m;
// lake 1 on the four cells of rows 1-2 in subbasin 1, DEMs off the
// table's levels, top 10.5 m. Channel 1 routes reach 2 into the outlet of
// subbasin 1, where the lake is.
class ChannelLakeTest : public ::testing::Test {
 protected:
  ChannelLakeTest() : cwd_(logged_.dir.Path()) {
    const auto grid = [&](const std::string& name, double value) -> Matrix& {
      return RegisterFilledTestGrid(registry_, memory_, grids_, 3, 4, name, value);
    };
    Matrix& codes = grid("lake_codes", kNodata);
    ponding_ = &grid("ponding_storage", 0.0);
    Matrix& maxPonding = grid("max_ponding_storage", 0.0);
    Matrix& zones = grid("zonegrid_soilmodel", 1.0);
    Matrix& dem = grid("[elevation_model]", 12.0);
    grid("real_transpiration1", 0.0);
    grid("precipitation", 0.0);
    const double dems[2][2] = {{10.0, 10.013}, {10.021, 10.04}};
    for (int i = 1; i <= 3; ++i) {
      for (int j = 3; j <= 4; ++j) zones[i][j] = 2.0;
    }
    for (int i = 1; i <= 2; ++i) {
      for (int j = 1; j <= 2; ++j) {
        codes[i][j] = 1.0;
        dem[i][j] = dems[i - 1][j - 1];
        maxPonding[i][j] = (10.5 - dem[i][j]) * 1000.0;
      }
    }
    areas_.fraction = {2.0, 0.5, 0.5};
    areas_.codeToIndex = {0, 1, 2};
    // Releases 0.05 m3/s at 5000 m3.
    logged_.dir.Write("rules.txt", "[abstraction_rule_reservoir_1]\n2\n0 0\n5000 0.05\n\n\n\n");
  }

  std::unique_ptr<routingclass> Build(int& error) {
    routing::RoutingChannelSettings s;
    s.subbasins = 2;
    s.dt = kDt;
    s.tgArea = 1.0;
    s.tributaries = 1;
    s.reservoirs = 1;
    s.tgCode = 1;
    s.cellsize = 50.0;
    s.nodata = kNodata;
    s.lakeSwitch = 1;
    s.registry = &registry_;
    s.rows = 3;
    s.columns = 4;
    s.rowSpans = {RowSpan{}, RowSpan{1, 4}, RowSpan{1, 4}, RowSpan{1, 4}};
    s.outputDirectory = logged_.dir.File("");
    return std::make_unique<routingclass>(error, &logged_.log, s, areas_);
  }

  TableRange range_;
  LoggedTest logged_;
  ScopedWorkingDirectory cwd_;
  GridRegistry registry_;
  memory_handling memory_;
  std::deque<Matrix> grids_;
  Matrix* ponding_ = nullptr;
  routing::SubbasinAreas areas_{2, 2};
};

TEST_F(ChannelLakeTest, TheLakeAtTheOutletClosesItsBalanceStepByStep) {
  int error = -1;
  std::unique_ptr<routingclass> channel = Build(error);
  ASSERT_EQ(error, 0);
  routing::ReachParameters reach = WideChannel(100.0, 0.01);
  reach.area = 1.0;
  channel->BuildWQTables(1, 2, {}, 1, 0, reach, range_.minSpecificDischarge, range_.maxSpecificDischarge,
                         range_.tableSteps);
  ControlFile control;
  ASSERT_TRUE(control.Open(logged_.dir.File("rules.txt")));
  routing::DescriptionStream stream("TG 1 A=1 F=1 OL 2 SP 1 file = lake.txt V0 = 3000 C0 = 0 0 0 0 0 0 0 0 0");
  channel->SetSpeicherParams(control, 2, stream, 1);
  channel->PrepareReservoirs(control, 2001, 5, 1, 24);
  channel->CheckBasinArea();
  routing::RoutingFlows flows(0, 2, 1);
  channel->AllocateFlowArrays(flows, nullptr);
  channel->InitialiseCascades();

  const SP_class& lake = channel->Reservoir(1);
  ASSERT_TRUE(lake.IsLake());
  const auto ponded = [&] {
    double v = 0.0;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 4; ++j) v += (*ponding_)[i][j] / 1000.0 * 2500.0;
    return v;
  };
  EXPECT_NEAR(ponded(), 3000.0, 1e-9);
  EXPECT_NE(ReadFile(logged_.dir.File("W_V_Table_01.dat")).find("waterlevel-volume-table lake 1\n"), std::string::npos);
  EXPECT_EQ(lake.AsLake().CellCount(), 4);

  double inflow = 0.0, outflow = 0.0;
  const double start = lake.Volume();
  for (int day = 1; day <= 6; ++day) {
    flows.runoff[0][2] = day <= 3 ? 4.0 : 0.5;  // [mm per day over 1 km2]
    flows.runoff[0][1] = 1.0;
    flows.CopyToSubintervals();
    channel->RouteTimeStep(2001, 5, day, 24);
    EXPECT_NEAR(lake.Term(routing::kErr), 0.0, 1e-9) << day;
    EXPECT_NEAR(ponded(), lake.Volume(), 1e-9) << day;
    // The release is the outlet's flow.
    EXPECT_NEAR(flows.runoff[0][1], DischargeToDepth(lake.Release(), channel->TgArea(), kDt), 1e-12) << day;
    inflow += lake.Term(routing::kQin);
    outflow += lake.Term(routing::kQout);
  }
  EXPECT_GT(inflow, 0.0);
  EXPECT_NEAR(lake.Volume() - start, inflow - outflow, 1e-8);
  channel->FlushElementOutputs();
  const std::string rows = ReadFile(logged_.dir.File("lake.txt"));
  EXPECT_NE(rows.find("\n2001\t 5\t 6\t24\t"), std::string::npos) << rows;
  channel->ReleaseMemory();
}

// A lake needs its grids: a registry without "lake_codes" fails the
// channel with 33.
TEST_F(ChannelLakeTest, AMissingLakeGridFailsTheChannelWith33) {
  registry_[1].internalName = "not_lake_codes";
  int error = -1;
  Build(error);
  EXPECT_EQ(error, 33);
  EXPECT_NE(logged_.console.str().find("lake_codes not found in memory"), std::string::npos);
}

}  // namespace
}  // namespace tavrin::test
