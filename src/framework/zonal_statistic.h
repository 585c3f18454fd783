#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/allocation.h"
#include "framework/diagnostic_log.h"
#include "framework/file_handle.h"
#include "framework/matrix.h"
#include "framework/memory_handling.h"
#include "framework/statistics_exchange_block.h"
#include "framework/statistics_table.h"
#include "framework/zonal_row_sums.h"
#include "framework/zone_table.h"

// Writer of a statistics file: one row per output interval with the
// area-weighted value of a quantity per zone and over the whole domain,
// as means or sums over the steps of the interval.
//
// File layout (tab-separated):
//   YY MM DD HH "code" ... tot_average
//   <first text>_submodel:<second text>
//   -- -- -- -- <area fraction %.7lf> ... 1.0000
//   <year> <month> <day> <hour> <value> ... <total>
// Rows are kept in a buffer of about 2 MiB and appended to the file in bulk.
//
// The write code ms selects what is written: below 1001 nothing at all;
// otherwise mode = ms / 1000 and a row every K = ms % 1000 steps (K = 0: never).
//
// AddValue is meant for the main thread, in the order of the cells. A
// parallel cell loop uses BeginRows, AddRowValue and CombineRows instead:
// the cells' sums are kept per row and added in row order, so that the rows
// of the file do not depend on the number of threads.

namespace tavrin {

// What the rows of a statistics file hold (the thousands of the write code).
enum class StatisticMode : int {
  kOff = -1,
  kTotalMean = 1,
  kZoneMeans = 2,
  kTotalSum = 3,
  kZoneSums = 4,
  kListMeans = 5,
  kListSums = 6,
};

// Codes with which a statistics writer ends the run.
namespace statistics_error {
inline constexpr int kSetup = 1;       // output-list code without a zone, memory exhausted
inline constexpr int kFileOpen = 15;   // statistics file not opened
inline constexpr int kFileClose = 16;  // statistics file not closed (or not completely written)
}  // namespace statistics_error

inline constexpr int kStatisticsBufferBytes = 2097152;
inline constexpr double kStatisticsWeightThreshold = -9999.0;

// What one cell adds to its zone's accumulators: its value and weight times
// its cell weight, where it has one (cellWeight not null) above the threshold.
inline ZoneSums WeightedCellSums(const double* cellWeight, double value, double weight) {
  if (cellWeight != nullptr && *cellWeight > kStatisticsWeightThreshold) {
    return ZoneSums{weight, value * *cellWeight * weight, *cellWeight * weight};
  }
  return ZoneSums{weight, value * weight, weight};
}

class zonalstatistic : public memory_handling {
 public:
  // zones: the owner's entries 0..n (normally its own copy of the zone table),
  // used as accumulators and kept by reference. outputList: the codes of the
  // zones that modes 5 and 6 write, in ascending order (at most n are used).
  // A relative fileName is completed with the directory (see FileName).
  // Throws ModelError 1 when an output-list code has no zone or memory is
  // exhausted, after logging the reason.
  zonalstatistic(DiagnosticLog* log, const Matrix* cellWeights, int rows, int columns, std::span<ZoneEntry> zones,
                 int writeCode, int decimals, std::string fileName, const std::string& directory,
                 std::span<const int> outputList);
  ~zonalstatistic() override = default;
  zonalstatistic(const zonalstatistic&) = delete;
  zonalstatistic& operator=(const zonalstatistic&) = delete;

