#include "meteo/bicubic_splines.h"

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "framework/grid_test_object.h"
#include "meteo/spline_mesh.h"
#include "support/error_code.h"

namespace tavrin {
namespace {

constexpr double kG = -9999.0;  // grid nodata
constexpr double kNatural = kNaturalSplineEnd;

// 1-based vector with the given elements at 1..n and room for element n + 1.
std::vector<double> OneBased(const std::vector<double>& values, double extra = 0.0) {
  std::vector<double> v{0.0};
  v.insert(v.end(), values.begin(), values.end());
  v.push_back(extra);
  return v;
}

class SplineTest : public test::GridObjectTest {
 protected:
  // A mesh of rows x columns nodes at the given rotated coordinates; the
  // station number of node (r, c) is (r - 1) * columns + c.
  StationMesh MeshOf(int rows, int columns, const std::function<double(int, int)>& x,
                     const std::function<double(int, int)>& y) {
    StationMesh mesh;
    mesh.rows = rows;
    mesh.columns = columns;
    for (Matrix* m : {&mesh.stationNumber, &mesh.x, &mesh.y, &mesh.value, &mesh.secondDerivative}) {
      *m = object_.matrix(1, rows, 1, columns);
    }
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= columns; ++c) {
        mesh.stationNumber[r][c] = (r - 1) * columns + c;
        mesh.x[r][c] = x(r, c);
        mesh.y[r][c] = y(r, c);
      }
    }
    return mesh;
  }

  // Model cells rows x columns with coordinates (x(i, j), y(i, j)), all in
  // the zone grid.
  void MakeCells(int rows, int columns, const std::function<double(int, int)>& x,
                 const std::function<double(int, int)>& y) {
    rows_ = rows;
    columns_ = columns;
    cellX_ = object_.matrix(1, rows, 1, columns);
    cellY_ = object_.matrix(1, rows, 1, columns);
    zone_ = object_.matrix(1, rows, 1, columns);
    out_ = object_.matrix(1, rows, 1, columns);
    for (int i = 1; i <= rows; ++i) {
      for (int j = 1; j <= columns; ++j) {
        cellX_[i][j] = x(i, j);
        cellY_[i][j] = y(i, j);
        zone_[i][j] = 1.0;
      }
    }
  }

  SplineGridSettings Settings(const StationMesh& mesh, double cellSize, double nodataBound = 9999.0) {
    SplineGridSettings s;
    s.mesh = &mesh;
    s.cellX = &cellX_;
    s.cellY = &cellY_;
    s.zoneGrid = &zone_;
    s.modelRows = rows_;
    s.modelColumns = columns_;
    s.gridNodata = kG;
    s.nodataBound = nodataBound;
    s.cellSize = cellSize;
    s.console = &stdout_;
    return s;
  }

  void Spline(TSplines& splines, StationMesh& mesh) {
    splines.ColumnSplines(mesh.value, mesh.secondDerivative);
    splines.EvaluateSplines(mesh.value, mesh.secondDerivative, out_);
  }

  int rows_ = 0;
  int columns_ = 0;
  Matrix cellX_, cellY_, zone_, out_;
  std::ostringstream stdout_;
};

// --- One-dimensional splines ------------------------------------------------

// Expected values of the natural cases come from a plain python3
// transcription of the Numerical Recipes routines spline() (natural ends:
// second derivatives 0) and splint(), run once on the same points.
struct SplineCase {
  const char* name;
  std::vector<double> x;
  std::vector<double> y;
  double t;
  double expected;
};

