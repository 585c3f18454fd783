// The synchronisation files of a coupled run: the wait for the partner's
// semaphore file with its cancel prompt, the pause between two looks and
// the inform file that appears complete in one step.

#include "application/sync_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>

#include "application/coupling_settings.h"
#include "framework/run_signals.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

class SyncFiles : public ::testing::Test {
 protected:
  SyncFiles() : here_(dir_.Path()), log_(dir_.File("diag.xml"), 4, console_) { SetCtrlCState(ctrl_c::kNone); }
  ~SyncFiles() override {
    SetCtrlCState(ctrl_c::kNone);
    DefaultCtrlC();
  }

  // Waits for "sem.txt", which appears at the pause with the number given;
  // the pauses are counted.
  int Wait(long interval, int appearsAtPause, const std::string& answers) {
    std::istringstream console(answers);
    return WaitUntilReadable(&log_, "sem.txt", interval, console, [&](long ticks) {
      EXPECT_EQ(ticks, interval);
      if (++pauses_ == appearsAtPause) dir_.Write("sem.txt", "");
    });
  }
  std::string Console() const { return console_.str(); }
  int Prompts() const {
    int n = 0;
    const std::string text = Console();
    for (std::size_t p = text.find("Cancel the model?"); p != std::string::npos;
         p = text.find("Cancel the model?", p + 1))
      ++n;
    return n;
  }
  std::size_t FilesInDirectory(const fs::path& directory) const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
  }

  test::TempDir dir_;
  test::ScopedWorkingDirectory here_;
  std::ostringstream console_;
  DiagnosticLog log_;
  int pauses_ = 0;
};

TEST_F(SyncFiles, AnExistingFileIsFoundWithoutAPause) {
  dir_.Write("sem.txt", "");
  EXPECT_EQ(Wait(100, 0, ""), 1);
  EXPECT_EQ(pauses_, 0);
  EXPECT_EQ(Console(), "waiting for external synchronisation file sem.txt...found it! \n");
}

TEST_F(SyncFiles, TheWaitPausesWithTheIntervalUntilTheFileAppears) {
  for (long interval : {0L, 250L}) {
    fs::remove(dir_.File("sem.txt"));
    pauses_ = 0;
    EXPECT_EQ(Wait(interval, 3, ""), 1);
    EXPECT_EQ(pauses_, 3);
  }
}

TEST_F(SyncFiles, CtrlCDuringTheWaitAsksWhetherToCancel) {
  const struct {
    std::string answers;
    int code;     // of the wait
    int prompts;  // shown until the file appears at the third pause
    int state;    // the Ctrl-C state afterwards
  } cases[] = {
      {"0", 0, 1, ctrl_c::kNone},
      {"x", 0, 1, ctrl_c::kNone},
      {"7", 0, 1, ctrl_c::kNone},
      {"  2", error_code::kCancelledWhileWaiting, 1, 2},
      // An answer the prompt does not offer stays and asks again.
      {"1 3 0", 0, 3, ctrl_c::kNone},
      {"1 1 3", 0, 3, ctrl_c::kWaitPrompt},
  };
  for (const auto& c : cases) {
    fs::remove(dir_.File("sem.txt"));
    console_.str("");
    pauses_ = 0;
    SetCtrlCState(ctrl_c::kPressed);
    EXPECT_EQ(test::ErrorCodeOf([&] { Wait(0, 3, c.answers); }), c.code) << c.answers;
    EXPECT_EQ(Prompts(), c.prompts) << c.answers;
    EXPECT_EQ(CtrlCState(), c.state) << c.answers;
  }
  EXPECT_NE(Console().find("Ctrl-C pressed while waiting for sem.txt\nCancel the model? \n0 = no (continue)\n2 = "
                           "cancel now without saving buffers!\n\nchoose one of the above options: \n"),
            std::string::npos)
      << Console();
}

TEST(PauseTicks, SleepsInsteadOfKeepingTheProcessorBusy) {
  constexpr long kTicks = 200000;  // 0.2 s
  const std::clock_t cpuStart = std::clock();
  const auto wallStart = std::chrono::steady_clock::now();
  PauseTicks(kTicks);
  const auto wall = std::chrono::steady_clock::now() - wallStart;
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  EXPECT_GE(wall, std::chrono::microseconds(kTicks));
  EXPECT_LT(cpuSeconds, 0.1);
}

TEST_F(SyncFiles, TheInformFileAppearsCompleteAndReplacesAnEarlierOne) {
  fs::create_directory(dir_.File("partner"));
  dir_.Write("partner/inform.txt", "old content, longer than the new");
  WriteInformFile(&log_, "partner/inform.txt", "ready");
  EXPECT_EQ(test::ReadFile(dir_.File("partner/inform.txt")), "ready");
  WriteInformFile(&log_, "partner/inform.txt", "");
  EXPECT_EQ(test::ReadFile(dir_.File("partner/inform.txt")), "");
  // No temporary file is left, beside the target or in the working directory.
  EXPECT_EQ(FilesInDirectory(dir_.File("partner")), 1u);
  EXPECT_FALSE(fs::exists(dir_.File("Tavrin_ZOL_temporary_semaphore.file")));
  EXPECT_EQ(FilesInDirectory(dir_.Path()), 2u);  // diag.xml and partner/
}

TEST_F(SyncFiles, AnInformFileThatCannotBeWrittenEndsTheRun) {
  fs::create_directory(dir_.File("busy"));
  const struct {
    const char* target;
    const char* message;
  } cases[] = {
      {"missing/inform.txt", "FATAL: error creating temporary semaphore file missing/Tavrin_ZOL_temporary_semaphore"},
      {"busy", "FATAL: inform file busy exists and is not a regular file"},
  };
  for (const auto& c : cases) {
    console_.str("");
    EXPECT_EQ(test::ErrorCodeOf([&] { WriteInformFile(&log_, c.target, "ready"); }), error_code::kInformFile);
    EXPECT_NE(Console().find(std::string(c.message).substr(7)), std::string::npos) << Console();
  }
  EXPECT_TRUE(fs::is_directory(dir_.File("busy")));
  EXPECT_EQ(FilesInDirectory(dir_.Path()), 2u);  // diag.xml and busy/
}

}  // namespace
}  // namespace tavrin
