// A channel's record in the storage-content file: the layout byte for byte
// against a stored file, the state read back from it, and the damaged
// records that end the run.

#include "routing/channel/channel_state.h"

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
using test::ReadFile;
using test::WideChannel;

std::string GoldenRecord() { return ReadFile(std::string(TAVRIN_TEST_DATA_DIR) + "/routing/channel_state.txt"); }

// A reservoir's state vector, as a reservoir element hands it over.
struct StateVector : routing::StoredReservoir {
  // The record carries this many numbers for the reservoir, so a vector that is to be read into
  // needs its size before the read.
  std::vector<double> values;
  // The span points at the vector's own storage, so values read through it land in the vector
  // itself. Resizing the vector would leave an earlier span dangling.
  std::span<double> StateValues() override { return values; }
};

// Channel 1 of four subbasins carries the reach of subbasin 2 (OL), the
// group 3 & 4 (SUMTRIB) and an inflow from a file (ZL 1), with one tracer,
// two sub-intervals and the river exchange records.
struct SmallChannel : LoggedTest {
  static constexpr int kSubbasins = 4;
  // The inflow has no subbasin of its own and takes the flow index after the last one, here 5. The
  // captions of the stored file name it by that number.
  static constexpr int kInflowIndex = kSubbasins + 1;

  routing::SubbasinAreas areas{kSubbasins, kSubbasins};
  routing::RoutingFlows flows{1, kInflowIndex, 2};
  RiverExchangeRecords records{kSubbasins};
  // The tracer is entry 1, as in the flow arrays where index 0 holds the water, so one tracer
  // needs two entries.
  std::vector<TracerInfo> tracers = std::vector<TracerInfo>(2);
  // Declared last so that it is destroyed first, while the areas, flows and records it was handed
  // still exist.
  std::unique_ptr<routingclass> channel;

  explicit SmallChannel(bool withRecords = true) {
    // Entry 0 is the basin area in km2, the others are shares of it that add up to 1. The group of
    // 3 and 4 therefore covers (0.3 + 0.2) * 50 = 25 km2, the area given to its reach below.
    areas.fraction = {50.0, 0.2, 0.3, 0.3, 0.2};
    areas.codeToIndex = {0, 1, 2, 3, 4};
    routing::RoutingChannelSettings settings;
    settings.subbasins = kSubbasins;
    settings.dt = 60.0;
    settings.tgArea = 50.0;
    settings.tributaries = 1;
    settings.groups = 1;
    settings.members = 1;
    settings.inflows = 1;
    settings.tgCode = 1;
    settings.tracers = 1;
    settings.tracerInfo = tracers;
    // Starts at a value other than 0, so a constructor that never set it would not pass for a
    // success.
    int error = -1;
    channel = std::make_unique<routingclass>(error, &log, settings, areas);
    if (error != 0) throw ModelError{error};
    const routing::ReachParameters slow = WideChannel(3000.0, 1.5);
    routing::ReachParameters group = WideChannel(1500.0, 0.5);
    group.area = 25.0;
    routing::ReachParameters stream = WideChannel(500.0, 0.2);
    stream.area = 5.0;
    channel->BuildWQTables(1, 2, {}, 2, 0, slow, 1.0, 10000.0, 20.0);
    const int members[] = {4};
    channel->BuildWQTables(2, 3, members, 2, 0, group, 1.0, 10000.0, 20.0);
    const std::string inflow = dir.Write("inflow.txt", "inflow\n2001 1 1 0 2.5 1.5\n");
    channel->OpenInflowFile(3, 1, routing::InflowMode::kExternal, inflow, 2, 0.0, 5, 2001, 1, 1, 0);
    channel->BuildWQTables(3, 1, {}, 2, 0, stream, 1.0, 10000.0, 20.0);
    // Comes after all three entries have their tables, because the check weighs the areas of the
    // entries against that of the basin.
    channel->CheckBasinArea();
    for (int i = 1; i <= kSubbasins; ++i) flows.runoff[0][i] = 0.25 * i;
    // The cascade lengths follow from the tables, so the arrays can only be sized once every table
    // is built, and only then can the cascades be filled.
    channel->AllocateFlowArrays(flows, nullptr);
    channel->InitialiseCascades();
    channel->SetRiverExchangeRecords(withRecords ? &records : nullptr, 1);
  }

