#pragma once

#include "tables/irrigation_rule.h"
#include "framework/model_date.h"
#include "framework/module_availability.h"
#include "framework/module_exchange.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"

// Multi-layer groundwater flow, section [groundwater_flow]. Inactive with
// switch 0: every operation returns at once. Switched on it ends the run
// (code 120): not in this version.

namespace tavrin {

class gwflowclass : public teilmodellklasse {
 public:
  gwflowclass(DiagnosticLog* log, StatisticsTable&, int, const SubModelSettings& settings, const IrrigationTable*,
              int subSteps)
      : teilmodellklasse(log, "groundwater_flow", settings, subSteps, true) {
    EndRunWhenSwitchedOn(log_, moduleName_, switch_);
  }

  virtual void SetRiverExchangeRecords(RiverExchangeRecords* records) { riverExchange_ = records; }
  virtual void SetQg(RunoffArrays* runoff) { runoff_ = runoff; }
  virtual void BeginTimeStep(const ModelDate&) {}
  virtual void EndTimeStep(const ModelDate&) {}
  virtual void FlushStatistics() {}

 private:
  RiverExchangeRecords* riverExchange_ = nullptr;  // of the unsaturated zone, not owned
  RunoffArrays* runoff_ = nullptr;                 // of the unsaturated zone, not owned
};

}  // namespace tavrin
