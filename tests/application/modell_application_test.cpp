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
#include "support/model_run_directory.h"
#include "support/model_run_files.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

namespace tavrin {
namespace {

using test::RunControlFile;

using test::Count;

// One grid with a statistics file (one row per step, its date written as
// four -9999 in a run without meteorological variables) and an output at
// the end of the run.
RunControlFile WithValuesGrid() {
  RunControlFile control;
  control.standardGrids =
      "[standard_grids]\n1\nvalues.asc values fillcode = 0 writecode = 3 outname = values_end.asc "
      "statfile = values.stat statcode = 2001\n";
  return control;
}

int StepsInStatistics() { return Count(test::ReadFile("values.stat"), "-9999") / 4; }

// One model run in a directory of its own, with its console and the menu
// input given.
class OneRun {
 public:
  explicit OneRun(const RunControlFile& control, const std::string& menuInput = "") : menuInput_(menuInput) {
    test::WriteRunFiles(run_.Dir(), control);
    run_.Dir().Write("values.asc", test::ReadFile("dem.asc"));
    application_.SetConsoleInput(menuInput_);
  }

  void Init() { run_.Init(application_); }
  int InitError() {
    return test::ErrorCodeOf([&] { Init(); });
  }
  int RunAndClear() { return test::RunAndClear(application_); }

  ModellApplication& Application() { return application_; }
  const test::TempDir& Dir() const { return run_.Dir(); }
  std::string Console() const { return run_.Console(); }

