#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/zonal_statistic.h"

// Statistics writer of the routing model: one column per sub-basin with the
// routed discharge and no domain total, a second table entry for the
// observed discharge that the routing model fills, and at the end of the run
// the efficiency lines that compare simulated with observed discharge for
// time shifts of -10 to +10 steps.

namespace tavrin {

inline constexpr int kEfficiencyMaxShift = 10;
inline constexpr int kEfficiencyShifts = 2 * kEfficiencyMaxShift + 1;

// Sums over the compared steps of one sub-basin at one time shift.
struct EfficiencyRecord {
  double pairs = 0.0;                 // number of compared pairs
  double differenceSum = 0.0;         // sum of (simulated - observed)
  double squaredDifferenceSum = 0.0;  // sum of (simulated - observed)^2
  double observedCount = 0.0;         // number of observed values
  double observedSum = 0.0;           // sum of the observed values
  double squaredObservedSum = 0.0;    // sum of the squared observed values
};

// Records [shift + 10][sub-basin position 0..n].
using EfficiencyTable = std::array<std::vector<EfficiencyRecord>, kEfficiencyShifts>;

// Nash-Sutcliffe-type efficiency of a record, from its sample variances:
//   V = (sum o^2 - (sum o)^2 / N_o) / (N_o - 1)            observed variance
//   R^2 = 1 - (sum (s - o)^2 / (N - 1)) / V
// 1 when there are two pairs or fewer, no observed variance or no error.
double EfficiencyRSquare(const EfficiencyRecord& r);
// The same with the variance of the differences (their mean, the bias,
// removed) in place of the squared differences:
//   D = (sum (s - o)^2 - (sum (s - o))^2 / N) / (N - 1),   CV = 1 - D / V
// so a constant bias leaves it at 1.
double EfficiencyCoefficientOfVariation(const EfficiencyRecord& r);

class routstatistic : public zonalstatistic {
 public:
  // As zonalstatistic; headerValues (indexed by zone position 0..n) are the
  // values of the third header line, normally the sub-basin area fractions.
  routstatistic(DiagnosticLog* log, const Matrix* cellWeights, int rows, int columns, std::span<ZoneEntry> zones,
                std::span<const double> headerValues, int writeCode, int decimals, std::string fileName,
                const std::string& directory, std::span<const int> outputList);

  // Writes the header lines and enters the simulated block in the first free
  // entry i among 0..count-1 and the observed block in entry i+1 when that is
  // free and below count. Returns the observed entry, into whose current
  // values the owner writes the observed discharge by sub-basin position
  // 1..n (room for every position in every mode); returns
  // kNoStatisticsEntry when the observed block could not be entered, and
  // then no entry may receive observed values.
  int WriteHeader(const std::string& first, const std::string& second, StatisticsTable& table, int count) override;
  void ReleaseMemory() override;
  // Flushes the rows and appends the efficiency block.
  virtual void WriteEfficiency(const EfficiencyTable& linear, const EfficiencyTable& logarithmic);
  // Ends a step whose zone accumulators the owner filled; replaces CompleteStep.
  virtual void CompleteRoutedStep(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);

  const ExchangeBlock& ObservedExchange() const { return observed_; }

 private:
  void AppendEfficiencyBlock(std::string& text, const char* label, const char* shiftZeroLabel,
                             const EfficiencyTable& table, bool coefficientOfVariation, bool keepInZones);

  std::vector<double> headerValues_;  // 0..n
  ExchangeBlock observed_;
};

}  // namespace tavrin
