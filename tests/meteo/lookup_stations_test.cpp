#include "meteo/lookup_stations.h"

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/memory_handling.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

constexpr double kN = 9999.0;            // nodata bound of the stations
constexpr double kMissing = -kN - 1.0;   // the no-value marker
constexpr double kGridNodata = -9999.0;  // of the model grid
constexpr double kWeighted = 42.5;       // what the distance weighting stands in for

bool SameCorners(const LookupCorners& a, const LookupCorners& b) {
  return a.northEast == b.northEast && a.northWest == b.northWest && a.southWest == b.southWest &&
         a.southEast == b.southEast;
}

// Stations 1..n at the plain points; `frame` (when given) holds their
// coordinates in the rotated frame.
StationSet Stations(const std::vector<std::pair<double, double>>& points, const std::vector<double>& values,
                    const std::vector<std::pair<double, double>>& frame = {}) {
  StationSet s;
  s.count = static_cast<int>(points.size());
  s.altitude.assign(points.size() + 1, 0.0);
  s.x = {0.0};
  s.y = {0.0};
  for (const auto& [x, y] : points) {
    s.x.push_back(x);
    s.y.push_back(y);
  }
  s.value = {0.0};
  s.value.insert(s.value.end(), values.begin(), values.end());
  if (!frame.empty()) {
    s.rotatedX = {0.0};
    s.rotatedY = {0.0};
    for (const auto& [x, y] : frame) {
      s.rotatedX.push_back(x);
      s.rotatedY.push_back(y);
    }
  }
  return s;
}

// A model grid whose cell coordinates are given cell by cell (rows from
// the north), every cell in a zone.
class CellGrid {
 public:
  explicit CellGrid(const std::vector<std::vector<std::pair<double, double>>>& rows)
      : rows_(static_cast<int>(rows.size())), columns_(static_cast<int>(rows[0].size())) {
    x_ = alloc_.matrix(1, rows_, 1, columns_);
    y_ = alloc_.matrix(1, rows_, 1, columns_);
    zone_ = alloc_.matrix(1, rows_, 1, columns_);
    for (int r = 1; r <= rows_; ++r) {
      for (int c = 1; c <= columns_; ++c) {
        x_[r][c] = rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)].first;
        y_[r][c] = rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)].second;
        zone_[r][c] = 1.0;
      }
    }
  }

  LookupCellGrid Cells() const { return LookupCellGrid{rows_, columns_, spans_, &zone_, kGridNodata}; }
  void LeaveOutOfZones(int row, int column) { zone_[row][column] = kGridNodata; }
  void SetColumnRanges(std::vector<RowSpan> spans) { spans_ = std::move(spans); }
  double X(int row, int column) const { return x_[row][column]; }
  double Y(int row, int column) const { return y_[row][column]; }

  LookupStations Choose(DiagnosticLog* log, const std::vector<StationSet>& files, const MeshSpacing& spacing) const {
    return ChooseLookupStations(log, files, spacing, Cells(), x_, y_);
  }

 private:
  memory_handling alloc_;
  int rows_;
  int columns_;
  Matrix x_, y_, zone_;
  std::vector<RowSpan> spans_;
};

// The look-up value of a cell; counts how often the distance weighting is
// asked for.
struct Lookup {
  const LookupStations& lookup;
  const CellGrid& grid;
  int fallBacks = 0;
  double weighted = kWeighted;

  double At(const StationSet& stations, int row, int column) {
    return BilinearLookup(stations, lookup, row, column, kN, grid.X(row, column), grid.Y(row, column), [&] {
      ++fallBacks;
      return weighted;
    });
  }
};

// A mesh of 3 x 3 stations 1000 m apart, numbered row by row from the
// south-west; model cells every 500 m over it, 5 rows (north first) by 6
// columns, the last column 600 m east of the mesh.
class RegularMeshTest : public ::testing::Test {
 protected:
  static constexpr double kCellX[6] = {0.0, 500.0, 1000.0, 1500.0, 2000.0, 2600.0};

  RegularMeshTest() : log_(dir_.File("diag.xml"), 4, console_), grid_(ModelCells()) {}

