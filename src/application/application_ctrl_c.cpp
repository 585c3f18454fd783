#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "application/ctrl_c_menu.h"
#include "application/modell_application.h"
#include "framework/grid_write_behind.h"
#include "framework/run_signals.h"

namespace tavrin {

namespace {

constexpr int kStoppedByCtrlC = 98;

}  // namespace

// The state is taken at the start of every step. Answer 1 leaves 99 behind:
// the step that follows is the last, of a spin-up too, and the run ends
// with that state.
void ModellApplication::ServeCtrlC() {
  if (TakeCtrlCState() != ctrl_c::kPressed) return;
  const int answer = AskCtrlCMenu(*log_, *consoleInput_);
  switch (answer) {
    case ctrl_c_answer::kEndRun:
      EndRunAtCurrentStep();
      SetCtrlCState(ctrl_c::kEndingRun);
      break;
    case ctrl_c_answer::kStopNow:
      StopAtOnce();
    case ctrl_c_answer::kFlushBuffers:
      FlushAllBuffers();
      SetCtrlCState(ctrl_c::kNone);
      break;
    default:
      SetCtrlCState(ctrl_c::kNone);
      break;
  }
  RearmCtrlC();
}

// The interpolators end their data at the current record, and every module
// takes the date of this step as the end of the run, so that the output due
// at the end is written for it. Without interpolators the date is the one
// of the step already running.
void ModellApplication::EndRunAtCurrentStep() {
  for (auto& interpolator : interpolators_) interpolator->SetStopDate();
  if (!interpolators_.empty()) {
    interpolators_.front()->GetActualDate(currentDate_.hour, currentDate_.day, currentDate_.month, currentDate_.year);
  }
  const ModelDate& d = currentDate_;
  auto setEnd = [&d](modelobject& object) { object.SetEndDate(d.year, d.month, d.day, d.hour); };
  setEnd(*radiationCorrection_);
  setEnd(*superposition_);
  setEnd(*evapotranspiration_);
  setEnd(*snow_);
  setEnd(*interception_);
  setEnd(*siltingUp_);
  setEnd(*irrigation_);
  setEnd(*unsaturatedZone_);
  setEnd(*surfaceRouting_);
  setEnd(*groundwater_);
  setEnd(*routing_);
  setEnd(*configuration_);
  setEnd(*pointOutput_);
}

void ModellApplication::FlushAllBuffers() {
  for (auto& interpolator : interpolators_) interpolator->FlushStatistics();
  superposition_->FlushStatistics();
  evapotranspiration_->FlushStatistics();
  snow_->FlushStatistics();
  interception_->FlushStatistics();
  siltingUp_->FlushStatistics();
  irrigation_->FlushStatistics();
  unsaturatedZone_->FlushStatistics();
  surfaceRouting_->FlushStatistics();
  groundwater_->FlushStatistics();
  routing_->FlushStatistics();
  configuration_->WriteGridStatistics();
  pointOutput_->FlushSpecialOutput();
}

// Ends the process without writing any buffer of the model: only the
// diagnostics file is completed and the console line flushed.
void ModellApplication::StopAtOnce() {
  *log_ << "WARNING: program manually killed by pressing Ctrl-C and selecting 2!" << kEndEntry;
  // Grid files already handed to their writers are completed, as files
  // written before the stop always were.
  static_cast<void>(GridWriteBehind::Instance().Finish());
  log_->CloseDiagnostics();
  std::cout.flush();
  std::fflush(stdout);
  _exit(kStoppedByCtrlC);
}

}  // namespace tavrin
