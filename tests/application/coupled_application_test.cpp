// The application's side of a coupled run without a partner program: the
// wait goes through the application's BusyWait, a cancelled wait passes the
// wait's handler, and a run of one step waits once and informs once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "application/modell_application.h"
#include "application/sync_files.h"
#include "framework/run_signals.h"
#include "support/error_code.h"
#include "support/model_run_files.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// Couples the run with sem.txt as the file to wait for and inform.txt as the file to write, and
// exchanges no grids or statistics.
const char kCouplingSection[] =
    "[ExternalCoupling]\n1 Coupling mode\nsem.txt semaphore\n250 wait interval\nI mode\n0 timestep\n"
    "0 number external grids (to read)\n0 number external grids (to write)\n0 number external Stats (to write)\n"
    "inform.txt inform file\nready content\n";

// Counts its pauses; the semaphore file appears at the second one.
class CountingApplication : public ModellApplication {
 public:
  // Creating the file at the second pause lets the wait end by itself. The name is relative, so
  // the fixture's working directory must be in force.
  long BusyWait(long ticks) override {
    lastTicks = ticks;
    if (++pauses == 2) std::ofstream("sem.txt") << "go";
    return 0;
  }
  int pauses = 0;
  // Starts at -1, a value no caller here passes, so 0 can be told from "not called".
  long lastTicks = -1;
};

class CoupledApplication : public ::testing::Test {
 protected:
  CoupledApplication() : here_(dir_.Path()), log_(dir_.File("diag.xml"), 4, console_) {
    // The Ctrl-C state is shared by the whole process and could come from an earlier test.
    SetCtrlCState(ctrl_c::kNone);
    test::RunControlFile control;
    control.extra = kCouplingSection;
    test::WriteRunFiles(dir_, control);
    application_.init(log_, static_cast<int>(argv_.size()), argv_.data(), 1);
  }
  ~CoupledApplication() override {
    // Undoes the pressed state that a test may have set, so that it does not reach the next one.
    SetCtrlCState(ctrl_c::kNone);
    DefaultCtrlC();
  }
  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

  test::TempDir dir_;
  test::ScopedWorkingDirectory here_;
  std::ostringstream console_;
  DiagnosticLog log_;
  std::string program_ = "tavrinrx64";
  std::string controlFile_ = "run.ctl";
  // Points into the two strings above, which therefore must be declared first.
  std::vector<char*> argv_ = {program_.data(), controlFile_.data()};
  CountingApplication application_;
};

TEST_F(CoupledApplication, TheWaitPausesThroughBusyWaitWithTheInterval) {
  EXPECT_EQ(application_.WaitForFile("sem.txt", 250), 1);
  EXPECT_EQ(application_.pauses, 2);
  EXPECT_EQ(application_.lastTicks, 250);
  application_.ClearMemory();
}

TEST_F(CoupledApplication, ACancelledWaitPassesItsHandler) {
  // The answer 2 picks "cancel now" in the menu that the pressed state opens during the wait.
  std::istringstream input("2");
  application_.SetConsoleInput(input);
  SetCtrlCState(ctrl_c::kPressed);
  EXPECT_EQ(test::ErrorCodeOf([&] { application_.WaitForFile("missing.txt", 0); }), error_code::kCancelledWhileWaiting);
  // The handler's text follows directly on the menu, which shows that the error passed through
  // WaitForFile.
  EXPECT_TRUE(Logged("choose one of the above options: \nException in Modellapplication::WaitForFile() caught!\n"))
      << console_.str();
  application_.ClearMemory();
}

TEST_F(CoupledApplication, ARunOfOneStepWaitsOnceAndInformsOnce) {
  // The file is there before the run starts, so the wait finds it without a pause; the run then
  // removes it.
  dir_.Write("sem.txt", "go");
  EXPECT_EQ(application_.run(), 0);
  application_.ClearMemory();
  EXPECT_EQ(application_.pauses, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("sem.txt")));
  EXPECT_EQ(test::ReadFile(dir_.File("inform.txt")), "ready");
  EXPECT_TRUE(Logged("GetCouplingParameters...\n...ok\n"));
  EXPECT_TRUE(Logged("waiting for external synchronisation file sem.txt...found it! \n"));
}

}  // namespace
}  // namespace tavrin
