#pragma once

#include <signal.h>

// Console interrupts and floating-point exceptions of a model run.
//
// The handlers only change lock-free atomic state and write one line with
// write(2); every reaction runs on the main thread. The state belongs to the
// application that is current; while none is (between the deletion of one
// run and the end of the next initialisation) the handlers ignore the
// signal, so they never touch a run that no longer exists.

namespace tavrin {

class DiagnosticLog;

namespace error_code {
inline constexpr int kFloatingPointSignal = 121;  // a SIGFPE arrived: the run cannot go on
inline constexpr int kInterruptedDuringInit = 130;  // Ctrl-C before the first step (128 + SIGINT)
}  // namespace error_code

// Ctrl-C states of a run.
namespace ctrl_c {
inline constexpr int kNone = 0;
inline constexpr int kPressed = 1;     // the menu is due at the next step
inline constexpr int kWaitPrompt = 3;  // set while waiting for a coupling partner
inline constexpr int kEndingRun = 99;  // the run ends at the current step
}  // namespace ctrl_c

// SIGINT handler: ignores further SIGINTs until RearmCtrlC and marks the
// Ctrl-C of the current application.
extern "C" void OnCtrlC(int signalNumber);
// SIGINT handler of the initialisation: notes the Ctrl-C (see
// InstallInitialisationCtrlC).
extern "C" void OnCtrlCDuringInit(int signalNumber);
// SIGFPE handler: raises the floating-point-error flag of the current
// application, writes a FATAL line to the console and ends the process with
// kFloatingPointSignal (a return would repeat the faulting instruction).
extern "C" void OnFloatingPointError(int signalNumber);

// Installs both handlers (after an application's initialisation) and keeps
// the floating-point traps masked.
void InstallRunSignalHandlers();
// SIGINT back to OnCtrlC / to the action of the initialisation.
void RearmCtrlC();
void DefaultCtrlC();

// The action of SIGINT while an application initialises: the Ctrl-C is
// noted, and the next EndRunIfInterrupted ends the run with its FATAL entry
// and kInterruptedDuringInit, so that the diagnostics file is closed as
// after any failure. Installing it forgets an earlier Ctrl-C.
void InstallInitialisationCtrlC();
void EndRunIfInterrupted(DiagnosticLog* log);

// Whether an application is current; the handlers act only while it is.
void SetApplicationCurrent(bool current);

int CtrlCState();
void SetCtrlCState(int state);
// The state, reset to kNone in the same step.
int TakeCtrlCState();

int FloatingPointErrorFlag();
void SetFloatingPointErrorFlag(int flag);

// Ignores SIGINT for its lifetime and then restores the previous
// disposition, so that a file read or written inside the time loop never
// leaves Ctrl-C at the default action.
class SigintIgnoreGuard {
 public:
  SigintIgnoreGuard();
  ~SigintIgnoreGuard();
  SigintIgnoreGuard(const SigintIgnoreGuard&) = delete;
  SigintIgnoreGuard& operator=(const SigintIgnoreGuard&) = delete;

 private:
  struct sigaction previous_ {};
  bool restore_ = false;
};

}  // namespace tavrin
