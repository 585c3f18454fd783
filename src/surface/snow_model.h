#pragma once

#include <string>

#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/module_availability.h"
#include "framework/module_exchange.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"

// Snow, glaciers and permafrost, section [snow_model]. Inactive with
// switch 0: every operation returns at once and the getters return null.
// Switched on it ends the run (code 120): not in this version.

namespace tavrin {

class schneemodellklasse : public teilmodellklasse {
 public:
  schneemodellklasse(DiagnosticLog* log, StatisticsTable&, int, const SubModelSettings& settings)
      : teilmodellklasse(log, "snow_model", settings, 0, true) {
    EndRunWhenSwitchedOn(log_, moduleName_, switch_);
  }

  virtual void SetRadiationCorrectionGrid(Matrix* grid) { radiationCorrection_ = grid; }
  // The grid of solid snow storage; null while inactive.
  virtual Matrix* GetSolidSnowStorage() { return nullptr; }
  virtual int GetSnowMethod() const { return 0; }
  virtual void ReadLakeParameters(const std::string&) {}
  virtual void SetQg(RunoffArrays* runoff) { runoff_ = runoff; }
  virtual void ReadStorageContent(const std::string&, int) {}
  virtual void FlushStatistics() {}

 private:
  Matrix* radiationCorrection_ = nullptr;  // not owned
  RunoffArrays* runoff_ = nullptr;         // of the unsaturated zone, not owned
};

}  // namespace tavrin
