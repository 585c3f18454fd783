// The temperature pre-spin-up of a model run: the temperature interpolation
// alone steps through the period, the unsaturated zone accumulates its
// degree days at every step and then sets the soil temperatures, and the
// run proper starts again at the beginning of the period.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "application/modell_application.h"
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

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// What the unsaturated zone was asked to do, in order, with the value of
// the temperature grid at cell (1, 1) at that moment.
struct SoilCall {
  enum Kind { kDegreeDays, kSetTemperatures, kRunStep } kind;
  ModelDate date;
  double temperature;
};

// An unsaturated zone with heat transfer as far as the application sees
// it: it records its calls instead of computing.
class RecordingUnsaturatedZone : public unsatzonmodellklasse {
 public:
  RecordingUnsaturatedZone(DiagnosticLog* log, StatisticsTable& statistics, const SubModelSettings& settings,
                           const IrrigationTable* irrigation, int subSteps, std::vector<SoilCall>& calls)
      : unsatzonmodellklasse(log, statistics, ModellApplication::kStatisticsCapacity, settings, irrigation, subSteps),
        calls_(calls) {}

  void FreezingDegreeDaysStep(const ModelDate& date) override { Record(SoilCall::kDegreeDays, date); }
  void InitSoilTemperatureFromSpinUp() override { Record(SoilCall::kSetTemperatures, ModelDate{}); }
  void BeginTimeStep(const ModelDate& date) override { Record(SoilCall::kRunStep, date); }

 private:
  void Record(SoilCall::Kind kind, const ModelDate& date) {
    const int index = FindGrid("temperature");
    const double value = index == 0 ? -1e9 : (*(*gridRegistry_)[index].grid)[1][1];
    calls_.push_back({kind, date, value});
  }

  std::vector<SoilCall>& calls_;
};

class ApplicationWithRecordingSoil : public ModellApplication {
 public:
  explicit ApplicationWithRecordingSoil(std::vector<SoilCall>& calls) : calls_(calls) {}

 protected:
  std::unique_ptr<unsatzonmodellklasse> CreateUnsaturatedZone(StatisticsTable& statistics,
                                                              const SubModelSettings& settings,
                                                              const IrrigationTable* irrigation,
                                                              int subSteps) override {
    return std::make_unique<RecordingUnsaturatedZone>(Log(), statistics, settings, irrigation, subSteps, calls_);
  }

 private:
  std::vector<SoilCall>& calls_;
};

// [SpinUp] with the pre-spin-up and one run through the period.
std::string PreSpinUpSection(int spinUpSwitch = 1, int preSpinUp = 1) {
  return "[SpinUp]\n" + std::to_string(spinUpSwitch) + " SpinUp\n" + std::to_string(preSpinUp) +
         " doTemperaturePreSpinUp\n1 repeatCnt\n1 numGrids\nelevation_model 1000 linear\n";
}

// Nearest-station interpolation of one variable from hourly.dat.
std::string InterpolationSection(const std::string& variable) {
  return "[" + variable + "]\n4 nearest station\nhourly.dat\nnone\n" + variable + ".grd\n0\n1.0\n" + variable +
         ".stat 2001\n999\n2.0\n0.5\n1000\n0\n1.0\n-60\n-60\n60\n60\n0\n";
}

// Elevation regression of the temperature from regression.dat, without
// inversions in reach of the stations, so that one line holds.
const char kRegressionSection[] =
    "[temperature]\n10 elevation regression\nregression.dat\n2000 3000 50 0 0 inversions\ntemperature.grd\n0\n1.0\n"
    "temperature.stat 2001\n999\n2.0\n0.3\n150\n0\n1.0\n-2000\n-2000\n2000\n2000\n0\n";

// Hourly records of two stations from 1.2.2001, hours firstHour to
// firstHour + 23 of each day, for four days; both stations hold the
// number of the record.
std::string HourlyStations(int firstHour) {
  std::string text =
      "two stations\nYY MM DD HH 500 900\nYY MM DD HH 1000 1400\nYY MM DD HH 2000 2300\nYY MM DD HH a b\n";
  int k = 0;
  for (int day = 1; day <= 4; ++day) {
    for (int hour = firstHour; hour < firstHour + 24; ++hour, ++k) {
      text += "2001 2 " + std::to_string(day) + " " + std::to_string(hour) + " " + std::to_string(k) + " " +
              std::to_string(k) + "\n";
    }
  }
  return text;
}

