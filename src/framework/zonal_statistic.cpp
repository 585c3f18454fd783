/*
 * Averages or sums cell values per zone and for the whole domain, and writes the results as dated
 * text rows. In each step ResetStep clears the accumulators, the cells are added either directly
 * or through per-row sums that CombineRows merges, and CompleteStep turns them into values. When a
 * row spans several steps, the carry arrays hold the sums between them. Finished rows collect in a
 * buffer that is appended to the file when it is full or when the memory is released. The
 * accumulators live in the caller's zone entries, which must therefore outlive the active
 * statistic.
 */
#include "framework/zonal_statistic.h"

#include <algorithm>
#include <cstdio>

#include "framework/model_error.h"
#include "framework/run_signals.h"
#include "framework/statistics_text.h"
#include "framework/string_helpers.h"

namespace tavrin {

namespace {

constexpr int kStepsPerRowDivisor = 1000;
constexpr int kFirstActiveWriteCode = 1001;
// Modes with a total only get a fixed buffer of 43690 rows (2 slots each).
constexpr int kTotalOnlyCapacity = 43690;
constexpr int kTotalOnlySlots = 2;
constexpr int kBytesPerValue = 8;
constexpr int kBytesPerRow = 32;

// A write code holds two numbers: the thousands select the mode and the remainder is the number of
// steps per row. For example, 3024 writes the total as a sum once every 24 steps.
StatisticMode ModeOfWriteCode(int writeCode) {
  const int mode = writeCode / kStepsPerRowDivisor;
  // Codes from 7000 on write the total as a sum, as mode 3 does.
  if (mode >= 7) return StatisticMode::kTotalSum;
  return static_cast<StatisticMode>(mode);
}

// Value of a zone from its accumulators: the weighted mean, 0 for a zone
// that received no weight (or no weighted weight) in the step.
double ZoneValue(ZoneEntry& entry) {
  if (StepWeight(entry) > 0.0 && WeightedWeightSum(entry) != 0.0) {
    return WeightedValueSum(entry) / WeightedWeightSum(entry);
  }
  return 0.0;
}

}  // namespace

zonalstatistic::zonalstatistic(DiagnosticLog* log, const Matrix* cellWeights, int rows, int columns,
                               std::span<ZoneEntry> zones, int writeCode, int decimals, std::string fileName,
                               const std::string& directory, std::span<const int> outputList)
    : fileName_(std::move(fileName)), directory_(directory) {
  log_ = log;
  // An inactive statistic stops here without buffers or zones, which is why the working methods
  // test Active() before they touch either.
  if (writeCode < kFirstActiveWriteCode) {
    mode_ = StatisticMode::kOff;
    return;
  }
  cellWeights_ = cellWeights;
  rows_ = rows;
  columns_ = columns;
  if (cellWeights_ != nullptr) {
    // Never look beyond the weight grid, whatever the owner says.
    rows_ = static_cast<int>(std::min<std::int64_t>(rows_, cellWeights_->RowBound()));
    columns_ = static_cast<int>(std::min<std::int64_t>(columns_, cellWeights_->ColumnBound()));
  }
  mode_ = ModeOfWriteCode(writeCode);
  stepsPerRow_ = writeCode % kStepsPerRowDivisor;
  decimals_ = decimals;
  zones_ = zones;
  // Entry 0 is not a zone of its own; the zones are 1..zoneCount_, so a span of 11 entries
  // describes 10 zones.
  zoneCount_ = zones.empty() ? 0 : static_cast<int>(zones.size()) - 1;
  MakePath(directory_, fileName_);

  // The column list must exist before the buffers are allocated, because its length sets the size
  // of a row.
  MapOutputList(outputList);
  AllocateBuffers(columnZones_.size());
  for (ZoneEntry& entry : zones_) {
    StepWeight(entry) = 0.0;
    WeightedValueSum(entry) = 0.0;
    WeightedWeightSum(entry) = 0.0;
  }
  // With fewer than two steps per row nothing is carried and these pointers stay null, so every
  // use of the carry repeats this test.
  if (stepsPerRow_ >= 2) {
    const std::size_t length = zones_.size();
    carryStepWeight_ = AllocateOrFail(length);
    carryValueSum_ = AllocateOrFail(length);
    carryWeightSum_ = AllocateOrFail(length);
  }
  // The rows of sums are made with the statistic, so that the first step
  // does not make them one statistic after the other on the calling thread
  // (21 ms of the first step of a 1000 x 1000 basin with the surface
  // modules' 44 statistics, 8 threads waiting).
  rowSums_.Begin(rows_);
  // Set last, once all allocations have succeeded; ReleaseMemory tests it before it writes out
  // buffered rows.
  ready_ = 1;
}

bool zonalstatistic::WritesZoneColumns() const {
  return mode_ == StatisticMode::kZoneMeans || mode_ == StatisticMode::kZoneSums;
}

bool zonalstatistic::WritesListColumns() const {
  return mode_ == StatisticMode::kListMeans || mode_ == StatisticMode::kListSums;
}

bool zonalstatistic::SumsSteps() const {
  return mode_ != StatisticMode::kTotalMean && mode_ != StatisticMode::kZoneMeans && mode_ != StatisticMode::kListMeans;
}

// Each listed code is looked for among the zones from its own list position
// on, so the list must be in ascending order of code. The columns of the list
// modes are the zones found, in list order.
void zonalstatistic::MapOutputList(std::span<const int> outputList) {
  // The list is matched in every active mode, so an unknown code among the first zoneCount_
  // entries stops the setup even when the mode writes no list columns. Entries beyond zoneCount_
  // are ignored.
  const std::size_t count = std::min<std::size_t>(outputList.size(), static_cast<std::size_t>(zoneCount_));
  std::vector<int> listZones;
  for (std::size_t j = 1; j <= count; ++j) {
    const int code = outputList[j - 1];
    int found = 0;
    // In an ascending list without duplicates the j-th code cannot stand before zone j. With zone
    // codes 1, 2, 5 and the list 2, 5, the search finds zone 2 from position 1 and zone 3 from
    // position 2.
    for (std::size_t k = j; k <= static_cast<std::size_t>(zoneCount_); ++k) {
      if (zones_[k].code == static_cast<double>(code)) {
        found = static_cast<int>(k);
        break;
      }
    }
    if (found == 0) {
      *log_ << "FATAL: \n\n ------ error ------\n\n there is a code in the output list which no zone exists for (" << code
            << ")" << kEndEntry;
      throw ModelError{statistics_error::kSetup};
    }
    listZones.push_back(found);
  }
  if (WritesZoneColumns()) {
    for (int k = 1; k <= zoneCount_; ++k) columnZones_.push_back(k);
  } else if (WritesListColumns()) {
    columnZones_ = std::move(listZones);
  }
}

CallocPtr<double> zonalstatistic::AllocateOrFail(std::size_t count) {
  CallocPtr<double> block = AllocateZeroed<double>(count);
  if (!block) FailOutOfMemory();
  return block;
}

void zonalstatistic::FailOutOfMemory() {
  *log_ << "FATAL: no free memory in zonalstatistik::zonalstatistik " << kEndEntry;
  throw ModelError{statistics_error::kSetup};
}

// The buffer holds about 2 MiB of rows, counted as 8 bytes per value and 32
// per row.
void zonalstatistic::AllocateBuffers(std::size_t listCount) {
  if (mode_ == StatisticMode::kTotalMean || mode_ == StatisticMode::kTotalSum) {
    capacity_ = kTotalOnlyCapacity;
    rowSlots_ = kTotalOnlySlots;
  } else {
    // w counts the values of a row, total included, and the extra slot below is slot 0, which
    // stays unused. Ten zone columns give w = 11, a counted size of 8 * 11 + 32 = 120 bytes and 12
    // slots.
    const std::int64_t w = WritesZoneColumns() ? zoneCount_ + 1 : static_cast<std::int64_t>(listCount) + 1;
    capacity_ =
        static_cast<int>(std::max<std::int64_t>(1, kStatisticsBufferBytes / (kBytesPerValue * w + kBytesPerRow)));
    rowSlots_ = static_cast<int>(w + 1);
  }
  rowValues_ = static_cast<int>(columnZones_.size()) + 1;  // the zone columns and the total
  if (!exchange_.Allocate(static_cast<std::size_t>(rowSlots_))) FailOutOfMemory();
  exchange_.valueCount = rowValues_ + 1;
  exchange_.name.clear();
  const std::size_t rows = static_cast<std::size_t>(capacity_) + 1;
  rowDates_ = AllocateZeroed<std::int64_t>(rows * 4);
  if (!rowDates_) FailOutOfMemory();
  rowValuesBuffer_ = AllocateOrFail(rows * static_cast<std::size_t>(rowSlots_));
  zoneValues_.assign(zones_.size(), 0.0);
}

void zonalstatistic::OpenFile(const char* mode) {
  file_ = FileHandle(fileName_, mode);
  if (!file_) {
    *log_ << "FATAL: error opening \n" << fileName_ << kEndEntry;
    throw ModelError{statistics_error::kFileOpen};
  }
}

void zonalstatistic::CloseFile() {
  if (!file_.Close()) {
    *log_ << "FATAL: cannot close " << fileName_ << kEndEntry;
    throw ModelError{statistics_error::kFileClose};
  }
}

// A short write leaves the stream's error flag set, which CloseFile reports.
void zonalstatistic::WriteText(const std::string& text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file_.get());
}

