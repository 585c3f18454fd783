// One silting-up step on 1000 x 1000 cells of tilled land, with the built-in
// parameters (method 1) and with five statements (method 3); reports cells
// per second. The thread count is OMP_NUM_THREADS.
//
//     cmake --preset release && cmake --build --preset release -j3
//     OMP_NUM_THREADS=1 build/release/bench/silting_up_bench
//     OMP_NUM_THREADS=8 build/release/bench/silting_up_bench

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "surface/silting_up.h"
#include "surface/silting_up_statements.h"
#include "surface_bench_basin.h"
#include "tables/landuse_entry_builder.h"
#include "tables/landuse_table_entry.h"
#include "tables/soil_table_entry.h"

namespace tavrin {
namespace {

constexpr int kSide = 1000;


void SiltingUpStep(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  bench::SurfaceBasin basin(kSide, "tavrin-silting-up-bench");
  // Entry 0 only fills the unused place, so that the code 1 in the landuse1 grid picks the entry
  // pushed next; the soil table is laid out the same way.
  std::vector<LanduseTableEntry> landuse(1);
  landuse.push_back(test::FixpointEntry(LanduseMethod::kVariableDayCount, {100, 200}, {0.1, 0.1}));
  // The first value is day 285 set back by 366 days, which gives -81. The simulated 10 May is day
  // 130 and so falls between 95 and 285.
  landuse[1].SoilTillage = {285 - 366, 95, 285};
  landuse[1].SoilTillageCount = 2;
  std::vector<SoilTableEntry> soils(2, SoilTableEntry(0));
  soils[1].GrainSizeDist = {0.4, 0.4, 0.2, 0, 0, 0, 0};
  soils[1].SU_PAR = {0, 65.0, 12.2, 0.52, -0.64, 0.013, -1.03, 0.7, -0.19, 0, 0};
  basin.settings.landuseTable = &landuse;
  basin.settings.soilTable = &soils;
  basin.Grid("landuse1", 1.0);
  basin.Grid("vegetation_coverage_degree1", 0.1);
  basin.Grid("soil_types", 1.0);
  basin.Grid("SurfStorSiltingUp", 0.0);
  Matrix& water = basin.Grid("throughfall0", 0.0);
  std::string text = "[SiltingUpModel]\n1 switch\n60 step\n" + std::to_string(method) +
                     " method\nsd.stat 2001 stat\nqd.stat 2001 stat\nsd.bin\n0\nrp.bin\n0\nek.bin\n0\nts.bin\n0\n"
                     "qd.bin\n0\n1 100\n0.5 0.5\n0 read\n";
  if (method == 3) text += test::kBuiltInEquivalentStatements;
  basin.WriteControlFile(text);
  siltingupclass model(&basin.log, basin.statistics, 200, basin.settings);
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Three wet steps alternate with three dry ones. Wet cells get 20 to 26, for example 22 in
    // cell (1, 1), where 2 % 7 is 2. The refill stays outside the timing.
    for (int i = 1; i <= kSide; ++i)
      for (int j = 1; j <= kSide; ++j) water[i][j] = step % 6 < 3 ? 20.0 + (i + j) % 7 : 0.0;
    state.ResumeTiming();
    // The hour runs from 1 to 24 and starts over while the date stays the same, so the day of the
    // year is constant however many iterations run.
    model.RunTimeStep(ModelDate{1 + step % 24, 10, 5, 2021});
    ++step;
  }
  state.counters["cells_per_s"] =
      benchmark::Counter(static_cast<double>(kSide) * kSide, benchmark::Counter::kIsIterationInvariantRate);
  model.ReleaseMemory();
}
// Wall time is what shows the gain from more threads; the main thread's CPU time would not.
BENCHMARK(SiltingUpStep)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
