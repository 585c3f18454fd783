// Runs of the built program on input that is not data, on a diagnostics
// file that cannot be written and in a folder another run holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/run_folder_lock.h"
#include "support/model_run_files.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

namespace tavrin {
namespace {

using test::Count;
using test::ReadFile;
using test::RunProgram;
using test::TempDir;

// A control file that is a link to a device would be read without end.
TEST(HostileInput, AControlFileLinkedToDevZeroIsRefusedWithTheOpenCode) {
  TempDir dir;
  std::filesystem::create_symlink("/dev/zero", dir.File("run.ctl"));
  const test::ProgramResult result = RunProgram({"run.ctl"}, dir.Path().string());
  EXPECT_EQ(result.exitStatus, 28) << result.console;
  EXPECT_NE(result.console.find("error opening run.ctl"), std::string::npos) << result.console;
  EXPECT_FALSE(std::filesystem::exists(dir.File("run.ctl_0.$$$")));
}

// The run does without its diagnostics file, says so once on standard
// error, and ends as it would have.
TEST(HostileInput, ALostDiagnosticsFileIsToldOnceOnStandardError) {
  TempDir dir;
  test::WriteRunFiles(dir, test::RunControlFile{});
  const test::ProgramResult result = RunProgram({"-diagfile:/dev/full", "run.ctl"}, dir.Path().string());
  EXPECT_EQ(result.exitStatus, 0) << result.console << result.errors;
  EXPECT_EQ(Count(result.errors, "writing the diagnostics file /dev/full failed"), 1) << result.errors;
}

// Two processes: this test holds the folder as a run would, and the
// program started in it refuses before it writes any file.
TEST(HostileInput, ASecondRunInTheSameFolderIsRefused) {
  TempDir dir;
  test::WriteRunFiles(dir, test::RunControlFile{});
  {
    RunFolderLock holder;
    ASSERT_TRUE(holder.Acquire(dir.File("modell_0.log"), "run of first.ctl"));
    const test::ProgramResult refused = RunProgram({"run.ctl"}, dir.Path().string());
    EXPECT_EQ(refused.exitStatus, error_code::kFolderInUse) << refused.console << refused.errors;
    EXPECT_NE(refused.errors.find("FATAL: another run writes into this folder: run of first.ctl (process "),
              std::string::npos)
        << refused.errors;
    EXPECT_FALSE(std::filesystem::exists(dir.File("Tavrin_Diag.xml")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("run.ctl_0.$$$")));
  }
  // Released at the end of the first run: the next one runs, and holds the
  // folder under its own name while it does.
  const test::ProgramResult next = RunProgram({"run.ctl"}, dir.Path().string());
  EXPECT_EQ(next.exitStatus, 0) << next.console << next.errors;
  EXPECT_NE(ReadFile(dir.File("modell_0.log")).find("run of run.ctl (process "), std::string::npos);
}

}  // namespace
}  // namespace tavrin
