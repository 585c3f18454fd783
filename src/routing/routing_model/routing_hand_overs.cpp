#include <algorithm>

#include "framework/fatal_error.h"
#include "routing/routing_model/routing_model.h"

// The arrays routing exchanges with the other modules, handed over once at
// initialisation: the runoff of the soil (or of surface routing), the river
// exchange records of the soil, the withdrawal table of irrigation; and
// routing's own targets, areas and available water for irrigation.

namespace tavrin {

void abflussmodellklasse::SetQg(RunoffArrays* runoff) {
  if (switch_ == 0) return;
  if (runoff == nullptr) {
    FailWith(log_, error_code::kRoutingRunoffInput,
             "FATAL: No valid discharges for discharge routing!\nYou have to run the model including at least "
             "precipitation interpolation and soil model\nif discharges are wished.");
  }
  runoffInput_ = runoff;
  for (std::vector<double>& values : flows_->runoff) std::fill(values.begin(), values.end(), 0.0);
}

void abflussmodellklasse::SetRiverExchangeRecords(RiverExchangeRecords* records) {
  if (switch_ == 0) return;
  records_ = records;
  for (std::size_t k = 1; k < channels_.size(); ++k)
    channels_[k]->SetRiverExchangeRecords(records, static_cast<int>(k));
}

void abflussmodellklasse::SetWithdrawalTable(WithdrawalTable* table) {
  if (switch_ == 0) return;
  withdrawals_ = table;
  for (std::size_t k = 1; k < channels_.size(); ++k) channels_[k]->SetWithdrawalTable(table);
}

RoutingTargets* abflussmodellklasse::GetRoutingTargets() { return switch_ == 0 ? nullptr : &targets_; }

AreaFractions* abflussmodellklasse::GetAbfrel() { return switch_ == 0 ? nullptr : &areas_; }

IrrigationAvailability* abflussmodellklasse::GetMaxIrrigation() { return switch_ == 0 ? nullptr : &maxIrrigation_; }

IrrigationAvailability* abflussmodellklasse::GetMaxIrrigationFromReservoirs() {
  return switch_ == 0 ? nullptr : &maxIrrigationFromReservoirs_;
}

}  // namespace tavrin
