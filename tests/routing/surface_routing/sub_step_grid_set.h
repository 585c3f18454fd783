#pragma once

#include <vector>

#include "framework/memory_handling.h"
#include "routing/surface_routing/sub_time_step_rows.h"

namespace tavrin::test {

// The grids and stacks both loops of a sub time step work on, rows x cols
// cells, laid out as the module's: every cell in zone 1 and computed, no
// river cell, no water, limits 1 and zero stacks until the user fills them.
// The grids point into it: it is neither copied nor moved.
struct SubStepGridSet {
  SubStepGridSet(int rows, int cols, double nodata) {
    for (Matrix* m : {&zone, &elevation, &depth, &storage, &riverDepth, &riverWidth, &curvature, &critical, &scale,
                      &qIn, &qOut, &directflow, &storageSeen}) {
      *m = alloc.matrix(1, rows, 1, cols);
    }
    for (int i = 1; i <= rows; ++i) {
      for (int j = 1; j <= cols; ++j) {
        zone[i][j] = 1.0;
        scale[i][j] = 1.0;
      }
    }
    roughness.resize(static_cast<std::size_t>(rows + 1) * static_cast<std::size_t>(cols + 1));
    grids.neighbourhood = SurfaceRoutingGrids{rows,   cols,     nodata,      &zone,       &elevation,
                                              &depth, &storage, &riverDepth, &riverWidth, &curvature};
    grids.cells = ComputedCells{rows, cols, nodata, &zone, nullptr, 0.0, {}};
    grids.criticalShear = &critical;
    grids.roughness = roughness;
    grids.scale = &scale;
    grids.storage = &storage;
    grids.depth = &depth;
    grids.qIn = &qIn;
    grids.qOut = &qOut;
    grids.directflow = &directflow;
    grids.storageSeen = &storageSeen;
    NewStacks();
  }
  SubStepGridSet(const SubStepGridSet&) = delete;
  SubStepGridSet& operator=(const SubStepGridSet&) = delete;

  // Weights, velocity and fluxes stacks of zeros.
  void NewStacks() {
    const int rows = grids.neighbourhood.rows;
    const int cols = grids.neighbourhood.cols;
    weights = alloc.d3_matrix(1, rows, 1, cols, kStackLevels - 1);
    velocity = alloc.d3_matrix(1, rows, 1, cols, kStackLevels - 1);
    fluxes = alloc.d3_matrix(1, rows, 1, cols, kStackLevels - 1);
    grids.weights = &weights;
    grids.velocity = &velocity;
    grids.fluxes = &fluxes;
  }

  memory_handling alloc;
  Matrix zone, elevation, depth, storage, riverDepth, riverWidth, curvature, critical, scale, qIn, qOut, directflow,
      storageSeen;
  Matrix3D weights, velocity, fluxes;
  std::vector<SurfaceRoughness> roughness;  // per cell, row (cols + 1) + column
  SubStepGrids grids;
};

}  // namespace tavrin::test
