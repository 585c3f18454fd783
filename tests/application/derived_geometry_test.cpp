/*
 * Tests the grid functions that derive cell sizes, corner coordinates, slope and aspect, neighbour
 * means and a grid maximum. Small grids are built from values listed row by row, passed to a
 * function that writes its results into grids the caller supplies, then flattened again and
 * compared with hand-worked numbers. Grids are one-based with row 1 in the north, and the value
 * -9999 marks cells without data. The cell-size tests also capture console text and error codes
 * through a fixture that owns the log; the other tests need no log.
 */
#include "application/derived_geometry.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/memory_handling.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;

constexpr double kNodata = -9999.0;

// A grid of nrows x ncols whose cells hold the values row by row (row 1 north).
Matrix GridOf(int nrows, int ncols, const std::vector<double>& values) {
  // The bounds are inclusive, so valid indices run from 1 to nrows and 1 to ncols. The allocator
  // is a temporary, so the tests rely on the returned Matrix staying usable after it is gone.
  Matrix m = memory_handling().matrix(1, nrows, 1, ncols);
  std::size_t k = 0;
  for (int i = 1; i <= nrows; ++i) {
    // A list that is too short leaves the remaining cells at 0, and surplus values are ignored. A
    // miscounted list therefore shows up only as a failed comparison later.
    for (int j = 1; j <= ncols; ++j) m[i][j] = k < values.size() ? values[k++] : 0.0;
  }
  return m;
}

Matrix Filled(int nrows, int ncols, double value) {
  return GridOf(nrows, ncols, std::vector<double>(nrows * ncols, value));
}

// Flattens in the same reading order that GridOf consumes, so a list of expected values can be
// laid out like the grid itself.
std::vector<double> CellsOf(const Matrix& m, int nrows, int ncols) {
  std::vector<double> cells;
  for (int i = 1; i <= nrows; ++i) {
    for (int j = 1; j <= ncols; ++j) cells.push_back(m[i][j]);
  }
  return cells;
}

void ExpectCellsNear(const Matrix& m, int nrows, int ncols, const std::vector<double>& expected, const char* what) {
  const std::vector<double> cells = CellsOf(m, nrows, ncols);
  // Guards the indexing of expected below. A fatal assertion leaves only this helper, so the
  // calling test still runs its remaining checks.
  ASSERT_EQ(cells.size(), expected.size());
  for (std::size_t k = 0; k < cells.size(); ++k) {
    // The number is the one-based position in reading order: in a 3 x 3 grid, cell 6 is row 2,
    // column 3.
    EXPECT_NEAR(cells[k], expected[k], 1e-9) << what << " cell " << k + 1;
  }
}

double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

class LoggedTest : public ::testing::Test {
 protected:
  std::string Console() const { return console_.str(); }

  // The declaration order matters: log_ is constructed from dir_ and console_, so both must come
  // before it, and being destroyed in reverse order they also outlive it.
  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
};

// ---- Cell sizes and relative area ----------------------------------------

// A 2 x 2 zone grid whose south-eastern cell lies outside the domain; the
// header's cell size is 100.
constexpr double kCellsize = 100.0;
const std::vector<double> kZones = {1, 2, 3, kNodata};

// An empty optional means the grid is not given, which differs from a given grid of zeros. With a
// nonzero code the expected sizes are not looked at, and an empty message then leaves the console
// text unchecked.
struct CellSizeCase {
  const char* name;
  std::optional<double> x, y, area;  // the value of every cell of a given grid
  int code;                          // 0: accepted
  double expectedX, expectedY, expectedArea;
  std::string message;  // console text of a failure
};

