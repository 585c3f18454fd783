#pragma once

#include "framework/module_availability.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"

// Interception and throughfall, section [interception_model]. Inactive
// with switch 0; switched on it ends the run (code 120): not in this
// version.

namespace tavrin {

class interzeptionsmodellklasse : public teilmodellklasse {
 public:
  interzeptionsmodellklasse(DiagnosticLog* log, StatisticsTable&, int, const SubModelSettings& settings)
      : teilmodellklasse(log, "interception_model", settings, 0, true) {
    EndRunWhenSwitchedOn(log_, moduleName_, switch_);
  }

  virtual void FlushStatistics() {}
};

}  // namespace tavrin
