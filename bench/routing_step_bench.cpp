// One routing step of a channel with 10,000 tributary reaches, each of three
// sub-channels with 24-position cascade blocks (delays 17 to 20 of 4
// sub-intervals) and a 101-row waterlevel-discharge table; reports the time
// per sub-channel and step (counter `ns_per_subchannel`). Routing runs on
// the main thread: one core. The same channel of 100 reaches, whose state
// stays in the cache, shows what the step costs without waiting for memory.
//
// Before timing, the bench routes 40 steps twice: with the channel and with
// a plain transcription of the step below, on the channel's
// tables, and exits with status 1 unless both give the same outlet flows bit
// for bit, or when the channel's step allocates.
//
//     cmake --preset release && cmake --build --preset release
//     taskset -c 2 build/release/bench/routing_step_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "framework/allocation.h"
#include "framework/diagnostic_log.h"
#include "routing/channel/routing_channel.h"
#include "support/allocation_counter.h"

namespace tavrin {
namespace {

constexpr int kNsub = 4;
constexpr int kCheckSteps = 40;

// A wide channel that never overflows (kh, kv, B, Bv, T, M, Mv, I, L, AE).
const routing::ReachParameters kBenchReach{1.0, 5.0, 10.0, 10.0, 100.0, 30.0, 30.0, 0.001, 20693.1, 100.0};

// The framework's zero-filled blocks taken while a step is counted.
bool countingBlocks = false;
long blocks = 0;

void* CountingAllocate(std::size_t count, std::size_t size) {
  if (countingBlocks) ++blocks;
  return std::calloc(count, size);
}

// The outlet (code 1) and the reaches 2..reaches + 1, each its own subbasin.
struct BenchChannel {
  std::ostringstream console;
  DiagnosticLog log{"/dev/null", 0, console};
  int reaches;
  routing::SubbasinAreas areas;
  routing::RoutingFlows flows;
  std::unique_ptr<routingclass> channel;
  std::vector<std::vector<std::vector<double>>> inputs;  // sets of runoffSub[0] taken in turn
  std::vector<double> start;                             // runoff[0] the cascades were filled with

  explicit BenchChannel(int count) : reaches(count), areas(count + 1, count + 1), flows(0, count + 1, kNsub) {
    const int subbasins = reaches + 1;
    areas.fraction[0] = 100.0 * reaches;
    for (int i = 1; i <= subbasins; ++i) {
      areas.codeToIndex[i] = i;
      areas.fraction[i] = i == 1 ? 0.0 : 1.0 / reaches;
    }
    routing::RoutingChannelSettings settings;
    settings.subbasins = subbasins;
    settings.tgArea = areas.fraction[0];
    settings.tributaries = reaches;
    settings.tgCode = 1;
    int error = 0;
    channel = std::make_unique<routingclass>(error, &log, settings, areas);
    if (error != 0) std::exit(1);
    for (int k = 1; k <= reaches; ++k) {
      channel->BuildWQTables(k, k + 1, {}, kNsub, 0, kBenchReach, 10.0, 14.641, 100.0);
    }
    const routing::WaterlevelDischargeTable& table = channel->Table(1);
    if (table.subchannels != 3 || table.BlockLength() != 24 || table.rows != 101) {
      std::fprintf(stderr, "unexpected tables: %d sub-channels, blocks of %d, %d rows\n", table.subchannels,
                   table.BlockLength(), table.rows);
      std::exit(1);
    }
    channel->CheckBasinArea();
    // Depths across the table's range, so that the delays vary.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> depth(0.030, 0.060);
    for (int i = 2; i <= subbasins; ++i) flows.runoff[0][i] = depth(random);
    start = flows.runoff[0];
    channel->AllocateFlowArrays(flows, nullptr);
    channel->InitialiseCascades();
    // A few input sets taken in turn; the channel writes only its outlet.
    constexpr int kSets = 8;
    inputs.resize(kSets);
    for (auto& set : inputs) {
      for (int i = 2; i <= subbasins; ++i) flows.runoff[0][i] = depth(random);
      flows.CopyToSubintervals();
      set = flows.runoffSub[0];
    }
  }
  ~BenchChannel() { channel->ReleaseMemory(); }
};

// The step of a channel of tributary reaches without tracers, written out
// as it reads, on the channel's tables and state of its own.
class ReferenceStep {
 public:
  ReferenceStep(const routingclass& channel, const routing::SubbasinAreas& areas, const std::vector<double>& start,
                int reaches)
      : channel_(channel), areas_(areas) {
    reaches_.resize(static_cast<std::size_t>(reaches) + 1);
    for (int k = 1; k <= reaches; ++k) {
      Reach& r = reaches_[k];
      r.table = &channel.Table(k);
      r.index = k + 1;
      const routing::WaterlevelDischargeTable& t = *r.table;
      const double runoff = start[static_cast<std::size_t>(r.index)];
      r.cascade.assign(static_cast<std::size_t>(t.CascadeLength()) + 1, runoff);
      r.sub.resize(static_cast<std::size_t>(t.subchannels) + 1);
      for (int c = 1; c <= t.subchannels; ++c) {
        r.sub[c].outflow.assign(kNsub + 1, runoff);
        r.sub[c].lastFilled = kNsub + (c - 1) * t.BlockLength() + t.delta[routing::TableIndex(t, runoff)];
      }
    }
  }

