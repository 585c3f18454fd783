// The comparison with observed discharge: what enters the efficiency sums,
// the states of the observed file, the efficiency lines of a run, the
// observed-value series and the observation that replaces a reach's input.

#include "routing/routing_model/observed_discharge.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "routing/routing_model/routing_model_fixture.h"

namespace tavrin::test {
namespace {

constexpr int kZero = routing::ObservedDischarge::kCurrentRow;  // the window row of shift 0

// An observed file of one or more columns, daily rows from the day given
// of January 2001 on (0 h), one row of values a line.
std::string ObservedFile(const std::vector<std::vector<double>>& rows, int firstDay = 1) {
  std::ostringstream s;
  s << "observed discharge [m3/s]\nYY MM DD HH gauge\n";
  int day = firstDay;
  for (const std::vector<double>& values : rows) {
    s << 2001 << ' ' << 1 + (day - 1) / 31 << ' ' << 1 + (day - 1) % 31 << " 0";
    for (double v : values) s << ' ' << v;
    s << '\n';
    ++day;
  }
  return s.str();
}
std::string ObservedFile(const std::vector<double>& column) {
  std::vector<std::vector<double>> rows;
  for (double v : column) rows.push_back({v});
  return ObservedFile(rows);
}

ModelDate Day(int day) { return ModelDate{0, 1 + (day - 1) % 31, 1 + (day - 1) / 31, 2001}; }

int Occurrences(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The comparison on its own, for one subbasin observed in column 1.
class ObservedComparison : public ::testing::Test {
 protected:
  void Open(const std::string* text, std::vector<int> columns = {0, 1}) {
    const std::string name = text != nullptr ? dir_.Write("obs.txt", *text) : dir_.File("missing.txt");
    comparison_ = routing::ObservedDischargeComparison(static_cast<int>(columns.size()) - 1);
    comparison_.Open(&log_, name, columns, Day(1), true);
  }
  // Steps 1..n with the simulated values of subbasin 1.
  void Run(const std::vector<double>& simulated, int offset) {
    for (std::size_t n = 0; n < simulated.size(); ++n) {
      const std::vector<double> values = {0.0, simulated[n]};
      comparison_.Compare(values, offset);
      comparison_.Advance(Day(static_cast<int>(n) + 1));
    }
  }
  const EfficiencyRecord& Linear(int shift) const { return comparison_.Linear()[kZero + shift][1]; }
  const EfficiencyRecord& Logarithmic(int shift) const { return comparison_.Logarithmic()[kZero + shift][1]; }
  std::string Log() const { return console_.str(); }

  TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  routing::ObservedDischargeComparison comparison_;
};

TEST_F(ObservedComparison, TheSumsTakeThePairsTheRulesAdmit) {
  struct Case {
    const char* name;
    std::vector<double> observed;
    std::vector<double> simulated;
    int offset;
    int shift;
    double linearPairs;
    double logarithmicPairs;
    double observedSum;  // of the linear record
  };
  const std::vector<Case> cases = {
      {"hand series", {1, 2, 3, 4, 5, 6}, {1.5, 2, 2.5, 4.5}, 0, 0, 4, 4, 10},
      {"an observation not above 0 adds nothing", {1, 0, -9999, 4, 5}, {1, 1, 1, 1}, 0, 0, 2, 2, 5},
      {"a simulated value not above 0 adds to the linear sums only", {1, 2, 3, 4, 5, 6}, {0, -1, 2, 3}, 0, 0, 4, 2, 10},
      {"the first five steps add nothing",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       {1, 1, 1, 1, 1, 1, 1, 1},
       5,
       0,
       3,
       3,
       21},
      // At the first step the ten rows before the current one are copies of it.
      {"rows 0..9 start as the first observation", {5, 7, 9}, {1}, 0, -10, 1, 1, 5},
      {"a shift ahead compares with the later observation", {5, 7, 9}, {1}, 0, 2, 1, 1, 9},
  };
  for (const Case& c : cases) {
    const std::string text = ObservedFile(c.observed);
    Open(&text);
    Run(c.simulated, c.offset);
    EXPECT_EQ(comparison_.ComparedSteps(), static_cast<int>(c.simulated.size())) << c.name;
    EXPECT_EQ(Linear(c.shift).pairs, c.linearPairs) << c.name;
    EXPECT_EQ(Linear(c.shift).observedCount, c.linearPairs) << c.name;
    EXPECT_EQ(Logarithmic(c.shift).pairs, c.logarithmicPairs) << c.name;
    EXPECT_DOUBLE_EQ(Linear(c.shift).observedSum, c.observedSum) << c.name;
  }
}

// Nash and Sutcliffe (1970): observed 1, 2, 3, 4 against 1.5, 2, 2.5, 4.5,
//   NSE = 1 - sum (h - q)^2 / sum (q - mean q)^2 = 1 - 0.75 / 5 = 0.85,
// and with the mean error 0.125 removed 1 - (0.75 - 4 * 0.125^2) / 5 = 0.8625.
TEST_F(ObservedComparison, TheHandSeriesGivesTheClassicalEfficiency) {
  const std::string text = ObservedFile(std::vector<double>{1, 2, 3, 4, 5, 6});
  Open(&text);
  Run({1.5, 2, 2.5, 4.5}, 0);
  EXPECT_NEAR(EfficiencyRSquare(Linear(0)), 0.85, 1e-12);
  EXPECT_NEAR(EfficiencyCoefficientOfVariation(Linear(0)), 0.8625, 1e-12);
  EXPECT_NEAR(EfficiencyRSquare(Logarithmic(0)), 0.8049119, 1e-6);
  EXPECT_NEAR(EfficiencyCoefficientOfVariation(Logarithmic(0)), 0.8317128, 1e-6);
}

// h_t = q_(t+s): a perfect fit s steps ahead, a worse one at every other
// shift. Negative shifts need the first |s| steps left out (they meet
// copies of the first observation), positive ones s rows past the run.
TEST_F(ObservedComparison, AMovedSeriesFitsExactlyAtItsShift) {
  const int steps = 30;
  // Values that print exactly, so that the file holds what h is made of.
  const auto q = [](int t) { return 2.0 + 0.25 * ((t * 37) % 11) + 0.5 * t; };
  for (const int s : {-3, 2}) {
    std::vector<double> observed;
    // Ten rows past the run, so that every step is compared.
    for (int t = 1; t <= steps + 10; ++t) observed.push_back(q(t));
    std::vector<double> simulated;
    for (int t = 1; t <= steps; ++t) simulated.push_back(t + s >= 1 ? q(t + s) : 0.0);
    const std::string text = ObservedFile(observed);
    Open(&text);
    Run(simulated, std::max(-s, 0));
    EXPECT_EQ(EfficiencyRSquare(Linear(s)), 1.0) << s;
    EXPECT_EQ(Linear(s).squaredDifferenceSum, 0.0) << s;
    EXPECT_EQ(Linear(s).pairs, steps - std::max(-s, 0)) << s;
    for (int other = -10; other <= 10; ++other) {
      if (other == s) continue;
      EXPECT_LT(EfficiencyRSquare(Linear(other)), 1.0) << s << " at " << other;
    }
  }
}

TEST_F(ObservedComparison, TheStatesOfTheFileEachHaveTheirReaction) {
  struct Case {
    const char* name;
    const char* text;  // null: no file
    int code;          // 0: opens
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no data row", "observed discharge\nnothing but a header\n", 203, "error analysing or reading " /* path */},
      {"an unreadable row", "header\n2001 1 1 0 5\n2001 1 2 0 6\n2001 1 3 0 x\n2001 1 4 0 8\n", 203,
       " at row 3 or before \n(e.g. due to wrong formatting"},
      {"a first row without a date", "header\n2001 x 1 0 5\n", 201, "error reading the first data row of "},
      {"no file", nullptr, 0, "Routing will be done without comparison to observed discharge data!"},
  };
  for (const Case& c : cases) {
    console_.str("");
    const std::string text = c.text != nullptr ? c.text : "";
    EXPECT_EQ(ErrorCodeOf([&] { Open(c.text != nullptr ? &text : nullptr); }), c.code) << c.name;
    EXPECT_NE(Log().find(c.message), std::string::npos) << c.name << "\n" << Log();
  }
  // Without a file nothing is compared and the channels see no window.
  EXPECT_FALSE(comparison_.Opened());
  EXPECT_EQ(comparison_.Window(), nullptr);
  EXPECT_EQ(comparison_.EndCount(), 10);
  Run({1.0, 2.0}, 0);
  EXPECT_EQ(comparison_.ComparedSteps(), 0);
  // An unreadable row the run reaches ends it in that step.
  std::vector<double> rows(14, 3.0);
  std::string late = ObservedFile(rows);
  late += "2001 1 15 0 -\n";
  Open(&late);
  Run({1, 1}, 0);
  EXPECT_EQ(ErrorCodeOf([&] { Run({1}, 0); }), 203);
  EXPECT_NE(Log().find(" at row 15 or before"), std::string::npos) << Log();
}

TEST_F(ObservedComparison, AMissingStartDateComparesNothingAndSaysSoEveryStep) {
  const std::string text = ObservedFile({{1.0}, {2.0}, {3.0}}, 3);
  Open(&text);
  EXPECT_EQ(comparison_.EndCount(), 12);  // the search and the eleven rows of the window
  Run({1, 1, 1}, 0);
  EXPECT_EQ(comparison_.ComparedSteps(), 0);
  EXPECT_EQ(Occurrences(Log(), "observed runoff: actual date "), 3);
  EXPECT_NE(Log().find("observed runoff: actual date 2.1.2001 0h not found (end of discharge file at 5.1.2001, 0h)"),
            std::string::npos)
      << Log();
}

TEST_F(ObservedComparison, RowsThatRunOutGoOnTenStepsThenSayNotFound) {
  const std::string text = ObservedFile(std::vector<double>{1, 2, 3});
  Open(&text);
  EXPECT_EQ(comparison_.EndCount(), 8);  // eight of the window's rows lie behind the data
  Run({1, 1, 1, 1}, 0);
  EXPECT_EQ(comparison_.ComparedSteps(), 2);
  EXPECT_EQ(Occurrences(Log(), "end of discharge file reached!"), 2);
  EXPECT_EQ(Occurrences(Log(), "observed runoff: actual date "), 2);
  EXPECT_NE(Log().find("actual date 3.1.2001 0h not found (end of discharge file at 1.1.2001, 0h)"), std::string::npos)
      << Log();
  // Rows after the data read as missing, so the shifts beyond them compare nothing.
  EXPECT_EQ(Linear(0).pairs, 2);
  EXPECT_EQ(Linear(3).pairs, 0);
}

TEST_F(ObservedComparison, AColumnTheFileDoesNotHaveIsNoObservation) {
  const std::string text = ObservedFile({{1.0, 2.0}, {1.0, 2.0}, {1.0, 2.0}});
  Open(&text, {0, 2, 3, -1, 0});
  EXPECT_EQ(comparison_.ColumnOf(1), 2);
  EXPECT_EQ(comparison_.ColumnOf(2), 0);  // beyond the two columns
  EXPECT_EQ(comparison_.ColumnOf(3), 0);  // below the first
  const std::vector<double> simulated = {0.0, 1.0, 1.0, 1.0, 1.0};
  comparison_.Compare(simulated, 0);
  EXPECT_EQ(comparison_.Linear()[kZero][1].pairs, 1.0);
  EXPECT_EQ(comparison_.Linear()[kZero][2].pairs, 0.0);
  EXPECT_EQ(comparison_.Linear()[kZero][3].pairs, 0.0);
}

// --- the routing model --------------------------------------------------

// Subbasin 1 (observed in column 1) and subbasin 2 (no observation) of a
// 60 km2 model, without routing descriptions.
class ObservedInTheModel : public RoutingModelFixture {
 protected:
  void SetUp() override { SetUpSubbasins({1, 2}, {0.5, 0.5}, 60.0); }
  std::unique_ptr<abflussmodellklasse> Run(const std::vector<double>& runoff) {
    auto model = BuildAndSetUp({0.0, runoff[0], 1.0});
    for (std::size_t n = 0; n < runoff.size(); ++n) {
      SetRunoff({0.0, runoff[n], 1.0});
      model->RunTimeStep(Day(static_cast<int>(n) + 1));
    }
    return model;
  }
  RoutingSection section_;
};

TEST_F(ObservedInTheModel, TheEndOfTheRunAppendsTheEfficiencyLines) {
  section_.unit = 0;
  section_.descriptors = "1\n1 1";
  Write(section_);
  dir_.Write("obs.txt", ObservedFile(std::vector<double>{1, 2, 3, 4, 5, 6}));
  auto model = Run({1.5, 2, 2.5, 4.5});
  model->SetInitialized(1);
  model->ReleaseMemory();
  const std::string stat = ReadFile(dir_.File("q.stat"));
  // Four decimals, one fewer than the statistic's five; subbasin 2 has no
  // observation and prints 1.
  for (const char* line : {"\nLIN. R-SQUARE\t0\t0.8500\t1.0000\n", "\nCOEFF.VAR.LIN\t0\t0.8625\t1.0000\n",
                           "\nLOG. R-SQUARE\t0\t0.8049\t1.0000\n", "\nCOEFF.VAR.LOG\t0\t0.8317\t1.0000\n"}) {
    EXPECT_NE(stat.find(line), std::string::npos) << line << stat;
  }
  EXPECT_NE(stat.find("lin. R-square\t-10\t"), std::string::npos);
  EXPECT_EQ(Occurrences(stat, "----------------------\n"), 5);
  // The rows come first, the block after them.
  EXPECT_LT(stat.find("2001\t 1\t 4\t 0\t4.50000"), stat.find("----------------------\n")) << stat;
}

TEST_F(ObservedInTheModel, WithoutAFileOrAReadyFlagNoEfficiencyLinesAreWritten) {
  for (const bool file : {false, true}) {
    section_.unit = 0;
    section_.descriptors = "1\n1 1";
    Write(section_);
    std::filesystem::remove(dir_.File("obs.txt"));
    if (file) dir_.Write("obs.txt", ObservedFile(std::vector<double>{1, 2, 3, 4}));
    auto model = Run({1.5, 2});
    model->FlushStatistics();
    model->SetInitialized(file ? 0 : 1);
    model->ReleaseMemory();
    const std::string stat = ReadFile(dir_.File("q.stat"));
    EXPECT_NE(stat.find("2001\t 1\t 2\t 0\t"), std::string::npos) << file;
    EXPECT_EQ(stat.find("R-SQUARE"), std::string::npos) << file;
  }
}

TEST_F(ObservedInTheModel, TheObservedSeriesTakesTheObservationOneStepAhead) {
  struct Case {
    int code;
    std::vector<int> outputList;
    std::vector<double> expected;  // slots 1, 2 after step 1
  };
  for (const Case& c : {Case{2001, {0}, {7.0, 0.0}}, Case{5001, {0, 2}, {0.0, 0.0}}, Case{5001, {0, 1, 2}, {7.0, 0.0}},
                        Case{5001, {0}, {0.0, 0.0}}}) {
    section_.unit = 1;
    section_.statisticsCode = c.code;
    section_.descriptors = "2\n1 1\n2 3";  // column 3 is not in the file
    Write(section_);
    settings_.outputListCodes = c.outputList;
    settings_.outputListCount = static_cast<int>(c.outputList.size()) - 1;
    statistics_ = StatisticsTable{};
    dir_.Write("obs.txt", ObservedFile({{5.0, 9.0}, {7.0, 9.0}, {8.0, 9.0}}));
    std::unique_ptr<abflussmodellklasse> model;
    ASSERT_EQ(ErrorCodeOf([&] { model = Run({1.0}); }), 0) << Log();
    const StatisticsEntry& entry = statistics_.entries[1];
    ASSERT_NE(entry.name, nullptr);
    EXPECT_EQ(*entry.name, "observed Runoff");
    EXPECT_EQ(entry.currentValues[1], c.expected[0]) << c.code << " " << c.outputList.size();
    EXPECT_EQ(entry.currentValues[2], c.expected[1]) << c.code;
    model->ReleaseMemory();
  }
}

// With switch 2 the observation of subbasin 2 replaces what its reach
// carries to the outlet of subbasin 1; with the unit m3/s it enters as a
// depth over the reach's area, so the outlet passes the observed m3/s on.
TEST_F(ObservedInTheModel, AnObservationReplacesTheReachInputInItsUnit) {
  struct Case {
    int unit;
    double observed;
    double routed;  // of subbasin 1, in the statistic's unit
  };
  for (const Case& c : {Case{1, 3.0, 3.0}, Case{0, 2.0, 1.0}, Case{1, -9999.0, DepthToDischarge(1.0, 30.0, 60.0)}}) {
    section_.switchValue = 2;
    section_.unit = c.unit;
    section_.descriptors = "1\n2 1";
    section_.descriptions = "TG 1 A=60 F=1\nOL 2" + PassThrough(30) + "\n";
    Write(section_);
    dir_.Write("obs.txt", ObservedFile(std::vector<double>(12, c.observed)));
    auto model = BuildAndSetUp({0.0, 0.0, 1.0});
    SetRunoff({0.0, 0.0, 1.0});
    model->RunTimeStep(Day(1));
    EXPECT_NEAR(model->RoutedValue(1), c.routed, 1e-6 * c.routed) << c.unit << " " << c.observed;
  }
}

}  // namespace
}  // namespace tavrin::test
