#pragma once

#include "framework/model_date.h"
#include "framework/module_availability.h"
#include "framework/module_exchange.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"
#include "tables/irrigation_rule.h"

// Irrigation, section [irrigation]. Inactive with switch 0: every
// operation returns at once and the getters return null. Switched on it
// ends the run (code 120): not in this version.

namespace tavrin {

class irrigationclass : public teilmodellklasse {
 public:
  irrigationclass(DiagnosticLog* log, StatisticsTable&, int, const SubModelSettings& settings,
                  const IrrigationTable* rules)
      : teilmodellklasse(log, "irrigation", settings, 0, true), rules_(rules) {
    EndRunWhenSwitchedOn(log_, moduleName_, switch_);
  }

  virtual void SetRiverExchangeRecords(RiverExchangeRecords* records) { riverExchange_ = records; }
  virtual void SetQg(RunoffArrays* runoff) { runoff_ = runoff; }
  virtual void LinkUnsatzonTracerStores() {}
  virtual void SetMaxIrrigationArrays(IrrigationAvailability* fromRivers, IrrigationAvailability* fromReservoirs) {
    maxIrrigation_ = fromRivers;
    maxIrrigationFromReservoirs_ = fromReservoirs;
  }
  virtual void SetRoutingTargets(const RoutingTargets* targets) { routingTargets_ = targets; }
  virtual void SetAbfrel(const AreaFractions* areas) { areas_ = areas; }
  virtual WithdrawalTable* GetWithdrawalTable() { return nullptr; }
  virtual void FlushStatistics() {}

 private:
  const IrrigationTable* rules_ = nullptr;                         // of the configuration, not owned
  RiverExchangeRecords* riverExchange_ = nullptr;                  // of the unsaturated zone, not owned
  RunoffArrays* runoff_ = nullptr;                                 // of the unsaturated zone, not owned
  IrrigationAvailability* maxIrrigation_ = nullptr;                // of routing, not owned
  IrrigationAvailability* maxIrrigationFromReservoirs_ = nullptr;  // of routing, not owned
  const RoutingTargets* routingTargets_ = nullptr;                 // of routing, not owned
  const AreaFractions* areas_ = nullptr;                           // of routing, not owned
};

}  // namespace tavrin
