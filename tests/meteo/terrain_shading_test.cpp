#include "meteo/terrain_shading.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "framework/memory_handling.h"

namespace tavrin {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kNodata = -9999.0;
constexpr double kCell = 10.0;  // [m]
constexpr int kSize = 41;

double Radians(double degrees) { return degrees * kPi / 180.0; }

class ShadingTest : public ::testing::Test {
 protected:
  ShadingTest() {
    elevation_ = memory_.matrix(1, kSize, 1, kSize);
    zones_ = memory_.matrix(1, kSize, 1, kSize);
    shadow_ = memory_.matrix(1, kSize, 1, kSize);
    for (int i = 1; i <= kSize; ++i)
      for (int j = 1; j <= kSize; ++j) zones_[i][j] = 1.0;
  }

  void Shape(const std::function<double(int, int)>& height) {
    for (int i = 1; i <= kSize; ++i)
      for (int j = 1; j <= kSize; ++j) elevation_[i][j] = height(i, j);
  }

  void Mark(double azimuthDegrees, double elevationDegrees) {
    const ShadingTerrain terrain{&elevation_, &zones_, kSize, kSize, kCell, kNodata};
    MarkTerrainShadows(terrain, Radians(azimuthDegrees), Radians(elevationDegrees), shadow_);
  }

  // Elevation at a point between cell centres (bilinear between the four
  // surrounding centres; the edge cells extend to the grid's border).
  double TerrainAt(double r, double c) const {
    const double rr = std::clamp(r, 1.0, static_cast<double>(kSize));
    const double cc = std::clamp(c, 1.0, static_cast<double>(kSize));
    const int i = std::min(static_cast<int>(rr), kSize - 1);
    const int j = std::min(static_cast<int>(cc), kSize - 1);
    const double u = rr - i;
    const double v = cc - j;
    return (1 - u) * (1 - v) * elevation_[i][j] + (1 - u) * v * elevation_[i][j + 1] +
           u * (1 - v) * elevation_[i + 1][j] + u * v * elevation_[i + 1][j + 1];
  }

  // Brute-force ray marching: true when terrain between the cell centre
  // and the grid edge, seen towards the sun, rises above the sun ray. The
  // ray starts `lateral` cells to the side of the centre and rises with
  // `riseScale` times the sun's slope; it marches in steps of a tenth of a
  // cell over the terrain surface that joins the cell centres.
  bool RayShaded(int row, int column, double azimuthDegrees, double elevationDegrees, double riseScale,
                 double lateral) const {
    const double dRow = -std::cos(Radians(azimuthDegrees));  // north is up
    const double dColumn = std::sin(Radians(azimuthDegrees));
    const double rise = riseScale * std::tan(Radians(elevationDegrees)) * kCell;  // per cell of distance
    const double base = elevation_[row][column];
    const double r0 = row + lateral * dColumn;
    const double c0 = column - lateral * dRow;
    for (double d = 0.1;; d += 0.1) {
      const double r = r0 + d * dRow;
      const double c = c0 + d * dColumn;
      if (r < 0.5 || r > kSize + 0.5 || c < 0.5 || c > kSize + 0.5) return false;
      if (TerrainAt(r, c) > base + d * rise) return true;
    }
  }

  // 1 or 0 when the marching agrees for a lower and a higher sun and for
  // rays up to 1.5 cells to either side (a digital line strays half a cell
  // by rounding and up to one more over the grid by its whole-number error
  // increment), -1 when the cell lies on the edge of a shadow.
  int StableShade(int row, int column, double azimuthDegrees, double elevationDegrees) const {
    int shaded = 0;
    int variants = 0;
    for (double riseScale : {0.8, 1.0, 1.25}) {
      for (double lateral : {-1.5, -0.75, 0.0, 0.75, 1.5}) {
        shaded += RayShaded(row, column, azimuthDegrees, elevationDegrees, riseScale, lateral) ? 1 : 0;
        ++variants;
      }
    }
    if (shaded == 0) return 0;
    return shaded == variants ? 1 : -1;
  }

