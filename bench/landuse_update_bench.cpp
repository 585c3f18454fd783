// One simulated year of daily land-use parameter updates on a 1000 x 1000
// grid with two land-use layers; reports seconds per simulated day.
//
//     cmake --preset release && cmake --build --preset release
//     build/release/bench/landuse_update_bench

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_object.h"
#include "framework/calendar.h"
#include "framework/diagnostic_log.h"
#include "framework/model_object.h"
#include "tables/landuse_entry_builder.h"
#include "tables/landuse_parameter_grids.h"

namespace tavrin {
namespace {

// Times LanduseParameterGrids::Update over the days of one year, with fixed season dates or with
// dynamic phenology. Basin builds the input grids, registers them by name, fills a table of two
// land uses from Entry and passes all of it to Create through a LanduseGridSetup. SimulatedYear
// then calls Update once per day in calendar order, on a Basin of its own for each run.
constexpr int kSide = 1000;
constexpr int kYear = 2001;
constexpr int kDaysOfYear = 365;

using bench::BenchObject;

LanduseTableEntry Entry(LanduseMethod method, const std::vector<int>& days, const std::vector<double>& values) {
  LanduseTableEntry e = test::FixpointEntry(method, days, values, 0.01);
  // One element more than there are fixpoints, as positions count from 1: six days give seven
  // thresholds.
  e.ForcingThreshold.assign(days.size() + 1, -1.0);
  e.StartVegetationPeriodForBalance = 2;
  e.StopVegetationPeriodForBalance = 4;
  return e;
}

// Grass and forest with six fixpoints each; with dynamic phenology the
// grass starts its season by forcing ("DynamicPhenology_1").
struct Basin {
  // The order matters: the directory must exist before the log opens its file, the object must
  // exist before it can allocate the grids, and grids, table and spans must be filled before
  // Create receives pointers to them.
  explicit Basin(bool dynamic)
      : directory(std::filesystem::temp_directory_path() / "tavrin-landuse-bench"),
        log((std::filesystem::create_directories(directory), (directory / "diag.xml").string()), 0, console),
        object(log, registry, kSide, false, directory.string()) {
    for (Matrix* m : {&zone, &elevation, &albedo, &landuse, &layer1, &layer2, &temperature})
      *m = object.matrix(1, kSide, 1, kSide);
    for (int i = 1; i <= kSide; ++i) {
      for (int j = 1; j <= kSide; ++j) {
        // Integer division makes blocks of 100 x 100 cells with a common code: cell (250,730) gets
        // 1 + 2 * 10 + 7 = 28.
        zone[i][j] = 1 + (i / 100) * 10 + j / 100;
        elevation[i][j] = 300.0 + i + j;
        layer1[i][j] = 1 + (i + j) % 2;
        // A fifth of the cells has no second layer, marked with the nodata value of BenchObject:
        // in cell (1,3), 7 + 3 = 10 is divisible by 5.
        layer2[i][j] = (i * 7 + j) % 5 == 0 ? -9999.0 : 2;
        temperature[i][j] = 8.0;
      }
    }
    // The grids take records 1 to 7 in the order of this list.
    int index = 1;
    for (auto [name, grid] : std::vector<std::pair<const char*, Matrix*>>{{"zone", &zone},
                                                                          {"dem", &elevation},
                                                                          {"albedo", &albedo},
                                                                          {"landuse", &landuse},
                                                                          {"landuse1", &layer1},
                                                                          {"landuse2", &layer2},
                                                                          {"temperature", &temperature}})
      object.RegisterGrid(index++, name, grid, nullptr, 0, name, 0);
    table.resize(3);
    table[0].code = 2;
    table[1] = Entry(dynamic ? LanduseMethod::kDynamicPhenology1 : LanduseMethod::kVariableDayCount,
                     {60, dynamic ? -1 : 100, 30, 220, 280, 330}, {0.5, 1.0, 3.0, 4.0, 2.0, 0.5});
    if (dynamic) {
      // Refers to the second fixpoint, whose day was given as -1 above instead of the fixed 100.
      table[1].DynamicFixpoint = 2;
      table[1].TStart = -1;
      table[1].maxStartJDforDP1 = 400;
      table[1].DP1_t1_dorm = 30;
      table[1].FStar = 300;
      table[1].JDReset_TStart = 330;
    }
    table[2] = Entry(LanduseMethod::kVariableDayCount, {40, 90, 140, 240, 300, 340}, {4.0, 5.0, 6.0, 6.0, 5.0, 4.0});
    // Position 0 is the plain land-use grid and the layers follow from 1, so layerCount below is 2
    // although the vector holds three pointers.
    layers = {&landuse, &layer1, &layer2};
    spans.assign(kSide + 1, RowSpan{1, kSide});
    LanduseGridSetup s;
    s.owner = &object;
    s.registry = &registry;
    s.log = &log;
    s.table = &table;
    s.layers = &layers;
    s.layerCount = 2;
    s.nrows = s.ncols = kSide;
    s.zoneGrid = &zone;
    s.elevation = &elevation;
    s.rowSpans = &spans;
    s.startDate = ModelDate{0, 1, 1, kYear};
    s.timeStepEndShiftHours = 24.0;
    s.writeDoubleGrids = true;
    grids.Create(s);
  }
  ~Basin() { std::filesystem::remove_all(directory); }

  std::filesystem::path directory;
  std::ostringstream console;
  DiagnosticLog log;
  GridRegistry registry;
  BenchObject object;
  Matrix zone, elevation, albedo, landuse, layer1, layer2, temperature;
  LanduseTable table;
  std::vector<Matrix*> layers;
  std::vector<RowSpan> spans;
  // Declared last, so it is destroyed before the grids, table and registry that its set-up points
  // to.
  LanduseParameterGrids grids;
};

void SimulatedYear(benchmark::State& state) {
  // Built anew for every run, so that the year starts from the state of 1 January and not from
  // what an earlier run left.
  Basin basin(state.range(0) != 0);
  const calendar::MonthLengths lengths = calendar::MonthLengthsOf(kYear);
  for (auto _ : state) {
    for (int d = 1; d <= kDaysOfYear; ++d) {
      // Turns the running day into day and month, for example day 32 into 1 February. kDaysOfYear
      // has to match kYear; a leap year would need 366.
      const calendar::MonthDay date = calendar::DateOfDayOfYear(d, lengths);
      basin.grids.Update(0, date.day, date.month, kYear, 1440);
    }
    benchmark::DoNotOptimize(basin.grids.LayerGrid(LayerParameter::kLeafAreaIndex, 1));
  }
  // The rate alone would be days per second, and kInvert turns it round: a year taking 7.3 s
  // reports 7.3 / 365 = 0.02 s per day.
  state.counters["seconds_per_day"] =
      benchmark::Counter(kDaysOfYear, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// A single iteration, because a second one would go back to January on grids already carried
// through to December.
BENCHMARK(SimulatedYear)->ArgName("dynamic")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
