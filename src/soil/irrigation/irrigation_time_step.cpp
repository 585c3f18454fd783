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

}  // namespace

const IrrigationRule* irrigationclass::RuleOfCode(double code) const {
  if (!(code >= 1.0) || rules_ == nullptr) return nullptr;
  const double whole = static_cast<double>(static_cast<long long>(std::min(code, 1e15)));
  if (whole > static_cast<double>(ruleCount_)) return nullptr;
  const IrrigationRule& rule = (*rules_)[static_cast<std::size_t>(whole)];
  return rule.method >= 1 ? &rule : nullptr;
}

int irrigationclass::SubbasinOfCell(double zoneCode) const {
  if (!(zoneCode > nodata_)) return 0;
  return ZonePositionOfCode(*zones_, zoneCode);
}

// What a cell adds to its subbasin's record of the withdrawal table, as a
// statistic would add it with weight 1 and the cell's RelCellArea.
void irrigationclass::AddToWithdrawals(int row, int column, int zone, double value) {
  const double* weight = cellWeights_ != nullptr ? &(*cellWeights_)[row][column] : nullptr;
  const ZoneSums sums = WeightedCellSums(weight, value, 1.0);
  ZoneEntry& entry = withdrawals_.records[static_cast<std::size_t>(zone)];
  StepWeight(entry) += sums.stepWeight;
  WeightedValueSum(entry) += sums.valueSum;
  WeightedWeightSum(entry) += sums.weightSum;
}

void irrigationclass::RunTimeStep(const ModelDate& date) {
  if (!Working()) return;
  teilmodellklasse::RunTimeStep(date);
  for (int t = 1; t <= tracerCount_; ++t) {
    if (Tracer(t).statistic != nullptr) Tracer(t).statistic->ResetStep();
  }
  for (auto& statistic : statistics_) statistic->ResetStep();
  for (ZoneEntry& entry : withdrawals_.records) ClearAccumulators(entry);
  DemandPass(date);
  if (subbasins_ >= 1) SupplyPass();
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
  zonalstatistic& groundwater = *statistics_[kGroundwater];
  zonalstatistic& surfaceWater = *statistics_[kSurfaceWater];
  for (int row = 1; row <= nrows_; ++row) {
    const RowSpan span = SpanOfRow(row);
    const double* zone = (*zoneGrid_)[row];
    const double* code = (*codes_)[row];
    double* amount = (*amounts_)[row];
    for (int j = span.first; j <= span.last; ++j) {
      if (!(zone[j] > nodata_)) {
        amount[j] = nodata_;
        continue;
      }
      const int m = SubbasinOfCell(zone[j]);
      if (m < 1) continue;
      const IrrigationRule* rule = RuleOfCode(code[j]);
      if (rule == nullptr) {
        amount[j] = 0.0;
        groundwater.AddValue(row, j, m, 0.0, 1.0);
        surfaceWater.AddValue(row, j, m, 0.0, 1.0);
        AddToWithdrawals(row, j, m, 0.0);
        continue;
      }
      irrigation::DemandCell cell;
      cell.amount = amount[j];
      cell.theta = (*rootZoneTheta_)[row][j];
      cell.thetaLow = (*thetaLow_)[row][j];
      cell.thetaHigh = (*thetaHigh_)[row][j];
      cell.rootDepth = (*rootDepth_)[row][j];
      cell.etrToEtp = (*etrToEtp_)[row][j];
      double a = irrigation::DemandOfRule(*rule, cell, step);
      if (rule->origin == irrigation::kFromGroundwater) {
        a = std::min(a, (*maxPumping_)[row][j]);
        groundwater.AddValue(row, j, m, a, 1.0);
        surfaceWater.AddValue(row, j, m, 0.0, 1.0);
        AddToWithdrawals(row, j, m, 0.0);
      } else if (rule->origin == irrigation::kFromSurfaceWater) {
        groundwater.AddValue(row, j, m, 0.0, 1.0);
        surfaceWater.AddValue(row, j, m, a, 1.0);
        AddToWithdrawals(row, j, m, a);
      }
      amount[j] = a;
    }
  }
}

void irrigationclass::SupplyPass() {
  if (maxIrrigation_ == nullptr || maxIrrigationFromReservoirs_ == nullptr || routingTargets_ == nullptr) return;
  irrigation::SupplyArrays arrays;
  arrays.withdrawals = &withdrawals_;
  arrays.fromReservoirs = &maxIrrigationFromReservoirs_->Water();
  arrays.fromRivers = &maxIrrigation_->Water();
  arrays.targets = routingTargets_;
  arrays.records = riverExchange_;
  arrays.stepMinutes = timeStep_;
  supply_ = irrigation::LimitSurfaceWaterSupply(arrays);
  if (supply_.shortage) ShortagePass(supply_.factor);
}

// The surface-water amounts scaled to what reservoirs and river supply,
// and their statistic and withdrawals added again.
void irrigationclass::ShortagePass(const std::vector<double>& factor) {
  std::vector<ZoneEntry>& statisticZones = statisticZones_[kSurfaceWater];
  for (int i = 1; i <= subbasins_; ++i) {
    ClearAccumulators(withdrawals_.records[static_cast<std::size_t>(i)]);
    ClearAccumulators(statisticZones[static_cast<std::size_t>(i)]);
  }
  zonalstatistic& surfaceWater = *statistics_[kSurfaceWater];
  for (int row = 1; row <= nrows_; ++row) {
    const RowSpan span = SpanOfRow(row);
    const double* zone = (*zoneGrid_)[row];
    const double* code = (*codes_)[row];
    double* amount = (*amounts_)[row];
    for (int j = span.first; j <= span.last; ++j) {
      const int m = SubbasinOfCell(zone[j]);
      if (m < 1) continue;
      const IrrigationRule* rule = RuleOfCode(code[j]);
      double added = 0.0;
      if (rule != nullptr && rule->origin == irrigation::kFromSurfaceWater) {
        amount[j] *= factor[static_cast<std::size_t>(m)];
        added = amount[j];
      } else if (rule != nullptr && rule->origin != irrigation::kFromGroundwater) {
        continue;
      }
      surfaceWater.AddValue(row, j, m, added, 1.0);
      AddToWithdrawals(row, j, m, added);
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
      if (m < 1 || !(code[j] >= 0.0) || code[j] >= static_cast<double>(ruleCount_) + 1.0) continue;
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
          if (!(a > 0.0)) {
            X = P > 0.0 ? input : 0.0;
          } else if (origin == irrigation::kFromGroundwater) {
            const double stored =
                ts < soilStores_.size() && soilStores_[ts] != nullptr ? (*soilStores_[ts])[row][j] : 0.0;
            X = MixConcentration(input, stored, P, a);
          } else if (origin == irrigation::kFromSurfaceWater) {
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
