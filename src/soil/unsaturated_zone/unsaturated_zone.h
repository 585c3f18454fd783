#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/flow_time_zones.h"
#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/module_exchange.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"
#include "framework/subbasin_runoff.h"
#include "framework/zonal_statistic.h"
#include "framework/zone_table.h"
#include "soil/column/soil_column.h"
#include "soil/unsaturated_zone/column_workspace.h"
#include "soil/unsaturated_zone/substance_runoff.h"
#include "soil/unsaturated_zone/unsaturated_zone_heat.h"
#include "soil/unsaturated_zone/unsaturated_zone_heat_settings.h"
#include "soil/unsaturated_zone/unsaturated_zone_own_grids.h"
#include "soil/unsaturated_zone/unsaturated_zone_settings.h"
#include "tables/irrigation_rule.h"
#include "tables/soil_table_entry.h"

// The unsaturated zone (layered soil water), section [unsatzon_model]: a
// column of nlayers soil layers per cell of "zonegrid_soilmodel". The
// constructor reads the section with its per-subbasin parameter block,
// [heat_transfer], [unsatzon_tuning] and the permafrost
// conductivity; looks up the grids of the other modules, registers its own
// state, flux and output grids, gives every cell its initial profile (cold
// start, start from a groundwater depth, or from state grids), prepares the
// lake cells of [lake_model], creates the statistics and single-point files
// and writes the start-of-run lines of the model log.
//
// The section, after the switch and the time step (one value per line,
// free text after it): method, surface water interaction, pond, drainage,
// clay, k_sat of clay, ini_gw_level; 16 statistics lines "name code"; 24
// output grids and stacks as a name line and a write-code line; the
// control point "row column"; six single-point file names; the per-subbasin
// block (a codes row, then the rows kelsqd [h], kelsqi [h], channel network
// density, kelsqlat, QB-Red.Faktor, SnowRunoff_fraction); the read control
// for storage grids; the storage-content file name; with method 3 the
// minimum dynamic step [s], the SUBSTEPS statistics line and grid.
//
// Each model step BeginTimeStep shifts the flow-time zones and clears the
// statistics; every sub-step RunTimeStep computes the soil column of every
// cell in parallel rows, copies the HRU masters to their units in HRU mode
// and collects the cells' runoff into the zones and statistics.
//
// At the end of the run the module writes its section of the
// storage-content file and the model-end lines of the model log; a warm
// start (readgrid 1) reads the section back.
//
// With [heat_transfer] on, every column also carries its temperatures
// (heat steps after the water iteration of each inner step) and the liquid
// fraction of frozen water slows the water; "-dumpmode" writes the working
// state of implausible cells to dump files.

namespace tavrin {

namespace error_code {
inline constexpr int kHeatTransferRequired = 1040;    // the pre-spin-up needs the heat transfer of the soil
inline constexpr int kUnsatzonModelLog = 5;           // the model log not opened for an iteration line
inline constexpr int kUnsatzonRiverLink = 199;        // a river link that names no subbasin
inline constexpr int kUnsatzonStorageFileOpen = 64;   // the storage-content file cannot be opened for reading
inline constexpr int kUnsatzonDetailFileAppend = 65;  // a single-point file cannot be opened for appending
inline constexpr int kUnsatzonStorageContent = 71;    // the storage-content section is missing or does not match
}  // namespace error_code

class unsatzonmodellklasse : public teilmodellklasse {
 public:
  // Failures log their FATAL entry and throw ModelError: 17 control file, 63
  // time step, 8/9 control point, 91 method, 10 per-subbasin block, 11/28
  // control file not closed or reopened, 12 registry full, 33 a grid it
  // needs, 13 a state stack or level grid that does not fit, 62 a
  // single-point file, 215 lakes, the grid readers' and statistics writers'
  // codes, 103 any failure without a code.
  unsatzonmodellklasse(DiagnosticLog* log, StatisticsTable& table, int capacity, const SubModelSettings& settings,
                       const IrrigationTable* irrigationTable, int subSteps);
  ~unsatzonmodellklasse() override;

  // The zones of its own zone grid "zonegrid_soilmodel" (no zones while
  // inactive); irrigation, groundwater and routing are built on them.
  ZoneTable soilModelZones;
  int groundwaterFlag = 0;  // 1 when groundwater is modelled (written by the application)
  int readControl = 0;      // read control for storage grids (the readgrid value)

