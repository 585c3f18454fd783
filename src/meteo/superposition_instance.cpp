/*
 * Builds and runs one superposition: construction checks the block against the region table,
 * registers a result grid and opens its statistic, and each step then fills the grid and feeds the
 * statistic from it. Weights are looked up by a region's position in the table, which is why the
 * lists must follow that order exactly. Superpose comes before WriteResultGrid in a step, since it
 * sets the values and the date that the output uses. The registry holds a pointer to the result
 * matrix inside the object, so Release has to give the record back before the object goes away.
 */
#include "meteo/superposition_instance.h"

#include <cmath>
#include <utility>

#include "framework/fatal_error.h"
#include "framework/parallel_rows.h"

namespace tavrin {

namespace {

// Leaves room for rounded decimals: three weights of 0.33333 add up to 0.99999 and pass, three of
// 0.333 give 0.999 and are refused.
constexpr double kWeightSumTolerance = 1e-4;
constexpr int kStatisticDecimals = 3;
constexpr int kOwnRegionFlag = 1;  // grid output counts only this instance's cells
constexpr int kNoFreeGrid = 12;

}  // namespace

cSuperposition::cSuperposition(modelobject& parent, const SuperpositionFrame& frame, const SuperpositionBlock& block,
                               std::string blockText)
    : parent_(parent), frame_(frame), name_(block.name), blockText_(std::move(blockText)) {
  // The checks run before anything is registered, so a failure in them leaves nothing to undo. The
  // later steps also rely on them for at least one region and for lists of full length.
  RefuseMissingRegionTable();
  TakeInputs(block);
  CheckWeightSums();
  RegisterResultGrid(block.outputGrid, block.writeCode);
  // From here on the registry points at result_. A constructor that throws gets no destructor
  // call, so the record has to be released here before the error goes on.
  try {
    CreateStatistic(block.outputTable, block.statCode);
    TakeRegionLayers();
  } catch (const ModelError&) {
    Release();
    throw;
  }
}

// Without the ranked regions no layer could contribute and every result
// would be 0.
void cSuperposition::RefuseMissingRegionTable() const {
  if (frame_.regions != nullptr && frame_.regionCount >= 1) return;
  FailWith(frame_.log, superposition_error::kRegions, "FATAL: \nerror reading regions in ", frame_.moduleName,
           " entity: ", name_, "\nthere are no regions of the regression region grid to superpose in\n");
}

void cSuperposition::TakeInputs(const SuperpositionBlock& block) {
  for (const SuperpositionInputText& text : block.inputs) {
    Input input;
    input.gridName = text.gridName;
    // Inputs are looked up before the result is registered, so a block cannot read its own result.
    // The grid pointer is kept, and its cells are read anew in every step.
    input.index = parent_.GetGridIndex(input.gridName);
    input.grid = (*frame_.registry)[input.index].grid;
    input.regionCodes = text.regionCodes;
    input.weights = text.weights;
    CheckRegionList(input);
    CheckWeightCount(input);
    inputs_.push_back(std::move(input));
  }
}

void cSuperposition::CheckRegionList(const Input& input) const {
  const int count = static_cast<int>(input.regionCodes.size());
  if (count != frame_.regionCount) {
    FailWith(frame_.log, superposition_error::kRegions, "FATAL: \nerror reading regions in ", frame_.moduleName,
             " entity: ", name_, ", inputgrid ", input.gridName, "\nThe number of regions here (", count,
             ") does not equal the number of", "\nregions in the regiongrid (", frame_.regionCount, ")\n");
  }
  // Positions count from 1, the vector from 0.
  for (int p = 1; p <= count; ++p) CheckRegionPosition(input, p, input.regionCodes[static_cast<std::size_t>(p - 1)]);
}

// The code at position p must have rank p, because the weights are later picked by rank. If codes
// 3 and 7 have ranks 1 and 2, the list "7 3" fails at position 1: code 7 has rank 2, and the
// message asks for 3.
void cSuperposition::CheckRegionPosition(const Input& input, int position, int code) const {
  const int rank = RankOf(static_cast<double>(code));
  if (rank == position) return;
  if (rank == 0) {
    FailWith(frame_.log, superposition_error::kRegions, "FATAL: \nerror reading regions in ", frame_.moduleName,
             " entity: ", name_, ", inputgrid ", input.gridName, "\nregion on position ", position, " was read as ",
             code, "\nThere is now region with this code in the region grid\n",
             "\nOnly the region codes from the region grid must be listet in ascending order here\n",
             "regardless of their actual weight for this superposition instance\n");
  }
  FailWith(frame_.log, superposition_error::kRegions, "FATAL: \nerror reading regions in ", frame_.moduleName,
           " entity: ", name_, ", inputgrid ", input.gridName, "\nregion on position ", position,
           " in the region list should have value ", CodeOfRank(position), "\nbut was read as ", code,
           "\nAll regions must be listet in ascending order here\n",
           "regardless of their actual weight for this superposition instance\n");
}

// One weight per region is needed, as CheckWeightSums and AddLayer index the list by rank without
// a bounds check.
void cSuperposition::CheckWeightCount(const Input& input) const {
  const int count = static_cast<int>(input.weights.size());
  if (count == frame_.regionCount) return;
  FailWith(frame_.log, superposition_error::kWeights, "FATAL: \nerror reading weights for regions in ",
           frame_.moduleName, " entity: ", name_, ", inputgrid ", input.gridName, "\nThe number of regions (",
           frame_.regionCount, ") does not equal the number of weights (", count, ")\n");
}

// The weights of every region over all inputs add up to 1.
void cSuperposition::CheckWeightSums() const {
  for (int r = 1; r <= frame_.regionCount; ++r) {
    double sum = 0.0;
    // Only the sum over the inputs counts, so single weights may be negative or above 1. Without
    // inputs the sum stays 0 and the block is refused. The r in the message is the region's
    // position, not its code.
    for (const Input& input : inputs_) sum += input.weights[static_cast<std::size_t>(r - 1)];
    if (std::fabs(sum - 1.0) <= kWeightSumTolerance) continue;
    FailWith(frame_.log, superposition_error::kWeights, "FATAL: \nerror reading weights for regions in ",
             frame_.moduleName, "\nentity: ", name_, "\nregion ", r, ": The sum of all weights is not 1.0 but ", sum,
             " \n");
  }
}

// Other modules find the result by the block's name: a name that is taken
// would leave them with the other grid.
void cSuperposition::RegisterResultGrid(const std::string& outputGrid, int writeCode) {
  // FindGrid gives 0 when no grid has the name.
  if (parent_.FindGrid(name_) != 0) {
    FailWith(frame_.log, superposition_error::kSection, "FATAL: error in section [", frame_.moduleName,
             "] entity: ", name_, ": a grid of this name is registered already; the result needs a name of its own");
  }
  const int index = frame_.registry->FirstFreeRecord();
  if (index > GridRegistry::kLastUsableRecord) {
    FailWith(frame_.log, kNoFreeGrid, "FATAL: no free grid anymore, allowed number of grids is ",
             GridRegistry::kLastRecord, "!");
  }
  result_ = parent_.matrix(1, frame_.nrows, 1, frame_.ncols);
  // The registry gets the address of the member, so the matrix must stay in this object for as
  // long as the record is in use.
  parent_.RegisterGrid(index, outputGrid, &result_, nullptr, 0, name_, writeCode);
  // Set only after the registration, so Release gives back no record that this instance does not
  // hold.
  resultIndex_ = index;
  const Matrix& zones = *frame_.zoneGrid;
  for (int i = 1; i <= frame_.nrows; ++i) {
    // Superpose writes active cells only. The others keep what is set here: nodata outside the
    // zones, 0 in cells of another instance.
    for (int j = 1; j <= frame_.ncols; ++j) result_[i][j] = zones[i][j] == frame_.nodata ? frame_.nodata : 0.0;
  }
}

void cSuperposition::CreateStatistic(const std::string& outputTable, int statCode) {
  const ZoneTable& zones = *frame_.zones;
  // The statistic works on its own copy of the zone entries, with sums and counts starting at 0,
  // so the shared zone table stays unchanged. Entries beyond the end of the shared table keep
  // their defaults.
  statisticZones_.assign(static_cast<std::size_t>(zones.zoneCount) + 1, ZoneEntry{});
  for (std::size_t k = 0; k < statisticZones_.size() && k < zones.entries.size(); ++k) {
    statisticZones_[k] = zones.entries[k];
    statisticZones_[k].weightSum = 0.0;
    statisticZones_[k].cellCount = 0.0;
  }
  // The statistic receives a span over statisticZones_, so that vector must not be resized while
  // the statistic exists.
  statistic_ = std::make_unique<zonalstatistic>(frame_.log, frame_.cellWeights, frame_.nrows, frame_.ncols,
                                                std::span<ZoneEntry>(statisticZones_), statCode, kStatisticDecimals,
                                                outputTable, frame_.outputDirectory, frame_.outputList);
  statistic_->WriteHeader(name_, frame_.moduleName, *frame_.statistics, frame_.capacity);
}

void cSuperposition::TakeRegionLayers() {
  // At least one region is certain by now, so the first layer is taken without a condition. The
  // grids of layers 2 and 3 are looked up only when the region count calls for them, so a setup
  // with one region can do without them.
  layers_.push_back(LayerGrids("regression_regions", "regression_weights1"));
  if (frame_.regionCount > 1) layers_.push_back(LayerGrids("regression_regions2", "regression_weights2"));
  if (frame_.regionCount > 2) layers_.push_back(LayerGrids("regression_regions3", "regression_weights3"));
}

cSuperposition::Layer cSuperposition::LayerGrids(const char* codes, const char* weights) {
  Layer layer;
  layer.codes = (*frame_.registry)[parent_.GetGridIndex(codes)].grid;
  layer.weights = (*frame_.registry)[parent_.GetGridIndex(weights)].grid;
  return layer;
}

int cSuperposition::RankOf(double code) const {
  // NaN and values outside 1..largest code name no region.
  if (!(code >= 1.0 && code < frame_.largestRegionCode + 1.0)) return 0;
  // The range test has to come first, since converting a NaN or negative double to an unsigned
  // index is undefined. Fractions are cut: with a largest code of 12, 12.9 still means 12 and 13
  // means no region.
  const auto k = static_cast<std::size_t>(code);
  const std::vector<int>& positions = frame_.regions->codeToPosition;
  return k < positions.size() ? positions[k] : 0;
}

// Searches the table backwards from rank to code. It serves only the text of an error message, so
// the linear search does not matter; 0 means that no code has the rank.
int cSuperposition::CodeOfRank(int rank) const {
  const std::vector<int>& positions = frame_.regions->codeToPosition;
  for (std::size_t code = 0; code < positions.size(); ++code) {
    if (positions[code] == rank) return static_cast<int>(code);
  }
  return 0;
}

// The zone grid is tested first, so a nodata cell is inactive whatever instance it belongs to.
bool cSuperposition::IsActiveCell(int row, int column) const {
  if ((*frame_.zoneGrid)[row][column] == frame_.nodata) return false;
  return frame_.instanceRegions == nullptr ||
         (*frame_.instanceRegions)[row][column] == static_cast<double>(frame_.instanceNumber);
}

void cSuperposition::Superpose(const ModelDate& date) {
  // Kept for WriteResultGrid, which completes the statistic's step with this date.
  date_ = date;
  if (result_.Empty()) return;
  if (statistic_ != nullptr) statistic_->ResetStep();
  // A row writes only its own cells of result_ and otherwise reads shared data, so the rows need
  // no locking. The input grids must already hold the values of this step.
  ForEachRowInParallel(1, frame_.nrows, [this](int row) { SuperposeRow(row); }, RowWork::kFewOperations);
}

void cSuperposition::SuperposeRow(int row) {
  const RowSpan span = frame_.columnsOfRow[static_cast<std::size_t>(row)];
  for (int j = span.first; j <= span.last; ++j) {
    if (!IsActiveCell(row, j)) continue;
    // Each step starts again from 0; nothing is carried over from the step before.
    double value = 0.0;
    for (const Layer& layer : layers_) AddLayer(layer, row, j, value);
    result_[row][j] = value;
  }
}

// A layer whose code at the cell names no region contributes nothing.
void cSuperposition::AddLayer(const Layer& layer, int row, int column, double& value) const {
  const int rank = RankOf(std::trunc((*layer.codes)[row][column]));
  // The share of such a layer is not spread over the others, so the cell's value is smaller by
  // that part.
  if (rank == 0) return;
  const double layerWeight = (*layer.weights)[row][column];
  const auto k = static_cast<std::size_t>(rank - 1);
  // With inputs 10 and 20, region weights 0.25 and 0.75 and a layer weight of 0.6, the layer adds
  // 1.5 + 9 = 10.5. Layer weights are used as they are, without scaling them to a sum of 1.
  for (const Input& input : inputs_) value += (*input.grid)[row][column] * input.weights[k] * layerWeight;
}

void cSuperposition::WriteResultGrid() {
  // The matrix is empty after Release, and then there is nothing to write.
  if (result_.Empty()) return;
  parent_.WriteGridOutput(resultIndex_, kOwnRegionFlag);
  if (statistic_ == nullptr) return;
  const ZoneTable& zones = *frame_.zones;
  statistic_->BeginRows(frame_.nrows);
  ForEachRowInParallel(1, frame_.nrows, [&](int i) {
    const RowSpan span = frame_.columnsOfRow[static_cast<std::size_t>(i)];
    for (int j = span.first; j <= span.last; ++j) {
      if (!IsActiveCell(i, j)) continue;
      const double code = (*frame_.zoneGrid)[i][j];
      // The code becomes an index into the position table, so negative, NaN and too large codes
      // are skipped before the conversion. Code 0 is allowed here, unlike in RankOf.
      if (!(code >= 0.0 && code < static_cast<double>(zones.codeToPosition.size()))) continue;
      statistic_->AddRowValue(i, j, zones.codeToPosition[static_cast<std::size_t>(code)], result_[i][j], 1.0);
    }
  }, RowWork::kFewOperations);
  // The rows are combined only after the parallel loop has ended, and the step is completed from
  // the combined values.
  statistic_->CombineRows();
  statistic_->CompleteStep(date_.year, date_.month, date_.day, date_.hour);
}

void cSuperposition::FlushStatistics() {
  if (statistic_ != nullptr) statistic_->WriteBuffer();
}

// Works on a partly built instance and may be called again, as each part is checked or harmless to
// reset. The record goes before the matrix it points to, and the statistic before the zone entries
// it spans. FlushStatistics does nothing afterwards.
void cSuperposition::Release() {
  if (resultIndex_ > 0) parent_.ReleaseGrid(resultIndex_);
  resultIndex_ = 0;
  result_ = Matrix();
  if (statistic_ != nullptr) {
    statistic_->ReleaseMemory();
    statistic_.reset();
  }
  statisticZones_.clear();
}

}  // namespace tavrin
