// Runs the built program in a temporary directory and checks its console,
// exit status and files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ReadFile;
using test::RunProgram;
using test::TempDir;

const std::string kSchema = std::string(TAVRIN_SHARED_DIR) + "/schemas/pi_diag.xsd";

// Validates a diagnostics file against the published schema; skips the test
// where the schema or xmllint is not available.
void ExpectValidDiagnostics(const std::string& file) {
  if (!std::filesystem::exists(kSchema)) GTEST_SKIP() << "published schema not found at " << kSchema;
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  const std::string command = "xmllint --noout --schema '" + kSchema + "' '" + file + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(file);
}

int Count(const std::string& text, const std::string& pattern) {
  int n = 0;
  for (std::size_t p = text.find(pattern); p != std::string::npos; p = text.find(pattern, p + 1)) ++n;
  return n;
}

TEST(Program, WithoutArgumentsShowsTheBannerAndEndsWithZero) {
  TempDir dir;
  const test::ProgramResult result = RunProgram({}, dir.Path().string());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(result.console.starts_with(std::string(76, '-') + "\nTavrin-ZOL (OpenMP) \n64-bit Version on Linux \n"
                                                                "Version: Richards "))
      << result.console;
  EXPECT_NE(result.console.find(", compiled at "), std::string::npos);
  EXPECT_NE(result.console.find("\n" + std::string(75, '-') + "\n"), std::string::npos);
  EXPECT_TRUE(result.console.ends_with("exitcode 0\no.k.\n\nthe end.\n")) << result.console;
  const std::string xml = ReadFile(dir.File("Tavrin_Diag.xml"));
  EXPECT_NE(xml.find("<line level=\"4\" description= \"exitcode 0\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<line level=\"4\" description= \"o.k.;;the end.\"/>"), std::string::npos);
  ExpectValidDiagnostics(dir.File("Tavrin_Diag.xml"));
}

TEST(Program, DiagnosticsLevelFiltersTheFile) {
  TempDir dir;
  dir.Write("run.ctl", "$set $a = /x/\n$set $b = /x/\nv $a\n");
  const struct {
    const char* level;
    int infoLines;
    int debugLines;
  } cases[] = {{"-diaglevel:fatal", 0, 0},
               {"-diaglevel:WARNING", 0, 0},
               {"-diaglevel:info", 1, 0},
               {"-diaglevel:verbose", 1, 3}};
  for (const auto& c : cases) {
    const test::ProgramResult result = RunProgram({c.level, "-diagfile:d.xml", "run.ctl"}, dir.Path().string());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(Count(result.console, "this may lead to collusions!"), 1);  // the console shows everything
    const std::string xml = ReadFile(dir.File("d.xml"));
    EXPECT_EQ(Count(xml, "<line level=\"3\""), 2 + c.infoLines) << c.level;  // with start and finish lines
    EXPECT_GE(Count(xml, "<line level=\"4\""), c.debugLines) << c.level;
    if (c.debugLines == 0) {
      EXPECT_EQ(Count(xml, "<line level=\"4\""), 0) << c.level;
    }
    ExpectValidDiagnostics(dir.File("d.xml"));
  }
}

TEST(Program, UnwritableDiagnosticsFileFallsBackToTheDefault) {
  TempDir dir;
  const test::ProgramResult result = RunProgram({"-diagfile:no/such/dir/d.xml"}, dir.Path().string());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.console.find(" error opening diagnostics output file no/such/dir/d.xml\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.File("Tavrin_Diag.xml")));
}

TEST(Program, NoDiagnosticsFileEndsWith320) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("Tavrin_Diag.xml"));
  const test::ProgramResult result = RunProgram({"-diagfile:no/such/dir/d.xml", "run.ctl"}, dir.Path().string());
  EXPECT_EQ(result.exitStatus, 320 % 256);
  EXPECT_NE(result.console.find("Error opening diagnostics output file Tavrin_Diag.xml\n"), std::string::npos);
  EXPECT_EQ(result.console.find("Execption"), std::string::npos);
}

TEST(Program, PreprocessesEveryControlFile) {
  TempDir dir;
  dir.Write("a.ctl", "$set $dir = in/\ngrid $dir//dem.asc # elevation\n");
  dir.Write("b.ctl", "plain\n");
  const test::ProgramResult result = RunProgram({"a.ctl", "-dumpmode", "b.ctl"}, dir.Path().string());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ReadFile(dir.File("a.ctl_0.$$$")), "grid in/dem.asc\n");
  EXPECT_EQ(ReadFile(dir.File("b.ctl_0.$$$")), "plain\n");
  EXPECT_NE(result.console.find("compiling symbols in control file a.ctl\n"), std::string::npos);
}

TEST(Program, FailuresEndTheProcessWithTheirCode) {
  const struct {
    const char* control;  // nullptr: the file is missing
    const char* message;
    int code;
  } cases[] = {
      {nullptr, "error opening first.ctl\n", 28},
      {"v $undefined\n", "undefined symbol at line 1:\n v $undefined\n", 17},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.control != nullptr) dir.Write("first.ctl", c.control);
    dir.Write("second.ctl", "x\n");
    const test::ProgramResult result = RunProgram({"first.ctl", "second.ctl"}, dir.Path().string());
    EXPECT_EQ(result.exitStatus, c.code);
    EXPECT_NE(result.console.find(c.message), std::string::npos) << result.console;
    const std::string code = std::to_string(c.code);
    EXPECT_TRUE(result.console.ends_with("Execption " + code +
                                         " caught at top level!\nProgram aborted with exit code " + code + "\n"))
        << result.console;
    EXPECT_FALSE(std::filesystem::exists(dir.File("second.ctl_0.$$$")));  // later control files are not run
    const std::string xml = ReadFile(dir.File("Tavrin_Diag.xml"));
    EXPECT_NE(xml.find("<line level=\"0\" description= \"Program aborted with exit code " + code + "\"/>"),
              std::string::npos);
    ExpectValidDiagnostics(dir.File("Tavrin_Diag.xml"));
  }
}

TEST(Program, TextFromTheControlFileStaysDataInTheDiagnostics) {
  TempDir dir;
  const std::string line = "v $x FATAL: [end-entry] <&> \x01 \xFF\xFE";
  dir.Write("run.ctl", line + "\n");
  const test::ProgramResult result = RunProgram({"run.ctl"}, dir.Path().string());
  EXPECT_EQ(result.exitStatus, 17);
  EXPECT_NE(result.console.find(" " + line + "\n"), std::string::npos);  // the console keeps every byte
  const std::string xml = ReadFile(dir.File("Tavrin_Diag.xml"));
  EXPECT_EQ(Count(xml, "<line level=\"0\""), 3);  // the message and the two top-level lines
  EXPECT_NE(xml.find("v $x FATAL: [end-entry] &lt;&amp;&gt; \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos);
  ExpectValidDiagnostics(dir.File("Tavrin_Diag.xml"));
}

TEST(Program, RunsTheExampleBasin) {
  TempDir dir;
  const std::string example = std::string(TAVRIN_EXAMPLES_DIR) + "/minimal";
  std::filesystem::copy(example, dir.Path(), std::filesystem::copy_options::recursive);
  const test::ProgramResult result = RunProgram({"run.ctl"}, dir.Path().string());
  EXPECT_EQ(result.exitStatus, 0) << result.console;
  EXPECT_TRUE(std::filesystem::exists(dir.File("run.ctl_0.$$$")));
}

}  // namespace
}  // namespace tavrin
