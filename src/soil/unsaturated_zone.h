#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/module_exchange.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"
#include "framework/zonal_statistic.h"
#include "framework/zone_table.h"
#include "soil/column_workspace.h"
#include "soil/flow_time_zones.h"
#include "soil/soil_column.h"
#include "soil/substance_runoff.h"
#include "soil/unsaturated_zone_settings.h"
#include "tables/irrigation_rule.h"
#include "tables/soil_table_entry.h"

// The unsaturated zone (layered soil water), section [unsatzon_model]: a
// column of nlayers soil layers per cell of "zonegrid_soilmodel". The
// constructor reads the section with its per-subbasin parameter block,
// [heat_transfer] (its switch), [unsatzon_tuning] and the permafrost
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

namespace tavrin {

namespace error_code {
inline constexpr int kHeatTransferRequired = 1040;  // the pre-spin-up needs the heat transfer of the soil
inline constexpr int kUnsatzonModelLog = 5;          // the model log not opened for an iteration line
inline constexpr int kUnsatzonRiverLink = 199;       // a river link that names no subbasin
}  // namespace error_code

class unsatzonmodellklasse : public teilmodellklasse {
 public:
  // Failures log their FATAL entry and throw ModelError: 17 control file, 63
  // time step, 8/9 control point, 91 method, 10 per-subbasin block, 11/28
  // control file not closed or reopened, 12 registry full, 33 a grid it
  // needs, 13 a state stack or level grid that does not fit, 62 a
  // single-point file, 215 lakes, 120 heat transfer switched on, the grid
  // readers' and statistics writers' codes, 103 any failure without a code.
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

  virtual void ComputeDrainablePoreVolume() {}
  virtual void SetDumpMode(bool dump) { dumpMode_ = dump; }
  virtual RunoffArrays* GetQg() { return nullptr; }
  virtual RunoffArrays* GetQBb() { return nullptr; }
  // Retention constants of direct runoff and interflow [min]; null while inactive.
  virtual RetentionConstants* GetKelsqi();
  virtual RetentionConstants* GetKelsqd();
  virtual void SetSurfaceRoutingActive(bool active) { surfaceRoutingActive_ = active; }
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
  virtual void EndTimeStep(const ModelDate&) {}
  virtual void ApplyExternalGWTable(int) {}
  // Reads the lake switch and method of the section and prepares the lake
  // cells (called by the constructor with "[lake_model]").
  virtual void ReadLakeParameters(const std::string& section);
  // One step of the degree-day accumulation of the pre-spin-up. It needs
  // the heat transfer of the soil, which this version does not contain, so
  // the pre-spin-up always ends here.
  virtual void FreezingDegreeDaysStep(const ModelDate&);
  virtual void InitSoilTemperatureFromSpinUp() {}
  virtual void FlushStatistics();
  // Writes the end-of-run state when ready, then releases the module.
  virtual void ReleaseAtModelEnd(int) { ReleaseMemory(); }

  // The serial collection of a sub-step from the cell grids as they stand
  // (RunTimeStep calls it after the cell loop).
  void CollectSubStep();
  // The flow-time zones of the subbasins (allocated by the zone set-up).
  soil::FlowTimeZones& RunoffZones() { return zones_; }
  // Per substance 1..T (element 0 unused): the grids the collection reads
  // and the baseflow records it fills (filled by the substance set-up).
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

 private:
  // An own grid with its registry record (0 while unregistered).
  struct OwnGrid {
    Matrix grid;
    int record = 0;
  };
  // A stack [row][column][0..nlayers] with the grid the registry keeps with it.
  struct OwnStack {
    Matrix3D stack;
    Matrix grid;
    int record = 0;
  };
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
  // The values of one single-point file: E entries of a date and v values.
  struct SinglePointBuffer {
    std::string fileName;
    int valuesPerEntry = 0;
    int capacity = 0;  // E
    int used = 0;
    std::vector<ModelDate> dates;
    std::vector<double> values;  // E * v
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
  void ReadHeatTransferSwitch();
  void ReadTuningSection();
  void ReadPermafrostConductivity();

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
  void ComputeProfiles(bool coldStart);
  void ComputeProfileOfCell(int row, int column, bool coldStart);
  void RecomputeGeodeticHeights();
  void CheckStackLevels(const std::string& fileName, int levels) const;
  void CheckGroundwaterLevels(const std::string& fileName) const;
  void InitialiseRootZone();
  void InitialiseIrrigationThresholds();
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
  void FindGlacierSubbasins();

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

  // HRU copy pass (hru_copy_pass.cpp).
  void RowPostPass(int row);
  std::vector<Matrix*> HruCopiedGrids();
  std::vector<Matrix3D*> HruCopiedStacks();

  // Serial collection (unsaturated_zone_collection.cpp).
  void CollectCell(int row, int column);
  void AddToFlowTimeZones(int row, int column, int subbasin, double weight, double glacierShare);
  void AddCellStatistics(int row, int column, int subbasin, double share, bool zero);
  void AddSubstanceBaseflow(int row, int column, int subbasin, double weight, double share);
  int FlowTimeZoneOfCell(int row, int column, bool glacierShare) const;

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
  std::string configurationTag_;
  int lakeSwitch_ = 0;
  int lakeMethod_ = 0;
  bool dumpMode_ = false;
  bool surfaceRoutingActive_ = false;
  bool externalTableApplied_ = false;

  // The time step's state.
  ModelDate stepDate_;
  bool firstStepDone_ = false;
  soil::FlowTimeZones zones_;
  std::vector<soil::SubstanceRunoff> substanceRunoff_;
  std::vector<ColumnWorkspace> workspaces_;  // one per thread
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
