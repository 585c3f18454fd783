#pragma once

#include "framework/model_date.h"
#include "framework/module_availability.h"
#include "framework/region_table.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"

// Regional superposition of interpolation results, section
// [RegionalSuperposition]. Raises its codes itself. Inactive with switch 0;
// switched on it ends the run (code 120): not in this version.

namespace tavrin {

class RegionalSuperposition : public teilmodellklasse {
 public:
  RegionalSuperposition(DiagnosticLog* log, StatisticsTable&, int, const SubModelSettings& settings, int, int,
                        const RegionTable*)
      : teilmodellklasse(log, "RegionalSuperposition", settings, 0, true) {
    EndRunWhenSwitchedOn(log_, moduleName_, switch_);
  }

  virtual void WriteResultGrid() {}
  virtual void FlushStatistics() {}
};

}  // namespace tavrin
