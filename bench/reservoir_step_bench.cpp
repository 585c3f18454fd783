// One daily step of a reservoir that is no lake: dTmin 60 s, so 1,440
// release sub-steps, an operating table of 1,000 rows and four periods,
// and one reservoir-fed abstraction with a table of 1,000 rows. Reports the
// time per release sub-step (counter `ns_per_substep`); a plain loop of the
// sub-step with two binary searches (`PlainSubsteps`) shows the floor.
// Reservoirs run on the main thread: one core.
//
// `LakeStep` is the same daily step of a lake: a box of 200 x 200 lake
// cells of 10 m, a bowl 19 m deep (a waterlevel-volume table of 1,001
// entries), its ponding read, evened out and written back around the
// release (counter `ms_per_step`).
//
// Before timing, the bench exits with status 1 when a step allocates.
//
//     cmake --preset release && cmake --build --preset release
//     taskset -c 2 build/release/bench/reservoir_step_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "framework/memory_handling.h"
#include "routing/reservoirs/abstraction.h"
#include "routing/reservoirs/reservoir.h"
#include "support/allocation_counter.h"

namespace tavrin {
namespace {

constexpr int kRows = 1000;
constexpr double kDay = 1440.0;      // [min]
constexpr double kVolumeStep = 1e4;  // [m3] between rows

std::string RuleSections() {
  std::ostringstream s;
  s << "[abstraction_rule_reservoir_1]\n" << kRows << " 1 91 182 274\n";
  for (int r = 0; r < kRows; ++r) {
    const double v = r * kVolumeStep;
    s << v << " " << v / 86400.0 << " " << v / 172800.0 << " " << v / 43200.0 << " " << v / 86400.0 << "\n";
  }
  s << "\n\n\n[abstraction_rule_abstraction_2]\n" << kRows << "\n";
  for (int r = 0; r < kRows; ++r) s << r * kVolumeStep << " " << r * 1e-3 << "\n";
  s << "TargetCap = 1000\nWeekDays = 1234567\nstart_hour = 0\nstop_hour = 24\n";
  return s.str();
}

// AL 2, fed by the reservoir through its 1,000-row rule of the control file.
void InitFedAbstraction(AL_class& abstraction, DiagnosticLog& log, ControlFile& control) {
  routing::AbstractionSettings a;
  a.log = &log;
  a.area = 10.0;
  a.dt = kDay;
  abstraction.InitAbstraction(a);
  routing::DescriptionStream al("= intern_with_rule_from_reservoir");
  abstraction.ParseAbstractionParams(al, 2, 2019, 1, 1, 24);
  abstraction.ReadAbstractionRules(control);
}

struct BenchReservoir {
  std::ostringstream console;
  DiagnosticLog log{"/dev/null", 0, console};
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "tavrin_reservoir_bench";
  ControlFile control;
  SP_class reservoir;
  std::vector<AL_class> abstractions{1};
  double startVolume = 4e6;

  BenchReservoir() {
    std::filesystem::create_directories(folder);
    const std::string controlName = (folder / "rules.txt").string();
    std::ofstream(controlName) << RuleSections();
    control.Open(controlName);
    routing::ReservoirSettings r;
    r.log = &log;
    r.dt = kDay;
    r.outputDirectory = folder.string() + "/";
    reservoir.InitReservoir(r);
    routing::DescriptionStream block("file = sp.txt V0 = 4e6 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 60");
    reservoir.ParseReservoirParams(block, 1);
    reservoir.OpenReservoirOutput();
    reservoir.ReadAbstractionRules(control);
    InitFedAbstraction(abstractions[0], log, control);
  }
  ~BenchReservoir() { std::filesystem::remove_all(folder); }

  void Step() {
    // The volume starts over, so every step takes the same path.
    reservoir.StateValues()[0] = startVolume;
    reservoir.ReservoirStep({}, {}, 20.0, abstractions, kDay, 0.0, 0.0, 2019, 5, 16, 24);
  }
};

// The lake: cells of 10 m on 200 x 200, DEM 100 m at the centre rising
// with the squared distance to 119 m at the corners, top 119 m.
constexpr int kLakeCells = 200;
constexpr double kLakeTop = 119.0;

struct BenchLake {
  std::ostringstream console;
  DiagnosticLog log{"/dev/null", 0, console};
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "tavrin_lake_bench";
  std::filesystem::path previous = std::filesystem::current_path();
  ControlFile control;
  memory_handling memory;
  Matrix codes, ponding, maxPonding, zones, dem, transpiration, baseflow, input;
  Matrix3D qDown;
  std::vector<int> codeToIndex{0, 1};
  SP_class lake;
  std::vector<AL_class> abstractions{1};

