#pragma once

#include "framework/module_availability.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"

// Silting-up of the soil surface, section [SiltingUpModel]. Inactive with
// switch 0; switched on it ends the run (code 120): not in this version.

namespace tavrin {

class siltingupclass : public teilmodellklasse {
 public:
  siltingupclass(DiagnosticLog* log, StatisticsTable&, int, const SubModelSettings& settings)
      : teilmodellklasse(log, "SiltingUpModel", settings, 0, true) {
    EndRunWhenSwitchedOn(log_, moduleName_, switch_);
  }

  virtual void FlushStatistics() {}
};

}  // namespace tavrin
