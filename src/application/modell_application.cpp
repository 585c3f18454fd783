/*
 * Builds one model run in stages, each relying on what earlier ones left in members. The control
 * file is read into export_ and settings_, which the module constructors take together with the
 * shared statistics table. Modules that supply grids or zones are built before those that receive
 * them. Once they exist, their runoff arrays, exchange records and withdrawal tables are passed
 * between them by setters, so the order of calls is part of the contract. A ModelError in a stage
 * leaves the remaining stages undone.
 */
#include "application/modell_application.h"

#include <new>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/lake_section.h"
#include "framework/run_signals.h"

namespace tavrin {

namespace {

// Compared with whole arguments, so "-dumpmode=1" would not switch the mode on.
constexpr std::string_view kDumpModeOption = "-dumpmode";
constexpr char kIrrigationAmounts[] = "irrigation_amounts";

}  // namespace

void ModellApplication::init(DiagnosticLog& log, int argc, char** argv, int position) {
  // Set before anything else, because the stages and the catch block below write through log_.
  log_ = &log;
  try {
    Initialise(argc, argv, position);
  } catch (const ModelError&) {
    *log_ << "FATAL: exceptions in ModellApplication::init() caught!" << kEndEntry;
    // Rethrown unchanged so the caller still gets the original error; exceptions of other types
    // pass through without this log entry.
    throw;
  }
}

void ModellApplication::Initialise(int argc, char** argv, int position) {
  *log_ << "file modapqx.cpp, compiled at " << std::string_view(__DATE__) << ", " << std::string_view(__TIME__)
        << kEndEntry;
  // position must index a real argument after the program name: with argc 3, positions 1 and 2
  // pass, while 0 and 3 end in the usage message.
  if (argc < 2 || position < 1 || position >= argc) {
    FailWith(log_, error_code::kUsage,
             "FATAL: \nusage: tavrinrx<32|64> <1.cntrl-file> [<2.cntrl-file> ... [n.cntrl-file]] "
             "[-diagfile:<diagnostics_file> [-diaglevel:<FATAL|ERROR|WARNING|INFO|DEBUG>]] [-dumpmode]\n");
  }
  controlFileName_ = argv[position];
  try {
    registry_ = std::make_unique<GridRegistry>();
  } catch (const std::bad_alloc&) {
    // Only the registry's allocation is turned into this error code; a bad_alloc from a later
    // stage leaves init as it is.
    FailWith(log_, error_code::kMatrixAllocation, "FATAL: kein Speicher mehr fuer memory-grids (1) ");
  }
  statistics_ = std::make_unique<StatisticsTable>();

  // Comes first among the stages because it fills export_, settings_, partition_ and spinUp_, from
  // which the later stages are built.
  BuildConfiguration();
  EndRunIfInterrupted(log_);
  BuildInterpolators();
  EndRunIfInterrupted(log_);

  // Needs the spin-up result and settings of BuildConfiguration, and must exist before the soil
  // stage, where TracerRecords reads the records from it.
  tracerConfiguration_ = std::make_unique<tracer_ini_class>(
      log_, export_.controlFileName, 0, tracerCount_, tracers_, settings_.writeAsciiGrids, settings_.writeDoubleGrids,
      settings_.initialStateDirectory, settings_.defaultOutputDirectory, &partition_, spinUp_.spinUp, &hrus_);
  tracerConfiguration_->SetInitialized(1);

  BuildMeteoModules();
  EndRunIfInterrupted(log_);
  BuildSurfaceModules();
  EndRunIfInterrupted(log_);
  // Read once and handed to the soil, surface routing, groundwater, evapotranspiration and point
  // output, so that they all work with the same number of substeps.
  const int subSteps = configuration_->ReadSubstepCount();
  BuildSoilAndRoutingModules(argc, argv, subSteps);
  EndRunIfInterrupted(log_);
  // The two hand-over stages need every module to exist, since they dereference the pointers
  // without a null check. Runoff goes first, so routing has its arrays before its storage content
  // is read.
  HandOverRunoff();
  WireRoutingAndIrrigation();

  // Built after the modules have been wired; the search for the exchange entity then sees the
  // table after every holder of it has been constructed.
  pointOutput_ = std::make_unique<SpecialOutputClass>(log_, *statistics_, kStatisticsCapacity, settings_, subSteps);
  configuration_->FindExchangeEntity(*statistics_, kStatisticsCapacity);

  *log_ << "end of initialization reached..." << kEndEntry;
  // Reached only if no stage threw, so a failed init does not mark the run as ready.
  ready_ = 1;
}

std::unique_ptr<defaultini> ModellApplication::CreateConfiguration(const std::string& controlFileName,
                                                                   StatisticsTable& statistics,
                                                                   GridRegistry& registry) {
  return std::make_unique<defaultini>(log_, controlFileName, &statistics, kStatisticsCapacity, kModelVariant, registry);
}

void ModellApplication::BuildConfiguration() {
  configuration_ = CreateConfiguration(controlFileName_, *statistics_, *registry_);
  bool done = false;
  while (!done) {
    // done is passed by reference and ends the loop once InitStep sets it; the interrupt test
    // between the steps lets a long read be stopped.
    configuration_->InitStep(done);
    EndRunIfInterrupted(log_);
  }
  configuration_->CreateGridStatistics();
  // Taken after the step loop and the grid statistics, so export_ reflects the configuration once
  // it has been read completely.
  export_ = configuration_->ExportSettings();
  configuration_->SetInitialized(1);

  configuration_->CreateMPIRegions(partition_);
  spinUp_ = configuration_->SpinUp(hrus_);
  // Stays last because SettingsFromExport copies spinUp_.spinUp by value; called earlier, it would
  // hand the modules the default spin-up setting.
  settings_ = SettingsFromExport();
}

// Gathers what the sub-models share into one object. Plain values and strings are copied, but
// zones, registry, partition tables and units are passed as pointers, so their owners must outlive
// each module that keeps them. Optional strings and lists are copied only when their pointer is
// set; otherwise the defaults of SubModelSettings remain.
SubModelSettings ModellApplication::SettingsFromExport() const {
  SubModelSettings s;
  s.latitude = export_.latitude;
  s.longitude = export_.longitude;
  s.referenceMeridian = export_.referenceMeridian;
  s.timeShift = export_.timeShift;
  s.logInterval = export_.outputInterval;
  s.minToIntEnd = export_.minToIntEnd;
  s.xllcorner = export_.xllcorner;
  s.yllcorner = export_.yllcorner;
  s.cellsize = export_.cellsize;
  s.nodata = export_.nodata;
  s.ncols = export_.ncols;
  s.nrows = export_.nrows;
  s.controlFileName = export_.controlFileName;
  s.outputListCount = export_.outputListCount;
  if (export_.outputList != nullptr) s.outputListCodes = *export_.outputList;
  s.registry = registry_.get();
  s.zones = export_.zones;
  if (export_.zones != nullptr) s.rowSpans = &export_.zones->rowSpans;
  s.endDate = ModelDate{export_.endHour, export_.endDay, export_.endMonth, export_.endYear};
  s.landuseTable = export_.landuseTable;
  s.soilTable = export_.soilTable;
  s.multilayerLanduseTable = export_.multilayerTable;
  s.writeAsciiGrids = export_.writeAsciiGrids;
  s.writeDoubleGrids = export_.writeDoubleGrids;
  if (export_.initialStateDirectory != nullptr) s.initialStateDirectory = *export_.initialStateDirectory;
  if (export_.defaultOutputDirectory != nullptr) s.defaultOutputDirectory = *export_.defaultOutputDirectory;
  s.partitionTables = &partition_;
  s.spinUp = spinUp_.spinUp;
  s.hrus = &hrus_;
  return s;
}

void ModellApplication::BuildInterpolators() {
  const ModelDate start{export_.startHour, export_.startDay, export_.startMonth, export_.startYear};
  // The names count from 1, and at() throws if meteoCount exceeds the list. The order is kept in
  // interpolators_, whose first element serves as the clock of the run.
  for (int i = 1; i <= export_.meteoCount; ++i) {
    // Asked anew for each interpolator instead of counting on from the first answer, so the
    // registry decides which record comes next.
    const int record = FreeRecordForInterpolator();
    const std::string& name = export_.meteoNames->at(static_cast<std::size_t>(i));
    interpolators_.push_back(std::make_unique<meteointerpol>(log_, *statistics_, kStatisticsCapacity, name, settings_,
                                                             record, export_.regions, start));
    meteointerpol& interpolator = *interpolators_.back();
    interpolator.SetSearchRadiusWarning(export_.searchRadiusWarning);
    // Dividing by 60.0 keeps fractions of an hour: 1440 minutes give 24.0 hours, 90 minutes give
    // 1.5.
    interpolator.SetTimeStepHours(export_.minToIntEnd / 60.0);
    // Overrides the general setting made above, so it has to follow it. The test is for a
    // substring: a name such as "irrigation_amounts_north" is matched too.
    if (name.find(kIrrigationAmounts) != std::string::npos) interpolator.SetSearchRadiusWarning(0);
    interpolator.SetInitialized(1);
  }
}

int ModellApplication::FreeRecordForInterpolator() const {
  const int record = registry_->FirstFreeRecord();
  // The last usable record itself is still accepted; only a number above it ends the run.
  if (record > GridRegistry::kLastUsableRecord) {
    FailWith(log_, error_code::kNoFreeGrid, "FATAL: no more free grids in memeory, (max. ", GridRegistry::kLastRecord,
             ")!");
  }
  return record;
}

void ModellApplication::BuildMeteoModules() {
  superposition_ =
      std::make_unique<RegionalSuperposition>(log_, *statistics_, kStatisticsCapacity, settings_, export_.regionCount,
                                              export_.largestRegionCode, export_.regions);
  // Takes the whole interpolator list, so BuildInterpolators must have filled it by now.
  precipitationCorrection_ = std::make_unique<precicorrclass>(log_, settings_, interpolators_, export_.regionCount);
  precipitationCorrection_->SetMaxElevation(configuration_->GetMaxElevation());
  precipitationCorrection_->SetInitialized(1);
  radiationCorrection_ = std::make_unique<expokorrklasse>(log_, *statistics_, kStatisticsCapacity, settings_);
  radiationCorrection_->SetInitialized(1);
}

void ModellApplication::BuildSurfaceModules() {
  evapotranspiration_ = std::make_unique<verdunstungsmodellklasse>(log_, *statistics_, kStatisticsCapacity, settings_);
  // Evapotranspiration and snow receive the same radiation correction grid, which is why the
  // radiation module is built in the stage before.
  evapotranspiration_->SetRadiationCorrectionGrid(radiationCorrection_->GetRadiationCorrectionGrid());
  snow_ = std::make_unique<schneemodellklasse>(log_, *statistics_, kStatisticsCapacity, settings_);
  snow_->SetRadiationCorrectionGrid(radiationCorrection_->GetRadiationCorrectionGrid());
  // These two values come from the snow model, so evapotranspiration is marked initialised only
  // after snow exists and has supplied them.
  evapotranspiration_->SetSolidSnowStorage(snow_->GetSolidSnowStorage());
  evapotranspiration_->SetSnowMethod(snow_->GetSnowMethod());
  evapotranspiration_->SetInitialized(1);
  interception_ = std::make_unique<interzeptionsmodellklasse>(log_, *statistics_, kStatisticsCapacity, settings_);
  siltingUp_ = std::make_unique<siltingupclass>(log_, *statistics_, kStatisticsCapacity, settings_);
}

void ModellApplication::BuildSoilAndRoutingModules(int argc, char** argv, int subSteps) {
  unsaturatedZone_ = CreateUnsaturatedZone(*statistics_, settings_, export_.irrigationTable, subSteps);
  unsaturatedZone_->ComputeDrainablePoreVolume();
  // Every argument after the program name is looked at, so the option works before or after the
  // control files.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == kDumpModeOption) unsaturatedZone_->SetDumpMode(true);
  }
  evapotranspiration_->ReadLakeParameters(kLakeSectionName);
  snow_->ReadLakeParameters(kLakeSectionName);