  static std::vector<std::pair<double, double>> Nodes() {
    std::vector<std::pair<double, double>> nodes;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) nodes.emplace_back(1000.0 * c, 1000.0 * r);
    }
    return nodes;
  }
  static std::vector<std::vector<std::pair<double, double>>> ModelCells() {
    std::vector<std::vector<std::pair<double, double>>> rows;
    for (int r = 1; r <= 5; ++r) {
      rows.emplace_back();
      for (double x : kCellX) rows.back().emplace_back(x, 2000.0 - 500.0 * (r - 1));
    }
    return rows;
  }
  // The station at a node of the mesh.
  static int StationAt(double x, double y) {
    return 1 + static_cast<int>(x / 1000.0) + 3 * static_cast<int>(y / 1000.0);
  }
  // The model cell at a point of the cell grid.
  static std::pair<int, int> CellAt(double x, double y) {
    int column = 1;
    while (kCellX[column - 1] != x) ++column;
    return {1 + static_cast<int>((2000.0 - y) / 500.0), column};
  }

  LookupStations Choose() {
    spacing_ = AverageStationDistance(nullptr, files_[0]);
    return grid_.Choose(&log_, files_, spacing_);
  }

  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_;
  CellGrid grid_;
  // Station values 1..9 without any pattern.
  std::vector<double> values_{3.0, 1.0, 4.0, 1.5, 5.0, 9.0, 2.0, 6.0, 5.5};
  std::vector<StationSet> files_{Stations(Nodes(), values_)};
  MeshSpacing spacing_;
};

TEST_F(RegularMeshTest, NodeValuesAreReproducedAtTheNodes) {
  const LookupStations lookup = Choose();
  Lookup look{lookup, grid_};
  // Nodes with a mesh square to their north-east.
  for (double x : {0.0, 1000.0}) {
    for (double y : {0.0, 1000.0}) {
      const auto [row, column] = CellAt(x, y);
      EXPECT_DOUBLE_EQ(look.At(files_[0], row, column), values_[static_cast<std::size_t>(StationAt(x, y) - 1)])
          << x << " " << y;
    }
  }
  EXPECT_EQ(look.fallBacks, 0);
}

TEST_F(RegularMeshTest, CentreOfASquareIsTheMeanOfItsFourCorners) {
  const LookupStations lookup = Choose();
  Lookup look{lookup, grid_};
  const auto v = [&](int k) { return values_[static_cast<std::size_t>(k - 1)]; };
  struct Centre {
    double x, y;
    int sw, se, nw, ne;
  };
  for (const Centre& c : {Centre{500, 500, 1, 2, 4, 5}, Centre{1500, 500, 2, 3, 5, 6}, Centre{500, 1500, 4, 5, 7, 8},
                          Centre{1500, 1500, 5, 6, 8, 9}}) {
    const auto [row, column] = CellAt(c.x, c.y);
    EXPECT_DOUBLE_EQ(look.At(files_[0], row, column), (v(c.sw) + v(c.se) + v(c.nw) + v(c.ne)) / 4.0)
        << c.x << " " << c.y;
  }
  EXPECT_EQ(look.fallBacks, 0);
}

TEST_F(RegularMeshTest, BilinearFieldIsReproducedInsideTheMesh) {
  // A bilinear field is reproduced exactly by the bilinear look-up, wherever
  // the corners are taken from.
  const auto field = [](double x, double y) { return 3.0 + 0.002 * x - 0.001 * y + 1e-6 * x * y; };
  std::vector<double> values;
  for (const auto& [x, y] : Nodes()) values.push_back(field(x, y));
  files_ = {Stations(Nodes(), values)};
  const LookupStations lookup = Choose();
  Lookup look{lookup, grid_};
  for (double x : {0.0, 500.0, 1000.0, 1500.0}) {
    for (double y : {0.0, 500.0, 1000.0, 1500.0}) {
      const auto [row, column] = CellAt(x, y);
      EXPECT_NEAR(look.At(files_[0], row, column), field(x, y), 1e-12) << x << " " << y;
    }
  }
  EXPECT_EQ(look.fallBacks, 0);
}

