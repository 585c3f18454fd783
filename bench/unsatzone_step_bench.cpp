// A whole step of the unsaturated zone on N x N cells (1000 by default, the
// first argument changes it) of 20 layers, method 2, daily step, one
// sub-step: BeginTimeStep and RunTimeStep (the parallel column loop and the
// serial collection), and the serial collection alone. Counters: ns per
// cell of the collection and its share of a sub-step. Rows run on
// OMP_NUM_THREADS threads.
//
//     cmake --preset release && cmake --build --preset release -j3
//     OMP_NUM_THREADS=1 build/release/bench/unsatzone_step_bench
//     OMP_NUM_THREADS=8 build/release/bench/unsatzone_step_bench

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "soil/unsaturated_zone_fixture.h"

namespace tavrin {
namespace {

int gSide = 1000;

// The test basin of the soil, built outside a test.
class StepBasin : public test::UnsaturatedZoneFixture {
 public:
  void TestBody() override {}

  std::unique_ptr<unsatzonmodellklasse> Build20Layers(int side) {
    SetUpSoilBasin(side, side, std::vector<int>(static_cast<std::size_t>(side), 1), 20);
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
    soil::FlowTimeZones& zones = uz->RunoffZones();
    zones.maxzeit = {0, 1};
    zones.zoneFZT_QD.assign(1, {soil::FlowTimeZoneArray{}, soil::FlowTimeZoneArray(2)});
    zones.zoneFZT_QI = zones.zoneFZT_QD;
    return uz;
  }
};

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_UnsatzoneStep(benchmark::State& state) {
  StepBasin basin;
  auto uz = basin.Build20Layers(gSide);
  constexpr ModelDate kDate{24, 10, 6, 2020};
  const double cells = static_cast<double>(gSide) * gSide;
  double subStep = 0.0;
  double collection = 0.0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    uz->BeginTimeStep(kDate);
    uz->RunTimeStep(kDate);
    subStep = Seconds(start);
    start = std::chrono::steady_clock::now();
    uz->CollectSubStep();
    collection = Seconds(start);
    state.SetIterationTime(subStep);
  }
  state.counters["threads"] = omp_get_max_threads();
  state.counters["collection_ns_per_cell"] = collection * 1e9 / cells;
  state.counters["collection_share_of_substep"] = collection / subStep;
  state.counters["substep_ns_per_cell"] = subStep * 1e9 / cells;
}
BENCHMARK(BM_UnsatzoneStep)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) tavrin::gSide = std::max(2, std::atoi(argv[1]));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
