/*
 * Meets the mean demand of each subbasin from its reservoirs first and its river second, then
 * condenses the result into one factor per subbasin. LimitSurfaceWaterSupply works in place on the
 * two water arrays, so its loops depend on what the earlier ones left there. RiverPassOrder fixes
 * the order of the withdrawals, because water taken in one subbasin is missing in those
 * downstream, both in the river array and in the exchange records.
 */
#include "soil/irrigation/irrigation_supply.h"

#include <algorithm>

#include "framework/discharge_depth.h"

namespace tavrin::irrigation {

namespace {

// Takes a discharge from a record's outlet flow; a flow lowered below 0 is 0.
void LowerRecordFlow(RiverExchangeRecord& record, double discharge, double stepMinutes) {
  record.flowm3s -= discharge;
  if (record.area_km2 > 0.0) record.flow_mm[0] = DischargeToDepth(record.flowm3s, record.area_km2, stepMinutes);
  // Either value below 0 clears both, so a record without area, whose depth is not recomputed,
  // also loses its depth once the discharge is used up.
  if (record.flowm3s < 0.0 || record.flow_mm[0] < 0.0) {
    record.flow_mm[0] = 0.0;
    record.flowm3s = 0.0;
  }
}

void LowerRecordOf(RiverExchangeRecords* records, int i, double discharge, double stepMinutes) {
  if (records == nullptr || i > records->Subbasins()) return;
  RiverExchangeRecord& record = (*records)[i];
  if (record.channel_index != 0) LowerRecordFlow(record, discharge, stepMinutes);
}

}  // namespace

std::vector<int> RiverPassOrder(const RoutingTargets& targets, int subbasins) {
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(subbasins));
  std::vector<unsigned char> taken(static_cast<std::size_t>(subbasins) + 1, 0);
  auto take = [&](int i) {
    // Indices outside 1..n and repeats are dropped: the list 3, 1, 3 with four subbasins gives the
    // order 3, 1, 2, 4.
    if (i < 1 || i > subbasins || taken[static_cast<std::size_t>(i)] != 0) return;
    taken[static_cast<std::size_t>(i)] = 1;
    order.push_back(i);
  };
  for (std::size_t p = 1; p < targets.tributaries.size() && targets.tributaries[p] > 0; ++p)
    take(targets.tributaries[p]);
  for (int i = 1; i <= subbasins; ++i) take(i);
  return order;
}

SupplyOutcome LimitSurfaceWaterSupply(const SupplyArrays& a) {
  const WithdrawalTable& table = *a.withdrawals;
  std::vector<double>& reservoirs = *a.fromReservoirs;
  std::vector<double>& rivers = *a.fromRivers;
  const RoutingTargets& targets = *a.targets;
  const int n = table.Subbasins();
  const std::size_t slots = static_cast<std::size_t>(n) + 1;
  SupplyOutcome out;
  out.factor.assign(slots, 1.0);
  out.fromRiver.assign(slots, 0.0);
  out.fromStorage.assign(slots, 0.0);
  std::vector<double> mean(slots, 0.0);
  for (int i = 1; i <= n; ++i) {
    const std::size_t s = static_cast<std::size_t>(i);
    mean[s] = MeanDemand(table, i);
    out.fromStorage[s] = reservoirs[s] > 0.0 ? std::min(mean[s], reservoirs[s]) : 0.0;
  }

  const double modelArea = table.AreaShare(0);
  for (int w : RiverPassOrder(targets, n)) {
    const std::size_t s = static_cast<std::size_t>(w);
    // rivers[s] is already lowered by the subbasins upstream. F is not taken off it, because the
    // ratio formed later compares the water before the subbasin's own withdrawal with its open
    // demand.
    const double F = std::max(0.0, std::min(rivers[s], mean[s] - out.fromStorage[s]));
    out.fromRiver[s] = F;
    if (!(F > 0.0)) continue;
    const double taken = table.AreaShare(w) * F;
    const double discharge = DepthToDischarge(taken, modelArea, a.stepMinutes);
    LowerRecordOf(a.records, w, discharge, a.stepMinutes);
    const int size = static_cast<int>(targets.downstream.size());
    // Dividing by the share of d converts the water to mm over d: 3 mm from a share of 0.2 lower a
    // subbasin of share 0.3 by 2 mm. The walk ends at a target outside 1..n, so the targets must
    // not form a cycle.
    for (int d = w < size ? targets.downstream[s] : 0; d >= 1 && d <= n;
         d = d < size ? targets.downstream[static_cast<std::size_t>(d)] : 0) {
      const std::size_t ds = static_cast<std::size_t>(d);
      const double share = table.AreaShare(d);
      rivers[ds] = share > 0.0 ? std::max(0.0, rivers[ds] - taken / share) : 0.0;
      LowerRecordOf(a.records, d, discharge, a.stepMinutes);
    }
  }

  for (int j = 1; j <= n; ++j) {
    const std::size_t s = static_cast<std::size_t>(j);
    const double open = mean[s] - out.fromStorage[s];
    if (table.Demand(j) > 0.0 && open > kSuppliedInFull) {
      const double ratio = rivers[s] / open;
      rivers[s] = ratio >= 1.0 ? 1.0 : ratio;
      if (ratio < 1.0) out.shortage = true;
    } else {
      rivers[s] = 1.0;
    }
    // This needs the available reservoir water, which the last loop overwrites. The flag also
    // rises when the river covers the rest; the factor is then 1.
    if (mean[s] > reservoirs[s]) out.shortage = true;
  }

  for (int i = 1; i <= n; ++i) {
    const std::size_t s = static_cast<std::size_t>(i);
    const double g = out.fromStorage[s];
    const double I = rivers[s];
    // With a mean of 4 mm, g = 1 and a ratio of 0.5 the factor is (1 + 0.5 * 3) / 4 = 0.625, which
    // leaves 2.5 mm.
    out.factor[s] = mean[s] > 0.0 && g > 0.0 ? (g + I * (mean[s] - g)) / mean[s] : I;
    reservoirs[s] = g;
  }
  return out;
}

}  // namespace tavrin::irrigation
