/*
 * Drives the model through its time steps: run() repeats RunOneStep until endFlag_ is set and then
 * returns the Ctrl-C state. The first interpolator serves as the clock, and the date of its
 * record, kept in currentDate_, is the one handed to the modules. Within a step the meteorology is
 * interpolated and corrected first; land-use parameters, vertical processes, substeps and routing
 * follow, and then the output. Only after that are the next records read, which decides whether
 * the run goes on, ends, or starts the period again for spin-up.
 */
#include "application/modell_application.h"

#include <optional>

#include "application/clock_step.h"
#include "framework/run_signals.h"

namespace tavrin {

namespace {

constexpr int kInterpolationByElevationRegression = 10;
constexpr int kInterpolationByElevationRegressionWithResiduals = 11;
constexpr int kDayInMinutes = 1440;

}  // namespace

int ModellApplication::run() {
  try {
    RunSteps();
  } catch (const ModelError&) {
    *log_ << "FATAL: Exception in Modellapplication::run() caught!" << kEndEntry;
    // Thrown on after the log entry, so the caller still receives the ModelError and no return
    // value is produced.
    throw;
  }
  return CtrlCState();
}

void ModellApplication::RunSteps() {
  if (spinUp_.spinUp > 0) {
    if (spinUp_.doTemperaturePreSpinUp > 0) PreSpinUp();
    // With a repeat count below 1 the loop below is not entered, so at most the pre-spin-up is
    // run.
    if (spinUp_.repeatCount < 1) endFlag_ = 1;
  }
  // Lives outside the single step because it must outlast it; RepeatPeriodForSpinUp raises it.
  int repetition = 1;
  while (endFlag_ == 0) RunOneStep(repetition);
}

void ModellApplication::RunOneStep(int& repetition) {
  ServeCtrlC();
  TakeDateFromClock();
  WaitForPartner();
  InterpolateMeteorology();
  UpdateConfiguration();
  RunVerticalProcesses();
  RunSubsteps();
  routing_->RunTimeStep(currentDate_);
  EndStepOutput();
  // Reads the next records, so it must come after all work on the data of this step.
  // RepeatPeriodForSpinUp may take back the end flag set here.
  TestForEndOfPeriod();
  HandBackToPartner();
  RepeatPeriodForSpinUp(repetition);
}

void ModellApplication::TakeDateFromClock() {
  if (interpolators_.empty()) {
    currentDate_ = ModelDate{kNoDate, kNoDate, kNoDate, kNoDate};
    stepMinutes_ = kDayInMinutes;
    return;
  }
  meteointerpol& clock = *interpolators_.front();
  clock.GetActualDate(currentDate_.hour, currentDate_.day, currentDate_.month, currentDate_.year);
  ModelDate next;
  const bool hasNext = clock.PeekNextDate(next);
  // Needs the previous date before it is overwritten below. Records at 6 h and 9 h of one day give
  // 180 minutes; on the first step there is no previous date and the next record is used instead.
  stepMinutes_ = ClockStepMinutes(previousClockDate_, currentDate_,
                                  hasNext ? std::optional<ModelDate>(next) : std::nullopt, stepMinutes_);
  previousClockDate_ = currentDate_;
  // A clock that stands at its end date finishes in the ordinary way; the warning is for data that
  // stop short of it.
  if (!hasNext && !clock.AtEndDate()) EndRunAtLastRecord(clock);
}

// The clock's data end before the end date of the run: this step is the
// last one, for every output due at the end as well.
void ModellApplication::EndRunAtLastRecord(const meteointerpol& clock) {
  const ModelDate& d = currentDate_;
  *log_ << "WARNING: the data of " << clock.variableName << " end with the record of " << d.day << "." << d.month << "."
        << d.year << " " << d.hour << ". h, before the end of the model time; the run ends with this step" << kEndEntry;
  EndRunAtCurrentStep();
}

bool ModellApplication::UsesElevationRegression(const meteointerpol& interpolator) {
  const int method = interpolator.interpolationMethod;
  return method == kInterpolationByElevationRegression || method == kInterpolationByElevationRegressionWithResiduals;
}

void ModellApplication::InterpolateMeteorology() {
  for (auto& interpolator : interpolators_) {
    if (UsesElevationRegression(*interpolator)) interpolator->ElevationRegression(0);
  }
  // The correction has two possible places: on the stations before the interpolation while
  // superposition is inactive, otherwise on the grid once superposition has run.
  if (superposition_->IsActive() == 0) precipitationCorrection_->PreciCorrStations();
  for (auto& interpolator : interpolators_) interpolator->RunTimeStep(currentDate_);
  superposition_->RunTimeStep(currentDate_);
  if (superposition_->IsActive() != 0) precipitationCorrection_->PreciCorrGrid();
}

// The land-use update sums the day from the steps of the model clock, so
// that its daily means hold for any record interval and any set of active
// modules.
void ModellApplication::UpdateConfiguration() {
  const ModelDate& d = currentDate_;
  configuration_->UpdatePeriodicGrids(d.hour, d.day, d.month, d.year);
  configuration_->UpdateLanduseParameters(d.hour, d.day, d.month, d.year, stepMinutes_);
  for (auto& interpolator : interpolators_) interpolator->WriteResultGrid();
  superposition_->WriteResultGrid();
}

void ModellApplication::RunVerticalProcesses() {
  radiationCorrection_->RunTimeStep(currentDate_);
  evapotranspiration_->PotentialEvapotranspiration(currentDate_);
  irrigation_->RunTimeStep(currentDate_);
  evapotranspiration_->SnowEvaporation(currentDate_);
  snow_->RunTimeStep(currentDate_);
  interception_->RunTimeStep(currentDate_);
  siltingUp_->RunTimeStep(currentDate_);
}

void ModellApplication::RunSubsteps() {
  unsaturatedZone_->BeginTimeStep(currentDate_);
  surfaceRouting_->BeginTimeStep(currentDate_);
  evapotranspiration_->BeginTimeStep(currentDate_);
  groundwater_->BeginTimeStep(currentDate_);
  // The count is asked for after BeginTimeStep and again before each pass, so a change during the
  // loop would take effect at once.
  for (int j = 1; j <= unsaturatedZone_->GetNumberOfSubsteps(); ++j) {
    unsaturatedZone_->RunTimeStep(currentDate_);
    surfaceRouting_->RunTimeStep(currentDate_);
    evapotranspiration_->SubstepEvapotranspiration();
    groundwater_->RunTimeStep(currentDate_);
    pointOutput_->CollectSpecialOutput(currentDate_, 1, j);
  }
  unsaturatedZone_->ComputeDrainablePoreVolume();
  unsaturatedZone_->EndTimeStep(currentDate_);
  surfaceRouting_->EndTimeStep(currentDate_);
  evapotranspiration_->EndTimeStep(currentDate_);
  groundwater_->EndTimeStep(currentDate_);
}

void ModellApplication::EndStepOutput() {
  const ModelDate& d = currentDate_;
  configuration_->StandardGridsTimeStep(d.hour, d.day, d.month, d.year);
  configuration_->VariableGridsTimeStep(d.hour, d.day, d.month, d.year);
  configuration_->ResetGridStatistics();
  configuration_->AddGridStatistics();
  configuration_->CompleteGridStatistics(d.hour, d.day, d.month, d.year);
  pointOutput_->CollectSpecialOutput(currentDate_, 0, 0);
}

// Without interpolators there is no clock: the run has exactly one step.
void ModellApplication::TestForEndOfPeriod() {
  for (auto& interpolator : interpolators_) interpolator->ReadNextTimeStep();
  // Assumes the end and lets one interpolator with data left take it back, so the period ends only
  // when all of them are finished.
  endFlag_ = 1;
  for (auto& interpolator : interpolators_) {
    if (interpolator->EndOfData() == 0) endFlag_ = 0;
  }
}

void ModellApplication::RepeatPeriodForSpinUp(int& repetition) {
  // With a repeat count of 3 the period is run three times: repetition goes from 1 to 2 to 3, and
  // at 3 the end flag is left standing.
  if (spinUp_.spinUp != 1 || endFlag_ == 0 || repetition >= spinUp_.repeatCount) return;
  // Ctrl-C answer 1 ends the whole run, the remaining repetitions included.
  if (CtrlCState() == ctrl_c::kEndingRun) return;
  *log_ << "INFO: SpinUp reached end of defined time range for run #" << repetition
        << ", resetting inputs and starting again now (repetition " << repetition + 1 << " of " << spinUp_.repeatCount
        << ")" << kEndEntry;
  endFlag_ = 0;
  // Without the reset the first step of the new pass would be measured from the last date of the
  // old one. That gives no positive length, and ClockStepMinutes would return the last length
  // instead of the time to the next record.
  previousClockDate_.reset();
  for (auto& interpolator : interpolators_) {
    interpolator->RewindInputs();
    // The first record must be loaded here, because the next step takes its date from the clock
    // before TestForEndOfPeriod reads again.
    interpolator->ReadNextTimeStep();
  }
  ++repetition;
}

}  // namespace tavrin