  void SetNumberOfSubsteps(int subSteps) override { subSteps_ = subSteps; }
  void LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                       int capacity) override;
  void ReleaseMemory() override;

  // Max_Pumping of every computed cell: the drainable water of its
  // saturated layers [mm] (nodata off the domain); only with irrigation.
  virtual void ComputeDrainablePoreVolume();
  // Dump mode: the column keeps a snapshot of every inner step and writes
  // it to a dump file when the cell looks implausible after the step.
  virtual void SetDumpMode(bool dump) { dumpMode_ = dump; }
  // The total runoff and the baseflow per substance and subbasin; null
  // while inactive. Asked for before LinkTracerGrids built them, they end
  // the run with code 57.
  virtual RunoffArrays* GetQg();
  virtual RunoffArrays* GetQBb();
  // Direct runoff and interflow released from zone 1, before their storages.
  virtual RunoffArrays* GetQD();
  virtual RunoffArrays* GetQI();
  // Retention constants of direct runoff and interflow [min]; null while inactive.
  virtual RetentionConstants* GetKelsqi();
  virtual RetentionConstants* GetKelsqd();
  virtual void SetSurfaceRoutingActive(bool active) { surfaceRoutingActive_ = active; }
  // The file of the flow_times grid, for the messages of the flow-time
  // zones, where its registry record holds only the grid's name.
  void SetFlowTimesFileName(std::string fileName) { flowTimesFileName_ = std::move(fileName); }
  // The river records of the subbasins (groundwater model active); null otherwise.
  virtual RiverExchangeRecords* GetRiverExchangeRecords() { return riverRecords_.get(); }
  // "<name>_<instance>"; empty while inactive.
  virtual std::string GetStorageFileName() const;
  virtual int GetReadGridsFlag() const { return settings_.readgrid; }
  // The start of a model step: the date, the time line, the flow-time
  // zones moved towards the outlet and the statistics cleared.
  virtual void BeginTimeStep(const ModelDate& date);
  // One sub-step: the soil column of every cell, the HRU copy pass and the
  // serial collection. Failures inside the cell loop (199 river link, 5
  // model log, 76 HRU index) end the run from here.
  void RunTimeStep(const ModelDate& date) override;
  // Releases zone 1 of every subbasin through its storages into the runoff
  // arrays, completes the step's statistics rows and writes the outputs.
  virtual void EndTimeStep(const ModelDate& date);
  virtual void ApplyExternalGWTable(int) {}
  // Reads the lake switch and method of the section and prepares the lake
  // cells (called by the constructor with "[lake_model]").
  virtual void ReadLakeParameters(const std::string& section);
  // One step of the degree-day accumulation of the pre-spin-up: 1040
  // without heat transfer, 12 when the registry has no room for the four
  // accumulator grids of the first step.
  virtual void FreezingDegreeDaysStep(const ModelDate& date);
  // Ends the pre-spin-up: the soil temperatures from the degree days (TTOP),
  // the grids of the degree days and the mean annual temperature and the
  // temperature stack written, the accumulators released.
  virtual void InitSoilTemperatureFromSpinUp();
  // Writes the buffered single-point rows of the control cell and the
  // buffered rows of every statistics file (65 when a single-point file
  // cannot be appended to, 11 when it cannot be written).
  virtual void FlushStatistics();
  // At the end of the run: when the initialisation completed (ready flag),
  // the storage-content section (appended after routing's section when
  // routing is active, else the file is created) and the soil water lines
  // "at model-end" of the model log; then, in every case, the release of
  // the module. 11 when the storage-content file cannot be written.
  virtual void ReleaseAtModelEnd(int routingActive);
  // The tracers' records and arrays; called by ReleaseAtModelEnd only.
  void ReleaseTracerArrays() override;

  // The warm start of the runoff still on its way (the flow-time zones
  // and their linear storages), section [unsatzon_model] of the
  // storage-content file. Writing: mode "a" when append, else "w"; a file
  // that cannot be opened, written or closed ends the run with 11 and its
  // path. Reading, only with readgrid 1, after the zones are allocated:
  // 64 when the file cannot be opened, 71 without the section and for
  // every count, code or parameter that differs from the run.
  virtual void WriteStorageContent(bool append);
  virtual void ReadStorageContent();

