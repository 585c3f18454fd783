// One irrigation step on 1000 x 1000 cells with a rule in every cell: a
// third soil moisture from groundwater, a third a schedule of the step's
// date and a third evapotranspiration ratio from surface water, in 100
// subbasins draining in a chain whose rivers give half the surface-water
// demand, so that the shortage pass runs every step. Reports nanoseconds
// per cell; the step runs on the main thread.
//
//     cmake --preset release && cmake --build --preset release -j2
//     build/release/bench/irrigation_step_bench

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "soil/irrigation/irrigation.h"
#include "surface_bench_basin.h"

namespace tavrin {
namespace {

constexpr int kSide = 1000;
constexpr int kSubbasins = 100;

IrrigationTable Rules() {
  IrrigationTable rules(4);
  rules[0].code = 3;
  rules[1].method = irrigation_method::kSuctionDemand;
  rules[1].origin = 1;
  rules[2].method = irrigation_method::kDatedTable;
  rules[2].origin = 2;
  rules[2].schedule = {IrrigationEvent{}, {5, 1, 10.0}, {5, 10, 24.0}, {6, 1, 12.0}};
  rules[3].method = irrigation_method::kEvapotranspirationDemand;
  rules[3].origin = 2;
  rules[3].min_etr_etp = 0.7;
  return rules;
}

void IrrigationStep(benchmark::State& state) {
  bench::SurfaceBasin basin(kSide, "tavrin-irrigation-bench");
  const IrrigationTable rules = Rules();
  Matrix& precipitation = basin.Grid("precipitation", 0.0);
  Matrix& codes = basin.Grid("irrigation_codes", 0.0);
  for (int i = 1; i <= kSide; ++i)
    for (int j = 1; j <= kSide; ++j) codes[i][j] = 1 + (i + j) % 3;
  basin.Grid("irrigation_amounts", 0.0);
  basin.Grid("Max_Pumping", 40.0);
  Matrix& theta = basin.Grid("SB_1_grid", 0.0);
  for (int i = 1; i <= kSide; ++i)
    for (int j = 1; j <= kSide; ++j) theta[i][j] = 0.15 + 0.001 * ((i * 7 + j) % 50);
  basin.Grid("SBLOW_grid", 0.18);
  basin.Grid("SBHIGH_grid", 0.30);
  basin.Grid("ETR2ETP", 0.5);
  basin.Grid("root_depth1", 0.5);
  basin.Grid("RelCellArea", 1.0);
  basin.WriteControlFile("[irrigation]\n1 switch\n60 step\ngw.stat 2001 stat\nsw.stat 2001 stat\n");
  irrigationclass model(&basin.log, basin.statistics, 200, basin.settings, &rules);
  IrrigationAvailability rivers(0, kSubbasins);
  IrrigationAvailability reservoirs(0, kSubbasins);
  RoutingTargets targets(kSubbasins);
  for (int i = 1; i < kSubbasins; ++i) {
    targets.tributaries[static_cast<std::size_t>(i)] = i;
    targets.downstream[static_cast<std::size_t>(i)] = i + 1;
  }
  AreaFractions areas(kSubbasins);
  model.SetMaxIrrigationArrays(&rivers, &reservoirs);
  model.SetRoutingTargets(&targets);
  model.SetAbfrel(&areas);
  model.GetWithdrawalTable()->AreaShare(0) = 10000.0;
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 1; i <= kSubbasins; ++i) {
      rivers.Water()[static_cast<std::size_t>(i)] = 0.5 + 0.01 * i;
      reservoirs.Water()[static_cast<std::size_t>(i)] = i % 2 == 0 ? 0.3 : 0.0;
    }
    for (int i = 1; i <= kSide; ++i)
      for (int j = 1; j <= kSide; ++j) precipitation[i][j] = 0.2;
    state.ResumeTiming();
    model.RunTimeStep(ModelDate{1 + step % 24, 10, 5, 2021});
    ++step;
  }
  if (!model.LastSupply().shortage) state.SkipWithError("no shortage: the pass under test did not run");
  // The inverse rate of giga-cells: nanoseconds per cell.
  state.counters["ns_per_cell"] =
      benchmark::Counter(static_cast<double>(kSide) * kSide / 1e9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  model.ReleaseMemory();
}
BENCHMARK(IrrigationStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
