/*
 * Collects the routing targets description by description and ends the run when the descriptions
 * contradict each other. Add checks each description against the earlier ones and enters its
 * links, which AddTributary records as positions in the zone table. CheckPaths follows these links
 * and gives a full answer only after the last Add.
 */
#include "routing/routing_model/routing_network.h"

#include "framework/fatal_error.h"
#include "routing/routing_model/routing_settings.h"

namespace tavrin::routing {

// Keeps a reference to the zone table, which must outlive the network. tgOf_ starts with a filler,
// as descriptions count from 1.
RoutingNetwork::RoutingNetwork(int subbasins, const ZoneTable& zones, DiagnosticLog* log)
    : zones_(zones),
      log_(log),
      targets_(subbasins),
      tributaryIn_(static_cast<std::size_t>(subbasins) + 1, 0),
      tgOf_(1, 0) {}

void RoutingNetwork::Add(const RoutingDescription& d) {
  const int tg = zones_.codeToPosition[static_cast<std::size_t>(d.tgCode)];
  if (static_cast<std::size_t>(d.number) >= tgOf_.size()) tgOf_.resize(static_cast<std::size_t>(d.number) + 1, 0);
  tgOf_[static_cast<std::size_t>(d.number)] = d.tgCode;
  // An earlier channel took this subbasin's runoff of the step as its
  // tributary before this one could route into it.
  const int earlier = tributaryIn_[static_cast<std::size_t>(tg)];
  // If description 1 routes subbasin 20 with tributary 10, a description 2 that routes 10 ends the
  // run here.
  if (earlier > 0) {
    FailWith(log_, error_code::kRoutingSubbasinCode, "FATAL: subbasin ", d.tgCode, " is routed in routing description ",
             d.number, " but is a tributary of subbasin ", tgOf_[static_cast<std::size_t>(earlier)],
             " in the earlier routing description ", earlier,
             ": the channels route in the order of the descriptions, so a routed subbasin must be described before "
             "the description it flows into");
  }
  // When two descriptions route the same subbasin, the later number stays.
  targets_.channelNumber[static_cast<std::size_t>(tg)] = d.number;
  for (const ReachEntry& entry : d.tributaries) AddTributary(d, entry.code);
  // The group's own code counts as a tributary besides its members, so listing it among them as
  // well ends the run.
  for (const ReachEntry& entry : d.groups) {
    AddTributary(d, entry.code);
    for (const int member : entry.members) AddTributary(d, member);
  }
  for (const InflowEntry& entry : d.inflows) {
    const std::size_t code = static_cast<std::size_t>(entry.code);
    if (code >= inflowIn_.size()) inflowIn_.resize(code + 1, 0);
    // Also catches a code repeated within one description, since the entry is made at once.
    if (inflowIn_[code] > 0) {
      FailWith(log_, error_code::kRoutingInflowCode, "FATAL: the inflow code ", entry.code, " of routing description ",
               d.number, " is already used in routing description ", inflowIn_[code],
               "; every inflow needs a code of its own");
    }
    inflowIn_[code] = d.number;
  }
}

void RoutingNetwork::AddTributary(const RoutingDescription& d, int code) {
  const int u = zones_.codeToPosition[static_cast<std::size_t>(code)];
  const int tg = zones_.codeToPosition[static_cast<std::size_t>(d.tgCode)];
  const int earlier = tributaryIn_[static_cast<std::size_t>(u)];
  if (earlier > 0) {
    FailWith(log_, error_code::kRoutingSubbasinCode, "FATAL: subbasin ", code,
             " is a tributary in routing description ", earlier, " (TG ", tgOf_[static_cast<std::size_t>(earlier)],
             ") and again in routing description ", d.number, " (TG ", d.tgCode,
             "); the water of a subbasin can be routed only once");
  }
  tributaryIn_[static_cast<std::size_t>(u)] = d.number;
  // The list fills from element 1; as no subbasin enters twice, it cannot outgrow their number.
  targets_.tributaries[static_cast<std::size_t>(++listed_)] = u;
  targets_.downstream[static_cast<std::size_t>(u)] = tg;
}

// A path without a cycle reaches 0 after at most n steps. With n = 3, 1 to 2 to 3 to outlet takes
// 3 steps, while 1 to 2 to 1 is still above 0 after the fourth and ends the run. A subbasin routed
// as its own tributary is caught here too.
void RoutingNetwork::CheckPaths() const {
  const int n = targets_.Subbasins();
  for (int start = 1; start <= n; ++start) {
    int d = start;
    int steps = 0;
    while (d > 0 && steps <= n) {
      d = targets_.downstream[static_cast<std::size_t>(d)];
      ++steps;
    }
    if (d <= 0) continue;
    // Above 0 here, because a start with a downstream link was entered by AddTributary. It may
    // merely lead into the cycle.
    const int from = tributaryIn_[static_cast<std::size_t>(start)];
    const int code = static_cast<int>(zones_.entries[static_cast<std::size_t>(start)].code);
    FailWith(log_, error_code::kRoutingSubbasinCode, "FATAL: the path downstream of subbasin ", code,
             " (a tributary in routing description ", from, ", TG ", tgOf_[static_cast<std::size_t>(from)],
             ") does not reach an outlet within ", n, " subbasins: the routing descriptions form a cycle");
  }
}

}  // namespace tavrin::routing
