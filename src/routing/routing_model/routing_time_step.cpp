#include <algorithm>

#include "framework/discharge_depth.h"
#include "framework/instance_hooks.h"
#include "routing/routing_model/routing_model.h"

// One routing step, in its order: irrigation's demand becomes the net
// demand on the rivers, the subbasins' runoff and the inflows fill the
// working arrays, the channels route in description order, the net demands
// upstream add to the water available downstream, and the routed discharge
// and the tracer values are written.

namespace tavrin {

void abflussmodellklasse::RunTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  if (lakeSwitch_ != 0) ExchangeLakeGrids();
  teilmodellklasse::RunTimeStep(date);
  if (withdrawals_ != nullptr) TakeNetDemands();
  TakeRunoff();
  const int year = static_cast<int>(date.year);
  const int month = static_cast<int>(date.month);
  const int day = static_cast<int>(date.day);
  const int hour = static_cast<int>(date.hour);
  for (std::size_t k = 1; k < channels_.size(); ++k) channels_[k]->ReadInflowStep(*flows_, year, month, day, hour);
  flows_->CopyToSubintervals();
  RouteChannels(date);
  if (withdrawals_ != nullptr) AddUpstreamWithdrawals();
  CompareWithObserved(date);
  WriteRoutedDischarge(date);
  WriteTracerValues(date);
  if (lakeSwitch_ != 0) ExchangeLakeCells(this, lakeGrids_.ponding, lakeGrids_.codes, lakeCellsPerInstance_);
}

// The mean demand of the step less what the reservoirs cover, never below
// 0; a subbasin without area share has no demand.
void abflussmodellklasse::TakeNetDemands() {
  for (std::vector<double>& values : maxIrrigation_.tracers) std::fill(values.begin() + 1, values.end(), 0.0);
  WithdrawalTable& table = *withdrawals_;
  for (int i = 1; i <= subbasins_; ++i) {
    const double weights = table.WeightSum(i);
    const double mean = weights > 0.0 && table.AreaShare(i) > 0.0 ? table.Demand(i) / weights : 0.0;
    table.Demand(i) = std::max(0.0, mean - maxIrrigationFromReservoirs_.Water()[static_cast<std::size_t>(i)]);
  }
}

void abflussmodellklasse::TakeRunoff() {
  if (runoffInput_ == nullptr) return;
  for (int t = 0; t <= tracerCount_; ++t) {
    const std::vector<double>& from = runoffInput_->tracers[static_cast<std::size_t>(t)];
    std::vector<double>& to = flows_->runoff[static_cast<std::size_t>(t)];
    std::copy(from.begin() + 1, from.begin() + subbasins_ + 1, to.begin() + 1);
  }
}

void abflussmodellklasse::RouteChannels(const ModelDate& date) {
  for (std::size_t k = 1; k < channels_.size(); ++k) {
    routingclass& channel = *channels_[k];
    channel.RouteTimeStep(static_cast<int>(date.year), static_cast<int>(date.month), static_cast<int>(date.day),
                          static_cast<int>(date.hour));
    if (records_ != nullptr) channel.RefreshRiverExchangeRecords();
  }
}

