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
#include "surface/seasonal_factors.h"
#include "surface/snow_cell_physics.h"
#include "surface/snow_storage_content.h"

// Snow accumulation, melt and slides, section [snow_model]. Per cell and
// step the precipitation is split into snow and rain, added to the pack and
// melted by one of fourteen methods (temperature index, temperature-wind
// index, radiation-temperature index, energy balance; daily steps in a
// night and a day part); the melt passes the pack's liquid-water holding
// capacity into "snowcover_outflow", the input water of the modules below.
// Methods 6, 7, 8, 9, 12 and 14 move snow by slides on steep slopes.
// Glaciers and permafrost are not in this version: a run that configures
// them ends at construction with code 120.
//
// The section, after the switch and the time step (values first, one per line):
//     method, transzone, T0R, T0, CWH, CRFR, C0, C1, C2, z0, RMFMIN, RMFMAX,
//     ALBsnow_min, ALBsnow_max, then the output names and write codes and the
//     storage read switch; for methods 5..14 the names of the temperature and
//     slide grids and statistics, maxDepositionSlope, maxDepositionFactor,
//     minSlideSlope, slideMassFrac, LWINcorr, LWOUTcorr.

namespace tavrin {

namespace error_code {
inline constexpr int kSnowMethodLines = 404;      // lines of methods 5..14 missing
inline constexpr int kMaxDepositionSlope = 405;   // maxDepositionSlope outside [0, 90]
inline constexpr int kMaxDepositionFactor = 406;  // maxDepositionFactor not above 0
inline constexpr int kMinSlideSlope = 407;        // minSlideSlope outside [0, 90]
inline constexpr int kSlideOrLongWave = 408;      // slideMassFrac, LWINcorr or LWOUTcorr out of bounds
inline constexpr int kStorageContent = 71;        // storage-content file does not match the run
}  // namespace error_code

// The terms of a cell's snow balance in the last step [mm]:
//   storage change = snowfall + rain - outflow - evaporation + deposition + mobile - input.
struct SnowBalanceTerms {
  double storage = 0.0;  // solid + liquid after the step
  double snowfall = 0.0;
  double rain = 0.0;
  double outflow = 0.0;
  double evaporation = 0.0;
  double deposition = 0.0;
  double mobile = 0.0;
  double input = 0.0;
};

class schneemodellklasse : public teilmodellklasse {
 public:
  // Failures log their FATAL entry and throw ModelError: 17 control file,
  // 404..408 parameter bounds, 33 a grid it needs, 12 registry full, 11 the
  // control file not closed, 120 glaciers or permafrost configured.
  schneemodellklasse(DiagnosticLog* log, StatisticsTable& statistics, int capacity, const SubModelSettings& settings);
  ~schneemodellklasse() override;

  void RunTimeStep(const ModelDate& date) override;
  void ReleaseMemory() override;
  void LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                       int capacity) override;
  void ReleaseTracerArrays() override;

  virtual void FlushStatistics();
  virtual void SetRadiationCorrectionGrid(Matrix* grid);
  // The grid of solid snow storage; null while inactive.
  virtual Matrix* GetSolidSnowStorage();
  virtual void SetQg(RunoffArrays* runoff);
  virtual double SeasonalRMF(int day, int month) const;
  virtual double SeasonalAice(int day, int month) const;
  virtual double SeasonalAsnow(int day, int month) const;
  virtual double SaturationVaporPressureIce(double temperature) const;
  virtual void ReadLakeParameters(const std::string& section);
  virtual void ReadStorageContent(const std::string& fileName, int readMode);
  virtual void WriteStorageContent(bool append);
  [[noreturn]] virtual void StorageContentMismatch(const std::string& label, long long control,
                                                  const std::string& stored);
  virtual int GetSnowMethod() const { return switch_ != 0 ? parameters_.method : 0; }

  // Balance terms of the cell after the last step.
  SnowBalanceTerms BalanceTermsOfCell(int row, int column) const;
  int LakeSwitch() const { return lakeSwitch_; }