  surfaceRouting_ = std::make_unique<surfaceroutingclass>(log_, *statistics_, kStatisticsCapacity, settings_, subSteps);

  // Irrigation, groundwater and routing work on the zones of the soil model.
  SubModelSettings soilZones = settings_;
  // Only the copy is redirected; settings_ keeps the zones of the configuration. The pointer leads
  // into the soil model, which must therefore live as long as modules using these zones.
  soilZones.zones = &unsaturatedZone_->soilModelZones;
  irrigation_ =
      std::make_unique<irrigationclass>(log_, *statistics_, kStatisticsCapacity, soilZones, export_.irrigationTable);
  groundwater_ = std::make_unique<gwflowclass>(log_, *statistics_, kStatisticsCapacity, soilZones,
                                               export_.irrigationTable, subSteps);
  evapotranspiration_->SetNumberOfSubsteps(subSteps);
  // Any non-zero activity value of groundwater becomes 1, so the soil sees only 0 or 1.
  unsaturatedZone_->groundwaterFlag = groundwater_->IsActive() != 0 ? 1 : 0;
  // The soil builds its flow-time zones in LinkTracerGrids, and they
  // depend on whether surface routing carries the runoff.
  unsaturatedZone_->SetSurfaceRoutingActive(surfaceRouting_->IsActive() > 0);
  unsaturatedZone_->SetFlowTimesFileName(configuration_->StandardGridFileName("flow_times"));

