// One potential-evapotranspiration step of daily Penman-Monteith (method 1)
// on a 1000 x 1000 grid with two land-use layers, on 21 June at 47 N with
// only the relative sunshine given, so that every cell sums the clear-sky
// radiation over the day's sub-intervals (about 16). `CellLoop` times the
// parallel cell loop alone (counter `cells_per_second`), `WholeStep` the
// step with its statistics. Both run on 1 and 8 threads; the program first
// compares the grids of 1 and 8 threads and exits with status 1 when they
// differ.
//
//     cmake --preset release && cmake --build --preset release
//     build/release/bench/evapotranspiration_bench

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_object.h"
#include "framework/diagnostic_log.h"
#include "framework/grid_registry.h"
#include "framework/statistics_table.h"
#include "framework/zone_table.h"
#include "surface/evapotranspiration.h"
#include "tables/multilayer_landuse_table.h"

namespace tavrin {
namespace {

// Times a verdunstungsmodellklasse on a synthetic Basin whose grids are filled in memory and found
// by name through a registry. main first calls GridsOnThreads, which builds and destroys a Basin
// for each thread count, and then starts the benchmarks, which share one long-lived Basin through
// SharedBasin. The Basins use the same temporary directory and delete it at their end, so two of
// them must not be alive at once. The thread count is a process-wide OpenMP setting, so each run
// sets it before calling the module.
constexpr int kSide = 1000;
constexpr ModelDate kStep{24, 21, 6, 2001};

// Adjacent literals join into one text, so each control line needs its own \n; a lost one would
// merge two entries.
const char kSection[] =
    "[evapotranspiration]\n1\n1440\n1\n1 1 1 1 1 1 1 1 1 1 1 1\n0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3\n1\n"
    "etp.asc\n0\netp.stat 2001\netr.asc\n0\netr.stat 2001\nevap.asc\n0\nevap.stat 2001\nevar.asc\n0\nevar.stat 2001\n"
    "snow.asc\n0\nsnow.stat 2001\neip.asc\n0\neip.stat 2001\nrgex.stat 2001\n0.25 0.25 0.3 0.2\n"
    "0.072 -0.808 1.749 -0.239\n0.75 0.05\n1000\n3 4 5 6 6.5 7 7 6.5 6 5 4 3\n0.6 0.1\ncloudiness.stat 2001\n";

struct Basin {
  // The log file lies in the directory, so the comma expression creates the directory before the
  // log receives its path. The object in turn needs the log and the registry, which are
  // initialised before it.
  Basin()
      : directory(std::filesystem::temp_directory_path() / "tavrin-evapotranspiration-bench"),
        log((std::filesystem::create_directories(directory), (directory / "diag.xml").string()), 0, console),
        object(log, registry, kSide, false, directory.string()) {
    table.resize(2);
    table[1].layerCount = 2;
    Add("zones", [](int, int) { return 1.0; });
    // Rises from 401.1 at cell (1,1) to 1500 at cell (1000,1000).
    Add("[elevation_model]", [](int i, int j) { return 400.0 + 0.8 * i + 0.3 * j; });
    Add("landuse", [](int, int) { return 1.0; });
    Add("temperature", [](int i, int) { return 18.0 - 0.002 * i; });
    Add("temperature_night", [](int i, int) { return 18.0 - 0.002 * i; });
    Add("wind_speed", [](int, int j) { return 1.0 + 0.002 * j; });
    Add("vapor_pressure", [](int, int) { return 12.0; });
    // Constant along each diagonal and between 0.3 and 0.6996: cell (1,1) gets 0.3008, and a cell
    // with i + j = 1000 starts again at 0.3.
    Add("sunshine_duration", [](int i, int j) { return 0.3 + 0.0004 * ((i + j) % 1000); });
    Add("albedo", [](int, int) { return 0.2; });
    Add("SurfaceEvaporationResistance", [](int, int) { return 150.0; });
    for (int k = 1; k <= 2; ++k) {
      const std::string n = std::to_string(k);
      Add("landuse" + n, [](int, int) { return 1.0; });
      // k is captured by value to give the layers different vegetation: leaf area index 5 and
      // roughness 1.5 in the first, 2 and 0.05 in the second.
      Add("leaf_area_index" + n, [k](int, int) { return k == 1 ? 5.0 : 2.0; });
      Add("root_depth" + n, [](int, int) { return 0.5; });
      Add("vegetation_coverage_degree" + n, [](int, int) { return 0.8; });
      Add("SurfaceCanopyResistance" + n, [](int, int) { return 80.0; });
      Add("SurfaceIntercepResistance" + n, [](int, int) { return 0.0; });
      Add("RoughnessLength" + n, [k](int, int) { return k == 1 ? 1.5 : 0.05; });
    }
    // One zone covers the whole grid. Its code 1 leads through codeToPosition to entry 1, and
    // every row span runs over columns 1 to kSide; the extra span at index 0 is there because rows
    // count from 1.
    zones.zoneCount = 1;
    zones.largestCode = 1;
    zones.entries.resize(2);
    zones.entries[0].areaFraction = 1.0;
    zones.entries[1].code = 1.0;
    zones.entries[1].areaFraction = 1.0;
    zones.codeToPosition = {0, 1};
    zones.rowSpans.assign(kSide + 1, RowSpan{1, kSide});
    const std::string controlFile = (directory / "bench.ctl").string();
    // The unnamed stream is closed at the end of this statement, so the section is completely on
    // disk before the module is constructed with this file's name.
    std::ofstream(controlFile) << kSection;
    settings.latitude = 47.0;
    settings.longitude = 15.0;
    settings.referenceMeridian = 15.0;
    settings.logInterval = 24;
    settings.ncols = settings.nrows = kSide;
    settings.cellsize = 25.0;
    settings.controlFileName = controlFile;
    // From here the settings point at members of this Basin, so they are valid only as long as it
    // lives.
    settings.registry = &registry;
    settings.zones = &zones;
    settings.rowSpans = &zones.rowSpans;
    settings.endDate = ModelDate{24, 31, 12, 2001};
    settings.multilayerLanduseTable = &table;
    settings.defaultOutputDirectory = directory.string() + "/";
    // Built last, when the grids are registered, the control file is written and the settings are
    // complete.
    module = std::make_unique<verdunstungsmodellklasse>(&log, statistics, 200, settings);
  }
  ~Basin() {
    // The module releases its memory while the log, registry and grids it was given still exist;
    // members are destroyed only after this body.
    module->ReleaseMemory();
    std::filesystem::remove_all(directory);
  }