// What a routed subbasin withdraws upstream is water the river carried
// past the subbasins below it, so each of them may count it as available:
//   maxirrig[d] += a_u max(0, w_u) / a_d
// along the path d = down(u), down(down(u)), ..., a the subbasins' area
// shares of the withdrawal table, w_u the net demand of a routed subbasin
// u (else the negative of its runoff over its share). A share of 0 counts as
// no demand and no availability.
void abflussmodellklasse::AddUpstreamWithdrawals() {
  const WithdrawalTable& table = *withdrawals_;
  std::vector<double>& available = maxIrrigation_.Water();
  for (int p = 1; p < static_cast<int>(targets_.tributaries.size()); ++p) {
    const int u = targets_.tributaries[static_cast<std::size_t>(p)];
    if (u <= 0) break;
    const double au = table.AreaShare(u);
    if (!(au > 0.0)) continue;
    const double w =
        targets_.channelNumber[static_cast<std::size_t>(u)] > 0
            ? table.Demand(u)
            : -flows_->runoff[0][static_cast<std::size_t>(u)] * areas_.fraction[static_cast<std::size_t>(u)] / au;
    if (!(w > 0.0)) continue;
    for (int d = targets_.downstream[static_cast<std::size_t>(u)]; d > 0;
         d = targets_.downstream[static_cast<std::size_t>(d)]) {
      const double ad = table.AreaShare(d);
      if (ad > 0.0) available[static_cast<std::size_t>(d)] += au * w / ad;
    }
  }
}

double abflussmodellklasse::RoutedValue(int j) const {
  const std::size_t i = static_cast<std::size_t>(j);
  const double depth = flows_->runoff[0][i];
  if (routedUnit_ != 1) return depth;
  const double area = areas_.fraction[0] * areas_.fraction[i];
  // A routed subbasin's depth refers to its catchment over the area factor
  // of the channel that routes it (the channel sets the factor).
  const double factor = targets_.channelNumber[i] > 0 ? areas_.factor[i] : 1.0;
  return DepthToDischarge(depth, area, timeStep_) / factor;
}

// The step's routed values against the observations, the observation one
// step ahead into the statistic's observed-value series, and the window
// moved on. The series holds one value per subbasin for the write codes
// 2000-2999 and 4000-4999; for 5000-6999, whose columns are the output
// list's positions, only the subbasin first in the list is observed, in
// slot 1.
void abflussmodellklasse::CompareWithObserved(const ModelDate& date) {
  for (int j = 1; j <= subbasins_; ++j) routedValues_[static_cast<std::size_t>(j)] = RoutedValue(j);
  if (observed_.Compare(routedValues_, settings_.rsquareOffset) && observedEntry_ != kNoStatisticsEntry) {
    double* series = statistics_->entries[static_cast<std::size_t>(observedEntry_)].currentValues;
    const int kind = settings_.statisticsWriteCode / 1000;
    if (kind == 2 || kind == 4) {
      for (int j = 1; j <= subbasins_; ++j) series[j] = observed_.Ahead(observed_.ColumnOf(j));
    } else if ((kind == 5 || kind == 6) && outputListCodes_.size() > 1) {
      series[1] = observed_.Ahead(observed_.ColumnOf(areas_.IndexOf(outputListCodes_[1])));
    }
  }
  observed_.Advance(date);
}

void abflussmodellklasse::WriteRoutedDischarge(const ModelDate& date) {
  routedStatistic_->ResetStep();
  for (int j = 1; j <= subbasins_; ++j) {
    ZoneEntry& entry = routedZones_[static_cast<std::size_t>(j)];
    StepWeight(entry) += 1.0;
    WeightedWeightSum(entry) += 1.0;
    WeightedValueSum(entry) += RoutedValue(j);
  }
  routedStatistic_->CompleteRoutedStep(date.year, date.month, date.day, date.hour);
}

void abflussmodellklasse::WriteTracerValues(const ModelDate& date) {
  for (int t = 1; t <= tracerCount_; ++t) {
    TracerRecord& record = tracerRecords_[static_cast<std::size_t>(t)];
    record.statistic->ResetStep();
    for (int j = 1; j <= subbasins_; ++j) {
      ZoneEntry& entry = record.zones[static_cast<std::size_t>(j)];
      StepWeight(entry) += 1.0;
      WeightedWeightSum(entry) += 1.0;
      WeightedValueSum(entry) += flows_->runoff[static_cast<std::size_t>(t)][static_cast<std::size_t>(j)];
    }
    record.statistic->CompleteStep(date.year, date.month, date.day, date.hour);
  }
}

}  // namespace tavrin