void zonalstatistic::AppendBufferedRows(std::string& text) const {
  for (int r = 0; r < rowsBuffered_; ++r) {
    const std::int64_t* date = &rowDates_[static_cast<std::size_t>(r) * 4];
    AppendRowDate(text, date[0], date[1], date[2], date[3]);
    const double* values = &rowValuesBuffer_[static_cast<std::size_t>(r) * static_cast<std::size_t>(rowSlots_)];
    // Values start at slot 1, matching AppendToRow, which advances its counter before it stores.
    for (int v = 1; v <= rowValues_; ++v) AppendRowValue(text, values[v], decimals_);
    text += '\n';
  }
}

void zonalstatistic::WriteBuffer() {
  if (!Active() || rowsBuffered_ == 0) return;
  SigintIgnoreGuard ignoreCtrlC;
  std::string text;
  text.reserve(static_cast<std::size_t>(rowsBuffered_) * static_cast<std::size_t>(rowValues_ + 1) * 12);
  AppendBufferedRows(text);
  // Rows are appended, so WriteHeader, which opens the file for overwriting, has to run before the
  // first buffer is written; a later header would erase the rows.
  OpenFile("a+");
  WriteText(text);
  CloseFile();
  // This follows the accounting that sized the buffer, not the length of the text: 10 rows of 3
  // values are reported as (24 + 32) * 10 = 560 bytes.
  const long long bytes = (static_cast<long long>(kBytesPerValue) * rowValues_ + kBytesPerRow) * rowsBuffered_;
  *log_ << "write " << fileName_ << "(" << bytes << " of " << kStatisticsBufferBytes << " buffer-bytes)" << kEndEntry;
  // The rows are dropped only after the file has closed without error; an exception before this
  // leaves them counted as buffered.
  rowsBuffered_ = 0;
  valuesInRow_ = 0;
}

