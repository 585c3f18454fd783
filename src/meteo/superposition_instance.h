#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/grid_registry.h"
#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/model_object.h"
#include "framework/region_table.h"
#include "framework/statistics_table.h"
#include "framework/zonal_statistic.h"
#include "framework/zone_table.h"
#include "meteo/superposition_blocks.h"

// One instance of regional superposition: a result grid that combines
// registered grids cell by cell with weights that depend on the cell's
// regions. Every cell has up to three region layers, each with a region
// code and the weight of that layer at the cell (the grids
// "regression_regions", "regression_regions2", "regression_regions3" and
// "regression_weights1..3"); every input has one weight per region:
//
//     v = sum over layers l, inputs i of  input_i(cell) * w_i(region_l(cell)) * weight_l(cell)
//
// Layers 2 and 3 count only with more than one and more than two regions.
// Input values enter as they are: a nodata input is summed like any value.
// The result is registered under the block's name and has a zonal
// statistic of its own.

namespace tavrin {

// What an instance takes from the module that holds it; all shared, none
// owned, all outlive the instance.
struct SuperpositionFrame {
  DiagnosticLog* log = nullptr;
  std::string moduleName;
  GridRegistry* registry = nullptr;
  int nrows = 0;
  int ncols = 0;
  double nodata = -9999.0;
  const Matrix* zoneGrid = nullptr;         // registry record 1
  const ZoneTable* zones = nullptr;         // code-to-position of the zone grid
  std::vector<RowSpan> columnsOfRow;        // domain columns of rows 1..nrows (entry 0 unused)
  const Matrix* cellWeights = nullptr;      // "RelCellArea", null without
  const Matrix* instanceRegions = nullptr;  // "MPIRegions", null without: every cell is this instance's
  int instanceNumber = 0;
  const RegionTable* regions = nullptr;  // null without a region table
  int regionCount = 0;
  int largestRegionCode = 0;
  std::string outputDirectory;
  std::span<const int> outputList;  // zone codes of the list statistics
  StatisticsTable* statistics = nullptr;
  int capacity = 0;
};

class cSuperposition {
 public:
  // Builds the instance of the block: looks up its inputs (33 when one is
  // missing), checks their region lists (134) and weights (135, also when
  // the weights of a region do not add up to 1), registers the result grid
  // in the first free record (12 when there is none; 133 when its name is
  // taken), writes the statistics header and takes the region layers (33
  // when one is missing).
  cSuperposition(modelobject& parent, const SuperpositionFrame& frame, const SuperpositionBlock& block,
                 std::string blockText);
  virtual ~cSuperposition() = default;
  cSuperposition(const cSuperposition&) = delete;
  cSuperposition& operator=(const cSuperposition&) = delete;

  // Writes the result grid as its write code asks and adds the step's cell
  // values to the statistic.
  virtual void WriteResultGrid();
  // Appends the buffered statistic rows to the file.
  virtual void FlushStatistics();
  // Computes the result grid of the step (a parallel row loop).
  virtual void Superpose(const ModelDate& date);
  // Releases the result grid's record, the grid and the statistic; the
  // instance then computes nothing more.
  virtual void Release();

  const std::string& Name() const { return name_; }
  const std::string& BlockText() const { return blockText_; }
  int ResultIndex() const { return resultIndex_; }

 private:
  struct Input {
    std::string gridName;
    std::vector<int> regionCodes;
    std::vector<double> weights;  // by region position 1..n at index 0..n-1
    const Matrix* grid = nullptr;
    int index = 0;
  };
  // A region layer: code and weight grids.
  struct Layer {
    const Matrix* codes = nullptr;
    const Matrix* weights = nullptr;
  };

  void RefuseMissingRegionTable() const;
  void TakeInputs(const SuperpositionBlock& block);
  void CheckRegionList(const Input& input) const;
  void CheckRegionPosition(const Input& input, int position, int code) const;
  void CheckWeightCount(const Input& input) const;
  void CheckWeightSums() const;
  void RegisterResultGrid(const std::string& outputGrid, int writeCode);
  void CreateStatistic(const std::string& outputTable, int statCode);
  void TakeRegionLayers();
  Layer LayerGrids(const char* codes, const char* weights);

  // Position 1..n of the region code, 0 for a value that names no region.
  int RankOf(double code) const;
  int CodeOfRank(int rank) const;
  bool IsActiveCell(int row, int column) const;
  void SuperposeRow(int row);
  void AddLayer(const Layer& layer, int row, int column, double& value) const;

  modelobject& parent_;
  SuperpositionFrame frame_;
  ModelDate date_;
  std::string name_;
  std::string blockText_;
  std::vector<Input> inputs_;
  std::vector<Layer> layers_;  // layers 1..3 as far as the region count has them
  Matrix result_;
  int resultIndex_ = 0;
  std::vector<ZoneEntry> statisticZones_;
  std::unique_ptr<zonalstatistic> statistic_;
};

}  // namespace tavrin
