/*
 * Sets up and tears down the interception model of one grid instance; the time step runs on what
 * is prepared here. The constructor reads the control-file section into settings_, derives the
 * names per layer, finds the input grids in the registry, then creates and registers storage,
 * evaporation and throughfall grids with a zonal statistic for each. These steps build on one
 * another, so their order matters. The shared state is layers_, where slot 0 holds the totals and
 * slots 1 to n the vegetation layers. With switch_ at 0 the constructor stops early and leaves
 * layers_ empty. ReleaseMemory undoes the set-up in a fixed order.
 */
#include "surface/interception_model.h"

#include <string_view>

#include "framework/fatal_error.h"
#include "framework/model_error.h"
#include "framework/grid_registry.h"
#include "framework/string_helpers.h"
#include "framework/zone_table.h"
#include "surface/surface_zones.h"
#include "tables/dynamic_phenology.h"
#include "tables/landuse_table_entry.h"
#include "tables/multilayer_landuse_table.h"

namespace tavrin {

namespace {

constexpr std::string_view kUnitName = "interzep";
constexpr int kStatisticDecimals = 5;
// Indexed by Quantity, as is kGridPrefixes below, so the entries must stay in the enum's order:
// evaporation, storage, throughfall. A swapped pair would label one quantity's output with
// another's name.
constexpr std::array<const char*, 3> kStatisticTitles = {
    "interception_evaporation_in_mm_layer_", "interception_storage_in_mm_layer_", "throughfall_in_mm_layer_"};
constexpr std::array<const char*, 3> kGridPrefixes = {"interception_evaporation", "interception_storage",
                                                      "throughfall"};

// Builds the registry names with a trailing layer number: "throughfall" and 0 give "throughfall0".
std::string Numbered(const char* prefix, int k) { return std::string(prefix) + std::to_string(k); }

}  // namespace

interzeptionsmodellklasse::interzeptionsmodellklasse(DiagnosticLog* log, StatisticsTable& table, int capacity,
                                                     const SubModelSettings& settings)
    : teilmodellklasse(log, "interception_model", settings, 0, true) {
  // A model switched off reads nothing and registers nothing. As layers_ stays empty, the
  // accessors that use at() throw for every layer number.
  if (switch_ == 0) return;
  if (log_ != nullptr) {
    *log_ << "file " << kUnitName << ", compiled at " << std::string_view(__DATE__) << ", "
          << std::string_view(__TIME__) << kEndEntry;
  }
  // Entry 1 of the multilayer table sets the layer count for the whole grid, hence the test for
  // more than one entry before it is read. Without such a table the model has one layer, and max()
  // keeps a count of 0 from removing it. Three layers give four slots, 0 to 3.
  const bool multilayer = multilayerLanduseTable_ != nullptr && multilayerLanduseTable_->size() > 1;
  layerCount_ = multilayer ? std::max(1, (*multilayerLanduseTable_)[1].layerCount) : 1;
  layers_.resize(static_cast<std::size_t>(layerCount_) + 1);
  // The section comes first because the layer names are derived from it, and CreateLayerGrids and
  // CreateLayerStatistics in turn use those names, the write codes and the read mode.
  ReadSection();
  DeriveLayerNames();
  controlFile_.Close();
  LookUpInputs();
  CreateLayerGrids(FirstFreeRecordOrFail());
  CreateLayerStatistics(table, capacity);
  // Index 0 means that the grid is not registered. "GlacierizedCells" wins over "ice_firn"; with
  // neither, glacier_ stays null and ComputeCell takes a glacier share of 0.
  if (const int index = FindGrid("GlacierizedCells"); index != 0) {
    glacier_ = (*gridRegistry_)[index].grid;
  } else if (const int ice = FindGrid("ice_firn"); ice != 0) {
    glacier_ = (*gridRegistry_)[ice].grid;
  }
  if (spinUp_ != 0) {
    hruGrid_ = (*gridRegistry_)[GetGridIndex("HydrologicResponseUnits")].grid;
    masterHruGrid_ = (*gridRegistry_)[GetGridIndex("MasterHydrologicResponseUnits")].grid;
  }
}

interzeptionsmodellklasse::CellScratch::CellScratch(std::size_t slots)
    : layerInputs(slots), storage(slots), evaporation(slots), throughfall(slots), potTranspiration(slots) {}

// The reads run throughfall, evaporation, storage, which is not the order of the enum. The
// Quantity index, not the position of the call, puts each value in its slot.
void interzeptionsmodellklasse::ReadSection() {
  Settings& s = settings_;
  std::string rest;
  ReadValue(controlFile_, s.method, " method for ", rest);
  ReadValue(controlFile_, s.gridNames[kThroughfall], "Name des Abflussgrids fuer ", rest);
  ReadValue(controlFile_, s.writeCodes[kThroughfall], "Writegrid Abfluss fuer ", rest);
  ReadTwoValues(controlFile_, s.statisticNames[kThroughfall], s.statisticCodes[kThroughfall],
                "Name des Qstatfiles fuer ", rest);
  ReadValue(controlFile_, s.gridNames[kEvaporation], "Name des EIgrids fuer ", rest);
  ReadValue(controlFile_, s.writeCodes[kEvaporation], "Writegrid EI fuer ", rest);
  ReadTwoValues(controlFile_, s.statisticNames[kEvaporation], s.statisticCodes[kEvaporation],
                "Name des EIstatfiles fuer ", rest);
  ReadValue(controlFile_, s.gridNames[kStorage], "Name des SIgrids fuer ", rest);
  ReadValue(controlFile_, s.writeCodes[kStorage], "Writegrid SI fuer ", rest);
  ReadTwoValues(controlFile_, s.statisticNames[kStorage], s.statisticCodes[kStorage], "Name des SIstatfiles fuer ",
                rest);
  ReadValue(controlFile_, s.sidicke, "SIdicke fuer ", rest);
  // A negative capacity would spill more than the layer holds.
  if (s.sidicke < 0.0) {
    FailWith(log_, error_code::kControlFile, "FATAL: error in control file, SIdicke fuer ", moduleName_, ": ",
             s.sidicke, " mm per unit leaf area; a storage capacity must not be negative");
  }
  ReadValue(controlFile_, s.readMode, "Einleseparameter fuer Speichergrids fuer ", rest);
  method_ = s.method;
  evaporationMethod_ = InterceptionMethodOf(s.method);
  sidicke_ = s.sidicke;
  // The base's tracer set-up reads the tracer storage grids in read mode 1.
  readStorageGrids_ = s.readMode == 1 ? 1 : 0;
}

// Layer 0 carries the names of the section; layer k >= 1 "_Layer_k" before
// the last dot.
void interzeptionsmodellklasse::DeriveLayerNames() {
  for (int k = 0; k <= layerCount_; ++k) {
    LayerOutputs& layer = layers_[static_cast<std::size_t>(k)];
    for (int q = 0; q < 3; ++q) {
      const std::size_t i = static_cast<std::size_t>(q);
      layer.gridNames[i] = k == 0 ? settings_.gridNames[i] : LayerFileName(settings_.gridNames[i], k);
      layer.statisticNames[i] = k == 0 ? settings_.statisticNames[i] : LayerFileName(settings_.statisticNames[i], k);
    }
  }
}

// Vectors are sized n + 1 so that the layer number is the index. Land use, leaf area and cover
// have no total, so their slot 0 stays null and must not be dereferenced.
void interzeptionsmodellklasse::LookUpInputs() {
  const std::size_t slots = static_cast<std::size_t>(layerCount_) + 1;
  landuse_.assign(slots, nullptr);
  leafAreaIndex_.assign(slots, nullptr);
  cover_.assign(slots, nullptr);
  auto grid = [this](const std::string& name) { return (*gridRegistry_)[GetGridIndex(name)].grid; };
  for (int k = 1; k <= layerCount_; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    landuse_[i] = grid(Numbered("landuse", k));
    leafAreaIndex_[i] = grid(Numbered("leaf_area_index", k));
    cover_[i] = grid(Numbered("vegetation_coverage_degree", k));
  }
  potTranspiration_.assign(slots, nullptr);
  potInterceptionEvap_.assign(slots, nullptr);
  realTranspiration_.assign(slots, nullptr);
  // These grids do exist for layer 0. potTranspiration_ is held as a writable pointer because
  // ScatterCell writes the reduced values back into the other module's grid.
  for (int k = 0; k <= layerCount_; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    potTranspiration_[i] = grid(Numbered("pot_transpiration", k));
    potInterceptionEvap_[i] = grid(Numbered("potential_InterceptionEvap", k));
    realTranspiration_[i] = grid(Numbered("real_transpiration", k));
  }
  arriving_ = (*gridRegistry_)[GetOneOfThreeGrids("snowcover_outflow", "precipitation", "ungueltiger_Name")].grid;
  elevation_ = grid("[elevation_model]");
}

// The record must lie below kLastRecord. Nothing is returned after FailWith, so the function
// relies on that call not coming back.
int interzeptionsmodellklasse::FirstFreeRecordOrFail() {
  const int record = gridRegistry_->FirstFreeRecord();
  if (record < GridRegistry::kLastRecord) return record;
  FailWith(log_, error_code::kInterceptionNoFreeGrid, "FATAL: no free grid left", GridRegistry::kLastRecord);
}

// Records r + 3k (storage), r + 3k + 1 (evaporation), r + 3k + 2 (throughfall).
void interzeptionsmodellklasse::CreateLayerGrids(int record) {
  // With a first record of 40 and two layers, layer 0 takes 40 to 42, layer 1 takes 43 to 45 and
  // layer 2 takes 46 to 48. Within a layer the storage comes first, unlike in the enum, so look
  // records up through layer.records.
  for (int k = 0; k <= layerCount_; ++k) {
    LayerOutputs& layer = layers_[static_cast<std::size_t>(k)];
    const int base = record + 3 * k;
    // Read mode 1 continues from stored water read under the layer's own file name; any other mode
    // starts with empty stores. Evaporation and throughfall start at 0 either way.
    if (settings_.readMode == 1) {
      ReadStorageGrid(layer.gridNames[kStorage], layer.storage, Numbered(kGridPrefixes[kStorage], k));
    } else {
      layer.storage = NewZoneGrid(0.0);
    }
    // The address of a matrix inside layers_ is handed over, so layers_ has its final size before
    // this point. Resizing it later could move the matrices away from the registered addresses.
    RegisterGrid(base, layer.gridNames[kStorage], &layer.storage, nullptr, 1, Numbered(kGridPrefixes[kStorage], k),
                 settings_.writeCodes[kStorage]);
    layer.records[kStorage] = base;
    layer.evaporation = NewZoneGrid(0.0);
    RegisterGrid(base + 1, layer.gridNames[kEvaporation], &layer.evaporation, nullptr, 1,
                 Numbered(kGridPrefixes[kEvaporation], k), settings_.writeCodes[kEvaporation]);
    layer.records[kEvaporation] = base + 1;
    layer.throughfall = NewZoneGrid(0.0);
    RegisterGrid(base + 2, layer.gridNames[kThroughfall], &layer.throughfall, nullptr, 1,
                 Numbered(kGridPrefixes[kThroughfall], k), settings_.writeCodes[kThroughfall]);
    layer.records[kThroughfall] = base + 2;
  }
}

void interzeptionsmodellklasse::CreateLayerStatistics(StatisticsTable& table, int capacity) {
  // Element 0 of the codes is left out. The test for an empty list is needed because subspan(1) of
  // an empty span is undefined.
  std::span<const int> outputList(outputListCodes_);
  if (!outputList.empty()) outputList = outputList.subspan(1);
  for (int k = 0; k <= layerCount_; ++k) {
    LayerOutputs& layer = layers_[static_cast<std::size_t>(k)];
    for (Quantity q : {kEvaporation, kStorage, kThroughfall}) {
      std::vector<ZoneEntry>& zones = layer.zones[q];
      // Every statistic gets a zeroed zone table of its own, so sums of different layers or
      // quantities do not mix. It receives a span over this vector, which must therefore not be
      // resized while the statistic is in use.
      zones = ZeroedZoneCopy(*zones_);
      layer.statistics[q] = std::make_unique<zonalstatistic>(
          log_, cellWeights_, nrows_, ncols_, std::span<ZoneEntry>(zones), settings_.statisticCodes[q],
          kStatisticDecimals, layer.statisticNames[q], outputDirectory_, outputList);
      // For the storage of layer 2 the title becomes "interception_storage_in_mm_layer_2_".
      layer.statistics[q]->WriteHeader(std::string(kStatisticTitles[q]) + std::to_string(k) + "_", moduleName_,
                                       table, capacity);
    }
  }
}

// A layer above n throws std::out_of_range, and so does a negative one, since the cast turns it
// into a huge index. The quantity q is not checked.
const std::string& interzeptionsmodellklasse::GridFileName(int layer, Quantity q) const {
  return layers_.at(static_cast<std::size_t>(layer)).gridNames[q];
}

const std::string& interzeptionsmodellklasse::StatisticsFileName(int layer, Quantity q) const {
  return layers_.at(static_cast<std::size_t>(layer)).statisticNames[q];
}

// Not to be called after ReleaseMemory, which resets the pointer dereferenced here.
const zonalstatistic& interzeptionsmodellklasse::Statistic(int layer, Quantity q) const {
  return *layers_.at(static_cast<std::size_t>(layer)).statistics[q];
}

void interzeptionsmodellklasse::FlushStatistics() {
  if (switch_ == 0) return;
  for (LayerOutputs& layer : layers_) {
    for (Quantity q : {kEvaporation, kStorage, kThroughfall}) {
      // The pointers are null once ReleaseMemory has run, while the layers themselves remain in
      // layers_.
      if (layer.statistics[q] != nullptr) layer.statistics[q]->WriteBuffer();
    }
  }
  for (int t = 1; t <= tracerCount_; ++t) {
    if (Tracer(t).statistic != nullptr) Tracer(t).statistic->WriteBuffer();
  }
}

void interzeptionsmodellklasse::LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers,
                                                StatisticsTable& table, int capacity) {
  // The base class runs first; the code after it relies on the member tracerCount_ rather than on
  // the argument.
  teilmodellklasse::LinkTracerGrids(tracerCount, tracers, table, capacity);
  tracerInput_.assign(static_cast<std::size_t>(tracerCount_) + 1, nullptr);
  for (int t = 1; t <= tracerCount_; ++t) {
    const std::string n = std::to_string(t);
    // For tracer 2 the names offered are "concflux_tracer_2_snow_model", then the irrigation grid,
    // then the plain input grid.
    const int index = GetOneOfThreeGrids("concflux_tracer_" + n + "_snow_model", "concflux_tracer_" + n + "_irrigation",
                                         "concflux_tracer_" + n + "_input");
    tracerInput_[static_cast<std::size_t>(t)] = (*gridRegistry_)[index].grid;
  }
}