  // Steps 5 and 6 of the collection after every sub-step: the control
  // cell's record of its layer values in the q_bottom, theta and hhyd
  // buffers and in the buffer of every substance, and every full buffer
  // written to its file.
  void AppendControlCellRecords();
  // One record of the control cell in a single-point buffer, dated with
  // the stored date: the values from position `first` on (the layer files
  // hold layers 1..n, the etr-detail file levels 0..n, the other-data file
  // values 1..6 m + 18). The collection writes full buffers after every
  // sub-step, so a buffer is never full here; a record that would not fit
  // is not taken.
  void AppendDetailRecord(soil::SinglePointLine file, int first, std::span<const double> values);

  // The serial collection of a sub-step from the cell grids as they stand
  // (RunTimeStep calls it after the cell loop).
  void CollectSubStep();
  // Per substance 1..T (element 0 unused): the grids the collection reads
  // and the baseflow records it fills (set up with the substances).
  std::vector<soil::SubstanceRunoff>& SubstanceRunoffs() { return substanceRunoff_; }

  bool DumpMode() const { return dumpMode_; }
  bool SurfaceRoutingActive() const { return surfaceRoutingActive_; }

  // What the construction read and derived, for the modules built later.
  const soil::UnsaturatedZoneSettings& Settings() const { return settings_; }
  const soil::SubbasinParameters& Subbasins() const { return settings_.subbasins; }
  int LayerCount() const { return nlayers_; }
  const std::string& ConfigurationTag() const { return configurationTag_; }
  int LakeSwitch() const { return lakeSwitch_; }
  int LakeMethod() const { return lakeMethod_; }
  // Entries a single-point buffer holds (0 without a control point).
  int SinglePointCapacity(soil::SinglePointLine file) const;
  // The statistics writers that exist, in the order they were created.
  std::vector<zonalstatistic*> StatisticWriters() const;
  // True for the subbasins 1..n that hold a glacier cell (empty without glacier grids).
  const std::vector<bool>& GlacierSubbasins() const { return glacierSubbasins_; }
  // The registered grid that brings the water to the soil surface.
  const std::string& WaterInputName() const { return in_.waterInputName; }
  // The flow-time zones and the storages of direct runoff and interflow.
  const FlowTimeZones& Zones() const { return zones_; }
  FlowTimeZones& Zones() { return zones_; }
  // The runoff tables (null before LinkTracerGrids).
  const soil::SoilRunoffTables* RunoffTables() const { return runoff_.get(); }
  // The values of one single-point file: E entries of a date and v values.
  using SinglePointBuffer = soil::SinglePointBuffer;
  // What the soil keeps of one substance t = 1..T.
  struct SoilSubstance {
    std::vector<ZoneEntry> zones;  // 0..n: the baseflow records, also the statistic's accumulators
    std::unique_ptr<zonalstatistic> statistic;
    std::string statisticFileName;
    const Matrix* input = nullptr;  // concentration of the water reaching the soil
    Matrix3D stack;                 // [row][column][0..nlayers]: level 0 the surface store
    Matrix grid;                    // registered with the stack
    std::string stackFileName;
    int record = 0;  // registry record of the stack
    const Matrix* siltingUp = nullptr;
    Matrix directflowConcentration;  // "_CONC_QD_<t>_"
    Matrix interflowConcentration;   // "_CONC_QI_<t>_"
    int directflowRecord = 0;
    int interflowRecord = 0;
    Matrix* groundwater = nullptr;  // the groundwater model's concentration of layer 1
    bool groundwaterRead = false;   // that grid was read from the file of an earlier run
    double decayFactor = 0.0;       // share left after one sub-step; 0 without decay
    SinglePointBuffer point;        // capacity 0 without a control point
  };
  // The grids of the groundwater model the soil exchanges with.
  struct GroundwaterLinks {
    const Matrix* aquiferThickness = nullptr;
    const Matrix* storageCoefficient = nullptr;
  };
  int SubstanceCount() const { return static_cast<int>(substances_.size()) - 1; }
  const SoilSubstance& Substance(int t) const { return substances_.at(static_cast<std::size_t>(t)); }
  SoilSubstance& Substance(int t) { return substances_.at(static_cast<std::size_t>(t)); }
  const TracerInfo& SubstanceDefinition(int t) const { return tracers_[static_cast<std::size_t>(t)]; }
  const GroundwaterLinks& GroundwaterGrids() const { return groundwaterLinks_; }
  // The storage settings of subbasin 1..n for this run.
  soil::RunoffStorageSettings StorageSettings(int subbasin) const;

