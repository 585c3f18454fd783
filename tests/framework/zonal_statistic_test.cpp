/*
 * Exercises the zonal statistics writer from construction to the text file it produces. Cell
 * values enter between ResetStep and CompleteStep, sum up in the zone entries the caller passed
 * in, and become buffered rows that WriteBuffer, ReleaseMemory or a full buffer appends to the
 * file. WriteHeader writes three header lines and enters the writer in the fixture's exchange
 * table. The row tests replace AddValue by BeginRows, row-wise adding and CombineRows, and demand
 * sums equal to the last bit.
 */
#include "framework/zonal_statistic.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/memory_handling.h"
#include "framework/model_error.h"
#include "framework/statistics_fixture.h"
#include "support/allocation_failure.h"

namespace tavrin {
namespace {

using test::ReadFile;
using test::StatisticsFixture;

// A grid of 2 rows x 3 columns with three zones (codes 3, 7, 12) and a
// relative cell area in which one cell is nodata:
//   zones   3   7   7     values  1   2   4     weights  1    0.5  1
//          12   7   3            10   6   3              2  -9999  1
// Step means by hand (the nodata weight counts as weight 1):
//   zone 3: (1 + 3) / 2 = 2;  zone 7: (1 + 4 + 6) / 2.5 = 4.4;  zone 12: 20 / 2 = 10
//   total: (4 + 11 + 20) / (2 + 2.5 + 2) = 35 / 6.5 = 5.384615...
// A second step adds 1 to every value: 3, 5.4, 11 and 41.5 / 6.5 = 6.384615...
struct ThreeZoneGrid {
  // Must stay ahead of weights: members are initialized in declaration order, and the initializer
  // of weights calls alloc.
  memory_handling alloc;
  Matrix weights = alloc.matrix(1, 2, 1, 3);
  // Row 0 and column 0 are padding so that indices run from 1, as in weights. The numbers are
  // positions in the zone list, not zone codes.
  int zone[3][4] = {{}, {0, 1, 2, 2}, {0, 3, 2, 1}};  // positions of codes 3, 7, 12
  double value[3][4] = {{}, {0, 1, 2, 4}, {0, 10, 6, 3}};

  ThreeZoneGrid() {
    const double w[3][4] = {{}, {0, 1, 0.5, 1}, {0, 2, -9999, 1}};
    for (int r = 1; r <= 2; ++r)
      for (int c = 1; c <= 3; ++c) weights[r][c] = w[r][c];
  }

