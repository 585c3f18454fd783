// Model runs that follow the model clock: the length of its steps handed
// to the land-use update, a clock whose data end before the end date, the
// daily line of the land-use update, and the period outputs of spin-up
// repetitions.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "application/modell_application.h"
#include "support/model_run_directory.h"
#include "support/model_run_files.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

namespace tavrin {
namespace {

using test::Count;
using test::RunControlFile;

// A configuration object that notes the step length of every land-use update.
class RecordingConfiguration : public defaultini {
 public:
  RecordingConfiguration(DiagnosticLog* log, const std::string& controlFileName, StatisticsTable& statistics,
                         GridRegistry& registry, std::vector<int>& minutes)
      : defaultini(log, controlFileName, &statistics, ModellApplication::kStatisticsCapacity,
                   ModellApplication::kModelVariant, registry),
        minutes_(minutes) {}

  void UpdateLanduseParameters(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                               int timeStepMinutes) override {
    minutes_.push_back(timeStepMinutes);
    defaultini::UpdateLanduseParameters(hour, day, month, year, timeStepMinutes);
  }

 private:
  std::vector<int>& minutes_;
};

class RecordingApplication : public ModellApplication {
 public:
  std::vector<int> minutes;

 protected:
  std::unique_ptr<defaultini> CreateConfiguration(const std::string& controlFileName, StatisticsTable& statistics,
                                                  GridRegistry& registry) override {
    return std::make_unique<RecordingConfiguration>(Log(), controlFileName, statistics, registry, minutes);
  }
};

// Records of two stations, both holding the number k of the record (0, 1,
// ...), from 28.1.2001 at the given hours; `days` days, `perDay` records a
// day, optionally closed by the end record 0 0 0.
std::string Stations(int days, int perDay, bool endRecord = false) {
  std::string text =
      "two stations\nYY MM DD HH 500 900\nYY MM DD HH 1000 1400\nYY MM DD HH 2000 2300\nYY MM DD HH a b\n";
  int k = 0;
  for (int d = 0; d < days; ++d) {
    const int day = 28 + d;
    const int month = day > 31 ? 2 : 1;
    for (int r = 0; r < perDay; ++r, ++k) {
      text += "2001 " + std::to_string(month) + " " + std::to_string(month == 2 ? day - 31 : day) + " " +
              std::to_string(r * 24 / perDay) + " " + std::to_string(k) + " " + std::to_string(k) + "\n";
    }
  }
  if (endRecord) text += "0 0 0 0 0 0\n";
  return text;
}

// Nearest-station interpolation of a variable from t.dat, its result grid
// written with the write code.
std::string Section(const std::string& variable, int writeCode) {
  return "[" + variable + "]\n4 nearest station\nt.dat\nnone\n" + variable + ".grd\n" + std::to_string(writeCode) +
         "\n1.0\n" + variable + ".stat 2001\n999\n2.0\n0.5\n1000\n0\n1.0\n-60\n-60\n60\n60\n0\n";
}

// The period runs from 30.1.2001 0 h to 10.2.2001 0 h (RunControlFile).
RunControlFile TemperatureRun(const std::string& minToIntEnd = "1440") {
  RunControlFile control;
  control.meteo = "[meteo_data_count]\n1\n[meteo_names]\ntemperature\n";
  control.extra = Section("temperature", 0);
  control.minToIntEnd = minToIntEnd;
  return control;
}

class ClockRun {
 public:
  ClockRun(const RunControlFile& control, const std::string& stations) {
    test::WriteRunFiles(run_.Dir(), control);
    run_.Dir().Write("t.dat", stations);
    run_.Dir().Write("values.asc", test::ReadFile("dem.asc"));
  }
  ClockRun(const std::string& controlText, const std::string& stations) : ClockRun(RunControlFile(), stations) {
    run_.Dir().Write("run.ctl", controlText);
  }

  int Run() {
    run_.Init(application_);
    return test::RunAndClear(application_);
  }
  std::string Console() const { return run_.Console(); }
  const std::vector<int>& Minutes() const { return application_.minutes; }
  ModellApplication& Application() { return application_; }