  virtual void OpenFile(const char* mode);
  virtual void CloseFile();
  virtual void WriteBuffer();
  virtual void AddValue(int row, int column, int zone, double value, double weight);
  virtual void ResetStep();
  // A step's cells from a row loop: BeginRows(rows) on the calling thread
  // before the loop, AddRowValue for each cell (each row from one thread at
  // a time), CombineRows on the calling thread after the loop.
  void BeginRows(int rows);
  // The row's cell weights are found once in BeginRows.
  void AddRowValue(int row, int column, int zone, double value, double weight) {
    if (!Active()) return;
    const ZonalRowSums::CellTarget target = rowSums_.TargetOf(row, zone);
    const ZoneSums cell = SumsOfCellInRow(target.weights, column, value, weight);
    target.sums.stepWeight += cell.stepWeight;
    target.sums.weightSum += cell.weightSum;
    target.sums.valueSum += cell.valueSum;
  }
  void CombineRows();
  // One row of the statistic in a cell loop, in place of AddRowValue for
  // that row (after BeginRows, before CombineRows, the row from one
  // thread): the row's sums and cell weights are found once, the weights'
  // bounds checked once for the row's columns first..last, and the open
  // zone's sums kept in the adder. Each cell adds what AddRowValue adds,
  // in the same order, so the sums keep their bits; a cell's weight of 1
  // where it has none (x * 1 is x) spares the branch between the two forms.
  class RowAdder {
   public:
    RowAdder() = default;  // adds nothing until started
    // An inactive statistic leaves the adder adding nothing.
    void Start(zonalstatistic& statistic, int row, int firstColumn, int lastColumn);
    // A cell of the row, column within first..last of Start.
    void Add(int column, int zone, double value, double weight) {
      if (!cursor_.Open()) return;
      AddTo(cursor_.SumsOf(zone), CellWeight(column), value, weight);
    }

    // The cells first..last of the row (within first..last of Start), in
    // column order: cell(column, add) calls add(zone, value, weight) for
    // what the cell adds, as many times as it adds, or not at all. The open
    // zone's sums stay in local variables (registers) along a run of cells
    // of one zone.
    template <class Cell>
    void AddCells(int first, int last, Cell&& cell) {
      if (!cursor_.Open()) return;
      const double* const weights = weights_;
      if (weights == nullptr) {
        AddCellsWeighted(first, last, cell, [](int) { return 1.0; });
      } else if (!checked_) {
        AddCellsWeighted(first, last, cell, [weights](int column) { return WeightOrOne(weights[column]); });
      } else {
        AddCellsWeighted(first, last, cell, [this](int column) { return CellWeight(column); });
      }
    }