void interzeptionsmodellklasse::ReleaseTracerArrays() {
  if (switch_ == 0) return;
  teilmodellklasse::ReleaseTracerArrays();
  // Drops the pointers only; the input grids belong to other modules.
  tracerInput_.clear();
}

void interzeptionsmodellklasse::ReleaseMemory() {
  // released_ lets the model's own part run once, while the base class is called every time.
  if (switch_ != 0 && !released_) {
    released_ = true;
    for (LayerOutputs& layer : layers_) {
      // The statistics go first, while the zone tables they were given still exist.
      for (auto& statistic : layer.statistics) {
        if (statistic != nullptr) statistic->ReleaseMemory();
        statistic.reset();
      }
    }
    for (LayerOutputs& layer : layers_) {
      for (Quantity q : {kEvaporation, kStorage, kThroughfall}) {
        // The registry records are given back before the matrices are freed, so that no record
        // points to freed memory. Setting the record to 0 marks it as returned.
        if (layer.records[q] > 0) ReleaseGrid(layer.records[q]);
        layer.records[q] = 0;
      }
      free_matrix(layer.evaporation);
      free_matrix(layer.storage);
      free_matrix(layer.throughfall);
    }
  }
  teilmodellklasse::ReleaseMemory();
}

}  // namespace tavrin