// Hourly records as HourlyStations, of four stations at 400, 800, 1200
// and 1600 m on one line in elevation: the number k of the record at 400 m,
// falling by 0.005 per metre.
std::string HourlyStationsInElevation() {
  std::string text =
      "four stations\nYY MM DD HH 400 800 1200 1600\nYY MM DD HH 1000 1200 1000 1200\n"
      "YY MM DD HH 2000 2000 2200 2200\nYY MM DD HH a b c d\n";
  for (int k = 0; k < 4 * 24; ++k) {
    text += "2001 2 " + std::to_string(1 + k / 24) + " " + std::to_string(k % 24);
    for (int station = 0; station < 4; ++station) text += " " + std::to_string(k - 2 * station);
    text += "\n";
  }
  return text;
}

// A run of two days of hourly data, 1.2.2001 to 2.2.2001, with the shift
// from the hour of a record to the end of its step given.
struct HourlyRun {
  int minToIntEnd;
  int firstHour;  // of the records of each day
  std::string meteoNames = "temperature\nprecipitation\n";
  std::string spinUp = PreSpinUpSection();
  bool regression = false;  // the temperature by elevation regression (records from hour 0)

  RunControlFile Control() const {
    RunControlFile control;
    control.meteo = "[meteo_data_count]\n" + std::to_string(Count(meteoNames, "\n")) + "\n[meteo_names]\n" + meteoNames;
    control.spinUp = spinUp;
    control.extra = (regression ? std::string(kRegressionSection) : InterpolationSection("temperature")) +
                    InterpolationSection("precipitation");
    return control;
  }
  std::string Text() const {
    const int lastHour = firstHour + 23;
    std::string text = Replaced(Control().Text(), "0 min_to_int_end", std::to_string(minToIntEnd) + " min_to_int_end");
    return Replaced(
        text, "[model_time]\n0\n30\n1\n2001\n0\n10\n2\n2001\n",
        "[model_time]\n" + std::to_string(firstHour) + "\n1\n2\n2001\n" + std::to_string(lastHour) + "\n2\n2\n2001\n");
  }
};

void WriteHourlyRun(const test::TempDir& dir, const HourlyRun& run) {
  test::WriteRunFiles(dir, run.Control());
  dir.Write("run.ctl", run.Text());
  dir.Write("hourly.dat", HourlyStations(run.firstHour));
  if (run.regression) dir.Write("regression.dat", HourlyStationsInElevation());
}

// One model run in a directory of its own with the recording soil and the
// input of the Ctrl-C menu.
class PreSpinUpRun {
 public:
  explicit PreSpinUpRun(const HourlyRun& run, const std::string& menuInput = "")
      : menuInput_(menuInput), application_(calls_) {
    WriteHourlyRun(run_.Dir(), run);
    application_.SetConsoleInput(menuInput_);
  }

  void Init() { run_.Init(application_); }
  int RunAndClear() { return test::RunAndClear(application_); }

  std::string Console() const { return run_.Console(); }
  const std::vector<SoilCall>& Calls() const { return calls_; }
  std::vector<SoilCall> Calls(SoilCall::Kind kind) const {
    std::vector<SoilCall> selected;
    for (const SoilCall& call : calls_) {
      if (call.kind == kind) selected.push_back(call);
    }
    return selected;
  }
  ModellApplication& Application() { return application_; }

 private:
  test::ModelRunDirectory run_;
  std::istringstream menuInput_;
  std::vector<SoilCall> calls_;
  ApplicationWithRecordingSoil application_;
};

// The rows of a statistics file dated in February 2001.
int StatisticsRows(const std::string& file) { return Count(test::ReadFile(file), "\n2001\t 2\t"); }

ModelDate HourOfRun(int firstHour, int step) { return ModelDate{firstHour + step % 24, 1 + step / 24, 2, 2001}; }

