#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/grid_error_codes.h"
#include "framework/grid_test_object.h"
#include "framework/model_object.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::Geometry;
using test::GridTestObject;

constexpr double kNodata = -9999.0;

// A 3 x 2 model: cell (1,1) lies outside the domain (zone nodata), cell
// (2,3) belongs to another instance's region; the row spans cover the
// domain cells (row 1: columns 2..3, row 2: 1..3).
class GridOutputTest : public ::testing::Test {
 protected:
  GridOutputTest()
      : here_(dir_.Path()),
        log_(dir_.File("diag.xml"), 4, console_),
        object_(log_, registry_, Geometry{3, 2, 0, 0, 1, kNodata}) {
    object_.SetRowSpans({RowSpan{}, RowSpan{2, 3}, RowSpan{1, 3}});
    object_.SetWriteFlags(true, true);
    zones_ = Filled(1.0);
    zones_[1][1] = kNodata;
    regions_ = Filled(0.0);
    regions_[2][3] = 1.0;
    helper_ = Filled(0.0);
    object_.RegisterGrid(1, "zones.asc", &zones_, nullptr, 1, "zones", 0);
    object_.RegisterGrid(2, "regions.asc", &regions_, nullptr, 1, "MPIRegions", 0);
    object_.RegisterGrid(3, "helper.asc", &helper_, nullptr, 1, "MPIHelper", 0);
    grid_ = Filled(0.0);
  }

  Matrix Filled(double value) {
    Matrix m = object_.matrix(1, 2, 1, 3);
    for (int i = 1; i <= 2; ++i) {
      for (int j = 1; j <= 3; ++j) m[i][j] = value;
    }
    return m;
  }

  void Register(const std::string& name, int code) {
    object_.RegisterGrid(4, name, &grid_, nullptr, 1, "result", code);
  }

  // One call at the date with every cell of the grid set to the value.
  void Call(ModelDate date, double value = 1.0) {
    for (int i = 1; i <= 2; ++i) {
      for (int j = 1; j <= 3; ++j) grid_[i][j] = value;
    }
    object_.SetCurrentDate(date);
    object_.WriteGridOutput(4, 1);
  }

  std::set<std::string> Written() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.Path())) {
      if (!entry.is_regular_file()) continue;
      const std::string name = std::filesystem::relative(entry.path(), dir_.Path()).string();
      if (name != "diag.xml" && name != "modell_0.log") names.insert(name);
    }
    return names;
  }

  // Cell values of an ASCII grid the program wrote.
  std::vector<double> Values(const std::string& name) const {
    std::istringstream in(test::ReadFile(dir_.File(name)));
    std::string word;
    double value = 0;
    for (int k = 0; k < 6; ++k) in >> word >> value;
    std::vector<double> values;
    while (in >> value) values.push_back(value);
    return values;
  }

  test::TempDir dir_;
  test::ScopedWorkingDirectory here_;
  std::ostringstream console_;
  DiagnosticLog log_;
  GridRegistry registry_;
  GridTestObject object_;
  Matrix zones_, regions_, helper_, grid_;
};

ModelDate Day(int year, int month, int day, int hour = 24) { return ModelDate{hour, day, month, year}; }

