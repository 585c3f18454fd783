// The time step of the interception model: every domain cell of the
// instance, on the main thread, then the statistics and the grid output.

#include "framework/grid_registry.h"
#include "framework/zone_table.h"
#include "surface/surface_zones.h"
#include "surface/interception_model.h"
#include "tables/dynamic_phenology.h"
#include "tables/landuse_table_entry.h"

namespace tavrin {

void interzeptionsmodellklasse::RunTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  teilmodellklasse::RunTimeStep(date);
  if (!regionsTaken_) {
    if (const int index = FindGrid("MPIRegions"); index != 0) regionGrid_ = (*gridRegistry_)[index].grid;
    regionsTaken_ = true;
  }
  for (LayerOutputs& layer : layers_) {
    for (auto& statistic : layer.statistics) statistic->ResetStep();
  }
  for (int t = 1; t <= tracerCount_; ++t) Tracer(t).statistic->ResetStep();

  for (int row = 1; row <= nrows_; ++row) {
    const RowSpan span = SpanOfRow(row);
    for (int column = span.first; column <= span.last; ++column) {
      if (IsComputedCell(row, column)) {
        ComputeCell(row, column);
      } else {
        SetCellNodata(row, column);
      }
    }
  }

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

void interzeptionsmodellklasse::GatherLayers(int row, int column) {
  for (int k = 1; k <= layerCount_; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    InterceptionLayerInput& input = layerInputs_[i];
    const LanduseTableEntry* entry =
        landuseTable_ != nullptr ? EntryOfCell(*landuseTable_, (*landuse_[i])[row][column]) : nullptr;
    input.vegetated = entry != nullptr;
    if (!input.vegetated) continue;
    input.capacity = InterceptionCapacity(entry->GetIntercepCap(), (*leafAreaIndex_[i])[row][column], sidicke_);
    input.cover = (*cover_[i])[row][column];
    input.potentialInterceptionEvap = (*potInterceptionEvap_[i])[row][column];
  }
}

InterceptionCellState interzeptionsmodellklasse::GatherCell(int row, int column) {
  for (int k = 0; k <= layerCount_; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    LayerOutputs& layer = layers_[i];
    storage_[i] = layer.storage[row][column];
    evaporation_[i] = layer.evaporation[row][column];
    throughfall_[i] = layer.throughfall[row][column];
    potTranspirationCell_[i] = (*potTranspiration_[i])[row][column];
  }
  return InterceptionCellState{storage_, evaporation_, throughfall_, potTranspirationCell_};
}

void interzeptionsmodellklasse::ScatterCell(int row, int column) {
  for (int k = 0; k <= layerCount_; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    LayerOutputs& layer = layers_[i];
    layer.storage[row][column] = storage_[i];
    layer.evaporation[row][column] = evaporation_[i];
    layer.throughfall[row][column] = throughfall_[i];
    (*potTranspiration_[i])[row][column] = potTranspirationCell_[i];
  }
}

void interzeptionsmodellklasse::AddLayerStatistics(int layer, int row, int column, int zone, double weight,
                                                   bool zero) {
  LayerOutputs& outputs = layers_[static_cast<std::size_t>(layer)];
  const std::size_t i = static_cast<std::size_t>(layer);
  outputs.statistics[kEvaporation]->AddValue(row, column, zone, zero ? 0.0 : evaporation_[i], weight);
  outputs.statistics[kStorage]->AddValue(row, column, zone, zero ? 0.0 : storage_[i], weight);
  outputs.statistics[kThroughfall]->AddValue(row, column, zone, zero ? 0.0 : throughfall_[i], weight);
}

void interzeptionsmodellklasse::ComputeCell(int row, int column) {
  const int zone = ZonePositionOf(row, column);
  const double share = glacier_ != nullptr ? LimitedGlacierShare((*glacier_)[row][column]) : 0.0;
  const double arriving = (*arriving_)[row][column];
  InterceptionCellState cell = GatherCell(row, column);
  if (share < 1.0) {
    GatherLayers(row, column);
    const double weight = 1.0 - share;
    if (layerCount_ <= 1) {
      const InterceptionLayerFlux flux = InterceptSingleLayer(evaporationMethod_, layerInputs_[1], arriving, cell);
      TracersOfCell(row, column, zone, flux, arriving);
      AddLayerStatistics(1, row, column, zone, weight, false);
      AddLayerStatistics(0, row, column, zone, weight, false);
    } else {
      InterceptMultiLayer(evaporationMethod_, layerInputs_, arriving, cell);
      for (int k = 1; k <= layerCount_; ++k) AddLayerStatistics(k, row, column, zone, weight, false);
      AddLayerStatistics(0, row, column, zone, weight, false);
    }
  }
  if (share > 0.0) {
    if (share >= kFullGlacierShare) ClearInterceptionCell(cell);
    AddTracerStatistics(row, column, zone, storage_[0]);
    for (int k = 0; k <= layerCount_; ++k) AddLayerStatistics(k, row, column, zone, share, true);
  }
  ScatterCell(row, column);
}

void interzeptionsmodellklasse::TracersOfCell(int row, int column, int zone, const InterceptionLayerFlux& flux,
                                              double arriving) {
  for (int t = 1; t <= tracerCount_; ++t) {
    TracerLink& link = tracerLinks_[static_cast<std::size_t>(t)];
    const TracerInfo& tracer = tracers_[static_cast<std::size_t>(t)];
    TracerInStorage state{link.concstor[row][column], link.concflux[row][column]};
    TracerThroughInterception(tracer, link.decayFactor, (*tracerInput_[static_cast<std::size_t>(t)])[row][column],
                              arriving, layerInputs_[1], flux, state);
    link.concstor[row][column] = state.stored;
    link.concflux[row][column] = state.flux;
  }
  AddTracerStatistics(row, column, zone, storage_[1]);
}

// A non-evaporating tracer counts with weight 1, an evaporating one with the
// stored water.
void interzeptionsmodellklasse::AddTracerStatistics(int row, int column, int zone, double storedWater) {
  for (int t = 1; t <= tracerCount_; ++t) {
    TracerLink& link = tracerLinks_[static_cast<std::size_t>(t)];
    const bool evaporating = tracers_[static_cast<std::size_t>(t)].evaporating == 1;
    link.statistic->AddValue(row, column, zone, link.concstor[row][column], evaporating ? storedWater : 1.0);
  }
}

}  // namespace tavrin
