/*
 * Writes rows of routed sub-basin values during a run and, at its end, the efficiency lines that
 * compare simulated with observed discharge. The base class supplies the file, the row buffer and
 * the simulated block; a second block here takes the observations, which the owner fills.
 * WriteHeader has to come before any row because it opens the file with "wt", which empties it,
 * while WriteEfficiency appends behind the rows.
 */
#include "framework/rout_statistic.h"

#include "framework/run_signals.h"
#include "framework/statistics_text.h"

namespace tavrin {

namespace {

constexpr char kEfficiencySeparator[] = "----------------------\n";
constexpr char kObservedName[] = "observed Runoff";

// Sample variance from running sums: the values 1, 2 and 3 have the sums 6 and 14, which gives (14
// - 36/3) / 2 = 1. With two values or fewer the result is 0, on which both efficiencies fall back
// to 1.
double ObservedVariance(const EfficiencyRecord& r) {
  if (r.observedCount > 2.0) {
    return (r.squaredObservedSum - r.observedSum * r.observedSum / r.observedCount) / (r.observedCount - 1.0);
  }
  return 0.0;
}

// Routed value of a sub-basin from the accumulators the routing model filled.
double RoutedValue(ZoneEntry& entry) {
  const double stepWeight = StepWeight(entry);
  // The step weight cancels out: a value sum of 6, a step weight of 2 and a weight sum of 4 give 3
  // * 0.5 = 1.5. The tests keep both divisors from being 0.
  if (stepWeight > 0.0 && WeightedWeightSum(entry) != 0.0) {
    return (WeightedValueSum(entry) / stepWeight) * (stepWeight / WeightedWeightSum(entry));
  }
  return 0.0;
}

const EfficiencyRecord& RecordAt(const EfficiencyTable& table, int shiftIndex, int zone) {
  static const EfficiencyRecord kEmpty{};
  const std::vector<EfficiencyRecord>& records = table[static_cast<std::size_t>(shiftIndex)];
  // A zone without a record reads as an empty one, for which both efficiencies are 1. The shift
  // index is not checked and must lie in 0..20.
  if (zone < 0 || static_cast<std::size_t>(zone) >= records.size()) return kEmpty;
  return records[static_cast<std::size_t>(zone)];
}

}  // namespace

double EfficiencyRSquare(const EfficiencyRecord& r) {
  const double v = ObservedVariance(r);
  if (r.pairs > 2.0 && v != 0.0 && r.squaredDifferenceSum != 0.0) {
    return 1.0 - (r.squaredDifferenceSum / (r.pairs - 1.0)) / v;
  }
  return 1.0;
}

double EfficiencyCoefficientOfVariation(const EfficiencyRecord& r) {
  if (r.pairs <= 2.0) return 1.0;
  const double v = ObservedVariance(r);
  // Four differences of 2 have the sums 8 and 16, so d = (16 - 64/4) / 3 = 0 and the result is 1.
  const double d = (r.squaredDifferenceSum - r.differenceSum * r.differenceSum / r.pairs) / (r.pairs - 1.0);
  if (v != 0.0 && d != 0.0) return 1.0 - d / v;
  return 1.0;
}

routstatistic::routstatistic(DiagnosticLog* log, const Matrix* cellWeights, int rows, int columns,
                             std::span<ZoneEntry> zones, std::span<const double> headerValues, int writeCode,
                             int decimals, std::string fileName, const std::string& directory,
                             std::span<const int> outputList)
    : zonalstatistic(log, cellWeights, rows, columns, zones, writeCode, decimals, std::move(fileName), directory,
                     outputList) {
  if (!Active()) return;
  headerValues_.assign(zones.size(), 0.0);
  // Zones beyond the end of headerValues keep the value 0.
  for (std::size_t k = 0; k < zones.size() && k < headerValues.size(); ++k) headerValues_[k] = headerValues[k];
  // Rows carry the sub-basin columns only, no total.
  rowValues_ = static_cast<int>(ColumnZones().size());
  exchange_.valueCount = rowValues_ + 1;
  // The owner writes the observations by sub-basin position 1..n, whatever
  // columns the mode writes, so the observed arrays hold n + 2 values in
  // every mode; the block's value count follows the simulated one.
  if (!observed_.Allocate(zones.size() + 1)) FailOutOfMemory();
  observed_.valueCount = rowValues_ + 1;
  observed_.name = kObservedName;
}

int routstatistic::WriteHeader(const std::string& first, const std::string& second, StatisticsTable& table, int count) {
  if (!Active()) return kNoStatisticsEntry;
  SigintIgnoreGuard ignoreCtrlC;
  OpenFile("wt");

  exchange_.ZeroValues();
  observed_.ZeroValues();
  FillBlockColumns(exchange_, headerValues_);
  FillBlockColumns(observed_, headerValues_);
  exchange_.name = first + "_submodel:" + second;

  int observedEntry = kNoStatisticsEntry;
  const int simulatedEntry = table.FirstFree(count);
  if (simulatedEntry != kNoStatisticsEntry) {
    exchange_.Enter(table, simulatedEntry);
    // The observed block goes directly behind the simulated one or nowhere: with the simulated
    // block in entry 4 and entry 5 taken, only the simulated block is entered and the caller gets
    // kNoStatisticsEntry.
    if (table.FirstFree(count, simulatedEntry + 1) == simulatedEntry + 1) {
      observed_.Enter(table, simulatedEntry + 1);
      observedEntry = simulatedEntry + 1;
    }
  }

  WriteText(HeaderText(headerValues_, /*withTotal=*/false));
  CloseFile();
  return observedEntry;
}

void routstatistic::CompleteRoutedStep(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  if (!Active()) return;
  // The carry from earlier steps is added before the test below, so that a step that does not
  // complete the row saves the sums so far and not just its own.
  if (stepsPerRow_ >= 2 && zoneCount_ > 0) AddCarryToEntries(1);
  if (stepsSinceRow_ != stepsPerRow_) {
    if (stepsPerRow_ >= 2) CopyEntriesToCarry();
    return;
  }
  double* row = BeginRow(year, month, day, hour);
  // The observed block gets the same date as the simulated row.
  observed_.SetDate(year, month, day, hour);
  for (int zone : ColumnZones()) AppendToRow(row, RoutedValue(zones_[static_cast<std::size_t>(zone)]));
  FinishRow();
}

void routstatistic::AppendEfficiencyBlock(std::string& text, const char* label, const char* shiftZeroLabel,
                                          const EfficiencyTable& table, bool coefficientOfVariation, bool keepInZones) {
  text += kEfficiencySeparator;
  for (int shift = -kEfficiencyMaxShift; shift <= kEfficiencyMaxShift; ++shift) {
    // Both labels are format strings and must hold exactly one %d, which takes the shift.
    AppendFormatted(text, shift == 0 ? shiftZeroLabel : label, shift);
    for (int zone : ColumnZones()) {
      const EfficiencyRecord& record = RecordAt(table, shift + kEfficiencyMaxShift, zone);
      const double value =
          coefficientOfVariation ? EfficiencyCoefficientOfVariation(record) : EfficiencyRSquare(record);
      AppendFormatted(text, "\t%.*lf", decimals_ - 1, value);
      // The unshifted value stays in the zone entry as a value sum with step weight 1, so dividing
      // the two gives it back.
      if (keepInZones && shift == 0) {
        ZoneEntry& entry = zones_[static_cast<std::size_t>(zone)];
        StepWeight(entry) = 1.0;
        WeightedValueSum(entry) = value;
      }
    }
    text += '\n';
  }
}

void routstatistic::WriteEfficiency(const EfficiencyTable& linear, const EfficiencyTable& logarithmic) {
  if (!Active()) return;
  // Buffered rows must reach the file first, or they would end up behind the efficiency lines.
  WriteBuffer();
  SigintIgnoreGuard ignoreCtrlC;
  OpenFile("a+");
  std::string text;
  AppendEfficiencyBlock(text, "lin. R-square\t%d", "LIN. R-SQUARE\t%d", linear, false, false);
  AppendEfficiencyBlock(text, "log. R-square\t%d", "LOG. R-SQUARE\t%d", logarithmic, false, false);
  AppendEfficiencyBlock(text, "coeff.var.lin\t%d", "COEFF.VAR.LIN\t%d", linear, true, true);
  AppendEfficiencyBlock(text, "coeff.var.log\t%d", "COEFF.VAR.LOG\t%d", logarithmic, true, false);
  text += kEfficiencySeparator;
  WriteText(text);
  CloseFile();
}

void routstatistic::ReleaseMemory() {
  if (!Active()) return;
  observed_.Release();
  zonalstatistic::ReleaseMemory();
}

}  // namespace tavrin
