/*
 * Pairs simulated discharge with an observed time series and gathers the sums for efficiency
 * measures, one set per row of a sliding window, which gives several time shifts at once. Open
 * moves the reader to the start date and fills the window; Compare then adds the pairs of a step
 * and Advance shifts the window by one row. The reader stands one row beyond the window, and
 * endCount_ grows each time it is found at its end, until it passes kEndedAfter and the comparison
 * stops.
 */
#include "routing/routing_model/observed_discharge.h"

#include <algorithm>
#include <cmath>

#include "framework/fatal_error.h"
#include "framework/model_error.h"
#include "routing/channel/channel_inflows.h"

namespace tavrin::routing {

namespace {
constexpr std::int64_t kObservedBufferBytes = 1000000;
}  // namespace

namespace {
// One pair of a simulated value s and an observation o, linear or logarithmic.
void AddPair(EfficiencyRecord& r, double s, double o) {
  // Simulated minus observed, so a positive differenceSum means the simulation is too high on
  // balance.
  const double difference = s - o;
  r.pairs += 1.0;
  r.observedCount += 1.0;
  r.observedSum += o;
  r.squaredObservedSum += o * o;
  r.differenceSum += difference;
  r.squaredDifferenceSum += difference * difference;
}
}  // namespace

void AddEfficiencyPair(EfficiencyRecord& linear, EfficiencyRecord& logarithmic, double h, double q) {
  AddPair(linear, h, q);
  // A simulated value of 0 has no logarithm and enters the linear record only, so the two records
  // may hold different numbers of pairs. The caller must pass q > 0.
  if (h > 0.0) AddPair(logarithmic, std::log(h), std::log(q));
}

ObservedDischargeComparison::ObservedDischargeComparison(int subbasins) {
  // One record more than there are subbasins, because Compare counts them from 1 and leaves index
  // 0 unused.
  const std::size_t records = static_cast<std::size_t>(std::max(subbasins, 0)) + 1;
  for (std::vector<EfficiencyRecord>& shift : linear_) shift.assign(records, EfficiencyRecord{});
  for (std::vector<EfficiencyRecord>& shift : logarithmic_) shift.assign(records, EfficiencyRecord{});
}

void ObservedDischargeComparison::Open(DiagnosticLog* log, const std::string& fileName, const std::vector<int>& columns,
                                       const ModelDate& start, bool discharge) {
  log_ = log;
  fileName_ = fileName;
  window_.columnOf = columns;
  window_.discharge = discharge;
  try {
    reader_.Open(fileName, 0, kObservedBufferBytes);
  } catch (const ModelError& failure) {
    // Keeps the code of the original failure but names the file in the message.
    FailWith(log_, failure.code, "FATAL: error reading the first data row of ", fileName_);
  }
  // A file that cannot be opened does not end the run: opened_ is not set, and Compare, Ahead and
  // Advance return early without it.
  if (reader_.State() == TimeSeriesState::kOpenFailed) {
    if (log_ != nullptr) {
      *log_ << "INFO: error opening " << fileName_
            << "\nRouting will be done without comparison to observed discharge data!" << kEndEntry;
    }
    endCount_ = 10;
    return;
  }
  // A read error behind rows that were read is let through here; NextRow ends the run once it gets
  // to the bad row.
  if (reader_.State() == TimeSeriesState::kReadError && reader_.RowsInBuffer() == 0) FailRead(1);
  opened_ = true;
  columns_ = static_cast<int>(reader_.ColumnCount());
  // A column the file does not have, or one below the first, is no
  // observation: it would read beside the window's row.
  for (int& column : window_.columnOf) {
    if (column < 1 || column > columns_) column = 0;
  }
  window_.rows.assign(ObservedDischarge::kRows, std::vector<double>(static_cast<std::size_t>(columns_) + 1, 0.0));
  // Puts the reader before its first row, so that the first NextRow of the search lands on row 0.
  reader_.SetRow(-1);
  endCount_ = 0;
  year_ = month_ = day_ = hour_ = 0;
  // The start must match a row to the hour. If the data end first, the search stops and the window
  // is filled with missing values.
  while (year_ != start.year || month_ != start.month || day_ != start.day || hour_ != start.hour) {
    NextRow();
    if (AtEnd()) {
      ++endCount_;
      break;
    }
    TakeDate();
  }
  for (int k = ObservedDischarge::kCurrentRow; k < ObservedDischarge::kRows; ++k) {
    FillRow(window_.rows[static_cast<std::size_t>(k)]);
    if (AtEnd()) ++endCount_;
    NextRow();
  }
  // No earlier rows were kept at the start, so the rows before the current one begin as copies of
  // it.
  for (int k = 0; k < ObservedDischarge::kCurrentRow; ++k) {
    window_.rows[static_cast<std::size_t>(k)] = window_.rows[ObservedDischarge::kCurrentRow];
  }
}

// The reader turns an unreadable row into the end of its data; here it
// ends the run, so that no efficiency covers only part of the data.
void ObservedDischargeComparison::NextRow() {
  // Must be evaluated before the reader moves. With 10 rows in the buffer and the reader on row 9,
  // the next step would meet the unreadable row.
  const bool unreadableAhead =
      reader_.State() == TimeSeriesState::kReadError && reader_.CurrentRow() >= reader_.RowsInBuffer() - 1;
  if (!AtEnd()) ++row_;
  reader_.NextRow();
  const bool offRow = reader_.CurrentRow() < 0 || reader_.CurrentRow() >= reader_.RowsInBuffer();
  if (unreadableAhead || (reader_.State() == TimeSeriesState::kReadError && offRow)) FailRead(row_);
}

void ObservedDischargeComparison::TakeDate() {
  reader_.GetDate(year_, month_, day_, hour_);
  year_ = InflowYear(year_);
}

// Behind the end of the data there is no observation (the reader would
// still show its last row).
void ObservedDischargeComparison::FillRow(std::vector<double>& row) const {
  const bool end = AtEnd();
  for (int c = 1; c <= columns_; ++c) {
    // Window columns count from 1 as in columnOf, those of the reader from 0.
    row[static_cast<std::size_t>(c)] = end ? TimeSeriesReader::kMissingValue : reader_.GetValue(c - 1);
  }
}

void ObservedDischargeComparison::FailRead(long long row) const {
  FailWith(log_, error_code::kObservedDischargeFile, "FATAL: error analysing or reading ", fileName_, " at row ", row,
           " or before \n(e.g. due to wrong formatting or wrong number of columns or start date not found)");
}

bool ObservedDischargeComparison::Compare(std::span<const double> simulated, int rsquareOffset) {
  if (!opened_ || endCount_ > kEndedAfter) return false;
  ++steps_;
  // The step is counted first, so an offset of 3 skips three steps and the fourth is the first
  // compared. A skipped step still returns true, since false means that no comparison is possible
  // any more.
  if (steps_ <= rsquareOffset) return true;
  for (std::size_t j = 1; j < simulated.size() && j < window_.columnOf.size(); ++j) {
    const std::size_t d = static_cast<std::size_t>(window_.columnOf[j]);
    if (d == 0) continue;
    for (std::size_t k = 0; k < ObservedDischarge::kRows; ++k) {
      const double q = window_.rows[k][d];
      // Observations of 0 or less are left out of both records, which also keeps the logarithm of
      // q defined.
      if (q > 0.0) AddEfficiencyPair(linear_[k][j], logarithmic_[k][j], simulated[j], q);
    }
  }
  return true;
}

double ObservedDischargeComparison::Ahead(int column) const {
  if (!opened_ || column < 1 || column > columns_) return 0.0;
  // The row behind the current one, that is the observation of the next time step. Behind the end
  // of the data it can be the reader's missing value, which the caller has to expect.
  return window_.rows[ObservedDischarge::kCurrentRow + 1][static_cast<std::size_t>(column)];
}

void ObservedDischargeComparison::Advance(const ModelDate& date) {
  if (!opened_) return;
  if (endCount_ > kEndedAfter && log_ != nullptr) {
    *log_ << "INFO: observed runoff: actual date " << date.day << "." << date.month << "." << date.year << " "
          << date.hour << "h not found (end of discharge file at " << day_ << "." << month_ << "." << year_ << ", "
          << hour_ << "h)" << kEndEntry;
  }
  // Row k takes over row k + 1, and the oldest row moves to the back, where its values are
  // overwritten below.
  std::rotate(window_.rows.begin(), window_.rows.begin() + 1, window_.rows.end());
  std::vector<double>& last = window_.rows.back();
  if (endCount_ > kEndedAfter) {
    std::fill(last.begin() + 1, last.end(), 0.0);
    return;
  }
  // The row is copied before the reader moves on, which keeps the reader one row beyond the
  // window.
  FillRow(last);
  NextRow();
  if (AtEnd()) {
    if (log_ != nullptr) *log_ << "INFO: end of discharge file reached!" << kEndEntry;
    ++endCount_;
  } else {
    // Skipped at the end of the data, so the date members keep the last row's date for the message
    // above.
    TakeDate();
  }
}

void ObservedDischargeComparison::Close() { reader_.Close(); }

}  // namespace tavrin::routing
