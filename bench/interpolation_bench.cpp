// One interpolation step by inverse distance weighting of 50 stations on a
// 1000 x 1000 grid, on 1 and on 8 threads. The counter weights_per_second
// is the number of cell-station weights per second of wall time; before
// timing, the grids of 1 and 8 threads are compared cell by cell.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_object.h"
#include "framework/grid_registry.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_settings.h"
#include "framework/zone_table.h"
#include "meteo/meteo_interpolator.h"

namespace tavrin::bench {
namespace {

// Times RunTimeStep of a meteointerpol that reads randomly placed stations from a generated file
// and fills a square grid. One Setting, built on first use by SharedSetting, holds the registry,
// the input grids and the interpolator for both the thread comparison in main and the benchmark.
// It changes the working directory of the whole process, because the control section names its
// files without a path. Each run repeats the same date, so its work and expected result stay the
// same.
constexpr int kSide = 1000;
constexpr int kStations = 50;
constexpr double kCellSize = 25.0;

// Returns a title, four header lines (altitudes, x, y, names) and one data record, with one column
// per station after the four date fields. The fixed seed repeats the same stations in every run;
// the draws go x, y, value for each station, so an additional draw would shift all later ones.
// Altitudes run from 420 to 1400, and positions lie within the grid's 25000 units per side.
std::string StationFile() {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> position(0.0, kSide * kCellSize);
  std::uniform_real_distribution<double> value(-5.0, 25.0);
  std::ostringstream altitudes, xs, ys, names, record;
  altitudes << "YY MM DD HH";
  xs << "YY MM DD HH";
  ys << "YY MM DD HH";
  names << "YY MM DD HH";
  record << "2001 1 1 0";
  for (int k = 1; k <= kStations; ++k) {
    altitudes << ' ' << 400 + 20 * k;
    xs << ' ' << position(random);
    ys << ' ' << position(random);
    names << " s" << k;
    record << ' ' << value(random);
  }
  return "benchmark stations\n" + altitudes.str() + "\n" + xs.str() + "\n" + ys.str() + "\n" + names.str() + "\n" +
         record.str() + "\n";
}

constexpr char kSection[] =
    "[temperature]\n1 idw\nstations.dat\nnone\ntemperature.grd\n0\n1.0\ntemperature.stat 0\n999\n2.0\n0.5\n1e9\n0\n"
    "1.0\n-60\n-60\n60\n60\n0\n";

// The registry, grids and settings of the configuration that an
// interpolator needs, in a directory of their own.
class Setting {
 public:
  Setting()
      : directory_(std::filesystem::temp_directory_path() / "tavrin_interpolation_bench"),
        log_((std::filesystem::create_directories(directory_), (directory_ / "diag.xml").string()), 1, console_) {
    // Must precede the two writes below and the construction of the interpolator, which all use
    // relative file names.
    std::filesystem::current_path(directory_);
    std::ofstream("run.ctl") << kSection;
    std::ofstream("stations.dat") << StationFile();
    owner_ = std::make_unique<BenchObject>(log_, registry_, kSide, false);
    // The input grids take the fixed records 1 to 6, so the interpolator's FirstFreeRecord is
    // asked for only after them.
    Register(1, "[zone_grid]", [](int, int) { return 1.0; });
    Register(2, "[elevation_model]", [](int r, int c) { return 500.0 + r + c; });
    Register(3, "RelCellArea", [](int, int) { return 1.0; });
    // Cell centres, counted from 0 like the station positions and not from BenchObject's lower
    // left corner: column 1 lies at 12.5 and column 1000 at 24987.5.
    Register(4, "CoordX", [](int, int c) { return (c - 0.5) * kCellSize; });
    // Row 1 is the northernmost, so y falls with the row: 24987.5 in row 1 and 12.5 in row 1000.
    Register(5, "CoordY", [](int r, int) { return (kSide - r + 0.5) * kCellSize; });
    Register(6, "MPIRegions", [](int, int) { return 0.0; });
    zones_.zoneCount = 1;
    zones_.largestCode = 1;
    zones_.entries.assign(2, ZoneEntry{});
    zones_.entries[1].code = 1;
    zones_.entries[1].areaFraction = 1.0;
    zones_.codeToPosition = {0, 1};
    zones_.rowSpans.assign(kSide + 1, RowSpan{1, kSide});
    settings_.ncols = settings_.nrows = kSide;
    settings_.cellsize = kCellSize;
    settings_.controlFileName = "run.ctl";
    settings_.registry = &registry_;
    settings_.zones = &zones_;
    settings_.rowSpans = &zones_.rowSpans;
    settings_.endDate = ModelDate{0, 1, 1, 2001};
    // Comes last because it receives the finished settings, whose control file, zones and registry
    // must be filled by then.
    interpolator_ = std::make_unique<meteointerpol>(&log_, statistics_, 200, "temperature", settings_,
                                                    registry_.FirstFreeRecord(), nullptr, ModelDate{0, 1, 1, 2001});
  }
  ~Setting() {
    interpolator_->ReleaseMemory();
    // Leaves the directory before deleting it, so that the process does not keep a removed working
    // directory.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(directory_);
  }

