/*
 * Sets up, feeds and takes down the evapotranspiration sub-model: which inputs exist, where their
 * grids are, and the result grids and zonal statistics it owns. The constructor runs the set-up in
 * a fixed order, since each stage uses what the one before it stored. Setters and
 * ReadLakeParameters then add optional grids and lake values, FlushStatistics writes out the
 * statistics buffers, and ReleaseMemory gives everything owned back. The members share switch_: at
 * 0 the constructor stops early, and the setters and the flush do nothing.
 */
#include "surface/evapotranspiration.h"

#include <span>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/lake_section.h"
#include "framework/string_helpers.h"
#include "tables/multilayer_landuse_table.h"

namespace tavrin {

namespace {

constexpr char kModuleName[] = "evapotranspiration";
constexpr double kDailyMinutes = 1440.0;
constexpr double kSplitStepMinutes = 720.0;  // above: the night temperature is a grid of its own
constexpr int kDecimals = 5;
constexpr int kRadiationDecimals = 2;
constexpr double kInitialMeanSunshine = 0.5;

// The available inputs.
constexpr int kAirPressure = 1;
// Each input is one bit, so inputs_ can hold a combination: radiation and sunshine together are 4
// + 8 = 12.
constexpr int kLanduse = 2;
constexpr int kRadiation = 4;
constexpr int kSunshine = 8;
constexpr int kWind = 16;
// Under method 4 the humidity, vapour pressure and temperature bits stand for the 14 h grids.
constexpr int kHumidity = 32;
constexpr int kVaporPressure = 64;
constexpr int kTemperature = 128;

constexpr int kSingleGrids = 6;  // potential, real and snow evaporation, radiation, cloudiness, SSDTemp

std::string Numbered(const char* name, int k) { return name + std::to_string(k); }

}  // namespace

verdunstungsmodellklasse::verdunstungsmodellklasse(DiagnosticLog* log, StatisticsTable& statistics, int capacity,
                                                   const SubModelSettings& settings)
    : teilmodellklasse(log, kModuleName, settings, 0, true, StepSplit::kDayAndNight),
      statistics_(statistics),
      capacity_(capacity) {
  // Everything below looks up grids or copies zones, so without a registry or a zone grid the
  // sub-model switches itself off.
  if (gridRegistry_ == nullptr || zoneGrid_ == nullptr) switch_ = 0;
  if (switch_ == 0) return;
  if (log_ != nullptr) *log_ << "file etpetr, compiled at " << __DATE__ << ", " << __TIME__ << kEndEntry;
  // The layer count comes from entry 1 of the table, hence the test for more than one entry;
  // otherwise layers_ keeps the value it had.
  if (multilayerLanduseTable_ != nullptr && multilayerLanduseTable_->size() > 1) {
    layers_ = (*multilayerLanduseTable_)[1].layerCount;
  }
  // The section must be read first: the method it sets decides which inputs are looked for, and
  // the output names in it are needed when the own grids are registered.
  ReadSection();
  controlFile_.Close();
  // The bits come before the check and the lookup, which both rely on them.
  SetInputBits();
  CheckInputs();
  FindInputGrids();
  RegisterOwnGrids();
  // The diffuse share is a0, the part of the radiation ratio that remains at zero sunshine.
  constants_.diffuseShare = settings_.radiation[0];
  constants_.timeStepMinutes = timeStep_;
  // netRadiation_ is decided in SetInputBits, so it can be copied only after that call.
  constants_.netRadiationGiven = netRadiation_;
  coefficients_.radiation = settings_.radiation;
  coefficients_.sunshine = settings_.sunshine;
  coefficients_.sunshineThreshold = settings_.sunshineThreshold;
  sun_.timeStepMinutes = timeStep_;
}

// The record is not checked here. FindGrid results are compared with 0 before they come here,
// because 0 means that the grid was not found.
Matrix* verdunstungsmodellklasse::GridOf(int record) const { return (*gridRegistry_)[record].grid; }

// Probes with FindGrid, where a missing grid merely leaves its bit unset; CheckInputs then judges
// whether the combination is enough for the method.
void verdunstungsmodellklasse::SetInputBits() {
  const int method = settings_.method;
  if (method == 1) {
    if (FindGrid("air_pressure") != 0) inputs_ |= kAirPressure;
    if (FindGrid("landuse0") != 0) inputs_ |= kLanduse;
    if (FindGrid("wind_speed") != 0) inputs_ |= kWind;
    if (FindGrid("air_humidity") != 0) inputs_ |= kHumidity;
    if (FindGrid("vapor_pressure") != 0) inputs_ |= kVaporPressure;
  }
  if (method == 4) {
    if (FindGrid("air_humidity_14") != 0) inputs_ |= kHumidity;
    if (FindGrid("vapor_pressure_14") != 0) inputs_ |= kVaporPressure;
    // The other methods accept either temperature grid, and one bit covers both names.
    if (FindGrid("temperature_14") != 0) inputs_ |= kTemperature;
  } else if (FindGrid("corr_temperature") != 0 || FindGrid("temperature") != 0) {
    inputs_ |= kTemperature;
  }
  if (method == 1 || method == 3) {
    // Net radiation takes precedence: if both grids exist, the global radiation grid is not used.
    // Both set the same bit, and netRadiation_ alone tells them apart later.
    if (FindGrid("net_radiation") != 0) {
      netRadiation_ = true;
      inputs_ |= kRadiation;
    } else if (FindGrid("global_radiation") != 0) {
      inputs_ |= kRadiation;
    }
    if (FindGrid("sunshine_duration") != 0) inputs_ |= kSunshine;
  }
}

// Runs before FindInputGrids, so that a missing combination is reported as a whole and not as one
// absent grid. Temperature is not checked here, as FindInputGrids requests it for every method.
void verdunstungsmodellklasse::CheckInputs() {
  const int method = settings_.method;
  if ((method == 1 || method == 3) && !Has(kRadiation) && !Has(kSunshine)) {
    FailWith(log_, error_code::kEvapotranspirationInputs,
             "FATAL: --------------------------- ERROR ----------------------------------------\n",
             "Evapotranspiration requires at least one of the following entities\n",
             "erlative sunshine duration (SSD, in 1/1)  or global radiation  (RG, in Wh/m^2).\n",
             "or net radiation (RN, in Wh/m^2) (either RG or RN!)\n",
             "-------------------------------------------------------------------\n");
  }
  // One of the two is enough, since either describes the moisture of the air; methods 2 and 3 need
  // neither.
  if ((method == 1 || method == 4) && !Has(kHumidity) && !Has(kVaporPressure)) {
    FailWith(log_, error_code::kEvapotranspirationInputs,
             "FATAL: ---------------------------- ERROR ---------------------------------------\n",
             "Evapotranspiration requires at least one of the following entities\n",
             "vapor pressure (e, in mbar) or relative air humidity (RLF, in 1/1).\n",
             "-------------------------------------------------------------------\n");
  }
  // The sun's path is followed in at most 24 sub-intervals, one day's worth.
  const bool needsSubIntervals = (method == 1 || method == 3) && !(Has(kRadiation) && Has(kSunshine));
  // With both grids given, RadiationOfCell does not form the clear-sky sum, so longer steps are
  // allowed. A step of 2880 minutes with method 3 and sunshine alone fails, while exactly 1440
  // passes.
  if (needsSubIntervals && timeStep_ > kDailyMinutes) {
    FailWith(log_, error_code::kEvapotranspirationMethod,
             "FATAL: evapotranspiration: the clear-sky radiation of a time step of ", timeStep_,
             " minutes would need more than 24 sun sub-intervals; with method ", method,
             " and without both a radiation and a sunshine grid the time step must not exceed 1440 minutes");
  }
}

// Resolves names to grid pointers once. Grids the method requires are requested with GetGridIndex
// directly, while optional ones are requested only if their bit is set, so the pointers of absent
// inputs stay as they were.
void verdunstungsmodellklasse::FindInputGrids() {
  const int method = settings_.method;
  const bool penmanMonteith = method == 1;
  // There are only two candidate names outside method 4; the third argument repeats the second.
  const int temperature = method == 4 ? GetGridIndex("temperature_14")
                                      : GetOneOfThreeGrids("corr_temperature", "temperature", "temperature");
  temperature_ = GridOf(temperature);
  elevation_ = GridOf(GetGridIndex("[elevation_model]"));
  if (layers_ > 1) landuseEntry_ = GridOf(GetGridIndex("landuse"));
  // One entry more than there are layers, so that index k is layer k; entry 0 is not filled.
  layerInputs_.assign(static_cast<std::size_t>(layers_) + 1, LayerInputGrids{});
  for (int k = 1; k <= layers_; ++k) layerInputs_[static_cast<std::size_t>(k)].landuse = GridOf(GetGridIndex(Numbered("landuse", k)));
  if (penmanMonteith) {
    wind_ = GridOf(GetGridIndex("wind_speed"));
    for (int k = 1; k <= layers_; ++k) {
      LayerInputGrids& layer = layerInputs_[static_cast<std::size_t>(k)];
      layer.leafArea = GridOf(GetGridIndex(Numbered("leaf_area_index", k)));
      GetGridIndex(Numbered("root_depth", k));
      layer.cover = GridOf(GetGridIndex(Numbered("vegetation_coverage_degree", k)));
      layer.canopyResistance = GridOf(GetGridIndex(Numbered("SurfaceCanopyResistance", k)));
      layer.interceptionResistance = GridOf(GetGridIndex(Numbered("SurfaceIntercepResistance", k)));
      layer.roughness = GridOf(GetGridIndex(Numbered("RoughnessLength", k)));
    }
    soilResistance_ = GridOf(GetGridIndex("SurfaceEvaporationResistance"));
  }
  if (method == 1 || method == 3) albedo_ = GridOf(GetGridIndex("albedo"));
  // Up to and including 720 minutes the night temperature is the same grid as the day's, so code
  // that reads nightTemperature_ needs no case of its own. A daily step with method 1 requests the
  // separate grid.
  nightTemperature_ = penmanMonteith && timeStep_ > kSplitStepMinutes ? GridOf(GetGridIndex("temperature_night"))
                                                                      : temperature_;
  // The name must be the one SetInputBits found, which netRadiation_ records.
  if (Has(kRadiation)) radiation_ = GridOf(GetGridIndex(netRadiation_ ? "net_radiation" : "global_radiation"));
  if (Has(kSunshine)) sunshine_ = GridOf(GetGridIndex("sunshine_duration"));
  if (Has(kVaporPressure)) vaporPressure_ = GridOf(GetGridIndex(method == 4 ? "vapor_pressure_14" : "vapor_pressure"));
  if (Has(kHumidity)) humidity_ = GridOf(GetGridIndex(method == 4 ? "air_humidity_14" : "air_humidity"));
  if (Has(kAirPressure)) airPressure_ = GridOf(GetGridIndex("air_pressure"));
  // GlacierizedCells is preferred and ice_firn is the fallback; with neither, the model goes on
  // without setting glacier_.
  if (const int g = FindGrid("GlacierizedCells"); g != 0) {
    glacier_ = GridOf(g);
  } else if (const int ice = FindGrid("ice_firn"); ice != 0) {
    glacier_ = GridOf(ice);
  }
  if (spinUp_ != 0) {
    hruGrid_ = GridOf(GetGridIndex("HydrologicResponseUnits"));
    masterGrid_ = GridOf(GetGridIndex("MasterHydrologicResponseUnits"));
  }
}

// The tag becomes part of a statistics header: layer 1 under method 3 gives
// pot_transpiration1(WENDLING)_.
std::string verdunstungsmodellklasse::MethodTag() const {
  switch (settings_.method) {
    case 1: return "(Penman/Monteith)_";
    case 2: return "(HAMON)_";
    case 3: return "(WENDLING)_";
    case 4: return "(HAUDE)_";
    default: return "(unknown_method)_";
  }
}

// Creates a grid of the zone geometry, enters it under the given record and notes the record for
// the release. The caller chooses the record; kLastRecord itself is already refused.
void verdunstungsmodellklasse::RegisterOwnGrid(OwnedGrid& owned, int record, const std::string& fileName,
                                               const std::string& internalName, int writeCode, double initial) {
  if (record >= GridRegistry::kLastRecord) {
    FailWith(log_, error_code::kNoFreeGrid, "FATAL: no free grid left of ", GridRegistry::kLastRecord, "!\n");
  }
  owned.grid = NewZoneGrid(initial);
  // The registry receives the address of owned.grid, not the matrix itself, so the OwnedGrid must
  // not move while it is registered. That is why layerGrids_ gets its full size before the first
  // registration.
  modelobject::RegisterGrid(record, fileName, &owned.grid, nullptr, 1, internalName, writeCode);
  // A record above 0 marks the grid as registered; ReleaseMemory tests it.
  owned.record = record;
}

// Gives each statistic a zone table of its own, so that the values gathered for one result do not
// mix with another's. Table and writer sit in one heap object, which keeps the table in place when
// the pointer is handed on.
std::unique_ptr<verdunstungsmodellklasse::OwnedStatistic> verdunstungsmodellklasse::NewStatistic(
    const std::string& fileName, int code, int decimals, const std::string& first, const std::string& second) {
  auto statistic = std::make_unique<OwnedStatistic>();
  statistic->zones.assign(static_cast<std::size_t>(zones_->zoneCount) + 1, ZoneEntry{});
  // Bounded by both tables: zones without a source entry keep the defaults of ZoneEntry.
  for (std::size_t k = 0; k < statistic->zones.size() && k < zones_->entries.size(); ++k) {
    // Only the code and the two weights are taken over; any other field starts at its default, not
    // at the value in the shared table.
    statistic->zones[k].code = zones_->entries[k].code;
    statistic->zones[k].areaFraction = zones_->entries[k].areaFraction;
    statistic->zones[k].secondWeightSum = zones_->entries[k].secondWeightSum;
  }
  std::span<const int> outputList(outputListCodes_);
  // The writer gets a view of statistic->zones, so the vector must not be resized from here on.
  // The output list goes without its entry 0, {0, 3, 7} becoming {3, 7}; an empty list is passed
  // unchanged, because subspan(1) needs at least one element.
  statistic->writer = std::make_unique<zonalstatistic>(log_, cellWeights_, nrows_, ncols_,
                                                       std::span<ZoneEntry>(statistic->zones), code, decimals,
                                                       fileName, outputDirectory_,
                                                       outputList.empty() ? outputList : outputList.subspan(1));
  statistic->writer->WriteHeader(first, second, statistics_, capacity_);
  return statistic;
}

std::unique_ptr<verdunstungsmodellklasse::OwnedStatistic> verdunstungsmodellklasse::NewStatistic(
    const OutputNames& names, const std::string& fileName, int decimals, const std::string& first,
    const std::string& second) {
  return NewStatistic(fileName, names.statisticsCode, decimals, first, second);
}

// Lays the own grids out in consecutive records: three for each layer from 0 to layers_, then the
// six single grids. With first free record 40 and two layers, the layers take 40 to 48 and the
// single grids 49 to 54.
void verdunstungsmodellklasse::RegisterOwnGrids() {
  const EvapotranspirationSettings& s = settings_;
  layerGrids_.resize(static_cast<std::size_t>(layers_) + 1);
  // Asked once only; the records after it are counted up by hand and must be free as well.
  int record = gridRegistry_->FirstFreeRecord();
  for (int k = 0; k <= layers_; ++k) {
    LayerGrids& layer = layerGrids_[static_cast<std::size_t>(k)];
    // Layer k >= 1 carries "_Layer_<k>" in its file names.
    auto name = [k](const std::string& layer0) { return k == 0 ? layer0 : LayerFileName(layer0, k); };
    if (record >= GridRegistry::kLastRecord) {
      FailWith(log_, error_code::kNoFreeGrid, "FATAL: no free grid left", GridRegistry::kLastRecord);
    }
    RegisterOwnGrid(layer.potentialTranspiration, record, name(s.potentialTranspiration.grid),
                    Numbered("pot_transpiration", k), s.potentialTranspiration.writeCode, 0.0);
    layer.potentialTranspirationStatistic =
        NewStatistic(s.potentialTranspiration, name(s.potentialTranspiration.statistics), kDecimals,
                     Numbered("pot_transpiration", k) + MethodTag(), moduleName_);
    if (record + 1 >= GridRegistry::kLastRecord) {
      FailWith(log_, error_code::kNoFreeGrid, "FATAL: no free grid left of ", GridRegistry::kLastRecord, "!\n");
    }
    RegisterOwnGrid(layer.realTranspiration, record + 1, name(s.realTranspiration.grid),
                    Numbered("real_transpiration", k), s.realTranspiration.writeCode, 0.0);
    // Layer 0 is labelled as the total over all layers and evaporation parts, so its header
    // differs from the numbered ones.
    layer.realTranspirationStatistic = NewStatistic(
        s.realTranspiration, name(s.realTranspiration.statistics), kDecimals,
        k == 0 ? std::string("total_Evapotranspiration_as_sum_of_ETR1..n_EI1..n_EVAR_and_EVRS_")
               : Numbered("real_transpiration", k),
        moduleName_);
    if (record + 2 >= GridRegistry::kLastRecord) {
      FailWith(log_, error_code::kNoFreeGrid, "FATAL: no free ghrid left of ", GridRegistry::kLastRecord, "!\n");
    }
    RegisterOwnGrid(layer.potentialInterception, record + 2, name(s.potentialInterception.grid),
                    Numbered("potential_InterceptionEvap", k), s.potentialInterception.writeCode, 0.0);
    layer.potentialInterceptionStatistic =
        NewStatistic(s.potentialInterception, name(s.potentialInterception.statistics), kDecimals,
                     Numbered("potential_InterceptionEvap", k), moduleName_);
    // Must match the three registrations above, or the next layer would overwrite a record or
    // leave a gap.
    record += 3;
  }
  // Ties the count to the offsets 0 to 5 below; a further single grid needs the next offset and a
  // new count.
  static_assert(kSingleGrids == 6);
  RegisterOwnGrid(potentialEvaporation_, record, s.potentialEvaporation.grid, "potential_evaporation",
                  s.potentialEvaporation.writeCode, 0.0);
  RegisterOwnGrid(realEvaporation_, record + 1, s.realEvaporation.grid, "real_evaporation",
                  s.realEvaporation.writeCode, 0.0);
  RegisterOwnGrid(snowEvaporation_, record + 2, s.snowEvaporation.grid, "snow_evaporation",
                  s.snowEvaporation.writeCode, 0.0);
  // This grid, cloudiness and SSDTemp have fixed file names and write code 0 instead of values
  // from the settings.
  RegisterOwnGrid(correctedRadiation_, record + 3, "correctedradiation", "AspectCorrectedGlobalRadiation", 0, 0.0);
  RegisterOwnGrid(cloudiness_, record + 4, "cloudiness", "cloudiness", 0, 0.0);
  // Starts at 0.5 and not at 0, because a night step takes its sunshine from the mean: a run that
  // begins at night then has a usable value.
  RegisterOwnGrid(meanSunshine_, record + 5, "SSDTemp", "SSDTemp", 0, kInitialMeanSunshine);
  potentialEvaporationStatistic_ = NewStatistic(s.potentialEvaporation, s.potentialEvaporation.statistics, kDecimals,
                                                "potential_evaporation", std::string());
  realEvaporationStatistic_ =
      NewStatistic(s.realEvaporation, s.realEvaporation.statistics, kDecimals, "real_evaporation", std::string());
  snowEvaporationStatistic_ =
      NewStatistic(s.snowEvaporation, s.snowEvaporation.statistics, kDecimals, "snow_evaporation", std::string());
  correctedRadiationStatistic_ =
      NewStatistic(s.correctedRadiationStatistics, s.correctedRadiationStatisticsCode, kRadiationDecimals,
                   "Global_Radiation_corrected_by_Exposition_", moduleName_);
  cloudinessStatistic_ = NewStatistic(s.cloudinessStatistics, s.cloudinessStatisticsCode, kRadiationDecimals,
                                      "cloudiness", moduleName_);
}

// The grid stays the property of the caller: ReleaseMemory frees only the OwnedGrid members. The
// same holds for the snow storage below.
void verdunstungsmodellklasse::SetRadiationCorrectionGrid(Matrix* grid) {
  if (switch_ != 0) radiationCorrection_ = grid;
}

void verdunstungsmodellklasse::SetSolidSnowStorage(Matrix* grid) {
  if (switch_ != 0) solidSnowStorage_ = grid;
}

// Takes over the lake settings and finds the grids they need. It leaves early if the section
// reports no lake grid, in which case the lake members and the roughness in constants_ stay
// unchanged.
void verdunstungsmodellklasse::ReadLakeParameters(const std::string& sectionName) {
  if (gridRegistry_ == nullptr) return;
  LakeSectionLines lines;
  lines.valuesAfterSwitch = 3;
  lines.infoEndsWithNewline = true;
  const LakeSection lake = ReadLakeSection(sectionName, lines);
  if (!lake.lakeGrid) return;
  lakeSwitch_ = lake.lakeSwitch;
  if (lakeSwitch_ != 0) {
    lakeInitialization_ = lake.method;
    openWaterAlbedo_ = lake.openWaterAlbedo;
    openWaterRoughness_ = lake.openWaterRoughness;
    lakeCodes_ = GridOf(GetGridIndex("lake_codes"));
    // ponding_storage is preferred and ponding_storage_top is the fallback; an active lake model
    // with neither is an error.
    if (const int pond = FindGrid("ponding_storage"); pond != 0) {
      ponding_ = GridOf(pond);
    } else if (const int top = FindGrid("ponding_storage_top"); top != 0) {
      ponding_ = GridOf(top);
    } else {
      FailWith(log_, error_code::kFileOpen, "FATAL: \n=======================================\n",
               "!!!! ERROR !!!! \n\n", "\nLAKE-grid was found, but no POND-Grid. For using lakes,",
               "\nboth grids as well as the MAXPOND grid must be present.",
               "\n\n=======================================\n");
    }
    // Checked only with the lake switch on, so a section that turns lakes off may hold another
    // method value.
    if (lakeInitialization_ != 1 && lakeInitialization_ != 2) {
      FailWith(log_, error_code::kLakeInitialization, "FATAL: \n=======================================\n",
               "!!!! ERROR !!!! \n\n ", "Error in initialization method for ", sectionName, ".\n",
               "Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN).\n",
               "In either case, theta_soil will be set to saturated, if the cell is marked as lake and POND is > 0.",
               "\n\n=======================================\n");
    }
  }
  // The constructor has already filled constants_, so the roughness has to be copied again here.
  // With the lake switch at 0 this passes on the value openWaterRoughness_ already had.
  constants_.openWaterRoughness = openWaterRoughness_;
}

void verdunstungsmodellklasse::FlushStatistics() {
  if (switch_ == 0) return;
  // A statistic that was not created, or that has no writer, is skipped.
  auto flush = [](const std::unique_ptr<OwnedStatistic>& statistic) {
    if (statistic != nullptr && statistic->writer != nullptr) statistic->writer->WriteBuffer();
  };
  for (const LayerGrids& layer : layerGrids_) {
    flush(layer.potentialTranspirationStatistic);
    flush(layer.potentialInterceptionStatistic);
    flush(layer.realTranspirationStatistic);
  }
  flush(correctedRadiationStatistic_);
  flush(cloudinessStatistic_);
  flush(realEvaporationStatistic_);
  flush(potentialEvaporationStatistic_);
  flush(snowEvaporationStatistic_);
}

// May be called repeatedly: the first call sets switch_ to 0, and later ones run only the base
// class release.
void verdunstungsmodellklasse::ReleaseMemory() {
  if (switch_ != 0 && gridRegistry_ != nullptr) {
    auto release = [](std::unique_ptr<OwnedStatistic>& statistic) {
      // The writer is released while its zone table still exists; the reset then destroys both.
      if (statistic != nullptr && statistic->writer != nullptr) statistic->writer->ReleaseMemory();
      statistic.reset();
    };
    auto releaseGrid = [this](OwnedGrid& owned) {
      // The record is given back before the matrix is freed, so that the registry does not refer
      // to freed memory in between.
      if (owned.record > 0) ReleaseGrid(owned.record);
      owned.record = 0;
      free_matrix(owned.grid);
    };
    for (LayerGrids& layer : layerGrids_) {
      release(layer.potentialTranspirationStatistic);
      release(layer.realTranspirationStatistic);
      release(layer.potentialInterceptionStatistic);
      releaseGrid(layer.potentialTranspiration);
      releaseGrid(layer.realTranspiration);
      releaseGrid(layer.potentialInterception);
    }
    // Cleared only after the loop, since the registered addresses point into these elements.
    layerGrids_.clear();
    for (auto* statistic : {&potentialEvaporationStatistic_, &realEvaporationStatistic_, &snowEvaporationStatistic_,
                            &correctedRadiationStatistic_, &cloudinessStatistic_}) {
      release(*statistic);
    }
    for (OwnedGrid* grid : {&potentialEvaporation_, &realEvaporation_, &snowEvaporation_, &correctedRadiation_,
                            &cloudiness_, &meanSunshine_}) {
      releaseGrid(*grid);
    }
    switch_ = 0;
  }
  // Runs in either case, so a switched-off sub-model also releases what the base class holds.
  teilmodellklasse::ReleaseMemory();
}

}  // namespace tavrin
