#pragma once

#include <iostream>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/configuration_export.h"
#include "application/default_ini.h"
#include "application/tracer_configuration.h"
#include "framework/grid_registry.h"
#include "framework/hru_list.h"
#include "framework/memory_handling.h"
#include "framework/model_date.h"
#include "framework/partition_tables.h"
#include "framework/point_output.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_settings.h"
#include "meteo/meteo_interpolator.h"
#include "meteo/precipitation_correction.h"
#include "meteo/radiation_correction.h"
#include "meteo/regional_superposition.h"
#include "routing/routing_model/routing_model.h"
#include "routing/surface_routing/surface_routing.h"
#include "soil/groundwater/groundwater_flow.h"
#include "soil/irrigation/irrigation.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "surface/evapotranspiration.h"
#include "surface/interception_model.h"
#include "surface/silting_up.h"
#include "surface/snow_model.h"

// One complete model run for one control file: init builds the registry,
// the configuration object and every module in a fixed order and wires the
// hand-overs between them; run steps through the simulated period and
// serves the Ctrl-C menu; ClearMemory writes what is still buffered and
// releases everything in the order in which the modules write their
// end-of-run state. A coupled run waits for its partner at the start of a
// step and hands back to it at its end; a spin-up can be preceded by the
// temperature pre-spin-up.

namespace tavrin {

namespace error_code {
inline constexpr int kUsage = 2;                         // no control file given to init
inline constexpr int kPreSpinUpNeedsTemperature = 1035;  // the first meteorological variable is not temperature
}  // namespace error_code

class ModellApplication : public memory_handling {
 public:
  static constexpr int kStatisticsCapacity = 200;
  static constexpr int kModelVariant = 2;
  static constexpr std::int64_t kNoDate = -9999;  // the date of a run without interpolators

  ModellApplication() = default;
  ~ModellApplication() override = default;
  ModellApplication(const ModellApplication&) = delete;
  ModellApplication& operator=(const ModellApplication&) = delete;

  // Builds the run for argv[position]; raises the code of the first failure.
  void init(DiagnosticLog& log, int argc, char** argv, int position);
  // Steps through the period. Returns the Ctrl-C state at the end: 0, 99
  // after the menu's answer 1, 1 when a Ctrl-C of the last step was never
  // served.
  virtual int run();
  // Writes the buffered output, lets every module write its end-of-run
  // state while it is released, and deletes every object.
  virtual void ClearMemory();

  // The console input of the Ctrl-C menu (standard input by default).
  void SetConsoleInput(std::istream& input) { consoleInput_ = &input; }

  // --- synchronisation with an external model (application_coupling.cpp) ----
  // Pauses for the ticks (1,000,000 per second) and returns the processor
  // clock at the end.
  virtual long BusyWait(long ticks);
  // Waits until the file exists, pausing with BusyWait(interval) between
  // two looks; 98 when the user cancels the wait. Returns 1.
  virtual int WaitForFile(const std::string& fileName, long interval);
  // Announces the output for the partner: the inform file appears complete.
  void WriteSemaphoreFile(const std::string& fileName, const std::string& content);

  const ModelDate& CurrentDate() const { return currentDate_; }
  // The length of the current step of the model clock [min].
  int StepMinutes() const { return stepMinutes_; }
  int EndFlag() const { return endFlag_; }

 protected:
  // Builds the configuration object of the run (tests put a double in its place).
  virtual std::unique_ptr<defaultini> CreateConfiguration(const std::string& controlFileName,
                                                          StatisticsTable& statistics, GridRegistry& registry);
  // Builds the unsaturated zone of the run (tests put a double in its place).
  virtual std::unique_ptr<unsatzonmodellklasse> CreateUnsaturatedZone(StatisticsTable& statistics,
                                                                      const SubModelSettings& settings,
                                                                      const IrrigationTable* irrigationTable,
                                                                      int subSteps);

