// The unsaturated zone's step on cells of 20 layers, method 2, daily step,
// one sub-step: BeginTimeStep and RunTimeStep (the parallel column loop and
// the serial collection) on N x N cells (200 by default, the first argument
// changes it), and the serial collection alone on 1000 x 1000 cells.
// Counters: ns per cell; the collection's share of a sub-step is the ratio
// of the two. Rows run on OMP_NUM_THREADS threads.
//
//     cmake --preset release && cmake --build --preset release -j3
//     OMP_NUM_THREADS=1 build/release/bench/unsatzone_step_bench
//     OMP_NUM_THREADS=8 build/release/bench/unsatzone_step_bench

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "soil/unsaturated_zone_fixture.h"

namespace tavrin {
namespace {

int gCollectionSide = 1000;
int gSubStepSide = 200;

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
    soil::FlowTimeZones& zones = uz->Zones();
    zones.maxzeit = {0, 1};
    zones.zoneFZT_QD.assign(1, {soil::FlowTimeZoneArray{}, soil::FlowTimeZoneArray(2)});
    zones.zoneFZT_QI = zones.zoneFZT_QD;
    return uz;
  }
};

constexpr ModelDate kDate{24, 10, 6, 2020};

// A whole sub-step (column loop and collection) on the smaller grid.
void BM_SubStep(benchmark::State& state) {
  StepBasin basin;
  auto uz = basin.Build20Layers(gSubStepSide);
  for (auto _ : state) {
    uz->BeginTimeStep(kDate);
    uz->RunTimeStep(kDate);
  }
  state.counters["threads"] = omp_get_max_threads();
  state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(gSubStepSide) * gSubStepSide,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_SubStep)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The serial collection alone on 1000 x 1000 cells.
void BM_Collection(benchmark::State& state) {
  StepBasin basin;
  auto uz = basin.Build20Layers(gCollectionSide);
  uz->BeginTimeStep(kDate);
  for (auto _ : state) uz->CollectSubStep();
  state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(gCollectionSide) * gCollectionSide,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_Collection)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) tavrin::gSubStepSide = std::max(2, std::atoi(argv[1]));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