  // Undated steps whose runoff rises with the step, so that every
  // cascade position, outflow and record holds its own value.
  void Route(int steps, double scale) {
    for (int n = 1; n <= steps; ++n) {
      // Runs to the inflow's index and not just to the last subbasin, so that the inflow's
      // cascades get values of their own too.
      for (int i = 1; i <= kInflowIndex; ++i) {
        // The square of the step makes the increments uneven: with scale 1, subbasin 1 gets 0.37 +
        // 0.113 = 0.483 in step 1 and 0.37 + 0.452 = 0.822 in step 2. The scale gives a second,
        // different state from the same steps.
        flows.runoff[0][i] = scale * (0.37 * i + 0.113 * n * n);
        // The tracer's values do not depend on the scale; subbasin 2 has 1 + 0.071 * 2 * 3 = 1.426
        // in step 3 of any run.
        flows.runoff[1][i] = 1.0 + 0.071 * i * n;
      }
      // Routing works on the sub-interval arrays, so the step values must be copied there before
      // each step.
      flows.CopyToSubintervals();
      channel->RouteTimeStep(0, 0, 0, 0);
      // Brings the exchange records up to the step just routed, since their flows and speeds are
      // part of the written text.
      channel->RefreshRiverExchangeRecords();
    }
  }

  std::string Record() const {
    std::string text;
    channel->WriteChannelState(text);
    return text;
  }

  // Reads the record from the text; the code it ends with, 0 when read.
  int Read(const std::string& text) {
    routing::StateText state(text);
    return ErrorCodeOf([&] { channel->ReadChannelState(state, "storage.ftz"); });
  }
};

bool Logged(const LoggedTest& test, const std::string& text) {
  return test.console.str().find(text) != std::string::npos;
}

// Compares the complete text first; the searches after it make sure that the stored file still
// contains the special cases, which equality alone would not reveal if the file were replaced.
TEST(ChannelState, TheRecordHasTheLayoutOfTheStoredFile) {
  SmallChannel c;
  // The stored file holds the state after exactly these seven steps at scale 1. Changing the
  // reaches, the runoff formula or the number of steps makes the file stale.
  c.Route(7, 1.0);
  const std::string golden = GoldenRecord();
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(c.Record(), golden);
  // The features the stored file is there to show.
  EXPECT_EQ(golden.rfind("1 (routing subbasin with tributaries 2\n", 0), 0u);
  EXPECT_NE(golden.find(" (riverflow_table[2].flowm3s/speed\n"), std::string::npos);
  EXPECT_NE(golden.find("(riverflow_table[4].flow_mm[2])\n"), std::string::npos);  // the member's record first
  EXPECT_NE(golden.find("0 5 (tracer/flow index and external inflow)\n"), std::string::npos);
  EXPECT_NE(golden.find(" \n\n"), std::string::npos);  // a ten-value cascade line before the list's newline
  // 28 is the length of the expected ending: 24 characters of caption line, the newline before it
  // and three after it.
  EXPECT_EQ(golden.substr(golden.size() - 28), "\n0 (number of reservoirs)\n\n\n");
}

// Writing the state again after the read must give the same text. The numbers in memory may differ
// from the original ones beyond the printed digits, which is why the text is compared here and the
// records further down only within a tolerance.
TEST(ChannelState, ReadingTheStoredRecordRestoresEveryValueAsPrinted) {
  SmallChannel c;
  c.Route(3, 4.0);  // another state
  const std::string golden = GoldenRecord();
  // Without a different state beforehand, a read that did nothing would pass the comparison below.
  ASSERT_NE(c.Record(), golden);
  ASSERT_EQ(c.Read(golden), 0) << c.console.str();
  EXPECT_EQ(c.Record(), golden);
  // The records take the flows and speeds, as printed with six digits.
  SmallChannel fresh;
  // Repeats the run behind the stored file to get the unrounded values to compare with.
  fresh.Route(7, 1.0);
  // Starts at 2 because subbasin 1 is the outlet and no entry of the channel.
  for (int i = 2; i <= 4; ++i) {
    EXPECT_NE(c.records[i].flowm3s, 0.0);
    // Six significant digits are off by at most 5e-6 of the value (1.000005 printed as 1.00000 or
    // 1.00001), so 1e-5 leaves room for rounding and nothing more.
    EXPECT_NEAR(c.records[i].flowm3s, fresh.records[i].flowm3s, 1e-5 * fresh.records[i].flowm3s) << i;
    EXPECT_NEAR(c.records[i].speed, fresh.records[i].speed, 1e-5 * fresh.records[i].speed) << i;
    EXPECT_NEAR(c.records[i].flow_mm[1], fresh.records[i].flow_mm[1], 1e-5 * fresh.records[i].flow_mm[1]) << i;
  }
}