TEST_F(SplineTest, NaturalSplineMatchesAnIndependentNaturalSpline) {
  const std::vector<double> xLinear{0.0, 1.0, 2.5, 4.0};
  const std::vector<double> yLinear{3.0, 5.0, 8.0, 11.0};  // 3 + 2x
  const std::vector<double> xSquare{0, 1, 2, 3, 4};
  const std::vector<double> ySquare{0, 1, 4, 9, 16};
  const std::vector<double> xCube{-1, 0, 1, 2};
  const std::vector<double> yCube{-1, 0, 1, 8};
  const std::vector<double> xUneven{0, 1, 3, 4, 7};
  const std::vector<double> yUneven{2, -1, 0.5, 4, 1};
  const std::vector<SplineCase> cases{
      {"linear reproduced", xLinear, yLinear, 0.3, 3.6},
      {"linear reproduced", xLinear, yLinear, 1.7, 6.4},
      {"linear reproduced", xLinear, yLinear, 3.2, 9.4},
      {"quadratic", xSquare, ySquare, 0.5, 0.3392857142857143},
      {"quadratic", xSquare, ySquare, 1.5, 2.232142857142857},
      {"quadratic", xSquare, ySquare, 2.25, 5.055803571428571},
      {"quadratic", xSquare, ySquare, 3.5, 12.339285714285714},
      {"cubic", xCube, yCube, -0.5, -0.35},
      {"cubic", xCube, yCube, 0.5, 0.05},
      {"cubic", xCube, yCube, 1.5, 3.9},
      {"uneven", xUneven, yUneven, 0.25, 1.134453125},
      {"uneven", xUneven, yUneven, 2.0, -1.5835},
      {"uneven", xUneven, yUneven, 3.5, 2.331},
      {"uneven", xUneven, yUneven, 5.5, 4.5655},
      {"node", xUneven, yUneven, 0.0, 2.0},
      {"node", xUneven, yUneven, 3.0, 0.5},
      {"node", xUneven, yUneven, 4.0, 4.0},
  };
  const StationMesh mesh;
  MakeCells(
      1, 1, [](int, int) { return 0.0; }, [](int, int) { return 0.0; });
  TSplines splines(&log_, Settings(mesh, 100.0));
  for (const SplineCase& c : cases) {
    const int n = static_cast<int>(c.x.size());
    const std::vector<double> x = OneBased(c.x, kG);
    const std::vector<double> y = OneBased(c.y, -10000.0);
    std::vector<double> y2(x.size(), 0.0);
    splines.SplineSecondDerivatives(x, y, 1, n, y2, kNatural, kNatural);
    EXPECT_EQ(y2[1], 0.0) << c.name;
    EXPECT_EQ(y2[static_cast<std::size_t>(n)], 0.0) << c.name;
    int jlo = 1, jhi = 1;
    EXPECT_NEAR(splines.SplineValue(x, y, jlo, jhi, y2, c.t, -9999.0, kG, n), c.expected, 1e-12)
        << c.name << " at " << c.t;
  }
}

TEST_F(SplineTest, ClampedEndsWithExactSlopesReproduceACubic) {
  // A cubic is its own spline when both end slopes are its derivative.
  const StationMesh mesh;
  MakeCells(
      1, 1, [](int, int) { return 0.0; }, [](int, int) { return 0.0; });
  TSplines splines(&log_, Settings(mesh, 100.0));
  const std::vector<double> x = OneBased({-1, 0, 0.5, 2}, kG);
  std::vector<double> y{0.0};
  for (std::size_t k = 1; k <= 4; ++k) y.push_back(x[k] * x[k] * x[k]);
  y.push_back(-10000.0);
  std::vector<double> y2(x.size(), 0.0);
  splines.SplineSecondDerivatives(x, y, 1, 4, y2, 3.0, 12.0);
  int jlo = 1, jhi = 1;
  for (double t : {-0.75, 0.25, 1.2, 1.9}) {
    EXPECT_NEAR(splines.SplineValue(x, y, jlo, jhi, y2, t, -9999.0, kG, 4), t * t * t, 1e-12) << t;
  }
}

TEST_F(SplineTest, SplineValueFallsBackOutsideTheAbscissaeAndAtMissingOrdinates) {
  const StationMesh mesh;
  MakeCells(
      1, 1, [](int, int) { return 0.0; }, [](int, int) { return 0.0; });
  TSplines splines(&log_, Settings(mesh, 100.0));
  const std::vector<double> x = OneBased({0, 1, 2, 3}, kG);
  std::vector<double> y = OneBased({1, 2, 3, 4}, -101.0);
  std::vector<double> y2(x.size(), 0.0);
  int jlo = 1, jhi = 1;
  // Below the first, at and beyond the last abscissa.
  for (double t : {-0.5, 3.0, 3.5}) {
    EXPECT_EQ(splines.SplineValue(x, y, jlo, jhi, y2, t, -100.0, -7.0, 4), -7.0) << t;
  }
  // The bracket hunt comes back from beyond the end.
  EXPECT_DOUBLE_EQ(splines.SplineValue(x, y, jlo, jhi, y2, 0.5, -100.0, -7.0, 4), 1.5);
  y[3] = -101.0;  // missing below -N = -100
  EXPECT_EQ(splines.SplineValue(x, y, jlo, jhi, y2, 1.5, -100.0, -7.0, 4), -7.0);
  EXPECT_EQ(splines.SplineValue(x, y, jlo, jhi, y2, 2.5, -100.0, -7.0, 4), -7.0);
  EXPECT_DOUBLE_EQ(splines.SplineValue(x, y, jlo, jhi, y2, 0.25, -100.0, -7.0, 4), 1.25);
}