// Adds straight to the zone's shared entry without any locking, so it suits a loop on one thread.
// Loops with rows on several threads go through BeginRows, a RowAdder per thread and CombineRows
// instead.
void zonalstatistic::AddValue(int row, int column, int zone, double value, double weight) {
  if (!Active()) return;
  ZoneEntry& entry = zones_[static_cast<std::size_t>(zone)];
  const ZoneSums cell = SumsOfCell(row, column, value, weight);
  StepWeight(entry) += cell.stepWeight;
  WeightedWeightSum(entry) += cell.weightSum;
  WeightedValueSum(entry) += cell.valueSum;
}

void zonalstatistic::BeginRows(int rows) {
  if (!Active()) return;
  // Begin also discards the row sums of the step before and resets the weight pointers, so the
  // weights have to be set again for each row afterwards.
  rowSums_.Begin(rows);
  for (int row = 1; row <= rows; ++row) rowSums_.SetRowWeights(row, RowWeights(row));
}

void zonalstatistic::RowAdder::Start(zonalstatistic& statistic, int row, int firstColumn, int lastColumn) {
  // Hands over the sums of the row before even when this statistic is inactive and cursor_.Start
  // is never reached.
  cursor_.Close();
  weights_ = nullptr;
  if (!statistic.Active()) return;
  cursor_.Start(statistic.rowSums_, row);
  weights_ = statistic.RowWeights(row);
  columns_ = statistic.columns_;
  // Set only when there are weights and the loop leaves their columns: with columns_ = 100, a loop
  // over 1..101 sets it and one over 1..100 does not.
  checked_ = weights_ != nullptr && (firstColumn < 1 || lastColumn > columns_);
}

