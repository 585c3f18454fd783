#include "framework/formatted_text.h"
#include "framework/instance_hooks.h"
#include "routing/routing_model/routing_model.h"

// The routing model's side of the lakes: the registry indices of the grids
// the lakes read and write, the lake cells of every instance, and the
// hooks where cooperating instances would exchange them. The lakes
// themselves link their grids through their channels.

namespace tavrin {

void abflussmodellklasse::ReadLakeGrids() {
  if (switch_ == 0 || lakeSwitch_ == 0) return;
  lakeCellsPerInstance_.assign(static_cast<std::size_t>(instanceCount_ < 1 ? 1 : instanceCount_), 0);
  if (FindGrid("lake_codes") == 0) return;
  LakeGridIndices& g = lakeGrids_;
  g.codes = GetGridIndex("lake_codes");
  g.ponding = GetGridIndex("ponding_storage");
  g.transpiration = GetGridIndex(Formatted("%s%d", "real_transpiration", 1));
  g.qDown = FindGrid("q_down");
  g.baseflow = FindGrid("baseflow");
  g.waterInput = GetOneOfThreeGrids(Formatted("%s%d", "throughfall", 0), "snowcover_outflow", "precipitation");
  g.tracers.assign(static_cast<std::size_t>(tracerCount_) + 1, 0);
  for (int t = 1; t <= tracerCount_; ++t) {
    g.tracers[static_cast<std::size_t>(t)] = GetGridIndex(Formatted("concstor_tracer_%d_%s", t, "unsatzon_model"));
  }

  const Matrix& codes = *(*gridRegistry_)[g.codes].grid;
  const Matrix& regions = *(*gridRegistry_)[GetGridIndex("MPIRegions")].grid;
  const Matrix& zones = *zoneGrid_;
  for (int i = 1; i <= nrows_; ++i) {
    const RowSpan span = SpanOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      if (!(zones[i][j] > nodata_) || !(regions[i][j] > nodata_) || !(codes[i][j] > nodata_)) continue;
      const double region = regions[i][j];
      // A region value names an instance; one outside them counts nowhere.
      if (region < 0.0 || region >= static_cast<double>(lakeCellsPerInstance_.size())) continue;
      ++lakeCellsPerInstance_[static_cast<std::size_t>(region)];
    }
  }
  for (std::size_t i = 0; i < lakeCellsPerInstance_.size(); ++i) {
    if (log_ != nullptr) {
      *log_ << "DEBUG: lakeCellsPerMPIRank[" << static_cast<int>(i) << "] " << lakeCellsPerInstance_[i] << kEndEntry;
    }
  }
  ExchangeLakeCells(this, g.ponding, g.codes, lakeCellsPerInstance_);
}

void abflussmodellklasse::ExchangeLakeGrids() {
  const LakeGridIndices& g = lakeGrids_;
  if (g.codes == 0) return;
  for (const int index : {g.ponding, g.transpiration, g.qDown, g.baseflow, g.waterInput}) {
    if (index != 0) ExchangeChannelFlow(this, index);
  }
  for (std::size_t t = 1; t < g.tracers.size(); ++t) ExchangeChannelFlow(this, g.tracers[t]);
}

}  // namespace tavrin
