/*
 * Checks how a routing channel takes in an external or constant inflow: text files of dated hourly
 * rows are written to a temporary directory, opened by the channel and read step by step. The
 * discharge ends up in the runoff array as a depth over the inflow's area, which the fixture
 * converts back to m3/s for comparison. Opening comes before building the tables, and allocating
 * the flow arrays comes before reading a step. Failing cases are judged by their error code and by
 * the console text of the log.
 */
#include "routing/channel/channel_inflows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "routing/channel/channel_fixture.h"
#include "support/error_code.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::LoggedTest;
using test::WideChannel;

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// A channel to subbasin 1 whose only entry is inflow 3 over 36 km2.
struct OneInflow : LoggedTest {
  static constexpr int kCode = 3;
  // With two subbasins, inflow 3 lands at index 2 + 3 = 5; the flow arrays are sized with the same
  // number so that this element exists.
  static constexpr int kIndex = 2 + kCode;  // after the two subbasins
  static constexpr double kArea = 36.0;

  routing::SubbasinAreas areas{2, 2};
  routing::RoutingFlows flows;
  // Declared after the areas and flows, and so destroyed before them and before the log in the
  // base, to which the channel was given a pointer.
  std::unique_ptr<routingclass> channel;

  explicit OneInflow(int tracers) : flows(tracers, kIndex, 1) {
    areas.fraction = {40.0, 1.0, 0.0};
    areas.codeToIndex = {0, 1, 2};
    routing::RoutingChannelSettings settings;
    settings.subbasins = 2;
    settings.tgArea = 40.0;
    settings.inflows = 1;
    settings.tgCode = 1;
    settings.tracers = tracers;
    int error = -1;
    channel = std::make_unique<routingclass>(error, &log, settings, areas);
  }
  // Writes the text as an inflow file (start 1.1.1984 0 h) and builds the table.
  void Open(const std::string& text, int startRow, int column) {
    const std::string name = dir.Write("inflow.txt", text);
    // The 0.0 stands where a constant inflow passes its discharge; here the values come from the
    // file.
    channel->OpenInflowFile(1, kCode, routing::InflowMode::kExternal, name, startRow, 0.0, column, 1984, 1, 1, 0);
    routing::ReachParameters reach = WideChannel(10.0, 0.01);
    reach.area = kArea;
    channel->BuildWQTables(1, kCode, {}, 1, 0, reach, 1.0, 1000.0, 10.0);
    // From here on the runoff array holds the first discharge of the file, before a step has been
    // read.
    channel->AllocateFlowArrays(flows, nullptr);
  }
  // The discharge [m3/s] the runoff array holds for the inflow.
  double Discharge() const { return flows.runoff[0][kIndex] / 0.06 / 60.0 * kArea; }
};

// Discharge [m3/s] of each step read, from the model start on.
struct InflowCase {
  const char* name;
  std::string text;
  // Counted from 1 with header lines included. The search for the start date begins here and goes
  // forward, so the row may lie before that date.
  int startRow;
  // Counted from 1; the year, month, day and hour take the first four, so 5 is the first that can
  // hold a discharge.
  int column;
  std::vector<double> discharges;
};

// In the header case, row 4 is the model start: two header lines and one row of 1983 precede it.
// In the case starting at row 2, two rows of 1983 are passed over before 2.0 is found. The value
// -9999 yields a discharge of 0.
const InflowCase kInflowCases[] = {
    {"TwoDigitYears", "84 1 1 0 5.0\n84 1 1 1 6.0\n84 1 1 2 7.0\n", 1, 5, {5.0, 6.0, 7.0}},
    {"FourDigitYears", "1984 1 1 0 5.0\n1984 1 1 1 6.0\n", 1, 5, {5.0, 6.0}},
    {"HeaderLinesCountInTheStartRow",
     "inflow of the pass\nyear m d h q\n1983 12 31 23 1.0\n1984 1 1 0 2.0\n1984 1 1 1 3.0\n",
     4,
     5,
     {2.0, 3.0}},
    {"StartRowBeforeTheStartDate", "q\n1983 12 31 22 1.0\n1983 12 31 23 1.5\n1984 1 1 0 2.0\n", 2, 5, {2.0}},
    {"MissingValueIsNoInflow", "1984 1 1 0 -9999\n1984 1 1 1 4.0\n", 1, 5, {0.0, 4.0}},
    {"LaterColumn", "1984 1 1 0 9.0 5.0\n1984 1 1 1 9.0 6.0\n", 1, 6, {5.0, 6.0}},
};

