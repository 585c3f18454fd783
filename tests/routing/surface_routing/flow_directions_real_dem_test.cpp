// Flow directions over the 100 m elevation model of a real catchment,
// checked against the steepest-descent directions of O'Callaghan and Mark
// (1984) and against the channel network of the catchment's data.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/memory_handling.h"
#include "routing/surface_routing/cell_neighbourhood.h"
#include "routing/surface_routing/flow_directions.h"
#include "routing/surface_routing/plan_curvature.h"

namespace tavrin {
namespace {

constexpr double kNodata = -9999.0;

// A map with rows and columns counted from 1, like the matrices of the kernel.
struct AsciiGrid {
  int rows = 0;
  int cols = 0;
  double cellSize = 0.0;
  double nodata = kNodata;
  std::vector<double> values;  // row-major from the north
  // No range check: callers keep i and j inside the map. With 10 columns, row 2, column 1 is value
  // 10.
  double At(int i, int j) const { return values[static_cast<std::size_t>((i - 1) * cols + (j - 1))]; }
};

// The six header lines, then the rows (blanks and line ends of any kind).
bool ReadAsciiGrid(const std::filesystem::path& path, AsciiGrid& grid) {
  std::ifstream in(path);
  std::string key;
  double xll = 0.0, yll = 0.0;
  // The keywords are read and dropped, so the order of the header lines is fixed, columns before
  // rows. A file that did not open fails at the first read and ends here too.
  if (!(in >> key >> grid.cols >> key >> grid.rows >> key >> xll >> key >> yll >> key >> grid.cellSize >> key >>
        grid.nodata)) {
    return false;
  }
  grid.values.resize(static_cast<std::size_t>(grid.rows) * static_cast<std::size_t>(grid.cols));
  for (double& v : grid.values) {
    // Too few values or a word that is no number make the whole read fail.
    if (!(in >> v)) return false;
  }
  return true;
}

class RealDemDirectionsTest : public ::testing::Test {
 protected:
  // A skip or a failed assertion in here keeps the test body from running, so the tests can rely
  // on both maps being loaded.
  void SetUp() override {
    const std::filesystem::path maps = std::filesystem::path(TAVRIN_SHARED_DIR) / "data/upper-ammer/input-maps";
    if (!std::filesystem::exists(maps / "dem.asc") || !std::filesystem::exists(maps / "network.asc")) {
      GTEST_SKIP() << "shared catchment data not found at " << maps;
    }
    ASSERT_TRUE(ReadAsciiGrid(maps / "dem.asc", dem_));
    ASSERT_TRUE(ReadAsciiGrid(maps / "network.asc", network_));
    // Both maps are read with the same row and column, which only works when their sizes agree.
    ASSERT_EQ(dem_.rows, network_.rows);
    ASSERT_EQ(dem_.cols, network_.cols);
    rows_ = dem_.rows;
    cols_ = dem_.cols;
  }

  // The network map also marks the zones: any value but nodata is inside, 0 included. The bounds
  // come first because At does not check them.
  bool InZones(int i, int j) const {
    return i >= 1 && i <= rows_ && j >= 1 && j <= cols_ && network_.At(i, j) != network_.nodata;
  }

