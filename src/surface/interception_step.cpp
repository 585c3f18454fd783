// The time step of the interception model: the domain cells of the
// instance in parallel over rows, each row keeping its own statistics sums,
// then the statistics in row order and the grid output.

#include <omp.h>

#include "framework/grid_registry.h"
#include "framework/parallel_rows.h"
#include "framework/zone_table.h"
#include "surface/surface_zones.h"
#include "surface/interception_model.h"
#include "tables/dynamic_phenology.h"
#include "tables/landuse_table_entry.h"

namespace tavrin {

// Runs one step in a fixed order: reset the statistics, open the row sums, compute the cells,
// combine the rows, then close the step and write the grids. The statistics are dereferenced
// without a null test, so no step may follow ReleaseMemory.
void interzeptionsmodellklasse::RunTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  teilmodellklasse::RunTimeStep(date);
  // The region grid is looked up once, at the first step. If it is not found, regionGrid_ is left
  // as it was, and a null pointer there makes IsComputedCell accept every cell that has a zone.
  if (!regionsTaken_) {
    if (const int index = FindGrid("MPIRegions"); index != 0) regionGrid_ = (*gridRegistry_)[index].grid;
    regionsTaken_ = true;
  }
  ForEachStatistic([](zonalstatistic& s) { s.ResetStep(); });
  ForEachStatistic([this](zonalstatistic& s) { s.BeginRows(nrows_); });
  ComputeRowsInParallel();
  // Must follow the parallel loop and precede CompleteStep, since until then the sums of the step
  // are still spread over the rows.
  ForEachStatistic([](zonalstatistic& s) { s.CombineRows(); });

  for (LayerOutputs& layer : layers_) {
    for (auto& statistic : layer.statistics) statistic->CompleteStep(date.year, date.month, date.day, date.hour);
    WriteGridOutput(layer.records[kThroughfall], 1);
    WriteGridOutput(layer.records[kEvaporation], 1);
    WriteGridOutput(layer.records[kStorage], 1);
  }
  for (int t = 1; t <= tracerCount_; ++t) {
    Tracer(t).statistic->CompleteStep(date.year, date.month, date.day, date.hour);
    WriteGridOutput(Tracer(t).concstorIndex, 1);
  }
}

// Visits layers 0 to n and then tracers 1 to tracerCount_, so the reset, opening and combining of
// the sums reach the same set of statistics.
template <class Visit>
void interzeptionsmodellklasse::ForEachStatistic(Visit visit) {
  for (LayerOutputs& layer : layers_) {
    for (auto& statistic : layer.statistics) visit(*statistic);
  }
  for (int t = 1; t <= tracerCount_; ++t) visit(*Tracer(t).statistic);
}

// Each thread keeps its own cell scratch, made before the loop.
void interzeptionsmodellklasse::ComputeRowsInParallel() {
  // Growing the vector inside the loop could move the scratch of a thread at work. It only grows,
  // so later steps reuse the buffers and a raised thread count merely adds some.
  const std::size_t threads = static_cast<std::size_t>(omp_get_max_threads());
  while (threadScratch_.size() < threads) threadScratch_.emplace_back(static_cast<std::size_t>(layerCount_) + 1);
  ForEachRowInParallel(1, nrows_, [this](int row) {
    CellScratch& scratch = threadScratch_[static_cast<std::size_t>(omp_get_thread_num())];
    const RowSpan span = SpanOfRow(row);
    // Both ends of the span are inclusive. Columns outside it are not touched at all, not even set
    // to nodata.
    for (int column = span.first; column <= span.last; ++column) {
      if (IsComputedCell(row, column)) {
        ComputeCell(row, column, scratch);
      } else {
        SetCellNodata(row, column);
      }
    }
  });
}

