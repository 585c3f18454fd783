#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"
#include "framework/zonal_statistic.h"
#include "surface/interception_cell.h"

// Interception and throughfall, section [interception_model]. The water
// arriving at the land surface (snow-cover outflow, else precipitation)
// passes the vegetation layers from the top down; each holds part of it and
// evaporates from that store at a potential rate, which it takes off the
// potential transpiration. Layer 0 of every grid holds the totals, and
// "throughfall0" the water that reaches the ground. The cells run in
// parallel over rows; their statistics are summed per row and added in row
// order, so that they do not depend on the thread count.

namespace tavrin {

namespace error_code {
inline constexpr int kInterceptionNoFreeGrid = 12;  // registry full
}  // namespace error_code

class interzeptionsmodellklasse : public teilmodellklasse {
 public:
  // The three quantities per layer, in the order of the statistics.
  enum Quantity : int { kEvaporation = 0, kStorage = 1, kThroughfall = 2 };

  interzeptionsmodellklasse(DiagnosticLog* log, StatisticsTable& table, int capacity,
                            const SubModelSettings& settings);
  ~interzeptionsmodellklasse() override = default;

  void RunTimeStep(const ModelDate& date) override;
  virtual void FlushStatistics();
  void LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                       int capacity) override;
  void ReleaseTracerArrays() override;
  void ReleaseMemory() override;

  int LayerCount() const { return layerCount_; }
  int Method() const { return method_; }
  double Sidicke() const { return sidicke_; }
  const Matrix& Storage(int layer) const { return layers_.at(static_cast<std::size_t>(layer)).storage; }
  const Matrix& Evaporation(int layer) const { return layers_.at(static_cast<std::size_t>(layer)).evaporation; }
  const Matrix& Throughfall(int layer) const { return layers_.at(static_cast<std::size_t>(layer)).throughfall; }
  // The file name of a layer's grid (kEvaporation, kStorage, kThroughfall)
  // or statistics.
  const std::string& GridFileName(int layer, Quantity q) const;
  const std::string& StatisticsFileName(int layer, Quantity q) const;
  const zonalstatistic& Statistic(int layer, Quantity q) const;

 private:
  struct LayerOutputs {
    Matrix storage;      // [mm]
    Matrix evaporation;  // [mm per step]
    Matrix throughfall;  // [mm per step]
    std::array<int, 3> records{};  // registry records by Quantity
    std::array<std::string, 3> gridNames;       // by Quantity
    std::array<std::string, 3> statisticNames;  // by Quantity
    std::array<std::vector<ZoneEntry>, 3> zones;
    std::array<std::unique_ptr<zonalstatistic>, 3> statistics;
  };

  // Parameters read from the section.
  struct Settings {
    int method = 0;
    std::array<int, 3> writeCodes{};      // by Quantity
    std::array<int, 3> statisticCodes{};  // by Quantity
    std::array<std::string, 3> gridNames;        // layer 0
    std::array<std::string, 3> statisticNames;   // layer 0
    double sidicke = 0.0;  // storage per unit leaf area index [mm]
    int readMode = 0;
  };

  void ReadSection();
  void DeriveLayerNames();
  void LookUpInputs();
  int FirstFreeRecordOrFail();
  void CreateLayerGrids(int record);
  void CreateLayerStatistics(StatisticsTable& table, int capacity);

  // The values of one cell, layers 0..n; one per thread.
  struct CellScratch {
    std::vector<InterceptionLayerInput> layerInputs;
    std::vector<double> storage, evaporation, throughfall, potTranspiration;
    explicit CellScratch(std::size_t slots);
  };

  // Calls visit(writer) for the statistics of every layer and tracer.
  template <class Visit>
  void ForEachStatistic(Visit visit);
  void ComputeRowsInParallel();
  bool IsComputedCell(int row, int column) const;
  void SetCellNodata(int row, int column);
  void ComputeCell(int row, int column, CellScratch& scratch);
  // The layer inputs of the cell into scratch.layerInputs[1..n].
  void GatherLayers(int row, int column, CellScratch& scratch) const;
  InterceptionCellState GatherCell(int row, int column, CellScratch& scratch) const;
  void ScatterCell(int row, int column, const CellScratch& scratch);
  void TracersOfCell(int row, int column, int zone, const InterceptionLayerFlux& flux, double arriving,
                     const CellScratch& scratch);
  void AddTracerStatistics(int row, int column, int zone, double weight);
  void AddLayerStatistics(int layer, int row, int column, int zone, double weight, bool zero,
                          const CellScratch& scratch);
  int ZonePositionOf(int row, int column) const;

  Settings settings_;
  int method_ = 0;
  InterceptionMethod evaporationMethod_ = InterceptionMethod::kNone;
  double sidicke_ = 0.0;
  int layerCount_ = 1;  // n
  std::vector<LayerOutputs> layers_;  // 0..n

  // Grids of other modules, not owned.
  std::vector<const Matrix*> landuse_;         // 1..n
  std::vector<const Matrix*> leafAreaIndex_;   // 1..n
  std::vector<const Matrix*> cover_;           // 1..n
  std::vector<Matrix*> potTranspiration_;      // 0..n, reduced here
  std::vector<const Matrix*> potInterceptionEvap_;  // 0..n
  std::vector<const Matrix*> realTranspiration_;    // 0..n, must exist, not used
  const Matrix* arriving_ = nullptr;  // snow-cover outflow or precipitation [mm per step]
  const Matrix* elevation_ = nullptr;  // must exist, not used
  const Matrix* glacier_ = nullptr;    // glacier share, none without glacier grid
  const Matrix* hruGrid_ = nullptr;
  const Matrix* masterHruGrid_ = nullptr;
  bool regionsTaken_ = false;

  std::vector<const Matrix*> tracerInput_;  // 1..tracer count

  std::vector<CellScratch> threadScratch_;  // by OpenMP thread number
  bool released_ = false;
};

}  // namespace tavrin
