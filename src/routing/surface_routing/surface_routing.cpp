/*
 * Sets surface routing up and takes it down again. The constructor looks up the grids of other
 * modules, reads the settings, creates or adopts the module's grids and statistics, and finally
 * binds the grids into the structures the cell loops read. With switch_ at 0 the object stays a
 * shell: the setters ignore their arguments, GetQg returns null and a release goes straight to the
 * base class. The record number of each grid registered here is kept, since the release at the end
 * of the run works from these numbers.
 */
#include "routing/surface_routing/surface_routing.h"

#include <string_view>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/zone_copy.h"
#include "framework/zone_table.h"
#include "routing/surface_routing/plan_curvature.h"
#include "routing/surface_routing/sub_time_step.h"
#include "tables/multilayer_landuse_table.h"

namespace tavrin {

namespace {

constexpr std::string_view kUnitName = "surfrout";
constexpr double kDefaultCriticalShearStress = 0.9;  // [N/m^2]
// Titles and decimals share the order of StatisticSlot and of the outputs array in
// CreateStatistics; a statistic added or moved in one must be in the others too.
constexpr std::array<const char*, 5> kStatisticTitles = {
    "Direct_Discharge_Surface_Routing", "Interflow_Surface_Routing", "Baseflow_Surface_Routing",
    "Total_Runoff_Surface_Routing", "Surface_Storage_in_SurfaceRouting_Module"};
constexpr std::array<int, 5> kStatisticDecimals = {5, 5, 5, 6, 6};

}  // namespace

surfaceroutingclass::surfaceroutingclass(DiagnosticLog* log, StatisticsTable& table, int capacity,
                                         const SubModelSettings& settings, int subSteps)
    : teilmodellklasse(log, "SurfaceRoutingModel", settings, subSteps, true) {
  FindGrid("MPIRegions");
  FindGrid("MPIHelper");
  if (switch_ == 0) return;
  if (log_ != nullptr) {
    *log_ << "file " << kUnitName << ", compiled at " << std::string_view(__DATE__) << ", "
          << std::string_view(__TIME__) << kEndEntry;
  }
  // A nonzero spinUp_ turns the module off before it creates anything, so later calls that test
  // switch_ do nothing.
  if (spinUp_ != 0) {
    switch_ = 0;
    return;
  }
  if (FindGrid("GlacierizedCells") != 0 || FindGrid("GlacierCodes") != 0) {
    FailWith(log_, error_code::kSurfaceRoutingWithGlaciers,
             "FATAL: error: Surface routing module cannot be used when glacier model is active. Remove grids for "
             "glacier codes and glaciated cell fractions from the grid list");
  }
  if (const int index = FindGrid("MPIRegions"); index != 0) regionGrid_ = (*gridRegistry_)[index].grid;
  subbasins_ = zones_ != nullptr ? zones_->zoneCount : 0;
  // Entry 0 of the table is not used here, so a size of 1 counts as no multilayer land use, and a
  // single layer is taken.
  const bool multilayer = multilayerLanduseTable_ != nullptr && multilayerLanduseTable_->size() > 1;
  layerCount_ = multilayer ? std::max(1, (*multilayerLanduseTable_)[1].layerCount) : 1;
  elevation_ = (*gridRegistry_)[GridRegistry::kElevationModelRecord].grid;
  auto grid = [this](const std::string& name) { return (*gridRegistry_)[GetGridIndex(name)].grid; };
  landuse_.assign(static_cast<std::size_t>(layerCount_) + 1, nullptr);
  for (int k = 1; k <= layerCount_; ++k) landuse_[static_cast<std::size_t>(k)] = grid("landuse" + std::to_string(k));
  for (int k = 1; k <= layerCount_; ++k) grid("vegetation_coverage_degree" + std::to_string(k));
  grid("soil_types");
  surfaceStorage_ = grid("SurfStorSiltingUp");
  // The order matters from here on: the bounds are fitted after they are read, CreateGrids and
  // CreateStatistics take output names from section_, and TakeInputGrids needs the plan curvature
  // grid that CreateGrids finds or makes.
  ReadSection();
  FitSubTimeStepBounds();
  controlFile_.Close();
  CreateGrids();
  CreateStatistics(table, capacity);
  TakeInputGrids();
  SetInitialized(1);
}

void surfaceroutingclass::TakeInputGrids() {
  auto grid = [this](const char* name) { return (*gridRegistry_)[GetGridIndex(name)].grid; };
  directflow_ = grid("directflow");
  interflow_ = grid("interflow");
  riverDepth_ = grid("river_depth");
  riverWidth_ = grid("river_width");
  grid("river_links");
  // Holds the address of depth_ and perhaps of planCurvature_.own, both members of this object, so
  // the module must stay where it was built.
  neighbourhoodGrids_ = SurfaceRoutingGrids{nrows_,  ncols_,          nodata_,     zoneGrid_,   elevation_,
                                            &depth_, surfaceStorage_, riverDepth_, riverWidth_, planCurvature_.grid};
  computedCells_ = ComputedCells{nrows_,
                                 ncols_,
                                 nodata_,
                                 zoneGrid_,
                                 regionGrid_,
                                 static_cast<double>(instanceNumber_),
                                 std::span<const RowSpan>(rowSpans_)};
}

// The stacks hold levels 0..9; a stack's companion grid is what grid
// output writes of it.
void surfaceroutingclass::CreateGrids() {
  // One request covers four records in a row, for example 20 to 23: velocity, fluxes, weights and
  // depth. All four must be registered before UseOrCreate asks for the next free record.
  const int record = FirstFreeRecord(4);
  auto stack = [&](OwnStack& s, int index, const NamedOutput& output, const char* name) {
    s.stack = d3_matrix(1, nrows_, 1, ncols_, kStackLevels - 1);
    s.grid = NewZoneGrid(0.0);
    for (int i = 1; i <= nrows_; ++i) {
      for (int j = 1; j <= ncols_; ++j) {
        // Cells outside the zones hold nodata at each level, like the zone grid itself.
        const double value = (*zoneGrid_)[i][j] == nodata_ ? nodata_ : 0.0;
        for (int l = 0; l < kStackLevels; ++l) s.stack[i][j][l] = value;
      }
    }
    RegisterGrid(index, output.name, &s.grid, &s.stack, kStackLevels - 1, name, output.writeCode);
    s.record = index;
  };
  stack(velocity_, record, section_.velocityStack, "SurfaceRoutingVelocity");
  stack(fluxes_, record + 1, section_.fluxesStack, "SurfaceRoutingFluxes");
  stack(weights_, record + 2, NamedOutput{}, "SurfaceRoutingWeights");
  // Levels 8 and 9 of the weights start at 0 in every cell.
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) weights_.stack[i][j][8] = weights_.stack[i][j][9] = 0.0;
  }
  depth_ = NewZoneGrid(0.0);
  RegisterGrid(record + 3, "", &depth_, nullptr, 1, "SurfaceRoutingTotalInput", 0);
  depthRecord_ = record + 3;
  UseOrCreate(planCurvature_, "Plancurvature", 0.0);
  // A nonzero record means the grid was created just now and is still all zeros; a curvature grid
  // that was found keeps its own values.
  if (planCurvature_.record != 0) {
    ComputePlanCurvature(*elevation_, nrows_, ncols_, cellsize_, nodata_, planCurvature_.own);
  }
  UseOrCreate(qIn_, "SurfaceRoutingQIn", 0.0);
  UseOrCreate(qOut_, "SurfaceRoutingQOut", 0.0);
  UseOrCreate(criticalShear_, "CriticalShearStress", kDefaultCriticalShearStress);
  // A share of 1 leaves the discharges uncut. This grid and the next are not registered, so they
  // have no record to release.
  scale_ = NewZoneGrid(1.0);
  storageSeen_ = NewZoneGrid(0.0);
}