 private:
  // --- init (modell_application.cpp) -----------------------------------------
  void Initialise(int argc, char** argv, int position);
  void BuildConfiguration();
  SubModelSettings SettingsFromExport() const;
  void BuildInterpolators();
  int FreeRecordForInterpolator() const;
  void BuildMeteoModules();
  void BuildSurfaceModules();
  void BuildSoilAndRoutingModules(int argc, char** argv, int subSteps);
  void LinkTracers();
  void HandOverRunoff();
  // The runoff arrays that routing reads: surface routing's or the soil's.
  RunoffArrays* TotalRunoff() const;
  void WireRoutingAndIrrigation();
  std::span<const TracerInfo> TracerRecords() const;

  // --- run (application_time_loop.cpp) --------------------------------------
  void RunSteps();
  void RunOneStep(int& repetition);
  void TakeDateFromClock();
  void InterpolateMeteorology();
  void UpdateConfiguration();
  void RunVerticalProcesses();
  void RunSubsteps();
  void EndStepOutput();
  void TestForEndOfPeriod();
  void RepeatPeriodForSpinUp(int& repetition);
  void EndRunAtLastRecord(const meteointerpol& clock);
  // Methods 10 and 11 fit their elevation regression before every step.
  static bool UsesElevationRegression(const meteointerpol& interpolator);

  // --- temperature pre-spin-up (application_pre_spin_up.cpp) ----------------
  void PreSpinUp();
  void PreSpinUpStep(meteointerpol& temperature);
  bool EndsSimulatedDay(std::int64_t hour) const;

  // Coupling: the wait for the partner's grids at the start of a step and
  // the hand-back at its end (application_coupling.cpp).
  void WaitForPartner();
  void HandBackToPartner();

  // --- Ctrl-C menu (application_ctrl_c.cpp) ----------------------------------
  void ServeCtrlC();
  void EndRunAtCurrentStep();
  void FlushAllBuffers();
  [[noreturn]] void StopAtOnce();

  // --- clean-up (application_clean_up.cpp) -----------------------------------
  void ReleaseAll();
  void FlushAtEnd();
  void ClearReadyFlags();
  void ReleaseModules();
  void DeleteModules();

  std::istream* consoleInput_ = &std::cin;

  ModelDate currentDate_{kNoDate, kNoDate, kNoDate, kNoDate};
  int endFlag_ = 0;                             // 1: the loop ends after the current step
  std::optional<ModelDate> previousClockDate_;  // of the step before, in this repetition
  int stepMinutes_ = 1440;                      // the length of the current step of the clock
  ModelDate lastCouplingDate_{-1, -1, -1, -1};
  char couplingMode_ = 'I';
  std::string controlFileName_;

  std::unique_ptr<GridRegistry> registry_;
  std::unique_ptr<StatisticsTable> statistics_;
  ConfigurationExport export_;
  SubModelSettings settings_;
  PartitionTables partition_;
  HruList hrus_;
  SpinUpResult spinUp_;

  int tracerCount_ = 0;
  const TracerInfo* tracers_ = nullptr;  // records 0..tracerCount_, owned by the substance-transport configuration

  std::unique_ptr<defaultini> configuration_;
  std::vector<std::unique_ptr<meteointerpol>> interpolators_;  // in the order of [meteo_names]; the first is the clock
  std::unique_ptr<tracer_ini_class> tracerConfiguration_;
  std::unique_ptr<RegionalSuperposition> superposition_;
  std::unique_ptr<precicorrclass> precipitationCorrection_;
  std::unique_ptr<expokorrklasse> radiationCorrection_;
  std::unique_ptr<verdunstungsmodellklasse> evapotranspiration_;
  std::unique_ptr<schneemodellklasse> snow_;
  std::unique_ptr<interzeptionsmodellklasse> interception_;
  std::unique_ptr<siltingupclass> siltingUp_;
  std::unique_ptr<unsatzonmodellklasse> unsaturatedZone_;
  std::unique_ptr<surfaceroutingclass> surfaceRouting_;
  std::unique_ptr<irrigationclass> irrigation_;
  std::unique_ptr<gwflowclass> groundwater_;
  std::unique_ptr<abflussmodellklasse> routing_;
  std::unique_ptr<SpecialOutputClass> pointOutput_;
};

}  // namespace tavrin
