/*
 * Turns the irrigation rule of each cell into water added to the precipitation. The amounts grid
 * carries the state: DemandPass reads the previous step's amount from it and writes the new one,
 * ShortagePass scales it in place, and ApplicationPass adds it. The withdrawal table links cells
 * and subbasins, as DemandPass sums the surface-water amounts into it and SupplyPass limits them
 * by its means. RunTimeStep therefore has to keep the order of the passes, and the sums go to the
 * statistics only after a shortage has been worked in.
 */
#include <algorithm>

#include "framework/zonal_statistic.h"
#include "framework/zone_copy.h"
#include "soil/irrigation/irrigation.h"
#include "soil/irrigation/irrigation_demand.h"

// One irrigation step: the demand of every cell, the surface-water supply
// of every subbasin with its shortage pass, and the amounts added to the
// precipitation with the concentration of the mixed water. The passes run
// on the main thread in the order of the cells, as the statistics add.

namespace tavrin {

namespace {

void ClearAccumulators(ZoneEntry& entry) {
  StepWeight(entry) = 0.0;
  WeightedValueSum(entry) = 0.0;
  WeightedWeightSum(entry) = 0.0;
}

// What a cell adds to a subbasin's accumulators, as a statistic adds a
// value of weight 1 with the cell weight w (1 without RelCellArea, where
// value * 1 keeps the bits of the unweighted sum).
inline void AddCell(ZoneEntry& entry, double w, double value) {
  StepWeight(entry) += 1.0;
  WeightedValueSum(entry) += value * w;
  WeightedWeightSum(entry) += w;
}

// The weight a statistic gives the cell: its RelCellArea above the
// threshold, else 1.
inline double CellWeight(const double* weights, int column) {
  if (weights == nullptr) return 1.0;
  const double w = weights[column];
  // A weight at or below the threshold, or one that is not a number, counts as 1 and not as 0, so
  // the cell still takes part in the mean.
  return w > kStatisticsWeightThreshold ? w : 1.0;
}

}  // namespace

// A code of 2.7 selects rule 2, while 0.5 selects none. The negated comparisons also reject a code
// that is not a number before it is cast to an index. Callers must expect null, which stands for a
// cell without irrigation.
const IrrigationRule* irrigationclass::RuleOfCode(double code) const {
  // The integer part selects the rule: codes in [1, R + 1).
  if (!(code >= 1.0) || !(code < ruleLimit_)) return nullptr;
  const IrrigationRule& rule = (*rules_)[static_cast<std::size_t>(code)];
  return rule.method >= 1 ? &rule : nullptr;
}

// Returns 0 for a cell without a zone; the passes treat any position below 1 as outside the
// subbasins and skip the cell.
int irrigationclass::SubbasinOfCell(double zoneCode) const {
  if (!(zoneCode > nodata_)) return 0;
  return ZonePositionOfCode(*zones_, zoneCode);
}

irrigationclass::CellsOfRow irrigationclass::RowOfCells(int row) const {
  return CellsOfRow{SpanOfRow(row), (*zoneGrid_)[row], (*codes_)[row],
                    cellWeights_ != nullptr ? (*cellWeights_)[row] : nullptr, (*amounts_)[row]};
}

// The statistics take the step's sums the module formed: the surface-water
// statistic those of the withdrawal table, the groundwater statistic its
// own accumulators. A statistic that writes no file ignores them.
void irrigationclass::HandSumsToStatistics() {
  std::vector<ZoneEntry>& surfaceWater = statisticZones_[kSurfaceWater];
  // Positions start at 1, and the shorter of the two lists ends the copy. The field cellCount is
  // handed over as the weighted value sum here.
  for (std::size_t i = 1; i < surfaceWater.size() && i < withdrawals_.records.size(); ++i) {
    const ZoneEntry& from = withdrawals_.records[i];
    StepWeight(surfaceWater[i]) = from.weightSum;
    WeightedValueSum(surfaceWater[i]) = from.cellCount;
    WeightedWeightSum(surfaceWater[i]) = from.secondWeightSum;
  }
}

void irrigationclass::RunTimeStep(const ModelDate& date) {
  if (!Working()) return;
  teilmodellklasse::RunTimeStep(date);
  for (int t = 1; t <= tracerCount_; ++t) {
    if (Tracer(t).statistic != nullptr) Tracer(t).statistic->ResetStep();
  }
  for (auto& statistic : statistics_) statistic->ResetStep();
  for (ZoneEntry& entry : withdrawals_.records) ClearAccumulators(entry);
  for (ZoneEntry& entry : statisticZones_[kGroundwater]) ClearAccumulators(entry);
  DemandPass(date);
  if (subbasins_ >= 1) SupplyPass();
  // This must follow the supply pass, which may form the withdrawal sums anew, and precede
  // CompleteStep, which closes the step of the statistics.
  HandSumsToStatistics();
  ApplicationPass();
  WriteGridOutput(amountsIndex_, 1);
  for (auto& statistic : statistics_) statistic->CompleteStep(date.year, date.month, date.day, date.hour);
  for (int t = 1; t <= tracerCount_; ++t) {
    if (Tracer(t).statistic != nullptr) Tracer(t).statistic->CompleteStep(date.year, date.month, date.day, date.hour);
    WriteGridOutput(Tracer(t).concfluxIndex, 1);
  }
}

void irrigationclass::DemandPass(const ModelDate& date) {
  const irrigation::StepOfDemand step{timeStep_, static_cast<int>(date.month), static_cast<int>(date.day)};
  std::vector<ZoneEntry>& groundwater = statisticZones_[kGroundwater];
  std::vector<ZoneEntry>& surfaceWater = withdrawals_.records;
  for (int row = 1; row <= nrows_; ++row) {
    const CellsOfRow cells = RowOfCells(row);
    const RowSpan span = cells.span;
    const double* zone = cells.zone;
    const double* code = cells.code;
    const double* weights = cells.weights;
    double* amount = cells.amount;
    const double* theta = (*rootZoneTheta_)[row];
    const double* thetaLow = (*thetaLow_)[row];
    const double* thetaHigh = (*thetaHigh_)[row];
    const double* rootDepth = (*rootDepth_)[row];
    const double* etrToEtp = (*etrToEtp_)[row];
    const double* maxPumping = (*maxPumping_)[row];
    for (int j = span.first; j <= span.last; ++j) {
      if (!(zone[j] > nodata_)) {
        amount[j] = nodata_;
        continue;
      }
      const int m = SubbasinOfCell(zone[j]);
      if (m < 1) continue;
      const std::size_t ms = static_cast<std::size_t>(m);
      const double weight = CellWeight(weights, j);
      const IrrigationRule* rule = RuleOfCode(code[j]);
      if (rule == nullptr) {
        amount[j] = 0.0;
        // A cell without a rule adds its weight with the value 0, so the means refer to the whole
        // subbasin: 4 mm on one of two equally weighted cells is a mean demand of 2 mm.
        AddCell(groundwater[ms], weight, 0.0);
        AddCell(surfaceWater[ms], weight, 0.0);
        continue;
      }
      irrigation::DemandCell cell;
      // The grid still holds the previous step's amount here; demand-driven rules need it to tell
      // a running irrigation from a new one.
      cell.amount = amount[j];
      cell.theta = theta[j];
      cell.thetaLow = thetaLow[j];
      cell.thetaHigh = thetaHigh[j];
      cell.rootDepth = rootDepth[j];
      cell.etrToEtp = etrToEtp[j];
      double a = irrigation::DemandOfRule(*rule, cell, step);
      if (rule->origin == irrigation::kFromGroundwater) {
        // The pumping limit applies before the amount is summed and stored, so a running
        // irrigation continues with the limited amount in the next step.
        a = std::min(a, maxPumping[j]);
        AddCell(groundwater[ms], weight, a);
        AddCell(surfaceWater[ms], weight, 0.0);
      } else if (rule->origin == irrigation::kFromSurfaceWater) {
        // Each origin adds a 0 to the other origin's sums to keep both weight sums complete. A
        // rule of any other origin enters neither, but its amount is still stored.
        AddCell(groundwater[ms], weight, 0.0);
        AddCell(surfaceWater[ms], weight, a);
      }
      amount[j] = a;
    }
  }
}

void irrigationclass::SupplyPass() {
  // Without these inputs the demand is not limited, and the amounts of the demand pass are applied
  // as they are.
  if (maxIrrigation_ == nullptr || maxIrrigationFromReservoirs_ == nullptr || routingTargets_ == nullptr) return;
  irrigation::SupplyArrays arrays;
  arrays.withdrawals = &withdrawals_;
  arrays.fromReservoirs = &maxIrrigationFromReservoirs_->Water();
  arrays.fromRivers = &maxIrrigation_->Water();
  arrays.targets = routingTargets_;
  arrays.records = riverExchange_;
  arrays.stepMinutes = timeStep_;
  // The call replaces the water of both exchanges by its results, so a second call in the same
  // step would read a ratio as millimetres.
  supply_ = irrigation::LimitSurfaceWaterSupply(arrays);
  if (supply_.shortage) ShortagePass(supply_.factor);
}

// The surface-water amounts scaled to what reservoirs and river supply,
// and the withdrawals added again.
void irrigationclass::ShortagePass(const std::vector<double>& factor) {
  std::vector<ZoneEntry>& surfaceWater = withdrawals_.records;
  // The sums are rebuilt from zero with the same weights as in the demand pass, so only the value
  // sums change.
  for (int i = 1; i <= subbasins_; ++i) ClearAccumulators(surfaceWater[static_cast<std::size_t>(i)]);
  for (int row = 1; row <= nrows_; ++row) {
    const CellsOfRow cells = RowOfCells(row);
    for (int j = cells.span.first; j <= cells.span.last; ++j) {
      const int m = SubbasinOfCell(cells.zone[j]);
      if (m < 1) continue;
      const IrrigationRule* rule = RuleOfCode(cells.code[j]);
      double added = 0.0;
      if (rule != nullptr && rule->origin == irrigation::kFromSurfaceWater) {
        // With a factor of 0.625 an amount of 8 mm becomes 5 mm. The grid keeps the 5 mm, so a
        // demand-driven irrigation that goes on in the next step starts from the reduced amount.
        cells.amount[j] *= factor[static_cast<std::size_t>(m)];
        added = cells.amount[j];
      } else if (rule != nullptr && rule->origin != irrigation::kFromGroundwater) {
        // The demand pass left these cells out of the sums, so they stay out here too.
        continue;
      }
      AddCell(surfaceWater[static_cast<std::size_t>(m)], CellWeight(cells.weights, j), added);
    }
  }
}

void irrigationclass::ApplicationPass() {
  for (int row = 1; row <= nrows_; ++row) {
    const RowSpan span = SpanOfRow(row);
    const double* zone = (*zoneGrid_)[row];
    const double* code = (*codes_)[row];
    const double* amount = (*amounts_)[row];
    double* precipitation = (*precipitation_)[row];
    for (int j = span.first; j <= span.last; ++j) {
      const int m = SubbasinOfCell(zone[j]);
      // Codes from 0 to below 1 have no rule but pass this test: their amount is 0, the
      // precipitation stays as it is and their tracers are still set. Cells with negative codes
      // are left untouched.
      if (m < 1 || !(code[j] >= 0.0) || !(code[j] < ruleLimit_)) continue;
      const double a = amount[j];
      const double P = precipitation[j];
      if (tracerCount_ > 0) {
        const IrrigationRule* rule = RuleOfCode(code[j]);
        const int origin = rule != nullptr ? rule->origin : 0;
        for (int t = 1; t <= tracerCount_; ++t) {
          const std::size_t ts = static_cast<std::size_t>(t);
          TracerLink& link = tracerLinks_[ts];
          const double input = (*tracerInput_[ts])[row][j];
          double& X = link.concflux[row][j];
          // Without irrigation the water keeps the concentration of the input, or gets 0 where no
          // precipitation falls either.
          if (!(a > 0.0)) {
            X = P > 0.0 ? input : 0.0;
          } else if (origin == irrigation::kFromGroundwater) {
            const double stored =
                ts < soilStores_.size() && soilStores_[ts] != nullptr ? (*soilStores_[ts])[row][j] : 0.0;
            X = MixConcentration(input, stored, P, a);
          } else if (origin == irrigation::kFromSurfaceWater) {
            // The supply pass rewrites only the water of maxIrrigation_, so the tracer values read
            // here are not affected by it. A tracer without an entry mixes with a concentration of
            // 0.
            const double river = maxIrrigation_ != nullptr && ts < maxIrrigation_->tracers.size()
                                     ? (*maxIrrigation_)[ts][static_cast<std::size_t>(m)]
                                     : 0.0;
            X = MixConcentration(input, river, P, a);
          }
          if (link.statistic != nullptr) link.statistic->AddValue(row, j, m, X, P + a);
        }
      }
      precipitation[j] = P + a;
    }
  }
}

}  // namespace tavrin
