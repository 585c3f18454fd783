#pragma once

#include <span>
#include <string>

#include "framework/model_date.h"
#include "framework/module_availability.h"
#include "framework/module_exchange.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"
#include "framework/tracer_info.h"

// Channel routing of the subbasin runoff, section [routing_model]; it is
// given the start date of the run where the other modules receive the end
// date. Inactive with switch 0: every operation returns at once and the
// getters return null. Switched on it ends the run (code 120): not in this
// version.

namespace tavrin {

class abflussmodellklasse : public teilmodellklasse {
 public:
  abflussmodellklasse(DiagnosticLog* log, StatisticsTable&, int, const SubModelSettings& settings, int,
                      std::span<const TracerInfo>, int)
      : teilmodellklasse(log, "routing_model", settings, 0, true) {
    EndRunWhenSwitchedOn(log_, moduleName_, switch_);
  }

  virtual void ReadLakeGrids() {}
  virtual void CheckConnections() {}
  virtual void SetWithdrawalTable(WithdrawalTable* table) { withdrawals_ = table; }
  virtual void SetRiverExchangeRecords(RiverExchangeRecords* records) { riverExchange_ = records; }
  virtual void ReadStorageContent(const std::string&, int) {}
  virtual void SetQg(RunoffArrays* runoff) { runoff_ = runoff; }
  virtual RoutingArray* GetMaxIrrigation() { return nullptr; }
  virtual RoutingArray* GetMaxIrrigationFromReservoirs() { return nullptr; }
  virtual RoutingArray* GetRoutingTargets() { return nullptr; }
  virtual RoutingArray* GetAbfrel() { return nullptr; }
  virtual void FlushStatistics() {}

 private:
  WithdrawalTable* withdrawals_ = nullptr;         // of irrigation, not owned
  RiverExchangeRecords* riverExchange_ = nullptr;  // of the unsaturated zone, not owned
  RunoffArrays* runoff_ = nullptr;                 // routed runoff, not owned
};

}  // namespace tavrin
