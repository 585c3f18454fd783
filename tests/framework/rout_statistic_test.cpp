/*
 * Checks a writer that buffers the routed discharge of sub-basins as rows of a statistics file and
 * shares its values through a table of entries. A step runs from ResetStep over the filling of the
 * zone entries to CompleteRoutedStep, and rows reach the file when the buffer is written or the
 * memory released. WriteHeader also enters a simulated and an observed block in the table, and the
 * caller stores its observations through the latter. The efficiency functions work on sums
 * gathered pair by pair, and WriteEfficiency appends their results for time shifts of -10 to 10.
 */
#include "framework/rout_statistic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "framework/statistics_fixture.h"

namespace tavrin {
namespace {

using test::ReadFile;
using test::StatisticsFixture;

// The routing model fills the accumulators itself: weight 1 and the routed
// discharge of every sub-basin.
void RoutedStep(routstatistic& s, const std::vector<double>& discharge, std::int64_t hour) {
  // The entries are filled with +=, so the reset must come first, or the weights and values of the
  // preceding step would be counted again.
  s.ResetStep();
  std::span<ZoneEntry> zones = s.ZoneEntries();
  for (std::size_t i = 0; i < discharge.size(); ++i) {
    // Entry 0 is left untouched; the sub-basins start at 1, hence i + 1. A weight of 1 makes the
    // weighted mean equal to the discharge itself.
    StepWeight(zones[i + 1]) += 1.0;
    WeightedWeightSum(zones[i + 1]) += 1.0;
    WeightedValueSum(zones[i + 1]) += discharge[i];
  }
  // Closes the step under a fixed date, so that the rows within a test differ by hour alone.
  s.CompleteRoutedStep(2003, 4, 5, hour);
}

struct Basins {
  // The codes 4, 8 and 15 differ from the positions 1, 2 and 3, so a mix-up of code and position
  // shows in the checks.
  std::vector<ZoneEntry> zones = StatisticsFixture::Zones({4, 8, 15}, {0.2, 0.3, 0.5});
  std::vector<double> areas = {123.4, 10.5, 20.25, 92.65};  // header line 3 values, 0 the total
};

TEST(RoutStatistic, WritesSubBasinColumnsWithoutTotal) {
  StatisticsFixture f;
  Basins b;
  // In the write codes used here the thousands select the mode and the rest the steps joined in a
  // row: 2001 writes sub-basin columns with one row per step.
  routstatistic s(&f.log, nullptr, 1, 1, b.zones, b.areas, 2001, 5, "q.stat", f.dir.Path().string() + "/", {});
  s.WriteHeader("routed discharge [ m3 per sec ] ", "routing_model", f.table, 200);
  RoutedStep(s, {1.5, 2.25, 10.0}, 6);
  RoutedStep(s, {1.0, 0.0, 12.125}, 7);
  // Completed rows are held in memory; without this call the file comparison would miss them.
  s.WriteBuffer();
  EXPECT_EQ(ReadFile(f.dir.File("q.stat")),
            "YY\tMM\tDD\tHH\t\"4\"\t\"8\"\t\"15\"\n"
            "routed discharge [ m3 per sec ] _submodel:routing_model\n"
            "--\t--\t--\t--\t10.5000000\t20.2500000\t92.6500000\n"
            "2003\t 4\t 5\t 6\t1.50000\t2.25000\t10.00000\n"
            "2003\t 4\t 5\t 7\t1.00000\t0.00000\t12.12500\n");
}

TEST(RoutStatistic, TotalOnlyModesGiveDateOnlyRows) {
  StatisticsFixture f;
  Basins b;
  // Code 1001 asks for the total alone, which this writer does not put out, so that the header and
  // the row keep nothing but their date columns.
  routstatistic s(&f.log, nullptr, 1, 1, b.zones, b.areas, 1001, 5, "q.stat", f.dir.Path().string() + "/", {});
  s.WriteHeader("t", "m", f.table, 200);
  RoutedStep(s, {1.0, 2.0, 3.0}, 1);
  // No WriteBuffer precedes this call, yet the row is expected in the file: releasing writes what
  // is still buffered.
  s.ReleaseMemory();
  EXPECT_EQ(ReadFile(f.dir.File("q.stat")), "YY\tMM\tDD\tHH\nt_submodel:m\n--\t--\t--\t--\n2003\t 4\t 5\t 1\n");
}

TEST(RoutStatistic, StepsOfARowAreAveragedOrSummed) {
  // Both codes join two steps in a row. For the first sub-basin 2002 gives (1 + 2) / 2 = 1.5 and
  // 4002 gives 1 + 2 = 3. The row carries the hour of the last step.
  const struct {
    int writeCode;
    const char* row;
  } cases[] = {{2002, "2003\t 4\t 5\t 2\t1.50000\t3.00000\t5.00000\n"},
               {4002, "2003\t 4\t 5\t 2\t3.00000\t6.00000\t10.00000\n"}};
  for (const auto& c : cases) {
    StatisticsFixture f;
    Basins b;
    routstatistic s(&f.log, nullptr, 1, 1, b.zones, b.areas, c.writeCode, 5, "q.stat", f.dir.Path().string() + "/", {});
    // WriteHeader is left out, so the file holds nothing but the joined row. After this first step
    // the row is still incomplete.
    RoutedStep(s, {1.0, 2.0, 4.0}, 1);
    RoutedStep(s, {2.0, 4.0, 6.0}, 2);
    s.WriteBuffer();
    EXPECT_EQ(ReadFile(f.dir.File("q.stat")), c.row) << c.writeCode;
  }
}

TEST(RoutStatistic, EntersSimulatedAndObservedBlocks) {
  StatisticsFixture f;
  Basins b;
  routstatistic s(&f.log, nullptr, 1, 1, b.zones, b.areas, 5001, 5, "q.stat", f.dir.Path().string() + "/",
                  std::vector<int>{8, 15});
  // An entry counts as taken once its currentValues is set, so the writer has to move on to
  // entries 1 and 2.
  f.table.entries[0].currentValues = &b.areas[0];  // entry 0 taken by another writer
  const int observed = s.WriteHeader("routed", "routing_model", f.table, 200);
  // The returned value is the index of the observed entry, one behind the simulated entry.
  ASSERT_EQ(observed, 2);
  const StatisticsEntry& sim = f.table.entries[1];
  const StatisticsEntry& obs = f.table.entries[2];
  EXPECT_EQ(*sim.name, "routed_submodel:routing_model");
  EXPECT_EQ(*obs.name, "observed Runoff");
  EXPECT_EQ(sim.valueCount, 3);  // two listed sub-basins, no total, + 1
  EXPECT_EQ(obs.valueCount, 3);
  for (const StatisticsEntry* e : {&sim, &obs}) {
    // The block holds the listed sub-basins without gaps: code 8 is the second sub-basin of the
    // model but the first value here. Index 0 carries no listed sub-basin, hence the count of 3
    // for two codes.
    EXPECT_EQ(e->zoneCodes[1], 8);
    EXPECT_EQ(e->zoneCodes[2], 15);
    EXPECT_EQ(e->areaFractions[1], 20.25);
    EXPECT_EQ(e->areaFractions[2], 92.65);
  }
  // obs is a const reference, but currentValues is a pointer, so the values behind it can be
  // written. This is the path by which observations enter the table.
  obs.currentValues[2] = 11.0;  // the routing model's observation
  RoutedStep(s, {1.0, 2.0, 3.0}, 9);
  // Of the discharges 1, 2 and 3 the block takes the last two, because sub-basin 4 is not listed.
  EXPECT_EQ(sim.currentValues[1], 2.0);
  EXPECT_EQ(sim.currentValues[2], 3.0);
  // Completing a step sets the hour in the exchange data and in both table entries, so readers of
  // either block see the same time.
  EXPECT_EQ(s.ObservedExchange().hour, 9);
  EXPECT_EQ(obs.hour, 9);
  EXPECT_EQ(sim.hour, 9);
  // Both entries are handed back, while entry 0, which belongs to another writer, must stay taken.
  s.ReleaseMemory();
  EXPECT_TRUE(f.table.entries[1].Free());
  EXPECT_TRUE(f.table.entries[2].Free());
  EXPECT_FALSE(f.table.entries[0].Free());
}

// The routing model writes its observations by sub-basin position, also
// when the mode writes fewer columns (ASan reports a write beyond the array).
TEST(RoutStatistic, ObservedValuesFitEverySubBasinPosition) {
  // One code for each mode from 1 to 7. The list names a single sub-basin, so the number of
  // columns is smaller than the highest position written below.
  for (int writeCode : {1001, 2001, 3001, 4001, 5001, 6001, 7001}) {
    StatisticsFixture f;
    Basins b;
    routstatistic s(&f.log, nullptr, 1, 1, b.zones, b.areas, writeCode, 5, "q.stat", f.dir.Path().string() + "/",
                    std::vector<int>{15});
    const int observed = s.WriteHeader("q", "m", f.table, 200);
    ASSERT_EQ(observed, 1) << writeCode;
    // Five slots cover the indexes 0 to 4, so positions 1 to 3 fit whatever the mode or the list.
    ASSERT_EQ(s.ObservedExchange().slots, 5u) << writeCode;
    for (int position = 1; position <= 3; ++position) f.table.entries[1].currentValues[position] = position;
    // The value was written through the table entry and is read through the exchange data: both
    // must refer to the same array.
    EXPECT_EQ(s.ObservedExchange().currentValues[3], 3.0);
  }
}

TEST(RoutStatistic, WithoutRoomForTheObservedBlockNoEntryIsReturned) {
  Basins b;
  StatisticsFixture last;  // the simulated block takes the last entry below the count
  routstatistic a(&last.log, nullptr, 1, 1, b.zones, b.areas, 2001, 5, "a", last.dir.Path().string() + "/", {});
  // With a count of 1 just entry 0 may be used. The simulated block takes it and remains entered
  // although the call reports no observed entry.
  EXPECT_EQ(a.WriteHeader("a", "m", last.table, 1), kNoStatisticsEntry);
  EXPECT_FALSE(last.table.entries[0].Free());
  EXPECT_TRUE(last.table.entries[1].Free());

  StatisticsFixture taken;  // the entry behind it is in use
  double other[2] = {};
  taken.table.entries[1].currentValues = other;
  routstatistic c(&taken.log, nullptr, 1, 1, b.zones, b.areas, 2001, 5, "c", taken.dir.Path().string() + "/", {});
  // The count of 200 leaves plenty of room, but the observed block has to follow directly on the
  // simulated one; the call does not replace the foreign pointer.
  EXPECT_EQ(c.WriteHeader("c", "m", taken.table, 200), kNoStatisticsEntry);
  EXPECT_EQ(taken.table.entries[1].currentValues, other);

  StatisticsFixture off;
  // Code 900 lies below the first mode, so the writer is off and does not even enter the simulated
  // block.
  routstatistic d(&off.log, nullptr, 1, 1, b.zones, b.areas, 900, 5, "d", off.dir.Path().string() + "/", {});
  EXPECT_EQ(d.WriteHeader("d", "m", off.table, 200), kNoStatisticsEntry);
  EXPECT_TRUE(off.table.entries[0].Free());
}

// Adds one compared pair as the routing model does.
void AddPair(EfficiencyRecord& r, double sim, double obs) {
  // Sums replace the stored series: the squared deviation of the observations from their mean
  // follows as sum of o * o minus (sum of o)^2 / n. For logarithmic efficiencies the caller passes
  // logarithms of both values.
  r.pairs += 1;
  r.differenceSum += sim - obs;
  r.squaredDifferenceSum += (sim - obs) * (sim - obs);
  r.observedCount += 1;
  r.observedSum += obs;
  r.squaredObservedSum += obs * obs;
}

EfficiencyTable EmptyTable(std::size_t zones) {
  EfficiencyTable t;
  // One record more than there are zones, since sub-basins are addressed from 1. The outer index
  // is the shift plus 10, so 10 means no shift.
  for (auto& shift : t) shift.assign(zones + 1, EfficiencyRecord{});
  return t;
}

// References computed independently (Python: 1 - sum (s - o)^2 / sum (o - mean o)^2,
// and 1 - var(s - o) / var(o) with sample variances):
//   obs 1 2 3 4 5 4, sim 1.2 2.3 2.9 4.4 4.8 4.1: NSE 0.9677, CV 0.9752; on logarithms 0.9631, 0.9758
//   obs 2 4 6 5, sim 3 3 5 7: NSE 0.2000, CV 0.2286
//   obs 1 2 3 4 5 4, sim obs + 0.5: NSE 0.8615, CV 1.0000
TEST(RoutStatistic, EfficiencyMatchesIndependentReferences) {
  const std::vector<double> obs = {1, 2, 3, 4, 5, 4};
  const std::vector<double> sim = {1.2, 2.3, 2.9, 4.4, 4.8, 4.1};
  EfficiencyRecord lin, log, small, bias;
  for (std::size_t i = 0; i < obs.size(); ++i) {
    AddPair(lin, sim[i], obs[i]);
    AddPair(log, std::log(sim[i]), std::log(obs[i]));
    AddPair(bias, obs[i] + 0.5, obs[i]);
  }
  const double o2[] = {2, 4, 6, 5}, s2[] = {3, 3, 5, 7};
  // By hand: the differences 1, -1, -1, 2 have the square sum 7, and the observations give 81 - 17
  // * 17 / 4 = 8.75, so the first measure is 1 - 7 / 8.75 = 0.2. Taking out the mean difference
  // leaves 6.75 and 1 - 6.75 / 8.75 = 0.2286.
  for (int i = 0; i < 4; ++i) AddPair(small, s2[i], o2[i]);
  EXPECT_NEAR(EfficiencyRSquare(lin), 0.9677, 5e-5);
  EXPECT_NEAR(EfficiencyCoefficientOfVariation(lin), 0.9752, 5e-5);
  EXPECT_NEAR(EfficiencyRSquare(log), 0.9631, 5e-5);
  EXPECT_NEAR(EfficiencyCoefficientOfVariation(log), 0.9758, 5e-5);
  EXPECT_NEAR(EfficiencyRSquare(small), 0.2000, 5e-5);
  EXPECT_NEAR(EfficiencyCoefficientOfVariation(small), 0.2286, 5e-5);
  EXPECT_NEAR(EfficiencyRSquare(bias), 0.8615, 5e-5);
  // A constant offset has no variance, so this measure ignores it and is exactly 1, while the
  // other one falls to 1 - 1.5 / 10.8333 = 0.8615.
  EXPECT_EQ(EfficiencyCoefficientOfVariation(bias), 1.0);

  EfficiencyRecord perfect, two, flat, none;
  for (double o : obs) AddPair(perfect, o, o);
  AddPair(two, 1.0, 3.0);
  AddPair(two, 2.0, 7.0);
  for (double s : sim) AddPair(flat, s, 2.0);  // no observed variance
  // 1.0 is not just the perfect score; it is also returned for no pairs, for two pairs and for
  // observations without variance. The formula would give 1 - 29 / 8 = -2.625 for the two pairs
  // and divide by zero for the constant observations.
  for (const EfficiencyRecord* r : {&perfect, &two, &flat, &none}) {
    EXPECT_EQ(EfficiencyRSquare(*r), 1.0);
    EXPECT_EQ(EfficiencyCoefficientOfVariation(*r), 1.0);
  }
}

TEST(RoutStatistic, EfficiencyBlockLayout) {
  StatisticsFixture f;
  Basins b;
  routstatistic s(&f.log, nullptr, 1, 1, b.zones, b.areas, 6001, 5, "q.stat", f.dir.Path().string() + "/",
                  std::vector<int>{4, 15});
  s.WriteHeader("q", "m", f.table, 200);
  RoutedStep(s, {1.0, 2.0, 3.0}, 1);

  const std::vector<double> obs = {1, 2, 3, 4, 5, 4};
  const std::vector<double> sim = {1.2, 2.3, 2.9, 4.4, 4.8, 4.1};
  EfficiencyTable lin = EmptyTable(3), log = EmptyTable(3);
  for (std::size_t i = 0; i < obs.size(); ++i) {
    // The second index is the position of the sub-basin and not its column in the file: 15 is at
    // position 3 but is written in the second column.
    AddPair(lin[10][3], sim[i], obs[i]);  // sub-basin 15 at shift 0
    AddPair(log[10][3], std::log(sim[i]), std::log(obs[i]));
    AddPair(lin[11][1], obs[i] + 0.5, obs[i]);  // sub-basin 4 at shift +1: a constant bias
  }
  // The buffered row is expected ahead of the blocks, so this call must write the buffer before it
  // appends its own lines.
  s.WriteEfficiency(lin, log);

  std::string expected =
      "YY\tMM\tDD\tHH\t\"4\"\t\"15\"\nq_submodel:m\n--\t--\t--\t--\t10.5000000\t92.6500000\n"
      "2003\t 4\t 5\t 1\t1.00000\t3.00000\n";
  const struct {
    const char* label;
    const char* zeroLabel;
    const char* zeroValues;
    // The biased pairs were added to the linear table alone. They show as 0.8615 in the first
    // block, as 1.0000 in the linear variation block, and leave the logarithmic blocks at the
    // value of empty records.
    const char* plusOneValues;
  } blocks[] = {{"lin. R-square", "LIN. R-SQUARE", "\t1.0000\t0.9677", "\t0.8615\t1.0000"},
                {"log. R-square", "LOG. R-SQUARE", "\t1.0000\t0.9631", "\t1.0000\t1.0000"},
                {"coeff.var.lin", "COEFF.VAR.LIN", "\t1.0000\t0.9752", "\t1.0000\t1.0000"},
                {"coeff.var.log", "COEFF.VAR.LOG", "\t1.0000\t0.9758", "\t1.0000\t1.0000"}};
  for (const auto& block : blocks) {
    expected += "----------------------\n";
    // Each block has 21 lines, one per shift. The line of shift 0 stands out by its upper-case
    // label.
    for (int shift = -10; shift <= 10; ++shift) {
      expected += (shift == 0 ? block.zeroLabel : block.label) + ("\t" + std::to_string(shift));
      expected += shift == 0 ? block.zeroValues : shift == 1 ? block.plusOneValues : "\t1.0000\t1.0000";
      expected += "\n";
    }
  }
  expected += "----------------------\n";
  EXPECT_EQ(ReadFile(f.dir.File("q.stat")), expected);

  // The linear coefficient at shift 0 stays in the sub-basin entries.
  EXPECT_EQ(s.ZoneEntries()[3].weightSum, 1.0);
  // 0.9752 is the variation measure of sub-basin 15, not its R-square of 0.9677. WriteEfficiency
  // leaves it in cellCount, so that field no longer holds a count afterwards.
  EXPECT_NEAR(s.ZoneEntries()[3].cellCount, 0.9752, 5e-5);
}

TEST(RoutStatistic, SwitchedOffWriterWritesNoEfficiency) {
  StatisticsFixture f;
  Basins b;
  routstatistic s(&f.log, nullptr, 1, 1, b.zones, b.areas, 0, 5, "q.stat", f.dir.Path().string() + "/", {});
  // With write code 0 neither this call nor the release may create the file, even though valid
  // tables are passed.
  s.WriteEfficiency(EmptyTable(3), EmptyTable(3));
  s.ReleaseMemory();
  EXPECT_FALSE(std::filesystem::exists(f.dir.File("q.stat")));
}

}  // namespace
}  // namespace tavrin