 private:
  using OwnGrid = soil::OwnGrid;
  using OwnStack = soil::OwnStack;
  // The grids this module registers (owned).
  struct OwnGrids {
    OwnGrid groundwaterDistance, ponding, baseflow, groundwaterLevel, thetaInGwLevel;
    OwnStack geodeticHeads, theta, hydraulicHeads, qDown;
    OwnGrid sb1, meanThetaInRootZone, irrigationAmounts, maxPumping, sbLow, sbHigh, etr2etp, gwTableExtern, balance,
        tangensBeta, sb2, macroporeInfiltration, substeps, rootDepth, recharge, capillaryUprise, percolation,
        directflow, interflow, infiltrationExcess, totalInfiltration, infiltrationSaturation, drainageFlow,
        drainageLevel, riverInfiltration, riverExfiltration;
  };
  // Grids of other modules and of the configuration (not owned; null when
  // an optional one is absent).
  struct InputGrids {
    const Matrix* elevation = nullptr;  // "[elevation_model]", lowered under lakes (method 2)
    Matrix* elevationModel = nullptr;
    const Matrix* permafrostThawDepth = nullptr;
    std::vector<const Matrix*> landuse, rootDepth, coverage, leafAreaIndex, canopyResistance, interceptionResistance,
        roughness;                                             // 1..L
    std::vector<Matrix*> potTranspiration, realTranspiration;  // 0..L
    const Matrix* evaporationResistance = nullptr;
    const Matrix* albedo = nullptr;
    const Matrix* potentialEvaporation = nullptr;
    Matrix* realEvaporation = nullptr;
    Matrix* slopeAngle = nullptr;
    const Matrix* soilTypes = nullptr;
    const Matrix* waterInput = nullptr;  // throughfall0, else snowcover_outflow, else precipitation
    std::string waterInputName;
    Matrix* gwStorageCoefficient = nullptr;  // written by the column every sub-step
    const Matrix* gwKx = nullptr;
    const Matrix* gwKy = nullptr;
    Matrix* maxPonding = nullptr;  // converted m -> mm in place
    const Matrix* drainageDepth = nullptr;
    const Matrix* drainageDistance = nullptr;
    const Matrix* clayDepth = nullptr;
    const Matrix* snowSolid = nullptr;
    const Matrix* flowTimes = nullptr;
    const Matrix* irrigationCodes = nullptr;
    Matrix* etr2etp = nullptr;                // own or registered before
    const Matrix* siltingUpRunoff = nullptr;  // DirectRunoffSiltingUp, else SurfStorSiltingUp
    bool siltingUpIsDirectRunoff = false;
    const Matrix* glacier = nullptr;  // GlacierizedCells (with the mass balance) or ice_firn
    const Matrix* glacierOld = nullptr;
    const Matrix* hruUnits = nullptr;
    const Matrix* hruMasters = nullptr;
    const Matrix* lakeCodes = nullptr;
    // The river of a cell (groundwater model active, interaction on).
    const Matrix* riverDepth = nullptr;
    const Matrix* riverWidth = nullptr;
    const Matrix* riverLinks = nullptr;
    const Matrix* kolmation = nullptr;
  };
  // The statistics files, in the order they are created.
  enum Statistic : int {
    kGwStand,
    kGwn,
    kSb1,
    kSb2,
    kRoot,
    kInfex,
    kQd,
    kQi,
    kQb,
    kQg,
    kMacro,
    kInfilt,
    kSubsteps,
    kThawDepth,
    kQDrain,
    kPond,
    kSb2Immobilised,
    kGwin,
    kGwex,
    kStatisticCount
  };
  struct OwnStatistic {
    std::vector<ZoneEntry> zones;
    std::unique_ptr<zonalstatistic> writer;
  };
  // The values of an entry that a file shows.
  struct ValueRange {
    int first = 1;
    int last = 0;  // 0: nlayers
  };

