#pragma once

#include <span>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/model_date.h"
#include "framework/rout_statistic.h"
#include "framework/time_series_reader.h"
#include "routing/channel/routing_arrays.h"

// The comparison of the routed discharge with an observed series: the
// observed-discharge file (rows of year, month, day, hour and its value
// columns) is read through a window of 21 rows around the current step,
// and every compared step adds, per subbasin j and time shift s = -10..+10,
// the pair of the simulated value h_j and the observation q that lies s
// steps later to the sums from which the routed-discharge statistic writes
// its efficiency lines (Nash and Sutcliffe 1970):
//   linear:       N, sum (h - q), sum (h - q)^2, N, sum q, sum q^2
//   logarithmic:  the same of ln h and ln q.
// An observation not above 0 (missing) adds nothing to its shift, a
// simulated value not above 0 adds to the linear sums only.
//
// Once the data run out the end count rises by one a step, so the sums go
// on for ten more steps over the rows still in the window; a file that
// cannot be opened compares nothing (end count 10 from the start).

namespace tavrin {

namespace error_code {
inline constexpr int kObservedDischargeFile = 203;  // the observed-discharge file has no data or an unreadable row
}  // namespace error_code

namespace routing {

// Adds one pair to the records of a shift: h simulated, q observed, both
// in the statistic's unit. q must be above 0.
void AddEfficiencyPair(EfficiencyRecord& linear, EfficiencyRecord& logarithmic, double h, double q);

class ObservedDischargeComparison {
 public:
  // Efficiency sums for subbasins 0..n, all 0; no file yet.
  explicit ObservedDischargeComparison(int subbasins = 0);

  // Opens the file, finds the start date and fills the window. columns[i]:
  // the value column of subbasin i from the descriptors (a column outside
  // 1..the file's columns becomes 0, no observation); discharge: the
  // window holds m3/s. A file that cannot be opened is an INFO line; one
  // without a data row or with an unreadable row ends with 203, a first
  // data row without a readable date with 201.
  void Open(DiagnosticLog* log, const std::string& fileName, const std::vector<int>& columns, const ModelDate& start,
            bool discharge);

  bool Opened() const { return opened_; }
  // The window for the channels; null without a file.
  const ObservedDischarge* Window() const { return opened_ ? &window_ : nullptr; }
  // The value column of subbasin i, 0 = none.
  int ColumnOf(int i) const { return window_.ColumnOf(i); }

  // The comparison of a step, after the channels routed. Returns false and
  // does nothing when no step is compared any more (or never was);
  // otherwise counts the step and, once more steps than rsquareOffset were
  // counted, adds simulated[j] (j = 1..n) against every row of the window.
  bool Compare(std::span<const double> simulated, int rsquareOffset);
  // The observation one step ahead (row 11) of column c; 0 for column 0.
  double Ahead(int column) const;
  // Moves the window one step on and reads the next row; date: the step's.
  void Advance(const ModelDate& date);

  const EfficiencyTable& Linear() const { return linear_; }
  const EfficiencyTable& Logarithmic() const { return logarithmic_; }
  int EndCount() const { return endCount_; }
  int ComparedSteps() const { return steps_; }

  void Close();

 private:
  static constexpr int kEndedAfter = 9;  // comparisons stop when the end count is above

  // Advances the reader one row; an unreadable row ends with 203.
  void NextRow();
  void TakeDate();
  bool AtEnd() const { return reader_.State() == TimeSeriesState::kEndOfData; }
  void FillRow(std::vector<double>& row) const;
  [[noreturn]] void FailRead(long long row) const;

  DiagnosticLog* log_ = nullptr;
  TimeSeriesReader reader_;
  std::string fileName_;
  bool opened_ = false;
  int columns_ = 0;                                // n_col
  int endCount_ = 10;                              // times the reader reported the end of its data
  int steps_ = 0;                                  // compared steps
  long long row_ = 0;                              // data rows stepped onto, from 1
  int year_ = 0, month_ = 0, day_ = 0, hour_ = 0;  // date of the reader's current row
  ObservedDischarge window_;
  EfficiencyTable linear_;
  EfficiencyTable logarithmic_;
};

}  // namespace routing
}  // namespace tavrin
