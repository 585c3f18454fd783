// Runs the built program in a temporary directory and checks its console,
// exit status and files.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "support/model_run_files.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

namespace tavrin {
namespace {

using test::ReadFile;
using test::RunProgram;
using test::TempDir;

const std::string kSchema = std::string(TAVRIN_SHARED_DIR) + "/schemas/pi_diag.xsd";

// Validates a diagnostics file against the published schema; skips the test
// where the schema or xmllint is not available.
void ExpectValidDiagnostics(const std::string& file) {
  // A skip returns from this helper only: the calling test goes on, and is reported as skipped
  // unless a check fails.
  if (!std::filesystem::exists(kSchema)) GTEST_SKIP() << "published schema not found at " << kSchema;
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  // The quotes keep a path with spaces in one piece, and 2>&1 puts the complaints of xmllint
  // beside the test's own output.
  const std::string command = "xmllint --noout --schema '" + kSchema + "' '" + file + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(file);
}

using test::Count;

TEST(Program, WithoutArgumentsShowsTheBannerAndEndsWithZero) {
  TempDir dir;
  const test::ProgramResult result = RunProgram({}, dir.Path().string());
  EXPECT_EQ(result.exitStatus, 0);
  // The two rules differ in length, 76 dashes at the very start and 75 further down.
  EXPECT_TRUE(result.console.starts_with(std::string(76, '-') + "\nTavrin-ZOL (OpenMP) \n64-bit Version on Linux \n"
                                                                "Version: Richards "))
      << result.console;
  EXPECT_NE(result.console.find(", compiled at "), std::string::npos);
  EXPECT_NE(result.console.find("\n" + std::string(75, '-') + "\n"), std::string::npos);
  EXPECT_TRUE(result.console.ends_with("exitcode 0\no.k.\n\nthe end.\n")) << result.console;
  const std::string xml = ReadFile(dir.File("Tavrin_Diag.xml"));
  EXPECT_NE(xml.find("<line level=\"4\" description= \"exitcode 0\"/>"), std::string::npos);
  // Line breaks inside a message become semicolons in the file: the empty line between the two
  // console texts shows as two of them.
  EXPECT_NE(xml.find("<line level=\"4\" description= \"o.k.;;the end.\"/>"), std::string::npos);
  ExpectValidDiagnostics(dir.File("Tavrin_Diag.xml"));
}

TEST(Program, DiagnosticsLevelFiltersTheFile) {
  TempDir dir;
  test::WriteRunFiles(dir, test::RunControlFile{});
  // Two symbols with the same value bring up the message about collusions that is counted below.
  dir.Write("run.ctl", "$set $a = /x/\n$set $b = /x/\n" + ReadFile(dir.File("run.ctl")));
  // The flags tell which entries reach the file. One level name is in capitals, so the option has
  // to accept both spellings.
  const struct {
    const char* level;
    bool info;
    bool debug;
  } cases[] = {{"-diaglevel:fatal", false, false},
               {"-diaglevel:WARNING", false, false},
               {"-diaglevel:info", true, false},
               {"-diaglevel:verbose", true, true}};
  for (const auto& c : cases) {
    // The runs share one folder and one d.xml. The counts hold only if the program starts the file
    // afresh; appended entries would add up from case to case.
    const test::ProgramResult result = RunProgram({c.level, "-diagfile:d.xml", "run.ctl"}, dir.Path().string());
    EXPECT_EQ(result.exitStatus, 0) << result.console;
    EXPECT_EQ(Count(result.console, "this may lead to collusions!"), 1);  // the console shows everything
    EXPECT_EQ(Count(result.console, "initializing module "), 12);
    const std::string xml = ReadFile(dir.File("d.xml"));
    EXPECT_EQ(Count(xml, "this may lead to collusions!"), c.info ? 1 : 0) << c.level;
    EXPECT_EQ(Count(xml, "initializing module "), c.debug ? 12 : 0) << c.level;
    EXPECT_EQ(Count(xml, "ice-grid not found in memory"), c.info ? 1 : 0) << c.level;
    // Evapotranspiration reports that it found no lake grid, also when switched off.
    EXPECT_EQ(Count(xml, "no LAKE-grid was found in evapotranspiration"), c.info ? 1 : 0) << c.level;
    EXPECT_EQ(Count(xml, "no section [special_output]: special_output stays off"), c.info ? 1 : 0) << c.level;
    // The four INFO lines above, with the start and finish lines.
    EXPECT_EQ(Count(xml, "<line level=\"3\""), 2 + (c.info ? 4 : 0)) << c.level;
    // Only the absence of debug entries is checked, as their total at the verbose level is not
    // fixed here.
    if (!c.debug) {
      EXPECT_EQ(Count(xml, "<line level=\"4\""), 0) << c.level;
    }
    ExpectValidDiagnostics(dir.File("d.xml"));
  }
}

// The folder in the path does not exist, so opening fails. The exit status stays 0 because the
// default file takes over.
TEST(Program, UnwritableDiagnosticsFileFallsBackToTheDefault) {
  TempDir dir;
  const test::ProgramResult result = RunProgram({"-diagfile:no/such/dir/d.xml"}, dir.Path().string());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.console.find(" error opening diagnostics output file no/such/dir/d.xml\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.File("Tavrin_Diag.xml")));
}

TEST(Program, NoDiagnosticsFileEndsWith320) {
  TempDir dir;
  // A folder with the default name keeps the program from opening that file too, so neither choice
  // is left.
  std::filesystem::create_directory(dir.File("Tavrin_Diag.xml"));
  const test::ProgramResult result = RunProgram({"-diagfile:no/such/dir/d.xml", "run.ctl"}, dir.Path().string());
  // The system passes on only the low eight bits of an exit code, so 320 arrives as 64. The
  // control file is missing as well, yet the status is not 28: the diagnostics file comes first.
  EXPECT_EQ(result.exitStatus, 320 % 256);
  EXPECT_NE(result.console.find("Error opening diagnostics output file Tavrin_Diag.xml\n"), std::string::npos);
  // The spelling is the program's own and must stay, or this check could no longer fail. It shows
  // that this end bypasses the top-level message which FailuresEndTheProcessWithTheirCode expects.
  EXPECT_EQ(result.console.find("Execption"), std::string::npos);
}

TEST(Program, PreprocessesEveryControlFile) {
  TempDir dir;
  test::WriteRunFiles(dir, test::RunControlFile{}, "b.ctl");
  std::string text = ReadFile(dir.File("b.ctl"));
  // Replaces the nine characters of the file name by a symbol and a trailing remark. The expected
  // line ./zones.asc has a single slash and no remark.
  text.replace(text.find("zones.asc"), 9, "$dir//zones.asc # the zones");
  dir.Write("a.ctl", "$set $dir = ./\n" + text);
  const test::ProgramResult result = RunProgram({"a.ctl", "-dumpmode", "b.ctl"}, dir.Path().string());
  EXPECT_EQ(result.exitStatus, 0) << result.console;
  EXPECT_NE(ReadFile(dir.File("a.ctl_0.$$$")).find("\n[zone_grid]\n./zones.asc\n"), std::string::npos);
  // Without symbols or remarks the preprocessed copy equals its source byte for byte.
  EXPECT_EQ(ReadFile(dir.File("b.ctl_0.$$$")), ReadFile(dir.File("b.ctl")));
  EXPECT_NE(result.console.find("compiling symbols in control file a.ctl\n"), std::string::npos);
  // Both control files go through a whole run in one process, so start and end appear twice.
  EXPECT_EQ(Count(result.console, "end of initialization reached...\n"), 2);
  EXPECT_EQ(Count(result.console, "deleting modules...\n"), 2);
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
    // The second file exists, so a missing preprocessed copy of it can only mean that the program
    // stopped at the first.
    dir.Write("second.ctl", "x\n");
    const test::ProgramResult result = RunProgram({"first.ctl", "second.ctl"}, dir.Path().string());
    EXPECT_EQ(result.exitStatus, c.code);
    EXPECT_NE(result.console.find(c.message), std::string::npos) << result.console;
    // Both codes are below 256, so the exit status and the number in the messages agree, unlike
    // with 320.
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
  // The undefined $x makes the program quote this line in its error message. The rest imitates a
  // level word, an entry mark and XML markup, followed by a control character and two bytes that
  // are not valid UTF-8.
  const std::string line = "v $x FATAL: [end-entry] <&> \x01 \xFF\xFE";
  dir.Write("run.ctl", line + "\n");
  const test::ProgramResult result = RunProgram({"run.ctl"}, dir.Path().string());
  EXPECT_EQ(result.exitStatus, 17);
  EXPECT_NE(result.console.find(" " + line + "\n"), std::string::npos);  // the console keeps every byte
  const std::string xml = ReadFile(dir.File("Tavrin_Diag.xml"));
  // The message, the trail line of the initialisation and the two top-level lines.
  EXPECT_EQ(Count(xml, "<line level=\"0\""), 4);
  // Markup characters are escaped, and the three bytes XML cannot hold each become the replacement
  // character U+FFFD, written as EF BF BD. Without that the file would fail the schema check.
  EXPECT_NE(xml.find("v $x FATAL: [end-entry] &lt;&amp;&gt; \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos);
  ExpectValidDiagnostics(dir.File("Tavrin_Diag.xml"));
}

// A real SIGINT during a long spin-up run (one step per repetition) shows
// the menu; answer 0 goes on with Ctrl-C armed again, answer 2 ends the
// process at once with 98, writing no buffer.
TEST(Program, CtrlCMenuAnswersARealSigint) {
  const std::string kStep = "resetting inputs and starting again";
  // The input holds one answer per signal. In the second case the second text joins the end of the
  // menu to the next spin-up output, so that signal is sent only after the answer 0 has let the
  // run go on.
  const struct {
    const char* input;
    std::vector<std::string> waitFor;  // a SIGINT after each
  } cases[] = {
      {"2\n", {kStep}},
      {"0\n2\n", {kStep, "choose one of the above options: \nSpinUp reached end"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    test::RunControlFile control;
    // Gives the run a statistics file whose rows would be waiting in a buffer when the process is
    // ended.
    control.standardGrids =
        "[standard_grids]\n1\nvalues.asc values fillcode = 0 statfile = values.stat statcode = 2001\n";
    // So many repetitions keep the run from ending by itself before the signals arrive.
    control.spinUp = test::RunControlFile::SpinUpSection(1, 100000000);
    test::WriteRunFiles(dir, control);
    dir.Write("values.asc", ReadFile(dir.File("dem.asc")));
    const test::ProgramResult result =
        test::RunProgramAndSignal({"-diaglevel:WARNING", "run.ctl"}, dir.Path().string(), c.input, c.waitFor, SIGINT);
    const std::string& console = result.console;
    // The console of a long spin-up can be huge, so a failure prints its last 600 characters. The
    // comparison keeps the unsigned subtraction from wrapping round when there are fewer.
    const std::string tail = console.substr(console.size() > 600 ? console.size() - 600 : 0);
    const int menus = static_cast<int>(c.waitFor.size());
    EXPECT_EQ(result.exitStatus, 98) << tail;
    EXPECT_EQ(Count(console, "\nCntr-C pressed! please wait...\n\n"), menus) << tail;
    EXPECT_EQ(Count(console, "\n\nCtrl-C: cancel the model? \n0 = no (continue)\n"), menus) << tail;
    // The closing message follows the prompt directly: after answer 2 no further model output may
    // appear.
    EXPECT_TRUE(
        console.ends_with("choose one of the above options: \n"
                          "program manually killed by pressing Ctrl-C and selecting 2!\n"))
        << tail;
    EXPECT_EQ(Count(ReadFile(dir.File("values.stat")), "-9999"), 0);  // its rows were never written
    const std::string xml = ReadFile(dir.File("Tavrin_Diag.xml"));
    EXPECT_NE(xml.find("program manually killed by pressing Ctrl-C and selecting 2!"), std::string::npos);
    ExpectValidDiagnostics(dir.File("Tavrin_Diag.xml"));
  }
}

TEST(Program, RunsTheExampleBasin) {
  TempDir dir;
  const std::string example = std::string(TAVRIN_EXAMPLES_DIR) + "/minimal";
  // The run writes into its own folder, so it works on a copy and leaves the example as it is. The
  // copy is recursive to bring the subfolders along.
  std::filesystem::copy(example, dir.Path(), std::filesystem::copy_options::recursive);
  const test::ProgramResult result = RunProgram({"run.ctl"}, dir.Path().string());
  EXPECT_EQ(result.exitStatus, 0) << result.console;
  EXPECT_TRUE(std::filesystem::exists(dir.File("run.ctl_0.$$$")));
  EXPECT_EQ(Count(result.console, "initializing module "), 12);
  // The one step of a run without meteorological variables, in the folder the README names.
  EXPECT_EQ(Count(ReadFile(dir.File("output/elevation.stat")), "-9999\t-9999\t-9999\t-9999\t"),
            1);  // A valid run logs no FATAL entry: the missing optional [special_output]
  // is no error.
  const std::string xml = ReadFile(dir.File("Tavrin_Diag.xml"));
  EXPECT_EQ(Count(xml, "<line level=\"0\""), 0) << xml;
}

}  // namespace
}  // namespace tavrin