TEST_F(SplineTest, EqualAbscissaeEndTheRunWithCode82AndAConsoleMessage) {
  const StationMesh mesh;
  MakeCells(
      1, 1, [](int, int) { return 0.0; }, [](int, int) { return 0.0; });
  TSplines splines(&log_, Settings(mesh, 100.0));
  const std::vector<double> x = OneBased({0, 1, 1, 2}, kG);
  const std::vector<double> y = OneBased({0, 1, 2, 3}, -10000.0);
  std::vector<double> y2(x.size(), 0.0);
  EXPECT_EQ(test::ErrorCodeOf([&] { splines.SplineSecondDerivatives(x, y, 1, 4, y2, kNatural, kNatural); }), 82);
  EXPECT_EQ(stdout_.str(),
            "The two input coordinates 1 (index 2) \nand 1 (index 3) for the 1-D-Splineevaluation are the same!\n");
}

// --- Two-dimensional splines on a mesh --------------------------------------

// Linear field of the rotated frame.
double Linear(double x, double y) { return 5.0 + 0.002 * x - 0.003 * y; }

TEST_F(SplineTest, LinearFieldOnAShearedMeshIsReproducedAtTheSampledPoints) {
  // 3 x 3 nodes 1000 m apart whose columns lean 200 m east per row south;
  // cells of 250 m at arbitrary places around and inside the mesh.
  StationMesh mesh = MeshOf(
      3, 3, [](int r, int c) { return 1000.0 * c + 200.0 * (r - 1); }, [](int r, int) { return 1000.0 * (4 - r); });
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) mesh.value[r][c] = Linear(mesh.x[r][c], mesh.y[r][c]);
  }
  MakeCells(
      12, 14, [](int, int j) { return 830.0 + 180.0 * j; }, [](int i, int) { return 3170.0 - 180.0 * i; });
  TSplines splines(&log_, Settings(mesh, 250.0));
  Spline(splines, mesh);

  const double h = 250.0, x0 = 1000.0, y0 = 1000.0;  // x0: smallest x of column 1
  ASSERT_EQ(splines.InternalRows(), 9);              // (long) (2000 / 250 + 0.49999) + 1
  ASSERT_EQ(splines.InternalColumns(), 11);          // (long) (2400 / 250 + 0.49999) + 1
  int splined = 0;
  for (int i = 1; i <= rows_; ++i) {
    for (int j = 1; j <= columns_; ++j) {
      // The sample point of the cell: internal row ri at y0 + (ny - ri) h,
      // internal column ci at x0 + (ci + 1) h.
      const double ri = 9 - std::trunc((cellY_[i][j] - y0) / h + 0.4999);
      const double ci = std::trunc((cellX_[i][j] - x0) / h) + 1;
      const double x = x0 + (ci + 1) * h;
      const double y = y0 + (9 - ri) * h;
      // Inside the mesh: x before the east column at y, y below the north row.
      const double eastX = 3000.0 + 200.0 * (3000.0 - y) / 1000.0;
      const double westX = 1000.0 + 200.0 * (3000.0 - y) / 1000.0;
      const bool inside = ri >= 1 && ci >= 1 && ci <= 11 && y < 3000.0 && x < eastX && x >= westX;
      if (inside) {
        EXPECT_NEAR(out_[i][j], Linear(x, y), 1e-9) << i << "," << j;
        ++splined;
      } else {
        EXPECT_EQ(out_[i][j], kG) << i << "," << j;
      }
    }
  }
  EXPECT_GT(splined, 40);
}

class MeshSplineTest : public SplineTest {
 protected:
  // 4 rows x 5 columns of nodes 1000 m apart: columns at x = 1000..5000,
  // rows at y = 4000 (north) .. 1000 (south). Cell (i, j) of a 7 x 9 grid
  // maps to internal cell (i, j) of h = 500 m and is sampled at
  // x = 1000 + (j + 1) 500, y = 4000 - (i - 1) 500.
  void SetUp() override {
    mesh_ = MeshOf(
        4, 5, [](int, int c) { return 1000.0 * c; }, [](int r, int) { return 1000.0 * (5 - r); });
    MakeCells(
        7, 9, [](int, int j) { return 1000.0 + (j - 1) * 500.0 + 100.0; },
        [](int i, int) { return 4000.0 - (i - 1) * 500.0; });
  }
  static int Row(double y) { return static_cast<int>((4000.0 - y) / 500.0) + 1; }
  static int Column(double x) { return static_cast<int>((x - 1000.0) / 500.0) - 1; }