  void Construct(StatisticsTable& table, int capacity);
  int LargestLayerCount() const;

  // Section reader (unsaturated_zone_settings.cpp).
  void ReadSection();
  void ReadOptionLines(std::string& rest);
  void ReadOutputLines(std::string& rest);
  void ReadSinglePointLines(std::string& rest);
  void CheckControlPointAndMethod();
  void ReadStorageLines(std::string& rest);
  void CheckColdStartValues();
  void ReopenControlFile();
  void CloseControlFile();
  void ReadTuningSection();
  void ReadPermafrostConductivity();
  void CheckPermafrostConductivity();

  // Grids (unsaturated_zone_grids.cpp).
  Matrix* Required(std::string_view name);
  Matrix* Optional(std::string_view name);
  void LookUpInputGrids();
  void LookUpGlacierGrids();
  void ConvertMaxPonding();
  int FirstFreeRecord() const;
  Matrix DomainGrid(double inside);
  void Register(OwnGrid& own, const soil::NamedOutput& output, const char* internalName);
  void RegisterStack(OwnStack& own, const soil::NamedOutput& output, const char* internalName);
  void RegisterOwnGrids();
  void RegisterFluxGrids();
  bool IrrigationConfigured() const { return irrigationTable_ != nullptr; }
  bool IsDomainCell(int row, int column) const;
  // cell(row, column) for the domain cells of every row's column range.
  template <class CellFunction>
  void ForEachDomainCell(CellFunction&& cell) const {
    for (int i = 1; i <= nrows_; ++i) {
      const RowSpan span = SpanOfRow(i);
      for (int j = span.first; j <= span.last; ++j) {
        if ((*soilZoneGrid_)[i][j] != nodata_) cell(i, j);
      }
    }
  }

  // Initial state (unsaturated_zone_initial_state.cpp).
  void CreateInitialState();
  void AllocateStateGrids();
  void ReadStateGrids();
  void CheckWaterContents(const std::string& fileName) const;
  void ComputeProfiles(bool coldStart);
  void ComputeProfileOfCell(int row, int column, bool coldStart);
  void RecomputeGeodeticHeights();
  void CheckStackLevels(const std::string& fileName, int levels) const;
  void CheckGroundwaterLevels(const std::string& fileName) const;
  void InitialiseRootZone();
  void InitialiseIrrigationThresholds();
  // irrigation_amounts of a cell whose rule takes groundwater, else 0 [mm per step].
  double GroundwaterIrrigationOfCell(int row, int column) const;
  // What the column could not pump of a sub-step's groundwater irrigation,
  // kept per cell until the end of the step logs it [mm].
  void BookMissingGroundwater(int row, int column, double requested, double pumped);
  void WarnAboutMissingGroundwater();
  void InitialiseDrainLayers();
  const SoilTableEntry& SoilOfCell(int row, int column) const;

  // Outputs (unsaturated_zone_outputs.cpp).
  void CreateStatistics(StatisticsTable& table, int capacity);
  void CreateStatistic(Statistic which, const soil::NamedOutput& output, const char* caption, int decimals,
                       StatisticsTable& table, int capacity);
  void CreateConditionalStatistics(StatisticsTable& table, int capacity);
  void CreateGlacierStatistic(StatisticsTable& table, int capacity);
  void CreateSinglePointFiles();
  bool ControlPointInRegion() const;
  void BuildConfigurationTag();
  void WriteStartOfRunLines();
  // Mean soil water over the region's cells [m^3/m^2]: of the unglacierized
  // shares, and of the glacierized shares (saturated under the ice).
  struct SoilWaterMeans {
    double unglacierized = 0.0;
    double glacierized = 0.0;
  };
  SoilWaterMeans MeanSoilWater();
  // Soil water of the control cell [mm].
  double ControlCellWater() const;
  bool ControlCellLogged() const;
  void AppendToModelLog(const std::string& text) const;