  // Main directions of every zone cell: method 2, dry, no river cells.
  std::vector<int> KernelDirections() {
    Matrix zone = alloc_.matrix(1, rows_, 1, cols_);
    Matrix elevation = alloc_.matrix(1, rows_, 1, cols_);
    Matrix zero = alloc_.matrix(1, rows_, 1, cols_);
    Matrix curvature = alloc_.matrix(1, rows_, 1, cols_);
    for (int i = 1; i <= rows_; ++i) {
      for (int j = 1; j <= cols_; ++j) {
        zone[i][j] = InZones(i, j) ? 1.0 : kNodata;
        elevation[i][j] = dem_.At(i, j) == dem_.nodata ? kNodata : dem_.At(i, j);
      }
    }
    // Needs the finished elevation matrix, hence after the loop. Elevations outside the zones are
    // kept in it where the map has them.
    ComputePlanCurvature(elevation, rows_, cols_, dem_.cellSize, kNodata, curvature);
    // One matrix serves as water depth, storage, river depth and river width.
    const SurfaceRoutingGrids grids{rows_, cols_, kNodata, &zone, &elevation, &zero, &zero, &zero, &zero, &curvature};
    std::vector<int> main(static_cast<std::size_t>(rows_ * cols_), 0);
    CellNeighbourhood cell;
    for (int i = 1; i <= rows_; ++i) {
      for (int j = 1; j <= cols_; ++j) {
        if (!InZones(i, j)) continue;
        GatherNeighbourhood(grids, 2, i, j, cell);
        const CellSlopeAspect sa = SlopeAspect(cell, dem_.cellSize);
        std::array<double, kStackLevels> weights{};
        std::array<double, kStackLevels> velocity{};
        CellCase cellCase = sa.cellCase;
        FlowDirections(cell, 2, 0, cellCase, sa.slope, sa.aspect, weights, velocity);
        // Level 0 of the velocities carries the main direction, 1 to 8 clockwise from N, or 0 for
        // none. Cells outside the zones keep the 0 of the vector.
        main[Index(i, j)] = static_cast<int>(velocity[0]);
      }
    }
    return main;
  }

  // Steepest descent with the true diagonal: the first of equal gradients
  // in N ... NW, 0 without a lower neighbour.
  int D8(int i, int j, bool* tiedBeyondNorth) const {
    double steepest = 0.0;
    int direction = 0;
    double gradients[kDirections + 1] = {};
    for (int k = 1; k <= kDirections; ++k) {
      const int r = i + kRowOffset[k];
      const int c = j + kColumnOffset[k];
      // Far below any real gradient, so a neighbour outside the zones cannot win or tie with one
      // inside.
      gradients[k] = -1e300;
      if (!InZones(r, c)) continue;
      // Even directions are the diagonals. On 100 m cells a drop of 1 m gives 0.01 toward N but
      // only about 0.0071 toward NE.
      gradients[k] = (dem_.At(i, j) - dem_.At(r, c)) / (dem_.cellSize * (k % 2 == 0 ? std::sqrt(2.0) : 1.0));
      if (gradients[k] > steepest) {
        steepest = gradients[k];
        direction = k;
      }
    }
    // N takes part in the largest gradient but not in the count. E and S equal and steepest give
    // 2, a tie; N and E equal give 1, which is none.
    int ties = 0;
    double largest = gradients[1];
    for (int k = 2; k <= kDirections; ++k) largest = std::max(largest, gradients[k]);
    for (int k = 2; k <= kDirections; ++k) ties += gradients[k] == largest ? 1 : 0;
    *tiedBeyondNorth = ties >= 2;
    return direction;
  }

  // Whether all eight neighbours lie in the zones; the comparison accepts a redirected tie only in
  // such cells.
  bool Interior(int i, int j) const {
    if (i < 2 || i >= rows_ || j < 2 || j >= cols_) return false;
    for (int k = 1; k <= kDirections; ++k) {
      if (!InZones(i + kRowOffset[k], j + kColumnOffset[k])) return false;
    }
    return true;
  }

  std::size_t Index(int i, int j) const { return static_cast<std::size_t>((i - 1) * cols_ + (j - 1)); }