TEST(ChannelState, WithoutTheRiverExchangeRecordsNoRecordLinesAreWrittenOrRead) {
  SmallChannel c(false);
  c.Route(2, 1.0);
  const std::string record = c.Record();
  EXPECT_EQ(record.find("riverflow_table"), std::string::npos);
  // This channel has routed no step, so what it writes below can only come from the record it
  // read.
  SmallChannel other(false);
  ASSERT_EQ(other.Read(record), 0) << other.console.str();
  EXPECT_EQ(other.Record(), record);
  // A record with the lines does not fit a channel without them.
  EXPECT_EQ(other.Read(GoldenRecord()), 71);
}

// Replaces the first occurrence of a piece of the stored record.
std::string Damaged(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // A missing piece gives a message in place of the record, so a caption that changed in the
  // stored file does not leave a case reading undamaged text.
  if (at == std::string::npos) return "piece not found: " + from;
  return text.replace(at, from.size(), to);
}

// Values in the record are separated by blanks and newlines only; a caption's words count as
// values of their own to the helpers below.
bool IsSpace(char c) { return c == ' ' || c == '\n'; }

// Replaces the first value after the marker.
std::string ValueReplaced(std::string text, const std::string& marker, const std::string& to) {
  // With the marker "a)\n" and the new value "nan", the text "a)\n0.5 0.7" becomes "a)\nnan 0.7":
  // blanks after the marker are skipped and the rest of the line stays.
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return "piece not found: " + marker;
  std::size_t begin = at + marker.size();
  while (begin < text.size() && IsSpace(text[begin])) ++begin;
  std::size_t end = begin;
  while (end < text.size() && !IsSpace(text[end])) ++end;
  return text.replace(begin, end - begin, to);
}

// Removes the last value before the marker.
std::string ValueBeforeRemoved(std::string text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return "piece not found: " + marker;
  std::size_t end = at;
  while (end > 0 && IsSpace(text[end - 1])) --end;
  std::size_t begin = end;
  while (begin > 0 && !IsSpace(text[begin - 1])) --begin;
  // Only the value goes, the blanks on both sides stay. A reader that counts values then takes the
  // first number of the following caption as the last of its list.
  return text.erase(begin, end - begin);
}

