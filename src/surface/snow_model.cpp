/*
 * Sets up the snow cover model for a run: it reads the section, finds the grids of other modules,
 * creates its own grids and statistics, and serves a few calls from outside. The constructor
 * drives nearly all of this, and the method number from the section decides which grids and
 * statistics exist. Grids are shared through the registry: inputs are looked up by name and kept
 * as pointers in in_, own grids are entered by pointer. With switch_ at 0 the model is inactive,
 * and SetQg, SetRadiationCorrectionGrid and ReadLakeParameters return without effect. SetQg
 * follows construction, hands over the runoff arrays and sets ready_ to 1.
 */
#include "surface/snow_model.h"

#include <string>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/lake_section.h"
#include "framework/parallel_rows.h"
#include "surface/elevation_order.h"
#include "surface/snow_methods.h"
#include "surface/surface_zones.h"
#include "tables/multilayer_landuse_table.h"

namespace tavrin {

namespace {
constexpr char kModuleName[] = "snow_model";
constexpr int kStatisticDecimals = 3;
constexpr int kOutflowDecimals = 4;
constexpr double kLongStepMinutes = 720.0;  // above: a night and a day part
constexpr int kFillInsideDomain = 1;
constexpr int kNoFill = 0;
}  // namespace

// The order of the calls matters. ReadSection must come first because the method number steers the
// statistics and grids, and the input grids must be found before the own ones, since the
// deposition factor is computed from the slope grid.
schneemodellklasse::schneemodellklasse(DiagnosticLog* log, StatisticsTable& statistics, int capacity,
                                       const SubModelSettings& settings)
    : teilmodellklasse(log, kModuleName, settings, 1, true) {
  // Without a registry or zone grid the model switches itself off, so later calls that test
  // switch_ treat it like one disabled in its section.
  if (switch_ == 0 || gridRegistry_ == nullptr || zoneGrid_ == nullptr) {
    switch_ = 0;
    return;
  }
  if (log_ != nullptr) *log_ << "file snowmod, compiled at " << __DATE__ << ", " << __TIME__ << kEndEntry;
  in_.elevation = (*gridRegistry_)[GridRegistry::kElevationModelRecord].grid;
  RankZones(soilZoneGrid_, soilZones_);
  // Entry 1 of the table sets the number of land-use layers, so the table needs at least two
  // entries. Otherwise landuseLayers_ keeps its default of 1.
  if (multilayerLanduseTable_ != nullptr && multilayerLanduseTable_->size() > 1) {
    landuseLayers_ = (*multilayerLanduseTable_)[1].layerCount;
  }
  ReadSection();
  // Closed before the glacier and permafrost set-up, which read sections of their own and reopen
  // the control file.
  controlFile_.Close();
  CreateStatistics(statistics, capacity);
  rmfSine_ = snow::SineBetween(settings_.RMFMIN, settings_.RMFMAX);
  // One of the two grids is enough to bring in the glacier model. This runs before the own grids
  // are registered, because glacier_ then decides whether the glacier grids follow.
  if (FindGrid("ice_firn") != 0 || FindGrid("GlacierizedCells") != 0) SetUpGlacierModel(statistics, capacity);
  parameters_.timeStep = timeStep_;
  parameters_.nodata = nodata_;
  // An unknown method only earns a warning and the run goes on. A number above 14 still counts as
  // extended in HasExtendedGrids, so it gets the temperature and slide grids too.
  if (!snow::IsKnownMethod(parameters_.method) && log_ != nullptr) {
    *log_ << "WARNING: snow_model: method " << parameters_.method
          << " is none of the methods 1 to 14; it melts no snow" << kEndEntry;
  }
  FindInputGrids();
  if (snow::HasExtendedGrids(parameters_.method)) FindExtendedGrids();
  RegisterOwnGrids();
  if (glacier_) {
    RegisterGlacierGrids();
    SetUpGlacierList();
  }
  if (FindGrid("ThawCoeffPermaFrost") != 0 && FindGrid("PermafrostThawDepth") != 0) {
    SetUpPermafrost(statistics, capacity);
  }
  ReconcileThresholds();
  MakeSlidePlan();
  ready_ = 0;
  // Only a spin-up run needs the response units and their masters, so other runs may leave these
  // grids out.
  if (spinUp_ != 0) {
    in_.hruUnits = Grid("HydrologicResponseUnits");
    in_.hruMasters = Grid("MasterHydrologicResponseUnits");
  }
}

schneemodellklasse::~schneemodellklasse() = default;

// For grids the model cannot do without. Optional ones go through FindGrid, where record 0 means
// not registered.
Matrix* schneemodellklasse::Grid(std::string_view name) { return (*gridRegistry_)[GetGridIndex(name)].grid; }

void schneemodellklasse::CreateStatistics(StatisticsTable& table, int capacity) {
  struct Title {
    Statistic which;
    const char* title;
    int decimals;
  };
  // The rows stand in the order of the Statistic values, because the loop below takes the first
  // count rows. A new row must keep that order and stay ahead of kStorageWithoutGlaciers, which
  // serves as the array size.
  static constexpr std::array<Title, kStorageWithoutGlaciers> kTitles = {{
      {kOutflow, "snow_melt_(effective_outflow_from_snow_cover)___", kOutflowDecimals},
      {kMeltOnly, "snow_melt_only(effective_outflow_from_snow_cover)___", kOutflowDecimals},
      {kStorage, "snow_storage_in_mm___", kStatisticDecimals},
      {kSnowDays, "snow_days____", kStatisticDecimals},
      {kSnowAge, "snow_age____", kStatisticDecimals},
      {kSnowfall, "p_snow____", kStatisticDecimals},
      {kRain, "p_rain____", kStatisticDecimals},
      {kAlbedo, "albedo____", kStatisticDecimals},
      {kSnowTemperature, "snowtemp____", kStatisticDecimals},
      {kSurfaceTemperature, "surftemp____", kStatisticDecimals},
      {kInputMass, "input_mass____", kStatisticDecimals},
      {kMobileMass, "mobile_mass____", kStatisticDecimals},
      {kDeposition, "deposition____", kStatisticDecimals},
  }};
  // The enum values double as counts: kSnowTemperature is 8, so methods up to 4 get the eight
  // statistics from outflow to albedo, and methods above 4 get all 13 of the table.
  const int count = snow::HasExtendedGrids(parameters_.method) ? kStorageWithoutGlaciers : kSnowTemperature;
  for (int k = 0; k < count; ++k) {
    const Title& t = kTitles[static_cast<std::size_t>(k)];
    CreateStatistic(t.which, t.title, t.decimals, *zones_, table, capacity);
  }
}

void schneemodellklasse::CreateStatistic(Statistic which, const char* title, int decimals, const ZoneTable& zones,
                                         StatisticsTable& table, int capacity) {
  std::span<const int> outputList(outputListCodes_);
  OwnStatistic& s = statistics_[which];
  // The writer below receives a span over this vector, so the vector has to be filled first and
  // must not be resized while the writer is in use.
  s.zones = ZeroedZoneCopy(zones);
  // Element 0 of the output list is not passed on. An empty list goes through as it is, because
  // subspan(1) on an empty span is undefined.
  s.writer = std::make_unique<zonalstatistic>(log_, cellWeights_, nrows_, ncols_, std::span<ZoneEntry>(s.zones),
                                              s.output.writeCode, decimals, s.output.fileName, outputDirectory_,
                                              outputList.empty() ? outputList : outputList.subspan(1));
  s.writer->WriteHeader(title, moduleName_, table, capacity);
}

void schneemodellklasse::FindInputGrids() {
  in_.albedo = Grid("albedo");
  if (const int record = FindGrid("snow_evaporation"); record != 0) in_.snowEvaporation = (*gridRegistry_)[record].grid;
  // One element more than there are layers, so that layer k sits at index k and element 0 stays
  // null. With two layers the vector has three elements, filled from "landuse1" and "landuse2".
  in_.landuse.assign(static_cast<std::size_t>(landuseLayers_) + 1, nullptr);
  for (int k = 1; k <= landuseLayers_; ++k) in_.landuse[static_cast<std::size_t>(k)] = Grid("landuse" + std::to_string(k));
  if (parameters_.method == 4) in_.vaporPressure = Grid("vapor_pressure");
  if (parameters_.method >= 2) in_.windSpeed = Grid("wind_speed");
  in_.temperature = (*gridRegistry_)[GetOneOfThreeGrids("corr_temperature", "temperature", "temperature_14")].grid;
  in_.precipitation = Grid("precipitation");
  // A step of 1440 minutes needs a night temperature grid of its own. At 720 minutes or less both
  // pointers name the same grid, so code reading the night temperature needs no null test.
  in_.nightTemperature = timeStep_ > kLongStepMinutes ? Grid("temperature_night") : in_.temperature;
}

void schneemodellklasse::FindExtendedGrids() {
  // Grid names count from 1 and the array from 0: "slidefraction1" goes to element 0,
  // "slidefraction4" to element 3.
  for (int k = 0; k < 4; ++k) {
    in_.slideFractions[static_cast<std::size_t>(k)] = Grid("slidefraction" + std::to_string(k + 1));
  }
  in_.depositionIndex = Grid("deposition_index");
  in_.slopeAngle = Grid("slope_angle");
  in_.cloudiness = Grid("cloudiness");
  in_.airHumidity = Grid("air_humidity");
  in_.globalRadiation = Grid("AspectCorrectedGlobalRadiation");
  if (const int record = FindGrid("surfacetemperature"); record != 0) {
    in_.surfaceTemperature = (*gridRegistry_)[record].grid;
  }
}

// Builds a 1-based grid with one value for cells of the zone grid and another for nodata cells.
// The rows can run in parallel because each writes only its own cells.
Matrix schneemodellklasse::DomainGrid(double inside, double outside) {
  Matrix grid = matrix(1, nrows_, 1, ncols_);
  const Matrix& zones = *zoneGrid_;
  ForEachRowInParallel(1, nrows_, [&](int i) {
    for (int j = 1; j <= ncols_; ++j) grid[i][j] = zones[i][j] == nodata_ ? outside : inside;
  }, RowWork::kLight);
  return grid;
}

int schneemodellklasse::FreeRecord() const {
  const int record = gridRegistry_->FirstFreeRecord();
  // A result equal to kLastRecord already counts as full, so that record is never handed out here.
  if (record >= GridRegistry::kLastRecord) {
    FailWith(log_, error_code::kNoFreeGrid,
             "FATAL: no free grid left. Please contact the author to set the number of available grids to a larger "
             "number ",
             GridRegistry::kLastRecord);
  }
  return record;
}

void schneemodellklasse::RegisterGrid(OwnGrid& own, const GridOutput& output, const char* internalName,
                                      bool readFromFile, int fillMode, double initial) {
  // Taken before the grid is allocated or read, so a full registry ends the run first. The number
  // is free only until the next registration and must be used at once.
  const int record = FreeRecord();
  if (readFromFile) {
    own.grid = matrix(1, nrows_, 1, ncols_);
    ReadGrid(output.fileName, own.grid, fillMode, false, true, 0.0, true);
  } else {
    own.grid = DomainGrid(initial, nodata_);
  }
  // The registry gets the address of own.grid, so the OwnGrid must stay where it is as long as
  // others may look the grid up.
  modelobject::RegisterGrid(record, output.fileName, &own.grid, nullptr, 1, internalName, output.writeCode);
  own.record = record;
}

// Each grid takes the first free record, so the order of the calls fixes the record numbers. With
// the read switch at 1 the storages, day count, age and temperatures come from files, while the
// step fluxes start at 0 in either case.
void schneemodellklasse::RegisterOwnGrids() {
  const bool read = readStorageGrids_ == 1;
  RegisterGrid(solid_, solidOut_, "snowstorage_solid", read, kFillInsideDomain, 0.0);
  RegisterGrid(liquid_, liquidOut_, "snowstorage_liquid", read, kFillInsideDomain, 0.0);
  RegisterGrid(total_, totalOut_, "snow_storage_total", read, kFillInsideDomain, 0.0);
  // Waits until all three storages have been read, and comes before anything else is built on
  // them.
  if (read) CheckReadSnowStorages();
  RegisterGrid(daysSnow_, daysOut_, "days_snow", read, kFillInsideDomain, 0.0);
  RegisterGrid(snowAge_, ageOut_, "snow_age", read, kFillInsideDomain, 0.0);
  const bool extended = snow::HasExtendedGrids(parameters_.method);
  if (extended) {
    RegisterGrid(snowTemp_, snowTempOut_, "snowtemp", read, kNoFill, nodata_);
    RegisterGrid(surfTemp_, surfTempOut_, "surftemp", read, kNoFill, nodata_);
    CreateMaxDeposition();
    CreateElevationOrder();
    RegisterGrid(inputMass_, inputMassOut_, "input_mass", false, kNoFill, 0.0);
    RegisterGrid(mobileMass_, mobileMassOut_, "mobile_mass", false, kNoFill, 0.0);
    RegisterGrid(deposition_, depositionOut_, "deposition", false, kNoFill, 0.0);
  }
  RegisterGrid(snowFraction_, snowOut_, "snow_fraction", false, kNoFill, 0.0);
  RegisterGrid(rainFraction_, rainOut_, "rain_fraction", false, kNoFill, 0.0);
  RegisterGrid(outflow_, outflowOut_, "snowcover_outflow", false, kNoFill, 0.0);
  RegisterGrid(meltOnly_, meltOut_, "melt_from_snowcover", false, kNoFill, 0.0);
  if (in_.snowEvaporation == nullptr) evaporationScratch_ = DomainGrid(0.0, nodata_);
}

// Maximum deposition factor (1 - s / maxDepositionSlope); with a
// maxDepositionSlope of 0 only flat cells take the factor, the others 0.
void schneemodellklasse::CreateMaxDeposition() {
  // A grid supplied under this name takes precedence and is borrowed. maxDeposition_ then stays
  // unregistered with record 0, so readers must go through in_.maxDeposition.
  if (const int record = FindGrid("max_deposition"); record != 0) {
    in_.maxDeposition = (*gridRegistry_)[record].grid;
    return;
  }
  RegisterGrid(maxDeposition_, GridOutput{}, "max_deposition", false, kNoFill, 0.0);
  const Matrix& zones = *zoneGrid_;
  const Matrix& slope = *in_.slopeAngle;
  const double factor = settings_.maxDepositionFactor;
  const double limit = settings_.maxDepositionSlope;
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) {
      // Cells outside the domain keep the nodata value that RegisterGrid gave them.
      if (zones[i][j] == nodata_) continue;
      const double s = slope[i][j];
      if (limit > 0.0) {
        // Falls linearly with slope. With factor 1 and limit 55, a flat cell gets 1, a slope of
        // 27.5 gets 0.5 and a slope of 55 gets 0.
        maxDeposition_.grid[i][j] = factor * (1.0 - s / limit);
      } else {
        maxDeposition_.grid[i][j] = s == 0.0 ? factor : 0.0;
      }
    }
  }
  in_.maxDeposition = &maxDeposition_.grid;
}

