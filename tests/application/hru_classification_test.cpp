/*
 * Checks how grid cells are sorted into numbered units by the classes of their values. The fixture
 * holds the grids and their definitions in two parallel lists. A test first calls AddGrid once or
 * more, then Classify, and then compares the id grid, the master grid and the unit list with
 * values worked out by hand. Messages of runs that end with an error are read from the console
 * stream behind the log. The last test calls NumberHruStandardGrid directly and uses only the
 * allocator and the unit list of the fixture.
 */
#include "application/hru_classification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/error_code.h"
#include "support/grid_rows.h"
#include "support/temp_dir.h"

namespace tavrin {

// GoogleTest finds this by argument-dependent lookup, so it stands in the named namespace; inside
// the unnamed one below it would not be found for a record of tavrin.
void PrintTo(const HruRecord& r, std::ostream* os) {
  *os << "{" << r.id << ", \"" << r.key << "\", " << r.row << ", " << r.column << "}";
}

namespace {

// The nodata value: it marks missing input and is also expected in output cells that belong to no
// unit.
constexpr double N = -9999.0;
using Rows = std::vector<std::vector<double>>;

HruRecord Unit(std::uint64_t id, std::string key, int row, int column) {
  return HruRecord{id, std::move(key), row, column};
}

class HruClassification : public ::testing::Test {
 protected:
  // A classification grid of the rows with its width and method.
  void AddGrid(const Rows& rows, double classWidth, std::string method = "linear", std::string name = "grid") {
    values_.push_back(test::GridOfRows(alloc_, rows));
    // The grid pointer stays null here because a later push_back can move the elements of values_;
    // Classify sets it once the list is complete.
    definitions_.push_back(HruClassificationGrid{nullptr, classWidth, std::move(method), std::move(name)});
  }

  // Classifies on a zone grid that is valid everywhere unless given.
  void Classify(Rows zoneRows = {}, const Matrix* regions = nullptr) {
    // The first grid gives the size for zone and results, so AddGrid must have run before and
    // further grids need the same shape. Cells count from 1, so the upper bounds are the counts.
    nrows_ = static_cast<int>(values_[0].RowBound());
    ncols_ = static_cast<int>(values_[0].ColumnBound());
    if (zoneRows.empty()) zoneRows = Rows(nrows_, std::vector<double>(ncols_, 1.0));
    zone_ = test::GridOfRows(alloc_, zoneRows);
    for (std::size_t l = 0; l < definitions_.size(); ++l) definitions_[l].grid = &values_[l];
    hru_ = alloc_.matrix(1, nrows_, 1, ncols_);
    master_ = alloc_.matrix(1, nrows_, 1, ncols_);
    // The 0 after the regions is the instance whose cells are classified. hrus_ is handed over as
    // the last call left it, not emptied here.
    ClassifyHrus(&log_, definitions_, zone_, regions, 0, ncols_, nrows_, N, hru_, master_, hrus_);
  }

  Rows Cells(const Matrix& m) const {
    Rows rows;
    for (int i = 1; i <= nrows_; ++i) rows.push_back(test::RowOf(m, i, ncols_));
    return rows;
  }

  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    // Starts at 1 to skip the placeholder at index 0.
    for (std::size_t k = 1; k < hrus_.units.size(); ++k) keys.push_back(hrus_.units[k].key);
    return keys;
  }