  meteointerpol& Interpolator() { return *interpolator_; }

 private:
  template <class Value>
  void Register(int record, const char* name, Value value) {
    // Each Matrix has its own allocation, so the address given to the registry stays valid when
    // the vector grows.
    Matrix& grid = *grids_.emplace_back(std::make_unique<Matrix>(owner_->matrix(1, kSide, 1, kSide)));
    for (int r = 1; r <= kSide; ++r) {
      for (int c = 1; c <= kSide; ++c) grid[r][c] = value(r, c);
    }
    owner_->RegisterGrid(record, name, &grid, nullptr, 0, name, 0);
  }

  std::filesystem::path directory_;
  std::ostringstream console_;
  DiagnosticLog log_;
  GridRegistry registry_;
  std::unique_ptr<BenchObject> owner_;
  std::vector<std::unique_ptr<Matrix>> grids_;
  ZoneTable zones_;
  StatisticsTable statistics_;
  SubModelSettings settings_;
  // Declared last and therefore destroyed first, before the log, registry and settings it was
  // built with.
  std::unique_ptr<meteointerpol> interpolator_;
};

Setting& SharedSetting() {
  static Setting setting;
  return setting;
}

// Both thread counts use the same interpolator, so the cells are copied out before the next run
// can overwrite them.
std::vector<double> GridOnThreads(int threads) {
  meteointerpol& interpolator = SharedSetting().Interpolator();
  omp_set_num_threads(threads);
  interpolator.RunTimeStep(ModelDate{0, 1, 1, 2001});
  const Matrix& grid = interpolator.ResultGrid();
  std::vector<double> cells;
  cells.reserve(static_cast<std::size_t>(kSide) * kSide);
  for (int r = 1; r <= kSide; ++r) cells.insert(cells.end(), grid[r] + 1, grid[r] + kSide + 1);
  return cells;
}

void InterpolationStep(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  meteointerpol& interpolator = SharedSetting().Interpolator();
  omp_set_num_threads(threads);
  for (auto _ : state) {
    interpolator.RunTimeStep(ModelDate{0, 1, 1, 2001});
    benchmark::DoNotOptimize(interpolator.ResultGrid()[kSide / 2][kSide / 2]);
  }
  // One step computes 1000 * 1000 * 50 = 50 million weights; 20 steps in one second would report
  // 1e9.
  const double weights = static_cast<double>(kSide) * kSide * kStations;
  state.counters["weights_per_second"] =
      benchmark::Counter(weights * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(InterpolationStep)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavrin::bench

int main(int argc, char** argv) {
  // Both calls go through the shared Setting, so its set-up is done before the first benchmark
  // starts. The vectors must agree exactly, and a difference turns into exit status 1 after the
  // benchmarks have run.
  const bool identical = tavrin::bench::GridOnThreads(1) == tavrin::bench::GridOnThreads(8);
  std::printf("grids of 1 and 8 threads identical: %s\n", identical ? "yes" : "NO");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return identical ? 0 : 1;
}