// The registry hands out records from the first free one on.
int surfaceroutingclass::FirstFreeRecord(int needed) const {
  const int record = gridRegistry_->FirstFreeRecord();
  // The last record of the block counts: if 100 were the last usable one, a block of 4 could start
  // at 97 but not at 98.
  if (record + needed - 1 > GridRegistry::kLastUsableRecord) {
    FailWith(log_, error_code::kNoFreeGrid, "FATAL: no free grid anymore, allowed number of grids is ",
             GridRegistry::kLastRecord, "!");
  }
  return record;
}

// The value fills only a grid created here. For a grid that was found, used.record stays 0, which
// later keeps the release from giving back another module's grid.
void surfaceroutingclass::UseOrCreate(UsedGrid& used, const char* internalName, double value) {
  if (const int index = FindGrid(internalName); index != 0) {
    used.grid = (*gridRegistry_)[index].grid;
    return;
  }
  const int record = FirstFreeRecord(1);
  used.own = NewZoneGrid(value);
  used.grid = &used.own;
  RegisterGrid(record, "", &used.own, nullptr, 1, internalName, 0);
  used.record = record;
}

void surfaceroutingclass::CreateStatistics(StatisticsTable& table, int capacity) {
  std::span<const int> outputList(outputListCodes_);
  // Entry 0 of the list is left out. The test comes first because subspan(1) of an empty span is
  // undefined.
  if (!outputList.empty()) outputList = outputList.subspan(1);
  const std::array<const NamedOutput*, 5> outputs = {&section_.QDSR, &section_.QISR, &section_.QBSR, &section_.QGSR,
                                                     &section_.surfaceStorage};
  for (std::size_t s = 0; s < statistics_.size(); ++s) {
    // Only the storage statistic depends on having an output name. Without one its slot stays
    // null, so loops over statistics_ must test for null.
    if (s == kStorage && outputs[s]->name.empty()) continue;
    // Each statistic works on its own zeroed zone table, so that sums do not mix. It is given a
    // span, not the vector, which is why the tables are kept as members.
    statisticZones_[s] = ZeroedZoneCopy(*zones_);
    statistics_[s] = std::make_unique<zonalstatistic>(
        log_, cellWeights_, nrows_, ncols_, std::span<ZoneEntry>(statisticZones_[s]), outputs[s]->writeCode,
        kStatisticDecimals[s], outputs[s]->name, outputDirectory_, outputList);
    statistics_[s]->WriteHeader(kStatisticTitles[s], moduleName_, table, capacity);
  }
}