TEST(ChannelState, ARecordThatDoesNotFitTheChannelEndsWith71AndItsPosition) {
  const std::string golden = GoldenRecord();
  ASSERT_FALSE(golden.empty());
  const std::string inflowCaption = "0 5 (tracer/flow index and external inflow)\n";
  // Begins with the blank that ends the last value, so putting " 0.5" in front of it adds a third
  // outflow to the two that the channel expects.
  const std::string qaus = " (wqtab[local tributary 1].Qaus[subchannel 1][1..2])";
  struct Case {
    const char* name;
    std::string text;
    // Looked up as a piece of the console text, so it may stop before the position number where
    // only the kind of error matters.
    const char* message;
  };
  // Each text is the stored record with one spot changed. In "a record cut short" the blank
  // between the last number and its caption is dropped, so the two run together. In "a member
  // block missing" the block of member 4 claims to be that of subbasin 3.
  const std::vector<Case> cases = {
      {"another routed subbasin", Damaged(golden, "1 (routing subbasin", "7 (routing subbasin"),
       "error reading subbasin code in file storage.ftz (position 1)"},
      {"another tracer", Damaged(golden, "1 2 (tracer/flow index", "0 2 (tracer/flow index"),
       "error reading tracer code in file storage.ftz (position 3)"},
      {"another block", Damaged(golden, "0 2 (tracer/flow index", "0 3 (tracer/flow index"),
       "error reading tributary index in file storage.ftz (position 2)"},
      {"a member block missing", Damaged(golden, "0 4 (tracer/flow index", "0 3 (tracer/flow index"),
       "error reading tributary index in file storage.ftz (position "},
      {"a reservoir more", Damaged(golden, "0 (number of reservoirs)", "1 (number of reservoirs)"),
       "error reading reservoir code in file storage.ftz (position "},
      // The list runs into the next caption.
      {"a truncated cascade", ValueBeforeRemoved(golden, "1 2 (tracer/flow index"),
       "error reading tracer code in file storage.ftz (position 3)"},
      {"a cascade of the inflow one value short", ValueBeforeRemoved(golden, "1 5 (tracer/flow index"),
       "error reading "},
      {"a cascade value that is no number", ValueReplaced(golden, inflowCaption, "x"),
       "error reading cascade values in file storage.ftz (position "},
      {"a cascade value nan", ValueReplaced(golden, inflowCaption, "nan"),
       "error reading cascade values in file storage.ftz (position "},
      {"a storage outflow more, as with more sub-intervals", Damaged(golden, qaus, " 0.5" + qaus),
       "error reading storage outflows in file storage.ftz (position 4)"},
      {"a flood-plain share inf", ValueReplaced(golden, "[1..2])\n", "inf"),
       "error reading flood-plain share in file storage.ftz (position 5)"},
      {"a record cut short", Damaged(golden, " (riverflow_table[2].flowm3s/speed", "(riverflow_table[2].flowm3s/speed"),
       "error reading river exchange record in file storage.ftz (position "},
      {"the file ends in the record", golden.substr(0, golden.size() / 2), "error reading "},
      {"an empty section", "", "error reading subbasin code in file storage.ftz (position 1)"},
  };
  for (const Case& c : cases) {
    // A new channel and console for each case, so that neither values nor messages of an earlier
    // one count for the next.
    SmallChannel channel;
    EXPECT_EQ(channel.Read(c.text), 71) << c.name;
    EXPECT_TRUE(Logged(channel, c.message)) << c.name << "\n" << channel.console.str();
  }
}

TEST(ChannelState, TheReservoirsStateValuesAreWrittenAndReadInTheirOrder) {
  SmallChannel c;
  c.Route(2, 1.0);
  StateVector first, second;
  // 125000.4 has more than six digits and loses its fraction in print; 3.25e7 is large enough to
  // be printed with an exponent. Both forms must be readable again.
  first.values = {125000.4, 0.75};
  second.values = {3.25e7, 1.5};
  // The order of these calls sets the reservoir numbers in the record, and the reading channel
  // must add its reservoirs in the same order.
  c.channel->AddStoredReservoir(&first);
  c.channel->AddStoredReservoir(&second);
  const std::string record = c.Record();
  EXPECT_NE(record.find("2 (number of reservoirs)\n125000 0.75  (reservoir 1)\n3.25e+07 1.5  (reservoir 2)\n\n\n"),
            std::string::npos)
      << record;
  SmallChannel other;
  StateVector a, b;
  a.values = {0.0, 0.0};
  b.values = {0.0, 0.0};
  other.channel->AddStoredReservoir(&a);
  ASSERT_EQ(other.Read(record), 71);  // one reservoir against two
  EXPECT_TRUE(Logged(other, "error reading reservoir code in file storage.ftz (position "));
  SmallChannel same;
  same.channel->AddStoredReservoir(&a);
  same.channel->AddStoredReservoir(&b);
  ASSERT_EQ(same.Read(record), 0) << same.console.str();
  // The fraction 0.4 was lost when the record was written, so the value comes back as 125000.
  EXPECT_EQ(a.values, (std::vector<double>{125000.0, 0.75}));
  EXPECT_EQ(b.values, (std::vector<double>{3.25e7, 1.5}));
  // A state value that cannot be read.
  SmallChannel damaged;
  damaged.channel->AddStoredReservoir(&a);
  damaged.channel->AddStoredReservoir(&b);
  // With 1.5 gone, the reader meets the caption of reservoir 2 where it expects the second state
  // value.
  EXPECT_EQ(damaged.Read(Damaged(record, "3.25e+07 1.5 ", "3.25e+07 ")), 71);
  EXPECT_TRUE(Logged(damaged, "error reading reservoir state values in file storage.ftz (position "));
}

}  // namespace
}  // namespace tavrin
