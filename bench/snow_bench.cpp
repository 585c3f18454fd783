// The snow model's cell loop on a 1000 x 1000 grid with daily steps (a night
// and a day call per cell), land-use albedo included: method 1 (degree day)
// and method 5 in the cold case (air -15 to 0 deg C, snow on every cell),
// method 1 with half the cells snow-free in blocks of 100 x 100 (their
// albedo from the land-use table), and method 1 beside a dynamic glacier
// (Glacier-Method 12, half of every cell glacierized, firn on every cell), on
// 1 and 8 threads; the step of the evaluation day of a glacier of 10^4 cells
// with its annual update; the counter `cells_per_second` is cells per wall
// second. The slide pass (one thread, cells in elevation order) on a
// random-elevation field and on a smooth valley: counter `ns_per_cell`.
// Before timing, the grids of 1 and 8 threads are compared; the program
// exits with status 1 when they differ.
//
//     cmake --preset release && cmake --build --preset release
//     build/release/bench/snow_bench

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_object.h"
#include "framework/diagnostic_log.h"
#include "framework/grid_registry.h"
#include "framework/statistics_table.h"
#include "framework/zone_table.h"
#include "surface/elevation_order.h"
#include "surface/snow_model.h"
#include "surface/snow_slides.h"
#include "tables/landuse_entry_builder.h"

namespace tavrin {
namespace {

constexpr int kSide = 1000;
constexpr double kNodata = -9999.0;

std::string Section(int method) {
  std::ostringstream t;
  t << "[snow_model]\n1\n1440\n" << method << "\n1\n0\n0\n0.1\n0.5\n4\n1\n0.5\n0.01\n1\n3\n0.45\n0.9\n";
  t << "r\n0\nr 0\ns\n0\ns 0\nd\n0\nd 0\na\n0\na 0\nal 0\no\n0\no 0\nm\n0\nm 0\nso\n0\nl\n0\nst 0\nt\n0\n0\n";
  if (method > 4) t << "st.bin\n0\nst 0\nsu\n0\nsu 0\ni\n0\ni 0\nmo\n0\nmo 0\nde\n0\nde 0\n55\n1\n30\n0.01\n1\n1\n";
  return t.str();
}

const char kGlacierSection[] = R"(
[ice_firn]
12
6
4
3
2
0.0004
0.0008
0.0002
0.0005
10
20
5
0
0
0
fm
0
fm.txt 0
im
0
im.txt 0
qg.txt 0
qs.txt 0
0
3 0 0.1
30 9
28.5 1.375 3 2
fs
0
fs.txt 0
mb
0
mbo
0
mb1.txt 0
mb2.txt 0
1
sw.txt 0
gs
0
gl
0
gt
0
gm
0
gsu
0
gst
0
ge
0
)";

// With a glacier: Glacier-Method 12 on glacier 1 covering half of every
// cell, firn on every cell (3 levels of 150 mm at 1500 m), evaluation day
// 30 September.
// What the cells hold besides their snow.
enum class BenchCase { kSnowEverywhere, kSnowFreeBlocks, kGlacier };

struct Basin {
  explicit Basin(int method, BenchCase benchCase = BenchCase::kSnowEverywhere, int gridSide = kSide)
      : side(gridSide),
        snowFreeBlocks(benchCase == BenchCase::kSnowFreeBlocks),
        directory(std::filesystem::temp_directory_path() / "tavrin-snow-bench"),
        log((std::filesystem::create_directories(directory), (directory / "diag.xml").string()), 0, console),
        object(log, registry, side, false, directory.string()) {
    landuse.push_back(LanduseTableEntry{});
    landuse.push_back(test::FixpointEntry(LanduseMethod::kVariableDayCount, {100, 200, 300}, {0.2, 0.25, 0.2}));
    auto grid = [&](const std::string& name, double value) {
      Matrix& m = grids[name];
      m = object.matrix(1, side, 1, side);
      for (int i = 1; i <= side; ++i)
        for (int j = 1; j <= side; ++j) m[i][j] = value;
      const int index = registry.FirstFreeRecord();
      object.RegisterGrid(index, name, &m, nullptr, 0, name, 0);
      return &m;
    };
    grid("zones", 1.0);
    Matrix* elevation = grid("[elevation_model]", 0.0);
    grid("zonegrid_soilmodel", 1.0);
    for (const char* name : {"albedo", "temperature", "temperature_night", "precipitation", "wind_speed",
                             "slope_angle", "deposition_index", "cloudiness", "AspectCorrectedGlobalRadiation",
                             "snow_evaporation"})
      grid(name, 0.0);
    grid("landuse1", 1.0);
    if (benchCase == BenchCase::kGlacier) {
      grid("GlacierizedCells", 0.5);
      grid("GlacierCodes", 1.0);
      grid("global_radiation", 150.0);
    }
    grid("air_humidity", 0.7);
    for (int k = 1; k <= 4; ++k) grid("slidefraction" + std::to_string(k), 0.25);
    for (int i = 1; i <= side; ++i) {
      for (int j = 1; j <= side; ++j) {
        (*elevation)[i][j] = 1500.0 + 400.0 * std::sin(i / 80.0) * std::cos(j / 60.0);
        const double t = -15.0 + 15.0 * ((i * 7 + j * 13) % 100) / 100.0;
        grids["temperature"][i][j] = method == 1 ? t + 10.0 : t;
        grids["temperature_night"][i][j] = method == 1 ? t + 6.0 : t - 3.0;
        grids["precipitation"][i][j] = (i + j) % 5 == 0 ? 4.0 : 0.0;
        grids["wind_speed"][i][j] = 1.0 + (j % 4);
        grids["cloudiness"][i][j] = 0.1 * (i % 10);
        grids["AspectCorrectedGlobalRadiation"][i][j] = 1500.0;
      }
    }
    zones.zoneCount = 1;
    zones.largestCode = 1;
    zones.entries.resize(2);
    zones.entries[1].code = 1;
    zones.codeToPosition = {0, 1};
    zones.rowSpans.assign(side + 1, RowSpan{1, side});
    const std::string controlFile = (directory / "snow.ctl").string();
    std::ofstream(controlFile) << Section(method) << (benchCase == BenchCase::kGlacier ? kGlacierSection : "");
    settings.latitude = 47.0;
    settings.longitude = 11.0;
    settings.referenceMeridian = 15.0;
    settings.logInterval = 1;
    settings.ncols = settings.nrows = side;
    settings.cellsize = 25.0;
    settings.controlFileName = controlFile;
    settings.registry = &registry;
    settings.zones = &zones;
    settings.rowSpans = &zones.rowSpans;
    settings.landuseTable = &landuse;
    settings.endDate = ModelDate{24, 31, 12, 2001};
    settings.defaultOutputDirectory = directory.string() + "/";
    module = std::make_unique<schneemodellklasse>(&log, statistics, 200, settings);
    Refill();
  }
  ~Basin() {
    module->ReleaseMemory();
    std::filesystem::remove_all(directory);
  }
  // Snow on every cell (or on every other block), so that each step
  // computes the same amount.
  void Refill() {
    Matrix& solid = *module->GetSolidSnowStorage();
    for (int i = 1; i <= side; ++i)
      for (int j = 1; j <= side; ++j) solid[i][j] = snowFreeBlocks && (i / 100 + j / 100) % 2 == 1 ? 0.0 : 200.0;
  }
  void Step() { module->RunTimeStep(ModelDate{24, 10, 2, 2001}); }
  void EvaluationDayStep() { module->RunTimeStep(ModelDate{24, 30, 9, 2001}); }

