#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "application/code_checks.h"
#include "application/configuration_export.h"
#include "application/external_coupling.h"
#include "application/grid_list_sections.h"
#include "tables/irrigation_rule.h"
#include "application/run_settings.h"
#include "framework/grid_registry.h"
#include "framework/model_object.h"
#include "framework/region_table.h"
#include "framework/statistics_table.h"
#include "framework/zonal_statistic.h"
#include "framework/zone_table.h"
#include "tables/landuse_parameter_grids.h"
#include "tables/landuse_table_entry.h"
#include "tables/multilayer_landuse_table.h"
#include "tables/soil_table_entry.h"

// The configuration object: reads the whole model configuration out of the
// preprocessed control file, one step per call of InitStep, and owns what
// it reads: the run settings, the zone grid and the model geometry, the
// elevation model, the standard and variable grids, the zone and region
// tables, the land-use, soil and irrigation tables and the grids derived at
// initialisation. During the time loop it reloads periodic grids, writes
// its grids and their statistics.
//
// Registry layout it builds: record 1 the zone grid, record 2 the
// elevation model, records 3.. the standard grids, then the variable grids,
// then the derived grids in the order of the steps.

namespace tavrin {

struct HruList;
struct PartitionTables;

// What SpinUp hands to the application besides the units.
struct SpinUpResult {
  int spinUp = 0;
  int doTemperaturePreSpinUp = 0;
  int repeatCount = 0;
};

class defaultini : public modelobject {
 public:
  static constexpr int kModelVariant = 2;

  // Throws ModelError with the code of a failing step; any other failure
  // of the construction becomes code 103.
  defaultini(DiagnosticLog* log, std::string controlFileName, StatisticsTable* statisticsTable, int statisticsCapacity,
             int modelVariant, GridRegistry& registry);
  ~defaultini() override;
  defaultini(const defaultini&) = delete;
  defaultini& operator=(const defaultini&) = delete;

  // Performs the step the counter names and advances it; sets done after
  // the final step.
  void InitStep(bool& done);
  void ReleaseMemory() override;

  // Opens the preprocessed control file and returns the number of
  // sub-steps of [soil_surface_groundwater_substeps] (1 without it).
  int ReadSubstepCount();

  // --- time loop --------------------------------------------------------------
  virtual void UpdatePeriodicGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  // Evaluates the land-use parameters at the last step of each simulated
  // day; timeStepMinutes is the model's step length.
  virtual void UpdateLanduseParameters(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                                       int timeStepMinutes);
  virtual void StandardGridsTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  virtual void VariableGridsTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);

