#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"
#include "framework/zonal_statistic.h"
#include "surface/silting_up_cell.h"
#include "surface/silting_up_expressions.h"

// Silting-up of the soil surface, section [SiltingUpModel]. After soil
// tillage the rain builds a crust on the bare soil; its infiltration
// capacity falls with the kinetic energy of the rain since the last long
// rain pause. The water above that capacity leaves as direct runoff
// ("DirectRunoffSiltingUp"), and the water arriving at the soil (the
// interception throughfall, else the snow-cover outflow, else
// precipitation) is reduced in place. The cells run in parallel over rows.

namespace tavrin {

namespace error_code {
inline constexpr int kSiltingUpWithGlaciers = 2;     // glacier grids registered
inline constexpr int kSiltingUpZoneTable = 10;       // rain-pause zone table not readable
inline constexpr int kSiltingUpNoOpenBrace = 400;    // no "{" after "SiltingUpExpressions"
inline constexpr int kSiltingUpNoCloseBrace = 401;   // no "}" after it
inline constexpr int kSiltingUpNoExpressions = 402;  // no block with statements
inline constexpr int kSiltingUpExpression = 403;     // a statement failed to evaluate
}  // namespace error_code

class siltingupclass : public teilmodellklasse {
 public:
  // What builds the crust parameters.
  enum class Method : int { kBuiltIn = 1, kReadParameters = 2, kExpressions = 3 };

  siltingupclass(DiagnosticLog* log, StatisticsTable& table, int capacity, const SubModelSettings& settings);
  ~siltingupclass() override = default;

  void RunTimeStep(const ModelDate& date) override;
  virtual void FlushStatistics();
  void LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                       int capacity) override;
  void ReleaseTracerArrays() override;
  void ReleaseMemory() override;

  Method CrustMethod() const { return method_; }
  int MethodAsRead() const { return methodAsRead_; }
  const CrustParameters& Parameters() const { return parameters_; }
  // Minimum rain pause [d] of zone 1..Z (entry 0 = 0).
  const std::vector<double>& MinimumRainPause() const { return minimumRainPause_; }
  const SiltingUpStatements& Statements() const { return statements_; }
  int ReadMode() const { return readMode_; }

  const Matrix& Disposition() const { return grids_[kDisposition]; }
  const Matrix& RainPause() const { return grids_[kRainPause]; }
  const Matrix& KineticEnergy() const { return grids_[kKineticEnergy]; }
  const Matrix& DaysSinceTillageGrid() const { return grids_[kDaysSinceTillage]; }
  const Matrix& DirectRunoffGrid() const { return grids_[kDirectRunoff]; }
  const zonalstatistic& DispositionStatistic() const { return *statistics_[0]; }
  const zonalstatistic& DirectRunoffStatistic() const { return *statistics_[1]; }

 private:
  // The five registered grids, in registry order r..r+4.
  enum GridSlot : int {
    kDisposition = 0,
    kRainPause = 1,
    kKineticEnergy = 2,
    kDaysSinceTillage = 3,
    kDirectRunoff = 4,
  };

  // Per-row working set of method 3.
  struct RowScratch;

  void RefuseGlacierModel();
  void LookUpInputs();
  void ReadSection();
  void ReadZoneTable();
  void ReadMethodLines();
  void RefuseNegativeParameter(double value, std::string_view label, std::string_view what);
  void CreateStatistics(StatisticsTable& table, int capacity);
  void CreateGrids();
  [[noreturn]] void FailZoneTable(const std::string& what);

  bool IsComputedCell(int row, int column) const;
  bool IsInstanceCell(int row, int column) const;
  void ComputeRow(int row, RowScratch& scratch);
  void ComputeCell(int row, int column, RowScratch& scratch);
  void CopyFromMaster(int row, int column);
  void AddRowStatistics(int row);
  int ZonePositionOf(int row, int column) const;

  Method method_ = Method::kBuiltIn;
  int methodAsRead_ = 1;
  CrustParameters parameters_;
  SiltingUpStatements statements_;
  std::vector<double> minimumRainPause_;  // 0..Z [d]
  int readMode_ = 0;
  std::array<std::string, 2> statisticNames_;  // disposition, direct runoff
  std::array<int, 2> statisticCodes_{};
  std::array<std::string, 5> gridNames_;  // by GridSlot
  std::array<int, 5> writeCodes_{};
  int layerCount_ = 1;

  std::array<Matrix, 5> grids_;  // by GridSlot
  std::array<int, 5> records_{};
  std::array<std::vector<ZoneEntry>, 2> statisticZones_;
  std::array<std::unique_ptr<zonalstatistic>, 2> statistics_;

  // Grids of other modules, not owned.
  const Matrix* landuseTop_ = nullptr;     // landuse1
  const Matrix* landuseBottom_ = nullptr;  // landuse<n>
  const Matrix* coverBottom_ = nullptr;    // vegetation_coverage_degree<n>
  const Matrix* soilTypes_ = nullptr;
  Matrix* surfaceStorage_ = nullptr;  // "SurfStorSiltingUp" [mm]
  Matrix* arriving_ = nullptr;        // reduced in place [mm per step]
  const Matrix* elevation_ = nullptr;
  const Matrix* hruGrid_ = nullptr;
  const Matrix* masterHruGrid_ = nullptr;
  bool firstStepDone_ = false;
  bool surfaceRouting_ = false;

  std::vector<const Matrix*> tracerInput_;  // 1..tracer count
  bool released_ = false;
};

}  // namespace tavrin