  memory_handling memory_;
  Matrix elevation_;
  Matrix zones_;
  Matrix shadow_;
};

// A wall of 50 m across the grid in row 31 and the sun due south at 30
// degrees: the shadow line sinks 10 tan 30 = 5.77 m per row, so the eight
// rows north of the wall (50 - 8 * 5.77 > 0) are shaded, the ninth is not.
TEST_F(ShadingTest, WallShadesTheRowsItsHeightCovers) {
  Shape([](int i, int) { return i == 31 ? 150.0 : 100.0; });
  Mark(180.0, 30.0);
  for (int j = 1; j <= kSize; ++j) {
    for (int i = 1; i <= kSize; ++i) {
      const bool shaded = i >= 23 && i <= 30;
      EXPECT_EQ(shadow_[i][j], shaded ? 1.0 : 0.0) << "row " << i << " column " << j;
    }
  }
}

struct SunCase {
  std::string terrain;
  double azimuth;    // [deg]
  double elevation;  // [deg]
};

class ShadingAgreesWithRayMarching : public ShadingTest, public ::testing::WithParamInterface<SunCase> {};

// Every cell that brute-force ray marching finds clearly shaded or clearly
// lit is marked the same way; the start cells of the rays on the two
// sun-facing edges are lit by definition and left out.
TEST_P(ShadingAgreesWithRayMarching, OnAllClearlyLitOrShadedCells) {
  const SunCase& c = GetParam();
  if (c.terrain == "wall") {
    // A wall of 60 m running north-south through column 21 over the whole
    // grid: no end that a digital line could pass by.
    Shape([](int, int j) { return j == 21 ? 160.0 : 100.0; });
  } else {
    // A cone of 100 m and 10 cells radius, centred on cell (21, 21).
    Shape([](int i, int j) {
      const double r = std::hypot(i - 21.0, j - 21.0);
      return 100.0 + std::max(0.0, 100.0 - 10.0 * r);
    });
  }
  Mark(c.azimuth, c.elevation);
  const double dRow = -std::cos(Radians(c.azimuth));
  const double dColumn = std::sin(Radians(c.azimuth));
  const int sunRow = dRow < 0.0 ? 1 : kSize;
  const int sunColumn = dColumn > 0.0 ? kSize : 1;
  int clearlyShaded = 0;
  int clearlyLit = 0;
  for (int i = 1; i <= kSize; ++i) {
    for (int j = 1; j <= kSize; ++j) {
      if (i == sunRow || j == sunColumn) continue;
      const int expected = StableShade(i, j, c.azimuth, c.elevation);
      if (expected < 0) continue;
      (expected == 1 ? clearlyShaded : clearlyLit) += 1;
      EXPECT_EQ(shadow_[i][j], expected) << "row " << i << " column " << j;
    }
  }
  // The case must put real shadow on the grid and leave most of it lit.
  EXPECT_GT(clearlyShaded, 15);
  EXPECT_GT(clearlyLit, kSize * kSize / 4);
}

INSTANTIATE_TEST_SUITE_P(WallAndCone, ShadingAgreesWithRayMarching,
                         ::testing::Values(SunCase{"wall", 90.0, 20.0}, SunCase{"wall", 120.0, 25.0},
                                           SunCase{"wall", 250.0, 15.0}, SunCase{"wall", 300.0, 30.0},
                                           SunCase{"cone", 45.0, 30.0}, SunCase{"cone", 135.0, 25.0},
                                           SunCase{"cone", 170.0, 25.0}, SunCase{"cone", 225.0, 20.0},
                                           SunCase{"cone", 315.0, 30.0}, SunCase{"cone", 80.0, 15.0}),
                         [](const ::testing::TestParamInfo<SunCase>& info) {
                           return info.param.terrain + "_" + std::to_string(static_cast<int>(info.param.azimuth)) +
                                  "_" + std::to_string(static_cast<int>(info.param.elevation));
                         });

TEST_F(ShadingTest, FlatGridIsNeverShaded) {
  Shape([](int, int) { return 420.0; });
  for (double azimuth : {0.0, 30.0, 45.0, 90.0, 135.0, 180.0, 200.0, 270.0, 315.0, 359.0}) {
    for (double elevation : {1.0, 10.0, 45.0, 89.0}) {
      for (int i = 1; i <= kSize; ++i)
        for (int j = 1; j <= kSize; ++j) shadow_[i][j] = 1.0;
      Mark(azimuth, elevation);
      int shaded = 0;
      // Every cell but the rays' start cells on the two sun-facing edges is reached and lit.
      for (int i = 2; i < kSize; ++i)
        for (int j = 2; j < kSize; ++j) shaded += shadow_[i][j] != 0.0 ? 1 : 0;
      EXPECT_EQ(shaded, 0) << "azimuth " << azimuth << " elevation " << elevation;
    }
  }
}

// Cells outside the zones are passed over: neither marked nor lifting the
// shadow line, so the shadow runs on behind them.
TEST_F(ShadingTest, CellsOutsideTheZonesAreLeftAsTheyAre) {
  Shape([](int i, int j) {
    if (i == 31) return 150.0;
    return (i == 28 && j == 5) ? 400.0 : 100.0;
  });
  zones_[28][5] = kNodata;
  shadow_[28][5] = 7.0;
  Mark(180.0, 30.0);
  EXPECT_EQ(shadow_[28][5], 7.0);
  EXPECT_EQ(shadow_[27][5], 1.0);  // the high nodata cell does not lift the line
  EXPECT_EQ(shadow_[22][5], 0.0);
}

// The rays traced on several threads leave every cell as the rays in their
// order do, on a ridge with a rough crest and a few cells outside the
// zones, on a grid that is not square, for suns from every side (north to
// south and diagonal, on both sides of the quadrant limits).
TEST(TerrainShadowTracer, MarksTheCellsAsTheRaysInTheirOrderDo) {
  constexpr int kRows = 37;
  constexpr int kColumns = 53;
  memory_handling memory;
  Matrix elevation = memory.matrix(1, kRows, 1, kColumns);
  Matrix zones = memory.matrix(1, kRows, 1, kColumns);
  for (int i = 1; i <= kRows; ++i) {
    for (int j = 1; j <= kColumns; ++j) {
      // A ridge running from north-west to south-east with a rough crest.
      const double across = std::fabs((i - 18.0) - 0.4 * (j - 26.0));
      elevation[i][j] = 800.0 - 25.0 * across + 15.0 * std::sin(1.7 * i + 0.9 * j);
      zones[i][j] = (i * 7 + j * 3) % 23 == 0 ? kNodata : 1.0;
    }
  }
  const ShadingTerrain terrain{&elevation, &zones, kRows, kColumns, kCell, kNodata};
  TerrainShadowTracer tracer;
  const int threadsBefore = omp_get_max_threads();
  int shadedCells = 0;
  for (const double azimuth : {0.0, 30.0, 44.0, 45.0, 90.0, 135.0, 180.0, 200.0, 225.0, 270.0, 300.0, 315.0, 359.0}) {
    for (const double sunElevation : {8.0, 35.0}) {
      Matrix inOrder = memory.matrix(1, kRows, 1, kColumns);
      for (int i = 1; i <= kRows; ++i)
        for (int j = 1; j <= kColumns; ++j) inOrder[i][j] = 5.0;
      MarkTerrainShadows(terrain, Radians(azimuth), Radians(sunElevation), inOrder);
      for (int i = 1; i <= kRows; ++i)
        for (int j = 1; j <= kColumns; ++j) shadedCells += inOrder[i][j] == 1.0 ? 1 : 0;
      for (const int threads : {1, 3, 8}) {
        omp_set_num_threads(threads);
        Matrix traced = memory.matrix(1, kRows, 1, kColumns);
        for (int i = 1; i <= kRows; ++i)
          for (int j = 1; j <= kColumns; ++j) traced[i][j] = 5.0;
        tracer.Mark(terrain, Radians(azimuth), Radians(sunElevation), traced);
        int differing = 0;
        for (int i = 1; i <= kRows; ++i)
          for (int j = 1; j <= kColumns; ++j) differing += traced[i][j] != inOrder[i][j] ? 1 : 0;
        EXPECT_EQ(differing, 0) << "azimuth " << azimuth << ", elevation " << sunElevation << ", " << threads
                                << " threads";
      }
    }
  }
  omp_set_num_threads(threadsBefore);
  EXPECT_GT(shadedCells, 500);  // the ridge casts its shadows
}

struct GridShape {
  int rows;
  int columns;
};

// Rough random terrain around 400 m with every cell a height of up to
// `roughness` above it, and about one cell in `holeEvery` outside the zones.
struct RandomTerrain {
  RandomTerrain(memory_handling& memory, int rows, int columns, std::mt19937& random, double roughness,
                unsigned holeEvery)
      : elevation(memory.matrix(1, rows, 1, columns)), zones(memory.matrix(1, rows, 1, columns)) {
    std::uniform_real_distribution<double> height(0.0, roughness);
    for (int i = 1; i <= rows; ++i) {
      for (int j = 1; j <= columns; ++j) {
        elevation[i][j] = 400.0 + height(random);
        zones[i][j] = random() % holeEvery == 0 ? kNodata : 1.0;
      }
    }
  }
  Matrix elevation;
  Matrix zones;
};

// Every grid shape, including single rows and columns, on rough random
// terrain with scattered cells outside the zones: the traced marks equal
// the rays' in their order, for suns around the compass (on both sides of
// the quadrant limits and of the major-axis switch at 45 degrees).
TEST(TerrainShadowTracer, MarksRandomTerrainOfEveryShapeAsTheRaysInTheirOrderDo) {
  std::mt19937 random(20261216);
  const int threadsBefore = omp_get_max_threads();
  omp_set_num_threads(8);
  memory_handling memory;
  for (const GridShape shape :
       {GridShape{1, 1}, GridShape{1, 9}, GridShape{11, 1}, GridShape{2, 2}, GridShape{120, 70}, GridShape{64, 131}}) {
    RandomTerrain rough(memory, shape.rows, shape.columns, random, 60.0, 17);
    for (int i = 1; i <= shape.rows; ++i)
      for (int j = 1; j <= shape.columns; ++j) rough.elevation[i][j] += 3.0 * i;
    const Matrix& elevation = rough.elevation;
    const Matrix& zones = rough.zones;
    const ShadingTerrain terrain{&elevation, &zones, shape.rows, shape.columns, kCell, kNodata};
    TerrainShadowTracer tracer;
    for (const double azimuth :
         {0.0, 12.0, 44.9, 45.1, 89.0, 90.0, 91.0, 134.0, 180.0, 181.5, 226.0, 270.0, 271.0, 314.0, 316.0, 359.9}) {
      Matrix inOrder = memory.matrix(1, shape.rows, 1, shape.columns);
      Matrix traced = memory.matrix(1, shape.rows, 1, shape.columns);
      for (int i = 1; i <= shape.rows; ++i) {
        for (int j = 1; j <= shape.columns; ++j) inOrder[i][j] = traced[i][j] = 5.0;
      }
      MarkTerrainShadows(terrain, Radians(azimuth), Radians(20.0), inOrder);
      tracer.Mark(terrain, Radians(azimuth), Radians(20.0), traced);
      int differing = 0;
      for (int i = 1; i <= shape.rows; ++i)
        for (int j = 1; j <= shape.columns; ++j) differing += traced[i][j] != inOrder[i][j] ? 1 : 0;
      EXPECT_EQ(differing, 0) << shape.rows << " x " << shape.columns << ", azimuth " << azimuth;
    }
  }
  omp_set_num_threads(threadsBefore);
}

// The marks reach every cell of the zones off the two sun-facing edges,
// whatever the grid held: so clearing only these edges before the marks
// of a new sun leaves the grid as clearing it whole does. Random terrain
// of every shape, suns around the compass (on both sides of the quadrant
// limits and of the major-axis switch), one and several threads, each sun
// marked over the marks of the one before.
TEST(TerrainShadowTracer, MarksEveryCellOffTheSunFacingEdges) {
  std::mt19937 random(20261217);
  const int threadsBefore = omp_get_max_threads();
  memory_handling memory;
  int edgeCellsKept = 0;
  for (const GridShape shape : {GridShape{1, 1}, GridShape{1, 9}, GridShape{11, 1}, GridShape{2, 2}, GridShape{3, 40},
                                GridShape{120, 70}, GridShape{64, 131}}) {
    RandomTerrain rough(memory, shape.rows, shape.columns, random, 80.0, 13);
    for (int i = 1; i <= shape.rows; ++i)
      for (int j = 1; j <= shape.columns; ++j) rough.elevation[i][j] += 2.0 * j;
    const Matrix& elevation = rough.elevation;
    const Matrix& zones = rough.zones;
    const ShadingTerrain terrain{&elevation, &zones, shape.rows, shape.columns, kCell, kNodata};
    for (const int threads : {1, 8}) {
      omp_set_num_threads(threads);
      TerrainShadowTracer tracer;
      Matrix edgesCleared = memory.matrix(1, shape.rows, 1, shape.columns);
      for (int i = 1; i <= shape.rows; ++i)
        for (int j = 1; j <= shape.columns; ++j) edgesCleared[i][j] = 5.0;
      for (const double azimuth : {0.0, 12.0, 44.9, 45.1, 89.0, 90.0, 91.0, 134.0, 135.0, 180.0, 181.5, 226.0, 270.0,
                                   271.0, 314.0, 316.0, 359.9}) {
        const double sunElevation = Radians(azimuth < 180.0 ? 12.0 : 30.0);
        const SunFacingEdges edges = SunFacingEdgesOf(terrain, Radians(azimuth));
        // The edges are those the rays start from: the north row for a sun in the north, and so on.
        const bool sunInTheNorth = std::cos(Radians(azimuth)) > 0.0;
        const bool sunInTheEast = azimuth <= 180.0;
        EXPECT_EQ(edges.row, sunInTheNorth ? 1 : shape.rows) << azimuth;
        EXPECT_EQ(edges.column, sunInTheEast ? shape.columns : 1) << azimuth;

        Matrix untouched = memory.matrix(1, shape.rows, 1, shape.columns);
        Matrix clearedWhole = memory.matrix(1, shape.rows, 1, shape.columns);
        for (int i = 1; i <= shape.rows; ++i) {
          for (int j = 1; j <= shape.columns; ++j) {
            untouched[i][j] = 5.0;
            if (zones[i][j] != kNodata && (i == edges.row || j == edges.column)) edgesCleared[i][j] = 0.0;
          }
        }
        MarkTerrainShadows(terrain, Radians(azimuth), sunElevation, untouched);
        tracer.Mark(terrain, Radians(azimuth), sunElevation, clearedWhole);
        tracer.Mark(terrain, Radians(azimuth), sunElevation, edgesCleared);
        int unmarked = 0;
        int differing = 0;
        for (int i = 1; i <= shape.rows; ++i) {
          for (int j = 1; j <= shape.columns; ++j) {
            const bool edge = i == edges.row || j == edges.column;
            if (zones[i][j] != kNodata && !edge) unmarked += untouched[i][j] == 5.0 ? 1 : 0;
            if (edge && untouched[i][j] == 5.0) ++edgeCellsKept;
            // Cells outside the zones keep the 5 of the start on both grids.
            const double expected = zones[i][j] == kNodata ? 5.0 : clearedWhole[i][j];
            if (zones[i][j] == kNodata && clearedWhole[i][j] != 0.0) ++differing;
            differing += edgesCleared[i][j] != expected ? 1 : 0;
          }
        }
        EXPECT_EQ(unmarked, 0) << shape.rows << " x " << shape.columns << ", azimuth " << azimuth;
        EXPECT_EQ(differing, 0) << shape.rows << " x " << shape.columns << ", azimuth " << azimuth << ", " << threads
                                << " threads";
      }
    }
  }
  omp_set_num_threads(threadsBefore);
  EXPECT_GT(edgeCellsKept, 100);  // the edges are left to the caller indeed
}

}  // namespace
}  // namespace tavrin
