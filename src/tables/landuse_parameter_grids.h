#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/grid_registry.h"
#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/model_object.h"
#include "tables/dynamic_phenology.h"
#include "tables/landuse_day_values.h"
#include "tables/landuse_table_entry.h"

// The land-use parameter grids: per land-use layer the root depth, cover,
// leaf area index, surface resistances, roughness and the vegetation period
// of the balance, plus the evaporation resistance and the albedo of layer 1,
// registered under the internal names the modules read. They are filled at
// the model start, refreshed in the last step of every simulated day and,
// with dynamic phenology, carry the phenology state and the temperatures
// the daily step needs. The configuration object owns one of these.

namespace tavrin {

// What the grids are built from; everything stays owned by the caller and
// must outlive the grids.
struct LanduseGridSetup {
  modelobject* owner = nullptr;      // registry operations, grid files and the current date
  GridRegistry* registry = nullptr;  // the owner's registry
  DiagnosticLog* log = nullptr;
  LanduseTable* table = nullptr;                 // entries 1..n; phenology references are written
  const std::vector<Matrix*>* layers = nullptr;  // 0 the land-use grid, 1..L the layers (table positions)
  int layerCount = 0;                            // L
  int nrows = 0;
  int ncols = 0;
  double nodata = -9999.0;
  const Matrix* zoneGrid = nullptr;                // registry record 1
  const Matrix* elevation = nullptr;               // registry record 2 [m]
  const std::vector<RowSpan>* rowSpans = nullptr;  // index = row 1..nrows
  ModelDate startDate;
  double timeStepEndShiftHours = 0.0;  // min_to_int_end / 60
  bool writeAsciiGrids = false;
  bool writeDoubleGrids = false;
};

// The nine grids each land-use layer has, in the order they are found or
// created.
enum class LayerParameter : int {
  kRootDepth = 0,
  kVegetationCover,
  kLeafAreaIndex,
  kCanopyResistance,
  kInterceptionResistance,
  kRoughnessLength,
  kVegetationStart,
  kVegetationStop,
  kVegetationDuration,
  kCount
};

class LanduseParameterGrids {
 public:
  static constexpr int kMovingAverageDays = 7;
  static constexpr int kMovingAverageLevels = 8;  // levels 0..7: counter and seven daily means

  LanduseParameterGrids() = default;
  LanduseParameterGrids(const LanduseParameterGrids&) = delete;  // the table entries point into it
  LanduseParameterGrids& operator=(const LanduseParameterGrids&) = delete;

  // Finds or creates every grid, gives the phenology references to the
  // table entries, fills the grids for the start date and writes them
  // once (the multiple start times as "<file>_Start"). Without land-use
  // layers (no "landuse" grid) nothing happens.
  void Create(const LanduseGridSetup& setup);

  // One model step of `minutes` (the model's own step length): sums the
  // day's mean temperature and counts the steps of the vegetation period;
  // in the last step of a day moves the 7-day mean, runs the dynamic
  // phenology and evaluates the parameters of every cell and layer.
  void Update(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year, int minutes);

  // The last step of a simulated day: the hour plus the whole hours of the
  // shift to the end of the step makes 24.
  static bool EndsDay(std::int64_t hour, double timeStepEndShiftHours);
  // The day's line of the update, logged in the last step of every day,
  // with land-use grids or without.
  static void LogDayOfParameters(DiagnosticLog* log, std::int64_t hour, std::int64_t day, std::int64_t month,
                                 std::int64_t year);

  // The end state of the run: the layer-1 multiple start times as
  // "<file>_End". Nothing without multiple start times.
  void WriteEndState();

  bool Created() const { return created_; }
  bool DynamicPhenologyInUse() const { return dynamicPhenology_; }
  bool MultipleStartTimesInUse() const { return multipleStartTimes_; }
  int MaxFixpointCount() const { return maxFixpoints_; }
  // Grids this object registered (those found in the registry not counted).
  int RegisteredGridCount() const { return registeredCount_; }
  int MultipleStartTimes1Index() const { return startTimes1Index_; }
  int MovingAverageDayCount() const { return movingAverageDays_; }

  Matrix* LayerGrid(LayerParameter parameter, int layer) const;
  int LayerGridIndex(LayerParameter parameter, int layer) const;
  Matrix* EvaporationResistance() const { return evaporationResistance_; }
  const PhenologyGrids& Phenology() const { return phenology_; }

 private:
  struct FoundGrid {
    int index = 0;
    Matrix* grid = nullptr;
  };
  struct FoundStack {
    int index = 0;
    Matrix* grid = nullptr;
    Matrix3D* stack = nullptr;
  };

