// One routing step of a channel with 10,000 tributary reaches, each of three
// sub-channels with 24-position cascade blocks (delays 17 to 20 of 4
// sub-intervals) and a 101-row waterlevel-discharge table; reports the time
// per sub-channel and step (counter `ns_per_subchannel`). Routing runs on
// the main thread: one core.
//
//     cmake --preset release && cmake --build --preset release
//     taskset -c 2 build/release/bench/routing_step_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "framework/diagnostic_log.h"
#include "routing/channel/routing_channel.h"

namespace tavrin {
namespace {

constexpr int kReaches = 10000;
constexpr int kSubbasins = kReaches + 1;  // the outlet (code 1) and the reaches 2..10001
constexpr int kNsub = 4;

// A wide channel that never overflows (kh, kv, B, Bv, T, M, Mv, I, L, AE).
const routing::ReachParameters kBenchReach{1.0, 5.0, 10.0, 10.0, 100.0, 30.0, 30.0, 0.001, 20693.1, 100.0};

void RoutingChannelStep(benchmark::State& state) {
  std::ostringstream console;
  DiagnosticLog log("/dev/null", 0, console);
  routing::SubbasinAreas areas(kSubbasins, kSubbasins);
  areas.fraction[0] = 100.0 * kReaches;
  for (int i = 1; i <= kSubbasins; ++i) {
    areas.codeToIndex[i] = i;
    areas.fraction[i] = i == 1 ? 0.0 : 1.0 / kReaches;
  }
  routing::RoutingChannelSettings settings;
  settings.subbasins = kSubbasins;
  settings.tgArea = areas.fraction[0];
  settings.tributaries = kReaches;
  settings.tgCode = 1;
  int error = 0;
  routingclass channel(error, &log, settings, areas);
  if (error != 0) std::exit(1);
  for (int k = 1; k <= kReaches; ++k) channel.BuildWQTables(k, k + 1, {}, kNsub, 0, kBenchReach, 10.0, 14.641, 100.0);
  const routing::WaterlevelDischargeTable& table = channel.Table(1);
  if (table.subchannels != 3 || table.BlockLength() != 24 || table.rows != 101) {
    std::fprintf(stderr, "unexpected tables: %d sub-channels, blocks of %d, %d rows\n", table.subchannels,
                 table.BlockLength(), table.rows);
    std::exit(1);
  }
  channel.CheckBasinArea();
  routing::RoutingFlows flows(0, kSubbasins, kNsub);
  // Depths across the table's range, so that the delays vary.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> depth(0.030, 0.060);
  for (int i = 2; i <= kSubbasins; ++i) flows.runoff[0][i] = depth(random);
  channel.AllocateFlowArrays(flows, nullptr);
  channel.InitialiseCascades();
  // A few input sets taken in turn; the channel writes only its outlet.
  constexpr int kSets = 8;
  std::vector<std::vector<std::vector<double>>> inputs(kSets);
  for (auto& set : inputs) {
    for (int i = 2; i <= kSubbasins; ++i) flows.runoff[0][i] = depth(random);
    flows.CopyToSubintervals();
    set = flows.runoffSub[0];
  }
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    flows.runoffSub[0] = inputs[step % kSets];
    state.ResumeTiming();
    channel.RouteTimeStep(0, 0, 0, 0);
    benchmark::DoNotOptimize(flows.runoff[0][1]);
    ++step;
  }
  state.counters["ns_per_subchannel"] = benchmark::Counter(
      3.0 * kReaches * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  channel.ReleaseMemory();
}
BENCHMARK(RoutingChannelStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
