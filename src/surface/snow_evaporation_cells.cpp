#include "surface/snow_evaporation_cells.h"

#include <omp.h>

#include <algorithm>

#include "framework/hru_master.h"
#include "framework/parallel_rows.h"
#include "surface/domain_cells.h"
#include "surface/snow_methods.h"

namespace tavrin::snow {

namespace {

constexpr double kLargestShare = 1.0;

class SnowEvaporationPass {
 public:
  SnowEvaporationPass(const SnowEvaporationGrids& g, int method, DiagnosticLog* log)
      : g_(g), method_(method), log_(log), before_(static_cast<std::size_t>(g.layers) + 1, 0.0) {}

  template <class CellFunction>
  void ForEachCellOfRow(int i, CellFunction&& function) const {
    const RowSpan span = DomainColumns(g_.rowSpans, i, g_.columns);
    for (int j = span.first; j <= span.last; ++j) {
      if ((*g_.zoneGrid)[i][j] == g_.nodata) continue;
      if (g_.regionGrid != nullptr && (*g_.regionGrid)[i][j] != g_.instanceNumber) continue;
      function(i, j);
    }
  }

  bool IsCopiedCell(int i, int j) const { return g_.responseUnits && (*g_.hruMasters)[i][j] == g_.nodata; }

  void EvaporateCell(int i, int j) {
    if (IsCopiedCell(i, j)) return;
    const double share = g_.glacierShare == nullptr ? 0.0 : std::clamp((*g_.glacierShare)[i][j], 0.0, kLargestShare);
    if (IsEnergyBalance(method_)) {
      ZeroPotentialsUnderSnow(i, j);
      return;
    }
    (*g_.snowEvaporation)[i][j] = 0.0;
    if (g_.glacierSnowEvaporation != nullptr) (*g_.glacierSnowEvaporation)[i][j] = 0.0;
    for (int k = 1; k <= g_.layers; ++k) before_[static_cast<std::size_t>(k)] = Potential(k)[i][j];
    before_[0] = (*g_.potentialEvaporation)[i][j];
    if (share < kLargestShare) EvaporateFreeShare(i, j);
    // The glaciated share needs both glacier snow grids; without them it is skipped.
    if (share > 0.0 && g_.glacierSolidSnow != nullptr && g_.glacierSnowEvaporation != nullptr) {
      EvaporateGlacierShare(i, j);
    }
  }

  void CopyFromMaster(int i, int j) const {
    if (!IsCopiedCell(i, j)) return;
    const HruRecord& master = MasterOfCell(g_.hrus, (*g_.hruUnits)[i][j], i, j, "HydrologicResponseUnits", log_);
    auto copy = [&](Matrix* grid) {
      if (grid != nullptr) (*grid)[i][j] = (*grid)[master.row][master.column];
    };
    for (int k = 0; k <= g_.layers; ++k) {
      copy(g_.potentialTranspiration[static_cast<std::size_t>(k)]);
      copy(g_.potentialInterception[static_cast<std::size_t>(k)]);
    }
    copy(g_.potentialEvaporation);
    copy(g_.snowEvaporation);
    copy(g_.glacierSnowEvaporation);
    copy(g_.solidSnow);
    copy(g_.glacierSolidSnow);
  }

 private:
  Matrix& Potential(int k) const { return *g_.potentialTranspiration[static_cast<std::size_t>(k)]; }
  bool HasLanduse(int k, int i, int j) const { return (*g_.landuse[static_cast<std::size_t>(k)])[i][j] > g_.nodata; }

  void ZeroPotentialsUnderSnow(int i, int j) {
    if (!((*g_.solidSnow)[i][j] > 0.0) || g_.layers < 1) return;
    for (int k = 1; k <= g_.layers; ++k) {
      if (HasLanduse(k, i, j)) Potential(k)[i][j] = 0.0;
    }
    (*g_.potentialEvaporation)[i][j] = 0.0;
  }

  void EvaporateFreeShare(int i, int j) {
    double& snow = (*g_.solidSnow)[i][j];
    if (!(snow > 0.0)) return;
    double& evaporated = (*g_.snowEvaporation)[i][j];
    for (int k = 1; k <= g_.layers; ++k) {
      if (HasLanduse(k, i, j)) evaporated += SpendPotentialOnSnow(Potential(k)[i][j], snow);
    }
    evaporated += SpendPotentialOnSnow((*g_.potentialEvaporation)[i][j], snow);
  }

  // Works on copies of the potentials as they were before the free share.
  void EvaporateGlacierShare(int i, int j) {
    double& snow = (*g_.glacierSolidSnow)[i][j];
    double& evaporated = (*g_.glacierSnowEvaporation)[i][j];
    for (int k = 1; k <= g_.layers; ++k) {
      if (HasLanduse(k, i, j)) evaporated += SpendPotentialOnSnow(before_[static_cast<std::size_t>(k)], snow);
    }
    evaporated += SpendPotentialOnSnow(before_[0], snow);
  }

  const SnowEvaporationGrids& g_;
  int method_;
  DiagnosticLog* log_;
  std::vector<double> before_;  // layer potentials 1..n, element 0 the soil potential
};

}  // namespace

double SpendPotentialOnSnow(double& potential, double& snow) {
  if (potential > snow) {
    const double evaporated = snow;
    potential -= snow;
    snow = 0.0;
    return evaporated;
  }
  const double evaporated = potential;
  snow -= potential;
  potential = 0.0;
  return evaporated;
}

// The cells evaporate on all threads, each thread with a pass (and its
// scratch) of its own. The statistic keeps its sums per row and adds them
// in row order, so that it does not depend on the thread count. The
// response-unit copy reports an unknown unit once, so with response units
// the copy runs on the calling thread after every cell has evaporated;
// without them a row is counted as soon as it has evaporated.
void SnowEvaporationCells(const SnowEvaporationGrids& g, int snowMethod, DiagnosticLog* log,
                          zonalstatistic* statistic, const ZoneTable* zones) {
  if (g.solidSnow == nullptr) return;
  std::vector<SnowEvaporationPass> passes(static_cast<std::size_t>(omp_get_max_threads()),
                                          SnowEvaporationPass(g, snowMethod, log));
  const bool counted = statistic != nullptr && zones != nullptr;
  if (counted) statistic->BeginRows(g.rows);
  auto copyAndCountRow = [&](int row) {
    const SnowEvaporationPass& pass = passes.front();
    pass.ForEachCellOfRow(row, [&](int i, int j) {
      pass.CopyFromMaster(i, j);
      if (!counted) return;
      const int zone = zones->codeToPosition[static_cast<std::size_t>((*g.zoneGrid)[i][j])];
      statistic->AddRowValue(i, j, zone, (*g.snowEvaporation)[i][j], 1.0);
    });
  };
  ForEachRowInParallel(1, g.rows, [&](int row) {
    SnowEvaporationPass& pass = passes[static_cast<std::size_t>(omp_get_thread_num())];
    pass.ForEachCellOfRow(row, [&](int i, int j) { pass.EvaporateCell(i, j); });
    if (!g.responseUnits) copyAndCountRow(row);
  });
  if (g.responseUnits) {
    for (int row = 1; row <= g.rows; ++row) copyAndCountRow(row);
  }
  if (counted) statistic->CombineRows();
}

}  // namespace tavrin::snow
