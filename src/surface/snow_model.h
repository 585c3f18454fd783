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
#include "surface/glacier_list.h"
#include "surface/glacier_settings.h"
#include "surface/permafrost.h"
#include "surface/seasonal_factors.h"
#include "surface/snow_cell_physics.h"
#include "surface/snow_slides.h"
#include "surface/snow_storage_content.h"

// Snow accumulation, melt and slides, section [snow_model]. Per cell and
// step the precipitation is split into snow and rain, added to the pack and
// melted by one of fourteen methods (temperature index, temperature-wind
// index, radiation-temperature index, energy balance; daily steps in a
// night and a day part); the melt passes the pack's liquid-water holding
// capacity into "snowcover_outflow", the input water of the modules below.
// Methods 6, 7, 8, 9, 12 and 14 move snow by slides on steep slopes.
// With the grid "ice_firn" (static glaciers) or "GlacierizedCells" (dynamic
// glaciers) registered, section [ice_firn] configures the glacier model:
// firn and ice melt on snow-free glacier cells, three linear storages per
// subbasin for the glacier runoff, and for dynamic glaciers the mass
// balance, the firn stack and the annual update of the glacier extent.
// With "ThawCoeffPermaFrost" and "PermafrostThawDepth" registered, section
// [permafrost] configures the thaw depth, which limits the layer-1 root
// depth.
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
inline constexpr int kGlacierConfiguration = 80;  // glacier method, glacier grids, dynamic lines, permafrost method
inline constexpr int kGlacierStatisticName = 103; // a statistic name that cannot be split at its extension
}  // namespace error_code

