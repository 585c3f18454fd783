/*
 * Computes one row of the first loop and one cell of the second. The first loop brings a cell's
 * directions and velocities up to date, then its discharges and, once f is known, its overdraw
 * limit. The second turns discharges and limits into millimetres and renews the storage and depth
 * from which the next first loop starts. The neighbours' discharges and limits must therefore be
 * complete before a cell is balanced.
 */
#include "routing/surface_routing/sub_time_step_rows.h"

#include "routing/surface_routing/flow_directions.h"

namespace tavrin {

void DirectionsAndFluxesOfRow(const SubStepGrids& g, const SurfaceRoutingSettings& s, const SubStep& step, int row) {
  const int method = s.method;
  const double cs = step.cellSize;
  const bool stay = DirectionsStayWithinCall(method, step.k);
  // At k = 1 the unchanged count still changes from the 0 of k = 0.
  const bool mayRest = stay && step.k >= 2 && g.storageSeen != nullptr;
  // Columns count from 1, so a row takes cols + 1 places: with 10 columns row 2 starts at 22 and
  // its column 3 lies at 25.
  const std::size_t rowStart = static_cast<std::size_t>(row) * static_cast<std::size_t>(g.neighbourhood.cols + 1);
  CellNeighbourhood cell;
  const RowSpan span = g.cells.Columns(row);
  for (int j = span.first; j <= span.last; ++j) {
    if (!g.cells.Computed(row, j)) continue;
    const StackCell w((*g.weights)[row][j], kStackLevels);
    const StackCell v((*g.velocity)[row][j], kStackLevels);
    const StackCell q((*g.fluxes)[row][j], kStackLevels);
    if (g.storageSeen != nullptr) {
      double& seen = (*g.storageSeen)[row][j];
      const double storage = (*g.storage)[row][j];
      if (mayRest && SameBits(seen, storage) && ReusesFluxes(w, step.k, step.refresh, method)) continue;
      // Stored at k = 0 and 1 as well, where no cell rests, so that k = 2 compares with a value of
      // this call.
      StoreIfChanged(seen, storage);
    }
    bool gathered = false;
    if (stay) {
      if (!IsRiverCell(g.neighbourhood, row, j)) {
        KeepFlowDirections((*g.storage)[row][j], (*g.neighbourhood.elevation)[row][j], w, v);
      }
    } else {
      GatherNeighbourhood(g.neighbourhood, method, row, j, cell);
      gathered = true;
      const CellSlopeAspect sa = SlopeAspect(cell, cs);
      CellCase cellCase = sa.cellCase;
      FlowDirections(cell, method, step.k, cellCase, sa.slope, sa.aspect, w, v);
    }
    if (ReusesFluxes(w, step.k, step.refresh, method)) {
      RefreshMainFlux(v, q);
    } else if (!gathered && (*g.neighbourhood.depth)[row][j] <= 0.0) {
      DryCellFlux(v, q);  // most cells, most of the time: no neighbourhood to gather
    } else {
      if (!gathered) GatherNeighbourhood(g.neighbourhood, method, row, j, cell);
      CellFlux(cell, CellFluxInput{cs, (*g.criticalShear)[row][j], step.k, step.refresh},
               g.roughness[rowStart + static_cast<std::size_t>(j)], s, w, v, q);
    }
    // Reused discharges need a new limit too, as the storage they draw on may have changed.
    if (step.f > 0.0) StoreIfChanged((*g.scale)[row][j], OverdrawLimit(q.data(), (*g.storage)[row][j], cs, step.f));
  }
}

CellWater BalanceWaterOfCell(const SubStepGrids& g, int row, int column, double toMm) {
  const ExchangeGrids exchange{
      g.neighbourhood.rows, g.neighbourhood.cols, g.neighbourhood.nodata, g.neighbourhood.zone, g.fluxes, g.scale};
  CellWater water;
  water.exchange = ExchangeOfCell(exchange, row, column);
  // With f = 60 s and cs = 100 m, toMm is 6, so 0.5 m^3/s bring 3 mm.
  const double inflow = water.exchange.inflow * toMm;
  water.outflow = water.exchange.outflow * toMm;
  double& storage = (*g.storage)[row][column];
  water.before = storage;
  const StorageAfterExchange next = ExchangeStorage(water.before, inflow, water.outflow);
  water.after = next.storage;
  (*g.qIn)[row][column] = inflow;
  (*g.qOut)[row][column] = next.outflow;
  water.river = IsRiverCell(g.neighbourhood, row, column);
  // A river cell hands over its whole storage and is emptied, so that no water counts twice;
  // directflow sums what arrives over the sub time steps.
  if (water.river) {
    (*g.directflow)[row][column] += water.after;
    storage = 0.0;
    (*g.depth)[row][column] = 0.0;
  } else {
    StoreIfChanged((*g.directflow)[row][column], 0.0);
    storage = water.after;
    (*g.depth)[row][column] = water.after / kMmPerM;
  }
  return water;
}

}  // namespace tavrin
