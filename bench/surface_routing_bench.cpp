// Sub time steps of surface routing on 1000 x 1000 cells of 25 m: a plane
// falling 0.05 to the east and 0.02 to the south with uniform noise of
// +-0.5 m per cell, 5 mm of water everywhere, method 1, dt_max 60 s, velocity
// tolerance 1e-6 m/s and at most 100 iterations; cultivation 3 (k_St 20) and
// cultivation 2 (stems of 10 mm at 0.3 m, the land-use table's defaults,
// k_St 20). Both loops are the module's own rows (DirectionsAndFluxesOfRow,
// BalanceOfRow) through ForEachRowInParallel, on grids and stacks laid out
// as the module's, without tracers.
// - RecomputingSubTimeStep: the first loop of sub time step 0, in which
//   every cell recomputes its slope, aspect, directions and fluxes; every
//   timed step starts from the velocities of the step before.
// - ReusingSubTimeStep: a sub time step k > 0 between two refreshes, both
//   loops as the module runs them: the first, in which the directions stay
//   (method 1 counts no depths), a cell whose weights did not change keeps
//   its discharges and its overdraw limit is renewed; the second, which
//   moves the water of 60 s between the cells in place and renews storage,
//   depth, QIn, QOut and directflow. Nothing else is timed.
// Counter ns_per_cell; arguments: threads and cultivation. Before the
// timing the stacks, storages and exchanges of a recomputing and two
// reusing steps on 1 and on 8 threads are compared (exit status 1 when they
// differ).
//
//     cmake --preset release && cmake --build --preset release
//     build/release/bench/surface_routing_bench
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "framework/memory_handling.h"
#include "framework/parallel_rows.h"
#include "routing/surface_routing/cell_exchange.h"
#include "routing/surface_routing/cell_fluxes.h"
#include "routing/surface_routing/cell_neighbourhood.h"
#include "routing/surface_routing/flow_directions.h"
#include "routing/surface_routing/land_use_roughness.h"
#include "routing/surface_routing/plan_curvature.h"
#include "routing/surface_routing/sub_step_grid_set.h"
#include "routing/surface_routing/sub_time_step_rows.h"

namespace tavrin {
namespace {

constexpr int kSide = 1000;
constexpr double kCellSize = 25.0;  // [m]
constexpr double kNodata = -9999.0;

SurfaceRoughness Roughness(int cultivation) { return test::DefaultRoughness(cultivation, 20.0); }

SurfaceRoutingSettings Settings() {
  SurfaceRoutingSettings s;
  s.method = 1;
  s.anlTolerance = 0.001;
  s.anlIterationLimit = 10;
  s.velocityTolerance = 1e-6;
  s.velocityIterationLimit = 100;
  s.minimumSubTimeStep = 5.0;
  s.maximumSubTimeStep = 60.0;
  s.minimumCropFlowDepth = 0.001;
  s.concentrationFactor = 1.0;
  return s;
}

struct Plane : test::SubStepGridSet {
  Plane() : SubStepGridSet(kSide, kSide, kNodata) {
    std::mt19937_64 random(30);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    for (int i = 1; i <= kSide; ++i) {
      for (int j = 1; j <= kSide; ++j) {
        elevation[i][j] = 1000.0 - 0.05 * kCellSize * j - 0.02 * kCellSize * i + noise(random);
        critical[i][j] = 0.9;
      }
    }
    ComputePlanCurvature(elevation, kSide, kSide, kCellSize, kNodata, curvature);
    Reset(3);
  }
  // 5 mm everywhere, new stacks, every cell of the land use of the
  // cultivation.
  void Reset(int cultivation) {
    NewStacks();
    for (int i = 1; i <= kSide; ++i) {
      for (int j = 1; j <= kSide; ++j) {
        depth[i][j] = 0.005;
        storage[i][j] = 5.0;
        scale[i][j] = 1.0;
      }
    }
    for (SurfaceRoughness& r : roughness) r = Roughness(cultivation);
  }

  // The first loop of a sub time step, every cell recomputing (k = 0).
  void SubTimeStep() { FirstLoop(0); }

  // A sub time step k > 0 between two refreshes: both loops of the module.
  void ReusingSubTimeStep(int k) {
    FirstLoop(k);
    SecondLoop();
  }