TEST_F(GridOutputTest, WriteCodesNameTheirFiles) {
  struct Case {
    int code;
    std::vector<ModelDate> calls;
    ModelDate end;
    std::set<std::string> files;
  };
  const std::vector<Case> cases = {
      {1, {Day(2001, 1, 1, 12)}, Day(2001, 2, 1), {"g.asc"}},
      {2,
       {Day(2001, 1, 1), Day(2001, 1, 1), Day(2001, 1, 2), Day(2001, 1, 2)},
       Day(2001, 2, 1),
       {"g_20010101.024", "g_20010101.024_001", "g_20010102.024", "g_20010102.024_001"}},
      {2, {Day(2001, 1, 1)}, Day(2001, 1, 1), {"g_20010101.024", "g.asc"}},
      {3, {Day(2001, 1, 1)}, Day(2001, 2, 1), {}},
      {3, {Day(2001, 1, 1)}, Day(2001, 1, 1), {"g.asc"}},
      {4, {Day(2001, 1, 1, 12)}, Day(2001, 2, 1), {}},
      {4, {Day(2001, 1, 1)}, Day(2001, 2, 1), {"g.asc"}},
      {5, {Day(2001, 1, 1, 12), Day(2001, 1, 1)}, Day(2001, 2, 1), {"g_20010101.024"}},
      {6, {Day(2001, 1, 30), Day(2001, 1, 31)}, Day(2001, 3, 1), {"g_20010131.024"}},
      {7, {Day(2001, 12, 30), Day(2001, 12, 31)}, Day(2002, 3, 1), {"g_20011231.024"}},
      {8, {}, Day(2002, 3, 1), {"g.asc.filled"}},  // written at registration
      {10, {Day(2001, 1, 1), Day(2001, 1, 2)}, Day(2001, 1, 2), {"g.sum"}},
      {20, {Day(2001, 12, 31)}, Day(2002, 2, 1), {"g_0100.sum"}},
      {30, {Day(2001, 1, 31)}, Day(2002, 2, 1), {"g_0101.sum"}},
      {30, {Day(2004, 2, 28), Day(2004, 2, 29)}, Day(2005, 2, 1), {"g_0402.sum"}},  // module months: February 28
      {40, {Day(2001, 1, 5, 12), Day(2001, 1, 5)}, Day(2002, 2, 1), {"g_0101.05s"}},
      {50, {Day(2001, 1, 2)}, Day(2001, 1, 2), {"g.mit"}},
      {60, {Day(2001, 12, 31)}, Day(2002, 2, 1), {"g_0100.mit"}},
      {70, {Day(2001, 1, 31)}, Day(2002, 2, 1), {"g_0101.mit"}},
      {80, {Day(2001, 1, 5)}, Day(2002, 2, 1), {"g_0101.05m"}},
      {100, {Day(2001, 1, 1), Day(2001, 1, 2)}, Day(2001, 1, 2), {"g.min"}},
      {200, {Day(2001, 1, 2)}, Day(2001, 1, 2), {"g.max"}},
      {300, {Day(2001, 1, 1)}, Day(2001, 2, 2), {}},
      {300, {Day(2001, 1, 2)}, Day(2001, 1, 2), {"g.min", "g.max"}},
      {400, {Day(2001, 1, 2)}, Day(2001, 1, 2), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::filesystem::remove_all(dir_.File("res"));
    std::filesystem::create_directories(dir_.File("res"));
    object_.SetEndDate(c.end.year, c.end.month, c.end.day, c.end.hour);
    registry_[4] = GridRecord();  // no dated-output state of an earlier case
    Register("res/g.asc", c.code);
    for (ModelDate d : c.calls) Call(d);
    std::set<std::string> expected;
    for (const std::string& f : c.files) expected.insert("res/" + f);
    std::set<std::string> written = Written();
    for (auto it = written.begin(); it != written.end();)
      it = it->starts_with("res/") ? std::next(it) : written.erase(it);
    EXPECT_EQ(written, expected);
    object_.ReleaseGrid(4);
  }
}

// Calls before a later update in the same step leave the grid's undated
// file to the last call, which writes it once with the last values; the
// dated files and the accumulators still take every call.
TEST_F(GridOutputTest, AGridUpdatedAgainInItsStepIsWrittenAfterItsLastUpdate) {
  using Updates = modelobject::StepUpdates;
  struct Case {
    int code;
    ModelDate end;
    std::set<std::string> before;  // after the two calls of more updates
    std::set<std::string> after;   // after the last update
  };
  const std::vector<Case> cases = {
      {1, Day(2001, 2, 1), {}, {"g.asc"}},
      {3, Day(2001, 1, 1), {}, {"g.asc"}},
      {3, Day(2001, 2, 1), {}, {}},
      {2, Day(2001, 1, 1), {"g_20010101.240", "g_20010101.241"},
       {"g_20010101.240", "g_20010101.241", "g_20010101.242", "g.asc"}},
      {101, Day(2001, 2, 1), {}, {"g.asc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    for (const std::string& name : Written()) std::filesystem::remove(dir_.File(name));
    object_.SetEndDate(c.end.year, c.end.month, c.end.day, c.end.hour);
    registry_[4] = GridRecord();
    Register("g.asc", c.code);
    const double values[] = {5.0, 2.0, 9.0};
    for (int k = 0; k < 3; ++k) {
      for (int i = 1; i <= 2; ++i) {
        for (int j = 1; j <= 3; ++j) grid_[i][j] = values[k];
      }
      object_.SetCurrentDate(Day(2001, 1, 1, 240 + k));
      object_.WriteGridOutput(4, 1, k < 2 ? Updates::kMoreFollow : Updates::kLast);
      if (k == 1) {
        EXPECT_EQ(Written(), c.before);
      }
    }
    EXPECT_EQ(Written(), c.after);
    if (c.after.contains("g.asc")) {
      EXPECT_EQ(Values("g.asc"), std::vector<double>(6, 9.0));
    }
    if (c.code == 101) {
      EXPECT_EQ(registry_[4].minimum[1][2], 2.0);  // every update counts
    }
    object_.ReleaseGrid(4);
  }
}

TEST_F(GridOutputTest, RunMeanOfADailyRunAndTheLastGridUnderItsOwnName) {
  object_.SetEndDate(2001, 12, 31, 24);
  Register("g.asc", 55);
  // A daily run over the last three days of 2001, values 1, 2 and 6.
  Call(Day(2001, 12, 29), 1);
  Call(Day(2001, 12, 30), 2);
  Call(Day(2001, 12, 31), 6);
  EXPECT_EQ(Written(), (std::set<std::string>{"g_20011229.024", "g_20011230.024", "g_20011231.024", "g.asc", "g.mit"}));
  // Mean 3 in the active cells; outside the domain and in the other region nodata.
  EXPECT_EQ(Values("g.mit"), (std::vector<double>{kNodata, 3, 3, 3, 3, kNodata}));
  EXPECT_EQ(Values("g_20011230.024"), (std::vector<double>{2, 2, 2, 2, 2, 2}));
}

TEST_F(GridOutputTest, MonthSumsRestartAndALeapDayCountsToMarch) {
  object_.SetEndDate(2005, 1, 1, 24);
  Register("g.asc", 30);
  Call(Day(2004, 1, 30), 1);
  Call(Day(2004, 1, 31), 2);
  EXPECT_EQ(Values("g_0401.sum"), (std::vector<double>{kNodata, 3, 3, 3, 3, kNodata}));
  Call(Day(2004, 2, 28), 4);
  EXPECT_EQ(Values("g_0402.sum"), (std::vector<double>{kNodata, 4, 4, 4, 4, kNodata}));
  Call(Day(2004, 2, 29), 8);
  Call(Day(2004, 3, 31), 16);
  EXPECT_EQ(Values("g_0403.sum"), (std::vector<double>{kNodata, 24, 24, 24, 24, kNodata}));
}

TEST_F(GridOutputTest, ExtremesTouchOnlyTheMatricesOfTheirDigit) {
  object_.SetEndDate(2001, 1, 3, 24);
  Register("g.asc", 100);
  EXPECT_TRUE(registry_[4].maximum.Empty());
  Call(Day(2001, 1, 1), 5);
  Call(Day(2001, 1, 2), 2);
  Call(Day(2001, 1, 3), 9);
  // Cell (1,1) lies beside the row's span and (2,3) in another region:
  // both nodata, as in every other grid written.
  EXPECT_EQ(Values("g.min"), (std::vector<double>{kNodata, 2, 2, 2, 2, kNodata}));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("g.max")));
  object_.ReleaseGrid(4);
  Register("g.asc", 300);
  Call(Day(2001, 1, 1), 5);
  Call(Day(2001, 1, 2), 9);
  Call(Day(2001, 1, 3), 2);
  EXPECT_EQ(Values("g.max"), (std::vector<double>{kNodata, 9, 9, 9, 9, kNodata}));
  EXPECT_EQ(Values("g.min"), (std::vector<double>{kNodata, 2, 2, 2, 2, kNodata}));
}

// The output at the end closes the run's sums, mean and extremes like every
// other period output: a call after it starts them again.
TEST_F(GridOutputTest, ACallAfterTheEndStartsTheRunAccumulatorsAgain) {
  object_.SetEndDate(2001, 1, 2, 24);
  Register("g.asc", 350);
  Call(Day(2001, 1, 1), 2);
  Call(Day(2001, 1, 2), 4);
  EXPECT_EQ(Values("g.mit")[1], 3.0);
  EXPECT_EQ(Values("g.max")[1], 4.0);
  Call(Day(2001, 1, 2), 9);  // once more at the end: that call alone
  EXPECT_EQ(Values("g.mit")[1], 9.0);
  EXPECT_EQ(Values("g.min")[1], 9.0);
}

// A period run again from its start (a spin-up repetition) writes what one
// pass writes: the run, day and month sums, the run mean and the extremes,
// also when the run ends inside a month that no pass writes.
TEST_F(GridOutputTest, ARepeatedPeriodWritesWhatOnePassWrites) {
  object_.SetEndDate(2001, 2, 3, 24);
  const struct {
    int record;
    int code;
    const char* name;
  } grids[] = {{4, 310, "run.asc"}, {5, 50, "mean.asc"}, {6, 40, "day.asc"}, {7, 30, "month.asc"}};
  Matrix more[3] = {Filled(0.0), Filled(0.0), Filled(0.0)};
  Matrix* cells[] = {&grid_, &more[0], &more[1], &more[2]};
  for (int g = 0; g < 4; ++g) {
    object_.RegisterGrid(grids[g].record, grids[g].name, cells[g], nullptr, 1, grids[g].name, grids[g].code);
  }
  auto pass = [&] {
    for (int day = 30; day <= 34; ++day) {  // 30 January to 3 February, the values 1..5
      for (Matrix* m : cells) {
        for (int i = 1; i <= 2; ++i)
          for (int j = 1; j <= 3; ++j) (*m)[i][j] = day - 29;
      }
      object_.SetCurrentDate(day <= 31 ? Day(2001, 1, day) : Day(2001, 2, day - 31));
      for (const auto& g : grids) object_.WriteGridOutput(g.record, 1);
    }
    std::vector<double> values;
    for (const char* file :
         {"run.sum", "run.min", "run.max", "mean.mit", "day_0101.30s", "day_0102.03s", "month_0101.sum"})
      values.push_back(Values(file)[1]);
    return values;
  };
  const std::vector<double> one = {15, 1, 5, 3, 1, 5, 3};  // the month: 30 and 31 January
  EXPECT_EQ(pass(), one);
  EXPECT_EQ(pass(), one);
  EXPECT_EQ(pass(), one);
}

TEST_F(GridOutputTest, PeriodSumsHoldNodataOutsideTheDomainFromTheFirstCall) {
  object_.SetEndDate(2002, 1, 1, 24);
  Register("g.asc", 10);
  Call(Day(2001, 1, 1), 7);
  const Matrix& sums = registry_[4].periodSums;
  EXPECT_EQ(sums[2][3], kNodata);  // inside the span, another instance's cell
  EXPECT_EQ(sums[1][2], 7.0);
}

TEST_F(GridOutputTest, AStackRecordRefreshesItsGridFromLevelOneUnlessItKeepsIt) {
  object_.SetEndDate(2002, 1, 1, 24);
  Matrix3D stack = object_.d3_matrix(1, 2, 1, 3, 2);
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 3; ++j) stack[i][j][1] = 40;
  }
  object_.RegisterGrid(4, "g.asc", &grid_, &stack, 2, "layered", 10);
  object_.SetCurrentDate(Day(2001, 1, 1));
  object_.WriteGridOutput(4, 1);
  EXPECT_EQ(grid_[1][2], 40.0);
  EXPECT_EQ(grid_[1][1], 0.0);  // outside the domain: not refreshed
  EXPECT_EQ(registry_[4].periodSums[2][2], 40.0);
  grid_[2][2] = 1;
  registry_[4].keepGrid = 1;
  object_.WriteGridOutput(4, 1);
  EXPECT_EQ(grid_[2][2], 1.0);
  EXPECT_EQ(registry_[4].periodSums[2][2], 41.0);
}