// A cell counts when it has a zone and, if there is a region grid, when its region code equals
// this instance's number. The exact comparison requires whole-number codes in that grid.
bool interzeptionsmodellklasse::IsComputedCell(int row, int column) const {
  if ((*zoneGrid_)[row][column] == nodata_) return false;
  return regionGrid_ == nullptr || (*regionGrid_)[row][column] == static_cast<double>(instanceNumber_);
}

// Outside the zones or the instance: no fluxes, the storage keeps its value.
void interzeptionsmodellklasse::SetCellNodata(int row, int column) {
  for (LayerOutputs& layer : layers_) {
    layer.evaporation[row][column] = nodata_;
    layer.throughfall[row][column] = nodata_;
  }
}

int interzeptionsmodellklasse::ZonePositionOf(int row, int column) const {
  return ZonePositionOfCode(*zones_, (*zoneGrid_)[row][column]);
}

void interzeptionsmodellklasse::GatherLayers(int row, int column, CellScratch& scratch) const {
  for (int k = 1; k <= layerCount_; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    InterceptionLayerInput& input = scratch.layerInputs[i];
    const LanduseTableEntry* entry =
        landuseTable_ != nullptr ? EntryOfCell(*landuseTable_, (*landuse_[i])[row][column]) : nullptr;
    // Without a land-use table or a matching entry the layer counts as bare. The other fields then
    // keep the values of the cell this thread handled before, so vegetated must be tested before
    // they are read.
    input.vegetated = entry != nullptr;
    if (!input.vegetated) continue;
    input.capacity = InterceptionCapacity(entry->GetIntercepCap(), (*leafAreaIndex_[i])[row][column], sidicke_);
    input.cover = (*cover_[i])[row][column];
    input.potentialInterceptionEvap = (*potInterceptionEvap_[i])[row][column];
  }
}

// Copies the cell's values into the scratch and builds the state over these vectors. ComputeCell
// changes the state but passes the scratch to ScatterCell, so the scheme depends on the state
// referring to the vectors and not holding copies.
InterceptionCellState interzeptionsmodellklasse::GatherCell(int row, int column, CellScratch& scratch) const {
  for (int k = 0; k <= layerCount_; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    const LayerOutputs& layer = layers_[i];
    scratch.storage[i] = layer.storage[row][column];
    scratch.evaporation[i] = layer.evaporation[row][column];
    scratch.throughfall[i] = layer.throughfall[row][column];
    scratch.potTranspiration[i] = (*potTranspiration_[i])[row][column];
  }
  return InterceptionCellState{scratch.storage, scratch.evaporation, scratch.throughfall, scratch.potTranspiration};
}

// The counterpart of GatherCell. Besides the model's own grids it overwrites the potential
// transpiration, so modules that read that grid afterwards see the reduced value.
void interzeptionsmodellklasse::ScatterCell(int row, int column, const CellScratch& scratch) {
  for (int k = 0; k <= layerCount_; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    LayerOutputs& layer = layers_[i];
    layer.storage[row][column] = scratch.storage[i];
    layer.evaporation[row][column] = scratch.evaporation[i];
    layer.throughfall[row][column] = scratch.throughfall[i];
    (*potTranspiration_[i])[row][column] = scratch.potTranspiration[i];
  }
}

// With zero set, the value 0 is entered under the given weight, which brings in the glacier part
// of a cell. For a share of 0.25 the computed value has weight 0.75 and the zero has 0.25,
// together 1 for the cell.
void interzeptionsmodellklasse::AddLayerStatistics(int layer, int row, int column, int zone, double weight,
                                                   bool zero, const CellScratch& scratch) {
  LayerOutputs& outputs = layers_[static_cast<std::size_t>(layer)];
  const std::size_t i = static_cast<std::size_t>(layer);
  outputs.statistics[kEvaporation]->AddRowValue(row, column, zone, zero ? 0.0 : scratch.evaporation[i], weight);
  outputs.statistics[kStorage]->AddRowValue(row, column, zone, zero ? 0.0 : scratch.storage[i], weight);
  outputs.statistics[kThroughfall]->AddRowValue(row, column, zone, zero ? 0.0 : scratch.throughfall[i], weight);
}