  // Single-point files (unsaturated_zone_detail_files.cpp).
  ValueRange DetailRange(soil::SinglePointLine file) const;
  void WriteDetailBuffer(SinglePointBuffer& buffer, ValueRange range);
  void AppendLayerRecord(soil::SinglePointLine file, const Matrix3D& stack);
  void WriteDetailBuffers();
  void WriteSubstanceDetailBuffers();
  void AppendSubstanceRecords();
  double* NextBufferEntry(SinglePointBuffer& buffer) const;
  void AppendBufferRecord(SinglePointBuffer& buffer, int first, std::span<const double> values);
  // A buffer of whole entries in at most 2 MiB, and the file with its header.
  void OpenSinglePointFile(SinglePointBuffer& buffer, const std::string& fileName, int valuesPerEntry,
                           const std::string& header, const char* failure);
  // The control cell's records that the column computation appends (the
  // other-data, etr-detail and interflow files), from its grids and the
  // last inner step's arrays in `last` with mmPerRate mm per m/s of that
  // step; `last` is null when the cell's soil was not computed.
  bool IsColumnRecordCell(int row, int column) const;
  void AppendColumnRecords(int row, int column, const soil_column::SoilColumnScratch* last, double mmPerRate);

  // End of run (unsaturated_zone_end_of_run.cpp).
  void WriteModelEndLines();
  void FindGlacierSubbasins();

  // Flow-time zones and runoff (unsaturated_zone_flow_time_zones.cpp,
  // unsaturated_zone_end_of_step.cpp, unsaturated_zone_runoff_arrays.cpp).
  void FlowTravelTimeZones();
  void CreateRunoffArrays();
  void GenerateRunoff();
  void LinkGroundwaterGrids(StatisticsTable& table, int capacity);
  void LinkSubstances(std::span<const TracerInfo> tracers, StatisticsTable& table, int capacity);
  void LinkSubstance(int t, StatisticsTable& table, int capacity);
  void LinkSubstanceRunoffs();
  void CreateSubstancePointFile(int t);
  void CreateSubstanceStack(int t, int record);
  void CheckSubstanceStack(const SoilSubstance& s) const;
  void RegisterRunoffConcentrations(int t, int record);
  void SetFirstSubstanceValues();
  void ReleaseSubstances();
  void EndSubstanceStep(const ModelDate& date);
  double FirstSubstanceValue(int substance, int row, int column) const;
  void SetRunoffStatistic(Statistic which, int subbasin, double value);
  void CompleteStatistics(const ModelDate& date);
  void WriteStepOutputs();
  RunoffArrays* RunoffTable(RunoffArrays soil::SoilRunoffTables::*table, const char* name);

  // Lakes (unsaturated_zone_lakes.cpp).
  void PrepareLakeCells();
  void PrepareLakeCell(int row, int column);

  // Rivers (unsaturated_zone_rivers.cpp).
  void LinkRiverExchange();
  // The subbasin index of a river link value v > 0; a link that names no
  // subbasin ends the run with 199.
  int RiverRecordOfLink(double link) const;
  void PrepareRiverCells();
  void ShareRemainingRiverFlow();
  void BookRiverInfiltration();

  // Time step (unsaturated_zone_time_step.cpp).
  void WriteStepTimeLine(const ModelDate& date);
  void ResetStatistics();
  void WarnAboutDrainsWithoutDistance();
  bool IsInstanceCell(int row, int column) const;
  double GlacierShare(int row, int column) const;
  double CellWeight(int row, int column) const;
  int SubbasinOfCell(int row, int column) const;

  // Cell loop (richards_cell_loop.cpp).
  using ColumnWorkspace = soil::ColumnWorkspace;
  void RichardsCellLoop(const ModelDate& date);
  void PrepareColumnWorkspaces();
  soil_column::SoilColumnSettings ColumnSettings() const;
  void ComputeRow(int row, ColumnWorkspace& work);
  void ComputeCell(int row, int column, ColumnWorkspace& work);
  void GatherInputs(int row, int column, int subbasin, ColumnWorkspace& work) const;
  void GatherRiver(int row, int column, soil_column::SoilColumnInputs& in) const;
  void ScatterResult(int row, int column, const soil_column::SoilColumnResult& result,
                     const soil_column::SoilColumnState& state, const ColumnWorkspace& work);
  void ClearGlacierCell(int row, int column);
  void AppendIterationLine(const ColumnWorkspace& work, int iterations, double lastChange) const;
  // The substances of the column (unsaturated_zone_column_substances.cpp):
  // their settings once per sub-step, the cell's columns and values per
  // cell (null without substances).
  void PrepareColumnSubstances(ColumnWorkspace& work) const;
  soil_column::ColumnSubstances* GatherSubstances(int row, int column, ColumnWorkspace& work);