  // Routes one step of the sub-interval inputs [s][i]; returns the outlet flows [s].
  std::vector<double> Step(const std::vector<std::vector<double>>& input) {
    std::vector<double> outlet(kNsub + 1);
    for (int s = 1; s <= kNsub; ++s) outlet[s] = channel_.AreaWeight(0) * input[s][1];
    for (std::size_t k = 1; k < reaches_.size(); ++k) {
      Reach& r = reaches_[k];
      const routing::WaterlevelDischargeTable& t = *r.table;
      std::vector<double> x(kNsub + 1);
      for (int s = 1; s <= kNsub; ++s) x[s] = input[s][static_cast<std::size_t>(r.index)];
      const int L = t.BlockLength();
      for (int c = t.subchannels; c >= 1; --c) {
        Subchannel& sc = r.sub[c];
        double* q = r.cascade.data();
        const int c0 = (c - 1) * L;
        const int d = t.delta[routing::TableIndex(t, *std::max_element(x.begin() + 1, x.end()))];
        const int pos = c0 + kNsub + 1 + d;
        const int m = sc.lastFilled;
        if (pos > m + 1) {
          const double fill = q[m] < x[1] ? q[m] : x[1];
          for (int p = m + 1; p < pos; ++p) q[p] = fill;
        }
        for (int s = 1; s <= kNsub; ++s) q[pos + s - 1] = x[s];
        for (int p = c0 + 1; p <= c0 + L; ++p) q[p] = q[p + kNsub];
        sc.lastFilled = pos - 1;
        const double sigma =
            t.floodplainShare[routing::TableIndex(t, *std::max_element(q + c0 + 1, q + c0 + kNsub + 1))];
        const double previous = sc.share;
        double flood = 0.0, total = 0.0;
        for (int s = 1; s <= kNsub; ++s) {
          const double in = q[c0 + s], y = sc.outflow[s];
          const double mainPart = (1.0 - sigma) * in * (1.0 - t.khFactor) + t.khFactor * ((1.0 - previous) * y);
          const double floodPart = sigma * in * (1.0 - t.kvFactor) + t.kvFactor * (previous * y);
          x[s] = sc.outflow[s] = mainPart + floodPart;
          flood += floodPart;
          total += x[s];
        }
        sc.share = total != 0.0 ? flood / total : sigma;
      }
      const double scale = channel_.AreaWeight(static_cast<int>(k)) / areas_.factor[static_cast<std::size_t>(r.index)];
      for (int s = 1; s <= kNsub; ++s) outlet[s] += x[s] * scale;
    }
    return outlet;
  }

 private:
  struct Subchannel {
    std::vector<double> outflow;  // [s]
    double share = 0.0;
    int lastFilled = 0;
  };
  struct Reach {
    const routing::WaterlevelDischargeTable* table = nullptr;  // read only: the rows do not change
    int index = 0;
    std::vector<double> cascade;
    std::vector<Subchannel> sub;  // [c]
  };
  const routingclass& channel_;
  const routing::SubbasinAreas& areas_;
  std::vector<Reach> reaches_;
};

// Routes kCheckSteps steps with the channel and the reference from the same
// start; exits with status 1 when an outlet flow differs or a step allocates.
void CheckAgainstReference(int reaches) {
  BenchChannel bench(reaches);
  ReferenceStep reference(*bench.channel, bench.areas, bench.start, reaches);
  const allocation::AllocateFunction previous = allocation::SetAllocateFunction(CountingAllocate);
  // The counters see an allocation of either kind.
  countingBlocks = true;
  test::StartCountingAllocations();
  { const std::vector<int> probe(3); }
  { const CallocPtr<double> probe = AllocateZeroed<double>(3); }
  if (test::StopCountingAllocations() != 1 || blocks != 1) {
    std::fprintf(stderr, "the allocation counters do not count\n");
    std::exit(1);
  }
  countingBlocks = false;
  blocks = 0;
  for (int step = 0; step < kCheckSteps; ++step) {
    const std::vector<std::vector<double>>& input = bench.inputs[static_cast<std::size_t>(step) % bench.inputs.size()];
    bench.flows.runoffSub[0] = input;
    countingBlocks = true;
    test::StartCountingAllocations();
    bench.channel->RouteTimeStep(0, 0, 0, 0);
    const long allocations = test::StopCountingAllocations() + blocks;
    countingBlocks = false;
    if (allocations != 0) {
      std::fprintf(stderr, "%d reaches, step %d: the step allocated %ld times\n", reaches, step, allocations);
      std::exit(1);
    }
    const std::vector<double> expected = reference.Step(input);
    for (int s = 1; s <= kNsub; ++s) {
      if (bench.channel->OutletFlow(s) != expected[s]) {
        std::fprintf(stderr, "%d reaches, step %d, sub-interval %d: outlet %.17g, reference %.17g\n", reaches, step, s,
                     bench.channel->OutletFlow(s), expected[s]);
        std::exit(1);
      }
    }
  }
  allocation::SetAllocateFunction(previous);
}

void RoutingChannelStep(benchmark::State& state) {
  const int reaches = static_cast<int>(state.range(0));
  BenchChannel bench(reaches);
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.flows.runoffSub[0] = bench.inputs[static_cast<std::size_t>(step) % bench.inputs.size()];
    state.ResumeTiming();
    bench.channel->RouteTimeStep(0, 0, 0, 0);
    benchmark::DoNotOptimize(bench.flows.runoff[0][1]);
    ++step;
  }
  state.counters["ns_per_subchannel"] = benchmark::Counter(
      3.0 * reaches * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(RoutingChannelStep)->Arg(10000)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
  tavrin::CheckAgainstReference(10000);
  tavrin::CheckAgainstReference(100);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