  // k = 0 recomputes every cell; k > 0 with the refresh far ahead lets a
  // cell whose weights stayed keep its discharges, and renews its overdraw
  // limit.
  void FirstLoop(int k) {
    const SubStep step{k, k == 0 ? 0.0 : kNoRefresh, k == 0 ? 0.0 : kF, kCellSize};
    ForEachRowInParallel(1, kSide, [&](int i) { DirectionsAndFluxesOfRow(grids, settings, step, i); });
  }

  // The water of one sub time step of 60 s between the cells, updated in
  // place like the module: a cell reads only its neighbours' discharges.
  void SecondLoop() {
    ForEachRowInParallel(1, kSide, [&](int i) { BalanceOfRow(grids, kF, kCellSize, i, [](int, const CellWater&) {}); });
  }
  static constexpr double kNoRefresh = 1e9;
  static constexpr double kF = 60.0;  // [s]

  SurfaceRoutingSettings settings = Settings();
};

Plane& SharedPlane() {
  static Plane plane;
  return plane;
}

bool SameStacks(const Matrix3D& a, const Matrix3D& b) {
  for (int i = 1; i <= kSide; ++i) {
    for (int j = 1; j <= kSide; ++j) {
      if (std::memcmp(a[i][j], b[i][j], sizeof(double) * kStackLevels) != 0) return false;
    }
  }
  return true;
}

bool SameGrids(const Matrix& a, const Matrix& b) {
  for (int i = 1; i <= kSide; ++i) {
    if (std::memcmp(&a[i][1], &b[i][1], sizeof(double) * kSide) != 0) return false;
  }
  return true;
}

// A recomputing step and two reusing steps from the same start on 1 and on
// 8 threads give the same bits.
bool ThreadCountsAgree(int cultivation) {
  Plane& plane = SharedPlane();
  Matrix3D result[3];
  Matrix grids[3] = {plane.alloc.matrix(1, kSide, 1, kSide), plane.alloc.matrix(1, kSide, 1, kSide),
                     plane.alloc.matrix(1, kSide, 1, kSide)};
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    plane.Reset(cultivation);
    plane.SubTimeStep();
    plane.SubTimeStep();
    plane.SecondLoop();
    plane.ReusingSubTimeStep(1);
    plane.ReusingSubTimeStep(2);
    if (threads == 1) {
      result[0] = std::move(plane.weights);
      result[1] = std::move(plane.velocity);
      result[2] = std::move(plane.fluxes);
      for (int i = 1; i <= kSide; ++i) {
        for (int j = 1; j <= kSide; ++j) {
          grids[0][i][j] = plane.storage[i][j];
          grids[1][i][j] = plane.qIn[i][j];
          grids[2][i][j] = plane.qOut[i][j];
        }
      }
    }
  }
  return SameStacks(result[0], plane.weights) && SameStacks(result[1], plane.velocity) &&
         SameStacks(result[2], plane.fluxes) && SameGrids(grids[0], plane.storage) && SameGrids(grids[1], plane.qIn) &&
         SameGrids(grids[2], plane.qOut);
}

// 1 and 8 threads, cultivations 3 and 2.
void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"threads", "cultivation"})
      ->Args({1, 3})
      ->Args({8, 3})
      ->Args({1, 2})
      ->Args({8, 2})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void PerCell(benchmark::State& state) {
  state.counters["ns_per_cell"] =
      benchmark::Counter(static_cast<double>(kSide) * kSide * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RecomputingSubTimeStep(benchmark::State& state) {
  omp_set_num_threads(static_cast<int>(state.range(0)));
  Plane& plane = SharedPlane();
  plane.Reset(static_cast<int>(state.range(1)));
  plane.SubTimeStep();  // the velocities of a step before
  for (auto _ : state) plane.SubTimeStep();
  PerCell(state);
}
// Between two refreshes: a recomputing step and the water it moves first,
// then the timed reusing steps, each of both loops.
void ReusingSubTimeStep(benchmark::State& state) {
  omp_set_num_threads(static_cast<int>(state.range(0)));
  Plane& plane = SharedPlane();
  plane.Reset(static_cast<int>(state.range(1)));
  plane.SubTimeStep();
  plane.SecondLoop();
  int k = 0;
  for (auto _ : state) plane.ReusingSubTimeStep(++k);
  PerCell(state);
}
BENCHMARK(ReusingSubTimeStep)->Apply(Cases);

BENCHMARK(RecomputingSubTimeStep)->Apply(Cases);

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
  for (int cultivation : {3, 2}) {
    if (!tavrin::ThreadCountsAgree(cultivation)) {
      std::fprintf(stderr, "cultivation %d: the stacks of 1 and 8 threads differ\n", cultivation);
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