// Run this after all rows are done and once per BeginRows. The row sums are not cleared here, so a
// second call would add the same cells again.
void zonalstatistic::CombineRows() {
  if (!Active()) return;
  rowSums_.ForEachInRowOrder([&](int zone, const ZoneSums& sums) {
    ZoneEntry& entry = zones_[static_cast<std::size_t>(zone)];
    StepWeight(entry) += sums.stepWeight;
    WeightedWeightSum(entry) += sums.weightSum;
    WeightedValueSum(entry) += sums.valueSum;
  });
}

void zonalstatistic::ResetStep() {
  if (!Active()) return;
  // Counts the step that is about to begin, so this must run exactly once per step and before its
  // cells are added; CompleteStep compares the count with stepsPerRow_.
  ++stepsSinceRow_;
  for (ZoneEntry& entry : zones_) {
    StepWeight(entry) = 0.0;
    WeightedValueSum(entry) = 0.0;
    WeightedWeightSum(entry) = 0.0;
  }
}

// Mean modes carry all three accumulators across the steps of a row, which
// gives the weighted mean over the steps; sum modes carry only the weighted
// value sums, which gives the sum of the step means.
void zonalstatistic::AddCarryToEntries(int first) {
  // Take a zone of weight 2 in both steps with step means 3 and 5, so value sums of 6 and 10. A
  // mean mode divides 16 by the carried weight 4 and gives 4; a sum mode divides 16 by the current
  // weight 2 and gives 8.
  const bool sums = SumsSteps();
  for (std::size_t i = static_cast<std::size_t>(first); i < zones_.size(); ++i) {
    ZoneEntry& entry = zones_[i];
    WeightedValueSum(entry) += carryValueSum_[i];
    if (!sums) {
      StepWeight(entry) += carryStepWeight_[i];
      WeightedWeightSum(entry) += carryWeightSum_[i];
    }
  }
}

void zonalstatistic::CopyEntriesToCarry() {
  for (std::size_t i = 0; i < zones_.size(); ++i) {
    // Assigns rather than adds, because AddCarryToEntries has already put the earlier steps into
    // the entries; adding would count them twice.
    carryStepWeight_[i] = StepWeight(zones_[i]);
    carryValueSum_[i] = WeightedValueSum(zones_[i]);
    carryWeightSum_[i] = WeightedWeightSum(zones_[i]);
  }
}

void zonalstatistic::ZeroCarry() {
  for (std::size_t i = 0; i < zones_.size(); ++i) {
    carryStepWeight_[i] = 0.0;
    carryValueSum_[i] = 0.0;
    carryWeightSum_[i] = 0.0;
  }
}

// Claims the next buffered row and returns its slot 0. There is always room, since FinishRow
// empties the buffer as soon as it reaches capacity_. The date goes to the exchange block as well.
double* zonalstatistic::BeginRow(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  const std::size_t row = static_cast<std::size_t>(rowsBuffered_);
  ++rowsBuffered_;
  valuesInRow_ = 0;
  std::int64_t* date = &rowDates_[row * 4];
  date[0] = year;
  date[1] = month;
  date[2] = day;
  date[3] = hour;
  exchange_.SetDate(year, month, day, hour);
  return &rowValuesBuffer_[row * static_cast<std::size_t>(rowSlots_)];
}

void zonalstatistic::AppendToRow(double* row, double value) {
  if (valuesInRow_ + 1 >= rowSlots_) return;  // cannot happen: rows are sized for every column
  ++valuesInRow_;
  row[valuesInRow_] = value;
  // The exchange block gets each value at the same position as the row, so it shows the latest row
  // even after the buffer has been written out.
  exchange_.currentValues[valuesInRow_] = value;
}

void zonalstatistic::FinishRow() {
  // Clearing the carry starts the next interval from nothing; otherwise the finished row's steps
  // would flow into the following one.
  if (stepsPerRow_ >= 2) ZeroCarry();
  stepsSinceRow_ = 0;
  if (rowsBuffered_ >= capacity_) WriteBuffer();
}