TEST_F(RegularMeshTest, CellsWithoutFourCornersGetTheDistanceWeighting) {
  const LookupStations lookup = Choose();
  Lookup look{lookup, grid_};
  // 600 m east of the mesh: no north-east and south-east corner.
  const auto [row, column] = CellAt(2600.0, 1000.0);
  EXPECT_EQ(look.At(files_[0], row, column), kWeighted);
  EXPECT_EQ(look.fallBacks, 1);
  // The nodes on the east and north edges have no square to their
  // north-east either.
  for (const auto& [x, y] : {std::pair{2000.0, 0.0}, std::pair{2000.0, 1000.0}, std::pair{0.0, 2000.0}}) {
    const auto [r, c] = CellAt(x, y);
    EXPECT_EQ(look.At(files_[0], r, c), kWeighted) << x << " " << y;
  }
  // A distance weighting without any value gives exactly the marker.
  look.weighted = -kN - 25.0;
  EXPECT_EQ(look.At(files_[0], row, column), kMissing);
}

TEST_F(RegularMeshTest, AMissingCornerValueGivesTheDistanceWeighting) {
  const LookupStations lookup = Choose();
  Lookup look{lookup, grid_};
  const auto [row, column] = CellAt(500.0, 500.0);
  files_[0].value[5] = kMissing;  // the centre station, a corner of every square
  EXPECT_EQ(look.At(files_[0], row, column), kWeighted);
  EXPECT_EQ(look.fallBacks, 1);
  // -N itself is a valid value.
  files_[0].value[5] = -kN;
  EXPECT_DOUBLE_EQ(look.At(files_[0], row, column), (3.0 + 1.0 + 1.5 - kN) / 4.0);
  EXPECT_EQ(look.fallBacks, 1);
}

TEST_F(RegularMeshTest, CellsOutsideTheZonesOrTheColumnRangeGetNoCorners) {
  grid_.LeaveOutOfZones(4, 2);
  // Row 2 is computed in columns 3..4 only; rows 3 to 5 have no entry and
  // count whole.
  grid_.SetColumnRanges({RowSpan{}, RowSpan{1, 6}, RowSpan{3, 4}});
  const LookupStations lookup = Choose();
  EXPECT_TRUE(SameCorners(lookup.Get(0, 4, 2), LookupCorners{}));
  EXPECT_TRUE(SameCorners(lookup.Get(0, 2, 2), LookupCorners{}));
  EXPECT_TRUE(SameCorners(lookup.Get(0, 2, 4), LookupCorners{9, 8, 5, 6}));
  EXPECT_TRUE(SameCorners(lookup.Get(0, 4, 4), LookupCorners{6, 5, 2, 3}));
  // Outside the tables: no corners rather than a stray index.
  EXPECT_TRUE(SameCorners(lookup.Get(0, 0, 1), LookupCorners{}));
  EXPECT_TRUE(SameCorners(lookup.Get(0, 6, 1), LookupCorners{}));
  EXPECT_TRUE(SameCorners(lookup.Get(1, 4, 4), LookupCorners{}));
  Lookup look{lookup, grid_};
  EXPECT_EQ(look.At(files_[0], 4, 2), kWeighted);
}

TEST_F(RegularMeshTest, ProgressIsLoggedRowByRowPerFile) {
  files_.push_back(files_[0]);
  Choose();
  // One dot per row of the grid, one entry per file.
  EXPECT_NE(console_.str().find("choosing look-up-stations........\n.....\n"), std::string::npos) << console_.str();
}