   private:
    static double WeightOrOne(double w) { return w > kStatisticsWeightThreshold ? w : 1.0; }
    // What a cell adds, as WeightedCellSums forms it (a weight of 1 gives
    // its unweighted form bit for bit).
    static void AddTo(ZoneSums& sums, double cellWeight, double value, double weight) {
      sums.stepWeight += weight;
      sums.weightSum += cellWeight * weight;
      sums.valueSum += value * cellWeight * weight;
    }
    double CellWeight(int column) const {
      if (weights_ == nullptr) return 1.0;
      if (checked_ && !(column >= 1 && column <= columns_)) return 1.0;
      return WeightOrOne(weights_[column]);
    }
    template <class Cell, class CellWeightOf>
    void AddCellsWeighted(int first, int last, Cell& cell, CellWeightOf cellWeightOf) {
      int zone = cursor_.Zone();
      ZoneSums sums = cursor_.Sums();
      for (int column = first; column <= last; ++column) {
        const double cellWeight = cellWeightOf(column);
        cell(column, [&](int cellZone, double value, double weight) {
          if (cellZone != zone) [[unlikely]] {
            cursor_.Sums() = sums;
            cursor_.Switch(cellZone);
            zone = cellZone;
            sums = cursor_.Sums();
          }
          AddTo(sums, cellWeight, value, weight);
        });
      }
      cursor_.Sums() = sums;
    }
    ZonalRowSums::Cursor cursor_;
    const double* weights_ = nullptr;
    bool checked_ = false;  // the row's columns reach beyond the weight grid
    int columns_ = 0;
  };
  virtual void CompleteStep(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
  // Writes the three header lines and enters the writer in the first free
  // entry among 0..count-1; returns that entry or kNoStatisticsEntry.
  virtual int WriteHeader(const std::string& first, const std::string& second, StatisticsTable& table, int count);
  virtual void ReleaseMemory();

  StatisticMode Mode() const { return mode_; }
  int StepsPerRow() const { return stepsPerRow_; }
  int Capacity() const { return capacity_; }
  int RowsBuffered() const { return rowsBuffered_; }
  const std::string& FileName() const { return fileName_; }
  std::span<ZoneEntry> ZoneEntries() const { return zones_; }
  const ExchangeBlock& Exchange() const { return exchange_; }

 protected:
  bool Active() const { return mode_ != StatisticMode::kOff; }
  bool WritesZoneColumns() const;
  bool WritesListColumns() const;
  bool SumsSteps() const;  // sum modes carry only the weighted sums across steps
  // Zone positions of the value columns (all zones, the listed zones or none).
  const std::vector<int>& ColumnZones() const { return columnZones_; }

  // The cell weights of a row (columns 1..columns_), or null where the
  // row's cells count unweighted: no weight grid, or a row beyond it.
  const double* RowWeights(int row) const {
    if (cellWeights_ == nullptr || row < 1 || row > rows_) return nullptr;
    return (*cellWeights_)[row];
  }
  // What one cell adds to its zone's accumulators: its value and weight
  // times its cell weight, where it has one above the threshold.
  ZoneSums SumsOfCellInRow(const double* rowWeights, int column, double value, double weight) const {
    if (rowWeights != nullptr && column >= 1 && column <= columns_) {
      return WeightedCellSums(&rowWeights[column], value, weight);
    }
    return WeightedCellSums(nullptr, value, weight);
  }
  ZoneSums SumsOfCell(int row, int column, double value, double weight) const {
    return SumsOfCellInRow(RowWeights(row), column, value, weight);
  }
  void AddCarryToEntries(int first);
  void CopyEntriesToCarry();
  void ZeroCarry();
  // Starts the due row with the date; returns its value array (1-based).
  double* BeginRow(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
  void AppendToRow(double* row, double value);
  void FinishRow();
  // Sets the codes and line-3 values (by zone position) of the value columns
  // in the block; returns the column after the last zone column.
  int FillBlockColumns(ExchangeBlock& block, std::span<const double> valuesByZone) const;
  // The three header lines; with a total column ("tot_average", "1.0000")
  // or without (routed discharge).
  std::string HeaderText(std::span<const double> valuesByZone, bool withTotal) const;
  [[noreturn]] void FailOutOfMemory();
  void WriteText(const std::string& text);
  void AppendBufferedRows(std::string& text) const;
  CallocPtr<double> AllocateOrFail(std::size_t count);

  std::span<ZoneEntry> zones_;
  int zoneCount_ = 0;
  int decimals_ = 0;
  StatisticMode mode_ = StatisticMode::kOff;
  int stepsPerRow_ = 0;
  std::int64_t stepsSinceRow_ = 0;

  const Matrix* cellWeights_ = nullptr;
  int rows_ = 0;
  int columns_ = 0;

  std::string fileName_;
  std::string directory_;
  FileHandle file_;

  ExchangeBlock exchange_;
  int rowValues_ = 0;  // values printed per row
  int rowSlots_ = 0;   // length of a row's value array (index 0 unused)
  int capacity_ = 0;   // rows per buffer
  int rowsBuffered_ = 0;
  int valuesInRow_ = 0;
  CallocPtr<std::int64_t> rowDates_;  // year, month, day, hour per row
  CallocPtr<double> rowValuesBuffer_;

  std::vector<int> columnZones_;
  std::vector<double> zoneValues_;  // scratch, 1..n
  ZonalRowSums rowSums_;

  CallocPtr<double> carryStepWeight_;  // 0..n, when K >= 2
  CallocPtr<double> carryValueSum_;
  CallocPtr<double> carryWeightSum_;

 private:
  void MapOutputList(std::span<const int> outputList);
  void AllocateBuffers(std::size_t listCount);
  void ReleaseBuffers();
};

}  // namespace tavrin