  // Feeds one complete step: reset, six cells, then the date that closes it. The weight argument
  // stays 1.0, so the weighting comes from the writer's grid alone, and the offset shifts each
  // mean by the same amount, for example zone 7 from 4.4 to 5.4.
  void Step(zonalstatistic& s, double offset, std::int64_t hour) const {
    s.ResetStep();
    for (int r = 1; r <= 2; ++r)
      for (int c = 1; c <= 3; ++c) s.AddValue(r, c, zone[r][c], value[r][c] + offset, 1.0);
    s.CompleteStep(2000, 1, 2, hour);
  }
};

const std::string kZoneCodes = "\t\"3\"\t\"7\"\t\"12\"";
const std::string kZoneFractions = "\t0.2500000\t0.5000000\t0.2500000";

struct ModeCase {
  // The thousands pick the columns and mean or sum, the rest is the number of steps per row: 2002
  // gives zone means over two steps, 4002 zone sums.
  int writeCode;
  std::vector<int> outputList;
  std::string codes;      // header columns of line 1
  std::string fractions;  // header columns of line 3
  std::string rows;       // data rows after two steps (hours 3 and 4)
};

// Names the case by its write code in test listings.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << "write code " << c.writeCode; }

class ZonalStatisticModes : public testing::TestWithParam<ModeCase> {};

// The date columns and the closing total column are common to all cases; the case supplies what
// lies between. The two steps give two rows at one step per row, but a single row stamped with
// hour 4 at two steps per row.
TEST_P(ZonalStatisticModes, WriteTheFileOfTheMode) {
  const ModeCase& c = GetParam();
  StatisticsFixture f;
  ThreeZoneGrid grid;
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({3, 7, 12}, {0.25, 0.5, 0.25});
  zonalstatistic s(&f.log, &grid.weights, 2, 3, zones, c.writeCode, 5, "precip.stat", f.dir.Path().string() + "/",
                   c.outputList);
  EXPECT_EQ(s.WriteHeader("precip", "(default)", f.table, 200), 0);
  grid.Step(s, 0.0, 3);
  grid.Step(s, 1.0, 4);
  s.WriteBuffer();
  const std::string expected = "YY\tMM\tDD\tHH" + c.codes + "\ttot_average\nprecip_submodel:(default)\n--\t--\t--\t--" +
                               c.fractions + "\t1.0000\n" + c.rows;
  EXPECT_EQ(ReadFile(f.dir.File("precip.stat")), expected);
}

// Traced for zone 3: its value sums are 4 and 6 with weight 2 in each step, so 2002 gives 10 / 4 =
// 2.5 and 4002 gives 2 + 3 = 5. The total covers all zones whatever the list says: 5001 lists 7
// and 12 and still shows 35 / 6.5 = 5.38462.
INSTANTIATE_TEST_SUITE_P(
    WriteCodes, ZonalStatisticModes,
    testing::Values(
        ModeCase{1001, {}, "", "", "2000\t 1\t 2\t 3\t5.38462\n2000\t 1\t 2\t 4\t6.38462\n"},
        ModeCase{2001,
                 {},
                 kZoneCodes,
                 kZoneFractions,
                 "2000\t 1\t 2\t 3\t2.00000\t4.40000\t10.00000\t5.38462\n"
                 "2000\t 1\t 2\t 4\t3.00000\t5.40000\t11.00000\t6.38462\n"},
        // Means over two steps: the weighted mean of both steps.
        ModeCase{2002, {}, kZoneCodes, kZoneFractions, "2000\t 1\t 2\t 4\t2.50000\t4.90000\t10.50000\t5.88462\n"},
        ModeCase{1002, {}, "", "", "2000\t 1\t 2\t 4\t5.88462\n"},
        // Sums over two steps: the sum of the step means.
        ModeCase{4002, {}, kZoneCodes, kZoneFractions, "2000\t 1\t 2\t 4\t5.00000\t9.80000\t21.00000\t11.76923\n"},
        ModeCase{3002, {}, "", "", "2000\t 1\t 2\t 4\t11.76923\n"},
        ModeCase{7002, {}, "", "", "2000\t 1\t 2\t 4\t11.76923\n"},
        ModeCase{5001,
                 {7, 12},
                 "\t\"7\"\t\"12\"",
                 "\t0.5000000\t0.2500000",
                 "2000\t 1\t 2\t 3\t4.40000\t10.00000\t5.38462\n2000\t 1\t 2\t 4\t5.40000\t11.00000\t6.38462\n"},
        ModeCase{6002, {3}, "\t\"3\"", "\t0.2500000", "2000\t 1\t 2\t 4\t5.00000\t11.76923\n"},
        // K = 0: a header but never a row.
        ModeCase{2000, {}, kZoneCodes, kZoneFractions, ""}));

// 1000 is the largest code that switches off. The whole life cycle is run through to show that
// callers need no check of their own: no file, no table entry and no sums in the zones.
TEST(ZonalStatistic, WriteCodeBelow1001SwitchesTheWriterOff) {
  StatisticsFixture f;
  ThreeZoneGrid grid;
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({3, 7, 12}, {0.25, 0.5, 0.25});
  zonalstatistic s(&f.log, &grid.weights, 2, 3, zones, 1000, 5, "off.stat", f.dir.Path().string() + "/", {});
  EXPECT_EQ(s.Mode(), StatisticMode::kOff);
  EXPECT_EQ(s.GetReadyFlag(), 0);
  EXPECT_EQ(s.WriteHeader("a", "b", f.table, 200), kNoStatisticsEntry);
  grid.Step(s, 0.0, 1);
  s.WriteBuffer();
  s.ReleaseMemory();
  EXPECT_FALSE(std::filesystem::exists(f.dir.File("off.stat")));
  EXPECT_TRUE(f.table.entries[0].Free());
  EXPECT_EQ(zones[1].weightSum, 0.0);  // untouched
}

// Zone 7 gets no cell, so its weight is 0; it must print 0.00 instead of the result of 0 / 0. It
// also adds nothing to the total, which equals zone 3's 2.50.
TEST(ZonalStatistic, ZoneWithoutCellsInTheStepShowsZero) {
  StatisticsFixture f;
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({3, 7}, {0.5, 0.5});
  zonalstatistic s(&f.log, nullptr, 1, 2, zones, 2001, 2, "z.stat", f.dir.Path().string() + "/", {});
  s.WriteHeader("x", "y", f.table, 200);
  s.ResetStep();
  s.AddValue(1, 1, 1, 4.0, 1.0);
  s.AddValue(1, 2, 1, 2.0, 3.0);  // weighted: (4 + 6) / 4
  s.CompleteStep(1999, 12, 31, 23);
  s.WriteBuffer();
  EXPECT_EQ(ReadFile(f.dir.File("z.stat")),
            "YY\tMM\tDD\tHH\t\"3\"\t\"7\"\ttot_average\nx_submodel:y\n--\t--\t--\t--\t0.5000000\t0.5000000\t1.0000\n"
            "1999\t12\t31\t23\t2.50\t0.00\t2.50\n");
}

// Write code 5024: a row every 24 steps with the means of the listed zones.
// Zone 7 has the value t in step t = 1..48 (means 12.5 and 36.5), zone 3 a
// constant 2 with twice the weight (total (2 * 2 + t) / 3 per step).
TEST(ZonalStatistic, DailyMeansOfTheListedZones) {
  StatisticsFixture f;
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({3, 7}, {0.5, 0.5});
  // Zone 3 is not in the list, so it has no column, yet it stays in the total: the first day gives
  // (2 * 2 + 12.5) / 3 = 5.5, the second (4 + 36.5) / 3 = 13.5.
  zonalstatistic s(&f.log, nullptr, 1, 2, zones, 5024, 3, "d.stat", f.dir.Path().string() + "/", std::vector<int>{7});
  for (int t = 1; t <= 48; ++t) {
    s.ResetStep();
    s.AddValue(1, 1, 1, 2.0, 2.0);
    s.AddValue(1, 2, 2, t, 1.0);
    // Steps 1 to 24 are hours 0 to 23 of day 1, and step 25 opens day 2. A row carries the date of
    // the step that completes it, hence hour 23.
    s.CompleteStep(2001, 3, 1 + (t - 1) / 24, (t - 1) % 24);
    EXPECT_EQ(s.RowsBuffered(), t / 24) << t;
  }
  s.WriteBuffer();
  EXPECT_EQ(ReadFile(f.dir.File("d.stat")), "2001\t 3\t 1\t23\t12.500\t5.500\n2001\t 3\t 2\t23\t36.500\t13.500\n");
}

// With 99 the numbers lose their trailing zeros, 4.4 rather than 4.40000, and the total comes out
// with six significant digits, 5.38462. The file holds just the row, because WriteHeader is not
// called.
TEST(ZonalStatistic, NinetyNineDecimalsWriteGeneralFormat) {
  StatisticsFixture f;
  ThreeZoneGrid grid;
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({3, 7, 12}, {0.25, 0.5, 0.25});
  zonalstatistic s(&f.log, &grid.weights, 2, 3, zones, 2001, 99, "g.stat", f.dir.Path().string() + "/", {});
  s.ResetStep();
  s.ReleaseMemory();  // nothing buffered: no file
  EXPECT_FALSE(std::filesystem::exists(f.dir.File("g.stat")));

  std::vector<ZoneEntry> zones2 = StatisticsFixture::Zones({3, 7, 12}, {0.25, 0.5, 0.25});
  zonalstatistic g(&f.log, &grid.weights, 2, 3, zones2, 2001, 99, "g.stat", f.dir.Path().string() + "/", {});
  grid.Step(g, 0.0, 5);
  g.ReleaseMemory();  // flushes the buffered row
  EXPECT_EQ(ReadFile(f.dir.File("g.stat")), "2000\t 1\t 2\t 5\t2\t4.4\t10\t5.38462\n");
}

// The quotient of buffer size and row size is rounded down. The total-only codes 1001 and 3001
// give 2097152 / 48 = 43690, so their rows take 8 bytes more than the 40 of an empty list.
TEST(ZonalStatistic, BufferCapacityFollowsTheRowSize) {
  StatisticsFixture f;
  const auto capacity = [&](int zoneCount, int writeCode) {
    std::vector<int> codes;
    for (int k = 1; k <= zoneCount; ++k) codes.push_back(k);
    std::vector<ZoneEntry> zones = StatisticsFixture::Zones(codes, std::vector<double>(codes.size(), 0.0));
    zonalstatistic s(&f.log, nullptr, 1, 1, zones, writeCode, 5, "c.stat", "", {});
    return s.Capacity();
  };
  EXPECT_EQ(capacity(10, 2001), 17476);  // 2097152 / (8 * 11 + 32)
  EXPECT_EQ(capacity(16000, 4001), 16);  // 2097152 / (8 * 16001 + 32)
  EXPECT_EQ(capacity(10, 1001), 43690);
  EXPECT_EQ(capacity(10, 3001), 43690);
  EXPECT_EQ(capacity(10, 5001), 52428);  // an empty list: the total only, 2097152 / 40
}

// Ten zones and the total make rows of 120 bytes, so 17476 of them fit. Up to row 17475 the file
// holds just its three header lines; the next completed step, even without values, fills the
// buffer and writes it out with no WriteBuffer call.
TEST(ZonalStatistic, FullBufferIsAppendedInBulk) {
  StatisticsFixture f;
  std::vector<int> codes;
  for (int k = 1; k <= 10; ++k) codes.push_back(k);
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones(codes, std::vector<double>(10, 0.1));
  zonalstatistic s(&f.log, nullptr, 1, 1, zones, 2001, 1, "big.stat", f.dir.Path().string() + "/", {});
  s.WriteHeader("big", "m", f.table, 200);
  const std::string name = f.dir.File("big.stat");
  const auto lines = [&] {
    const std::string text = ReadFile(name);
    return std::count(text.begin(), text.end(), '\n');
  };
  for (int step = 1; step < 17476; ++step) {
    s.ResetStep();
    s.AddValue(1, 1, 1, 1.0, 1.0);
    s.CompleteStep(2001, 1, 1, 0);
  }
  EXPECT_EQ(lines(), 3);
  EXPECT_EQ(s.RowsBuffered(), 17475);
  s.ResetStep();
  s.CompleteStep(2001, 1, 1, 1);
  EXPECT_EQ(s.RowsBuffered(), 0);
  EXPECT_EQ(lines(), 3 + 17476);
  // 17476 rows of 120 bytes are 2097120; the remaining 32 bytes are too few for another row.
  EXPECT_NE(f.console.str().find("write " + name + "(2097120 of 2097152 buffer-bytes)"), std::string::npos);
}

// Code 12 stands first in the list and is found at zone 2. The search for 7, second in the list,
// starts at zone 2, past the zone 1 that holds it, so 7 is the code reported.
TEST(ZonalStatistic, OutputListCodeWithoutAZoneFailsTheConstruction) {
  StatisticsFixture f;
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({7, 12}, {0.5, 0.5});
  try {
    zonalstatistic s(&f.log, nullptr, 1, 1, zones, 5001, 5, "l.stat", "", std::vector<int>{12, 7});
    FAIL() << "constructed";
  } catch (const ModelError& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_NE(f.console.str().find(
                "\n\n ------ error ------\n\n there is a code in the output list which no zone exists for (7)"),
            std::string::npos);  // The reason is the run's FATAL entry, not a line of the debug level.
  const std::string xml = ReadFile(f.dir.File("diag.xml"));
  const std::size_t reason = xml.find("no zone exists for (7)");
  ASSERT_NE(reason, std::string::npos) << xml;
  // Both searches run backwards from the reason. When the nearest line entry before it has level
  // 0, they end at the same position; another level there would move them apart.
  EXPECT_EQ(xml.rfind("<line level=", reason), xml.rfind("<line level=\"0\"", reason)) << xml;
}

// The list 12, 7 is accepted against the zones 5, 7, 12 (each code is found
// from its own list position on); header and rows must still agree column
// for column.
TEST(ZonalStatistic, ListColumnsOfHeaderAndRowsAgree) {
  StatisticsFixture f;
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({5, 7, 12}, {0.2, 0.3, 0.5});
  zonalstatistic s(&f.log, nullptr, 1, 3, zones, 5001, 1, "l.stat", f.dir.Path().string() + "/",
                   std::vector<int>{12, 7});
  s.WriteHeader("l", "m", f.table, 200);
  s.ResetStep();
  s.AddValue(1, 1, 1, 1.0, 1.0);
  s.AddValue(1, 2, 2, 2.0, 1.0);
  s.AddValue(1, 3, 3, 3.0, 1.0);
  s.CompleteStep(2000, 6, 1, 0);
  s.WriteBuffer();
  EXPECT_EQ(ReadFile(f.dir.File("l.stat")),
            "YY\tMM\tDD\tHH\t\"12\"\t\"7\"\ttot_average\nl_submodel:m\n--\t--\t--\t--\t0.5000000\t0.3000000\t1.0000\n"
            "2000\t 6\t 1\t 0\t3.0\t2.0\t2.0\n");
}

TEST(ZonalStatistic, RelativeFileNamesGetTheDirectory) {
  StatisticsFixture f;
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({1}, {1.0});
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {{"a.stat", "out/a.stat"}, {"/abs/a.stat", "/abs/a.stat"}, {"~/a.stat", "~/a.stat"}};
  // The directory is put in front as it stands, so it must bring its own slash. Names starting
  // with / or ~ keep their form, and the ~ is not expanded.
  for (const auto& c : cases) {
    zonalstatistic s(&f.log, nullptr, 1, 1, zones, 2001, 5, c.name, "out/", {});
    EXPECT_EQ(s.FileName(), c.expected);
  }
  zonalstatistic noDirectory(&f.log, nullptr, 1, 1, zones, 2001, 5, "a.stat", "", {});
  EXPECT_EQ(noDirectory.FileName(), "a.stat");
}

TEST(ZonalStatistic, EntersItsExchangeBlockInTheTable) {
  StatisticsFixture f;
  ThreeZoneGrid grid;
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({3, 7, 12}, {0.25, 0.5, 0.25});
  // A writer keeps its sums in the list it was given, so two writers alive at once need one list
  // each, and a list must outlive its writer.
  std::vector<ZoneEntry> zones2 = zones;
  zonalstatistic s(&f.log, &grid.weights, 2, 3, zones, 2001, 5, "e.stat", f.dir.Path().string() + "/", {});
  zonalstatistic t(&f.log, nullptr, 2, 3, zones2, 1001, 5, "t.stat", f.dir.Path().string() + "/", {});
  ASSERT_EQ(s.WriteHeader("precip", "(default)", f.table, 200), 0);
  ASSERT_EQ(t.WriteHeader("temp", "x", f.table, 200), 1);

  // The entry refers to the writer's live arrays: the means of the step below show up here without
  // another WriteHeader.
  const StatisticsEntry& e = f.table.entries[0];
  EXPECT_EQ(e.valueCount, 5);  // three zones and the total, + 1
  EXPECT_EQ(*e.name, "precip_submodel:(default)");
  // Index 0 is unused in these arrays, which is why valueCount is one more than the number of
  // values. The total comes last, with code 0 and fraction 1.0.
  const int codes[] = {0, 3, 7, 12, 0};
  const double fractions[] = {0, 0.25, 0.5, 0.25, 1.0};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(e.zoneCodes[i], codes[i]);
    EXPECT_EQ(e.areaFractions[i], fractions[i]);
    EXPECT_EQ(e.currentValues[i], 0.0);
  }
  EXPECT_EQ(f.table.entries[1].valueCount, 2);
  EXPECT_EQ(f.table.entries[1].zoneCodes[1], 0);

  grid.Step(s, 0.0, 7);
  EXPECT_DOUBLE_EQ(e.currentValues[1], 2.0);
  EXPECT_DOUBLE_EQ(e.currentValues[2], 4.4);
  EXPECT_DOUBLE_EQ(e.currentValues[3], 10.0);
  EXPECT_DOUBLE_EQ(e.currentValues[4], 35.0 / 6.5);
  EXPECT_EQ(s.Exchange().hour, 7);
  EXPECT_EQ(e.year, 2000);
  EXPECT_EQ(e.hour, 7);

  // Released writers leave the table, so it never points at freed arrays.
  s.ReleaseMemory();
  EXPECT_TRUE(f.table.entries[0].Free());
  EXPECT_FALSE(f.table.entries[1].Free());
}

// The limit of 1 leaves room for one entry. Since 0 is a valid index, the second writer must get
// the separate no-entry value, and the first writer's entry must keep its name.
TEST(ZonalStatistic, NoFreeEntryIsNotMistakenForEntryZero) {
  StatisticsFixture f;
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({1}, {1.0});
  std::vector<ZoneEntry> zones2 = zones;
  zonalstatistic first(&f.log, nullptr, 1, 1, zones, 2001, 5, "a.stat", f.dir.Path().string() + "/", {});
  zonalstatistic second(&f.log, nullptr, 1, 1, zones2, 2001, 5, "b.stat", f.dir.Path().string() + "/", {});
  EXPECT_EQ(first.WriteHeader("a", "m", f.table, 1), 0);
  EXPECT_EQ(second.WriteHeader("b", "m", f.table, 1), kNoStatisticsEntry);
  EXPECT_TRUE(std::filesystem::exists(f.dir.File("b.stat")));  // the header is written all the same
  EXPECT_EQ(*f.table.entries[0].name, "a_submodel:m");
}

TEST(ZonalStatistic, UnopenableFileEndsWithCode15) {
  StatisticsFixture f;
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({1}, {1.0});
  // The test does not create the subdirectory, so the open fails. A failed header must leave no
  // table entry behind.
  const std::string name = f.dir.File("missing/x.stat");
  zonalstatistic s(&f.log, nullptr, 1, 1, zones, 2001, 5, name, "", {});
  try {
    s.WriteHeader("a", "b", f.table, 200);
    FAIL() << "no error";
  } catch (const ModelError& e) {
    EXPECT_EQ(e.code, 15);
  }
  EXPECT_NE(f.console.str().find("error opening \n" + name), std::string::npos);
  EXPECT_TRUE(f.table.entries[0].Free());
}

// /dev/full accepts the open and fails the writes: neither the header nor
// the rows may be reported as written.
TEST(ZonalStatistic, FailedWriteEndsWithCode16) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  StatisticsFixture f;
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({1}, {1.0});
  zonalstatistic s(&f.log, nullptr, 1, 1, zones, 2001, 5, "/dev/full", "", {});
  const auto expectCode16 = [&](auto&& operation) {
    try {
      operation();
      ADD_FAILURE() << "no error";
    } catch (const ModelError& e) {
      EXPECT_EQ(e.code, 16);
    }
  };
  expectCode16([&] { s.WriteHeader("a", "b", f.table, 200); });
  s.ResetStep();
  s.AddValue(1, 1, 1, 1.0, 1.0);
  s.CompleteStep(2000, 1, 1, 1);
  expectCode16([&] { s.WriteBuffer(); });
  EXPECT_EQ(s.RowsBuffered(), 1);  // the row is not thrown away
  EXPECT_NE(f.console.str().find("cannot close /dev/full"), std::string::npos);
  EXPECT_EQ(f.console.str().find("write /dev/full"), std::string::npos);
}

TEST(ZonalStatistic, ExhaustedMemoryFailsTheConstructionWithError1) {
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({1, 2}, {0.5, 0.5});
  // Four exchange arrays, row dates, row values and three carry arrays.
  for (int successes = 0; successes < 9; ++successes) {
    StatisticsFixture f;
    bool failed = false;
    try {
      // Armed after the fixture is built and inside the try block: unwinding destroys it before
      // the handler runs, so the checks can allocate again.
      test::ScopedAllocationFailure failure(successes);
      zonalstatistic s(&f.log, nullptr, 1, 1, zones, 2024, 5, "m.stat", "", {});
    } catch (const ModelError& e) {
      failed = e.code == 1;
    }
    EXPECT_TRUE(failed) << successes;
    EXPECT_NE(f.console.str().find("no free memory in zonalstatistik::zonalstatistik "), std::string::npos);
  }
}

void MarkHandler(int) {}

TEST(ZonalStatistic, WritingLeavesTheCtrlCHandlerAsItWas) {
  StatisticsFixture f;
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({1}, {1.0});
  zonalstatistic s(&f.log, nullptr, 1, 1, zones, 2001, 5, "h.stat", f.dir.Path().string() + "/", {});
  struct sigaction mark {
  }, previous{}, now{};
  mark.sa_handler = &MarkHandler;
  sigemptyset(&mark.sa_mask);
  sigaction(SIGINT, &mark, &previous);
  s.WriteHeader("a", "b", f.table, 200);
  s.ResetStep();
  s.CompleteStep(2000, 1, 1, 1);
  s.WriteBuffer();
  // One call does both jobs: it puts the earlier handler back for the tests that follow and
  // reports in now the handler in force after writing.
  sigaction(SIGINT, &previous, &now);
  EXPECT_EQ(now.sa_handler, &MarkHandler);
}


// Row sums of a 6 x 9 grid whose weight grid has only 5 x 7 cells (row 6 and
// columns 8 and 9 count unweighted), some weights at the threshold (unweighted
// too), zones in runs that come back within a row, and two values per cell.
struct RowSumsCase {
  static constexpr int kRows = 6;
  static constexpr int kColumns = 9;
  static constexpr int kZones = 4;
  memory_handling alloc;
  Matrix weights = alloc.matrix(1, 5, 1, 7);