  memory_handling alloc_;
  AsciiGrid dem_;
  AsciiGrid network_;
  int rows_ = 0;
  int cols_ = 0;
};

TEST_F(RealDemDirectionsTest, SteepestDescentExceptWhereTiesAreRedirectedByTheAspect) {
  const std::vector<int> main = KernelDirections();
  int cells = 0, asD8 = 0, redirected = 0, withoutDirection = 0;
  for (int i = 1; i <= rows_; ++i) {
    for (int j = 1; j <= cols_; ++j) {
      if (!InZones(i, j)) continue;
      ++cells;
      bool tied = false;
      const int d8 = D8(i, j, &tied);
      const int m = main[Index(i, j)];
      // Counted before the comparison, so these cells are also among the agreeing or the
      // redirected ones.
      if (m == 0) ++withoutDirection;
      if (m == d8) {
        ++asD8;
        continue;
      }
      ++redirected;
      EXPECT_TRUE(Interior(i, j) && tied) << "row " << i << ", column " << j << ": " << m << " against " << d8;
    }
  }
  // Every zone cell either agrees or is redirected: 28445 + 271 = 28716.
  EXPECT_EQ(cells, 28716);
  EXPECT_EQ(asD8, 28445);
  EXPECT_EQ(redirected, 271);
  EXPECT_EQ(withoutDirection, 928);

  // The tied pair at 840 m that points at each other.
  EXPECT_EQ(dem_.At(174, 117), 840.0);
  EXPECT_EQ(dem_.At(175, 117), 840.0);
  // 5 is S and 1 is N, so the two cells form a closed loop that a walk downstream has to detect.
  EXPECT_EQ(main[Index(174, 117)], 5);
  EXPECT_EQ(main[Index(175, 117)], 1);
}

// Cells draining at least 100 others lie on the channel network of the
// catchment's data (within one cell). The walk downstream ends where a
// cell has no direction or where it meets a cell of its own path again.
TEST_F(RealDemDirectionsTest, LargeUpstreamAreasLieOnTheChannelNetwork) {
  const std::vector<int> main = KernelDirections();
  std::vector<int> upstream(main.size(), 0);
  // Holds the number of the last walk that came through a cell. Walks count from 1, so -1 means
  // not visited, and nothing has to be cleared between walks.
  std::vector<int> seenInWalk(main.size(), -1);
  int walk = 0;
  int loopsMet = 0;
  for (int i = 1; i <= rows_; ++i) {
    for (int j = 1; j <= cols_; ++j) {
      if (!InZones(i, j)) continue;
      ++walk;
      int r = i, c = j;
      seenInWalk[Index(r, c)] = walk;
      while (main[Index(r, c)] != 0) {
        const int k = main[Index(r, c)];
        r += kRowOffset[k];
        c += kColumnOffset[k];
        // Has to precede the lookups below, since Index would give a wrong or invalid position for
        // a cell off the grid.
        ASSERT_TRUE(InZones(r, c)) << "a direction out of the zones at " << i << "," << j;
        // Without this stop a walk into a loop would not end. From (174,117) it steps to
        // (175,117), counts there, returns to its start and breaks off before counting again.
        if (seenInWalk[Index(r, c)] == walk) {
          ++loopsMet;
          break;
        }
        seenInWalk[Index(r, c)] = walk;
        // The starting cell does not count itself, and each walk adds at most 1 to a cell.
        ++upstream[Index(r, c)];
      }
    }
  }
  EXPECT_GT(loopsMet, 0);
  int large = 0, onNetwork = 0;
  for (int i = 1; i <= rows_; ++i) {
    for (int j = 1; j <= cols_; ++j) {
      if (!InZones(i, j) || upstream[Index(i, j)] < 100) continue;
      ++large;
      bool near = false;
      for (int r = i - 1; r <= i + 1; ++r) {
        // The zone test also keeps nodata, which is not 0 either, from passing as a channel.
        for (int c = j - 1; c <= j + 1; ++c) near = near || (InZones(r, c) && network_.At(r, c) != 0.0);
      }
      onNetwork += near ? 1 : 0;
    }
  }
  EXPECT_EQ(large, 747);
  // 0.99 * 747 = 739.53, so at least 740 cells must lie near a channel.
  EXPECT_GE(onNetwork, 0.99 * large) << onNetwork << " of " << large;
}

}  // namespace
}  // namespace tavrin
