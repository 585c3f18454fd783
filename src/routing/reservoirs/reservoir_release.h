#pragma once

#include <span>

#include "routing/reservoirs/operating_rules.h"
#include "routing/reservoirs/waterlevel_volume_table.h"

// Level-pool release of a reservoir that is no lake over one routing step,
// in nsub = floor(60 dt / dTmin) explicit sub-steps of dTmin seconds:
//     v' = v + Qin dTmin
//     y  = Qin                       above the table (v' > x[R]): it overflows
//                                    (a lake: the table extrapolated with its last
//                                    slope, raised to Qin once its level W(v') lies
//                                    more than 0.5 m above its overflow level)
//        = rule(v') or 0 when the period is inactive, otherwise
//     v  = v' - y dTmin              (y cut to the water present when v < 0)
// and the reservoir-fed abstractions take their rates from v after the
// release. The mean release is the mean of max(y, 0) over the sub-steps
// (Chow, Maidment and Mays 1988, sec. 8.2, with a rule table as the
// storage-outflow function). A negative running volume (the release of a
// sub-step cut to the water present) is carried into the next sub-step;
// an abstraction books at most the water that stood before it, so no
// abstraction is negative. No I/O, no allocation.

namespace tavrin::routing {

struct ReleaseInput {
  double volume = 0.0;    // stored at the start [m3]
  double inflow = 0.0;    // Qin [m3/s]
  double dtMinutes = 60;  // routing step [min]
  double dTmin = 60;      // sub-step [s]
  RulePeriod period;      // of the step's date
  bool active = true;     // the period's weekday and hour test
  // A lake: its waterlevel-volume table and overflow level; null for a
  // reservoir that is no lake.
  const WaterlevelVolumeTable* lake = nullptr;
  double overflowLevel = 0.0;  // [m a.s.l.]
};

// Mean release of the step [m3/s]; every fed abstraction gets its booked
// sum [m3] and its mean rate [m3/s] (0 with nsub = 0).
double ReleaseSubsteps(const RuleTable& table, const ReleaseInput& in, std::span<FedAbstraction> fed);

// Release within the table at the volume: periods K and K - 1 weighted.
double ReservoirTableValue(const RuleTable& table, RulePeriod period, double volume);
// Release of a lake above the table (v > x[R]): y[R] + slope[R-1] (v - x[R])
// in periods K and K - 1 weighted; a table of one row stays at y[R].
double LakeValueAboveTable(const RuleTable& table, RulePeriod period, double volume);

}  // namespace tavrin::routing