  void CreateGridStatistics();
  void ResetGridStatistics();
  void AddGridStatistics();
  void CompleteGridStatistics(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  void WriteGridStatistics();

  ConfigurationExport ExportSettings();

  // The partition of the domain into instance regions ("MPIRegions",
  // "MPIHelper") and the cell counts per instance.
  void CreateMPIRegions(PartitionTables& tables);
  // Reads [SpinUp] and builds the hydrologic response units.
  SpinUpResult SpinUp(HruList& hrus);

  // --- external coupling (default_ini_coupling.cpp) ---------------------------
  // Reads [ExternalCoupling] (step 22); leaves the control file open.
  virtual void GetCouplingParameters();
  virtual void FindExchangeEntity(StatisticsTable& table, int capacity);
  virtual void ReadExternalGrids(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
  virtual void AccumulateExternalOutput();
  virtual void WriteExternalOutput(std::int64_t day, std::int64_t month, std::int64_t year, bool endOfDay,
                                   bool endOfMonth, bool endOfYear);
  virtual bool IsCoupled() const;
  virtual const std::string& GetSemaphoreFile() const;
  virtual const std::string& GetInformFile() const;
  virtual const std::string& GetInformContent() const;
  virtual long GetWaitInterval() const;
  virtual char GetCouplingMode() const;
  virtual int GetExternalTimeStep() const;
  virtual bool HasExternalGWTable() const;

  virtual double GetMaxElevation() const { return maxElevation_; }
  virtual double GridMaximum(int index);
  virtual void FillFromNeighbours(int row, int column, Matrix& grid);

  // --- read access for the application and tests ------------------------------
  const ZoneTable& Zones() const { return zones_; }
  const RegionTable& Regions() const { return regions_; }
  const ModelTime& Time() const { return modelTime_; }
  const OutputControl& Output() const { return output_; }
  int StandardGridCount() const { return standardGridCount_; }
  // The file a standard grid was read from; empty when no standard grid has
  // that internal name. (Its registry record holds the internal name.)
  std::string StandardGridFileName(std::string_view internalName) const;
  int VariableGridCount() const { return variableGridCount_; }
  int FirstVariableGrid() const { return firstVariableGrid_; }
  int DerivedGridCount() const { return derivedGridCount_; }
  int LanduseLayerCount() const { return landuseLayerCount_; }
  const std::vector<Matrix*>& LanduseLayers() const { return landuseLayers_; }
  const LanduseParameterGrids& LanduseParameters() const { return landuseParameters_; }
  // False once initialisation found no grid "landuse".
  bool HasLanduseLayers() const { return !landuseLayers_.empty(); }
  int RadiationCorrectionSwitch() const { return radiationCorrection_; }
  int IrrigationSwitch() const { return irrigationSwitch_; }
  const LanduseTable& Landuse() const { return landuseTable_; }
  const SoilTable& Soils() const { return soilTable_; }
  const MultilayerLanduseTable& Multilayer() const { return multilayerTable_; }
  const IrrigationTable* Irrigation() const { return irrigationKept_ ? &irrigationTable_ : nullptr; }
  int Ncols() const { return ncols_; }
  int Nrows() const { return nrows_; }
  double Nodata() const { return nodata_; }
  double Cellsize() const { return cellsize_; }
  double Xllcorner() const { return xllcorner_; }
  double Yllcorner() const { return yllcorner_; }
  int Step() const { return step_; }

 protected:
  // Initialisation steps, in the order InitStep calls them.
  virtual void ReadOutputControl();
  virtual void ReadStandardGrids();
  virtual void ReadModelTime();
  virtual void ReadMultilayerLanduse();
  virtual void ReadLanduseTable();
  virtual void ReadSoilTable();
  virtual void ReadIrrigationTable();
  virtual void ReadRadiationCorrectionSwitch();
  virtual void ReadGridHeader();
  virtual void RankZones(const Matrix* weights);
  virtual void ReadElevationAndStandardGrids();
  virtual void ReadVariableGrids();
  virtual void MakeCellSizeGrids();
  virtual void MakeCoordinateGrids();
  virtual void MakeLanduseLayerArray();
  virtual void CheckLanduseCodes(int index);
  virtual void MakeLanduseLayers();
  virtual void check_irrig_Codes(int index);
  virtual void check_SOIL_Codes(int index);
  virtual void check_ice_firn_grid();
  virtual void generateMultiLayerParameterGrids(int layerCount);
  virtual void make_Slope_and_Aspect();
  virtual void MakeRegionWeightGrids();
  virtual void RankRegions(int index);

 private:
  void OpenControlFile(TextPiece failureText, int code);
  void CloseControlFile();
  // The first free registry record; when the records up to 999 are taken,
  // the entry prefix, 1000, suffix and code 12.
  int FreeRecordOrFail(TextPiece prefix, TextPiece suffix);
  Matrix* OwnGrid(Matrix grid);
  // A matrix of the model geometry holding value on the zone-grid cells
  // above nodata and nodata elsewhere.
  Matrix ZoneFilledGrid(double value);
  Matrix CopyOfGrid(const Matrix& grid);
  // Writes a derived grid once through the grid output of its record.
  void WriteDerivedGrid(int index);
  // Registers a derived grid in the record, allocated and owned here.
  Matrix* RegisterDerivedGrid(int index, const std::string& fileName, const std::string& internalName);
  Matrix* GivenOrDerivedGrid(const std::string& internalName, const std::string& derivedFile, bool& given,
                             std::string& fileName);
  void RegisterStandardGrid(int index, const StandardGridDefinition& definition);
  void ReloadGrid(GridRecord& record, std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  void RebuildLanduseLayers(const Matrix& landuse);
  void CheckCodeGrid(CodeGrid kind, int index, std::span<const int> codes);
  void RenumberReloadedCodes(int index);
  // The last registry record of the grids this object registered at
  // initialisation (standard, variable and derived grids).
  int LastOwnRecord() const { return standardGridCount_ + variableGridCount_ + derivedGridCount_ + 2; }
  const Matrix& ZoneGridData() const { return *(*gridRegistry_)[1].grid; }
  const std::string& ZoneGridFile() const { return (*gridRegistry_)[1].fileName; }

  struct GridStatistic {
    int record = 0;
    std::vector<ZoneEntry> zones;
    std::unique_ptr<zonalstatistic> writer;
  };

  StatisticsTable* statisticsTable_ = nullptr;
  int statisticsCapacity_ = 0;
  int modelVariant_ = kModelVariant;

  int step_ = 0;
  std::string nameBuffer_;  // name of the preprocessed copy, handed over by ExportSettings

  OutputControl output_;
  ModelTime modelTime_;
  std::vector<StandardGridDefinition> standardGrids_;  // 1-based through the record index - 2
  int standardGridCount_ = 0;
  int variableGridCount_ = 0;
  int firstVariableGrid_ = 0;
  std::vector<int> readGridFlags_;  // 1..variable count
  int derivedGridCount_ = 0;

  LanduseTable landuseTable_;
  SoilTable soilTable_;
  MultilayerLanduseTable multilayerTable_;
  IrrigationTable irrigationTable_;
  int irrigationSwitch_ = 0;
  bool irrigationKept_ = false;
  int radiationCorrection_ = 0;

  std::vector<Matrix*> landuseLayers_;  // element 0 the land-use grid, 1..n the layers
  int landuseLayerCount_ = 0;
  const Matrix* soilTypes_ = nullptr;        // "soil_types" after its code check
  const Matrix* irrigationCodes_ = nullptr;  // "irrigation_codes" after its code check
  const Matrix* iceFirn_ = nullptr;          // "ice_firn" when registered

  ZoneTable zones_;
  RegionTable regions_;
  double transitionDistance_ = 0.0;
  std::string elevationModelFile_;  // the file, as the record's file-name field holds the internal name
  int regionGridIndex_ = 0;
  const Matrix* zoneGrid_ = nullptr;
  const Matrix* elevation_ = nullptr;
  const Matrix* relCellArea_ = nullptr;
  double maxElevation_ = -9999.0;

  LanduseParameterGrids landuseParameters_;
  std::vector<GridStatistic> statistics_;
  std::unique_ptr<ExternalCoupling> coupling_;  // from step 22 on
  std::vector<std::unique_ptr<Matrix>> ownedGrids_;
};

}  // namespace tavrin
