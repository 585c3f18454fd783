/*
 * Builds, links and releases the state of the silting-up sub-model. The constructor refuses
 * glacier grids, looks up the grids of other modules and reads the control-file section; only then
 * can it create two statistics and five registered grids, which need the names, codes and read
 * mode from that section. The values are read in sequence, so the order of the reads is the layout
 * of the section. Tracer inputs are linked in a separate call. A switch of 0 ends construction at
 * once, and the methods that flush or release test it again.
 */
#include "surface/silting_up.h"

#include <string_view>

#include "framework/fatal_error.h"
#include "framework/model_error.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/zone_table.h"
#include "surface/surface_zones.h"
#include "tables/multilayer_landuse_table.h"

namespace tavrin {

namespace {

constexpr std::string_view kUnitName = "siltingup";
constexpr int kStatisticDecimals = 4;
constexpr std::array<const char*, 2> kStatisticTitles = {"Silting_up_disposition_", "Direct_Discharge_Silting_Up"};
constexpr std::array<const char*, 5> kGridInternalNames = {"SiltingUpDisposition", "RainPause", "KineticEnergy",
                                                           "TimeSinceLastSoilTillage", "DirectRunoffSiltingUp"};

}  // namespace

siltingupclass::siltingupclass(DiagnosticLog* log, StatisticsTable& table, int capacity,
                               const SubModelSettings& settings)
    : teilmodellklasse(log, "SiltingUpModel", settings, 0, true) {
  if (switch_ == 0) return;
  if (log_ != nullptr) {
    *log_ << "file " << kUnitName << ", compiled at " << std::string_view(__DATE__) << ", "
          << std::string_view(__TIME__) << kEndEntry;
  }
  RefuseGlacierModel();
  const bool multilayer = multilayerLanduseTable_ != nullptr && multilayerLanduseTable_->size() > 1;
  // Entry 1 of the table is read, hence the size test above. At least one layer is kept, since
  // LookUpInputs sets the land-use and cover pointers only inside its loop over the layers.
  layerCount_ = multilayer ? std::max(1, (*multilayerLanduseTable_)[1].layerCount) : 1;
  LookUpInputs();
  ReadSection();
  controlFile_.Close();
  CreateStatistics(table, capacity);
  CreateGrids();
  SetInitialized(1);
}

void siltingupclass::RefuseGlacierModel() {
  if (FindGrid("GlacierizedCells") == 0 && FindGrid("GlacierCodes") == 0) return;
  FailWith(log_, error_code::kSiltingUpWithGlaciers,
           "FATAL: error: Silting-Up module cannot be used when glacier model is active. Remove grids for glacier "
           "codes and glaciated cell fractions from the grid list");
}

void siltingupclass::LookUpInputs() {
  elevation_ = (*gridRegistry_)[GridRegistry::kElevationModelRecord].grid;
  auto grid = [this](const std::string& name) { return (*gridRegistry_)[GetGridIndex(name)].grid; };
  // Each layer is looked up, but only the top land use and the bottom land use and cover are kept.
  // With one layer both tests hold at k = 1, so top and bottom are the same grid.
  for (int k = 1; k <= layerCount_; ++k) {
    const Matrix* landuse = grid("landuse" + std::to_string(k));
    const Matrix* cover = grid("vegetation_coverage_degree" + std::to_string(k));
    if (k == 1) landuseTop_ = landuse;
    if (k == layerCount_) {
      landuseBottom_ = landuse;
      coverBottom_ = cover;
    }
  }
  soilTypes_ = grid("soil_types");
  surfaceStorage_ = (*gridRegistry_)[GetGridIndex("SurfStorSiltingUp")].grid;
  arriving_ = (*gridRegistry_)[GetOneOfThreeGrids("throughfall0", "snowcover_outflow", "precipitation")].grid;
  // Without spin-up both pointers stay null, so code that uses them must check spinUp_ first.
  if (spinUp_ != 0) {
    hruGrid_ = grid("HydrologicResponseUnits");
    masterHruGrid_ = grid("MasterHydrologicResponseUnits");
  }
}

void siltingupclass::ReadSection() {
  std::string rest;
  int method = 0;
  if (controlFile_.Read(method) == 1) {
    methodAsRead_ = method;
    rest = controlFile_.ReadRestOfLine();
  } else {
    methodAsRead_ = 1;
  }
  // Numbers other than 2 and 3 fall back to the built-in parameters, while MethodAsRead() still
  // returns what was read: a 7 gives kBuiltIn and 7.
  method_ = methodAsRead_ == 2 ? Method::kReadParameters
                               : (methodAsRead_ == 3 ? Method::kExpressions : Method::kBuiltIn);
  ReadTwoValues(controlFile_, statisticNames_[0], statisticCodes_[0],
                "name of the statistics for silting disposition SDISP ", rest);
  ReadTwoValues(controlFile_, statisticNames_[1], statisticCodes_[1],
                "name of the statistics for direct runoff from silting up model (QDSU) ", rest);
  // The rows follow GridSlot, because g also indexes gridNames_ and writeCodes_, which CreateGrids
  // reads by slot.
  static constexpr std::array<std::array<const char*, 2>, 5> kGridLines = {{
      {"name of the silting-up-disposition-grid, ", "Writegrid for silting-up-disposition-grid, "},
      {"name of the RAINPAUSE-grid, ", "Writegrid for RAINPAUSE-grid, "},
      {"name of the EKIN-grid, ", "Writegrid for EKIN-grid, "},
      {"name of the TSBB-grid, ", "Writegrid for TSBB-grid, "},
      {"name of the QDSU-grid, ", "Writegrid for QDSU-grid, "},
  }};
  for (std::size_t g = 0; g < kGridLines.size(); ++g) {
    ReadValue(controlFile_, gridNames_[g], kGridLines[g][0], rest);
    ReadValue(controlFile_, writeCodes_[g], kGridLines[g][1], rest);
  }
  ReadZoneTable();
  ReadValue(controlFile_, readMode_, "read control parameter for storage grids for ", rest);
  // Only 1 asks for stored grids; a 2 leaves readMode_ at 2 and readStorageGrids_ at 0, and
  // CreateGrids then starts from zeros.
  readStorageGrids_ = readMode_ == 1 ? 1 : 0;
  ReadMethodLines();
}

void siltingupclass::ReadMethodLines() {
  std::string rest;
  if (method_ == Method::kReadParameters) {
    ReadValue(controlFile_, parameters_.a, "parameter A for method 2 (I_0) ", rest);
    ReadValue(controlFile_, parameters_.b, "parameter B for method 2 (I_inf) ", rest);
    ReadValue(controlFile_, parameters_.c, "parameter C for method 2 (I_inf) ", rest);
    ReadValue(controlFile_, parameters_.d, "parameter D for method 2 (I_inf) ", rest);
    ReadValue(controlFile_, parameters_.e, "parameter E for method 2 (C_v) ", rest);
    ReadValue(controlFile_, parameters_.f, "parameter F for method 2 (C_v) ", rest);
    ReadValue(controlFile_, parameters_.g, "parameter G for method 2 (C_v) ", rest);
    ReadValue(controlFile_, parameters_.h, "parameter H for method 2 (C_v) ", rest);
    // A is a capacity itself, and B and E are factors that set the sign of their relations. C, D,
    // F, G and H are exponents and may be negative; the default D is -0.64.
    RefuseNegativeParameter(parameters_.a, "parameter A for method 2 (I_0) ", "an infiltration capacity");
    RefuseNegativeParameter(parameters_.b, "parameter B for method 2 (I_inf) ", "an infiltration capacity");
    RefuseNegativeParameter(parameters_.e, "parameter E for method 2 (C_v) ", "the silting disposition");
    return;
  }
  if (method_ != Method::kExpressions) return;
  const std::string name = controlFileName_;
  switch (ReadExpressionBlock(controlFile_, statements_.all)) {
    case ExpressionBlockResult::kFound:
      break;
    case ExpressionBlockResult::kNoOpenBrace:
      FailWith(log_, error_code::kSiltingUpNoOpenBrace,
               "FATAL: error looking for opening bracket \"{\" after \"SiltingUpExpressions\" in control file \"",
               name, "\"");
    case ExpressionBlockResult::kNoCloseBrace:
      FailWith(log_, error_code::kSiltingUpNoCloseBrace,
               "FATAL: error looking for closing bracket \"}\" after \"SiltingUpExpressions\" in control file \"",
               name, "\"");
    case ExpressionBlockResult::kNotFound:
      FailWith(log_, error_code::kSiltingUpNoExpressions,
               "FATAL: no SiltingUpExpressios found (at least X, Y and Z must be initialized) in control file \"",
               name, "\"");
  }
  // For the statements X=5, Y=2, V=X+Y the index is 2. If none assigns V, the second group is
  // empty.
  statements_.secondGroupStart = FirstStatementAssigning(statements_.all, 'V');
  // prepared must match all index by index: Run executes the one and takes the text of a failed
  // statement from the other.
  statements_.prepared.clear();
  for (const std::string& statement : statements_.all) statements_.prepared.emplace_back(statement);
}

// A negative capacity lets more water run off than arrives, a negative
// disposition makes the capacity grow without bound with the rain energy.
void siltingupclass::RefuseNegativeParameter(double value, std::string_view label, std::string_view what) {
  // Zero passes; NaN fails the comparison and is refused like a negative number.
  if (value >= 0.0) return;
  FailWith(log_, error_code::kControlFile, "FATAL: error in control file, ", std::string(label), moduleName_, ": ",
           value, "; it scales ", std::string(what), ", which must not be negative");
}

void siltingupclass::CreateStatistics(StatisticsTable& table, int capacity) {
  std::span<const int> outputList(outputListCodes_);
  // Entry 0 is left out of the output list. The test is needed because subspan(1) on an empty span
  // is undefined.
  if (!outputList.empty()) outputList = outputList.subspan(1);
  for (std::size_t s = 0; s < statistics_.size(); ++s) {
    std::vector<ZoneEntry>& zones = statisticZones_[s];
    // Each statistic works on its own zeroed copy of the zones, so disposition and direct runoff
    // do not add into the same entries. The copy lives in a member because the statistic is given
    // only a span over it.
    zones = ZeroedZoneCopy(*zones_);
    statistics_[s] = std::make_unique<zonalstatistic>(log_, cellWeights_, nrows_, ncols_, std::span<ZoneEntry>(zones),
                                                      statisticCodes_[s], kStatisticDecimals, statisticNames_[s],
                                                      outputDirectory_, outputList);
    statistics_[s]->WriteHeader(kStatisticTitles[s], moduleName_, table, capacity);
  }
}

void siltingupclass::CreateGrids() {
  const int record = gridRegistry_->FirstFreeRecord();
  if (record >= GridRegistry::kLastRecord) {
    FailWith(log_, error_code::kNoFreeGrid, "FATAL: no free grid left, allowed number of grids is (contact the author)",
             GridRegistry::kLastRecord, "!");
  }
  for (int g = kDisposition; g <= kDirectRunoff; ++g) {
    const std::size_t i = static_cast<std::size_t>(g);
    Matrix& grid = grids_[i];
    // The first four grids carry over from step to step and can be resumed from stored grids;
    // direct runoff belongs to one step and starts at zero even with read mode 1.
    if (readMode_ == 1 && g != kDirectRunoff) {
      ReadStorageGrid(gridNames_[i], grid, kGridInternalNames[i]);
    } else {
      grid = NewZoneGrid(0.0);
    }
    // The registry is given the address of the member, so this object must stay in place until
    // ReleaseMemory releases the record. With a first free record of 20, direct runoff gets record
    // 24.
    RegisterGrid(record + g, gridNames_[i], &grid, nullptr, 1, kGridInternalNames[i], writeCodes_[i]);
    records_[i] = record + g;
  }
}

void siltingupclass::FlushStatistics() {
  if (switch_ == 0) return;
  for (auto& statistic : statistics_) {
    if (statistic != nullptr) statistic->WriteBuffer();
  }
  for (int t = 1; t <= tracerCount_; ++t) {
    if (Tracer(t).statistic != nullptr) Tracer(t).statistic->WriteBuffer();
  }
}

void siltingupclass::LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                                     int capacity) {
  teilmodellklasse::LinkTracerGrids(tracerCount, tracers, table, capacity);
  // Tracers count from 1, so the vector has one entry more than there are tracers and entry 0
  // stays null.
  tracerInput_.assign(static_cast<std::size_t>(tracerCount_) + 1, nullptr);
  for (int t = 1; t <= tracerCount_; ++t) {
    const std::string prefix = "concflux_tracer_" + std::to_string(t) + "_";
    const int index = GetOneOfFourGrids(prefix + "interception_model", prefix + "snow_model", prefix + "irrigation",
                                        prefix + "input");
    tracerInput_[static_cast<std::size_t>(t)] = (*gridRegistry_)[index].grid;
  }
}

void siltingupclass::ReleaseTracerArrays() {
  if (switch_ == 0) return;
  teilmodellklasse::ReleaseTracerArrays();
  tracerInput_.clear();
}

void siltingupclass::ReleaseMemory() {
  // released_ makes a second call skip this block, while the base class is called each time, also
  // for a module that is switched off.
  if (switch_ != 0 && !released_) {
    released_ = true;
    for (auto& statistic : statistics_) {
      if (statistic != nullptr) statistic->ReleaseMemory();
      statistic.reset();
    }
    for (int g : {kDisposition, kRainPause, kDirectRunoff, kKineticEnergy, kDaysSinceTillage}) {
      const std::size_t i = static_cast<std::size_t>(g);
      // The record is released before its matrix is freed, since the registry was given that
      // matrix's address. Record 0 means that the grid is not registered.
      if (records_[i] > 0) ReleaseGrid(records_[i]);
      records_[i] = 0;
      free_matrix(grids_[i]);
    }
  }
  teilmodellklasse::ReleaseMemory();
}

}  // namespace tavrin
