#pragma once

#include <vector>

#include "framework/module_exchange.h"

// The surface water a step's irrigation may take, per subbasin, from what
// routing reported in its previous step: first the reservoirs, then the
// river. Works on the hand-over records only; no registry, no I/O.
//
// With M_i the mean surface-water demand of subbasin i (withdrawal table:
// weighted sum / weight sum, mm over the subbasin) and R_i the reservoir
// water available (maxirrigFromReservoirs, mm):
//   g_i = min(M_i, R_i) for R_i > 0, else 0              (reservoir share)
//   F_w = max(0, min(maxirrig_w, M_w - g_w))             (river share)
// The river share of w lowers the river water available in every subbasin
// d downstream by a_w F_w / a_d and the outlet flow of the river exchange
// records of w and of every d by A a_w F_w / (0.06 dt) m3/s, a the area
// shares, A the model area [km2], dt the step [min]. The river pass takes
// each subbasin once, upstream before downstream: the tributary list in its
// order, then the other subbasins by index.
// maxirrig becomes the supply ratio maxirrig_j / (M_j - g_j), at most 1, and
// a subbasin that reservoirs and river cannot supply in full gets the
// factor of its surface-water amounts
//   f_i = (g_i + I_i (M_i - g_i)) / M_i,
// the covered share of its mean demand (I_i the ratio), so that the amounts
// after the shortage pass are what reservoirs and river give.
// maxirrigFromReservoirs is left holding g.

namespace tavrin::irrigation {

// Demand differences up to this are supplied in full [mm].
inline constexpr double kSuppliedInFull = 1e-8;

// The mean demand of a subbasin [mm]; a subbasin without area share or
// weights has none.
inline double MeanDemand(const WithdrawalTable& table, int i) {
  const double weights = table.WeightSum(i);
  if (!(weights > 0.0) || !(table.AreaShare(i) > 0.0)) return 0.0;
  return table.Demand(i) / weights;
}

struct SupplyArrays {
  const WithdrawalTable* withdrawals = nullptr;   // after the demand pass
  std::vector<double>* fromReservoirs = nullptr;  // maxirrigFromReservoirs[0]: in R, out g [mm]
  std::vector<double>* fromRivers = nullptr;      // maxirrig[0]: in river water [mm], out the ratio [-]
  const RoutingTargets* targets = nullptr;
  RiverExchangeRecords* records = nullptr;  // null without groundwater model
  double stepMinutes = 60.0;
};

struct SupplyOutcome {
  bool shortage = false;
  std::vector<double> factor;       // 1..n: f_i of the shortage pass [-]
  std::vector<double> fromRiver;    // 1..n: F_i [mm over subbasin i]
  std::vector<double> fromStorage;  // 1..n: g_i [mm over subbasin i]
};

// Limits the step's surface-water demand (n >= 1); see above.
SupplyOutcome LimitSurfaceWaterSupply(const SupplyArrays& arrays);

// The order of the river pass: every subbasin 1..n once, upstream first.
std::vector<int> RiverPassOrder(const RoutingTargets& targets, int subbasins);

}  // namespace tavrin::irrigation
