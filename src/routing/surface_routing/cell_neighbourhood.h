#pragma once

#include <array>
#include <span>

#include "framework/matrix.h"
#include "framework/same_bits.h"

// What the cell kernels of surface routing see of a cell and its eight
// neighbours, gathered from the grids by the cell loop. Directions are
// numbered clockwise from north: 1 = N (row - 1), 2 = NE, 3 = E (column +
// 1), 4 = SE, 5 = S, 6 = SW, 7 = W, 8 = NW; every per-direction array and
// stack level uses these numbers, entry 0 is the cell itself or unused.

namespace tavrin {

inline constexpr int kDirections = 8;
inline constexpr int kStackLevels = 10;  // levels 0..9 of the velocity, fluxes and weights stacks

// The stack levels of one cell (m[row][column] of a stack).
using StackCell = std::span<double, kStackLevels>;
using ConstStackCell = std::span<const double, kStackLevels>;

// Stores the value only where it differs from what is held (bit for bit):
// a sub time step that reuses a cell's weights and discharges then leaves
// their stack lines clean, and the memory is spared writing them back.
inline void StoreIfChanged(double& held, double value) {
  if (!SameBits(held, value)) held = value;
}

inline constexpr std::array<int, kDirections + 1> kRowOffset{0, -1, -1, 0, 1, 1, 1, 0, -1};
inline constexpr std::array<int, kDirections + 1> kColumnOffset{0, 0, 1, 1, 1, 0, -1, -1, -1};

inline bool IsDiagonal(int direction) { return direction % 2 == 0; }
// The distance to a diagonal neighbour in cell sizes (the slope of the flow
// directions takes a coarser 1.414).
inline constexpr double kDiagonal = 1.4142135;
// The direction opposite to one, N <-> S, NE <-> SW, ...
inline int OppositeDirection(int direction) { return (direction + 3) % kDirections + 1; }

struct NeighbourCell {
  bool counts = false;     // inside the grid, zone value above 0
  bool inZones = false;    // inside the grid, zone value not nodata
  double elevation = 0.0;  // [m]
  double surface = 0.0;  // water surface h(k): the elevation, plus the depth where the method and the zone count it [m]
};

struct CellNeighbourhood {
  bool river = false;           // river depth and width both above 0
  bool awayFromBorder = false;  // 2 <= row < rows and 2 <= column < cols
  double elevation = 0.0;       // [m]
  double depth = 0.0;           // water depth d of the cell [m]
  double surface = 0.0;         // h(c) of the directions: the elevation, plus the depth for methods 3..5 [m]
  double storage = 0.0;         // surface storage [mm]
  double planCurvature = 0.0;   // [1/m]
  std::array<NeighbourCell, kDirections + 1> neighbour{};  // 1..8
};

// The grids the neighbourhood is read from, [1..rows][1..cols].
struct SurfaceRoutingGrids {
  int rows = 0;
  int cols = 0;
  double nodata = -9999.0;
  const Matrix* zone = nullptr;           // zone grid
  const Matrix* elevation = nullptr;      // [m]
  const Matrix* depth = nullptr;          // SurfaceRoutingTotalInput [m]
  const Matrix* storage = nullptr;        // SurfStorSiltingUp [mm]
  const Matrix* riverDepth = nullptr;     // [m]
  const Matrix* riverWidth = nullptr;     // [m]
  const Matrix* planCurvature = nullptr;  // [1/m]
};

// A river cell hands the water reaching it to directflow: river depth and
// width both above 0.
inline bool IsRiverCell(const SurfaceRoutingGrids& grids, int row, int column) {
  return (*grids.riverDepth)[row][column] > 0.0 && (*grids.riverWidth)[row][column] > 0.0;
}

// The neighbourhood of the cell (row, column) under the flow-path method.
void GatherNeighbourhood(const SurfaceRoutingGrids& grids, int method, int row, int column, CellNeighbourhood& cell);

}  // namespace tavrin
