#include "framework/run_signals.h"

#include <gtest/gtest.h>

#include <fenv.h>

#include <cmath>
#include <csignal>
#include <sstream>

#include "framework/diagnostic_log.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

bool SigintIsIgnored() {
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

class RunSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCtrlCState(ctrl_c::kNone);
    SetFloatingPointErrorFlag(0);
    InstallRunSignalHandlers();
  }
  void TearDown() override {
    SetApplicationCurrent(false);
    SetCtrlCState(ctrl_c::kNone);
    SetFloatingPointErrorFlag(0);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGFPE, SIG_DFL);
  }
};

TEST_F(RunSignals, SignalsWithoutACurrentApplicationAreIgnored) {
  SetApplicationCurrent(false);
  std::raise(SIGINT);
  EXPECT_EQ(CtrlCState(), ctrl_c::kNone);
  EXPECT_FALSE(SigintIsIgnored());  // the handler stays in place for the next run
}

TEST_F(RunSignals, CtrlCMarksTheRunOnceUntilRearmed) {
  SetApplicationCurrent(true);
  std::raise(SIGINT);
  EXPECT_EQ(CtrlCState(), ctrl_c::kPressed);
  EXPECT_TRUE(SigintIsIgnored());
  std::raise(SIGINT);  // ignored until the menu is answered
  EXPECT_EQ(TakeCtrlCState(), ctrl_c::kPressed);
  EXPECT_EQ(CtrlCState(), ctrl_c::kNone);
  RearmCtrlC();
  EXPECT_FALSE(SigintIsIgnored());
  SetCtrlCState(ctrl_c::kEndingRun);
  std::raise(SIGINT);  // a pending state is not overwritten
  EXPECT_EQ(CtrlCState(), ctrl_c::kEndingRun);
}

// The sanitizer would stop at the division before the processor faults.
volatile int quotient = 0;
__attribute__((no_sanitize("undefined"), noinline)) void DivideByZero() {
  volatile int zero = 0;
  volatile int dividend = 7;
  quotient = dividend / zero;
}

// A SIGFPE never hangs the process: a raised one and a real integer
// division by zero both end it with its code, with or without a run.
TEST_F(RunSignals, FloatingPointExceptionEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool current : {true, false}) {
    SetApplicationCurrent(current);
    EXPECT_EXIT(std::raise(SIGFPE), ::testing::ExitedWithCode(error_code::kFloatingPointSignal), "") << current;
    EXPECT_EXIT(DivideByZero(), ::testing::ExitedWithCode(error_code::kFloatingPointSignal), "") << current;
  }
}

TEST_F(RunSignals, FloatingPointTrapsStayMasked) {
  feenableexcept(FE_DIVBYZERO);
  InstallRunSignalHandlers();
  EXPECT_EQ(fegetexcept(), 0);
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));
}

TEST_F(RunSignals, GuardRestoresThePreviousDisposition) {
  {
    SigintIgnoreGuard guard;
    EXPECT_TRUE(SigintIsIgnored());
  }
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  EXPECT_EQ(current.sa_handler, &OnCtrlC);
}

// A Ctrl-C while the run initialises no longer kills the process (which
// would leave the diagnostics file unclosed): it is noted, and the next
// check ends the run with its FATAL entry and 130.
TEST_F(RunSignals, CtrlCDuringTheInitialisationEndsTheRunWith130AtTheNextCheck) {
  test::TempDir dir;
  std::ostringstream console;
  DiagnosticLog log(dir.File("diag.xml"), 4, console);
  InstallInitialisationCtrlC();
  EndRunIfInterrupted(&log);  // nothing pressed: goes on
  std::raise(SIGINT);
  EXPECT_EQ(test::ErrorCodeOf([&] { EndRunIfInterrupted(&log); }), error_code::kInterruptedDuringInit);
  EXPECT_NE(console.str().find("Ctrl-C pressed during the initialisation: the run ends"), std::string::npos);
  // A reader's guard hands SIGINT back to the same action.
  DefaultCtrlC();
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  EXPECT_EQ(current.sa_handler, &OnCtrlCDuringInit);
  InstallInitialisationCtrlC();  // the next run starts without the old Ctrl-C
  EXPECT_EQ(test::ErrorCodeOf([&] { EndRunIfInterrupted(&log); }), 0);
}

}  // namespace
}  // namespace tavrin