  RowSumsCase() {
    // The product is divisible by 5 just in row 5 and column 5, so these hold the threshold cells;
    // elsewhere the formula applies, for example 0.3 + 0.07 * 3 = 0.51 at (1, 1).
    for (int r = 1; r <= 5; ++r)
      for (int c = 1; c <= 7; ++c) weights[r][c] = (r * c) % 5 == 0 ? kStatisticsWeightThreshold : 0.3 + 0.07 * (r + 2 * c);
  }
  // Zones range from 1 to 4. Row 1 reads 2 3 1 2 3 4 4 4 1: a run of zone 4, and zones 1, 2 and 3
  // coming back after others.
  static int Zone(int r, int c) { return 1 + ((c / 3 + r) % 3 == 0 ? 3 : (c + r / 2) % 3); }
  // Most of these values have no exact binary form, so a different order of additions can show in
  // the last bits.
  static double Value(int r, int c, int k) { return (r * 11 + c * 7 + k) / 3.0 + 0.1; }
  static double Weight(int r, int c, int k) { return k == 0 ? 1.0 - 0.05 * c : 0.05 * c + 0.01 * r; }
  // Returns 0.0 as the sign for an unweighted cell, whose factor is then left out, not for a
  // weight of zero. The bounds are tested first, so weights is not read beyond its 5 x 7 cells.
  double CellWeight(int r, int c) const {
    if (r > 5 || c > 7 || weights[r][c] <= kStatisticsWeightThreshold) return 0.0;
    return weights[r][c];
  }
  void AddRow(zonalstatistic& s, int r) const {
    for (int c = 1; c <= kColumns; ++c)
      for (int k = 0; k < 2; ++k) s.AddRowValue(r, c, Zone(r, c), Value(r, c, k), Weight(r, c, k));
  }