void zonalstatistic::CompleteStep(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  if (!Active()) return;
  // From here on the entries hold the sums of the whole interval so far, not just of this step. A
  // second call before ResetStep would add the carry again.
  if (stepsPerRow_ >= 2) AddCarryToEntries(0);
  const bool due = stepsSinceRow_ == stepsPerRow_;

  double domainValueSum = 0.0;
  double domainWeightSum = 0.0;
  for (int i = 1; i <= zoneCount_; ++i) {
    ZoneEntry& entry = zones_[static_cast<std::size_t>(i)];
    zoneValues_[static_cast<std::size_t>(i)] = ZoneValue(entry);
    // The total is built from the sums, not from the zone values, so larger weights count for
    // more. Zones with value and weight sums 10 and 1, and 60 and 3, give 70 / 4 = 17.5, not the
    // plain mean 15 of their values 10 and 20.
    domainValueSum += WeightedValueSum(entry);
    domainWeightSum += WeightedWeightSum(entry);
  }
  const double total = domainWeightSum > 0.0 ? domainValueSum / domainWeightSum : 0.0;

  if (!due) {
    // In the middle of an interval no row is written; the sums are saved because the next
    // ResetStep clears the entries.
    if (stepsPerRow_ >= 2) CopyEntriesToCarry();
    return;
  }
  double* row = BeginRow(year, month, day, hour);
  for (int zone : columnZones_) AppendToRow(row, zoneValues_[static_cast<std::size_t>(zone)]);
  AppendToRow(row, total);
  FinishRow();
}

// Fills from column 1 and returns the first free column, where the caller puts the total. The
// values are indexed by zone position, not by column, so the list modes pick out just their own
// zones.
int zonalstatistic::FillBlockColumns(ExchangeBlock& block, std::span<const double> valuesByZone) const {
  int column = 1;
  for (int zone : columnZones_) {
    block.zoneCodes[column] = static_cast<int>(zones_[static_cast<std::size_t>(zone)].code);
    block.areaFractions[column] = valuesByZone[static_cast<std::size_t>(zone)];
    ++column;
  }
  return column;
}

// Builds three lines: column titles with the zone codes, the name, and the given value of each
// column's zone. The name is read from exchange_, so it must be set before the call.
std::string zonalstatistic::HeaderText(std::span<const double> valuesByZone, bool withTotal) const {
  std::string text = "YY\tMM\tDD\tHH";
  for (int zone : columnZones_) AppendFormatted(text, "\t\"%.0lf\"", zones_[static_cast<std::size_t>(zone)].code);
  text += withTotal ? "\ttot_average\n" : "\n";
  text += exchange_.name;
  text += '\n';
  text += "--\t--\t--\t--";
  for (int zone : columnZones_) AppendFormatted(text, "\t%.7lf", valuesByZone[static_cast<std::size_t>(zone)]);
  text += withTotal ? "\t1.0000\n" : "\n";
  return text;
}

int zonalstatistic::WriteHeader(const std::string& first, const std::string& second, StatisticsTable& table,
                                int count) {
  if (!Active()) return kNoStatisticsEntry;
  SigintIgnoreGuard ignoreCtrlC;
  OpenFile("wt");

  std::vector<double> fractions(zones_.size());
  for (std::size_t k = 0; k < zones_.size(); ++k) fractions[k] = zones_[k].areaFraction;
  exchange_.ZeroValues();
  const int totalColumn = FillBlockColumns(exchange_, fractions);
  exchange_.areaFractions[totalColumn] = 1.0;
  exchange_.zoneCodes[totalColumn] = 0;
  exchange_.name = first + "_submodel:" + second;
  // When the table has no free entry, the header is still written and the caller gets
  // kNoStatisticsEntry.
  const int index = table.FirstFree(count);
  if (index != kNoStatisticsEntry) exchange_.Enter(table, index);

  WriteText(HeaderText(fractions, /*withTotal=*/true));
  CloseFile();
  return index;
}

void zonalstatistic::ReleaseBuffers() {
  exchange_.Release();
  rowDates_.reset();
  rowValuesBuffer_.reset();
  carryStepWeight_.reset();
  carryValueSum_.reset();
  carryWeightSum_.reset();
  columnZones_.clear();
  zoneValues_.clear();
  rowsBuffered_ = 0;
  mode_ = StatisticMode::kOff;  // a released writer does nothing any more
}

void zonalstatistic::ReleaseMemory() {
  if (!Active()) return;
  // Rows still waiting must reach the file before the buffers are freed. ReleaseBuffers then
  // switches the mode off, so a repeated call returns at the test above.
  if (rowsBuffered_ > 0 && ready_ != 0) WriteBuffer();
  ReleaseBuffers();
}

}  // namespace tavrin