  template <class Value>
  void Add(const std::string& name, Value value) {
    // A std::map keeps its elements in place when others are added, so the address registered
    // below stays valid through later calls of Add.
    Matrix& m = grids[name];
    m = object.matrix(1, kSide, 1, kSide);
    for (int i = 1; i <= kSide; ++i)
      for (int j = 1; j <= kSide; ++j) m[i][j] = value(i, j);
    object.RegisterGrid(registry.FirstFreeRecord(), name, &m, nullptr, 0, name, 0);
  }
  const Matrix& Named(const std::string& name) const {
    // The search stops at the first unnamed record, so it relies on the named records following
    // one another from 1 without a gap.
    for (int r = 1; r <= GridRegistry::kLastUsableRecord && registry[r].IsNamed(); ++r)
      if (registry[r].internalName == name) return *registry[r].grid;
    return grids.begin()->second;
  }

  std::filesystem::path directory;
  std::ostringstream console;
  DiagnosticLog log;
  GridRegistry registry;
  bench::BenchObject object;
  std::map<std::string, Matrix> grids;
  std::vector<MultilayerLanduseEntry> table;
  ZoneTable zones;
  SubModelSettings settings;
  StatisticsTable statistics;
  std::unique_ptr<verdunstungsmodellklasse> module;
};

// A fresh Basin for each call gives both thread counts the same starting state. The result strings
// nine grids together, nine million values in a fixed order, so that two runs can be compared with
// a single ==.
std::vector<double> GridsOnThreads(int threads) {
  Basin basin;
  omp_set_num_threads(threads);
  basin.module->PotentialEvapotranspiration(kStep);
  std::vector<double> cells;
  for (const char* name : {"pot_transpiration0", "pot_transpiration1", "pot_transpiration2",
                           "potential_InterceptionEvap0", "potential_evaporation", "AspectCorrectedGlobalRadiation",
                           "cloudiness", "temperature", "temperature_night"}) {
    const Matrix& grid = basin.Named(name);
    // Columns count from 1, so the half-open range from grid[r] + 1 to grid[r] + kSide + 1 takes
    // exactly columns 1 to kSide.
    for (int r = 1; r <= kSide; ++r) cells.insert(cells.end(), grid[r] + 1, grid[r] + kSide + 1);
  }
  return cells;
}

// Built on the first call, hence after main's comparison, and kept until the program ends. The
// benchmark functions are entered repeatedly, and this way the costly set-up happens once and
// outside the timed loops.
Basin& SharedBasin() {
  static Basin basin;
  return basin;
}

void CellLoop(benchmark::State& state) {
  Basin& basin = SharedBasin();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  basin.module->PotentialEvapotranspiration(kStep);  // the step's sun and books
  for (auto _ : state) {
    basin.module->PotentialCellLoop();
    benchmark::DoNotOptimize(basin.Named("pot_transpiration0")[kSide / 2][kSide / 2]);
  }
  // kIsRate divides the total by the measured time: 50 iterations in 2 s give 1e6 * 50 / 2 = 25
  // million cells per second.
  state.counters["cells_per_second"] = benchmark::Counter(
      static_cast<double>(kSide) * kSide * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall time is needed here, because CPU time would not show the gain from spreading the loop over
// threads.
BENCHMARK(CellLoop)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void WholeStep(benchmark::State& state) {
  Basin& basin = SharedBasin();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    basin.module->PotentialEvapotranspiration(kStep);
    benchmark::DoNotOptimize(basin.Named("pot_transpiration0")[kSide / 2][kSide / 2]);
  }
  state.counters["cells_per_second"] = benchmark::Counter(
      static_cast<double>(kSide) * kSide * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(WholeStep)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
  // The comparison is exact, without a tolerance, and a NaN in either run also counts as a
  // difference. The benchmarks still run after a mismatch; only the exit status carries it.
  const bool identical = tavrin::GridsOnThreads(1) == tavrin::GridsOnThreads(8);
  std::printf("grids of 1 and 8 threads identical: %s\n", identical ? "yes" : "NO");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return identical ? 0 : 1;
}