  StationMesh mesh_;
};

TEST_F(MeshSplineTest, BicubicValuesMatchColumnThenRowNaturalSplines) {
  // Node values; the expected values are the natural splines (python3
  // transcription of spline()/splint()) first along every column at the
  // sample y, then through the five column values at the sample x.
  const double v[4][5] = {{3, 5, 4, 7, 6}, {1, 2, 8, 3, 5}, {4, 6, 2, 1, 9}, {2, 3, 5, 4, 0}};
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 5; ++c) mesh_.value[r][c] = v[r - 1][c - 1];
  }
  TSplines splines(&log_, Settings(mesh_, 500.0));
  Spline(splines, mesh_);
  struct Point {
    double x, y, expected;
  };
  for (const Point& p :
       {Point{2000, 1500, 5.375}, Point{2500, 2000, 4.381696428571429}, Point{3500, 3500, 6.545758928571428},
        Point{4500, 1000, 2.2142857142857144}, Point{4000, 2500, 1.475}, Point{3000, 3000, 8.0}}) {
    EXPECT_NEAR(out_[Row(p.y)][Column(p.x)], p.expected, 1e-12) << p.x << "," << p.y;
  }
  // The north mesh row and the east mesh column are the last abscissae of
  // their splines: the fall-back.
  for (int j = 1; j <= 9; ++j) EXPECT_EQ(out_[1][j], kG) << j;
  for (int i = 1; i <= 7; ++i) {
    for (int j = 7; j <= 9; ++j) EXPECT_EQ(out_[i][j], kG) << i << "," << j;
  }
}

TEST_F(MeshSplineTest, CellsOutsideTheZoneGridGetNodataAndNeedNoEvaluation) {
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 5; ++c) mesh_.value[r][c] = Linear(mesh_.x[r][c], mesh_.y[r][c]);
  }
  for (int i = 1; i <= 7; ++i) {
    for (int j = 1; j <= 9; ++j) zone_[i][j] = (i >= 3 && i <= 4 && j >= 2 && j <= 3) ? 1.0 : kG;
  }
  TSplines splines(&log_, Settings(mesh_, 500.0));
  EXPECT_EQ(splines.CoveredRows().first, 2);  // rows 3..4 widened by one
  EXPECT_EQ(splines.CoveredRows().last, 5);
  EXPECT_EQ(splines.CoveredColumns().first, 1);
  EXPECT_EQ(splines.CoveredColumns().last, 4);
  Spline(splines, mesh_);
  for (int i = 1; i <= 7; ++i) {
    for (int j = 1; j <= 9; ++j) {
      if (zone_[i][j] == kG) {
        EXPECT_EQ(out_[i][j], kG) << i << "," << j;
      } else {
        EXPECT_NEAR(out_[i][j], Linear(1000.0 + (j + 1) * 500.0, 4000.0 - (i - 1) * 500.0), 1e-9);
      }
    }
  }
}

TEST_F(MeshSplineTest, AStationWithoutValueSplitsItsColumnAndRowsIntoRuns) {
  // N = 100: the missing marker -101 lies far above -9999 and still counts
  // as missing.
  const double nodataBound = 100.0;
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 5; ++c) mesh_.value[r][c] = Linear(mesh_.x[r][c], mesh_.y[r][c]);
  }
  mesh_.value[2][3] = -nodataBound - 1.0;  // node x = 3000, y = 3000
  TSplines splines(&log_, Settings(mesh_, 500.0, nodataBound));
  Spline(splines, mesh_);
  for (int i = 2; i <= 7; ++i) {
    for (int j = 1; j <= 6; ++j) {
      const double x = 1000.0 + (j + 1) * 500.0;
      const double y = 4000.0 - (i - 1) * 500.0;
      // Column 3 keeps values only between its two southern nodes (y below
      // 2000); rows from y = 2000 north then break between the columns at
      // x = 2000 and 4000.
      const bool lost = y >= 2000.0 && x >= 2000.0 && x < 4000.0;
      if (lost) {
        EXPECT_EQ(out_[i][j], kG) << x << "," << y;
      } else {
        EXPECT_NEAR(out_[i][j], Linear(x, y), 1e-9) << x << "," << y;
      }
    }
  }
}

