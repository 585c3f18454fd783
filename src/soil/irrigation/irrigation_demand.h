#pragma once

#include "tables/irrigation_rule.h"

// The irrigation amount one cell asks for in a step, by the rule of its
// irrigation code. No registry, no I/O, no allocation.
//
// Demand-driven rules (methods 3 and 4) refill the root zone to its target
// content over one day, after the root-zone deficit of FAO-56 (Allen et al.
// 1998):
//     a = max(0, (theta_high - theta) r 1000) dt / 1440
//   theta       mean water content of the root zone (SB_1_grid) [m3/m3]
//   theta_high  target content of the rule (SBHIGH_grid) [m3/m3]
//   r           root depth of land-use layer 1 (root_depth1) [m]
//   dt          step [min]; a [mm per step]
// An irrigation once started (a != 0, tested exactly) goes on with its
// amount from step to step; steps of a day or longer end it in the first
// step whose start condition no longer holds, shorter steps only once theta
// reaches theta_high. A wet soil (theta >= theta_high) gives no negative
// amount, which would take water from the precipitation.
// Scheduled rules (methods 1 and 2) apply the amount of the first event of
// the step's date, spread over the day by dt / 1440.

namespace tavrin::irrigation {

inline constexpr double kMinutesPerDay = 1440.0;
inline constexpr double kMmPerM = 1000.0;

// Values of IrrigationRule::origin the module counts and limits.
inline constexpr int kFromGroundwater = 1;
inline constexpr int kFromSurfaceWater = 2;

struct DemandCell {
  double amount = 0.0;     // irrigation_amounts of the previous step [mm per step]
  double theta = 0.0;      // SB_1_grid [m3/m3]
  double thetaLow = 0.0;   // SBLOW_grid [m3/m3]
  double thetaHigh = 0.0;  // SBHIGH_grid [m3/m3]
  double rootDepth = 0.0;  // root_depth1 [m]
  double etrToEtp = 0.0;   // ETR2ETP [-]
};

struct StepOfDemand {
  double minutes = 60.0;  // step [min]
  int month = 1;
  int day = 1;
};

// The root-zone deficit spread over a day, for one step [mm per step].
inline double RootZoneDeficitPerStep(const DemandCell& cell, double stepMinutes) {
  const double deficit = (cell.thetaHigh - cell.theta) * cell.rootDepth * kMmPerM;
  return deficit > 0.0 ? deficit * stepMinutes / kMinutesPerDay : 0.0;
}

// The amount of a rule with method >= 1, before the groundwater limit.
double DemandOfRule(const IrrigationRule& rule, const DemandCell& cell, const StepOfDemand& step);

}  // namespace tavrin::irrigation
