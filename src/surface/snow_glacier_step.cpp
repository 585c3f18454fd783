// The glacier and permafrost parts of the snow step: the mass balance and
// the statistics of each cell, the linear storages of the glacier runoff
// per subbasin with their hand-over to the runoff arrays, the annual
// glacier update with the shift of the firn levels, and the release.

#include <algorithm>
#include <cmath>

#include "framework/grid_registry.h"
#include "framework/linear_storage.h"
#include "surface/domain_cells.h"
#include "surface/glacier_melt.h"
#include "surface/glacier_runoff_storages.h"
#include "surface/snow_methods.h"
#include "surface/snow_model.h"

namespace tavrin {

namespace {
// Sets length and content at once, so a changed number of subbasins needs no separate resize.
void ResetSums(std::vector<double>& values, std::size_t slots) { values.assign(slots, 0.0); }
}  // namespace

// Has to run before the statistics pass of a step, since AddGlacierStatistics appends to meltRows
// and marks nonFiniteMeltRows by row number. Subbasin positions start at 1 and 0 means none, hence
// one slot more than there are zones.
void schneemodellklasse::ResetGlacierSums() {
  if (!glacier_) return;
  GlacierModel& g = *glacier_;
  const auto slots = static_cast<std::size_t>(soilZones_.zoneCount) + 1;
  // The counted weights are kept from step to step and counted anew only when the number of slots
  // differs.
  if (g.subbasinCells.size() != slots) CountSubbasinMeltWeights();
  for (ZoneSumsOfMelt* s : {&g.iceSums, &g.firnSums, &g.snowSums}) {
    s->W0 = g.subbasinCells;
    s->W = g.subbasinArea;
    ResetSums(s->sum, slots);
  }
  g.meltRows.resize(static_cast<std::size_t>(nrows_) + 1);
  for (std::vector<GlacierMeltOfCell>& row : g.meltRows) row.clear();
  g.nonFiniteMeltRows.assign(static_cast<std::size_t>(nrows_) + 1, 0);
}

// Every model cell of a subbasin counts with 1 and with its relative area,
// whether it holds a glacier or not.
void schneemodellklasse::CountSubbasinMeltWeights() {
  GlacierModel& g = *glacier_;
  const auto slots = static_cast<std::size_t>(soilZones_.zoneCount) + 1;
  ResetSums(g.subbasinCells, slots);
  ResetSums(g.subbasinArea, slots);
  for (int i = 1; i <= nrows_; ++i) {
    const RowSpan span = snow::DomainColumns(&rowSpans_, i, ncols_);
    for (int j = span.first; j <= span.last; ++j) {
      if (!IsModelCell(i, j)) continue;
      const int soilZone = SoilZoneOfCell(i, j);
      if (soilZone == 0) continue;
      g.subbasinCells[static_cast<std::size_t>(soilZone)] += 1.0;
      // A cell with a usable weight of 0.5 adds 1 to the cell count but 0.5 to the area.
      g.subbasinArea[static_cast<std::size_t>(soilZone)] += CellWeight(i, j);
    }
  }
}

// Each cell's melt was buffered under its row. Adding the buffers here in row order keeps the
// rounding of the sums independent of the order in which the rows were computed.
void schneemodellklasse::AddGlacierMeltRows() {
  GlacierModel& g = *glacier_;
  for (const std::vector<GlacierMeltOfCell>& row : g.meltRows) {
    for (const GlacierMeltOfCell& cell : row) {
      const auto z = static_cast<std::size_t>(cell.soilZone);
      g.firnSums.sum[z] += cell.firn;
      g.iceSums.sum[z] += cell.ice;
      g.snowSums.sum[z] += cell.snow;
    }
  }
}

// Without a weight grid, or with a weight at or below the threshold, the cell counts as a full
// cell.
double schneemodellklasse::CellWeight(int i, int j) const {
  return cellWeights_ != nullptr && (*cellWeights_)[i][j] > kStatisticsWeightThreshold ? (*cellWeights_)[i][j] : 1.0;
}

// Change of the glacierized part's snow and firn, less the ice melt.
void schneemodellklasse::AddToGlacierMassBalance(int i, int j) {
  // With snowfall 5, rain 1, snow outflow 2 and ice melt 3, and nothing else, the balance rises by
  // 1. Water held in the pack is no loss, because only the outflow is subtracted.
  GlacierModel& g = *glacier_;
  double change = snowFraction_.grid[i][j] + rainFraction_.grid[i][j] - g.snowMelt.grid[i][j] -
                  g.firnMelt.grid[i][j] - g.iceMelt.grid[i][j];
  if (snow::HasExtendedGrids(parameters_.method)) {
    change += deposition_.grid[i][j] + mobileMass_.grid[i][j] - inputMass_.grid[i][j];
  }
  change -= g.evaporation.grid[i][j];
  g.massBalance.grid[i][j] += change;
}

void schneemodellklasse::AddGlacierStatistics(int i, int j, int zone, StatisticRow& adders) {
  auto add = [&](Statistic which, int z, double value, double weight) { adders[which].Add(j, z, value, weight); };
  // A cell outside the permafrost area holds nodata and adds nothing.
  if (permafrost_ && (*permafrost_->thawDepth)[i][j] != nodata_) {
    add(kThawDepth, zone, (*permafrost_->thawDepth)[i][j], 1.0);
  }
  if (!glacier_) return;
  GlacierModel& g = *glacier_;
  // The row is only marked here; RequireFiniteGlacierMelt searches the grids later if a mark is
  // set. This stands before the return for cells without a subbasin, so their melt is checked too.
  if (!std::isfinite(g.iceMelt.grid[i][j]) || !std::isfinite(g.firnMelt.grid[i][j])) {
    g.nonFiniteMeltRows[static_cast<std::size_t>(i)] = 1;
  }
  const double G = GlacierShareOfCell(i, j);
  const bool dynamic = g.Dynamic();
  // Must precede the mass balance entries below, which are to include this step.
  if (dynamic && G > 0.0) AddToGlacierMassBalance(i, j);
  // The two weights add up to 1, so the glacierized part counts as empty area: a storage of 40
  // with G = 0.25 enters the zone mean as 30.
  add(kStorageWithoutGlaciers, zone, solid_.grid[i][j] + liquid_.grid[i][j], 1.0 - G);
  add(kStorageWithoutGlaciers, zone, 0.0, G);

  const int soilZone = SoilZoneOfCell(i, j);
  if (soilZone == 0) return;
  // Static glaciers: the cell's own snow outflow stands for the snow melt on the glacier.
  const double snowOnGlacier = dynamic ? g.snowMelt.grid[i][j] : outflow_.grid[i][j];
  // The static case compares the raw grid value, not the clamped G, because the firn code is
  // stored in the share grid itself.
  const bool firnCell = dynamic ? g.firnGrid.grid[i][j] > 0.0 : (*g.share)[i][j] == snow::kFirnCell;
  // Snow melt on a firn cell is booked as firn melt, otherwise as snow melt. With firn melt 1 and
  // snow melt 4, a firn cell gives firn 5 and snow 0.
  const double f = firnCell ? 1.0 : 0.0;
  const double cellWeight = CellWeight(i, j);
  // Returns what the cell adds to its subbasin's melt sum.
  auto addMelt = [&](Statistic which, double value) {
    // The value is spread over the whole cell. A melt of 8 with G = 0.25 enters the statistic as
    // 2, and with a cell weight of 0.5 the subbasin sum gets 1.
    if (G > 0.0) {
      add(which, soilZone, value, G);
      add(which, soilZone, 0.0, 1.0 - G);
      return value * G * cellWeight;
    }
    add(which, soilZone, 0.0, 1.0);
    return 0.0;
  };
  GlacierMeltOfCell melt;
  melt.soilZone = soilZone;
  melt.firn = addMelt(kFirnMelt, g.firnMelt.grid[i][j] + f * snowOnGlacier);
  melt.ice = addMelt(kIceMelt, g.iceMelt.grid[i][j]);
  melt.snow = addMelt(kSnowMeltOnIce, (1.0 - f) * snowOnGlacier);
  if (G > 0.0) g.meltRows[static_cast<std::size_t>(i)].push_back(melt);
  if (!dynamic) return;
  if (G > 0.0) {
    add(kFirnContent, soilZone, g.firnGrid.grid[i][j], G);
    add(kFirnContent, soilZone, 0.0, 1.0 - G);
    add(kMassBalance, soilZone, g.massBalance.grid[i][j], G);
    add(kMassBalance, soilZone, 0.0, 1.0 - G);
    // No zero entry follows for the free part, so this mean refers to glacier area only. A balance
    // of -400 at G = 0.25 counts as -400 here but as -100 in kMassBalance.
    add(kMassBalanceGlacierPart, soilZone, g.massBalance.grid[i][j], G);
  } else {
    add(kFirnContent, soilZone, 0.0, 1.0);
    add(kMassBalance, soilZone, 0.0, 1.0);
  }
}

// Per glacier subbasin the mean melts of the step, per unit glacier area,
// feed the three storages; their outflows over the subbasin are its glacier
// runoff, which replaces the water value of the runoff arrays.
void schneemodellklasse::RouteGlacierRunoff() {
  // Reads the sums filled by AddGlacierMeltRows, so it has to follow that call.
  if (instanceNumber_ != 0 || !glacier_ || glacier_->shares.empty()) return;
  GlacierModel& g = *glacier_;
  std::vector<ZoneEntry>& total = statistics_[kGlacierMeltTotal].zones;
  for (int j = 1; j <= soilZones_.zoneCount; ++j) {
    const auto z = static_cast<std::size_t>(j);
    const double W0 = g.iceSums.W0[z];
    const double W = g.iceSums.W[z];
    // The weights are set before the glacier test, so a subbasin without glaciers reports a total
    // melt of 0.
    if (z < total.size()) {
      StepWeight(total[z]) = W0;
      WeightedWeightSum(total[z]) = W;
      WeightedValueSum(total[z]) = 0.0;
    }
    const snow::SubbasinGlacierShare& share = g.shares[z];
    if (!share.glacierized) continue;
    const double area = share.glacierSum + share.freeSum;
    // Glacierized fraction of the subbasin: 20 glacier cells among 100 give 0.2.
    const double a = area > 0.0 ? share.glacierSum / area : 0.0;
    auto mean = [&](const ZoneSumsOfMelt& s) { return s.W[z] > 0.0 ? s.sum[z] / s.W[z] : 0.0; };
    // These references hold the outflows of the previous step, the only state of the storages, and
    // are overwritten with the new ones.
    double& Qice = glacierRunoff_.ice[z];
    double& Qfirn = glacierRunoff_.firn[z];
    double& Qsnow = glacierRunoff_.snow[z];
    if (a > 0.0) {
      // The mean refers to the whole subbasin, and dividing by a turns it into melt per glacier
      // area: a mean of 2 with a = 0.2 feeds 10 into the storage.
      Qice = LinearStorageOutflow(Qice, mean(g.iceSums) / a, g.kice);
      Qfirn = LinearStorageOutflow(Qfirn, mean(g.firnSums) / a, g.kfirn);
      Qsnow = LinearStorageOutflow(Qsnow, mean(g.snowSums) / a, g.ksnow);
    } else {
      // Once the glacier area is gone, what the storages still held is dropped.
      Qice = Qfirn = Qsnow = 0.0;
    }
    // Multiplying by a returns to the subbasin area and W0 makes it a sum over cells. Outflows of
    // 5 in total with a = 0.2 and W0 = 50 give 50.
    const double runoff = (Qice + Qfirn + Qsnow) * a * W0;
    if (z < total.size()) WeightedValueSum(total[z]) = runoff;
    if (runoff_ != nullptr && !runoff_->tracers.empty() && z < runoff_->Water().size()) {
      runoff_->SetGlacierRunoff(z, W > 0.0 ? runoff / W : 0.0);
    }
  }
}

void schneemodellklasse::ShiftFirnLevels() {
  GlacierModel& g = *glacier_;
  const int L = g.firnLevels;
  for (int i = 1; i <= nrows_; ++i) {
    const RowSpan span = snow::DomainColumns(&rowSpans_, i, ncols_);
    for (int j = span.first; j <= span.last; ++j) {
      if (!IsModelCell(i, j) || !(GlacierShareOfCell(i, j) > 0.0)) continue;
      // The old code is saved here because UpdateGlacierExtent runs afterwards.
      g.codesOld.grid[i][j] = (*g.codes)[i][j];
      // Element 0 holds the total and elements 1 to L the levels. The loop runs downward so that
      // no level is overwritten before it has moved: for L = 3, level 2 goes to 3, then 1 to 2.
      double* levels = g.firnStack[i][j];
      // The last level turns into ice; the snow of the year becomes the first.
      for (int k = L - 1; k >= 1; --k) levels[k + 1] = levels[k];
      if (L >= 1) levels[1] = g.total.grid[i][j];
      levels[0] = snow::FirnTotal(levels, L);
      g.firnGrid.grid[i][j] = levels[0];
      // The snow now counts as firn, so leaving it in the pack would count it twice.
      g.total.grid[i][j] = 0.0;
      g.solid.grid[i][j] = 0.0;
      g.liquid.grid[i][j] = 0.0;
    }
  }
}

// The shares follow the new glacier extent.
void schneemodellklasse::RecountSubbasinGlacierShares() {
  GlacierModel& g = *glacier_;
  // Only the sums restart; the glacierized flag stays. A subbasin that has lost its ice therefore
  // still reaches the branch of RouteGlacierRunoff that clears its outflows.
  for (snow::SubbasinGlacierShare& share : g.shares) {
    share.glacierSum = 0.0;
    share.freeSum = 0.0;
  }
  for (int i = 1; i <= nrows_; ++i) {
    const RowSpan span = snow::DomainColumns(&rowSpans_, i, ncols_);
    for (int j = span.first; j <= span.last; ++j) {
      if ((*zoneGrid_)[i][j] == nodata_) continue;
      const int r = SoilZoneOfCell(i, j);
      if (r == 0) continue;
      const double value = (*g.share)[i][j];
      const double glacier = std::clamp(value, 0.0, 1.0);
      snow::SubbasinGlacierShare& share = g.shares[static_cast<std::size_t>(r)];
      share.glacierSum += glacier;
      // A share of 0.3 adds 0.3 and 0.7, a code above 1 adds 1 and 0, and a negative value adds 0
      // and 1.
      share.freeSum += value > 1.0 ? 0.0 : 1.0 - glacier;
    }
  }
}

void schneemodellklasse::RunAnnualGlacierUpdate(const ModelDate& date) {
  if (!glacier_ || !glacier_->Dynamic()) return;
  GlacierModel& g = *glacier_;
  if (!snow::StepEndsEvaluationDay(date, GetTimeStepEndShift(), timeStep_, g.dynamic.evaluationDay,
                                   g.dynamic.evaluationMonth)) {
    return;
  }
  // The firn shift needs the shares of the past year, while the recount and the mass balance loop
  // need the new ones, so the extent changes in between.
  ShiftFirnLevels();
  if (instanceNumber_ == 0) UpdateGlacierExtent();
  if (log_ != nullptr) *log_ << "DEBUG: glaciers changed, updating glaicerlist now..." << kEndEntry;
  RecountSubbasinGlacierShares();
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) {
      // The loop covers full rows, so cells outside the domain and cells that lost their glacier
      // both end with zero balances.
      const bool glacier = (*soilZoneGrid_)[i][j] != nodata_ && (*g.share)[i][j] > 0.0;
      if (glacier) {
        g.oldMassBalance.grid[i][j] = g.massBalance.grid[i][j];
      } else {
        g.oldMassBalance.grid[i][j] = 0.0;
        g.massBalance.grid[i][j] = 0.0;
      }
    }
  }
}

void schneemodellklasse::ReleaseGlacierAndPermafrost() {
  auto release = [&](OwnGrid& own) {
    // A record of 0 means the grid is not registered and only its memory is freed. Clearing the
    // record keeps a second call from releasing it again.
    if (own.record > 0) ReleaseGrid(own.record);
    own.record = 0;
    free_matrix(own.grid);
  };
  if (glacier_) {
    GlacierModel& g = *glacier_;
    for (OwnGrid* own : {&g.firnMelt, &g.iceMelt, &g.firnGrid, &g.massBalance, &g.oldMassBalance, &g.solid, &g.liquid,
                         &g.total, &g.surfTemp, &g.snowTemp, &g.sharesOld, &g.codesOld, &g.snowMelt,
                         &g.evaporation}) {
      release(*own);
    }
    free_vector(g.firnStack);
    ReleaseGlacierList();
    glacier_.reset();
  }
  if (permafrost_) {
    // Day-count grids taken from the registry stay with their owner.
    release(permafrost_->ownSnowFreeDays);
    release(permafrost_->ownSnowCoverDays);
    permafrost_.reset();
  }
}

}  // namespace tavrin