TEST_F(MeshSplineTest, AMeshCoordinateNotAboveMinus9999IsSpacedOutFromTheSouthWestNode) {
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 5; ++c) mesh_.value[r][c] = Linear(mesh_.x[r][c], mesh_.y[r][c]);
  }
  mesh_.y[2][4] = -9999.0;  // stands for 1000 + 2 * 1000 = 3000, its place in the mesh
  SplineGridSettings settings = Settings(mesh_, 500.0);
  settings.spacingY = 1000.0;
  TSplines splines(&log_, settings);
  Spline(splines, mesh_);
  for (int i = 2; i <= 7; ++i) {
    for (int j = 1; j <= 6; ++j) {
      EXPECT_NEAR(out_[i][j], Linear(1000.0 + (j + 1) * 500.0, 4000.0 - (i - 1) * 500.0), 1e-9) << i << "," << j;
    }
  }
}

TEST_F(MeshSplineTest, EqualMeshCoordinatesInAColumnEndTheRunWithCode82) {
  mesh_.y[3][2] = mesh_.y[2][2];
  TSplines splines(&log_, Settings(mesh_, 500.0));
  EXPECT_EQ(test::ErrorCodeOf([&] { splines.ColumnSplines(mesh_.value, mesh_.secondDerivative); }), 82);
  EXPECT_NE(stdout_.str().find("for the 1-D-Splineevaluation are the same!"), std::string::npos);
}

TEST_F(MeshSplineTest, AMeshOntoWhichNoCellMapsLeavesEveryCellToTheFallback) {
  // The cells lie 100 km east of the mesh: the covered range is empty.
  for (int i = 1; i <= 7; ++i) {
    for (int j = 1; j <= 9; ++j) cellX_[i][j] += 100000.0;
  }
  TSplines splines(&log_, Settings(mesh_, 100.0));
  EXPECT_TRUE(splines.CoveredRows().Empty());
  EXPECT_TRUE(splines.CoveredColumns().Empty());
  Spline(splines, mesh_);
  for (int i = 1; i <= 7; ++i) {
    for (int j = 1; j <= 9; ++j) EXPECT_EQ(out_[i][j], kG);
  }
}

TEST_F(SplineTest, MeshesWithoutNodesOrWithASingleRowGiveTheFallbackEverywhere) {
  MakeCells(
      3, 3, [](int, int j) { return 1000.0 * j; }, [](int i, int) { return 1000.0 * i; });
  StationSet none;
  none.x = none.y = none.value = {0.0};
  StationMesh empty =
      StationsToMesh(object_, none, 1000.0, 1000.0, [](double, double, double, double, double, double) { return 0; });
  EXPECT_TRUE(empty.Empty());
  StationMesh oneRow = MeshOf(
      1, 3, [](int, int c) { return 1000.0 * c; }, [](int, int) { return 2000.0; });
  for (int c = 1; c <= 3; ++c) oneRow.value[1][c] = 4.0;
  for (StationMesh* mesh : {&empty, &oneRow}) {
    TSplines splines(&log_, Settings(*mesh, 500.0));
    out_[2][2] = 0.0;
    Spline(splines, *mesh);
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(out_[i][j], kG) << mesh->rows << ": " << i << "," << j;
    }
  }
}

// --- Mesh building ------------------------------------------------------------

TEST(AnyFlagSetTest, ReportsAnyFlagOfOneToN) {
  struct Case {
    std::vector<int> flags;  // element 0 first
    int n;
    int expected;
  };
  for (const Case& c : {Case{{1}, 0, 0}, Case{{1, 0, 0}, 2, 0}, Case{{0, 0, 3}, 2, 1}, Case{{0, 2, 0}, 2, 1},
                        Case{{0, 0, 5}, 1, 0}, Case{{1, 1}, -1, 0}}) {
    EXPECT_EQ(AnyFlagSet(c.flags.data(), c.n), c.expected) << c.n;
  }
}

// The box search of the look-up stations over the rotated coordinates.
StationInBoxFunction BoxSearch(const StationSet& s) {
  return [&s](double x, double y, double dx1, double dx2, double dy1, double dy2) {
    for (int k = 1; k <= s.count; ++k) {
      const auto i = static_cast<std::size_t>(k);
      if (x + dx1 < s.FrameX()[i] && s.FrameX()[i] < x + dx2 && y + dy1 < s.FrameY()[i] && s.FrameY()[i] < y + dy2) {
        return k;
      }
    }
    return 0;
  };
}

