#pragma once

#include <string>

#include "tables/irrigation_rule.h"
#include "framework/fatal_error.h"
#include "framework/model_date.h"
#include "framework/module_availability.h"
#include "framework/module_exchange.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"
#include "framework/zone_table.h"

// The unsaturated zone (layered soil water and heat), section
// [unsatzon_model]. Inactive with switch 0: every operation returns at once
// and the getters return null. Switched on it ends the run (code 120): not
// in this version.

namespace tavrin {

namespace error_code {
inline constexpr int kHeatTransferRequired = 1040;  // the pre-spin-up needs the heat transfer of the soil
}  // namespace error_code

class unsatzonmodellklasse : public teilmodellklasse {
 public:
  unsatzonmodellklasse(DiagnosticLog* log, StatisticsTable&, int, const SubModelSettings& settings,
                       const IrrigationTable*, int subSteps)
      : teilmodellklasse(log, "unsatzon_model", settings, subSteps, true) {
    EndRunWhenSwitchedOn(log_, moduleName_, switch_);
  }

  // The zones of its own zone grid "zonegrid_soilmodel" (no zones while
  // inactive); irrigation, groundwater and routing are built on them.
  ZoneTable soilModelZones;
  int groundwaterFlag = 0;  // 1 when groundwater is modelled
  int readControl = 0;      // read control of the storage-content file

  virtual void ComputeDrainablePoreVolume() {}
  virtual void SetDumpMode(bool dump) { dumpMode_ = dump; }
  virtual RunoffArrays* GetQg() { return nullptr; }
  virtual RunoffArrays* GetQBb() { return nullptr; }
  virtual RetentionConstants* GetKelsqi() { return nullptr; }
  virtual RetentionConstants* GetKelsqd() { return nullptr; }
  virtual void SetSurfaceRoutingActive(bool active) { surfaceRoutingActive_ = active; }
  virtual RiverExchangeRecords* GetRiverExchangeRecords() { return nullptr; }
  virtual std::string GetStorageFileName() const { return {}; }
  virtual void BeginTimeStep(const ModelDate&) {}
  virtual void EndTimeStep(const ModelDate&) {}
  virtual void ApplyExternalGWTable(int) {}
  // One step of the degree-day accumulation of the pre-spin-up. It needs
  // the heat transfer of the soil, which this version does not contain, so
  // the pre-spin-up always ends here.
  virtual void FreezingDegreeDaysStep(const ModelDate&) {
    FailWith(log_, error_code::kHeatTransferRequired,
             "FATAL: heat transfer model not active in unsatzon_model. This is required for pre-SpinUp!");
  }
  // Sets the soil temperatures from the accumulated degree days; without
  // heat transfer nothing has been accumulated.
  virtual void InitSoilTemperatureFromSpinUp() {}
  virtual void FlushStatistics() {}
  // Writes the end-of-run state when ready (appended to the storage-content
  // file when append is 1), then releases the module.
  virtual void ReleaseAtModelEnd(int) { ReleaseMemory(); }

  bool DumpMode() const { return dumpMode_; }

 private:
  bool dumpMode_ = false;
  bool surfaceRoutingActive_ = false;
};

}  // namespace tavrin