const CellSizeCase kCellSizeCases[] = {
    {"nothing given", {}, {}, {}, 0, 100, 100, 1, ""},
    {"area 4 alone", {}, {}, 4.0, 0, 200, 200, 4, ""},
    {"sizes and matching area", 150.0, 100.0, 1.5, 0, 150, 100, 1.5, ""},
    {"area within 0.001 %", 150.0, 100.0, 1.500009, 0, 150, 100, 1.500009, ""},
    {"sizes and other area", 150.0, 100.0, 1.6, 66, 0, 0, 0,
     "Cell size Y (100, from csy.asc) times\ncell size X (150, from csx.asc) \ndivided by the mean cell area is 1.5 "
     "and differs from \nthe relative grid cell size 1.6 (from rca.asc) by more than 0.001%%\n\n"},
    {"area beyond 0.001 %", 150.0, 100.0, 1.50002, 66, 0, 0, 0, ""},
    {"sizes alone", 150.0, 100.0, {}, 0, 150, 100, 1.5, ""},
    {"x and area", 150.0, {}, 3.0, 0, 150, 200, 3, ""},
    {"y and area", {}, 50.0, 2.0, 0, 400, 50, 2, ""},
    // Exactly one size without an area: the other size is the cell size.
    {"x alone", 150.0, {}, {}, 0, 150, 100, 1.5, ""},
    {"y alone", {}, 50.0, {}, 0, 100, 50, 0.5, ""},
    {"x zero", 0.0, 100.0, 1.0, 66, 0, 0, 0,
     "cell size in x direction is zero at row 1, column 1,\nread from file csx.asc\n\n"},
    {"y zero",
     {},
     0.0,
     1.0,
     66,
     0,
     0,
     0,
     "cell size in y direction is zero at row 1, column 1,\nread from file csy.asc\n"},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const CellSizeCase& c, std::ostream* os) { *os << c.name; }

// The parameter interface is mixed in separately because LoggedTest already derives from
// ::testing::Test; deriving from TestWithParam as well would bring in that base twice.
class CellSizesTest : public LoggedTest, public ::testing::WithParamInterface<CellSizeCase> {};

TEST_P(CellSizesTest, GivenGridsDecideTheDerivedOnes) {
  const CellSizeCase& c = GetParam();
  const Matrix zones = GridOf(2, 2, kZones);
  // A grid that is not given starts at 0, the same contents as in the "x zero" case. Only the flag
  // passed in grids tells the two apart.
  Matrix x = Filled(2, 2, c.x.value_or(0.0));
  Matrix y = Filled(2, 2, c.y.value_or(0.0));
  Matrix area = Filled(2, 2, c.area.value_or(0.0));
  // Positional initialisation: pointer, given flag and file name, for x, then y, then area. The
  // file names reappear in the expected messages.
  const CellSizeGrids grids{&x,        c.x.has_value(), "csx.asc",          &y,       c.y.has_value(),
                            "csy.asc", &area,           c.area.has_value(), "rca.asc"};
  const int code = ErrorCodeOf([&] { ComputeCellSizes(&log_, zones, 2, 2, kCellsize, kNodata, grids); });
  ASSERT_EQ(code, c.code) << Console();
  if (code != 0) {
    if (!c.message.empty()) {
      // The heading is written before the check fails, so it precedes the error text.
      EXPECT_EQ(Console(), "Checking cell sizes for variable Cells...\n" + c.message);
    }
    return;
  }
  EXPECT_EQ(Console(), "Checking cell sizes for variable Cells...\n");
  const double ex = c.expectedX, ey = c.expectedY, ea = c.expectedArea;
  // The south-eastern cell starts with a number like the others but must end as nodata, because
  // the zone grid excludes it.
  ExpectCellsNear(x, 2, 2, {ex, ex, ex, kNodata}, "CellSizeX");
  ExpectCellsNear(y, 2, 2, {ey, ey, ey, kNodata}, "CellSizeY");
  ExpectCellsNear(area, 2, 2, {ea, ea, ea, kNodata}, "RelCellArea");
}

