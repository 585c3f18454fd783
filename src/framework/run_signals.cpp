#include "framework/run_signals.h"

#include <fenv.h>
#include <unistd.h>

#include <atomic>
#include <string_view>

#include "framework/fatal_error.h"

namespace tavrin {

namespace {

std::atomic<bool> applicationCurrent{false};
std::atomic<int> ctrlCState{ctrl_c::kNone};
std::atomic<int> floatingPointErrorFlag{0};
std::atomic<bool> interruptedDuringInit{false};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "signal handlers need lock-free state");

void WriteToConsole(std::string_view text) {
  // Nothing can be done from a handler when the console is gone.
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
}

void Install(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

extern "C" void OnCtrlC(int) {
  if (!applicationCurrent.load()) return;
  Install(SIGINT, SIG_IGN);
  int expected = ctrl_c::kNone;
  if (!ctrlCState.compare_exchange_strong(expected, ctrl_c::kPressed)) return;
  WriteToConsole("\nCntr-C pressed! please wait...\n\n");
}

extern "C" void OnCtrlCDuringInit(int) {
  if (interruptedDuringInit.exchange(true)) return;
  WriteToConsole("\nCntr-C pressed! the run ends after this part of its initialisation...\n\n");
}

// Floating-point traps stay masked, so a SIGFPE comes from an integer
// division by zero or from outside the process. Returning from a fault
// would execute the faulting instruction again for ever, so the run ends
// here, with a line on the console and its own exit code.
extern "C" void OnFloatingPointError(int) {
  int expected = 0;
  if (applicationCurrent.load() && floatingPointErrorFlag.compare_exchange_strong(expected, 1)) {
    WriteToConsole("floating point error\n");
  }
  WriteToConsole("FATAL: floating point exception (SIGFPE), the run is ended with exit code 121\n");
  _exit(error_code::kFloatingPointSignal);
}

void InstallRunSignalHandlers() {
  fedisableexcept(FE_ALL_EXCEPT);  // results such as 1/0 become inf or nan, never a signal
  Install(SIGINT, &OnCtrlC);
  Install(SIGFPE, &OnFloatingPointError);
}

void RearmCtrlC() { Install(SIGINT, &OnCtrlC); }
void DefaultCtrlC() { Install(SIGINT, &OnCtrlCDuringInit); }

void InstallInitialisationCtrlC() {
  interruptedDuringInit.store(false);
  Install(SIGINT, &OnCtrlCDuringInit);
}

void EndRunIfInterrupted(DiagnosticLog* log) {
  if (!interruptedDuringInit.load()) return;
  FailWith(log, error_code::kInterruptedDuringInit, "FATAL: Ctrl-C pressed during the initialisation: the run ends");
}

void SetApplicationCurrent(bool current) { applicationCurrent.store(current); }

int CtrlCState() { return ctrlCState.load(); }
void SetCtrlCState(int state) { ctrlCState.store(state); }
int TakeCtrlCState() { return ctrlCState.exchange(ctrl_c::kNone); }

int FloatingPointErrorFlag() { return floatingPointErrorFlag.load(); }
void SetFloatingPointErrorFlag(int flag) { floatingPointErrorFlag.store(flag); }

SigintIgnoreGuard::SigintIgnoreGuard() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  restore_ = sigaction(SIGINT, &ignore, &previous_) == 0;
}

SigintIgnoreGuard::~SigintIgnoreGuard() {
  if (restore_) sigaction(SIGINT, &previous_, nullptr);
}

}  // namespace tavrin