  BenchLake() {
    std::filesystem::create_directories(folder);
    // The lake writes its table into the working folder.
    std::filesystem::current_path(folder);
    const std::string controlName = (folder / "rules.txt").string();
    std::ofstream(controlName) << RuleSections();
    control.Open(controlName);
    const auto grid = [&](double value) {
      Matrix m = memory.matrix(1, kLakeCells, 1, kLakeCells);
      for (int i = 1; i <= kLakeCells; ++i)
        for (int j = 1; j <= kLakeCells; ++j) m[i][j] = value;
      return m;
    };
    codes = grid(1.0);
    ponding = grid(0.0);
    maxPonding = grid(0.0);
    zones = grid(1.0);
    dem = grid(0.0);
    transpiration = grid(0.5);
    baseflow = grid(0.0);
    input = grid(1.0);
    qDown = memory.d3_matrix(1, kLakeCells, 1, kLakeCells, 1);
    const double centre = 0.5 * (kLakeCells + 1);
    const double farthest = 2.0 * (centre - 1.0) * (centre - 1.0);
    for (int i = 1; i <= kLakeCells; ++i) {
      for (int j = 1; j <= kLakeCells; ++j) {
        const double r2 = (i - centre) * (i - centre) + (j - centre) * (j - centre);
        dem[i][j] = 100.0 + 19.0 * r2 / farthest;
        maxPonding[i][j] = (kLakeTop - dem[i][j]) * 1000.0;
      }
    }
    routing::ReservoirSettings r;
    r.log = &log;
    r.dt = kDay;
    r.outputDirectory = folder.string() + "/";
    r.subbasinCode = 1;
    r.lakeSwitch = 1;
    lake.InitReservoir(r);
    routing::LakeGrids g;
    g.codes = &codes;
    g.ponding = &ponding;
    g.maxPonding = &maxPonding;
    g.zones = &zones;
    g.dem = &dem;
    g.realTranspiration = &transpiration;
    g.qDown = &qDown;
    g.baseflow = &baseflow;
    g.waterInput = &input;
    g.tracers = {nullptr};
    routing::LakeGeometry geometry;
    geometry.rows = geometry.columns = kLakeCells;
    geometry.cellsize = 10.0;
    geometry.codeToIndex = codeToIndex;
    geometry.subbasinIndex = 1;
    lake.SetLakeGrids(std::move(g), geometry);
    // About where the release and the abstraction take the inflow of 20 m3/s
    // in May, so the lake stays near its level from step to step.
    routing::DescriptionStream block("file = lake.txt V0 = 1.38e6 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 60");
    lake.ParseReservoirParams(block, 1);
    lake.InitLake();
    lake.OpenReservoirOutput();
    lake.SetInitialLakeState(0);
    lake.ReadAbstractionRules(control);
    InitFedAbstraction(abstractions[0], log, control);
  }
  ~BenchLake() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
  }

  // The soil's rain and transpiration are booked, the ponding moves only
  // with the lake's own inflow and release.
  void Step() { lake.ReservoirStep({}, {}, 20.0, abstractions, kDay, 0.0, 0.0, 2019, 5, 16, 24); }
};

void LakeStep(benchmark::State& state) {
  BenchLake bench;
  for (auto _ : state) {
    bench.Step();
    benchmark::DoNotOptimize(bench.lake.Release());
  }
  state.counters["ms_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["table_entries"] = bench.lake.AsLake().Table().Entries();
}
BENCHMARK(LakeStep)->Unit(benchmark::kMillisecond);

void ReservoirStep(benchmark::State& state) {
  BenchReservoir bench;
  for (auto _ : state) {
    bench.Step();
    benchmark::DoNotOptimize(bench.reservoir.Release());
  }
  const double substeps = kDay * 60.0 / bench.reservoir.DTmin();
  state.counters["ns_per_substep"] = benchmark::Counter(static_cast<double>(state.iterations()) * substeps * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ReservoirStep)->Unit(benchmark::kMillisecond);

// The sub-step alone: the release and one abstraction, each a binary search.
void PlainSubsteps(benchmark::State& state) {
  BenchReservoir bench;
  const routing::RuleTable& release = bench.reservoir.Rules();
  const routing::RuleTable& take = bench.abstractions[0].Rules();
  for (auto _ : state) {
    double v = bench.startVolume, mean = 0.0, taken = 0.0;
    for (int s = 0; s < 1440; ++s) {
      v += 20.0 * 60.0;
      const int i = routing::RowBelow(release, v);
      const double y = release.slope[3][i] * (v - release.x[i]) + release.y[3][i];
      v -= y * 60.0;
      mean += y;
      const int j = routing::RowBelow(take, v);
      const double r = (take.slope[1][j] * (v - take.x[j]) + take.y[1][j]) * 60.0;
      v -= r;
      taken += r;
    }
    benchmark::DoNotOptimize(mean);
    benchmark::DoNotOptimize(taken);
  }
  state.counters["ns_per_substep"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1440 * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(PlainSubsteps)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
  {
    tavrin::BenchReservoir bench;
    bench.Step();
    tavrin::test::StartCountingAllocations();
    bench.Step();
    const long allocations = tavrin::test::StopCountingAllocations();
    if (allocations != 0) {
      std::fprintf(stderr, "the reservoir step allocated %ld times\n", allocations);
      return 1;
    }
  }
  {
    tavrin::BenchLake bench;
    bench.Step();
    tavrin::test::StartCountingAllocations();
    bench.Step();
    const long allocations = tavrin::test::StopCountingAllocations();
    if (allocations != 0) {
      std::fprintf(stderr, "the lake step allocated %ld times\n", allocations);
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