INSTANTIATE_TEST_SUITE_P(Cases, CellSizesTest, ::testing::ValuesIn(kCellSizeCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    // Test names may hold only letters, digits and underscores, so "x and area" becomes
    // x_and_area. Names must stay distinct after this replacement. The cast is needed because
    // isalnum is undefined for negative char values.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

TEST_F(LoggedTest, AZeroCellSizeIsReportedAtItsOneBasedPosition) {
  const Matrix zones = GridOf(2, 3, {1, 1, 1, 1, 1, 1});
  Matrix x = GridOf(2, 3, {100, 100, 100, 100, 100, 0});
  Matrix y = Filled(2, 3, 0.0);
  Matrix area = Filled(2, 3, 0.0);
  const CellSizeGrids grids{&x, true, "dx.grd", &y, false, "", &area, false, ""};
  // The column count comes before the row count here, the reverse of GridOf. The 2 x 3 shape makes
  // a swap visible, and the only zero, the sixth value, sits at row 2, column 3.
  EXPECT_EQ(ErrorCodeOf([&] { ComputeCellSizes(&log_, zones, 3, 2, kCellsize, kNodata, grids); }), 66);
  EXPECT_NE(Console().find("zero at row 2, column 3,\nread from file dx.grd\n"), std::string::npos) << Console();
}

// ---- Coordinates -----------------------------------------------------------

// 3 x 3 cells, corner (1000, 2000), cell size 10.
struct CoordinateGrids {
  Matrix x = Filled(3, 3, 0.0);
  Matrix y = Filled(3, 3, 0.0);
};

CoordinateGrids Coordinates(const Matrix& zones, const std::vector<RowSpan>& spans, const Matrix& csx,
                            const Matrix& csy) {
  CoordinateGrids c;
  ComputeCoordinates(zones, spans, csx, csy, 3, 3, 1000.0, 2000.0, 10.0, kNodata, c.x, c.y);
  return c;
}

// Entry 0 is a placeholder so that spans[i] belongs to row i. First and last column are inclusive,
// and {0, -1} stands for a row without domain cells.
const std::vector<RowSpan> kFullSpans = {{}, {1, 3}, {1, 3}, {1, 3}};

TEST(CoordinatesTest, RegularCellSizesGiveTheLowerLeftCorners) {
  const Matrix zones = GridOf(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, kNodata});
  const Matrix cs = Filled(3, 3, 10.0);
  const CoordinateGrids c = Coordinates(zones, kFullSpans, cs, cs);
  ExpectCellsNear(c.x, 3, 3, {1000, 1010, 1020, 1000, 1010, 1020, 1000, 1010, kNodata}, "CoordX");
  ExpectCellsNear(c.y, 3, 3, {2020, 2020, 2020, 2010, 2010, 2010, 2000, 2000, kNodata}, "CoordY");
}

// Varying sizes: x runs east by the sizes of the cells to the west, y north
// by the heights of the cells to the south; a size at or below nodata counts
// as the cell size.
const std::vector<double> kSizesX = {kNodata, 7,  1,   //
                                     5,       10, 15,  //
                                     40,      20, 30};
const std::vector<double> kSizesY = {1,  1,  1,  //
                                     20, 30, 5,  //
                                     10, 10, 40};

TEST(CoordinatesTest, VaryingCellSizesAccumulate) {
  const Matrix zones = Filled(3, 3, 1.0);
  // In row 1 the nodata size counts as 10, so x runs 1000, 1010, 1017. In column 3, y climbs from
  // 2000 by 40 and then 5, to 2040 and 2045. The sizes in the last column of kSizesX and the top
  // row of kSizesY have no cell beyond them and so do not enter.
  const CoordinateGrids c = Coordinates(zones, kFullSpans, GridOf(3, 3, kSizesX), GridOf(3, 3, kSizesY));
  ExpectCellsNear(c.x, 3, 3, {1000, 1010, 1017, 1000, 1005, 1015, 1000, 1040, 1060}, "CoordX");
  ExpectCellsNear(c.y, 3, 3, {2030, 2040, 2045, 2010, 2010, 2040, 2000, 2000, 2000}, "CoordY");
}

TEST(CoordinatesTest, TheBottomRowAccumulatesFromItsFirstDomainColumn) {
  const Matrix zones = GridOf(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1});
  const std::vector<RowSpan> spans = {{}, {1, 3}, {1, 3}, {2, 3}};
  const CoordinateGrids c = Coordinates(zones, spans, GridOf(3, 3, kSizesX), GridOf(3, 3, kSizesY));
  // Column 2 is the first domain column and lies one header cell size, 10, from the corner, not
  // the 40 stored in column 1. Its own size 20 then leads to 1030 for column 3.
  EXPECT_EQ(CellsOf(c.x, 3, 3).back(), 1010 + 20);
  EXPECT_EQ(c.x[3][1], 1000);
  EXPECT_EQ(c.x[3][2], 1010);
}

// A bottom row without domain cells accumulates from its first column,
// never from the unused column 0.
TEST(CoordinatesTest, ABottomRowWithoutDomainCellsStartsAtTheWesternEdge) {
  const Matrix zones = GridOf(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1});
  const std::vector<RowSpan> spans = {{}, {1, 3}, {1, 3}, {0, -1}};
  const CoordinateGrids c = Coordinates(zones, spans, GridOf(3, 3, kSizesX), GridOf(3, 3, kSizesY));
  EXPECT_EQ(c.x[3][1], 1000);
  EXPECT_EQ(c.x[3][2], 1040);
  EXPECT_EQ(c.x[3][3], 1060);
}

