#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "routing/channel/routing_channel.h"
#include "support/temp_dir.h"

// Channels built as the routing model builds them, on hand-made areas and
// flows, so that tests can feed them runoff and step them directly.

namespace tavrin::test {

// The reach of most cases: a 10 m wide main channel that never overflows
// (kh, kv, B, Bv, T, M, Mv, I, L, AE).
inline routing::ReachParameters WideChannel(double length, double kh) {
  return {kh, kh, 10.0, 10.0, 100.0, 30.0, 30.0, 0.001, length, 100.0};
}

// The reach of the flood-plain cases: a narrow main channel of 0.3 m that
// overflows onto 500 m of rough flood plain.
inline routing::ReachParameters RoughFloodPlain(double length, double kh, double kv) {
  return {kh, kv, 5.0, 500.0, 0.3, 40.0, 1.0, 0.01, length, 500.0};
}

struct TableRange {
  double minSpecificDischarge = 1.0;
  double maxSpecificDischarge = 10000.0;
  double tableSteps = 20.0;
  int nsub = 1;
};

// A logger whose console text the test reads.
struct LoggedTest {
  TempDir dir;
  std::ostringstream console;
  DiagnosticLog log{dir.File("diag.xml"), 4, console};
};

// One channel with one tributary reach (code 2) to the outlet of subbasin
// 1, which has no area of its own: the outlet carries the reach's outflow.
struct OneReach : LoggedTest {
  static constexpr int kOutlet = 1;
  static constexpr int kReach = 2;

  routing::SubbasinAreas areas{2, 2};
  std::unique_ptr<routing::RoutingFlows> flows;
  std::unique_ptr<routingclass> channel;
  int nsub = 1;

  void Build(const routing::ReachParameters& reach, const TableRange& range, double dt = 60.0, int tracers = 0,
             std::span<const TracerInfo> tracerInfo = {}) {
    nsub = range.nsub;
    areas.fraction = {reach.area, 0.0, 1.0};
    areas.codeToIndex = {0, 1, 2};
    routing::RoutingChannelSettings settings;
    settings.subbasins = 2;
    settings.dt = dt;
    settings.tgArea = reach.area;
    settings.tributaries = 1;
    settings.tgCode = kOutlet;
    settings.tracers = tracers;
    settings.tracerInfo = tracerInfo;
    int error = -1;
    channel = std::make_unique<routingclass>(error, &log, settings, areas);
    if (error != 0) throw ModelError{error};
    channel->BuildWQTables(1, kReach, {}, range.nsub, 0, reach, range.minSpecificDischarge, range.maxSpecificDischarge,
                           range.tableSteps);
    channel->CheckBasinArea();
    flows = std::make_unique<routing::RoutingFlows>(tracers, 2, range.nsub);
    channel->AllocateFlowArrays(*flows, nullptr);
    channel->InitialiseCascades();
  }

  // Routes one undated step with the reach input of each sub-interval
  // (input[s - 1]) and returns the outlet flow of each sub-interval.
  std::vector<double> Step(const std::vector<double>& input) {
    double sum = 0.0;
    for (int s = 1; s <= nsub; ++s) {
      flows->runoffSub[0][s][kReach] = input[s - 1];
      flows->runoffSub[0][s][kOutlet] = 0.0;
      sum += input[s - 1];
    }
    flows->runoff[0][kReach] = sum / nsub;
    channel->RouteTimeStep(0, 0, 0, 0);
    std::vector<double> outlet(nsub);
    for (int s = 1; s <= nsub; ++s) outlet[s - 1] = flows->runoffSub[0][s][kOutlet];
    return outlet;
  }
};

// Two channels in a chain on six subbasins of a 60 km2 model: channel 1
// routes subbasin 6 into subbasin 2, channel 2 routes subbasin 2 (now with
// 6 upstream) and the group 3 & 4 & 5 into subbasin 1, the outlet of the
// network. Short reaches with storage constants of 0.01 h pass their input
// through within the step.
struct ChainOfTwo : LoggedTest {
  static constexpr double kModelArea = 60.0;
  static constexpr double kDt = 60.0;
  static constexpr int kSubbasins = 6;

  routing::SubbasinAreas areas{kSubbasins, kSubbasins};
  routing::RoutingFlows flows;
  std::unique_ptr<routingclass> upstream;
  std::unique_ptr<routingclass> downstream;

  explicit ChainOfTwo(int tracers = 0) : flows(tracers, kSubbasins, 2) {
    areas.fraction = {kModelArea, 0.1, 0.2, 0.1, 0.15, 0.15, 0.3};
    areas.codeToIndex = {0, 1, 2, 3, 4, 5, 6};
    upstream = MakeChannel(2, 30.0, 1, 0, 0, tracers);
    downstream = MakeChannel(1, 60.0, 1, 1, 2, tracers);
    upstream->BuildWQTables(1, 6, {}, 2, 0, PassThrough(18.0), 1.0, 10000.0, 20.0);
    downstream->BuildWQTables(1, 2, {}, 2, 0, PassThrough(30.0), 1.0, 10000.0, 20.0);
    const int members[] = {4, 5};
    downstream->BuildWQTables(2, 3, members, 2, 0, PassThrough(24.0), 1.0, 10000.0, 20.0);
    upstream->CheckBasinArea();
    downstream->CheckBasinArea();
    upstream->AllocateFlowArrays(flows, nullptr);
    downstream->AllocateFlowArrays(flows, nullptr);
    upstream->InitialiseCascades();
    downstream->InitialiseCascades();
  }

  static routing::ReachParameters PassThrough(double area) {
    routing::ReachParameters reach = WideChannel(10.0, 0.01);
    reach.area = area;
    return reach;
  }

  std::unique_ptr<routingclass> MakeChannel(int tg, double tgArea, int tributaries, int groups, int members,
                                            int tracers) {
    routing::RoutingChannelSettings settings;
    settings.subbasins = kSubbasins;
    settings.dt = kDt;
    settings.tgArea = tgArea;
    settings.tributaries = tributaries;
    settings.groups = groups;
    settings.members = members;
    settings.tgCode = tg;
    settings.tracers = tracers;
    int error = -1;
    auto channel = std::make_unique<routingclass>(error, &log, settings, areas);
    if (error != 0) throw ModelError{error};
    return channel;
  }

  // Hands the records to both channels, as the routing model does.
  void LinkRecords(RiverExchangeRecords* records) {
    upstream->SetRiverExchangeRecords(records, 1);
    downstream->SetRiverExchangeRecords(records, 2);
  }

  // One step with the subbasin runoff given for 1..6 (element 0 unused):
  // both channels route and refresh their records in routing order.
  void Step(const std::vector<double>& runoff, int month) {
    for (int i = 1; i <= kSubbasins; ++i) flows.runoff[0][i] = runoff[i];
    flows.CopyToSubintervals();
    upstream->RouteTimeStep(2001, month, 1, 0);
    upstream->RefreshRiverExchangeRecords();
    downstream->RouteTimeStep(2001, month, 1, 0);
    downstream->RefreshRiverExchangeRecords();
  }
  // The volume that left the network in the last step [m3].
  double OutletVolume() const { return flows.runoff[0][1] * kModelArea * 1000.0; }
};

}  // namespace tavrin::test