  // Runs once the seven modules it links exist. Routing is not among them: it is built below and
  // gets the tracer records through its constructor.
  LinkTracers();

  SubModelSettings routingSettings = soilZones;
  // Routing's own copy carries the start of the period in endDate; settings_ and soilZones keep
  // the end.
  routingSettings.endDate = ModelDate{export_.startHour, export_.startDay, export_.startMonth, export_.startYear};
  routing_ = std::make_unique<abflussmodellklasse>(log_, *statistics_, kStatisticsCapacity, routingSettings,
                                                   tracerCount_, TracerRecords(), unsaturatedZone_->readControl);
}

std::unique_ptr<unsatzonmodellklasse> ModellApplication::CreateUnsaturatedZone(StatisticsTable& statistics,
                                                                               const SubModelSettings& settings,
                                                                               const IrrigationTable* irrigationTable,
                                                                               int subSteps) {
  return std::make_unique<unsatzonmodellklasse>(log_, statistics, kStatisticsCapacity, settings, irrigationTable,
                                                subSteps);
}

// The span borrows the vector inside tracerConfiguration_ and is valid only while that object
// lives and its vector is not reallocated.
std::span<const TracerInfo> ModellApplication::TracerRecords() const {
  const std::vector<TracerInfo>& records = tracerConfiguration_->Tracers();
  return std::span<const TracerInfo>(records.data(), records.size());
}

