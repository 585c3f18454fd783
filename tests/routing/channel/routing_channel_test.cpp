/*
 * Checks a channel from its set-up to its release: how subbasin areas become the weights of its
 * entries, which codes and messages failures end with, and what the table files contain. Entries
 * are built one by one first; the area check, the table files and the release then work on what
 * was built. Errors reach the tests as codes through ErrorCodeOf, or through the constructor's
 * error argument, and messages through the captured console. The table files go to the current
 * directory, so the tests that write them change into a temporary one.
 */
#include "routing/channel/routing_channel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "routing/channel/channel_fixture.h"
#include "support/allocation_failure.h"
#include "support/error_code.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

namespace tavrin {
namespace {

using test::ChainOfTwo;
using test::ErrorCodeOf;
using test::LoggedTest;
using test::OneReach;
using test::ReadFile;
using test::ScopedAllocationFailure;
using test::ScopedWorkingDirectory;
using test::TableRange;
using test::TempDir;
using test::WideChannel;

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The basin has 60 km2. The upstream channel joins subbasin 2 (12 km2) and its tributary 6 (18
// km2); the downstream one joins subbasin 1 (6 km2), the 30 km2 arriving through 2, and the group
// 3 to 5 (24 km2).
TEST(RoutingChannel, AreaWeightsOfAChain) {
  ChainOfTwo chain;
  // The upstream channel hands its whole catchment to the downstream one.
  EXPECT_DOUBLE_EQ(chain.areas.fraction[2], 0.5);
  // Weight 0 belongs to the outlet subbasin's own area and the weights from 1 on to the entries,
  // each relative to the area the channel drains: 12 / 30 and 18 / 30.
  EXPECT_NEAR(chain.upstream->AreaWeight(0), 0.2 / 0.5, 1e-15);
  EXPECT_NEAR(chain.upstream->AreaWeight(1), 0.3 / 0.5, 1e-15);
  EXPECT_DOUBLE_EQ(chain.areas.fraction[1], 1.0);
  // 6, 30 and 24 of 60 km2. The 0.5 relies on the upstream channel having already raised the share
  // of subbasin 2 from 0.2 to 0.5.
  EXPECT_NEAR(chain.downstream->AreaWeight(0), 0.1, 1e-15);
  EXPECT_NEAR(chain.downstream->AreaWeight(1), 0.5, 1e-15);
  EXPECT_NEAR(chain.downstream->AreaWeight(2), 0.4, 1e-15);
  // Both areas lay within 0.001 km2 of the zone grid's: no message.
  EXPECT_FALSE(Contains(chain.console.str(), "area in contr.file")) << chain.console.str();
  EXPECT_NEAR(chain.downstream->TgArea(), 60.0, 1e-12);
}

TEST(RoutingChannel, ZoneGridAreaReplacesAGivenAreaThatDiffers) {
  LoggedTest logged;
  routing::SubbasinAreas areas(3, 3);
  // The shares refer to 50 km2, while the settings give 48, which is far beyond the tolerance of
  // 0.001 km2.
  areas.fraction = {50.0, 0.2, 0.8, 0.0};
  areas.codeToIndex = {0, 1, 2, 3};
  routing::RoutingChannelSettings settings;
  settings.subbasins = 3;
  settings.tgArea = 48.0;
  settings.tgAreaFactor = 2.0;
  settings.tributaries = 2;
  settings.tgCode = 1;
  int error = -1;
  routingclass channel(error, &logged.log, settings, areas);
  ASSERT_EQ(error, 0);
  channel.BuildWQTables(1, 2, {}, 1, 0, WideChannel(100.0, 1.0), 1.0, 1000.0, 10.0);
  channel.BuildWQTables(2, 1, {}, 1, 0, WideChannel(100.0, 1.0), 1.0, 1000.0, 10.0);  // its own code
  channel.CheckBasinArea();
  // The entry names the channel's own outlet subbasin, whose area is already in weight 0; a weight
  // here would count it twice.
  EXPECT_EQ(channel.AreaWeight(2), 0.0);
  // The area factor multiplies the weights, giving 0.4 and 1.6, so they add up to 2 and not to 1.
  // The channel's area itself stays at the 50 km2 of the zone grid.
  EXPECT_NEAR(channel.AreaWeight(0), 0.2 * 2.0, 1e-15);
  EXPECT_NEAR(channel.AreaWeight(1), 0.8 * 2.0, 1e-15);
  EXPECT_DOUBLE_EQ(areas.factor[1], 2.0);
  EXPECT_DOUBLE_EQ(channel.TgArea(), 50.0);
  EXPECT_TRUE(
      Contains(logged.console.str(), "Basin 1: area in contr.file: 48 <-> zone-grid 50 (adjusted to the latter)"))
      << logged.console.str();
}

TEST(RoutingChannel, AllocationFailuresEndWithCode1) {
  {
    LoggedTest logged;
    routing::SubbasinAreas areas(2, 2);
    routing::RoutingChannelSettings settings;
    settings.subbasins = 2;
    settings.tributaries = 1;
    settings.tgCode = 1;
    // Starts at the success value, so the 1 expected below must have been set by the constructor.
    int error = 0;
    {
      // The argument is the number of allocations that still succeed, so here the very first one
      // fails. The inner block ends the failure before the checks, which need memory themselves.
      ScopedAllocationFailure none(0);
      routingclass channel(error, &logged.log, settings, areas);
    }
    EXPECT_EQ(error, 1);
    EXPECT_TRUE(Contains(logged.console.str(), "routing: memory allocation error 3 ")) << logged.console.str();
  }
  // Let one more allocation succeed each time until the channel is built:
  // the area table, the reach blocks and the cascade each fail once, with
  // code 1.
  std::string messages;
  for (int successes = 1;; ++successes) {
    // Each pass starts afresh, outside the failing scope, so only allocations made during Build
    // are counted.
    OneReach fixture;
    const int code = ErrorCodeOf([&] {
      ScopedAllocationFailure after(successes);
      fixture.Build(WideChannel(100.0, 1.0), TableRange{});
    });
    if (code == 0) break;
    ASSERT_EQ(code, 1) << fixture.console.str();
    // Ends the test if the build still fails after many allowed allocations, which would otherwise
    // loop forever.
    ASSERT_LT(successes, 20);
    messages += fixture.console.str();
  }
  // The consoles of all failed passes are added up. Two of the failures concern the flow arrays,
  // the reach blocks and the cascade.
  EXPECT_EQ(test::Count(messages, "error allocating memory for flow-arrays"), 2) << messages;
}

TEST(RoutingChannel, TableWithoutFiniteTravelTimeEndsWithCode17) {
  OneReach fixture;
  // An infinite length gives an infinite travel time at any velocity, so no delay in sub-intervals
  // can be derived from it.
  routing::ReachParameters reach = WideChannel(INFINITY, 1.0);
  EXPECT_EQ(ErrorCodeOf([&] { fixture.Build(reach, TableRange{}); }), 17);
  EXPECT_TRUE(Contains(fixture.console.str(), "entry 1 (code 2) in the routing description of subbasin 1"))
      << fixture.console.str();
}

// A channel to subbasin 1 with a tributary (code 2), a group (3 & 4 & 5) and
// an inflow (code 7), its tables written into a fresh working directory.
struct TableFiles : LoggedTest {
  routing::SubbasinAreas areas{5, 5};
  std::unique_ptr<routingclass> channel;

  // A test that needs the finished log file passes its own log, whose lifetime it controls;
  // otherwise the fixture's log is used.
  explicit TableFiles(DiagnosticLog* other = nullptr) {
    areas.fraction = {10.0, 0.2, 0.2, 0.2, 0.2, 0.2};
    areas.codeToIndex = {0, 1, 2, 3, 4, 5};
    routing::RoutingChannelSettings settings;
    settings.subbasins = 5;
    settings.tgArea = 10.0;
    settings.tributaries = 1;
    settings.groups = 1;
    settings.members = 2;
    settings.inflows = 1;
    settings.tgCode = 1;
    int error = -1;
    channel = std::make_unique<routingclass>(error, other != nullptr ? other : &log, settings, areas);
    // The ten values all differ, so two of them swapped on the way into the file's header would
    // show up in the comparison.
    const routing::ReachParameters reach{2.5, 10.0, 5.0, 50.0, 1.5, 30.0, 15.0, 0.0025, 1234.5, 4.0};
    const int members[] = {4, 5};
    // Ten steps between 5 and 500 l/s/km2 give a table of 11 rows, the number that the file's
    // header reports.
    channel->BuildWQTables(1, 2, {}, 2, 0, reach, 5.0, 500.0, 10.0);
    channel->BuildWQTables(2, 3, members, 2, 0, reach, 5.0, 500.0, 10.0);
    channel->OpenInflowFile(3, 7, routing::InflowMode::kConstant, "", 0, 1.5, 0, 0, 0, 0, 0);
    channel->BuildWQTables(3, 7, {}, 2, 0, reach, 5.0, 500.0, 10.0);
  }
};

TEST(RoutingChannel, WritesOneTableFilePerEntry) {
  TableFiles fixture;
  ScopedWorkingDirectory inside(fixture.dir.Path());
  fixture.channel->WriteWQTables();
  // The extension is the entry's code in three digits, for a group the code of its first subbasin.
  // Inflows have a different stem, so an inflow and a subbasin with the same code do not share a
  // file.
  const std::string tributary = ReadFile("wq_table.002");
  const std::string group = ReadFile("wq_table.003");
  const std::string inflow = ReadFile("wq_tabZL.007");
  EXPECT_EQ(tributary.rfind("waterlevel-discharge-table for the channel of subbasin 2 to the outlet of subbasin 1\n"
                            "input parameters from the control file:\n"
                            "------------------------------------------\n"
                            "storage constant mean channel [h] :    2.50\n"
                            "storage constant flood plain [h]  :   10.00\n"
                            "width of the mean channel [m]     :    5.00\n"
                            "width of flood plains  [m]        :   50.00\n"
                            "depth of mean channel  [m]        :    1.50\n"
                            "Manning-coef. mean chan[m^(1/3)/s]:   30.00\n"
                            "Manning-ceof. flood pl.[m^(1/3)/s]:   15.00\n"
                            "slope angle            [1/1]      :  0.0025\n"
                            "channel length         [m]        :  1234.5\n"
                            "catchment area         [km^2]     :    4.00\n"
                            "min. specific discharge[l/s/km^2] :     5.0\n"
                            "max. specific discharge[l/s/km^2] :   500.0\n"
                            "intervals for w-q-table[-]        :      11\n"
                            "sub-intervals (time)   [-]        :       2  \n",
                            0),
            0u)
      << tributary;
  // Row 1 by hand: 5 l/s/km2 over one hour is 18000 l on 1 km2, or 0.018 mm, and over 4 km2 it is
  // 20 l/s, or 0.02 m3/s. The last row has a hundred times as much, 1.800 mm and 2.00 m3/s.
  EXPECT_TRUE(Contains(tributary,
                       "-------------------------------------------------------------------------------\n"
                       "  #    q      q       Q     dm    df     v      vm     vf     t   delta   Qm/Q \n"
                       "     [mm]  l/s/km2 [m^3/s]  [m]   [m]   [m/s]  [m/s]  [m/s]  [h]  [Int]   [1/1]\n"
                       "-------------------------------------------------------------------------------\n"
                       "  1  0.018    5.0    0.02  "));
  EXPECT_TRUE(Contains(tributary, "\n 11  1.800  500.0    2.00  ")) << tributary;
  const routing::WaterlevelDischargeTable& table = fixture.channel->Table(1);
  // The count is right-aligned in seven columns, so a one-digit number has six blanks in front of
  // it.
  EXPECT_TRUE(Contains(tributary, "number of sub-channels            : " +
                                      std::string(7 - std::to_string(table.subchannels).size(), ' ') +
                                      std::to_string(table.subchannels) + "\n"));
  EXPECT_EQ(group.rfind(
                "waterlevel-discharge-table for the channel of subbasins 3, 4 and 5 to the outlet of subbasin 1\n", 0),
            0u)
      << group;
  EXPECT_EQ(inflow.rfind("waterlevel-discharge-table for the channel of inflow 7 to the outlet of subbasin 1\n", 0), 0u)
      << inflow;
}

TEST(RoutingChannel, TableFileThatCannotBeCreatedIsAWarning) {
  TempDir logDir;
  std::ostringstream console;
  {
    // Lives in the inner block so that the log is closed before its file is read at the end.
    DiagnosticLog log(logDir.File("diag.xml"), 4, console);
    TableFiles fixture(&log);
    ScopedWorkingDirectory inside(fixture.dir.Path());
    // A directory of that name makes the opening fail whatever rights the user running the test
    // has.
    std::filesystem::create_directory("wq_table.002");  // no file can take its name
    // The failure must neither end the run nor stop the loop over the entries; the files of the
    // two later entries are checked next.
    EXPECT_EQ(ErrorCodeOf([&] { fixture.channel->WriteWQTables(); }), 0);
    EXPECT_FALSE(ReadFile("wq_table.003").empty());
    EXPECT_FALSE(ReadFile("wq_tabZL.007").empty());
  }
  EXPECT_TRUE(Contains(console.str(), "error opening file wq_table.002 (check user rights or disk space)"))
      << console.str();
  const std::string xml = ReadFile(logDir.File("diag.xml"));
  EXPECT_TRUE(Contains(xml, "<line level=\"2\" description= \"error opening file wq_table.002")) << xml;
  EXPECT_FALSE(Contains(xml, "level=\"0\"")) << xml;
}

TEST(RoutingChannel, ReleaseLogsTheEntriesItFrees) {
  TableFiles fixture;
  fixture.channel->ReleaseMemory();
  EXPECT_TRUE(
      Contains(fixture.console.str(),
               " free memory TG 1, OL 1 (Subb. 2), OL 2 (Subb. 3, 4, 5), (only ZL's), --> ZLs... 7, Rest... ok\n"))
      << fixture.console.str();
}

TEST(RoutingChannel, MaxStorageElementsFoldsOverEntries) {
  TableFiles fixture;
  // Entry 2 was built from the same reach and range as entry 1, so its table cannot be larger and
  // is left out.
  const int largest = std::max({fixture.channel->Table(1).storageElements, fixture.channel->Table(3).storageElements});
  EXPECT_EQ(fixture.channel->MaxStorageElements(0), largest);
  // The argument is the maximum found so far, for instance over other channels, and must come back
  // unchanged when no entry exceeds it.
  EXPECT_EQ(fixture.channel->MaxStorageElements(largest + 5), largest + 5);
}

TEST(RoutingChannel, WeightedMeanOfAbsoluteWeights) {
  // The weight -3 counts as 3: (2 * 1 + 4 * 3) / (1 + 3) = 3.5.
  EXPECT_DOUBLE_EQ(routingclass::WeightedMean(2.0, 4.0, 1.0, -3.0), (2.0 + 12.0) / 4.0);
  // Weights that add up to nothing give 0 instead of a division by zero.
  EXPECT_EQ(routingclass::WeightedMean(2.0, 4.0, 0.0, 0.0), 0.0);
}

}  // namespace
}  // namespace tavrin
