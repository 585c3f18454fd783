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
#include "soil/flow_time_zones.h"
#include "soil/subbasin_runoff.h"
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
// The soil column and the time step are not in this version: a switched-on
// module ends the run at its first BeginTimeStep with code 120.

namespace tavrin {

namespace error_code {
inline constexpr int kHeatTransferRequired = 1040;  // the pre-spin-up needs the heat transfer of the soil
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
  // Dump files are not written in this version: an active module logs one
  // WARNING for the option.
  virtual void SetDumpMode(bool dump);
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
  // One record per subbasin with the groundwater model; null without it.
  virtual RiverExchangeRecords* GetRiverExchangeRecords() { return riverflowTable_.get(); }
  // "<name>_<instance>"; empty while inactive.
  virtual std::string GetStorageFileName() const;
  virtual int GetReadGridsFlag() const { return settings_.readgrid; }
  // Ends the run (code 120) while the soil-water step is not in this version.
  virtual void BeginTimeStep(const ModelDate& date);
  // Releases zone 1 of every subbasin through its storages into the runoff
  // arrays, completes the step's statistics rows and writes the outputs.
  virtual void EndTimeStep(const ModelDate& date);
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
  const soil::FlowTimeZones& Zones() const { return zones_; }
  soil::FlowTimeZones& Zones() { return zones_; }
  // The runoff tables (null before LinkTracerGrids).
  const soil::SoilRunoffTables* RunoffTables() const { return runoff_.get(); }
  // The values of one single-point file: E entries of a date and v values.
  struct SinglePointBuffer {
    std::string fileName;
    int valuesPerEntry = 0;
    int capacity = 0;  // E
    int used = 0;
    std::vector<ModelDate> dates;
    std::vector<double> values;  // E * v
  };
  // What the soil keeps of one substance t = 1..T.
  struct SoilSubstance {
    std::vector<ZoneEntry> zones;  // 0..n: the baseflow records, also the statistic's accumulators
    std::unique_ptr<zonalstatistic> statistic;
    std::string statisticFileName;
    const Matrix* input = nullptr;  // concentration of the water reaching the soil
    Matrix3D stack;                 // [row][column][0..nlayers]: level 0 the surface store
    Matrix grid;                    // registered with the stack
    std::string stackFileName;
    int record = 0;                 // registry record of the stack
    const Matrix* siltingUp = nullptr;
    Matrix directflowConcentration;  // "_CONC_QD_<t>_"
    Matrix interflowConcentration;   // "_CONC_QI_<t>_"
    int directflowRecord = 0;
    int interflowRecord = 0;
    Matrix* groundwater = nullptr;   // the groundwater model's concentration of layer 1
    double decayFactor = 0.0;        // share left after one sub-step; 0 without decay
    SinglePointBuffer point;         // capacity 0 without a control point
  };
  // The grids of the groundwater model and the rivers the soil exchanges with.
  struct GroundwaterLinks {
    const Matrix* riverDepth = nullptr;
    const Matrix* riverWidth = nullptr;
    const Matrix* riverLinks = nullptr;
    const Matrix* kolmation = nullptr;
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
    const Matrix* gwStorageCoefficient = nullptr;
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

  // Flow-time zones and runoff (unsaturated_zone_flow_time_zones.cpp,
  // unsaturated_zone_end_of_step.cpp, unsaturated_zone_runoff_arrays.cpp).
  void FlowTravelTimeZones();
  void CreateRunoffArrays();
  void GenerateRunoff();
  void LinkGroundwaterGrids(StatisticsTable& table, int capacity);
  void LinkSubstances(std::span<const TracerInfo> tracers, StatisticsTable& table, int capacity);
  void LinkSubstance(int t, StatisticsTable& table, int capacity);
  void CreateSubstancePointFile(int t);
  void CreateSubstanceStack(int t, int record);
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
  soil::FlowTimeZones zones_;
  std::unique_ptr<soil::SoilRunoffTables> runoff_;
  std::vector<SoilSubstance> substances_;  // 1..T (entry 0 unused)
  GroundwaterLinks groundwaterLinks_;
  std::unique_ptr<RiverExchangeRecords> riverflowTable_;
  std::string configurationTag_;
  int lakeSwitch_ = 0;
  int lakeMethod_ = 0;
  bool dumpMode_ = false;
  bool surfaceRoutingActive_ = false;
  bool externalTableApplied_ = false;
};

}  // namespace tavrin
