#include "meteo/station_mesh.h"

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavrin {
namespace {

constexpr double kPi = 3.14159265358979323846;

using Points = std::vector<std::pair<double, double>>;

// Stations 1..n at the points (plain coordinates, which also serve as the
// rotated frame).
StationSet StationsAt(const Points& points) {
  StationSet s;
  s.count = static_cast<int>(points.size());
  s.altitude.assign(points.size() + 1, 0.0);
  s.x.assign(1, 0.0);
  s.y.assign(1, 0.0);
  for (const auto& [x, y] : points) {
    s.x.push_back(x);
    s.y.push_back(y);
  }
  s.value.assign(points.size() + 1, 0.0);
  return s;
}

// A mesh of columns x rows nodes with the given spacing, turned by `degrees`
// about its first node at (x0, y0); numbered row by row from the south-west.
Points TurnedMesh(int columns, int rows, double spacing, double degrees, double x0 = 0.0, double y0 = 0.0) {
  const double a = degrees * kPi / 180.0;
  Points points;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const double u = c * spacing, v = r * spacing;
      points.emplace_back(x0 + u * std::cos(a) - v * std::sin(a), y0 + u * std::sin(a) + v * std::cos(a));
    }
  }
  return points;
}

// n stations in a row 100 m apart at `degrees`, starting at (x0, y0).
Points Chain(int n, double degrees, double x0, double y0) {
  const double a = degrees * kPi / 180.0;
  Points points;
  for (int k = 0; k < n; ++k) points.emplace_back(x0 + 100.0 * k * std::cos(a), y0 + 100.0 * k * std::sin(a));
  return points;
}

Points Joined(Points a, const Points& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct OrientationCase {
  const char* name;
  Points stations;
  double slope;  // [deg]
  double ratio;
};

void PrintTo(const OrientationCase& c, std::ostream* os) { *os << c.name; }

class MeshOrientationTest : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(MeshOrientationTest, SlopeAndRatioOfTheMesh) {
  const OrientationCase& c = GetParam();
  const MeshOrientation o = DetectMeshOrientation(StationsAt(c.stations));
  EXPECT_NEAR(o.slope, c.slope, 1e-9);
  EXPECT_EQ(o.ratio, c.ratio);
}

// Chains of stations link each station along the chain (the last one back to
// the one before, the mutual link being far shorter than any other). Two
// chains lie far enough apart not to link to each other.
INSTANTIATE_TEST_SUITE_P(
    Meshes, MeshOrientationTest,
    ::testing::Values(
        OrientationCase{"parallel_to_the_axes", TurnedMesh(3, 3, 1000.0, 0.0), 0.0, 1.0},
        OrientationCase{"far_from_the_origin", TurnedMesh(3, 3, 700.0, 0.0, 3456789.5, 5262820.25), 0.0, 1.0},
        OrientationCase{"turned_by_30_degrees", TurnedMesh(3, 3, 1000.0, 30.0, 5000.0, 2000.0), 30.0, 0.995},
        // Links at 60 degrees fold to -30 (a mean above 45 loses 90).
        OrientationCase{"links_at_60_degrees", Chain(3, 60.0, 0.0, 0.0), -30.0, 0.995},
        // Equal counts in the sectors of 20 and 40 degrees: the lower sector.
        OrientationCase{"tie_of_two_sectors", Joined(Chain(3, 20.0, 0.0, 0.0), Chain(3, 40.0, 10000.0, 0.0)), 20.0,
                        0.995},
        OrientationCase{"fuller_sector_wins", Joined(Chain(3, 20.0, 0.0, 0.0), Chain(4, 40.0, 10000.0, 0.0)), 40.0,
                        0.995},
        // 1 -> 2 at 60 degrees; 2 cannot link back, so 2 -> 3 straight north;
        // 3 has station 1 as best admissible candidate, but the link back to
        // 2 is more than 1 % shorter: 3 -> 2, straight south. Two of three
        // links lie along the y axis, which folds to 0. (Keeping 3 -> 1 would
        // give three sectors of one link each and the lowest, 60 degrees.)
        OrientationCase{"shorter_link_back_is_taken",
                        Points{{0.0, 0.0}, {50.0, 86.60254037844386}, {50.0, 386.60254037844386}}, 0.0, 1.0},
        OrientationCase{"one_station_has_no_link", Points{{10.0, 20.0}}, 0.0, 1.0},
        OrientationCase{"no_station", Points{}, 0.0, 1.0}),
    [](const ::testing::TestParamInfo<OrientationCase>& info) { return std::string(info.param.name); });

class AverageDistanceTest : public ::testing::Test {
 protected:
  AverageDistanceTest() : log_(dir_.File("diag.xml"), 4, console_) {}
  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_;
};

// The readers refuse such coordinates; should one reach the orientation all
// the same, its link direction falls into a sector instead of indexing
// before the sector counts (the sanitizer build stops at such an access).
TEST(MeshOrientationGuard, CoordinatesThatAreNotFiniteStayInsideTheSectors) {
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    Points stations = TurnedMesh(3, 3, 1000.0, 0.0);
    stations[4].first = bad;
    const MeshOrientation o = DetectMeshOrientation(StationsAt(stations));
    EXPECT_TRUE(std::isfinite(o.slope)) << bad;
    EXPECT_TRUE(std::isfinite(o.ratio)) << bad;
  }
}

