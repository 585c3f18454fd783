// One sub-step of the soil column on 1000 x 1000 (or 200 x 200) cells of 20 loam layers
// (method 2, daily step), rows on OMP_NUM_THREADS threads, in a wet state
// (rain on a profile near its table) and a drying state (transpiration and
// evaporation, no rain). Counters: ns per active layer and Picard
// iteration (per thread-second, i.e. time x threads over the work),
// cells per second. The columns are reset between iterations outside the
// timing; the result checksum must not depend on the thread count.
//
//     cmake --preset release && cmake --build --preset release -j3
//     OMP_NUM_THREADS=1 build/release/bench/soil_column_bench
//     OMP_NUM_THREADS=8 build/release/bench/soil_column_bench

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "soil/column/soil_column.h"
#include "tables/soil_hydraulics.h"
#include "tables/soil_table_entry.h"

namespace tavrin {
namespace {

using namespace soil_column;

constexpr int kLayers = 20;
constexpr std::size_t kLevels = kLayers + 1;

// Loam after Carsel and Parrish (1988): theta_s 0.43, theta_r 0.078,
// alpha 3.6 1/m, n 1.56, Ks 0.2496 m/d.
SoilTableEntry Loam() {
  SoilTableEntry soil(1);
  soil.LayerCount = kLayers;
  soil.thickness.assign(kLevels, 0.1);
  soil.theta_sat.assign(kLevels, 0.43);
  soil.theta_res.assign(kLevels, 0.078);
  soil.ksat.assign(kLevels, 0.2496 / 86400.0);
  soil.alpha.assign(kLevels, 3.6);
  soil.Par_n.assign(kLevels, 1.56);
  soil.Par_m.assign(kLevels, 1.0 - 1.0 / 1.56);
  soil.Par_tau.assign(kLevels, 0.5);
  soil.maxratio = 1000.0;
  soil.CapacityIntervals = 1;
  BuildSoilLayerTables(soil);
  return soil;
}

struct Columns {
  Columns(const SoilTableEntry& soil, bool wet, int kSide) : theta(static_cast<std::size_t>(kSide) * kSide * kLevels), h(theta.size()), z(theta.size()),
                                                   q(theta.size()), level(static_cast<std::size_t>(kSide) * kSide), distance(level.size()),
                                                   tableTheta(level.size()) {
    for (std::size_t cell = 0; cell < level.size(); ++cell) {
      double* zc = &z[cell * kLevels];
      zc[0] = 500.0 + static_cast<double>(cell % 7);
      for (int k = 1; k <= kLayers; ++k) zc[k] = zc[k - 1] - 0.1;
      const int firstSaturated = wet ? 8 + static_cast<int>(cell % 3) : 16;
      const double table = zc[firstSaturated - 1];
      for (int k = 1; k <= kLayers; ++k) {
        const double above = (zc[k - 1] + zc[k]) / 2.0 - table;
        double content = above > 0.0 ? soil.GetTheta(k, above) : soil.theta_sat[static_cast<std::size_t>(k)];
        if (!wet && above > 0.0) content = std::max(0.12, content - 0.08);
        theta[cell * kLevels + k] = content;
        h[cell * kLevels + k] = above > 0.0 ? (zc[k - 1] + zc[k]) / 2.0 - soil.GetSuction(k, content) : table;
      }
      level[cell] = firstSaturated;
      distance[cell] = table - zc[0];
      tableTheta[cell] = theta[cell * kLevels + firstSaturated - 1];
    }
  }
  std::vector<double> theta, h, z, q, level, distance, tableTheta;
};

// FNV-1a over the bit patterns: equal only for bit-identical results.
std::uint64_t BitHash(std::uint64_t hash, const std::vector<double>& values) {
  for (double v : values) {
    hash ^= std::bit_cast<std::uint64_t>(v);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

void SoilColumnStep(benchmark::State& state) {
  const bool wet = state.range(0) == 1;
  const int kSide = static_cast<int>(state.range(1));
  const SoilTableEntry soil = Loam();
  const Columns initial(soil, wet, kSide);
  Columns columns = initial;
  SoilColumnSettings settings;
  settings.stepMinutes = 1440.0;
  settings.cellSize = 100.0;
  LanduseLayerInput landuse[2];
  landuse[1].present = true;
  landuse[1].potentialTranspiration = wet ? 1.0 : 3.0;
  landuse[1].rootDepth = 0.8;
  landuse[1].vegetationCover = 0.8;
  landuse[1].uptake = RootUptakeParameters{1.0, 10.0, 0.95, 0.5};
  SoilColumnInputs in;
  in.landuse = landuse;
  in.landuseLayers = 1;
  in.waterInput = wet ? 15.0 : 0.0;
  in.potentialEvaporation = wet ? 0.3 : 1.0;
  in.Q0 = 0.5;
  in.inverseKelsqlat = 0.5;
  const int threads = omp_get_max_threads();
  std::vector<std::unique_ptr<SoilColumnScratch>> scratch;
  for (int t = 0; t < threads; ++t) scratch.push_back(std::make_unique<SoilColumnScratch>(kLayers, 1));
  std::vector<long long> work(kSide, 0);  // active layers x iterations per row
  std::vector<double> fluxes(static_cast<std::size_t>(kSide) * kSide * 4, 0.0);  // recharge, interflow, ET, excess
  double checksum = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    columns = initial;
    state.ResumeTiming();
#pragma omp parallel for schedule(runtime)
    for (int row = 0; row < kSide; ++row) {
      SoilColumnScratch& w = *scratch[static_cast<std::size_t>(omp_get_thread_num())];
      long long rowWork = 0;
      for (int col = 0; col < kSide; ++col) {
        const std::size_t cell = static_cast<std::size_t>(row) * kSide + col;
        SoilColumnState s;
        s.theta = &columns.theta[cell * kLevels];
        s.h = &columns.h[cell * kLevels];
        s.z = &columns.z[cell * kLevels];
        s.q = &columns.q[cell * kLevels];
        s.groundwaterLevel = columns.level[cell];
        s.groundwaterDistance = columns.distance[cell];
        s.thetaInTableLayer = columns.tableTheta[cell];
        const SoilColumnResult r = ComputeSoilColumn(settings, soil, kLayers, in, s, w);
        fluxes[cell * 4] = r.recharge;
        fluxes[cell * 4 + 1] = r.interflow;
        fluxes[cell * 4 + 2] = w.transpiration[0];
        fluxes[cell * 4 + 3] = r.infiltrationExcess;
        columns.level[cell] = s.groundwaterLevel;
        columns.distance[cell] = s.groundwaterDistance;
        columns.tableTheta[cell] = s.thetaInTableLayer;
        const int active = std::min(static_cast<int>(s.groundwaterLevel) + 2, kLayers);
        rowWork += static_cast<long long>(active) * r.largestIterationCount;
      }
      work[static_cast<std::size_t>(row)] = rowWork;
    }
  }
  long long total = 0;
  for (long long w : work) total += w;
  for (double v : columns.theta) checksum += v;
  state.counters["ns_per_layer_iteration"] = benchmark::Counter(
      static_cast<double>(total) * 1e-9 / threads, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["cells_per_s"] =
      benchmark::Counter(static_cast<double>(kSide) * kSide, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["layer_iterations_per_cell"] = static_cast<double>(total) / (static_cast<double>(kSide) * kSide);
  state.counters["threads"] = threads;
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const auto* values : {&columns.theta, &columns.h, &columns.q, &columns.level, &columns.distance,
                             &columns.tableTheta, &fluxes}) {
    hash = BitHash(hash, *values);
  }
  std::printf("theta checksum (%s, %d threads): %.17g, state and flux bits %016llx\n", wet ? "wet" : "drying",
              threads, checksum, static_cast<unsigned long long>(hash));
}
// Arguments: wet (1) or drying (0), cells per side. The per-layer figure
// does not depend on the grid size; 200 x 200 gives it in seconds.
BENCHMARK(SoilColumnStep)
    ->Args({1, 1000})
    ->Args({0, 1000})
    ->Args({1, 200})
    ->Args({0, 200})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
