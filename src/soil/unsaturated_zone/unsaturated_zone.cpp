/*
 * Builds the unsaturated zone module and takes it down again. The constructor leaves an inactive
 * module empty; otherwise it runs a fixed sequence from settings over input grids and initial
 * state to output files, where later steps rely on members set by earlier ones. The switch ties
 * the rest together: the getters here answer with null or an empty string when it is 0, and
 * releasing the memory sets it to 0.
 */
#include "soil/unsaturated_zone/unsaturated_zone.h"

#include <exception>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/grid_registry.h"
#include "framework/lake_section.h"
#include "tables/multilayer_landuse_table.h"
#include "tables/soil_table_entry.h"

namespace tavrin {

namespace {
constexpr std::string_view kUnitName = "unsatzon";
constexpr int kRiverDecimals = 7;
}  // namespace

unsatzonmodellklasse::unsatzonmodellklasse(DiagnosticLog* log, StatisticsTable& table, int capacity,
                                           const SubModelSettings& settings, const IrrigationTable* irrigationTable,
                                           int subSteps)
    : teilmodellklasse(log, "unsatzon_model", settings, subSteps, true), irrigationTable_(irrigationTable) {
  // Nothing is built for an inactive module, so pointers and grids keep their empty defaults.
  if (switch_ == 0) return;
  try {
    Construct(table, capacity);
  } catch (const ModelError&) {
    // Passed on unchanged so that the failure keeps its own code; the general handler below would
    // replace it with the one for failures without a code.
    throw;
  } catch (const std::exception& failure) {
    FailWith(log_, error_code::kUnsatzonNotAnErrorCode, "FATAL: ", moduleName_, ": construction failed (",
             std::string_view(failure.what()), ")");
  }
}

unsatzonmodellklasse::~unsatzonmodellklasse() = default;

void unsatzonmodellklasse::Construct(StatisticsTable& table, int capacity) {
  if (log_ != nullptr) {
    *log_ << "file " << kUnitName << ", compiled at " << std::string_view(__DATE__) << ", "
          << std::string_view(__TIME__) << kEndEntry;
  }
  // Entry 1 is the first one used, so a table with entry 0 alone leaves the single default layer.
  if (multilayerLanduseTable_ != nullptr && multilayerLanduseTable_->size() > 1) {
    landuseLayers_ = std::max(1, (*multilayerLanduseTable_)[1].layerCount);
  }
  // The zones are ranked before the section is read, because its per-subbasin block is laid out by
  // zone position and needs the zone count.
  RankZones(soilZoneGrid_, soilModelZones);
  ReadSection();
  readControl = settings_.readgrid;
  heat_.ReadSection();
  ReadTuningSection();
  ReadPermafrostConductivity();

  in_.elevationModel = (*gridRegistry_)[GridRegistry::kElevationModelRecord].grid;
  in_.elevation = in_.elevationModel;
  LookUpInputGrids();
  CreateStatistics(table, capacity);
  heat_.CreateStatistic(table, capacity);
  // Set ahead of the initial state and the single-point files, whose layer ranges depend on it.
  nlayers_ = LargestLayerCount();

  FirstFreeRecord();
  CreateInitialState();
  RegisterOwnGrids();
  CreateConditionalStatistics(table, capacity);
  ReadLakeParameters(kLakeSectionName);
  // A region grid that is already set is kept; the lookup is just for the case that none is.
  if (regionGrid_ == nullptr) regionGrid_ = Optional("MPIRegions");
  CreateSinglePointFiles();
  heat_.CreateTemperatureFile();
  BuildConfigurationTag();
  heat_.SetUpSoilThermalTables();
  FindGlacierSubbasins();
  CreateGlacierStatistic(table, capacity);
  WriteStartOfRunLines();
}

// Entry 0 of the soil table carries the number of soil types in its code field, and the types
// follow from 1. The size check limits a number larger than the table: with 5 announced and three
// entries, types 1 and 2 are looked at. Layer counts of 20 and 30 give 30, and the result is at
// least 1, because a table without layers ends the run.
int unsatzonmodellklasse::LargestLayerCount() const {
  int n = 0;
  const int types = soilTable_ == nullptr || soilTable_->empty() ? 0 : (*soilTable_)[0].code;
  for (int s = 1; s <= types && s < static_cast<int>(soilTable_->size()); ++s) {
    n = std::max(n, (*soilTable_)[static_cast<std::size_t>(s)].LayerCount);
  }
  if (n < 1)
    FailWith(log_, error_code::kUnsatzonNotAnErrorCode, "FATAL: ", moduleName_, ": the soil table has no layers");
  return n;
}

// Points into the settings of this module, so the pointer is valid no longer than the module
// itself; after ReleaseMemory a new call returns null.
RetentionConstants* unsatzonmodellklasse::GetKelsqd() { return switch_ != 0 ? &settings_.subbasins.kelsqd : nullptr; }
RetentionConstants* unsatzonmodellklasse::GetKelsqi() { return switch_ != 0 ? &settings_.subbasins.kelsqi : nullptr; }

std::string unsatzonmodellklasse::GetStorageFileName() const {
  return switch_ != 0 ? settings_.storageFileName : std::string();
}

// May be called again: the first call sets the switch to 0, so a second one skips this module's
// own part and goes straight to the base class.
void unsatzonmodellklasse::ReleaseMemory() {
  if (switch_ != 0) {
    ReleaseSubstances();
    heat_.Release();
    for (OwnStatistic& s : statistics_) {
      if (s.writer) s.writer->ReleaseMemory();
      s.writer.reset();
      s.zones.clear();
    }
    OwnGrids& o = own_;
    for (OwnStack* s : {&o.geodeticHeads, &o.theta, &o.hydraulicHeads, &o.qDown}) {
      // A record above 0 means the grid is registered. It is given up before the memory behind it
      // is freed and then zeroed, so it is not released twice. The freeing does not depend on the
      // record, since a grid can be allocated without being registered.
      if (s->record > 0) ReleaseGrid(s->record);
      s->record = 0;
      free_matrix(s->grid);
      free_vector(s->stack);
    }
    // This list is kept by hand and has to name each single grid of OwnGrids; a grid added there
    // but not here would keep its registry record and its memory.
    for (OwnGrid* g : {&o.groundwaterDistance,
                       &o.ponding,
                       &o.baseflow,
                       &o.groundwaterLevel,
                       &o.thetaInGwLevel,
                       &o.sb1,
                       &o.meanThetaInRootZone,
                       &o.irrigationAmounts,
                       &o.maxPumping,
                       &o.sbLow,
                       &o.sbHigh,
                       &o.etr2etp,
                       &o.gwTableExtern,
                       &o.balance,
                       &o.tangensBeta,
                       &o.sb2,
                       &o.macroporeInfiltration,
                       &o.substeps,
                       &o.rootDepth,
                       &o.recharge,
                       &o.capillaryUprise,
                       &o.percolation,
                       &o.directflow,
                       &o.interflow,
                       &o.infiltrationExcess,
                       &o.totalInfiltration,
                       &o.infiltrationSaturation,
                       &o.drainageFlow,
                       &o.drainageLevel,
                       &o.riverInfiltration,
                       &o.riverExfiltration}) {
      if (g->record > 0) ReleaseGrid(g->record);
      g->record = 0;
      free_matrix(g->grid);
    }
    // Assigning a fresh buffer drops the old contents and leaves the capacity at its default.
    for (SinglePointBuffer& buffer : singlePoint_) buffer = SinglePointBuffer{};
    zones_ = FlowTimeZones{};
    switch_ = 0;
  }
  // Outside the condition, so the base class releases its part for an inactive module as well.
  teilmodellklasse::ReleaseMemory();
}

}  // namespace tavrin
