// The unsaturated zone's whole model step on N x N cells of 20 layers
// (1000 by default, the first argument changes it; method 2, daily step,
// one sub-step, rain on a cold start, a subbasin every ten rows):
// BeginTimeStep, the sub-step RunTimeStep (the parallel column loop and the
// serial collection) and EndTimeStep (runoff generation and the statistics
// rows), each timed once.
// The serial collection is timed once more on its own, on the grids the
// sub-step left. Counters, in ns per cell: the sub-step, the collection and
// the end of step; and the shares of the collection and of the end of step
// in the sub-step, in per cent. Targets: the collection at most 100 ns per
// cell and at most 15 % of the sub-step on 8 threads, the end of step below
// 5 % of it. Rows run on OMP_NUM_THREADS threads.
//
//     cmake --preset release && cmake --build --preset release -j3
//     OMP_NUM_THREADS=1 build/release/bench/unsatzone_step_bench
//     OMP_NUM_THREADS=8 build/release/bench/unsatzone_step_bench

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "soil/unsaturated_zone/unsaturated_zone_fixture.h"

namespace tavrin {
namespace {

int gSide = 1000;
constexpr std::size_t kRowsPerSubbasin = 10;

// The test basin of the soil, built outside a test.
class StepBasin : public test::UnsaturatedZoneFixture {
 public:
  void TestBody() override {}

  std::unique_ptr<unsatzonmodellklasse> Build20Layers(int side) {
    // A subbasin every ten rows: 100 subbasins on 1000 x 1000 cells.
    std::vector<int> codes(static_cast<std::size_t>(side));
    for (std::size_t row = 0; row < codes.size(); ++row) codes[row] = 1 + static_cast<int>(row / kRowsPerSubbasin);
    SetUpSoilBasin(side, side, codes, 20);
    soils_[1] = UniformSoil(20, 0.1);
    soils_[1].maxratio = 1000.0;
    Grid("flow_times", 1.0);
    landuse_.resize(2);
    landuse_[1].RootDist = 1.0;
    landuse_[1].HReduDry = 50.0;
    landuse_[1].TReduWet = 0.95;
    landuse_[1].LimitReduWet = 0.5;
    for (auto [name, value] : {std::pair{"landuse1", 1.0}, std::pair{"root_depth1", 0.6},
                               std::pair{"vegetation_coverage_degree1", 0.8}, std::pair{"precipitation", 3.0},
                               std::pair{"pot_transpiration1", 2.0}, std::pair{"potential_evaporation", 0.5}}) {
      Matrix& m = *Named(name);
      for (int i = 1; i <= side; ++i)
        for (int j = 1; j <= side; ++j) m[i][j] = value;
    }
    auto uz = Build();
    // The flow-time zones and the runoff arrays, as the run sets them up.
    uz->LinkTracerGrids(0, std::span<const TracerInfo>(), statistics_, 200);
    return uz;
  }
};

constexpr ModelDate kDate{24, 10, 6, 2020};

template <class Call>
double SecondsOf(Call&& call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ModelStep(benchmark::State& state) {
  StepBasin basin;
  auto uz = basin.Build20Layers(gSide);
  const double cells = static_cast<double>(gSide) * gSide;
  double subStep = 0.0, endOfStep = 0.0, collection = 0.0;
  for (auto _ : state) {
    const double begin = SecondsOf([&] { uz->BeginTimeStep(kDate); });
    subStep = SecondsOf([&] { uz->RunTimeStep(kDate); });
    endOfStep = SecondsOf([&] { uz->EndTimeStep(kDate); });
    state.SetIterationTime(begin + subStep + endOfStep);
    collection = SecondsOf([&] { uz->CollectSubStep(); });
  }
  state.counters["threads"] = omp_get_max_threads();
  state.counters["cells"] = cells;
  state.counters["substep_ns_per_cell"] = subStep * 1e9 / cells;
  state.counters["collection_ns_per_cell"] = collection * 1e9 / cells;
  state.counters["end_of_step_ns_per_cell"] = endOfStep * 1e9 / cells;
  state.counters["collection_share_pct"] = 100.0 * collection / subStep;
  state.counters["end_of_step_share_pct"] = 100.0 * endOfStep / subStep;
}
BENCHMARK(BM_ModelStep)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) tavrin::gSide = std::max(2, std::atoi(argv[1]));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