  // The sums by hand: each row's zones summed in column order from 0, then
  // the rows added to the zones in row order.
  std::vector<ZoneSums> Expected() const {
    std::vector<ZoneSums> zones(kZones + 1);
    for (int r = 1; r <= kRows; ++r) {
      std::vector<ZoneSums> row(kZones + 1);
      std::vector<int> order;
      for (int c = 1; c <= kColumns; ++c) {
        const int z = Zone(r, c);
        if (std::find(order.begin(), order.end(), z) == order.end()) order.push_back(z);
        for (int k = 0; k < 2; ++k) {
          const double cw = CellWeight(r, c);
          const double v = Value(r, c, k), w = Weight(r, c, k);
          row[z].stepWeight += w;
          // Evaluated as (v * cw) * w; another grouping could round differently and break the
          // exact comparison.
          row[z].valueSum += cw != 0.0 ? v * cw * w : v * w;
          row[z].weightSum += cw != 0.0 ? cw * w : w;
        }
      }
      // Whole row sums are added, not single cells: floating-point addition is not associative, so
      // this two-stage order is part of the expected result.
      for (int z : order) {
        zones[z].stepWeight += row[z].stepWeight;
        zones[z].valueSum += row[z].valueSum;
        zones[z].weightSum += row[z].weightSum;
      }
    }
    return zones;
  }
};

// The rows must be summed apart and joined in row order by CombineRows, or the descending run
// could round differently from the ascending one. BeginRows comes after ResetStep and before the
// first value. The second step must give the same sums again, not twice as much.
TEST(ZonalStatisticRows, SumEachRowInColumnOrderAndTheRowsInRowOrderWhateverOrderTheRowsCome) {
  const RowSumsCase grid;
  const std::vector<ZoneSums> expected = grid.Expected();
  for (const bool descending : {false, true}) {
    StatisticsFixture f;
    std::vector<ZoneEntry> zones = StatisticsFixture::Zones({1, 2, 3, 4}, {0.25, 0.25, 0.25, 0.25});
    zonalstatistic s(&f.log, &grid.weights, RowSumsCase::kRows, RowSumsCase::kColumns, zones, 2001, 2, "r.stat",
                     f.dir.Path().string() + "/", {});
    for (int step = 0; step < 2; ++step) {  // the second step reuses the row lists
      s.ResetStep();
      s.BeginRows(RowSumsCase::kRows);
      for (int n = 0; n < RowSumsCase::kRows; ++n) grid.AddRow(s, descending ? RowSumsCase::kRows - n : n + 1);
      s.CombineRows();
      for (int z = 1; z <= RowSumsCase::kZones; ++z) {
        SCOPED_TRACE(testing::Message() << "descending " << descending << ", step " << step << ", zone " << z);
        EXPECT_EQ(StepWeight(zones[static_cast<std::size_t>(z)]), expected[static_cast<std::size_t>(z)].stepWeight);
        EXPECT_EQ(WeightedValueSum(zones[static_cast<std::size_t>(z)]), expected[static_cast<std::size_t>(z)].valueSum);
        EXPECT_EQ(WeightedWeightSum(zones[static_cast<std::size_t>(z)]),
                  expected[static_cast<std::size_t>(z)].weightSum);
      }
    }
  }
}

// How a test row reaches the statistic: the plain AddRowValue per cell, or a
// row adder cell by cell, over the whole row at once or in two pieces (the
// zone open at the end of the first piece goes on in the second).
enum class RowForm { kAddRowValue, kAdderAdd, kAdderCells, kAdderCellsInPieces };

void AddRowInForm(const RowSumsCase& grid, zonalstatistic& s, int r, RowForm form) {
  if (form == RowForm::kAddRowValue) {
    grid.AddRow(s, r);
    return;
  }
  zonalstatistic::RowAdder adder;
  adder.Start(s, r, 1, RowSumsCase::kColumns);
  auto cell = [&](int c, auto add) {
    for (int k = 0; k < 2; ++k) add(RowSumsCase::Zone(r, c), RowSumsCase::Value(r, c, k), RowSumsCase::Weight(r, c, k));
  };
  switch (form) {
    case RowForm::kAdderAdd:
      for (int c = 1; c <= RowSumsCase::kColumns; ++c)
        cell(c, [&](int zone, double value, double weight) { adder.Add(c, zone, value, weight); });
      break;
    case RowForm::kAdderCells:
      adder.AddCells(1, RowSumsCase::kColumns, cell);
      break;
    default:
      // Cuts the row between columns 4 and 5. In rows 2 and 5 zone 4 covers columns 3 to 5, so its
      // run crosses the cut.
      adder.AddCells(1, 4, cell);
      adder.AddCells(5, RowSumsCase::kColumns, cell);
      break;
  }
}

// The row adders give the zones the bits of AddRowValue: with the weight grid
// of the case (rows 1-5 reach beyond its columns, row 6 beyond its rows), with
// a weight grid that covers every cell (its bounds checked once per row) and
// without a weight grid.
TEST(ZonalStatisticRows, RowAddersGiveTheSumsOfAddRowValueBitForBit) {
  const RowSumsCase grid;
  memory_handling alloc;
  Matrix full = alloc.matrix(1, RowSumsCase::kRows, 1, RowSumsCase::kColumns);
  // Columns 4 and 8 lie below the threshold, so unweighted cells also occur where no index is out
  // of range.
  for (int r = 1; r <= RowSumsCase::kRows; ++r)
    for (int c = 1; c <= RowSumsCase::kColumns; ++c)
      full[r][c] = c % 4 == 0 ? kStatisticsWeightThreshold - 1.0 : 0.2 + 0.09 * (r + 3 * c);
  auto sumsOf = [&](const Matrix* weights, RowForm form) {
    StatisticsFixture f;
    std::vector<ZoneEntry> zones = StatisticsFixture::Zones({1, 2, 3, 4}, {0.25, 0.25, 0.25, 0.25});
    zonalstatistic s(&f.log, weights, RowSumsCase::kRows, RowSumsCase::kColumns, zones, 2001, 2, "r.stat",
                     f.dir.Path().string() + "/", {});
    s.ResetStep();
    s.BeginRows(RowSumsCase::kRows);
    for (int r = RowSumsCase::kRows; r >= 1; --r) AddRowInForm(grid, s, r, form);
    s.CombineRows();
    // Three numbers per list entry, starting with the unused entry 0: zone z has its step weight
    // at 3 * z, its value sum at 3 * z + 1 and its weight sum at 3 * z + 2.
    std::vector<std::uint64_t> bits;
    for (ZoneEntry& entry : zones) {
      for (double sum : {StepWeight(entry), WeightedValueSum(entry), WeightedWeightSum(entry)})
        bits.push_back(std::bit_cast<std::uint64_t>(sum));
    }
    return bits;
  };
  for (const Matrix* weights : {&grid.weights, static_cast<const Matrix*>(&full), static_cast<const Matrix*>(nullptr)}) {
    const std::vector<std::uint64_t> plain = sumsOf(weights, RowForm::kAddRowValue);
    // Without this check, forms that all added nothing would compare equal as well.
    ASSERT_NE(plain[3 * 1 + 1], 0u);  // zone 1 received values
    for (RowForm form : {RowForm::kAdderAdd, RowForm::kAdderCells, RowForm::kAdderCellsInPieces}) {
      EXPECT_EQ(sumsOf(weights, form), plain)
          << "weights " << (weights == nullptr ? "none" : weights == &full ? "full" : "partial") << ", form "
          << static_cast<int>(form);
    }
  }
  // The case's own expectation holds for the partial weight grid.
  const std::vector<ZoneSums> expected = grid.Expected();
  const std::vector<std::uint64_t> adder = sumsOf(&grid.weights, RowForm::kAdderCellsInPieces);
  for (std::size_t z = 1; z <= RowSumsCase::kZones; ++z) {
    EXPECT_EQ(adder[3 * z + 1], std::bit_cast<std::uint64_t>(expected[z].valueSum)) << z;
  }
}

// The calls stay allowed with write code 0, but AddCells does not even call the cell function, so
// per-cell work inside it is skipped. The zero step weights show that Add left nothing either.
TEST(ZonalStatisticRows, AnAdderOfASwitchedOffStatisticAddsNothing) {
  const RowSumsCase grid;
  StatisticsFixture f;
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({1, 2, 3, 4}, {0.25, 0.25, 0.25, 0.25});
  zonalstatistic s(&f.log, &grid.weights, RowSumsCase::kRows, RowSumsCase::kColumns, zones, 0, 2, "r.stat",
                   f.dir.Path().string() + "/", {});
  s.BeginRows(RowSumsCase::kRows);
  zonalstatistic::RowAdder adder;
  adder.Start(s, 1, 1, RowSumsCase::kColumns);
  adder.Add(1, 1, 5.0, 1.0);
  int cellsVisited = 0;
  adder.AddCells(1, RowSumsCase::kColumns, [&](int, auto add) {
    ++cellsVisited;
    add(1, 5.0, 1.0);
  });
  s.CombineRows();
  EXPECT_EQ(cellsVisited, 0);
  for (ZoneEntry& entry : zones) EXPECT_EQ(StepWeight(entry), 0.0);
}

}  // namespace
}  // namespace tavrin