  // HRU copy pass (hru_copy_pass.cpp).
  void RowPostPass(int row);
  std::vector<Matrix*> HruCopiedGrids();
  std::vector<Matrix3D*> HruCopiedStacks();

  // Serial collection (unsaturated_zone_collection.cpp).
  void CollectCell(int row, int column);
  void AddToFlowTimeZones(int row, int column, int subbasin, double weight, double glacierShare);
  void AddCellStatistics(int row, int column, int subbasin, double share, bool zero);
  void AddSubstanceBaseflow(int row, int column, int subbasin, double weight, double share);
  void AddToBaseflowMean(int row, int column, int subbasin, double value, double share);
  int FlowTimeZoneOfCell(int row, int column, bool glacierShare) const;

  // --- Heat transfer of the soil: the member object owns it ---
 public:
  bool HeatTransferOn() const { return heat_.On(); }
  const soil::HeatTransferSettings& HeatTransfer() const { return heat_.Settings(); }
  void InitialiseFirstStepTemperatures() { heat_.InitialiseFirstStepTemperatures(); }
  bool TemperaturesNotInitialised() const { return heat_.TemperaturesNotInitialised(); }

 private:
  friend class soil::UnsaturatedZoneHeat;
  // The cell dump files of "-dumpmode" (unsaturated_zone_cell_dump.cpp).
  void PrepareDumpWorkspace(ColumnWorkspace& work) const;
  void TakeCellDump(ColumnWorkspace& work, const soil_column::InnerStepView& step) const;
  void CheckCellDump(const ColumnWorkspace& work, const soil_column::InnerStepView& step) const;
  soil::UnsaturatedZoneHeat heat_{*this};

  soil::UnsaturatedZoneSettings settings_;
  const IrrigationTable* irrigationTable_ = nullptr;  // of the configuration, not owned
  int nlayers_ = 0;
  int landuseLayers_ = 1;
  const Matrix* soilZoneGrid_ = nullptr;  // "zonegrid_soilmodel"
  InputGrids in_;
  OwnGrids own_;
  std::array<OwnStatistic, kStatisticCount> statistics_;
  std::array<SinglePointBuffer, soil::kSinglePointLineCount> singlePoint_;
  std::vector<bool> glacierSubbasins_;  // 1..n
  FlowTimeZones zones_;                 // hides the base's zone table, which this module does not use
  std::unique_ptr<soil::SoilRunoffTables> runoff_;
  std::vector<SoilSubstance> substances_;  // 1..T (entry 0 unused)
  GroundwaterLinks groundwaterLinks_;
  std::string configurationTag_;
  int lakeSwitch_ = 0;
  int lakeMethod_ = 0;
  bool dumpMode_ = false;
  bool surfaceRoutingActive_ = false;
  std::string flowTimesFileName_;  // empty: the registry record's file name
  bool externalTableApplied_ = false;
  Matrix missingGroundwater_;  // [mm per step]; allocated with the first shortfall

  // The time step's state.
  ModelDate stepDate_;
  bool firstStepDone_ = false;
  std::vector<soil::SubstanceRunoff> substanceRunoff_;
  std::vector<ZoneEntry> baseflowSums_;      // [subbasin] the step's baseflow sums, as the QB statistic's
  std::vector<std::unique_ptr<ColumnWorkspace>> workspaces_;  // one per thread, made by it
  soil_column::SoilColumnSettings columnSettings_;
  // Rivers: the records, the river cells in row order with their record,
  // the count of river cells per record and each cell's share of the flow.
  std::unique_ptr<RiverExchangeRecords> riverRecords_;
  struct RiverCell {
    int row = 0;
    int column = 0;
    int record = 0;
  };
  std::vector<RiverCell> riverCells_;
  std::vector<int> riverCellCount_;
  std::vector<double> riverShare_;  // [record] remaining flow per river cell [m3/s]
  Matrix riverDischarge_;           // per cell: river water taken in the sub-step [m3/s step mean]
  bool riverCellsPrepared_ = false;
  // HRU mode: the grids and stacks the copy pass gives every unit's cells.
  std::vector<Matrix*> hruGrids_;
  std::vector<Matrix3D*> hruStacks_;
};

}  // namespace tavrin