// Splits the cell into an ice-free part, which intercepts water, and a glacier part, which counts
// as 0 in the layer statistics. A share of 0 takes only the first branch, a share of 1 only the
// second, and a share between them both. The grids receive the scratch values unscaled by the
// share.
void interzeptionsmodellklasse::ComputeCell(int row, int column, CellScratch& scratch) {
  const int zone = ZonePositionOf(row, column);
  const double share = glacier_ != nullptr ? LimitedGlacierShare((*glacier_)[row][column]) : 0.0;
  const double arriving = (*arriving_)[row][column];
  InterceptionCellState cell = GatherCell(row, column, scratch);
  if (share < 1.0) {
    GatherLayers(row, column, scratch);
    const double weight = 1.0 - share;
    if (layerCount_ <= 1) {
      const InterceptionLayerFlux flux =
          InterceptSingleLayer(evaporationMethod_, scratch.layerInputs[1], arriving, cell);
      // Has to follow InterceptSingleLayer, whose flux it needs, and GatherLayers, which fills
      // layerInputs[1]. The multilayer branch has no such single flux and does not move tracers.
      TracersOfCell(row, column, zone, flux, arriving, scratch);
      AddLayerStatistics(1, row, column, zone, weight, false, scratch);
      AddLayerStatistics(0, row, column, zone, weight, false, scratch);
    } else {
      InterceptMultiLayer(evaporationMethod_, scratch.layerInputs, arriving, cell);
      for (int k = 1; k <= layerCount_; ++k) AddLayerStatistics(k, row, column, zone, weight, false, scratch);
      AddLayerStatistics(0, row, column, zone, weight, false, scratch);
    }
  }
  if (share > 0.0) {
    // From this share on the cell is emptied before the scatter, so the cleared values are what
    // the grids keep.
    if (share >= kFullGlacierShare) ClearInterceptionCell(cell);
    AddTracerStatistics(row, column, zone, scratch.storage[0]);
    for (int k = 0; k <= layerCount_; ++k) AddLayerStatistics(k, row, column, zone, share, true, scratch);
  }
  ScatterCell(row, column, scratch);
}

// Works on a copy of the stored and the flux concentration and writes both back, so the next step
// starts from the concentration left here.
void interzeptionsmodellklasse::TracersOfCell(int row, int column, int zone, const InterceptionLayerFlux& flux,
                                              double arriving, const CellScratch& scratch) {
  for (int t = 1; t <= tracerCount_; ++t) {
    TracerLink& link = tracerLinks_[static_cast<std::size_t>(t)];
    const TracerInfo& tracer = tracers_[static_cast<std::size_t>(t)];
    TracerInStorage state{link.concstor[row][column], link.concflux[row][column]};
    TracerThroughInterception(tracer, link.decayFactor, (*tracerInput_[static_cast<std::size_t>(t)])[row][column],
                              arriving, scratch.layerInputs[1], flux, state);
    link.concstor[row][column] = state.stored;
    link.concflux[row][column] = state.flux;
  }
  AddTracerStatistics(row, column, zone, scratch.storage[1]);
}

// A non-evaporating tracer counts with weight 1, an evaporating one with the
// stored water.
void interzeptionsmodellklasse::AddTracerStatistics(int row, int column, int zone, double storedWater) {
  for (int t = 1; t <= tracerCount_; ++t) {
    TracerLink& link = tracerLinks_[static_cast<std::size_t>(t)];
    const bool evaporating = tracers_[static_cast<std::size_t>(t)].evaporating == 1;
    // An evaporating tracer with concentration 2 in 3 mm of stored water enters as value 2 with
    // weight 3. An empty store gives weight 0, so its concentration does not count.
    link.statistic->AddRowValue(row, column, zone, link.concstor[row][column], evaporating ? storedWater : 1.0);
  }
}

}  // namespace tavrin