// The daily line marks the last step of every day: hour 23 when the step
// ends an hour after the record, hour 24 when the records are dated at the
// end of their step.
TEST(PreSpinUp, StepsTheTemperatureThroughThePeriodThenRunsItFromTheStart) {
  const struct {
    int minToIntEnd;
    int firstHour;
    const char* firstDay;
    const char* secondDay;
  } cases[] = {
      {60, 0, "temperature pre-SpinUp 1.2.2001 23. h \n", "temperature pre-SpinUp 2.2.2001 23. h \n"},
      {0, 1, "temperature pre-SpinUp 1.2.2001 24. h \n", "temperature pre-SpinUp 2.2.2001 24. h \n"},
  };
  constexpr int kSteps = 48;
  for (const auto& c : cases) {
    SCOPED_TRACE("min_to_int_end " + std::to_string(c.minToIntEnd));
    PreSpinUpRun run(HourlyRun{c.minToIntEnd, c.firstHour});
    run.Init();
    EXPECT_EQ(run.RunAndClear(), 0);

    const std::string console = run.Console();
    EXPECT_EQ(Count(console, "temperature pre-SpinUp "), 2) << console;
    const std::size_t firstDay = console.find(c.firstDay);
    const std::size_t secondDay = console.find(c.secondDay);
    const std::size_t end =
        console.find("pre-SpinUp reached end of defined time range. Soil-temperatures are going to be set now.\n");
    ASSERT_NE(firstDay, std::string::npos) << console;
    ASSERT_NE(secondDay, std::string::npos) << console;
    ASSERT_NE(end, std::string::npos) << console;
    EXPECT_LT(firstDay, secondDay);
    EXPECT_LT(secondDay, end);

    // Every record once to the degree days, its temperature interpolated
    // before; then the soil temperatures; then the run from the first record.
    const std::vector<SoilCall>& calls = run.Calls();
    ASSERT_EQ(calls.size(), 2u * kSteps + 1u);
    for (int k = 0; k < kSteps; ++k) {
      const SoilCall& degreeDays = calls[static_cast<std::size_t>(k)];
      EXPECT_EQ(degreeDays.kind, SoilCall::kDegreeDays) << k;
      EXPECT_EQ(degreeDays.date, HourOfRun(c.firstHour, k)) << k;
      EXPECT_EQ(degreeDays.temperature, k) << k;
    }
    EXPECT_EQ(calls[kSteps].kind, SoilCall::kSetTemperatures);
    for (int k = 0; k < kSteps; ++k) {
      const SoilCall& step = calls[static_cast<std::size_t>(kSteps + 1 + k)];
      EXPECT_EQ(step.kind, SoilCall::kRunStep) << k;
      EXPECT_EQ(step.date, HourOfRun(c.firstHour, k)) << k;
      EXPECT_EQ(step.temperature, k) << k;
    }
    EXPECT_EQ(run.Application().CurrentDate(), HourOfRun(c.firstHour, kSteps - 1));
    EXPECT_EQ(run.Application().EndFlag(), 1);

    // Only the temperature interpolation is stepped twice through the period.
    EXPECT_EQ(StatisticsRows("temperature.stat"), 2 * kSteps);
    EXPECT_EQ(StatisticsRows("precipitation.stat"), kSteps);
  }
}

// The regression of the temperature is fitted to the records of every
// pre-spin-up step: cell (1, 1) lies at 100 m, 300 m below the lowest
// station, so it takes k + 0.005 * 300 from record k.
TEST(PreSpinUp, FitsTheElevationRegressionToEveryRecord) {
  HourlyRun hourly{60, 0};
  hourly.regression = true;
  PreSpinUpRun run(hourly);
  run.Init();
  EXPECT_EQ(run.RunAndClear(), 0);
  const std::vector<SoilCall> degreeDays = run.Calls(SoilCall::kDegreeDays);
  ASSERT_EQ(degreeDays.size(), 48u);
  for (std::size_t k = 0; k < degreeDays.size(); ++k) {
    EXPECT_NEAR(degreeDays[k].temperature, static_cast<double>(k) + 1.5, 1e-9) << k;
  }
}

