#include "framework/run_signals.h"

#include <unistd.h>

#include <atomic>
#include <string_view>

namespace tavrin {

namespace {

std::atomic<bool> applicationCurrent{false};
std::atomic<int> ctrlCState{ctrl_c::kNone};
std::atomic<int> floatingPointErrorFlag{0};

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

extern "C" void OnFloatingPointError(int) {
  Install(SIGFPE, &OnFloatingPointError);
  if (!applicationCurrent.load()) return;
  int expected = 0;
  if (!floatingPointErrorFlag.compare_exchange_strong(expected, 1)) return;
  WriteToConsole("floating point error\n");
}

void InstallRunSignalHandlers() {
  Install(SIGINT, &OnCtrlC);
  Install(SIGFPE, &OnFloatingPointError);
}

void RearmCtrlC() { Install(SIGINT, &OnCtrlC); }
void DefaultCtrlC() { Install(SIGINT, SIG_DFL); }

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