// ---- Slope and aspect ------------------------------------------------------

constexpr int kRows = 5;
constexpr int kCols = 5;
// Equal to the rise of 10 per cell used in the planes, which makes the gradient 1 and the slope 45
// degrees.
constexpr double kSpacing = 10.0;

// Elevation of a plane z = a·column + b·(rows − row): a per cell to the
// east, b per cell to the north.
Matrix Plane(double a, double b) {
  Matrix z = Filled(kRows, kCols, 0.0);
  for (int i = 1; i <= kRows; ++i) {
    // Rows are numbered southwards, so kRows - i makes the northern term grow towards row 1: it is
    // 0 in row 5 and 4b in row 1.
    for (int j = 1; j <= kCols; ++j) z[i][j] = a * j + b * (kRows - i);
  }
  return z;
}

struct PlaneCase {
  const char* name;
  double east, north;  // rise per cell
  // Both in degrees. A flat plane has aspect 0, the same value as a slope facing north, so aspect
  // alone does not distinguish them.
  double slope, aspect;
};

// Slope atan(|∇z|) and the downhill direction, clockwise from north.
const PlaneCase kPlanes[] = {
    {"east_rising", 10, 0, 45.0, 270.0},
    {"north_rising", 0, 10, 45.0, 180.0},
    {"west_rising", -10, 0, 45.0, 90.0},
    {"south_rising", 0, -10, 45.0, 0.0},
    // dx = 1, dy = 2: slope atan(√5), aspect 270 − atan(2).
    {"diagonal", 10, 20, Degrees(std::atan(std::sqrt(5.0))), 270.0 - Degrees(std::atan(2.0))},
    {"flat", 0, 0, 0.0, 0.0},
};

void PrintTo(const PlaneCase& c, std::ostream* os) { *os << c.name; }

class PlaneTest : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(PlaneTest, PlanesGiveTheirClosedFormSlopeAndAspectOnEveryCell) {
  const PlaneCase& c = GetParam();
  const Matrix z = Plane(c.east, c.north);
  Matrix slope = Filled(kRows, kCols, 0.0);
  Matrix aspect = Filled(kRows, kCols, 0.0);
  ComputeSlopeAndAspect(z, kCols, kRows, kSpacing, kNodata, &slope, &aspect);
  // The border cells take the mean of their neighbours, all equal on a plane.
  ExpectCellsNear(slope, kRows, kCols, std::vector<double>(kRows * kCols, c.slope), "slope");
  ExpectCellsNear(aspect, kRows, kCols, std::vector<double>(kRows * kCols, c.aspect), "aspect");
}

INSTANTIATE_TEST_SUITE_P(Planes, PlaneTest, ::testing::ValuesIn(kPlanes),
                         [](const auto& info) { return std::string(info.param.name); });

// Border cells and cells beside nodata are filled from their valid
// neighbours in reading order, values filled earlier counting; nodata
// elevation cells stay nodata.
TEST(SlopeAndAspectTest, MissingCellsAreFilledFromTheirNeighboursInOrder) {
  // cs 10: cell (2,2) has dx = 1 (slope 45), cell (2,3) dx = 3 (slope atan 3);
  // both face west.
  const Matrix z = GridOf(3, 4,
                          {5, 5, 5, 5,    //
                           0, 0, 20, 60,  //
                           5, 5, 5, kNodata});
  // The slopes come from central differences over two cells: (20 - 0) / 20 = 1 at (2,2) and (60 -
  // 0) / 20 = 3 at (2,3). Rows 1 and 3 hold equal values above and below, so there is no
  // north-south part. The nodata cell touches (2,3) only diagonally and does not disturb it.
  Matrix slope = Filled(3, 4, 0.0);
  Matrix aspect = Filled(3, 4, 0.0);
  ComputeSlopeAndAspect(z, 4, 3, kSpacing, kNodata, &slope, &aspect);
  const double a = 45.0;
  const double b = Degrees(std::atan(3.0));
  // Pass 1, row by row: each cell averages its valid neighbours, including
  // those filled just before it.
  const double s11 = a;
  // Cells (1,3) and (2,1) are still missing at this point and are left out: (45 + 45 + 71.57) / 3
  // is about 53.86. Filling in another order would change this and the later values.
  const double s12 = (s11 + a + b) / 3;
  const double s13 = (s12 + a + b) / 3;
  const double s14 = (s13 + b) / 2;
  const double s21 = (s11 + s12 + a) / 3;
  // The nodata cell to the south is left out, as is (3,3), which is not yet filled.
  const double s24 = (s13 + s14 + b) / 3;
  const double s31 = (s21 + a) / 2;
  const double s32 = (s21 + a + b + s31) / 4;
  const double s33 = (a + b + s24 + s32) / 4;
  ExpectCellsNear(slope, 3, 4, {s11, s12, s13, s14, s21, a, b, s24, s31, s32, s33, kNodata}, "slope");
  // Both computed cells face west, so averaging leaves 270 wherever it is applied.
  ExpectCellsNear(aspect, 3, 4, {270, 270, 270, 270, 270, 270, 270, 270, 270, 270, 270, kNodata}, "aspect");
}