TEST_F(AverageDistanceTest, MeansOfTheNearestNeighboursEastAndNorth) {
  // By hand: station 1 has 2 east (1000) and 4 north (800); station 2 has 3
  // east (sqrt(2000^2 + 100^2)), station 4 has 2 east (its link is closer to
  // the x axis: sqrt(1000^2 + 800^2)); station 3 has neither.
  const StationSet s = StationsAt({{0.0, 0.0}, {1000.0, 0.0}, {3000.0, 100.0}, {0.0, 800.0}});
  const MeshSpacing spacing = AverageStationDistance(&log_, s);
  EXPECT_NEAR(spacing.horizontal, (1000.0 + std::sqrt(2000.0 * 2000.0 + 100.0 * 100.0) + std::sqrt(1640000.0)) / 3.0,
              1e-9);
  EXPECT_DOUBLE_EQ(spacing.vertical, 800.0);
  EXPECT_EQ(spacing.boxFactor, 0.25);
  EXPECT_TRUE(Logged("calculating average horizontal and vertical distance to the next station..."));
  EXPECT_TRUE(Logged("avg. horizontal distance: 1427.71 m"));
  EXPECT_TRUE(Logged("avg. vertical   distance: 800 m"));
}

TEST_F(AverageDistanceTest, UsesTheRotatedFrameAndDiagonalsCountEast) {
  // Plain coordinates lie along a diagonal; the rotated frame puts station 2
  // straight north of station 1 and station 3 at 45 degrees (|dy| = |dx|
  // counts as east).
  StationSet s = StationsAt({{0.0, 0.0}, {500.0, 500.0}, {900.0, 900.0}});
  s.rotatedX = {0.0, 0.0, 0.0, 300.0};
  s.rotatedY = {0.0, 0.0, 600.0, 300.0};
  const MeshSpacing spacing = AverageStationDistance(nullptr, s);
  // 1: north 600 (to 2), east sqrt(2) 300 (to 3); 2: east to 3 (|dy| = 300 =
  // |dx|); 3: neither (both links point west).
  EXPECT_NEAR(spacing.horizontal, std::sqrt(2.0) * 300.0, 1e-9);
  EXPECT_DOUBLE_EQ(spacing.vertical, 600.0);
}

TEST_F(AverageDistanceTest, NoNeighbourGivesTheNodataDistance) {
  const MeshSpacing spacing = AverageStationDistance(&log_, StationsAt({{5.0, 5.0}}));
  EXPECT_EQ(spacing.horizontal, -9999.0);
  EXPECT_EQ(spacing.vertical, -9999.0);
  EXPECT_TRUE(Logged("avg. horizontal distance: -9999 m"));
}

TEST(StationInBoxTest, FirstStationStrictlyInsideTheBox) {
  const StationSet s = StationsAt({{100.0, 0.0}, {50.0, 50.0}, {60.0, 40.0}, {0.0, 0.0}});
  struct Case {
    double dx1, dx2, dy1, dy2;
    int expected;
  };
  const Case cases[] = {
      {40.0, 70.0, 30.0, 60.0, 2},    // 2 and 3 inside: the lower number
      {55.0, 70.0, 30.0, 60.0, 3},    // only 3
      {50.0, 70.0, 30.0, 60.0, 3},    // 2 on the west bound: bounds are strict
      {-10.0, 10.0, 0.0, 10.0, 0},    // 4 on the south bound
      {-10.0, 10.0, -10.0, 10.0, 4},  //
      {200.0, 300.0, -10.0, 10.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StationInBox(s, 0.0, 0.0, c.dx1, c.dx2, c.dy1, c.dy2), c.expected) << c.dx1 << " " << c.dy1;
  }
  // The box is relative to the point.
  EXPECT_EQ(StationInBox(s, 40.0, 30.0, 15.0, 30.0, 0.0, 15.0), 3);
}

TEST(NeighbourInBoxTest, TheFourNeighboursOfAMeshNode) {
  const StationSet s = StationsAt(TurnedMesh(3, 3, 1000.0, 0.0));
  const MeshSpacing spacing{1000.0, 1000.0, 0.25};
  EXPECT_EQ(NeighbourInBox(s, spacing, 5, MeshDirection::kWest), 4);
  EXPECT_EQ(NeighbourInBox(s, spacing, 5, MeshDirection::kEast), 6);
  EXPECT_EQ(NeighbourInBox(s, spacing, 5, MeshDirection::kSouth), 2);
  EXPECT_EQ(NeighbourInBox(s, spacing, 5, MeshDirection::kNorth), 8);
  EXPECT_EQ(NeighbourInBox(s, spacing, 3, MeshDirection::kEast), 0);
  EXPECT_EQ(NeighbourInBox(s, spacing, 0, MeshDirection::kEast), 0);
  EXPECT_EQ(NeighbourInBox(s, spacing, 10, MeshDirection::kEast), 0);
  // Without a spacing no box holds a station.
  EXPECT_EQ(NeighbourInBox(s, MeshSpacing{}, 5, MeshDirection::kWest), 0);
}

}  // namespace
}  // namespace tavrin