class LanduseDayValueMemo;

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
  // 404..408 parameter bounds (408 also a snow value or grid cell without
  // physical meaning), 33 a grid it needs, 12 registry full, 11 the control
  // file not closed, 28 the control file not reopened, 80 the glacier or
  // permafrost configuration and its values, 84 a glacier in two subbasins,
  // 103 a glacier statistic name without an extension.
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
  // The glacier method, 0 without a glacier model.
  int GlacierMethod() const { return glacier_ ? glacier_->melt.method : snow::kNoGlacierModel; }
  bool PermafrostActive() const { return permafrost_ != nullptr; }
  // The outflows of the glacier runoff storages per subbasin 1..n (empty without a glacier model).
  const snow::GlacierRunoffStorages& GlacierRunoffOutflows() const { return glacierRunoff_; }
  // The parts of the glacier shares per subbasin 1..n (empty without a glacier model).
  std::span<const snow::SubbasinGlacierShare> SubbasinGlacierShares() const;
  // Firn levels 0..L of a cell (level 0 the total); empty without dynamic glaciers.
  std::span<const double> FirnLevelsOfCell(int row, int column) const;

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
    // Glacier model (flushed in this order).
    kStorageWithoutGlaciers,
    kFirnMelt,
    kIceMelt,
    kGlacierMeltTotal,
    kSnowMeltOnIce,
    kFirnContent,
    kMassBalance,
    kMassBalanceGlacierPart,
    kThawDepth,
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
  // Per-subbasin step sums of one glacier melt, independent of whether
  // its statistic is written: W0 the weights, W the weights times the
  // relative cell area, sum the values times both.
  struct ZoneSumsOfMelt {
    std::vector<double> W0, W, sum;  // 1..n
  };
  // What one glacier cell adds to the melt sums of its subbasin: the melts
  // times the glacier share and the relative cell area.
  struct GlacierMeltOfCell {
    int soilZone = 0;
    double firn = 0.0;
    double ice = 0.0;
    double snow = 0.0;
  };
  // The glacier model: parameters of [ice_firn], the grids it reads, its
  // own grids and the per-subbasin state.
  struct GlacierModel {
    snow::GlacierMeltParameters melt;
    snow::DynamicGlacierParameters dynamic;
    snow::SeasonalSine asnowSine, aiceSine;
    snow::RadiationCoefficients today;
    double kice = 1.0, kfirn = 1.0, ksnow = 1.0;  // recession constants [steps]
    GridOutput firnMeltOut, iceMeltOut, firnStackOut, massBalanceOut, oldMassBalanceOut, solidOut, liquidOut,
        totalOut, snowMeltOut, surfTempOut, snowTempOut, evaporationOut;
    const Matrix* share = nullptr;       // ice_firn (static) or GlacierizedCells (dynamic)
    Matrix* fractions = nullptr;         // GlacierizedCells (dynamic)
    Matrix* codes = nullptr;             // GlacierCodes (dynamic)
    const Matrix* radiation = nullptr;   // global_radiation, else Ieff_max (radiation methods)
    const Matrix* debris = nullptr;      // debris_on_glaciers, or none
    Matrix* sharesOldSource = nullptr;   // the grid that GlacierizedCellsOld follows
    OwnGrid firnMelt, iceMelt, firnGrid, massBalance, oldMassBalance, solid, liquid, total, surfTemp, snowTemp,
        sharesOld, codesOld, snowMelt, evaporation;
    Matrix3D firnStack;  // [row][column][0..L], level 0 the total
    int firnLevels = 0;
    std::vector<snow::SubbasinGlacierShare> shares;  // 1..n
    ZoneSumsOfMelt iceSums, firnSums, snowSums;
    // The weights of the melt sums cover every model cell of a subbasin and
    // stay the same all run; they are counted on the first step, in row order.
    std::vector<double> subbasinCells, subbasinArea;  // W0 and W, 1..n
    // The glacier cells' melts of a step, per row in column order (1..rows),
    // added to the melt sums in row order after the cell loop: the same
    // order as a loop over all cells on one thread.
    std::vector<std::vector<GlacierMeltOfCell>> meltRows;
    // Per row (1..rows) whether a model cell's ice or firn melt is not
    // finite, marked by the statistics pass that visits every model cell.
    std::vector<unsigned char> nonFiniteMeltRows;
    std::unique_ptr<glacier::GlacierList> list;  // dynamic glaciers
    bool Dynamic() const { return snow::IsDynamicGlacierMethod(melt.method); }
  };
  struct PermafrostModel {
    snow::PermafrostParameters parameters;
    double reducedConductivity = 0.0;  // read, not used here [m/s]
    Matrix* snowFreeDays = nullptr;
    Matrix* snowCoverDays = nullptr;
    OwnGrid ownSnowFreeDays, ownSnowCoverDays;  // when this module created them
    Matrix* thawDepth = nullptr;
    const Matrix* thawCoefficient = nullptr;
    Matrix* rootDepth = nullptr;  // root_depth1
  };

  // Construction (snow_settings.cpp, snow_model.cpp).
  void ReadSection();
  void ReadParameterLines(std::string& rest);
  void ReadOutputLines(std::string& rest);
  void ReadExtendedLines(std::string& rest);
  void ReadStatisticLine(Statistic which, std::string_view label, std::string& rest);
  void ReadGridLines(GridOutput& output, std::string_view nameLabel, std::string_view codeLabel, std::string& rest);
  [[noreturn]] void FailOutOfBounds(double value, int code, std::string_view message);
  void CreateStatistics(StatisticsTable& table, int capacity);
  void CreateStatistic(Statistic which, const char* title, int decimals, const ZoneTable& zones,
                       StatisticsTable& table, int capacity);
  void FindInputGrids();
  void FindExtendedGrids();
  void RegisterOwnGrids();
  // The first free registry record; ends the run with code 12 when none is left.
  int FreeRecord() const;
  void RegisterGrid(OwnGrid& own, const GridOutput& output, const char* internalName, bool readFromFile,
                    int fillMode, double initial);
  void CreateMaxDeposition();
  void CreateElevationOrder();
  void ReconcileThresholds();
  Matrix DomainGrid(double inside, double outside);
  Matrix* Grid(std::string_view name);

  // Glacier and permafrost set-up (glacier_configuration.cpp).
  void ReopenControlFile(std::string_view section);
  void SetUpGlacierModel(StatisticsTable& table, int capacity);
  void ReadIceFirnSection(std::string& rest);
  void ReadDynamicGlacierLines(std::string& rest);
  void DeriveSnowOnIceStatisticName();
  void CheckDynamicGlacierGrids();
  void ComputeSubbasinGlacierShares();
  void CreateGlacierStatistics(StatisticsTable& table, int capacity, bool dynamicOnes);
  void RegisterGlacierGrids();
  void RegisterFirnStack();
  void ReconcileMassBalanceGrids();
  void SetUpGlacierList();
  void SetUpPermafrost(StatisticsTable& table, int capacity);
  // Limits of the inputs (snow_input_limits.cpp): each ends the run with
  // the section's code and names the line, or the grid and the cell.
  struct IceFirnValues {
    double aiceMin = 0.0, aiceMax = 0.0, asnowMin = 0.0, asnowMax = 0.0;
    double initialIce = 0.0, initialFirn = 0.0, initialSnow = 0.0;
  };
  template <class Value>
  void RequireValue(bool valid, int code, std::string_view section, int line, std::string_view rule, Value value);
  template <class Valid>
  void RequireGridValues(const Matrix& grid, std::string_view internalName, std::string_view fileName, int code,
                         std::string_view rule, Valid valid);
  struct GridCell {
    int row = 0;  // 0: none
    int column = 0;
  };
  template <class Valid>
  GridCell FirstInvalidCell(const Matrix& grid, Valid valid) const;
  void RequireFiniteGlacierMelt();
  struct FactorLine {
    std::string_view lines;
    std::string_view name;
    double value;
  };
  FactorLine GlacierMeltFactor(bool ice, double airTemperature) const;
  void RequireStorageNotNegative(const OwnGrid& own, const GridOutput& output, std::string_view internalName,
                                 int code);
  void CheckSnowParameters();
  void CheckIceFirnValues(const IceFirnValues& values);
  void CheckDynamicGlacierLines();
  void RequireFiniteFirn(double firn, int row, int column);
  long long DomainCellCount() const;
  void CheckReadSnowStorages();
  void CheckReadGlacierStorages();
  void CheckSlideShares();
  void CheckThawDepth();
  Matrix* DayCountGrid(OwnGrid& own, const char* internalName);
  int SoilZoneOfCell(int row, int column) const;

  // Time step (snow_time_step.cpp, snow_cell_loop.cpp).
  bool IsComputedCell(int row, int column) const;
  bool IsModelCell(int row, int column) const;
  void ComputeRow(int row, const ModelDate& date);
  // The memo keeps the land-use albedo of the row's places among the fixpoint days.
  void ComputeCell(int row, int column, const ModelDate& date, LanduseDayValueMemo& memo);
  struct SnowRoutineResult {
    double melt = 0.0;              // of both parts, may exceed the solid storage [mm]
    double evaporation = 0.0;       // sublimation (energy balance) [mm]
    double receivedSnowfall = 0.0;  // F P of the parts, before the deposition index [mm]
    double snowShare = 0.0;         // F of the last part
  };
  SnowRoutineResult RunSnowMethod(int row, int column, double temperature, snow::SnowCellState& pack) const;
  double LanduseAlbedo(int row, int column, const ModelDate& date, double current, LanduseDayValueMemo& memo) const;
  double PackAlbedo(double age, double temperature) const;
  snow::SnowCellForcing ForcingOfCell(int row, int column, double temperature) const;
  void CarryTracersIn(int row, int column, double precipitation, double water);
  void CarryTracersOut(int row, int column, double outflow);
  void CopyRowFromMasters(int row);
  // Glacier and permafrost parts of the cell loop (snow_glacier_cells.cpp).
  double GlacierShareOfCell(int row, int column) const;
  double StartGlacierCell(int row, int column);
  void ComputeGlacierCell(int row, int column, const ModelDate& date, double share, LanduseDayValueMemo& memo);
  void MeltFirnAndIce(int row, int column, double temperature, double snowMelt);
  void FinishCell(int row, int column, const ModelDate& date, double temperature, LanduseDayValueMemo& memo);
  void AdvancePermafrostOfCell(int row, int column, double pack);
  void CopyFirnLevelsFromMaster(int row, int column, int masterRow, int masterColumn);
  // Glacier parts of the time step (snow_glacier_step.cpp).
  void ResetGlacierSums();
  void CountSubbasinMeltWeights();
  void AddGlacierMeltRows();
  double CellWeight(int row, int column) const;  // the relative cell area, 1 without one
  // The own statistics' adders of one row, by Statistic.
  using StatisticRow = std::array<zonalstatistic::RowAdder, kStatisticCount>;
  void AddGlacierStatistics(int row, int column, int zone, StatisticRow& adders);
  void AddToGlacierMassBalance(int row, int column);
  void RouteGlacierRunoff();
  void RunAnnualGlacierUpdate(const ModelDate& date);
  // The glacier list (snow_glacier_list.cpp).
  void UpdateGlacierExtent();
  void ReleaseGlacierList();
  void ShiftFirnLevels();
  void RecountSubbasinGlacierShares();
  void WriteGlacierGrids();
  void ReleaseGlacierAndPermafrost();
  snow::SlideGrids SlideGridsOfStep();
  void MakeSlidePlan();
  void Slides();
  void BeginStatisticRows();
  void AddRowStatistics(int row);
  void AddPieceStatistics(int row, int first, int last, const int* zones, StatisticRow& adders);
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
  std::unique_ptr<snow::SlidePlan> slidePlan_;  // made with the model, for a run with slides

  snow::GlacierRunoffStorages glacierRunoff_;  // absent without a glacier model
  std::unique_ptr<GlacierModel> glacier_;      // null without a glacier model
  std::unique_ptr<PermafrostModel> permafrost_;  // null without permafrost
  std::string storageFileName_;
};

}  // namespace tavrin