// The pre-spin-up needs both the SpinUp switch and its own switch positive.
TEST(PreSpinUp, RunsOnlyWhenBothSwitchesArePositive) {
  const struct {
    int spinUpSwitch;
    int preSpinUp;
    bool runs;
  } cases[] = {{1, 1, true}, {2, 1, true}, {1, 0, false}, {0, 1, false}, {1, -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("switches " + std::to_string(c.spinUpSwitch) + " " + std::to_string(c.preSpinUp));
    HourlyRun hourly{60, 0};
    hourly.spinUp = PreSpinUpSection(c.spinUpSwitch, c.preSpinUp);
    PreSpinUpRun run(hourly);
    run.Init();
    EXPECT_EQ(run.RunAndClear(), 0);
    EXPECT_EQ(run.Calls(SoilCall::kDegreeDays).size(), c.runs ? 48u : 0u);
    EXPECT_EQ(run.Calls(SoilCall::kSetTemperatures).size(), c.runs ? 1u : 0u);
    EXPECT_EQ(run.Calls(SoilCall::kRunStep).size(), 48u);
    EXPECT_EQ(Count(run.Console(), "pre-SpinUp"), c.runs ? 3 : 0);
  }
}

// A Ctrl-C before the first step is served by the pre-spin-up. Answer 1
// ends the period at the first record for every interpolator and module:
// one pre-spin-up step, then one step of the run proper, which clears the
// state again as every step does.
TEST(PreSpinUp, ServesTheCtrlCMenu) {
  const struct {
    const char* input;
    std::size_t steps;
  } cases[] = {{"0\n", 48}, {"3\n", 48}, {"1\n", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("answer ") + c.input);
    PreSpinUpRun run(HourlyRun{60, 0}, c.input);
    run.Init();
    SetCtrlCState(ctrl_c::kPressed);
    EXPECT_EQ(run.RunAndClear(), 0);
    EXPECT_EQ(Count(run.Console(), "choose one of the above options: "), 1);
    // The menu comes before the first record is interpolated.
    EXPECT_LT(run.Console().find("choose one of the above options: "), run.Console().find("pre-SpinUp reached end"));
    EXPECT_EQ(run.Calls(SoilCall::kDegreeDays).size(), c.steps);
    EXPECT_EQ(run.Calls(SoilCall::kSetTemperatures).size(), 1u);
    ASSERT_EQ(run.Calls(SoilCall::kRunStep).size(), c.steps);
    EXPECT_EQ(run.Calls(SoilCall::kRunStep).front().date, HourOfRun(0, 0));
  }
}

// The first meteorological variable must be the temperature: without any,
// or with another one first, the run ends with 1035 before any step.
TEST(PreSpinUp, NeedsTheTemperatureAsFirstVariable) {
  const char* const firstVariables[] = {"precipitation\ntemperature\n", ""};
  for (const char* names : firstVariables) {
    SCOPED_TRACE(names);
    HourlyRun hourly{60, 0, names};
    PreSpinUpRun run(hourly);
    run.Init();
    EXPECT_EQ(test::ErrorCodeOf([&] { run.Application().run(); }), error_code::kPreSpinUpNeedsTemperature);
    EXPECT_TRUE(run.Console().ends_with(
        "temperature interpolation not found. This is required for pre-SpinUp! (no regions should be used for "
        "pre-SpinUp)\nException in Modellapplication::run() caught!\n"))
        << run.Console();
    EXPECT_TRUE(run.Calls().empty());
  }
}

// The run's unsaturated zone has no [heat_transfer], which the degree days
// need: the first degree-day step ends the run.
TEST(PreSpinUp, WithoutHeatTransferTheFirstStepEndsTheRun) {
  test::ModelRunDirectory run;
  WriteHourlyRun(run.Dir(), HourlyRun{60, 0});
  ModellApplication application;
  run.Init(application);
  EXPECT_EQ(test::ErrorCodeOf([&] { application.run(); }), error_code::kHeatTransferRequired);
  EXPECT_TRUE(
      run.Console().ends_with("heat transfer model not active in unsatzon_model. This is required for "
                              "pre-SpinUp!\nException in Modellapplication::run() caught!\n"))
      << run.Console();
  EXPECT_EQ(application.CurrentDate(), HourOfRun(0, 0));
}

}  // namespace
}  // namespace tavrin