 private:
  test::ModelRunDirectory run_;
  std::istringstream menuInput_;
  ModellApplication application_;
};

TEST(ModelRun, BuildsStepsAndReleasesInTheFixedOrder) {
  OneRun run(WithValuesGrid());
  run.Init();
  EXPECT_EQ(run.RunAndClear(), 0);

  const std::string console = run.Console();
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
      "write values.stat",
      "deleting module routing_model\n",
      "deleting module unsatzon_model\n",
      "deleting module SiltingUpModel\n",
      "deleting module SurfaceRoutingModel\n",
      "deleting module interception_model\n",
      "deleting module irrigation\n",
      "deleting module snow_model\n",
      "deleting module evapotranspiration\n",
      "deleting module radiation_correction\n",
      "deleting module RegionalSuperposition\n",
      "deleting module precipitation_correction\n",
      "deleting module groundwater_flow\n",
      "deleting module tracer_ini\n",
      "deleting module special_output\n",
      "deleting module defaults\n",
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
  EXPECT_EQ(run.Application().CurrentDate().year, -9999);
  EXPECT_EQ(StepsInStatistics(), 1);
  // The configured end of the period is never reached by that date.
  EXPECT_EQ(test::ReadFile("values_end.asc"), "");
}

TEST(ModelRun, SpinUpRepeatsThePeriod) {
  const struct {
    int spinUpSwitch;
    int repeatCount;
    int steps;
  } cases[] = {{1, 3, 3}, {2, 3, 1}, {1, 0, 0}, {1, 1, 1}};
  for (const auto& c : cases) {
    RunControlFile control = WithValuesGrid();
    control.spinUp = RunControlFile::SpinUpSection(c.spinUpSwitch, c.repeatCount);
    OneRun run(control);
    run.Init();
    EXPECT_EQ(run.RunAndClear(), 0);

    const std::string text = run.Console();
    const std::string where = std::to_string(c.spinUpSwitch) + " " + std::to_string(c.repeatCount);
    EXPECT_EQ(Count(text, "SpinUp reached end of defined time range"), c.steps > 0 ? c.steps - 1 : 0) << where;
    EXPECT_EQ(StepsInStatistics(), c.steps) << where;
    if (c.steps == 3) {
      EXPECT_NE(text.find("SpinUp reached end of defined time range for run #1, resetting inputs and starting again "
                          "now (repetition 2 of 3)\n"),
                std::string::npos)
          << text;
      EXPECT_NE(text.find("for run #2, resetting inputs and starting again now (repetition 3 of 3)\n"),
                std::string::npos);
    }
  }
}

// The answers of the Ctrl-C menu, pressed before the first step. Answer 1
// ends the run at the current step, whose date becomes the end of the run
// for every module, so the output due at the end is written; in a spin-up
// run it ends the whole run too, with no further repetition. Answer 3 and
// every other answer go on.
TEST(ModelRun, CtrlCAnswers) {
  const struct {
    const char* input;
    int repeatCount;  // 0: no spin-up
    int result;
    int steps;
    bool endOutput;
  } cases[] = {
      {"1\n", 0, 99, 1, true}, {"1\n", 3, 99, 1, true}, {"0\n", 0, 0, 1, false}, {"x\n", 0, 0, 1, false},
      {"7\n", 0, 0, 1, false}, {"", 0, 0, 1, false},   {"3\n", 0, 0, 1, false},
  };
  for (const auto& c : cases) {
    RunControlFile control = WithValuesGrid();
    if (c.repeatCount > 0) control.spinUp = RunControlFile::SpinUpSection(1, c.repeatCount);
    OneRun run(control, c.input);
    run.Init();
    SetCtrlCState(ctrl_c::kPressed);
    const std::string where = std::string("answer '") + c.input + "' repetitions " + std::to_string(c.repeatCount);
    EXPECT_EQ(run.RunAndClear(), c.result) << where;
    EXPECT_EQ(Count(run.Console(), "choose one of the above options: "), 1) << where;
    EXPECT_EQ(StepsInStatistics(), c.steps) << where;
    EXPECT_EQ(test::ReadFile("values_end.asc").starts_with("ncols"), c.endOutput) << where;
  }
}

// A Ctrl-C that no step served stays the result of run: here the spin-up
// with no repetition runs no step at all.
TEST(ModelRun, AnUnservedCtrlCIsTheResultOfRun) {
  RunControlFile control = WithValuesGrid();
  control.spinUp = RunControlFile::SpinUpSection(1, 0);
  OneRun run(control, "1\n");
  run.Init();
  SetCtrlCState(ctrl_c::kPressed);
  EXPECT_EQ(run.RunAndClear(), ctrl_c::kPressed);
  EXPECT_EQ(Count(run.Console(), "choose one of the above options: "), 0);
  EXPECT_EQ(StepsInStatistics(), 0);
}

// Daily temperature records from 28.1. to 15.2.2001 at two stations, both
// with the number of the day since 28.1.
std::string TemperatureStations() {
  std::string text =
      "two stations\nYY MM DD HH 500 900\nYY MM DD HH 1000 1400\nYY MM DD HH 2000 2300\nYY MM DD HH a b\n";
  for (int k = 0; k < 19; ++k) {
    const int day = 28 + k;
    const int month = day > 31 ? 2 : 1;
    text += "2001 " + std::to_string(month) + " " + std::to_string(month == 2 ? day - 31 : day) + " 0 " +
            std::to_string(k) + " " + std::to_string(k) + "\n";
  }
  return text;
}

const char kTemperatureSection[] =
    "[temperature]\n4 nearest station\nt.dat\nnone\ntemperature.grd\n0\n1.0\ntemperature.stat 2001\n999\n2.0\n"
    "0.5\n1000\n0\n1.0\n-60\n-60\n60\n60\n0\n";

int Rows(const std::string& text, const std::string& start) {
  int rows = 0;
  for (std::size_t p = text.find("\n" + start); p != std::string::npos; p = text.find("\n" + start, p + 1)) ++rows;
  return rows;
}

TEST(ModelRun, TheFirstInterpolatorIsTheClockOfTheRun) {
  for (int repetitions : {1, 2}) {
    RunControlFile control;
    control.meteo = "[meteo_data_count]\n1\n[meteo_names]\ntemperature\n";
    control.spinUp = RunControlFile::SpinUpSection(1, repetitions);
    control.extra = kTemperatureSection;
    OneRun run(control);
    run.Dir().Write("t.dat", TemperatureStations());
    run.Init();
    EXPECT_EQ(run.RunAndClear(), 0);
    const std::string statistics = test::ReadFile("temperature.stat");
    // 30.1. to 10.2.: twelve steps per repetition, the spin-up rewinding the station file.
    EXPECT_EQ(Rows(statistics, "2001\t"), 12 * repetitions) << statistics;
    EXPECT_EQ(Rows(statistics, "2001\t 1\t30\t 0\t2.000"), repetitions) << statistics;
    EXPECT_EQ(Rows(statistics, "2001\t 2\t10\t 0\t"), repetitions);
    EXPECT_EQ(run.Application().CurrentDate(), (ModelDate{0, 10, 2, 2001}));
  }
}

TEST(ModelRun, WithoutAControlFileTheUsageEndsTheRun) {
  test::TempDir dir;
  std::ostringstream console;
  DiagnosticLog log(dir.File("diag.xml"), 4, console);
  std::string program = "tavrinrx64";
  std::vector<char*> argv = {program.data()};
  ModellApplication application;
  EXPECT_EQ(test::ErrorCodeOf([&] { application.init(log, 1, argv.data(), 1); }), error_code::kUsage);
  EXPECT_NE(console.str().find("\nusage: tavrinrx<32|64> <1.cntrl-file>"), std::string::npos);
}

}  // namespace
}  // namespace tavrin
