/*
 * Gathers the neighbourhood of single cells from a small 3 by 4 set of grids and compares the
 * result with values that can be read off those grids. A fixture builds the grids and bundles
 * pointers to them. Each test then picks a routing method and a cell whose surroundings show one
 * rule: which depths raise a water surface, when a neighbour counts, and what makes a river or a
 * border cell.
 */
#include "routing/surface_routing/cell_neighbourhood.h"

#include <gtest/gtest.h>

#include "framework/memory_handling.h"
#include "support/grid_rows.h"

namespace tavrin {
namespace {

constexpr double kNodata = -9999.0;

class CellNeighbourhoodTest : public ::testing::Test {
 protected:
  // Elevation is 10 * row + column - 1 and the depths rise by 0.1 along the rows, so a wrong
  // offset shows in the value: SE of (2,2) is (3,3) with 32 m.
  CellNeighbourhoodTest()
      : zone_(test::GridOfRows(alloc_, {{1, 1, 0, kNodata}, {1, 1, 1, 1}, {1, 1, 1, 1}})),
        elevation_(test::GridOfRows(alloc_, {{10, 11, 12, 13}, {20, 21, 22, 23}, {30, 31, 32, 33}})),
        depth_(test::GridOfRows(alloc_, {{0.1, 0.2, 0.3, 0.4}, {0.5, 0.6, 0.7, 0.8}, {0.9, 1.0, 1.1, 1.2}})),
        storage_(test::GridOfRows(alloc_, {{0, 0, 0, 0}, {0, 600, 0, 0}, {0, 0, 0, 0}})),
        riverDepth_(test::GridOfRows(alloc_, {{0, 0, 0, 0}, {0, 0, 0.5, 0.5}, {0, 0, 0, 0}})),
        riverWidth_(test::GridOfRows(alloc_, {{0, 0, 0, 0}, {0, 2, 1, 3}, {0, 0, 0, 0}})),
        curvature_(test::GridOfRows(alloc_, {{0, 0, 0, 0}, {0, -0.01, 0, 0}, {0, 0, 0, 0}})),
        grids_{3, 4, kNodata, &zone_, &elevation_, &depth_, &storage_, &riverDepth_, &riverWidth_, &curvature_} {}

  // Members are initialised in the order of declaration, so the allocator has to stand before the
  // matrices made from it.
  memory_handling alloc_;
  Matrix zone_, elevation_, depth_, storage_, riverDepth_, riverWidth_, curvature_;
  SurfaceRoutingGrids grids_;
};

TEST_F(CellNeighbourhoodTest, MethodsOneAndTwoLeaveTheDepthsOut) {
  for (int method : {1, 2}) {
    CellNeighbourhood cell;
    GatherNeighbourhood(grids_, method, 2, 2, cell);
    EXPECT_TRUE(cell.awayFromBorder);
    EXPECT_FALSE(cell.river);  // a width without a depth
    EXPECT_EQ(cell.elevation, 21.0);
    EXPECT_EQ(cell.depth, 0.6);
    EXPECT_EQ(cell.surface, 21.0);
    EXPECT_EQ(cell.storage, 600.0);
    EXPECT_EQ(cell.planCurvature, -0.01);
    for (int k = 1; k <= kDirections; ++k) EXPECT_EQ(cell.neighbour[k].surface, cell.neighbour[k].elevation) << k;
    EXPECT_EQ(cell.neighbour[1].elevation, 11.0);
    EXPECT_EQ(cell.neighbour[4].elevation, 32.0);
    EXPECT_EQ(cell.neighbour[8].elevation, 10.0);
  }
}

TEST_F(CellNeighbourhoodTest, MethodsThreeToFiveCountTheDepthsOfZonesAboveZero) {
  for (int method : {3, 4, 5}) {
    CellNeighbourhood cell;
    GatherNeighbourhood(grids_, method, 2, 2, cell);
    // 21 m of ground plus 0.6 m of water.
    EXPECT_DOUBLE_EQ(cell.surface, 21.6);
    EXPECT_DOUBLE_EQ(cell.neighbour[1].surface, 11.2);  // N
    EXPECT_DOUBLE_EQ(cell.neighbour[5].surface, 32.0);  // S
    // NE lies in zone 0: inside the zones, but its depth does not count.
    EXPECT_FALSE(cell.neighbour[2].counts);
    EXPECT_TRUE(cell.neighbour[2].inZones);
    EXPECT_EQ(cell.neighbour[2].surface, 12.0);
  }
}

TEST_F(CellNeighbourhoodTest, NeighboursOutsideTheGridOrTheZones) {
  CellNeighbourhood cell;
  GatherNeighbourhood(grids_, 3, 2, 3, cell);
  EXPECT_TRUE(cell.river);
  EXPECT_TRUE(cell.awayFromBorder);
  EXPECT_FALSE(cell.neighbour[2].inZones);  // NE: zone nodata
  EXPECT_FALSE(cell.neighbour[2].counts);

  // The same object is filled again, so border and neighbour flags left from cell (2,3) would fail
  // here. In the corner, N, NE, SW, W and NW fall off the grid.
  GatherNeighbourhood(grids_, 3, 1, 1, cell);
  EXPECT_FALSE(cell.awayFromBorder);
  for (int k : {1, 2, 6, 7, 8}) {
    EXPECT_FALSE(cell.neighbour[k].inZones) << k;
    EXPECT_FALSE(cell.neighbour[k].counts) << k;
  }
  for (int k : {3, 4, 5}) EXPECT_TRUE(cell.neighbour[k].counts) << k;
  EXPECT_DOUBLE_EQ(cell.neighbour[4].surface, 21.6);  // SE

  GatherNeighbourhood(grids_, 1, 2, 4, cell);
  EXPECT_FALSE(cell.awayFromBorder);  // the last column
  EXPECT_TRUE(cell.river);
}

}  // namespace
}  // namespace tavrin