// With the module off the pointer stays null; the two setters below do the same.
void surfaceroutingclass::SetQBb(RunoffArrays* baseflow) {
  if (switch_ != 0) baseflow_ = baseflow;
}
void surfaceroutingclass::SetKelsqd(RetentionConstants* constants) {
  if (switch_ != 0) kelsqd_ = constants;
}
void surfaceroutingclass::SetKelsqi(RetentionConstants* constants) {
  if (switch_ != 0) kelsqi_ = constants;
}

// This module's subbasins are the zones of [zone_grid]; the soil's
// baseflow, the glacier runoff and routing number theirs by
// zonegrid_soilmodel, and the total runoff adds them index by index.
void surfaceroutingclass::CheckRunoffZones(const ZoneTable& soil) {
  if (switch_ == 0) return;
  const ZoneTable& own = *zones_;
  bool same = soil.zoneCount == own.zoneCount;
  int differing = 0;
  // Zones count from 1, which leaves differing = 0 to mean unequal counts. With 5 zones against 6
  // the loop does not run and the first message follows; with equal counts and another code in
  // zone 3, differing becomes 3 and the second message names it.
  for (int i = 1; same && i <= own.zoneCount; ++i) {
    const auto z = static_cast<std::size_t>(i);
    if (z >= soil.entries.size() || z >= own.entries.size() || soil.entries[z].code != own.entries[z].code) {
      same = false;
      differing = i;
    }
  }
  if (same) return;
  if (differing == 0) {
    FailWith(log_, error_code::kSurfaceRoutingZoneTables, "FATAL: ", moduleName_, ": the zone grid has ", own.zoneCount,
             " subbasins, zonegrid_soilmodel ", soil.zoneCount,
             "; surface routing adds the soil's baseflow subbasin by subbasin, so both must hold the same subbasins");
  }
  const auto z = static_cast<std::size_t>(differing);
  FailWith(log_, error_code::kSurfaceRoutingZoneTables, "FATAL: ", moduleName_, ": subbasin ", differing,
           " has the code ", own.entries[z].code, " in the zone grid but ", soil.entries[z].code,
           " in zonegrid_soilmodel; surface routing adds the soil's baseflow subbasin by subbasin, so both must "
           "hold the same subbasins");
}