TEST_F(GridOutputTest, VegetationPeriodSumsAndMeans) {
  object_.SetEndDate(2002, 1, 1, 24);
  Matrix start = Filled(1), stop = Filled(0), duration = Filled(2);
  stop[2][1] = 1;      // vegetation period over in this cell
  duration[1][2] = 0;  // a cell without vegetation-period days
  object_.RegisterGrid(5, "s.asc", &start, nullptr, 1, "VegetationStart1", 0);
  object_.RegisterGrid(6, "p.asc", &stop, nullptr, 1, "VegetationStop1", 0);
  object_.RegisterGrid(7, "d.asc", &duration, nullptr, 1, "VegetationDuration1", 0);
  object_.RegisterGrid(4, "g.asc", &grid_, nullptr, 1, "result", 2000);
  registry_[4].vegetationPeriodStart = 1;
  Call(Day(2001, 6, 1), 3);
  Call(Day(2001, 6, 2), 5);
  registry_[4].vegetationPeriodEnd = 1;
  Call(Day(2001, 6, 3), 4);
  EXPECT_EQ(registry_[4].vegetationPeriodEnd, 0);
  // The start of the period clears the first call's value: sums 5 + 4 over
  // a duration of 2; nothing where the period ended; nodata for duration 0.
  EXPECT_EQ(Values("g_0001_vegper.mit"), (std::vector<double>{kNodata, kNodata, 4.5, 0, 4.5, kNodata}));
}