  // --- creation ---
  void ScanTable();
  void PresetDynamicStarts();
  void AllocateLists();
  FoundGrid FindOrCreateGrid(const std::string& name);
  // A stack registered before under the name, read from its file when the
  // record holds none; a new one of `levels` levels otherwise.
  FoundStack FindOrCreateStack(const std::string& name, int levels, int writeCode, bool& created);
  Matrix3D* StackOfRecord(int index, int levels);
  void FindFirstFreeRecord();
  int NextFreeRecord();
  void CreateTemperatureGrids();
  void CreateLayerGrids(int layer);
  void FillStartTimes(Matrix3D& stack, int layer);
  void GiveReferencesToEntries();
  void InitialiseLayer(int layer);
  void InitialiseCell(int layer, int row, int col, int dayOfYear);
  void ClearCell(int layer, int row, int col, bool outsideZone);
  void WriteLayer(int layer);
  enum class ParameterLimits { kAtStart, kDaily };
  using DayAmongFixpoints = LanduseTableEntry::DayAmongFixpoints;
  // One row of a layer's grids, fetched once per row so that the cell
  // loops index plain rows.
  struct LayerRow {
    const double* landuse = nullptr;
    std::array<double*, static_cast<std::size_t>(LayerParameter::kCount)> cells{};
    double& operator()(LayerParameter p, int col) const { return cells[static_cast<std::size_t>(p)][col]; }
  };
  // One row of the grids every layer shares.
  struct SurfaceRow {
    const double* zone = nullptr;
    const double* elevation = nullptr;
    double* albedo = nullptr;
    double* evaporationResistance = nullptr;
  };
  // The date of the update, as every cell of it takes it.
  struct DayOfUpdate {
    ModelDate date;
    int dayOfYear = 0;
  };
  LayerRow LayerRowOf(int layer, int row) const;
  SurfaceRow SurfaceRowOf(int row) const;
  DayAmongFixpoints FindDayOfCell(const LanduseTableEntry& e, int layer, int row, int col, int dayOfYear) const;
  void SetLayerParameters(const LanduseTableEntry& e, int layer, int row, int col, const ModelDate& date,
                          int dayOfYear, const DayAmongFixpoints& fixpoints);
  void ComputeLayerValues(const LanduseTableEntry& e, int layer, int row, int col, const ModelDate& date,
                          int dayOfYear, const DayAmongFixpoints& fixpoints, LanduseDayValues& values) const;
  static void WriteLayerValues(const LanduseTableEntry& e, const LayerRow& r, int col, const LanduseDayValues& values);
  enum class SurfaceOrder { kAlbedoFirst, kEvaporationFirst };
  void SetSurfaceParameters(const LanduseTableEntry& e, int row, int col, const ModelDate& date, SurfaceOrder order,
                            const DayAmongFixpoints& fixpoints);
  void ComputeSurfaceValues(const LanduseTableEntry& e, int row, int col, const ModelDate& date, SurfaceOrder order,
                            const DayAmongFixpoints& fixpoints, LanduseDayValues& values) const;
  static void WriteSurfaceValues(const LanduseTableEntry& e, const SurfaceRow& s, int col,
                                 const LanduseDayValues& values);
  // The evaporation resistance is limited at the start in layer 1 only;
  // pass its row there, null otherwise.
  static void LimitParameters(const LayerRow& r, int col, ParameterLimits limits, double* evaporationResistance);
  Matrix* NewGrid();

  // --- update ---
  bool OwnRegion(int row, int col) const;
  template <class CellFunction>
  void ForEachSpanCell(CellFunction&& fn) const;
  void FindTemperatureGrids();
  void SumDailyTemperature(int row, int col, double share);
  void MoveSevenDayMean(int row, int col);
  // The layer rows of the calling thread, fetched for the row: element
  // layer for layers 1..L.
  LayerRow* LayerRowsOfThread(int row);
  void ReserveLayerRows();
  void EvaluateRow(int row, const DayOfUpdate& day);
  void EvaluateCell(const LayerRow& r, const SurfaceRow& s, int layer, int row, int col, const DayOfUpdate& day,
                    LanduseDayValueMemo& memo);
  void ClearLayerOfCell(const LayerRow& r, const SurfaceRow& s, int layer, int col) const;
  const LanduseDayOfCell& DayOfCell(const LanduseTableEntry& e, int layer, int row, int col, double altitude,
                                    const DayOfUpdate& day, LanduseDayValueMemo& memo) const;
  void UpdateVegetationPeriod(const LanduseTableEntry& e, const LayerRow& r, int layer, int row, int col,
                              double altitude, int dayOfYear, const LanduseDayOfCell& d) const;
  void CountVegetationStep(const LayerRow& r, int col, bool inZone) const;
  void CountVegetationStepsOfRow(int row);
  void RaiseBalanceFlags(int dayOfYear);
  PhenologyDomain Domain() const;

  LanduseGridSetup s_;
  bool created_ = false;
  bool dynamicPhenology_ = false;
  bool multipleStartTimes_ = false;
  int maxFixpoints_ = 0;
  int nextFree_ = 0;
  int registeredCount_ = 0;

  Matrix* albedo_ = nullptr;
  Matrix* evaporationResistance_ = nullptr;
  int evaporationResistanceIndex_ = 0;
  std::array<LayerGridList, static_cast<std::size_t>(LayerParameter::kCount)> layerGrids_;
  std::array<std::vector<int>, static_cast<std::size_t>(LayerParameter::kCount)> layerIndices_;

  PhenologyGrids phenology_;
  int temperatureAvgIndex_ = 0;
  int movingAverageIndex_ = 0;
  std::vector<int> startTimesIndices_;
  int startTimes1Index_ = 0;
  int movingAverageDays_ = 0;

  const Matrix* temperature_ = nullptr;
  const Matrix* meanTheta_ = nullptr;
  const Matrix* regions_ = nullptr;  // MPIRegions, once registered

  std::vector<LayerRow> layerRows_;  // per thread L + 1 rows, element 0 unused

  std::vector<std::unique_ptr<Matrix>> ownedGrids_;
  std::vector<std::unique_ptr<Matrix3D>> ownedStacks_;
};

}  // namespace tavrin