class InflowFiles : public ::testing::TestWithParam<InflowCase> {};

TEST_P(InflowFiles, StayInStepWithTheModelClock) {
  const InflowCase& c = GetParam();
  OneInflow fixture(0);
  fixture.Open(c.text, c.startRow, c.column);
  EXPECT_NEAR(fixture.Discharge(), c.discharges[0], 1e-12);  // the set-up value
  for (std::size_t step = 0; step < c.discharges.size(); ++step) {
    // The step number serves as the hour, so the rows of a case must be hourly from 0 h and stay
    // within one day. Step 0 must give the set-up value again, not the second row.
    fixture.channel->ReadInflowStep(fixture.flows, 1984, 1, 1, static_cast<int>(step));
    EXPECT_NEAR(fixture.Discharge(), c.discharges[step], 1e-12) << step;
  }
  // One step past the data.
  const int hour = static_cast<int>(c.discharges.size());
  EXPECT_EQ(ErrorCodeOf([&] { fixture.channel->ReadInflowStep(fixture.flows, 1984, 1, 1, hour); }), 39);
  EXPECT_TRUE(Contains(fixture.console.str(), " (or from its buffer) for inflow 3\nreached end of file!"))
      << fixture.console.str();
}

INSTANTIATE_TEST_SUITE_P(ChannelInflows, InflowFiles, ::testing::ValuesIn(kInflowCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct InflowFailure {
  const char* name;
  std::string text;  // empty: no file
  int startRow;
  int column;
  int tracers;
  int code;
  std::string message;
};

// The search does not go back: with start row 2 the matching row 1 is missed, and a file beginning
// at 1 h cannot serve a start at 0 h. Two tracers from column 5 need columns 5 to 7, but that row
// has six. Column 4 is the hour and is refused.
const InflowFailure kInflowFailures[] = {
    {"NoFile", "", 1, 5, 0, 37, "error opening "},
    {"StartRowBeyondTheData", "h\n1984 1 1 0 1.0\n1984 1 1 1 1.0\n", 9, 5, 0, 38, " for row 9\nactual reached row: "},
    {"FirstRowLaterThanTheStart", "1984 1 1 1 1.0\n1984 1 1 2 1.0\n", 1, 5, 0, 38, "starting date 1.1.1984, 0. h in "},
    {"StartRowAfterTheStartDate", "1984 1 1 0 1.0\n1984 1 1 1 1.0\n", 2, 5, 0, 38, "(search started at row 2)"},
    {"TooFewColumnsForTheTracers", "1984 1 1 0 1.0 2.0\n", 1, 5, 2, 38,
     " for reading ZL[1] and the follwoing 2 tracer values starting from column 5"},
    {"ColumnOfADateField", "1984 1 1 0 1.0\n", 1, 4, 0, 38, "there is not the required number of columns in "},
};

class InflowFileFailures : public ::testing::TestWithParam<InflowFailure> {};

TEST_P(InflowFileFailures, EndTheRunWithTheirCode) {
  const InflowFailure& c = GetParam();
  OneInflow fixture(c.tracers);
  const std::string name = c.text.empty() ? fixture.dir.File("absent.txt") : fixture.dir.Write("inflow.txt", c.text);
  // Opening alone must fail, so no tables or flow arrays are built first.
  EXPECT_EQ(ErrorCodeOf([&] {
              fixture.channel->OpenInflowFile(1, OneInflow::kCode, routing::InflowMode::kExternal, name, c.startRow,
                                              0.0, c.column, 1984, 1, 1, 0);
            }),
            c.code);
  EXPECT_TRUE(Contains(fixture.console.str(), c.message)) << fixture.console.str();
}

INSTANTIATE_TEST_SUITE_P(ChannelInflows, InflowFileFailures, ::testing::ValuesIn(kInflowFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelInflows, ARowOfAnotherDateEndsTheStepWithCode36) {
  OneInflow fixture(0);
  fixture.Open("84 1 1 0 1.0\n84 1 1 2 1.0\n", 1, 5);
  // Uses up the row of 0 h, so that the next read meets the row of 2 h while the model asks for 1
  // h.
  fixture.channel->ReadInflowStep(fixture.flows, 1984, 1, 1, 0);
  EXPECT_EQ(ErrorCodeOf([&] { fixture.channel->ReadInflowStep(fixture.flows, 1984, 1, 1, 1); }), 36);
  EXPECT_TRUE(Contains(fixture.console.str(), "inflow.txt:\n     read: 1984.1.1, 2. h,\nshould be: 1984.1.1, 1. h.\n"))
      << fixture.console.str();
}

TEST(ChannelInflows, TracerColumnsFollowTheInflowColumn) {
  OneInflow fixture(2);
  // Column 5 is a decoy of 0.5; the discharge is in column 6 and the two tracers in 7 and 8.
  fixture.Open("1984 1 1 0 0.5 2.0 30.0 -9999\n1984 1 1 1 0.5 2.0 31.0 4.5\n", 1, 6);
  fixture.channel->ReadInflowStep(fixture.flows, 1984, 1, 1, 0);
  EXPECT_NEAR(fixture.Discharge(), 2.0, 1e-12);
  // Tracer values are stored as read, without the conversion to a depth, hence the exact
  // comparison. The first index is 0 for water and the tracer number otherwise.
  EXPECT_EQ(fixture.flows.runoff[1][OneInflow::kIndex], 30.0);
  // A missing tracer value of -9999 becomes 0, as a missing discharge does.
  EXPECT_EQ(fixture.flows.runoff[2][OneInflow::kIndex], 0.0);
  fixture.channel->ReadInflowStep(fixture.flows, 1984, 1, 1, 1);
  EXPECT_EQ(fixture.flows.runoff[1][OneInflow::kIndex], 31.0);
  EXPECT_EQ(fixture.flows.runoff[2][OneInflow::kIndex], 4.5);
}

TEST(ChannelInflows, ConstantInflowBecomesADepthOverItsArea) {
  OneInflow fixture(0);
  // In constant mode the 2.5 is the discharge in m3/s; the file name, row, column and date are
  // left empty or zero.
  fixture.channel->OpenInflowFile(1, OneInflow::kCode, routing::InflowMode::kConstant, "", 0, 2.5, 0, 0, 0, 0, 0);
  routing::ReachParameters reach = WideChannel(10.0, 0.01);
  reach.area = OneInflow::kArea;
  fixture.channel->BuildWQTables(1, OneInflow::kCode, {}, 1, 0, reach, 1.0, 1000.0, 10.0);
  fixture.channel->AllocateFlowArrays(fixture.flows, nullptr);
  // 2.5 m3/s for an hour over 36 km2: 9000 m3 / 36e6 m2 = 0.25 mm.
  EXPECT_NEAR(fixture.flows.runoff[0][OneInflow::kIndex], 0.25, 1e-12);
  // A constant inflow reads nothing in a step.
  fixture.channel->ReadInflowStep(fixture.flows, 1984, 1, 1, 0);
  EXPECT_NEAR(fixture.flows.runoff[0][OneInflow::kIndex], 0.25, 1e-12);
}

}  // namespace
}  // namespace tavrin
