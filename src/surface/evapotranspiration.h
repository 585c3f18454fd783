#pragma once

#include <string>

#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/module_availability.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"

// Potential and real evapotranspiration, section [evapotranspiration].
// Inactive with switch 0: every operation returns at once. Switched on it
// ends the run (code 120): not in this version.

namespace tavrin {

class verdunstungsmodellklasse : public teilmodellklasse {
 public:
  verdunstungsmodellklasse(DiagnosticLog* log, StatisticsTable&, int, const SubModelSettings& settings)
      : teilmodellklasse(log, "evapotranspiration", settings, 0, true) {
    EndRunWhenSwitchedOn(log_, moduleName_, switch_);
  }

  // Hand-overs (each may be null).
  virtual void SetRadiationCorrectionGrid(Matrix* grid) { radiationCorrection_ = grid; }
  virtual void SetSolidSnowStorage(Matrix* grid) { solidSnowStorage_ = grid; }
  virtual void SetSnowMethod(int method) { snowMethod_ = method; }
  // Its own lines of the section given ("[lake_model]").
  virtual void ReadLakeParameters(const std::string&) {}

  virtual void PotentialEvapotranspiration(const ModelDate&) {}
  virtual void SnowEvaporation(const ModelDate&) {}
  virtual void BeginTimeStep(const ModelDate&) {}
  virtual void SubstepEvapotranspiration() {}
  virtual void EndTimeStep(const ModelDate&) {}
  virtual void FlushStatistics() {}

 private:
  Matrix* radiationCorrection_ = nullptr;  // of the radiation correction, not owned
  Matrix* solidSnowStorage_ = nullptr;     // of the snow model, not owned
  int snowMethod_ = 0;
};

}  // namespace tavrin
