#pragma once

#include "framework/model_date.h"
#include "framework/module_availability.h"
#include "framework/module_exchange.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"

// Two-dimensional surface routing, section [SurfaceRoutingModel]. Inactive
// with switch 0: every operation returns at once and the getters return
// null. Switched on it ends the run (code 120): not in this version.

namespace tavrin {

class surfaceroutingclass : public teilmodellklasse {
 public:
  surfaceroutingclass(DiagnosticLog* log, StatisticsTable&, int, const SubModelSettings& settings, int subSteps)
      : teilmodellklasse(log, "SurfaceRoutingModel", settings, subSteps, true) {
    EndRunWhenSwitchedOn(log_, moduleName_, switch_);
  }

  virtual void SetQBb(RunoffArrays* baseflow) { baseflow_ = baseflow; }
  virtual void SetKelsqd(RetentionConstants* constants) { kelsqd_ = constants; }
  virtual void SetKelsqi(RetentionConstants* constants) { kelsqi_ = constants; }
  virtual RunoffArrays* GetQg() { return nullptr; }
  virtual void BeginTimeStep(const ModelDate&) {}
  virtual void EndTimeStep(const ModelDate&) {}
  virtual void FlushStatistics() {}
  // Writes the end-of-run state when ready (appended to the storage-content
  // file when append is 1), then releases the module.
  virtual void ReleaseAtModelEnd(int) { ReleaseMemory(); }

 private:
  RunoffArrays* baseflow_ = nullptr;      // of the unsaturated zone, not owned
  RetentionConstants* kelsqd_ = nullptr;  // of the unsaturated zone, not owned
  RetentionConstants* kelsqi_ = nullptr;  // of the unsaturated zone, not owned
};

}  // namespace tavrin