StationSet StationsAt(const std::vector<std::pair<double, double>>& points) {
  StationSet s;
  s.count = static_cast<int>(points.size());
  s.x = s.y = s.value = s.altitude = {0.0};
  for (const auto& [x, y] : points) {
    s.x.push_back(x);
    s.y.push_back(y);
    s.value.push_back(10.0 * static_cast<double>(s.x.size() - 1));
    s.altitude.push_back(0.0);
  }
  return s;
}

TEST_F(SplineTest, StationsFormColumnsWestToEastEachNorthToSouth) {
  // A slightly irregular 3 x 3 mesh listed in no particular order.
  const StationSet s = StationsAt({{2010, 1000},
                                   {1000, 3000},
                                   {3000, 2010},
                                   {1990, 3000},
                                   {1000, 1000},
                                   {3010, 3000},
                                   {2000, 2000},
                                   {1005, 1990},
                                   {2990, 990}});
  StationMesh mesh = StationsToMesh(object_, s, 1000.0, 1000.0, BoxSearch(s));
  ASSERT_EQ(mesh.rows, 3);
  ASSERT_EQ(mesh.columns, 3);
  const int expected[3][3] = {{2, 4, 6}, {8, 7, 3}, {5, 1, 9}};
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 3; ++c) {
      const int station = expected[r - 1][c - 1];
      EXPECT_EQ(mesh.stationNumber[r][c], station) << r << "," << c;
      EXPECT_EQ(mesh.x[r][c], s.x[static_cast<std::size_t>(station)]);
      EXPECT_EQ(mesh.y[r][c], s.y[static_cast<std::size_t>(station)]);
    }
  }
  LoadStationValues(mesh, s);
  EXPECT_EQ(mesh.value[2][3], 30.0);
  EXPECT_EQ(mesh.value[3][1], 50.0);
}

TEST_F(SplineTest, ColumnsOfUnequalLengthEndTheRunWithCode70) {
  const StationSet s = StationsAt(
      {{1000, 3000}, {1000, 2000}, {1000, 1000}, {2000, 3000}, {2000, 2000}, {2000, 1000}, {3000, 2000}, {3000, 1000}});
  EXPECT_EQ(test::ErrorCodeOf([&] { StationsToMesh(object_, s, 1000.0, 1000.0, BoxSearch(s)); }), 70);
  EXPECT_TRUE(
      Logged("Error converting the station coordinates into a grid:\n"
             "The actual version of Tavrin-ZOL accepts only station meshs\n"
             "with an equal number of more or less equally spaced stations\n"
             "in each column, whereas the total number of both, rows \n"
             "and columns, are each virtually unlimited\n"));
}

// --- Cell values of methods 7 and 8 -----------------------------------------

TEST(SplineCellValueTest, TheDistanceWeightingReplacesOnlyMissingSplineValues) {
  int calls = 0;
  const auto idw = [&] {
    ++calls;
    return 2.5;
  };
  EXPECT_EQ(SplineCellValue(7.0, kG, idw), 7.0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(SplineCellValue(kG, kG, idw), 2.5);
  EXPECT_EQ(calls, 1);
}

TEST(SplineCellValueTest, TwoFileSplinesFallBackOnBothFilesAndAMissingPartIsMissing) {
  const double n = 100.0;
  const double z = 1000.0;
  struct Case {
    const char* name;
    double spline0, spline1, idw0, idw1, expected;
  };
  for (const Case& c : {Case{"both splines", 10.0, -0.005, 1.0, 2.0, 5.0},
                        Case{"file 0 spline missing: both weightings", kG, -0.005, 12.0, -0.006, 6.0},
                        Case{"file 1 spline missing: both weightings", 10.0, kG, 12.0, -0.006, 6.0},
                        Case{"weighting of file 1 missing", kG, kG, 12.0, -101.0, -101.0},
                        Case{"weighting of file 0 missing", kG, kG, -101.0, 0.5, -101.0}}) {
    const auto idw = [&](int file) { return file == 0 ? c.idw0 : c.idw1; };
    EXPECT_DOUBLE_EQ(SplinesWithElevationCellValue(c.spline0, c.spline1, z, kG, n, idw), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tavrin
