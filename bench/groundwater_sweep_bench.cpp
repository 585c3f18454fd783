// 100 SOR sweeps over one groundwater layer of 1000 x 1000 cells (the
// wavefront over tiles on all threads); reports million cell updates per
// second. The thread count is OMP_NUM_THREADS. Beside it, the memory
// bandwidth the same threads reach on a triad (a = b + s c over arrays far
// larger than the caches) and the sweep rate that bandwidth bounds: a sweep
// moves about kSweepBytesPerCell per cell (its 32-byte cell record, the
// role byte, the head read and written), the triad 24 bytes per element
// (two reads and a write), both without the write-allocate traffic.
//
//     cmake --preset release && cmake --build --preset release -j3
//     OMP_NUM_THREADS=1 build/release/bench/groundwater_sweep_bench
//     OMP_NUM_THREADS=8 build/release/bench/groundwater_sweep_bench

#include <benchmark/benchmark.h>

#include <omp.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "soil/groundwater/groundwater_flow.h"
#include "surface_bench_basin.h"
#include "tables/soil_table_entry.h"

namespace tavrin {
namespace {

constexpr int kSide = 1000;
constexpr int kSweeps = 100;
constexpr double kSweepBytesPerCell = 32.0 + 1.0 + 8.0 + 8.0;
constexpr long kTriadElements = 1L << 24;  // 128 MiB per array, four times the last-level cache
constexpr double kTriadBytesPerElement = 24.0;

void GroundwaterSweeps(benchmark::State& state) {
  bench::SurfaceBasin basin(kSide, "tavrin-groundwater-sweep-bench");
  std::vector<SoilTableEntry> soils(2, SoilTableEntry(0));
  soils[0].code = 1;
  soils[1].LayerCount = 1;
  soils[1].thickness = {0.0, 2.0};
  basin.settings.soilTable = &soils;
  Matrix& distance = basin.Grid("groundwater_distance", -1.0);
  for (int i = 1; i <= kSide; ++i)
    for (int j = 1; j <= kSide; ++j) distance[i][j] = -1.0 - 0.5 * std::sin(0.01 * i) * std::cos(0.013 * j);
  basin.Grid("groundwater_recharge", 0.0);
  basin.Grid("soil_types", 1.0);
  basin.Grid("baseflow", 0.0);
  basin.Grid("aquifer_thickness_1", 1.0);
  basin.Grid("gw_k_x_1", 1e-4);
  basin.Grid("gw_k_y_1", 1e-4);
  basin.Grid("gw_storage_coeff_1", 0.1);
  Matrix& fixedHead = basin.Grid("gw_boundary_fix_h_1", -9999.0);
  for (int i = 1; i <= kSide; ++i) fixedHead[i][1] = 299.5;
  basin.Grid("gw_boundary_fix_q_1", -9999.0);
  basin.WriteControlFile(
      "[groundwater_flow]\n1 switch\n60 step\n0 method\n1 maxiter\n0 maxerror\n1 alpha\n1.5 sor\n0 read\n1 layers\n"
      "0 0 control point\nnone control file\n0 pond\nh.asc\n0\nqx.asc\n0\nqy.asc\n0\nbal.asc\n0\n");
  gwflowclass model(&basin.log, basin.statistics, 200, basin.settings, nullptr, 1);
  model.RunTimeStep(ModelDate{1, 1, 1, 2021});  // start heads and transmissivities
  for (auto _ : state) {
    double change = 0.0;
    for (int k = 0; k < kSweeps; ++k) change = model.SORSweep(1);
    benchmark::DoNotOptimize(change);
  }
  state.counters["Mcell_updates_per_s"] = benchmark::Counter(static_cast<double>(kSide) * kSide * kSweeps / 1e6,
                                                             benchmark::Counter::kIsIterationInvariantRate);
  model.ReleaseMemory();
}
BENCHMARK(GroundwaterSweeps)->Unit(benchmark::kMillisecond)->UseRealTime();

void MemoryBandwidthTriad(benchmark::State& state) {
  const auto a = std::make_unique_for_overwrite<double[]>(kTriadElements);
  const auto b = std::make_unique_for_overwrite<double[]>(kTriadElements);
  const auto c = std::make_unique_for_overwrite<double[]>(kTriadElements);
  // First touch in the layout of the timed loop.
#pragma omp parallel for schedule(static)
  for (long k = 0; k < kTriadElements; ++k) {
    a[k] = 0.0;
    b[k] = 1.0;
    c[k] = 2.0;
  }
  const double s = 3.0;
  for (auto _ : state) {
#pragma omp parallel for schedule(static)
    for (long k = 0; k < kTriadElements; ++k) a[k] = b[k] + s * c[k];
    benchmark::DoNotOptimize(a[kTriadElements / 2]);
    benchmark::ClobberMemory();
  }
  const double bytes = kTriadBytesPerElement * static_cast<double>(kTriadElements);
  state.counters["GB_per_s"] = benchmark::Counter(bytes / 1e9, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["sweep_bound_Mcell_updates_per_s"] =
      benchmark::Counter(bytes / kSweepBytesPerCell / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = omp_get_max_threads();
}
BENCHMARK(MemoryBandwidthTriad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