TEST_F(GridOutputTest, VegetationGridsOfALayerAreLookedUpByItsNumber) {
  object_.SetEndDate(2002, 1, 1, 24);
  registry_[4].outputName = "g_Layer_2.asc";
  object_.RegisterGrid(4, "g.asc", &grid_, nullptr, 1, "result", 1000);
  object_.SetCurrentDate(Day(2001, 6, 1));
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.WriteGridOutput(4, 1); }), error_code::kGridNotRegistered);
  EXPECT_NE(console_.str().find("VegetationStart2 not found in memory"), std::string::npos);
}

TEST_F(GridOutputTest, StackOutputUsesTheOutputModeOnly) {
  Matrix3D stack = object_.d3_matrix(1, 2, 1, 3, 1);
  std::filesystem::create_directories(dir_.File("st"));
  object_.SetEndDate(2001, 1, 2, 24);
  object_.RegisterGrid(4, "st/snowcover.stk", &grid_, &stack, 1, "stack", 2);
  object_.SetCurrentDate(Day(2001, 1, 1));
  object_.WriteStackOutput(4);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("st/snow20010101.024")));
  object_.RegisterGrid(4, "st/layers.stk", &grid_, &stack, 1, "stack", 3);
  object_.WriteStackOutput(4);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("st/layers.stk")));
  object_.SetCurrentDate(Day(2001, 1, 2));
  object_.WriteStackOutput(4);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("st/layers.stk")));
  object_.RegisterGrid(4, "st/sums.stk", &grid_, &stack, 1, "stack", 10);
  object_.WriteStackOutput(4);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("st/sums.stk")));
}

}  // namespace
}  // namespace tavrin