// While the module is active, runoff_ must exist and Qg must have at least one entry before the
// first call. The pointer leads into runoff_, so it must not be used after ReleaseTracerArrays.
RunoffArrays* surfaceroutingclass::GetQg() {
  if (switch_ == 0) return nullptr;
  if (runoff_ == nullptr) {
    FailWith(log_, error_code::kSurfaceRoutingRunoffArrays,
             "FATAL: Qg (surface routing) not initialized (may be, tracer module not linked? -> programmers error!)");
  }
  if (runoff_->Qg.tracers.empty()) {
    FailWith(log_, error_code::kSurfaceRoutingRunoffArrays,
             "FATAL: Qg[0] (surface routing) not initialized (may be, tracer module not linked? -> programmers "
             "error!)");
  }
  return &runoff_->Qg;
}

void surfaceroutingclass::FlushStatistics() {
  if (switch_ == 0) return;
  for (auto& statistic : statistics_) {
    if (statistic != nullptr) statistic->WriteBuffer();
  }
  // Tracers count from 1, and one without a statistic is passed over.
  for (int t = 1; t <= tracerCount_; ++t) {
    if (Tracer(t).statistic != nullptr) Tracer(t).statistic->WriteBuffer();
  }
}

void surfaceroutingclass::ReleaseTracerArrays() {
  if (switch_ != 0) {
    for (TracerGrids& t : tracerGrids_) {
      // Only a substitute grid made by this module has a record here; -1 marks a tracer that uses
      // silting-up's grid. The record is released before clear() destroys the matrix belonging to
      // it.
      if (t.outputIndex > 0) ReleaseGrid(t.outputIndex);
    }
    tracerGrids_.clear();
    runoff_.reset();
  }
  // The base class releases its part even when the module is off.
  teilmodellklasse::ReleaseTracerArrays();
}

// released_ makes a second call skip the module's own part, so that no record is released twice;
// the base class's ReleaseMemory still runs on each call.
void surfaceroutingclass::ReleaseAtModelEnd(int append) {
  if (switch_ != 0 && !released_) {
    // The end state is written first, before the steps below take away the tracer arrays,
    // statistics and grids.
    if (ready_ != 0) WriteStorageContent(append != 0);
    ReleaseTracerArrays();
    for (auto& statistic : statistics_) {
      if (statistic != nullptr) statistic->ReleaseMemory();
      statistic.reset();
    }
    for (const int record : {velocity_.record, fluxes_.record, weights_.record, depthRecord_, planCurvature_.record,
                             qIn_.record, qOut_.record, criticalShear_.record}) {
      // Record 0 marks a grid that was found rather than created, and it stays with its owner.
      if (record > 0) ReleaseGrid(record);
    }
    released_ = true;
  }
  ReleaseMemory();
}

}  // namespace tavrin
