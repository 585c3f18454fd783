#pragma once

#include "framework/model_date.h"
#include "framework/module_availability.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"

// The point output: values of chosen cells of registered grids, one row per
// step, configured by the optional section [special_output]. Without the
// section, or with its switch 0, it stays inactive and every operation
// returns at once; the collection itself is not in this version.

namespace tavrin {

class SpecialOutputClass : public teilmodellklasse {
 public:
  SpecialOutputClass(DiagnosticLog* log, StatisticsTable&, int, const SubModelSettings& settings, int subSteps)
      : teilmodellklasse(log, "special_output", settings, subSteps, false) {
    EndRunWhenSwitchedOn(log_, moduleName_, switch_);
  }

  // Collects the values of the step; inSubstep 1 with the sub-step j inside
  // the sub-step loop, 0 and 0 at the end of the step.
  virtual void CollectSpecialOutput(const ModelDate&, int, int) {}
  virtual void FlushSpecialOutput() {}
};

}  // namespace tavrin
