#include "framework/run_signals.h"

#include <gtest/gtest.h>

#include <csignal>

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
    DefaultCtrlC();
    std::signal(SIGFPE, SIG_DFL);
  }
};

TEST_F(RunSignals, SignalsWithoutACurrentApplicationAreIgnored) {
  SetApplicationCurrent(false);
  std::raise(SIGINT);
  std::raise(SIGFPE);
  EXPECT_EQ(CtrlCState(), ctrl_c::kNone);
  EXPECT_EQ(FloatingPointErrorFlag(), 0);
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

TEST_F(RunSignals, FloatingPointErrorSetsTheFlagOnce) {
  SetApplicationCurrent(true);
  std::raise(SIGFPE);
  EXPECT_EQ(FloatingPointErrorFlag(), 1);
  SetFloatingPointErrorFlag(2);  // reported by the soil model
  std::raise(SIGFPE);            // the handler re-installed itself and sets nothing
  EXPECT_EQ(FloatingPointErrorFlag(), 2);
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

}  // namespace
}  // namespace tavrin
