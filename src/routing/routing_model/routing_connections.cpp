#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/fatal_error.h"
#include "framework/unit_conversions.h"
#include "routing/routing_model/routing_model.h"

// The set-up of the channels once the runoff is known: the shared arrays,
// the cascades filled with the runoff of the set-up, and the passes that
// route that runoff until the channels hold what it keeps in them. The
// passes are as many steps as the longest travel times of all channels,
// added up along the network, take:
//   N = ceil(T_init [h] * 60 / dt [min]), at least 1,
// T_init the sum over the channels of each one's longest travel time at
// the smallest discharge of its tables (whole hours).

namespace tavrin {

namespace {
constexpr char kConnectionError[] = "FATAL: \n ---> Error in connecting internal abstractions with internal inflows:\n";
}  // namespace

// Every internal inflow takes the water of exactly one internal abstraction
// of another routed subbasin; the abstraction learns where it goes.
void abflussmodellklasse::ConnectInternalFlows() {
  std::vector<std::vector<char>> connected(channels_.size());
  for (std::size_t k = 1; k < channels_.size(); ++k) {
    connected[k].assign(static_cast<std::size_t>(channels_[k]->AbstractionCount()) + 1, 0);
  }
  for (std::size_t i = 1; i < channels_.size(); ++i) {
    routingclass& receiver = *channels_[i];
    for (int e = receiver.FirstInflowEntry(); e <= receiver.EntryCount(); ++e) {
      if (!receiver.IsInternalInflow(e)) continue;
      const int c = receiver.EntryCode(e);
      bool found = false;
      for (std::size_t k = 1; k < channels_.size(); ++k) {
        routingclass& feeder = *channels_[k];
        for (int l = 1; l <= feeder.AbstractionCount(); ++l) {
          AL_class& a = feeder.Abstraction(l);
          if (!a.IsInternal() || a.Number() != c) continue;
          if (found) {
            FailWith(log_, error_code::kInflowConnectedTwice, kConnectionError, "in routing description ",
                     static_cast<int>(k), " for TG ", feeder.TgCode(), ":\n", "Inflow ", c,
                     " is already connected to an internal abstraction.\n",
                     "Each abstaction (AL-element) must be conencted to exactly one internal inflow(ZL-element)\n");
          }
          if (feeder.TgCode() == receiver.TgCode()) {
            FailWith(log_, error_code::kAbstractionInOwnSubbasin, kConnectionError, "Abstraction AL ", c,
                     " from routing description ", static_cast<int>(k), " and inflow ZL ", c,
                     " are both defined for the same routing-subbasin TG ", receiver.TgCode(), ".\n",
                     "this is not allowed\n");
          }
          // The cap turns the inflow's depth back into m3/s with the area the
          // inflow formed it with.
          a.SetReceiver(receiver.TgIndex(), subbasins_ + c, receiver.TgArea(), receiver.TgAreaFactor(),
                        receiver.EntryArea(e));
          connected[k][static_cast<std::size_t>(l)] = 1;
          found = true;
        }
      }
      if (!found) {
        FailWith(log_, error_code::kInflowWithoutAbstraction, kConnectionError, "in routing description ",
                 static_cast<int>(i), " for TG ", receiver.TgCode(), ":\n", "Internal Inflow ZL ", c,
                 " has no conenction to an internal abstraction.\n", "this is not allowed\n");
      }
    }
  }
  for (std::size_t k = 1; k < channels_.size(); ++k) {
    routingclass& feeder = *channels_[k];
    for (int l = 1; l <= feeder.AbstractionCount(); ++l) {
      const AL_class& a = feeder.Abstraction(l);
      if (!a.IsInternal() || connected[k][static_cast<std::size_t>(l)] != 0) continue;
      FailWith(log_, error_code::kAbstractionWithoutInflow, kConnectionError, "in routing description ",
               static_cast<int>(k), " for TG ", feeder.TgCode(), ":\n", "Internal abstraction AL ", a.Number(),
               " is not connected to any internal inflow.\n");
    }
  }
}

void abflussmodellklasse::CheckConnections() {
  if (switch_ == 0) return;
  routing::RoutingFlows& flows = *flows_;
  const int positions = PositionCount();
  // The arrays are zero since SetQg (or their construction), the inflow
  // positions among them.
  TakeRunoff();
  for (std::size_t k = 1; k < channels_.size(); ++k) channels_[k]->AllocateFlowArrays(flows, observed_.Window());
  flows.CopyToSubintervals();
  if (log_ != nullptr) *log_ << "checking connection of internal inflows and abstractions" << kEndEntry;
  ConnectInternalFlows();
  for (std::size_t k = 1; k < channels_.size(); ++k) channels_[k]->InitialiseCascades();

  double hours = 0.0;
  for (std::size_t k = 1; k < channels_.size(); ++k) {
    int longest = 0;
    const routingclass& channel = *channels_[k];
    for (int e = 1; e <= channel.EntryCount(); ++e) {
      longest = std::max(longest, static_cast<int>(channel.Table(e).t[1]));
    }
    hours += longest;
  }
  const int passes = std::max(1, static_cast<int>(std::ceil(hours / timeStep_ * kMinutesPerHour)));
  // Channel states read from files need no filling.
  if (readStateMode_ != 0) return;

  initialisationPasses_ = passes;
  if (log_ != nullptr) *log_ << "routing the initialization discharges (" << passes << " times)";
  // The subbasins start every pass from the runoff of the set-up; the
  // inflow positions keep what the channels wrote.
  std::vector<std::vector<double>> start(flows.runoff.begin(), flows.runoff.end());
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t t = 0; t < flows.runoff.size(); ++t) {
      std::copy(flows.runoff[t].begin() + 1, flows.runoff[t].begin() + positions + 1, start[t].begin() + 1);
    }
    flows.CopyToSubintervals();
    for (std::size_t k = 1; k < channels_.size(); ++k) channels_[k]->RouteTimeStep(0, 0, 0, 0);
    if (log_ != nullptr) *log_ << ".";
    for (std::size_t t = 0; t < flows.runoff.size(); ++t) {
      std::copy(start[t].begin() + 1, start[t].begin() + subbasins_ + 1, flows.runoff[t].begin() + 1);
    }
  }
  if (log_ != nullptr) *log_ << kEndEntry;
}

}  // namespace tavrin
