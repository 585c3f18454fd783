#pragma once

#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/module_availability.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"

// Radiation and temperature correction for slope, aspect and shading,
// section [radiation_correction]. Inactive with switch 0; switched on it
// ends the run (code 120): not in this version.

namespace tavrin {

class expokorrklasse : public teilmodellklasse {
 public:
  expokorrklasse(DiagnosticLog* log, StatisticsTable&, int, const SubModelSettings& settings)
      : teilmodellklasse(log, "radiation_correction", settings, 0, true) {
    EndRunWhenSwitchedOn(log_, moduleName_, switch_);
  }

  // The grid of radiation correction factors; null while inactive.
  virtual Matrix* GetRadiationCorrectionGrid() { return nullptr; }
};

}  // namespace tavrin