 private:
  struct GridOutput {
    std::string fileName;
    int writeCode = 0;
  };
  enum Statistic : int {
    kOutflow,
    kMeltOnly,
    kStorage,
    kSnowDays,
    kSnowAge,
    kSnowfall,
    kRain,
    kAlbedo,
    kSnowTemperature,
    kSurfaceTemperature,
    kInputMass,
    kMobileMass,
    kDeposition,
    kStatisticCount
  };
  struct OwnStatistic {
    std::vector<ZoneEntry> zones;
    std::unique_ptr<zonalstatistic> writer;
    GridOutput output;
  };
  // An own grid with its registry record (0 while unregistered).
  struct OwnGrid {
    Matrix grid;
    int record = 0;
  };
  struct SnowSettings {
    double CWH = 0.0;
    double z0 = 0.0;
    double RMFMIN = 0.0;
    double RMFMAX = 0.0;
    double ALBsnowMin = 0.0;
    double ALBsnowMax = 0.0;
    double maxDepositionSlope = 55.0;
    double maxDepositionFactor = 1.0;
    double minSlideSlope = 30.0;
    double slideMassFrac = 0.01;
  };
  // Per-cell inputs of other modules (not owned).
  struct InputGrids {
    const Matrix* elevation = nullptr;
    Matrix* albedo = nullptr;
    Matrix* snowEvaporation = nullptr;  // may be absent
    std::vector<const Matrix*> landuse;  // layers 1..n (element 0 empty)
    const Matrix* vaporPressure = nullptr;
    const Matrix* windSpeed = nullptr;
    const Matrix* temperature = nullptr;
    const Matrix* nightTemperature = nullptr;
    Matrix* precipitation = nullptr;
    const Matrix* radiationCorrection = nullptr;
    std::array<const Matrix*, 4> slideFractions{};
    const Matrix* depositionIndex = nullptr;
    const Matrix* slopeAngle = nullptr;
    const Matrix* cloudiness = nullptr;
    const Matrix* airHumidity = nullptr;
    const Matrix* globalRadiation = nullptr;
    const Matrix* surfaceTemperature = nullptr;  // may be absent
    const Matrix* maxDeposition = nullptr;       // own or borrowed
    const Matrix* hruUnits = nullptr;
    const Matrix* hruMasters = nullptr;
    const Matrix* lakeCodes = nullptr;
    const Matrix* ponding = nullptr;
  };
  // Tracer inputs of the snow pack, per tracer 1..n.
  struct TracerInput {
    const Matrix* concentration = nullptr;
  };

  // Construction (snow_settings.cpp, snow_model.cpp).
  void ReadSection();
  void ReadParameterLines(std::string& rest);
  void ReadOutputLines(std::string& rest);
  void ReadExtendedLines(std::string& rest);
  void ReadStatisticLine(Statistic which, std::string_view label, std::string& rest);
  void ReadGridLines(GridOutput& output, std::string_view nameLabel, std::string_view codeLabel, std::string& rest);
  [[noreturn]] void FailOutOfBounds(double value, int code, std::string_view message);
  void EndWhenGlaciersConfigured();
  void CreateStatistics(StatisticsTable& table, int capacity);
  void FindInputGrids();
  void FindExtendedGrids();
  void RegisterOwnGrids();
  void RegisterGrid(OwnGrid& own, const GridOutput& output, const char* internalName, bool readFromFile,
                    int fillMode, double initial);
  void CreateMaxDeposition();
  void CreateElevationOrder();
  void ReconcileThresholds();
  Matrix DomainGrid(double inside, double outside);
  Matrix* Grid(std::string_view name);

  // Time step (snow_time_step.cpp, snow_cell_loop.cpp).
  bool IsComputedCell(int row, int column) const;
  bool IsModelCell(int row, int column) const;
  void ComputeRow(int row, const ModelDate& date);
  void ComputeCell(int row, int column, const ModelDate& date);
  double LanduseAlbedo(int row, int column, const ModelDate& date, double current) const;
  double PackAlbedo(double age, double temperature) const;
  snow::SnowCellForcing ForcingOfCell(int row, int column, double temperature) const;
  void CarryTracersIn(int row, int column, double precipitation, double water);
  void CarryTracersOut(int row, int column, double outflow);
  void CopyRowFromMasters(int row);
  void Slides();
  void BeginStatisticRows();
  void AddRowStatistics(int row);
  void CombineStatisticRows();
  void CompleteStatistics(const ModelDate& date);
  void WriteGrids();
  std::vector<OwnGrid*> CopiedGrids();

  // Parameters.
  snow::SnowCellParameters parameters_;
  SnowSettings settings_;
  snow::SeasonalSine rmfSine_;
  double rmf_ = 0.0;
  double nightShare_ = 1.0;
  double dayShare_ = 0.0;
  int landuseLayers_ = 1;

  // Outputs of the section.
  GridOutput rainOut_, snowOut_, daysOut_, ageOut_, outflowOut_, meltOut_, solidOut_, liquidOut_, totalOut_;
  GridOutput snowTempOut_, surfTempOut_, inputMassOut_, mobileMassOut_, depositionOut_;
  std::array<OwnStatistic, kStatisticCount> statistics_;

  InputGrids in_;
  const Matrix* soilZoneGrid_ = nullptr;
  ZoneTable soilZones_;
  std::vector<TracerInput> tracerInputs_;
  RunoffArrays* runoff_ = nullptr;  // of the unsaturated zone, not owned
  bool regionsLookedUp_ = false;
  int lakeSwitch_ = 0;

  // Own grids.
  OwnGrid solid_, liquid_, total_, daysSnow_, snowAge_, snowTemp_, surfTemp_, maxDeposition_, orderRow_, orderColumn_,
      inputMass_, mobileMass_, deposition_, snowFraction_, rainFraction_, outflow_, meltOnly_;
  Matrix evaporationScratch_;  // stands in for snow_evaporation when no module provides it

  snow::GlacierRunoffStorages glacierRunoff_;  // absent without a glacier model
  std::string storageFileName_;
};

}  // namespace tavrin
