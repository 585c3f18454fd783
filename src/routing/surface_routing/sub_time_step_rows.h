#pragma once

#include <span>

#include "framework/matrix.h"
#include "framework/unit_conversions.h"
#include "routing/surface_routing/cell_exchange.h"
#include "routing/surface_routing/cell_fluxes.h"
#include "routing/surface_routing/cell_neighbourhood.h"
#include "routing/surface_routing/strickler_coefficient.h"
#include "routing/surface_routing/surface_routing_settings.h"

// One row of each of the two cell loops of a sub time step of surface
// routing; the module runs them through ForEachRowInParallel, and so does
// its benchmark.
// - First loop: every computed cell's flow directions, velocities and
//   discharges from the water at the start of the sub time step (nobody
//   writes it in this loop), and, once f is known, its overdraw limit.
// - Second loop: the water of f seconds between the cells; a cell reads
//   its neighbours' discharges and limits (written only in the first loop)
//   and writes only its own water.
// No registry, no I/O, no allocation.

namespace tavrin {

// The grids of both loops, [1..rows][1..cols]; storage and depth are the
// neighbourhood's grids, which the second loop renews.
struct SubStepGrids {
  SurfaceRoutingGrids neighbourhood;
  ComputedCells cells;
  const Matrix* criticalShear = nullptr;        // [N/m^2]
  std::span<const SurfaceRoughness> roughness;  // per cell, at row (cols + 1) + column
  Matrix3D* weights = nullptr;                  // SurfaceRoutingWeights [-]
  Matrix3D* velocity = nullptr;                 // SurfaceRoutingVelocity [m/s]
  Matrix3D* fluxes = nullptr;                   // SurfaceRoutingFluxes [m^3/s]
  Matrix* scale = nullptr;                      // overdraw limit of each cell [-]
  Matrix* storage = nullptr;                    // SurfStorSiltingUp [mm]
  Matrix* depth = nullptr;                      // SurfaceRoutingTotalInput [m]
  Matrix* qIn = nullptr;                        // inflow of the sub time step [mm]
  Matrix* qOut = nullptr;                       // outflow of the sub time step [mm]
  Matrix* directflow = nullptr;                 // water reaching river cells [mm]
  // The storage [mm] each computed cell held at its last first loop in the
  // call; null: every cell works through every first loop.
  Matrix* storageSeen = nullptr;
};

struct SubStep {
  int k = 0;              // sub time step of the call, from 0
  double refresh = 0.0;   // r: the sub time step at which every cell recomputes its fluxes
  double f = 0.0;         // [s]; 0 while unknown (k = 0): the overdraw limits follow apart
  double cellSize = 0.0;  // cs [m]
};

// The first loop's row. From the third sub time step of a call on (k >= 2)
// a cell whose directions stay and whose fluxes are reused writes what it
// wrote in the sub time step before when its storage kept its bits since:
// the water surface, the unchanged count, fluxes level 0 and the overdraw
// limit of the same storage, weights, discharges and f. Such a cell is left
// as it is (with storageSeen given).
void DirectionsAndFluxesOfRow(const SubStepGrids& grids, const SurfaceRoutingSettings& settings, const SubStep& step,
                              int row);

// What a cell exchanged in the second loop, for the substances that follow
// the water.
struct CellWater {
  CellExchange exchange;  // [m^3/s]
  double before = 0.0;    // storage at the start [mm]
  double after = 0.0;     // storage after the exchange, before a river cell hands it on [mm]
  double outflow = 0.0;   // the outflow the discharges ask for [mm]
  bool river = false;
};

// The second loop's cell: storage, depth, QIn, QOut and directflow; toMm =
// f 1000 / cs^2 turns m^3/s into mm.
CellWater BalanceWaterOfCell(const SubStepGrids& grids, int row, int column, double toMm);

// The second loop's row over f seconds; afterCell(column, water) runs after
// each computed cell (the tracers).
template <class AfterCell>
void BalanceOfRow(const SubStepGrids& grids, double f, double cellSize, int row, AfterCell&& afterCell) {
  const double toMm = f * kMmPerM / (cellSize * cellSize);
  const RowSpan span = grids.cells.Columns(row);
  for (int j = span.first; j <= span.last; ++j) {
    if (!grids.cells.Computed(row, j)) continue;
    afterCell(j, BalanceWaterOfCell(grids, row, j, toMm));
  }
}

}  // namespace tavrin
