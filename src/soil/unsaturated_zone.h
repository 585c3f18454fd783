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
#include "soil/soil_heat_properties.h"
#include "soil/unsaturated_zone_heat_settings.h"
#include "soil/unsaturated_zone_settings.h"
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
// The soil column and the time step are not in this version: a switched-on
// module ends the run at its first BeginTimeStep with code 120 (after the
// heat transfer is configured and set up, and after a pre-spin-up).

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

  virtual void ComputeDrainablePoreVolume() {}
  virtual void SetDumpMode(bool dump) { dumpMode_ = dump; }
  virtual RunoffArrays* GetQg() { return nullptr; }
  virtual RunoffArrays* GetQBb() { return nullptr; }
  // Retention constants of direct runoff and interflow [min]; null while inactive.
  virtual RetentionConstants* GetKelsqi();
  virtual RetentionConstants* GetKelsqd();
  virtual void SetSurfaceRoutingActive(bool active) { surfaceRoutingActive_ = active; }
  virtual RiverExchangeRecords* GetRiverExchangeRecords() { return nullptr; }
  // "<name>_<instance>"; empty while inactive.
  virtual std::string GetStorageFileName() const;
  virtual int GetReadGridsFlag() const { return settings_.readgrid; }
  // Ends the run (code 120) while the soil-water step is not in this version.
  virtual void BeginTimeStep(const ModelDate& date);
  virtual void EndTimeStep(const ModelDate&) {}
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

  // --- Heat transfer of the soil (unsaturated_zone_heat_settings.cpp,
  // unsaturated_zone_heat_set_up.cpp, unsaturated_zone_pre_spin_up.cpp) ---
 public:
  bool HeatTransferOn() const { return settings_.heatTransfer > 0; }
  const soil::HeatTransferSettings& HeatTransfer() const { return heat_.settings; }
  // Step 5 of BeginTimeStep: while no stored or pre-spun state set them, the
  // temperatures become linear in the layer middles between the air and the
  // lower boundary (nodata outside the domain).
  void InitialiseFirstStepTemperatures();
  bool TemperaturesNotInitialised() const { return heat_.temperatureNotInitialised; }

 private:
  // One of the four accumulators of the pre-spin-up; record 0 when it was
  // registered before under its name and is only borrowed.
  struct DegreeDayGrid {
    Matrix own;
    Matrix* grid = nullptr;
    int record = 0;
  };
  enum DegreeDayGridName : int { kFreezingDays, kThawingDays, kDailySum, kAnnualSum, kDegreeDayGridCount };
  struct HeatState {
    soil::HeatTransferSettings settings;
    const Matrix* airTemperature = nullptr;  // "temperature"
    const Matrix* lowerBoundary = nullptr;   // "T_Lower_Boundary_Condition", registered or own
    const Matrix* lowerHeatFlux = nullptr;   // "HeatFlux_Lower_Boundary_Condition"; null: temperature boundary
    OwnGrid ownLowerBoundary;
    OwnStack temperature;  // "Soil_Temperature_Stack"
    OwnGrid frozenSoilInGroundwater, thawDepth;
    SinglePointBuffer temperatureFile;
    std::vector<heat::ConductivityFactors> conductivity;  // per soil type 1..count
    bool temperatureNotInitialised = false;
    // The pre-spin-up.
    std::array<DegreeDayGrid, kDegreeDayGridCount> degreeDays;
    bool degreeDaysStarted = false;
    int stepsOfDay = 0;
    int steps = 0;
  };
  void ReadHeatTransferSection();
  void ReadHeatTransferLines(std::string& rest);
  void CheckHeatStepBounds();
  void LookUpHeatGrids();
  void CreateHeatStatistic(StatisticsTable& table, int capacity);
  void RegisterHeatStateGrids();
  void CreateLowerBoundaryGrid();
  void CreateTemperatureStack();
  void RegisterHeatFluxGrids();
  void CreateTemperatureFile();
  void SetUpSoilThermalTables();
  void RefuseHeatStepWhileUnavailable() const;
  void ReleaseHeatGrids();
  void RequireHeatTransferForPreSpinUp() const;
  void StartDegreeDays();
  void ReleaseDegreeDays();
  void SetCellTemperaturesFromDegreeDays(int row, int column, double years);
  void OpenSinglePointFile(SinglePointBuffer& buffer, const std::string& fileName, int valuesPerEntry,
                           const std::string& header, const char* failure);
  HeatState heat_;
  // --- end of the heat transfer ---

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
};

}  // namespace tavrin