// Keeps the order as two registered grids, one for the row and one for the column of the cells. It
// needs the elevation grid that the constructor has already fetched.
void schneemodellklasse::CreateElevationOrder() {
  RegisterGrid(orderRow_, GridOutput{}, "elev_order_row", false, kNoFill, 0.0);
  RegisterGrid(orderColumn_, GridOutput{}, "elev_order_col", false, kNoFill, 0.0);
  snow::BuildElevationOrder(
      snow::ElevationOrderInput{zoneGrid_, in_.elevation, &rowSpans_, nrows_, ncols_, nodata_}, orderRow_.grid,
      orderColumn_.grid);
}

void schneemodellklasse::SetRadiationCorrectionGrid(Matrix* grid) {
  if (switch_ != 0) in_.radiationCorrection = grid;
}

// Hands out the model's own grid, not a copy, so a caller's changes alter the solid storage
// itself.
Matrix* schneemodellklasse::GetSolidSnowStorage() { return switch_ != 0 ? &solid_.grid : nullptr; }

void schneemodellklasse::SetQg(RunoffArrays* runoff) {
  if (switch_ == 0) return;
  runoff_ = runoff;
  ready_ = 1;
}

double schneemodellklasse::SeasonalRMF(int day, int month) const { return snow::SeasonalFactor(rmfSine_, day, month); }
// Without a glacier model the radiation coefficients of ice and of snow on glaciers are 0.
double schneemodellklasse::SeasonalAice(int day, int month) const {
  return snow::SeasonalFactor(glacier_ ? glacier_->aiceSine : snow::SeasonalSine{}, day, month);
}
double schneemodellklasse::SeasonalAsnow(int day, int month) const {
  return snow::SeasonalFactor(glacier_ ? glacier_->asnowSine : snow::SeasonalSine{}, day, month);
}
double schneemodellklasse::SaturationVaporPressureIce(double temperature) const {
  return snow::SaturationVaporPressureIce(temperature);
}

void schneemodellklasse::ReadLakeParameters(const std::string& section) {
  if (switch_ == 0) return;
  const LakeSection lake = ReadLakeSection(section, LakeSectionLines{});
  // Without a lake grid in the section lakeSwitch_ is left as it was, and no ponding grid is
  // required.
  if (!lake.lakeGrid) return;
  lakeSwitch_ = lake.lakeSwitch;
  if (lakeSwitch_ != 0) {
    in_.lakeCodes = Grid("lake_codes");
    // Either name will do, with "ponding_storage" preferred when both are registered. Record 0
    // after both tries means that neither exists, which ends the run.
    const int ponding = FindGrid("ponding_storage") != 0 ? FindGrid("ponding_storage") : FindGrid("ponding_storage_top");
    if (ponding == 0) {
      FailWith(log_, error_code::kFileOpen, "FATAL: \n\n=======================================\n",
               "!!!! ERROR !!!! \n\n", "\nLAKE-grid was found, but no POND-Grid. For using lakes,",
               "\nboth grids as well as the MAXPOND grid must be present.",
               "\n\n=======================================\n");
    }
    in_.ponding = (*gridRegistry_)[ponding].grid;
  }
}

}  // namespace tavrin