 private:
  test::ModelRunDirectory run_;
  RecordingApplication application_;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The daily sums of the land-use update take the clock's step, whatever the
// modules' time steps say (here evapotranspiration, switched off, with a
// step of 60 or 1440 minutes; a switched-on module ends this version at
// initialisation).
TEST(ModelClockRun, TheLandUseUpdateTakesTheStepOfTheClock) {
  const struct {
    int perDay;
    const char* evapotranspirationStep;
    int steps;
    int minutes;
  } cases[] = {{1, "60", 12, 1440},
               {1, "1440", 12, 1440},
               {24, "1440", 11 * 24 + 1, 60},
               {24, "60", 11 * 24 + 1, 60},
               {4, "1440", 11 * 4 + 1, 360}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.perDay) + " records a day, evapotranspiration step " + c.evapotranspirationStep);
    const std::string text = Replaced(TemperatureRun("0").Text(), "1440 time interval for evapotranspiration",
                                      std::string(c.evapotranspirationStep) + " time interval for evapotranspiration");
    ClockRun run(text, Stations(19, c.perDay));
    ASSERT_EQ(run.Run(), 0) << run.Console();
    EXPECT_EQ(run.Minutes(), std::vector<int>(static_cast<std::size_t>(c.steps), c.minutes));
  }
}

// The last step of every day logs the day's line of the land-use update,
// also without a land-use grid.
TEST(ModelClockRun, TheDailyLineOfTheLandUseUpdateWithoutLandUse) {
  ClockRun endOfDay(TemperatureRun("1440"), Stations(19, 1));
  ASSERT_EQ(endOfDay.Run(), 0);
  EXPECT_EQ(Count(endOfDay.Console(), "\n   actual parameters "), 12) << endOfDay.Console();
  EXPECT_NE(endOfDay.Console().find("\n   actual parameters 31.1.2001 0. h\n"), std::string::npos);
  // Records dated at the start of their day: no step ends a day.
  ClockRun startOfDay(TemperatureRun("0"), Stations(19, 1));
  ASSERT_EQ(startOfDay.Run(), 0);
  EXPECT_EQ(Count(startOfDay.Console(), "actual parameters"), 0);
}

// Station data that end before the end date: the last record's step is the
// last step of the run, with every output due at the end; a spin-up
// repeats the shortened period.
TEST(ModelClockRun, DataThatEndBeforeTheEndDateEndTheRunWithItsOutputs) {
  const struct {
    const char* what;
    std::string stations;
    int repetitions;
  } cases[] = {
      {"end of the file", Stations(9, 1), 1},
      {"end record", Stations(9, 1, true), 1},
      {"spin-up", Stations(9, 1), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunControlFile control = TemperatureRun();
    control.extra = Section("temperature", 13);  // the grid every step, its run sum at the end
    control.standardGrids =
        "[standard_grids]\n1\nvalues.asc values fillcode = 0 writecode = 3 outname = values_end.asc "
        "statfile = values.stat statcode = 2001\n";
    if (c.repetitions > 1) control.spinUp = RunControlFile::SpinUpSection(1, c.repetitions);
    ClockRun run(control, c.stations);
    ASSERT_EQ(run.Run(), 0) << run.Console();
    const std::string console = run.Console();
    EXPECT_EQ(Count(console,
                    "\nthe data of temperature end with the record of 5.2.2001 0. h, before the end of the "
                    "model time; the run ends with this step\n"),
              1)
        << console;
    // 30.1. to 5.2.: seven steps per repetition.
    EXPECT_EQ(Count(test::ReadFile("values.stat"), "\n2001\t"), 7 * c.repetitions);
    EXPECT_TRUE(test::ReadFile("values_end.asc").starts_with("ncols"));
    // The record numbers 2 to 8 of the period, summed over one repetition.
    const std::string sum = test::ReadFile("temperature.sum");
    ASSERT_TRUE(sum.starts_with("ncols")) << console;
    EXPECT_NE(sum.find("\n35\t35\t"), std::string::npos) << sum;
    EXPECT_EQ(run.Application().CurrentDate(), (ModelDate{0, 5, 2, 2001}));
  }
  // Data up to the end date end the run without a warning.
  ClockRun full(TemperatureRun(), Stations(19, 1));
  ASSERT_EQ(full.Run(), 0);
  EXPECT_EQ(Count(full.Console(), "the data of temperature end"), 0);
}

// Every spin-up repetition writes what one run of the period writes: the
// run sum and extremes of the temperature, the daily means of a second
// variable from the same records, the run, month and day sums of a
// constant grid (the month of February stays open at the end of the run).
TEST(ModelClockRun, SpinUpRepetitionsWriteWhatOneRunWrites) {
  const std::vector<std::string> files = {"temperature.sum",     "temperature.min",        "temperature.max",
                                          "values.sum",          "month_values_0101.sum",  "day_values_0101.30s",
                                          "day_values_0102.10s", "precipitation_0101.30m", "precipitation_0102.10m"};
  auto run = [&](int repetitions) {
    RunControlFile control = TemperatureRun();
    control.meteo = "[meteo_data_count]\n2\n[meteo_names]\ntemperature\nprecipitation\n";
    control.extra = Section("temperature", 310) + Section("precipitation", 80);
    control.standardGrids =
        "[standard_grids]\n3\nvalues.asc values fillcode = 0 writecode = 10 outname = values.asc\n"
        "values.asc month_values fillcode = 0 writecode = 30 outname = month_values.asc\n"
        "values.asc day_values fillcode = 0 writecode = 40 outname = day_values.asc\n";
    control.spinUp = RunControlFile::SpinUpSection(1, repetitions);
    ClockRun clockRun(control, Stations(19, 1));
    EXPECT_EQ(clockRun.Run(), 0) << clockRun.Console();
    std::vector<std::string> texts;
    for (const std::string& file : files) texts.push_back(test::ReadFile(file));
    return texts;
  };
  const std::vector<std::string> once = run(1);
  // Hand values of one run: the records 2 to 13 (30.1. to 10.2.), the
  // constant grid 100 m per column from 100 m.
  auto holds = [&](std::size_t file, const std::string& row) {
    EXPECT_NE(once[file].find(row), std::string::npos) << files[file] << ":\n" << once[file];
  };
  holds(0, "\n90\t90\t90\t90\t");
  holds(1, "\n2\t2\t2\t2\t");
  holds(2, "\n13\t13\t13\t13\t");
  holds(3, "\n1200\t2400\t3600\t4800\t");
  holds(4, "\n200\t400\t600\t800\t");
  holds(5, "\n100\t200\t300\t400\t");
  holds(6, "\n100\t200\t300\t400\t");
  holds(7, "\n2\t2\t2\t2\t");
  holds(8, "\n13\t13\t13\t13\t");
  const std::vector<std::string> thrice = run(3);
  for (std::size_t f = 0; f < files.size(); ++f) EXPECT_EQ(thrice[f], once[f]) << files[f];
}

}  // namespace
}  // namespace tavrin
