// One radiation-correction step (60 minutes in 4 sub-intervals at 10 h on
// 21 June, 47 N) on a 1000 x 1000 elevation model of rolling hills, with
// terrain shadows (method 1) and without (method 3); the counter
// `seconds_per_step` is the wall time per step. RadiationDay is a daily
// step in 24 sub-intervals on 5 January, as the bench basin's runs have it
// (about nine of them daylit, the sun low). TerrainShadows marks the
// shadows of four sun positions on the same model, with the rays traced one
// after the other in their order (rays_in_order:1) and with the tracer of
// the runs (rays_in_order:0; OMP_NUM_THREADS threads); the counter
// `seconds_per_sun` is the wall time per sun position.
//
//     cmake --preset release && cmake --build --preset release
//     build/release/bench/radiation_correction_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "application/derived_geometry.h"
#include "bench_object.h"
#include "framework/diagnostic_log.h"
#include "framework/grid_registry.h"
#include "framework/statistics_table.h"
#include "framework/zone_table.h"
#include "meteo/radiation_correction.h"
#include "meteo/terrain_shading.h"

namespace tavrin {
namespace {

constexpr int kSide = 1000;
constexpr double kCellsize = 25.0;

struct Basin {
  explicit Basin(int method, int minutes = 60, int splittings = 4)
      : directory(std::filesystem::temp_directory_path() / "tavrin-radiation-bench"),
        log((std::filesystem::create_directories(directory), (directory / "diag.xml").string()), 0, console),
        object(log, registry, kSide, false, directory.string()) {
    for (Matrix* m : {&zone, &elevation, &slope, &aspect}) *m = object.matrix(1, kSide, 1, kSide);
    for (int i = 1; i <= kSide; ++i) {
      for (int j = 1; j <= kSide; ++j) {
        zone[i][j] = 1.0;
        elevation[i][j] = 800.0 + 300.0 * std::sin(i / 60.0) * std::cos(j / 45.0) + 0.2 * i;
      }
    }
    ComputeSlopeAndAspect(elevation, kSide, kSide, kCellsize, -9999.0, &slope, &aspect);
    int index = 1;
    using Named = std::pair<const char*, Matrix*>;
    for (auto [name, grid] : std::initializer_list<Named>{
             {"zones", &zone}, {"[elevation_model]", &elevation}, {"slope_angle", &slope}, {"slope_aspect", &aspect}})
      object.RegisterGrid(index++, name, grid, nullptr, 0, name, 0);

    zones.zoneCount = 1;
    zones.largestCode = 1;
    zones.entries.resize(2);
    zones.codeToPosition = {0, 1};
    zones.rowSpans.assign(kSide + 1, RowSpan{1, kSide});
    const std::string controlFile = (directory / "bench.ctl").string();
    std::ofstream(controlFile) << "[radiation_correction]\n1\n"
                               << minutes << "\n"
                               << method << "\ntkorr.asc\n0\n2.0\nexkorr.asc\n0\nshape.asc\n0\n1\n"
                               << splittings << "\n";
    settings.latitude = 47.0;
    settings.longitude = 11.0;
    settings.referenceMeridian = 15.0;
    settings.logInterval = 1;
    settings.ncols = settings.nrows = kSide;
    settings.cellsize = kCellsize;
    settings.controlFileName = controlFile;
    settings.registry = &registry;
    settings.zones = &zones;
    settings.rowSpans = &zones.rowSpans;
    settings.endDate = ModelDate{24, 31, 12, 2001};
    module = std::make_unique<expokorrklasse>(&log, statistics, 200, settings);
  }
  ~Basin() {
    module->ReleaseMemory();
    std::filesystem::remove_all(directory);
  }

  std::filesystem::path directory;
  std::ostringstream console;
  DiagnosticLog log;
  GridRegistry registry;
  bench::BenchObject object;
  Matrix zone, elevation, slope, aspect;
  ZoneTable zones;
  SubModelSettings settings;
  StatisticsTable statistics;
  std::unique_ptr<expokorrklasse> module;
};

void RadiationStep(benchmark::State& state) {
  Basin basin(state.range(0) != 0 ? 1 : 3);
  for (auto _ : state) {
    basin.module->RunTimeStep(ModelDate{10, 21, 6, 2001});
    benchmark::DoNotOptimize(basin.module->GetRadiationCorrectionGrid());
  }
  state.counters["seconds_per_step"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(RadiationStep)->ArgName("shading")->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime();

void RadiationDay(benchmark::State& state) {
  Basin basin(state.range(0) != 0 ? 1 : 3, 1440, 24);
  for (auto _ : state) {
    basin.module->RunTimeStep(ModelDate{24, 5, 1, 2001});
    benchmark::DoNotOptimize(basin.module->GetRadiationCorrectionGrid());
  }
  state.counters["seconds_per_step"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(RadiationDay)->ArgName("shading")->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime();

void TerrainShadows(benchmark::State& state) {
  Basin basin(1);
  Matrix shadow = basin.object.matrix(1, kSide, 1, kSide);
  const ShadingTerrain terrain{&basin.elevation, &basin.zone, kSide, kSide, kCellsize, -9999.0};
  TerrainShadowTracer tracer;
  constexpr double kDegree = 0.017453292519943295;
  constexpr double kSunAzimuths[] = {100.0, 135.0, 170.0, 250.0};
  for (auto _ : state) {
    for (const double azimuth : kSunAzimuths) {
      if (state.range(0) != 0)
        MarkTerrainShadows(terrain, azimuth * kDegree, 20.0 * kDegree, shadow);
      else
        tracer.Mark(terrain, azimuth * kDegree, 20.0 * kDegree, shadow);
    }
    benchmark::DoNotOptimize(shadow[kSide / 2]);
  }
  state.counters["seconds_per_sun"] =
      benchmark::Counter(static_cast<double>(std::size(kSunAzimuths)),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(TerrainShadows)->ArgName("rays_in_order")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