TEST(SlopeAndAspectTest, EachGridAskedForIsComputedAlone) {
  const Matrix z = Plane(10, 0);
  Matrix aspect = Filled(kRows, kCols, 0.0);
  // A null pointer means that grid is not wanted; the other must come out the same as when both
  // are computed.
  ComputeSlopeAndAspect(z, kCols, kRows, kSpacing, kNodata, nullptr, &aspect);
  ExpectCellsNear(aspect, kRows, kCols, std::vector<double>(kRows * kCols, 270.0), "aspect");
  // The starting value 7 differs from the expected 45, so a cell left unwritten would be noticed.
  Matrix slope = Filled(kRows, kCols, 7.0);
  ComputeSlopeAndAspect(z, kCols, kRows, kSpacing, kNodata, &slope, nullptr);
  ExpectCellsNear(slope, kRows, kCols, std::vector<double>(kRows * kCols, 45.0), "slope");
}

// ---- FillFromNeighbours and GridMaximum ------------------------------------

TEST(FillFromNeighboursTest, TakesTheMeanOfTheValidNeighboursInsideTheGrid) {
  Matrix g = GridOf(3, 3,
                    {kNodata, 2, 9,  //
                     4, 100, 9,      //
                     9, 9, 9});
  // A corner has only three neighbours inside the grid, giving 106 / 3.
  FillFromNeighbours(1, 1, g, 3, 3, kNodata);
  EXPECT_DOUBLE_EQ(g[1][1], (2 + 4 + 100) / 3.0);
  // The fill works in place, so the corner value just written now counts as a neighbour. The
  // cell's own 100 does not enter the mean, which comes to about 10.79.
  FillFromNeighbours(2, 2, g, 3, 3, kNodata);
  EXPECT_DOUBLE_EQ(g[2][2], ((2 + 4 + 100) / 3.0 + 2 + 9 + 4 + 9 + 9 + 9 + 9) / 8.0);
}

TEST(FillFromNeighboursTest, ACellWithoutValidNeighboursIsUnchanged) {
  Matrix g = GridOf(2, 2, {kNodata, kNodata, kNodata, 5});
  // The three neighbours are nodata, so there is no mean to take and the old value 5 must survive.
  FillFromNeighbours(2, 2, g, 2, 2, kNodata);
  EXPECT_EQ(g[2][2], 5);
}

TEST(GridMaximumTest, LooksOnlyWithinTheRowSpans) {
  const Matrix g = GridOf(3, 3,
                          {900, 12, 13,  //
                           21, 22, 500,  //
                           31, 32, 33});
  const std::vector<RowSpan> spans = {{}, {2, 3}, {1, 2}, {0, -1}};
  // The spans admit 12 and 13 in row 1, 21 and 22 in row 2, and nothing in row 3. The larger 900,
  // 500 and 33 lie outside them.
  EXPECT_EQ(GridMaximum(g, spans, 3), 22);
}

TEST(GridMaximumTest, IsMinus9999WhenNothingExceedsIt) {
  const Matrix g = GridOf(2, 2, {kNodata, -10000, kNodata, kNodata});
  const std::vector<RowSpan> spans = {{}, {1, 2}, {1, 2}};
  // GridMaximum is given no nodata value, so -9999 is its own lower limit: the -10000 cell does
  // not replace it.
  EXPECT_EQ(GridMaximum(g, spans, 2), -9999);
  const std::vector<RowSpan> empty = {{}, {0, -1}, {0, -1}};
  // With only empty spans the cells holding 100 are not visited, so a result of -9999 can also
  // mean that there was no domain cell.
  EXPECT_EQ(GridMaximum(Filled(2, 2, 100), empty, 2), -9999);
}

}  // namespace
}  // namespace tavrin
