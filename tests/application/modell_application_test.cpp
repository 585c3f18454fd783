// A model run of the application on small control files written here: the
// order of construction and clean-up, the steps of a run without
// meteorological variables, spin-up repetitions and the Ctrl-C menu.

#include "application/modell_application.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/run_signals.h"
#include "support/error_code.h"
#include "support/model_run_files.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::RunControlFile;

int Count(const std::string& text, const std::string& pattern) {
  int n = 0;
  for (std::size_t p = text.find(pattern); p != std::string::npos; p = text.find(pattern, p + 1)) ++n;
  return n;
}

// One grid with a statistics file (one row per step) and an output at the
// end of the run.
const std::string kValuesGrid =
    "[standard_grids]\n1\nvalues.asc values fillcode = 0 writecode = 3 outname = values_end.asc "
    "statfile = values.stat statcode = 2001\n";

class ModelRun : public ::testing::Test {
 protected:
  ModelRun() : here_(dir_.Path()), log_(dir_.File("diag.xml"), 4, console_) {
    SetCtrlCState(ctrl_c::kNone);
    dir_.Write("values.asc",
               "ncols 5\nnrows 4\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nNODATA_value -9999\n"
               "1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n");
  }
  ~ModelRun() override {
    SetCtrlCState(ctrl_c::kNone);
    DefaultCtrlC();
  }

  void Init(const RunControlFile& control) {
    test::WriteRunFiles(dir_, control);
    application_.SetConsoleInput(menuInput_);
    std::vector<char*> argv = {program_.data(), controlFile_.data()};
    application_.init(log_, static_cast<int>(argv.size()), argv.data(), 1);
  }

  // A complete run: init, run and clean-up; returns the result of run.
  int Run(const RunControlFile& control) {
    Init(control);
    const int result = application_.run();
    application_.ClearMemory();
    return result;
  }

  const std::string Console() const { return console_.str(); }

  test::TempDir dir_;
  test::ScopedWorkingDirectory here_;
  std::ostringstream console_;
  DiagnosticLog log_;
  std::istringstream menuInput_;
  std::string program_ = "tavrinrx64";
  std::string controlFile_ = "run.ctl";
  ModellApplication application_;
};

TEST_F(ModelRun, BuildsStepsAndReleasesInTheFixedOrder) {
  RunControlFile control;
  control.standardGrids = kValuesGrid;
  EXPECT_EQ(Run(control), 0);

  const std::string console = Console();
  const std::vector<std::string> order = {
      "file modapqx.cpp, compiled at ",
      "initializing module RegionalSuperposition\n",
      "initializing module radiation_correction\n",
      "initializing module evapotranspiration\n",
      "initializing module snow_model\n",
      "initializing module interception_model\n",
      "initializing module SiltingUpModel\n",
      "initializing module unsatzon_model\n",
      "initializing module SurfaceRoutingModel\n",
      "initializing module irrigation\n",
      "initializing module groundwater_flow\n",
      "initializing module routing_model\n",
      "initializing module special_output\n",
      "end of initialization reached...\n",
      "reached end of simulation sucessfully\n",
      "o.k.\n\n",
      "deleting modules...\n",
  };
  std::size_t last = 0;
  for (const std::string& line : order) {
    const std::size_t at = console.find(line, last);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << console;
    last = at + line.size();
  }
  // Without meteorological variables the run has exactly one step, dated -9999.
  EXPECT_EQ(application_.CurrentDate().year, -9999);
  const std::string stat = test::ReadFile("values.stat");
  EXPECT_EQ(Count(stat, "-9999"), 4) << stat;
  // The configured end of the period is never reached by that date.
  EXPECT_EQ(test::ReadFile("values_end.asc"), "");
}

TEST_F(ModelRun, SpinUpRepeatsThePeriod) {
  const struct {
    int spinUpSwitch;
    int repeatCount;
    int steps;
  } cases[] = {{1, 3, 3}, {2, 3, 1}, {1, 0, 0}, {1, 1, 1}};
  for (const auto& c : cases) {
    test::TempDir dir;
    test::ScopedWorkingDirectory here(dir.Path());
    std::ostringstream console;
    DiagnosticLog log(dir.File("diag.xml"), 4, console);
    RunControlFile control;
    control.standardGrids = kValuesGrid;
    control.spinUp = RunControlFile::SpinUpSection(c.spinUpSwitch, c.repeatCount);
    dir.Write("values.asc", test::ReadFile((dir_.Path() / "values.asc").string()));
    test::WriteRunFiles(dir, control);
    ModellApplication application;
    std::vector<char*> argv = {program_.data(), controlFile_.data()};
    application.init(log, 2, argv.data(), 1);
    EXPECT_EQ(application.run(), 0);
    application.ClearMemory();

    const std::string text = console.str();
    EXPECT_EQ(Count(text, "SpinUp reached end of defined time range"), c.steps > 0 ? c.steps - 1 : 0)
        << c.spinUpSwitch << " " << c.repeatCount;
    EXPECT_EQ(Count(test::ReadFile("values.stat"), "-9999"), 4 * c.steps) << c.spinUpSwitch << " " << c.repeatCount;
    if (c.spinUpSwitch == 1 && c.repeatCount == 3) {
      EXPECT_NE(text.find("SpinUp reached end of defined time range for run #1, resetting inputs and starting again "
                          "now (repetition 2 of 3)\n"),
                std::string::npos)
          << text;
      EXPECT_NE(text.find("for run #2, resetting inputs and starting again now (repetition 3 of 3)\n"),
                std::string::npos);
    }
  }
}

