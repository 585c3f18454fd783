// One interception step on 1000 x 1000 cells (rows on OMP_NUM_THREADS threads), with
// single-layer and three-layer land use; reports cells per second.
//
//     cmake --preset release && cmake --build --preset release -j3
//     build/release/bench/interception_bench

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "surface/interception_model.h"
#include "surface_bench_basin.h"
#include "tables/landuse_table_entry.h"
#include "tables/multilayer_landuse_table.h"

namespace tavrin {
namespace {

// Times RunTimeStep of an interzeptionsmodellklasse on a SurfaceBasin filled with constant grids
// and a checkerboard of land-use codes. The benchmark argument is the number of layers, which
// decides both the grids registered and whether the multilayer table is handed over. Grids, tables
// and the control file are all set before the model is constructed.
constexpr int kSide = 1000;

void InterceptionStep(benchmark::State& state) {
  const int layers = static_cast<int>(state.range(0));
  bench::SurfaceBasin basin(kSide, "tavrin-interception-bench");
  std::vector<LanduseTableEntry> landuse(3);
  landuse[1].IntercepCap = 0.3;
  MultilayerLanduseTable multilayer(2);
  multilayer[1].layerCount = layers;
  basin.settings.landuseTable = &landuse;
  if (layers > 1) basin.settings.multilayerLanduseTable = &multilayer;
  for (int k = 1; k <= layers; ++k) {
    Matrix& lu = basin.Grid("landuse" + std::to_string(k), 1.0);
    // The codes alternate between 1 and 2, and k shifts the pattern so that neighbouring layers
    // differ: cell (1,1) has code 2 in layer 1 and code 1 in layer 2.
    for (int i = 1; i <= kSide; ++i)
      for (int j = 1; j <= kSide; ++j) lu[i][j] = 1 + (i + j + k) % 2;
    basin.Grid("leaf_area_index" + std::to_string(k), 2.0);
    basin.Grid("vegetation_coverage_degree" + std::to_string(k), 0.8);
  }
  // Starts at 0, unlike the loop above: these quantities have a grid 0 beside those of the layers,
  // so three layers register four of each.
  for (int k = 0; k <= layers; ++k) {
    basin.Grid("pot_transpiration" + std::to_string(k), 0.2);
    basin.Grid("potential_InterceptionEvap" + std::to_string(k), 0.3);
    basin.Grid("real_transpiration" + std::to_string(k), 0.0);
  }
  basin.Grid("precipitation", 1.5);
  basin.WriteControlFile(
      "[interception_model]\n1 switch\n60 step\n2 method\ntf.bin grid\n0 write\ntf.stat 2001 stat\n"
      "ei.bin grid\n0 write\nei.stat 2001 stat\nsi.bin grid\n0 write\nsi.stat 2001 stat\n0.25 SIdicke\n0 read\n");
  interzeptionsmodellklasse model(&basin.log, basin.statistics, 200, basin.settings);
  int step = 0;
  for (auto _ : state) {
    // Hours run from 1 to 24 and days from 1 to 28, so every date is valid in June: step 25 is
    // hour 2 of day 2, and step 672 returns to hour 1 of day 1.
    model.RunTimeStep(ModelDate{1 + step % 24, 1 + (step / 24) % 28, 6, 2021});
    ++step;
  }
  // The count is that of a single step; the flag multiplies it by the iterations before dividing
  // by the time.
  state.counters["cells_per_s"] =
      benchmark::Counter(static_cast<double>(kSide) * kSide, benchmark::Counter::kIsIterationInvariantRate);
  model.ReleaseMemory();
}
BENCHMARK(InterceptionStep)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
