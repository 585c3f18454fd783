#pragma once

#include <algorithm>

#include "framework/matrix.h"
#include "framework/unit_conversions.h"
#include "routing/surface_routing/cell_neighbourhood.h"

// The water one cell exchanges with its eight neighbours over a sub time
// step, from the discharges of the first loop:
//   q_in(k) = q_k(opposite of k) s_k     (neighbour k inside the grid and the zones)
//   q_out   = s sum_l max(0, q(l))
// with q the fluxes stack [m^3/s] and s the overdraw limit of the sender
// (the share of its discharges it can send, 1 where it holds enough).
// Over f seconds on a cell of cs^2 both become mm: q f 1000 / cs^2; the
// storage S' = S + in - out, and where the outflow would take more than S
// it takes S. No registry, no I/O, no allocation.

namespace tavrin {

struct ExchangeGrids {
  int rows = 0;
  int columns = 0;
  double nodata = -9999.0;
  const Matrix* zone = nullptr;      // [zone_grid]; nodata outside the zones
  const Matrix3D* fluxes = nullptr;  // SurfaceRoutingFluxes [m^3/s]
  const Matrix* scale = nullptr;     // overdraw limit of each cell [-]
};

struct CellExchange {
  double inflowOf[kDirections + 1] = {};  // from neighbour k, k = 1..8 [m^3/s]
  double inflow = 0.0;                    // the sum [m^3/s]
  double outflow = 0.0;                   // [m^3/s]
};

inline CellExchange ExchangeOfCell(const ExchangeGrids& g, int row, int column) {
  // The sums run in locals: stores into the returned record could alias
  // the grids for the compiler, which would then keep every partial sum in
  // memory and reload it before the next addition.
  double inflowOf[kDirections + 1] = {};
  double inflow = 0.0;
  // The rows above, of and below the cell, looked up once (none below the
  // last row; row 0 exists unused above the first).
  const bool below = row < g.rows;
  const double* zoneRows[3] = {(*g.zone)[row - 1], (*g.zone)[row], below ? (*g.zone)[row + 1] : nullptr};
  const double* scaleRows[3] = {(*g.scale)[row - 1], (*g.scale)[row], below ? (*g.scale)[row + 1] : nullptr};
  const double* const* fluxRows[3] = {(*g.fluxes)[row - 1], (*g.fluxes)[row],
                                      below ? (*g.fluxes)[row + 1] : nullptr};
  // Away from the border every neighbour lies inside the grid: no bounds
  // to test, and the unrolled reads of the eight neighbours overlap.
  const bool inside = row > 1 && below && column > 1 && column < g.columns;
#pragma GCC unroll 8
  for (int k = 1; k <= kDirections; ++k) {
    const int r = 1 + kRowOffset[k];
    const int i = row + kRowOffset[k];
    const int j = column + kColumnOffset[k];
    if (!inside && (i < 1 || i > g.rows || j < 1 || j > g.columns)) continue;
    if (zoneRows[r][j] == g.nodata) continue;
    const double q = fluxRows[r][j][OppositeDirection(k)] * scaleRows[r][j];
    inflowOf[k] = q;
    inflow += q;
  }
  const double* own = fluxRows[1][column];
  double outflow = 0.0;
  for (int l = 1; l <= kDirections; ++l) outflow += std::max(0.0, own[l]);
  CellExchange e;
  for (int k = 1; k <= kDirections; ++k) e.inflowOf[k] = inflowOf[k];
  e.inflow = inflow;
  e.outflow = outflow * scaleRows[1][column];
  return e;
}

// The overdraw limit s of a cell holding S mm: where its discharges (stale
// ones where it reuses them) would send more than S within f, all of them
// shrink alike, s = S / (f sum_l max(0, q(l))), so that what the neighbours
// receive is what it loses; 1 elsewhere.
inline double OverdrawLimit(const double* fluxes, double storage, double cellSize, double f) {
  double total = 0.0;
  for (int l = 1; l <= kDirections; ++l) total += std::max(0.0, fluxes[l]);
  const double sent = total * f;  // [m^3]
  if (!(sent > 0.0)) return 1.0;
  const double held = std::max(0.0, storage) / kMmPerM * cellSize * cellSize;
  return sent > held ? held / sent : 1.0;
}

// The cell's storage after the sub time step and what actually left it [mm].
struct StorageAfterExchange {
  double storage = 0.0;
  double outflow = 0.0;
};

inline StorageAfterExchange ExchangeStorage(double before, double inflow, double outflow) {
  double after = before + inflow - outflow;
  double out = outflow;
  if (after < 0.0) {
    out += after;
    after = 0.0;
  }
  return {after, out};
}

}  // namespace tavrin