  int side;
  bool snowFreeBlocks;
  std::filesystem::path directory;
  std::ostringstream console;
  DiagnosticLog log;
  GridRegistry registry;
  bench::BenchObject object;
  std::map<std::string, Matrix> grids;
  LanduseTable landuse;
  ZoneTable zones;
  SubModelSettings settings;
  StatisticsTable statistics;
  std::unique_ptr<schneemodellklasse> module;
};

void CellLoop(benchmark::State& state, int method, BenchCase benchCase = BenchCase::kSnowEverywhere) {
  omp_set_num_threads(static_cast<int>(state.range(0)));
  Basin basin(method, benchCase);
  for (auto _ : state) {
    state.PauseTiming();
    basin.Refill();
    state.ResumeTiming();
    basin.Step();
  }
  state.counters["cells_per_second"] =
      benchmark::Counter(static_cast<double>(kSide) * kSide, benchmark::Counter::kIsIterationInvariantRate);
}
void DegreeDayCellLoop(benchmark::State& state) { CellLoop(state, 1); }
void EnergyBalanceColdCellLoop(benchmark::State& state) { CellLoop(state, 5); }
void DegreeDayHalfSnowFreeCellLoop(benchmark::State& state) { CellLoop(state, 1, BenchCase::kSnowFreeBlocks); }

// Degree-day snow beside a dynamic glacier of Glacier-Method 12 on every cell.
void GlacierCellLoop(benchmark::State& state) { CellLoop(state, 1, BenchCase::kGlacier); }
BENCHMARK(GlacierCellLoop)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The step of the evaluation day of a glacier of 100 x 100 cells: its cell
// loop, the shift of the firn and the annual update of the glacier's extent.
void AnnualGlacierUpdate(benchmark::State& state) {
  omp_set_num_threads(1);
  for (auto _ : state) {
    state.PauseTiming();
    auto basin = std::make_unique<Basin>(1, BenchCase::kGlacier, 100);
    basin->Step();
    state.ResumeTiming();
    basin->EvaluationDayStep();
    state.PauseTiming();
    basin.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(AnnualGlacierUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(DegreeDayCellLoop)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EnergyBalanceColdCellLoop)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DegreeDayHalfSnowFreeCellLoop)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

struct SlideField {
  // steepEvery: one cell in that many is steep enough to slide (1: all of
  // them); the bench basin's steep snowy cells are about one in a hundred.
  SlideField(bool random, int steepEvery) {
    for (Matrix* m : {&zones, &slope, &maxDeposition, &total, &solid, &liquid, &input, &mobile, &deposition,
                      &orderRow, &orderColumn, &elevation, &fraction}) {
      *m = memory.matrix(1, kSide, 1, kSide);
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uniform(0.0, 3000.0);
    for (int i = 1; i <= kSide; ++i) {
      for (int j = 1; j <= kSide; ++j) {
        zones[i][j] = 1.0;
        slope[i][j] = (i * kSide + j) % steepEvery == 0 ? 35.0 : 10.0;
        maxDeposition[i][j] = 5.0;
        total[i][j] = 100.0;
        solid[i][j] = 95.0;
        liquid[i][j] = 5.0;
        fraction[i][j] = 0.25;
        elevation[i][j] = random ? uniform(rng) : 500.0 + std::fabs(j - kSide / 2.0) * 2.0 + i * 0.5;
      }
    }
    spans.assign(kSide + 1, RowSpan{1, kSide});
    snow::BuildElevationOrder(snow::ElevationOrderInput{&zones, &elevation, &spans, kSide, kSide, kNodata}, orderRow,
                              orderColumn);
    g.zoneGrid = &zones;
    g.slopeAngle = &slope;
    g.fractions = {&fraction, &fraction, &fraction, &fraction};
    g.maxDeposition = &maxDeposition;
    g.orderRow = &orderRow;
    g.orderColumn = &orderColumn;
    g.freePart = snow::SnowPackGrids{&total, &solid, &liquid};
    g.inputMass = &input;
    g.mobileMass = &mobile;
    g.deposition = &deposition;
    g.rowSpans = &spans;
    g.rows = kSide;
    g.columns = kSide;
    g.nodata = kNodata;
  }
  memory_handling memory;
  Matrix zones, slope, maxDeposition, total, solid, liquid, input, mobile, deposition, orderRow, orderColumn,
      elevation, fraction;
  std::vector<RowSpan> spans;
  snow::SlideGrids g;
};

// A step's slides with the plan of the run (made once, outside the timing).
void SlidePass(benchmark::State& state) {
  SlideField field(state.range(0) != 0, static_cast<int>(state.range(1)));
  omp_set_num_threads(static_cast<int>(state.range(2)));
  snow::SlidePlan plan(field.g, snow::SlideParameters{30.0, 0.01});
  for (auto _ : state) plan.Run(field.g);
  state.counters["ns_per_cell"] = benchmark::Counter(
      static_cast<double>(kSide) * kSide * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(SlidePass)
    ->ArgNames({"random", "steep_every", "threads"})
    ->ArgsProduct({{1, 0}, {1, 97}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The grids after three steps on the given number of threads.
std::vector<double> GridsAfterSteps(int method, BenchCase benchCase, int threads) {
  omp_set_num_threads(threads);
  Basin basin(method, benchCase);
  for (int k = 0; k < 3; ++k) basin.Step();
  std::vector<double> values;
  const Matrix& solid = *basin.module->GetSolidSnowStorage();
  for (int i = 1; i <= kSide; i += 7)
    for (int j = 1; j <= kSide; ++j) values.push_back(solid[i][j]);
  for (int i = 1; i <= kSide; i += 7)
    for (int j = 1; j <= kSide; ++j) values.push_back(basin.grids["albedo"][i][j]);
  if (benchCase != BenchCase::kGlacier) return values;
  for (const char* name : {"melt_from_firn", "melt_from_ice", "firn_WE_stack", "GlacierMassBalance"}) {
    for (int index = 1; index <= GridRegistry::kLastUsableRecord && basin.registry[index].IsNamed(); ++index) {
      if (basin.registry[index].internalName != name) continue;
      const Matrix& grid = *basin.registry[index].grid;
      for (int i = 1; i <= kSide; i += 7)
        for (int j = 1; j <= kSide; ++j) values.push_back(grid[i][j]);
    }
  }
  return values;
}

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
  using tavrin::BenchCase;
  for (const auto& [method, benchCase] : {std::pair{1, BenchCase::kSnowEverywhere}, std::pair{5, BenchCase::kSnowEverywhere},
                                          std::pair{1, BenchCase::kSnowFreeBlocks}}) {
    if (tavrin::GridsAfterSteps(method, benchCase, 1) != tavrin::GridsAfterSteps(method, benchCase, 8)) {
      std::fprintf(stderr, "snow_bench: method %d gives different grids on 1 and 8 threads\n", method);
      return 1;
    }
  }
  if (tavrin::GridsAfterSteps(1, BenchCase::kGlacier, 1) != tavrin::GridsAfterSteps(1, BenchCase::kGlacier, 8)) {
    std::fprintf(stderr, "snow_bench: the glacier case gives different grids on 1 and 8 threads\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