  test::TempDir dir_;
  std::ostringstream console_;
  // Must be declared after dir_ and console_, since members are built in the order of declaration
  // and the log takes both.
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  memory_handling alloc_;
  std::vector<Matrix> values_;
  std::vector<HruClassificationGrid> definitions_;
  int nrows_ = 0;
  int ncols_ = 0;
  Matrix zone_;
  Matrix hru_;
  Matrix master_;
  HruList hrus_;
};

TEST_F(HruClassification, UnitsFollowTheColumnMajorScan) {
  AddGrid({{5, 12}, {15, 5}, {7, N}}, 10.0);
  Classify();
  // A row-major scan would meet class 1 first at row 1, column 2.
  EXPECT_EQ(hrus_.units, (std::vector<HruRecord>{Unit(0, "", 0, 0), Unit(1, "0000'", 1, 1), Unit(2, "0001'", 2, 1)}));
  // With width 10, column 1 has the classes 0, 1, 0 and column 2 has 1, 0 and nodata; class 0 is
  // met first and becomes unit 1.
  EXPECT_EQ(Cells(hru_), (Rows{{1, 2}, {2, 1}, {1, N}}));
  // The master grid carries a unit's id only at the first cell of that unit in scan order.
  EXPECT_EQ(Cells(master_), (Rows{{1, N}, {2, N}, {N, N}}));
}

TEST_F(HruClassification, CellsOutsideTheDomainOrThisInstanceAreLeftOut) {
  AddGrid({{1, 1, 1, 1}}, 1.0);
  const Matrix regions = test::GridOfRows(alloc_, {{0, 1, 0, 0}});
  // Column 1 drops out through the nodata zone, column 2 because its region is 1 and not 0.
  // Neither may start a unit, so the first cell of unit 1 is column 3.
  Classify({{N, 3, 3, 3}}, &regions);
  EXPECT_EQ(Cells(hru_), (Rows{{N, N, 1, 1}}));
  EXPECT_EQ(Cells(master_), (Rows{{N, N, 1, N}}));
  ASSERT_EQ(hrus_.units.size(), 2u);
  EXPECT_EQ(hrus_.units[1], Unit(1, "0001'", 1, 3));
}

TEST_F(HruClassification, WithoutRegionsEveryDomainCellIsInstanceZero) {
  AddGrid({{1, 1, 1}}, 1.0);
  Classify({{3, N, 3}});
  EXPECT_EQ(Cells(hru_), (Rows{{1, N, 1}}));
}

TEST_F(HruClassification, KeyEndsBeforeTheFirstGridWithoutValue) {
  AddGrid({{35, 35, N}}, 10.0, "linear", "first");
  AddGrid({{27, N, 27}}, 10.0, "linear", "second");
  AddGrid({{4, 4, 4}}, 1.0, "linear", "third");
  Classify();
  // Cell 3 has no value in the first grid and is not classified at all.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"0003'0002'0004'", "0003'"}));
  // Cell 2 stops at the second grid, so the 4 of the third is not appended. Its shorter key makes
  // a unit of its own instead of joining cell 1.
  EXPECT_EQ(Cells(hru_), (Rows{{1, 2, N}}));
  EXPECT_EQ(Cells(master_), (Rows{{1, 2, N}}));
}

TEST_F(HruClassification, ClassesOfTheValueOrOfItsRoot) {
  struct Case {
    double value;
    double width;
    std::string method;
    std::string key;
  };
  // Each class fills four places, a minus sign taking one of them, and ends with a quote. The root
  // is taken before dividing by the width.
  const std::vector<Case> cases = {
      {-16.0, 1.0, "sqrt", "0004'"},                                         // sqrt(|-16|) = 4
      {50.0, 2.0, "sqrt_spacing", "0003'"},                                  // the word contains sqrt: floor(7.07 / 2)
      {-16.0, 10.0, "linear", "-002'"},                                      // floor(-1.6)
      {-0.5, 1.0, "linear", "-001'"},       {-0.0, 1.0, "linear", "0000'"},  // the class of -0 is the class 0
      {125.0, 10.0, "linear", "0012'"},     {99999.0, 10.0, "linear", "9999'"},  // the largest class
      {0.3, 0.1, "linear", "0002'"},                                             // 0.3 / 0.1 = 2.9999999999999996
  };
  // Both lists are cleared together to keep their indices matched. The units of the previous case
  // remain in hrus_, so a single key also shows that the list starts afresh.
  for (const Case& c : cases) {
    values_.clear();
    definitions_.clear();
    AddGrid({{c.value}}, c.width, c.method);
    Classify();
    EXPECT_EQ(Keys(), std::vector<std::string>{c.key}) << c.value << " " << c.method;
  }
}

TEST_F(HruClassification, ClassAboveTheLimitEndsTheRun) {
  // 100000 / 10 gives 10000, one above the largest class 9999, while the other cells fall in class
  // 0. The message must name the cell counted from 1.
  AddGrid({{1, 1, 1}, {1, 1, 100000.0}}, 10.0, "linear", "dem");
  EXPECT_EQ(test::ErrorCodeOf([&] { Classify(); }), 1031);
  EXPECT_EQ(console_.str(),
            "Creating HRUs resulted in a re-classify result of 10000 for grid dem at row=2 and col=3. Only 10'000 "
            "Classes are allowed for each grid. Choose a larger class width or use lg2 spacing to reduce the amount "
            "of HRUs.\n");
}

// A class that is no number (a NaN cell, an overflowing quotient) is no
// class either.
TEST_F(HruClassification, NonFiniteClassEndsTheRun) {
  struct Case {
    double value;
    double width;
    std::string shown;
  };
  // The first two quotients overflow to infinity. Negative infinity is below the limit and a NaN
  // compares false with everything, so a check for too large a class alone would miss both.
  const std::vector<Case> cases = {
      {1e308, 1e-10, "inf"}, {-1e308, 1e-10, "-inf"}, {std::numeric_limits<double>::quiet_NaN(), 1.0, "nan"}};
  for (const Case& c : cases) {
    values_.clear();
    definitions_.clear();
    AddGrid({{0.0, c.value}}, c.width, "linear", "dem");
    console_.str("");
    EXPECT_EQ(test::ErrorCodeOf([&] { Classify(); }), 1031) << c.shown;
    // Searching backwards from position 0 can match only at the very start, so the result 0 means
    // that the console begins with this text.
    EXPECT_EQ(
        console_.str().rfind(
            "Creating HRUs resulted in a re-classify result of " + c.shown + " for grid dem at row=1 and col=2.", 0),
        0u)
        << console_.str();
  }
}

TEST_F(HruClassification, ClassWidthMustBeAFiniteNumberAboveZero) {
  const std::vector<double> widths = {0.0, -1.0, std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN()};
  for (double width : widths) {
    values_.clear();
    definitions_.clear();
    AddGrid({{1.0}}, 1.0, "linear", "dem");
    // The bad width sits in the second grid, so the message has to name that grid and not the
    // first.
    AddGrid({{1.0}}, width, "linear", "soil_depth");
    console_.str("");
    EXPECT_EQ(test::ErrorCodeOf([&] { Classify(); }), 17) << width;
    // Formats the width through a stream, which gives the expected text for infinity and NaN as
    // well.
    std::ostringstream shown;
    shown << width;
    EXPECT_EQ(console_.str(), "error in control file, [SpinUp]: the class width " + shown.str() +
                                  " of grid soil_depth must be a number greater than 0\n");
  }
}

TEST_F(HruClassification, ListIsRebuiltFromThePlaceholder) {
  // Leftover records that must be gone afterwards; with nodata cells alone, just the placeholder
  // remains.
  hrus_.units = {Unit(7, "old", 3, 3), Unit(8, "older", 4, 4)};
  AddGrid({{N, N}}, 1.0);
  Classify();
  EXPECT_EQ(hrus_.units, (std::vector<HruRecord>{Unit(0, "", 0, 0)}));
  EXPECT_EQ(Cells(hru_), (Rows{{N, N}}));
  EXPECT_EQ(Cells(master_), (Rows{{N, N}}));
}

TEST_F(HruClassification, StandardGridValuesBecomeUnitIds) {
  Matrix grid = test::GridOfRows(alloc_, {{7, 7, 2.6}, {N, 3, 7}});
  Matrix master = alloc_.matrix(1, 2, 1, 3);
  // The ids replace the values in the grid itself. Scanned by columns, the keys are 7, -9999, 7,
  // 3, 3, 7, which gives the ids 1, 2, 1, 3, 3, 1.
  NumberHruStandardGrid(grid, master, 3, 2, N, hrus_);
  // Every cell takes part, nodata cells too; values are keyed without
  // decimals, so 2.6 joins the unit of 3.
  EXPECT_EQ(hrus_.units, (std::vector<HruRecord>{Unit(0, "", 0, 0), Unit(1, "7", 1, 1), Unit(2, "-9999", 2, 1),
                                                 Unit(3, "3", 2, 2)}));
  EXPECT_EQ(test::RowOf(grid, 1, 3), (std::vector<double>{1, 1, 3}));
  EXPECT_EQ(test::RowOf(grid, 2, 3), (std::vector<double>{2, 3, 1}));
  EXPECT_EQ(test::RowOf(master, 1, 3), (std::vector<double>{1, N, N}));
  // Unit 3 starts at row 2, column 2, because column 2 is scanned before the 2.6 in column 3.
  EXPECT_EQ(test::RowOf(master, 2, 3), (std::vector<double>{2, 3, N}));
}

}  // namespace
}  // namespace tavrin