TEST_F(RegularMeshTest, SecondFileUsesTheCornersOfTheFirst) {
  // Gradients of a second file at the same stations.
  std::vector<double> gradients{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
  files_.push_back(Stations(Nodes(), gradients));
  const LookupStations lookup = Choose();
  for (int r = 1; r <= 5; ++r) {
    for (int c = 1; c <= 6; ++c) EXPECT_TRUE(SameCorners(lookup.Get(1, r, c), lookup.Get(0, r, c)));
  }
  Lookup look{lookup, grid_};
  const auto [row, column] = CellAt(500.0, 500.0);
  EXPECT_DOUBLE_EQ(look.At(files_[1], row, column), (0.1 + 0.2 + 0.4 + 0.5) / 4.0);
  // A gradient station without a value: the second file falls back alone.
  files_[1].value[5] = kMissing;
  EXPECT_EQ(look.At(files_[1], row, column), kWeighted);
  EXPECT_DOUBLE_EQ(look.At(files_[0], row, column), (3.0 + 1.0 + 1.5 + 5.0) / 4.0);
}

TEST(LookupCornersTest, NearestStationTiesGoToTheLowerNumber) {
  // The cell lies midway between two stations; the lower number is its
  // nearest station and fixes the one corner that is found.
  struct Case {
    std::vector<std::pair<double, double>> stations;
    LookupCorners expected;
  };
  const Case cases[] = {
      {{{0.0, 0.0}, {1000.0, 1000.0}}, LookupCorners{0, 0, 1, 0}},  // station 1 south-west of the cell
      {{{1000.0, 1000.0}, {0.0, 0.0}}, LookupCorners{1, 0, 0, 0}},  // station 1 north-east
      {{{1000.0, 0.0}, {0.0, 1000.0}}, LookupCorners{0, 0, 0, 1}},  // station 1 south-east
      {{{0.0, 1000.0}, {1000.0, 0.0}}, LookupCorners{0, 1, 0, 0}},  // station 1 north-west
  };
  for (const Case& c : cases) {
    const StationSet s = Stations(c.stations, {1.0, 2.0});
    const MeshSpacing spacing = AverageStationDistance(nullptr, s);
    EXPECT_TRUE(SameCorners(LookupCornersOfPoint(s, s, spacing, 500.0, 500.0), c.expected))
        << c.stations[0].first << " " << c.stations[0].second;
  }
  // Without stations nothing is found.
  const StationSet none = Stations({}, {});
  EXPECT_TRUE(SameCorners(LookupCornersOfPoint(none, none, MeshSpacing{}, 0.0, 0.0), LookupCorners{}));
}

TEST(LookupCornersTest, CornerAtTheNearestStationOnAGridLine) {
  // The nearest station of a cell straight west of it is its south-east
  // corner (dy = 0 counts as south); of a cell straight south of it, its
  // north-west corner (dx = 0 counts as west). Taken the other way, both
  // cells would find the full square 4, 3, 1, 2.
  const StationSet s = Stations({{0.0, 0.0}, {1000.0, 0.0}, {0.0, 1000.0}, {1000.0, 1000.0}}, {1, 2, 3, 4});
  const MeshSpacing spacing{1000.0, 1000.0, 0.25};
  EXPECT_TRUE(SameCorners(LookupCornersOfPoint(s, s, spacing, 900.0, 1000.0), LookupCorners{0, 0, 3, 4}));
  EXPECT_TRUE(SameCorners(LookupCornersOfPoint(s, s, spacing, 1000.0, 900.0), LookupCorners{0, 4, 2, 0}));
  EXPECT_TRUE(SameCorners(LookupCornersOfPoint(s, s, spacing, 100.0, 100.0), LookupCorners{4, 3, 1, 2}));
}

TEST(BilinearValueTest, DegenerateCorners) {
  const StationSet s = Stations({{0.0, 0.0}, {1000.0, 0.0}, {0.0, 1000.0}, {1000.0, 1000.0}}, {1, 2, 3, 4});
  // One station in all four corners: its value.
  const std::optional<double> same = BilinearValue(s, LookupCorners{2, 2, 2, 2}, kN, 300.0, 300.0);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(*same, 2.0);
  // North-east and north-west at the same x: no rectangle.
  EXPECT_FALSE(BilinearValue(s, LookupCorners{1, 1, 2, 3}, kN, 300.0, 300.0).has_value());
  // South-west level with north-west: no rectangle.
  EXPECT_FALSE(BilinearValue(s, LookupCorners{4, 3, 4, 2}, kN, 300.0, 300.0).has_value());
  // A corner not found, or a station number the set does not hold.
  EXPECT_FALSE(BilinearValue(s, LookupCorners{4, 3, 0, 2}, kN, 300.0, 300.0).has_value());
  EXPECT_FALSE(BilinearValue(s, LookupCorners{4, 3, 1, 7}, kN, 300.0, 300.0).has_value());
  // The rectangle is not clipped: beyond it the value is extrapolated.
  const std::optional<double> beyond = BilinearValue(s, LookupCorners{4, 3, 1, 2}, kN, 2000.0, 0.0);
  ASSERT_TRUE(beyond.has_value());
  EXPECT_DOUBLE_EQ(*beyond, 3.0);  // the field 1 + x / 1000 + 2 y / 1000 at (2000, 0)
}

TEST(CombineWithElevationTest, AMissingPartMakesTheResultMissing) {
  struct Case {
    double intercept, gradient, elevation, expected;
  };
  const Case cases[] = {
      {2.0, -0.0065, 1000.0, 2.0 - 6.5},                                         // intercept + gradient * z
      {kMissing, -0.0065, 1000.0, kMissing}, {2.0, kMissing, 1000.0, kMissing},  // not 2 + (-N - 1) * z
      {2.0, kMissing, 0.0, kMissing},        {-kN, 0.0, 500.0, -kN},             // -N is a value
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(CombineWithElevation(c.intercept, c.gradient, c.elevation, kN), c.expected)
        << c.intercept << " " << c.gradient << " " << c.elevation;
  }
}

// The same mesh turned by 30 degrees about its south-west node at (5000,
// 2000): its direction is detected, and in the rotated frame (turned back
// about the lower-left grid corner (0, 0)) the cells are interpolated
// between the turned nodes.
TEST(TiltedMeshTest, InterpolatesInTheTurnedFrame) {
  constexpr double kPi = 3.14159265358979323846;
  const double a = 30.0 * kPi / 180.0;
  const auto plain = [&](double u, double v) {
    return std::pair{5000.0 + u * std::cos(a) - v * std::sin(a), 2000.0 + u * std::sin(a) + v * std::cos(a)};
  };
  const auto field = [](std::pair<double, double> p) { return 10.0 + 0.003 * p.first + 0.001 * p.second; };

  std::vector<std::pair<double, double>> nodes;
  std::vector<double> values;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      nodes.push_back(plain(1000.0 * c, 1000.0 * r));
      values.push_back(field(nodes.back()));
    }
  }
  const MeshOrientation orientation = DetectMeshOrientation(Stations(nodes, values));
  ASSERT_NEAR(orientation.slope, 30.0, 1e-9);
  EXPECT_EQ(orientation.ratio, 0.995);

  const double phi = orientation.slope * kPi / 180.0;
  const auto turnedBack = [&](std::pair<double, double> p) {
    return std::pair{p.first * std::cos(phi) + p.second * std::sin(phi),
                     -p.first * std::sin(phi) + p.second * std::cos(phi)};
  };
  std::vector<std::pair<double, double>> frame;
  for (const auto& p : nodes) frame.push_back(turnedBack(p));
  std::vector<StationSet> files{Stations(nodes, values, frame)};
  const MeshSpacing spacing = AverageStationDistance(nullptr, files[0]);
  EXPECT_NEAR(spacing.horizontal, 1000.0, 1e-6);
  EXPECT_NEAR(spacing.vertical, 1000.0, 1e-6);

  // One row of cells: the four nodes with a square to their north-east, the
  // four square centres, and a point outside the mesh.
  const std::vector<std::pair<double, double>> mesh{{0, 0},      {1000, 0},   {0, 1000},    {1000, 1000}, {500, 500},
                                                    {1500, 500}, {500, 1500}, {1500, 1500}, {2600, 1000}};
  std::vector<std::pair<double, double>> cells;
  for (const auto& [u, v] : mesh) cells.push_back(turnedBack(plain(u, v)));
  const CellGrid grid({cells});
  const LookupStations lookup = grid.Choose(nullptr, files, spacing);
  Lookup look{lookup, grid};
  for (int c = 1; c <= 8; ++c) {
    const auto& [u, v] = mesh[static_cast<std::size_t>(c - 1)];
    EXPECT_NEAR(look.At(files[0], 1, c), field(plain(u, v)), 1e-9) << u << " " << v;
  }
  EXPECT_EQ(look.fallBacks, 0);
  EXPECT_EQ(look.At(files[0], 1, 9), kWeighted);
}

}  // namespace
}  // namespace tavrin