// Answer 1: the run ends at the current step, whose date becomes the end of
// the run for every module, so the output due at the end is written.
TEST_F(ModelRun, AnswerOneEndsTheRunWithTheEndOfRunOutputs) {
  RunControlFile control;
  control.standardGrids = kValuesGrid;
  menuInput_.str("1\n");
  Init(control);
  SetCtrlCState(ctrl_c::kPressed);
  EXPECT_EQ(application_.run(), ctrl_c::kEndingRun);
  application_.ClearMemory();
  EXPECT_NE(Console().find("Ctrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval"),
            std::string::npos);
  EXPECT_NE(test::ReadFile("values_end.asc").find("ncols"), std::string::npos) << Console();
  EXPECT_EQ(Count(test::ReadFile("values.stat"), "-9999"), 4);
}

// In a spin-up run the 99 of answer 1 is cleared by the next repetition's
// first step, and the remaining repetitions run.
TEST_F(ModelRun, AnswerOneInASpinUpRunLetsTheRepetitionsRun) {
  RunControlFile control;
  control.standardGrids = kValuesGrid;
  control.spinUp = RunControlFile::SpinUpSection(1, 3);
  menuInput_.str("1\n");
  Init(control);
  SetCtrlCState(ctrl_c::kPressed);
  EXPECT_EQ(application_.run(), 0);
  application_.ClearMemory();
  EXPECT_EQ(Count(test::ReadFile("values.stat"), "-9999"), 12);
}

TEST_F(ModelRun, AnswersThatContinueTheRun) {
  const struct {
    const char* input;
    bool flushes;  // answer 3 writes the statistics rows at once
  } cases[] = {{"0\n", false}, {"x\n", false}, {"7\n", false}, {"", false}, {"3\n", true}};
  for (const auto& c : cases) {
    test::TempDir dir;
    test::ScopedWorkingDirectory here(dir.Path());
    std::ostringstream console;
    DiagnosticLog log(dir.File("diag.xml"), 4, console);
    RunControlFile control;
    control.standardGrids = kValuesGrid;
    dir.Write("values.asc", test::ReadFile((dir_.Path() / "values.asc").string()));
    test::WriteRunFiles(dir, control);
    std::istringstream input(c.input);
    ModellApplication application;
    application.SetConsoleInput(input);
    std::vector<char*> argv = {program_.data(), controlFile_.data()};
    application.init(log, 2, argv.data(), 1);
    SetCtrlCState(ctrl_c::kPressed);
    EXPECT_EQ(application.run(), 0) << c.input;
    EXPECT_EQ(CtrlCState(), ctrl_c::kNone);
    application.ClearMemory();
    EXPECT_EQ(Count(test::ReadFile("values.stat"), "-9999"), 4) << c.input;
    EXPECT_EQ(test::ReadFile("values_end.asc"), "") << c.input;
    EXPECT_EQ(Count(console.str(), "choose one of the above options: "), 1) << c.input;
  }
}

TEST_F(ModelRun, ASwitchedOnModuleIsNotAvailable) {
  const struct {
    const char* section;
    const char* message;
  } cases[] = {
      {"snow_model", "snow_model: not available in this version\n"},
      {"routing_model", "routing_model: not available in this version\n"},
      {"special_output", "special_output: not available in this version\n"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::ScopedWorkingDirectory here(dir.Path());
    std::ostringstream console;
    DiagnosticLog log(dir.File("diag.xml"), 4, console);
    RunControlFile control;
    // A later section of the same name is never read: the switched-on one comes first.
    control.extra = test::ModuleSection(c.section, 1);
    std::string text = control.Text();
    const std::string off = test::ModuleSection(c.section, 0);
    if (const std::size_t at = text.find(off); at != std::string::npos) text.erase(at, off.size());
    test::WriteRunFiles(dir, RunControlFile{});
    dir.Write("run.ctl", text);
    ModellApplication application;
    std::vector<char*> argv = {program_.data(), controlFile_.data()};
    EXPECT_EQ(test::ErrorCodeOf([&] { application.init(log, 2, argv.data(), 1); }), error_code::kModuleNotAvailable)
        << c.section;
    EXPECT_NE(console.str().find(c.message), std::string::npos) << console.str();
    EXPECT_TRUE(console.str().ends_with("exceptions in ModellApplication::init() caught!\n")) << console.str();
  }
}

TEST_F(ModelRun, MeteorologicalVariablesAreNotAvailable) {
  RunControlFile control;
  control.meteo = "[meteo_data_count]\n1\n[meteo_names]\ntemperature\n";
  EXPECT_EQ(test::ErrorCodeOf([&] { Init(control); }), error_code::kModuleNotAvailable);
  EXPECT_NE(Console().find("meteointerpol temperature: not available in this version\n"), std::string::npos)
      << Console();
}

TEST_F(ModelRun, WithoutAControlFileTheUsageEndsTheRun) {
  std::vector<char*> argv = {program_.data()};
  EXPECT_EQ(test::ErrorCodeOf([&] { application_.init(log_, 1, argv.data(), 1); }), error_code::kUsage);
  EXPECT_NE(Console().find("\nusage: tavrinrx<32|64> <1.cntrl-file>"), std::string::npos);
}

}  // namespace
}  // namespace tavrin