void ModellApplication::LinkTracers() {
  const std::span<const TracerInfo> tracers = TracerRecords();
  // setReady is false for irrigation, snow and groundwater, which still lack runoff arrays or
  // exchange records; WireRoutingAndIrrigation marks them initialised after supplying these.
  auto link = [&](teilmodellklasse& module, bool setReady) {
    module.LinkTracerGrids(tracerCount_, tracers, *statistics_, kStatisticsCapacity);
    if (setReady) module.SetInitialized(1);
  };
  link(*irrigation_, false);
  link(*snow_, false);
  link(*interception_, true);
  link(*siltingUp_, true);
  link(*groundwater_, false);
  link(*unsaturatedZone_, true);
  link(*surfaceRouting_, true);
}

void ModellApplication::HandOverRunoff() {
  if (surfaceRouting_->IsActive() > 0) {
    // The surface router gets the soil's zones to check before it is given the soil's arrays.
    surfaceRouting_->CheckRunoffZones(unsaturatedZone_->soilModelZones);
    surfaceRouting_->SetQBb(unsaturatedZone_->GetQBb());
    surfaceRouting_->SetKelsqd(unsaturatedZone_->GetKelsqd());
    surfaceRouting_->SetKelsqi(unsaturatedZone_->GetKelsqi());
    unsaturatedZone_->SetSurfaceRoutingActive(true);
  }
  if (routing_->IsActive() != 0) routing_->SetQg(TotalRunoff());
}

// Surface routing, when it runs, hands on the soil's runoff with its own.
RunoffArrays* ModellApplication::TotalRunoff() const {
  return surfaceRouting_->IsActive() > 0 ? surfaceRouting_->GetQg() : unsaturatedZone_->GetQg();
}

void ModellApplication::WireRoutingAndIrrigation() {
  // Lake grids are read even for an inactive routing model; the connection check, storage content
  // and initialised flag depend on its being active.
  routing_->ReadLakeGrids();
  if (routing_->IsActive() != 0) {
    routing_->CheckConnections();
    routing_->SetWithdrawalTable(irrigation_->GetWithdrawalTable());
    groundwater_->SetRiverExchangeRecords(unsaturatedZone_->GetRiverExchangeRecords());
    routing_->SetRiverExchangeRecords(unsaturatedZone_->GetRiverExchangeRecords());
    routing_->ReadStorageContent(unsaturatedZone_->GetStorageFileName(), unsaturatedZone_->readControl);
    routing_->SetInitialized(1);
  }

  // Irrigation takes routing's arrays whether routing is active or not.
  irrigation_->SetRiverExchangeRecords(unsaturatedZone_->GetRiverExchangeRecords());
  // Irrigation and groundwater are given the soil's own runoff arrays even when surface routing is
  // active, unlike routing and snow, which take TotalRunoff.
  irrigation_->SetQg(unsaturatedZone_->GetQg());
  irrigation_->LinkUnsatzonTracerStores();
  irrigation_->SetMaxIrrigationArrays(routing_->GetMaxIrrigation(), routing_->GetMaxIrrigationFromReservoirs());
  irrigation_->SetRoutingTargets(routing_->GetRoutingTargets());
  irrigation_->SetAbfrel(routing_->GetAbfrel());
  irrigation_->SetInitialized(1);

  groundwater_->SetQg(unsaturatedZone_->GetQg());
  groundwater_->SetInitialized(1);

  if (snow_->IsActive() > 0) {
    // The glacier runoff joins the total runoff that routing reads.
    snow_->SetQg(TotalRunoff());
    // An inactive snow model gets neither runoff arrays nor stored content and is not marked
    // initialised here.
    snow_->ReadStorageContent(unsaturatedZone_->GetStorageFileName(), unsaturatedZone_->readControl);
    snow_->SetInitialized(1);
  }
}

}  // namespace tavrin
