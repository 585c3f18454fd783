/*
 * Computes the water exchanged between a river and the soil layers, as a rate per layer and as
 * column totals. The table's height against the bed picks one direction per call: a higher table
 * drains layers into the river, otherwise the river feeds them. Either way a potential rate
 * through the bed is handed out layer by layer, and the total is cut to what the layers could give
 * or take.
 */
#include "soil/column/river_exchange.h"

#include <algorithm>

#include "tables/soil_table_entry.h"

namespace tavrin::soil_column {

namespace {

// First layer whose bottom depth reaches the depth; n + 1 below the column,
// 1 for an empty column (or 0 with emptyValue 0).
int LayerReachingDepth(const LayerColumn& c, double depth, int emptyValue) {
  if (c.n < 1) return emptyValue;
  double bottom = 0.0;
  for (int l = 1; l <= c.n; ++l) {
    bottom += c.dz[l];
    if (bottom >= depth) return l;
  }
  return c.n + 1;
}

double MeanContent(const LayerColumn& c, int l) { return (c.theta_o[l] + c.theta_m[l]) / 2.0; }

void Exfiltrate(LayerColumn& c, const RiverCell& river, int k, int r, double dt, double groundwater, double bed,
                RiverTotals& totals) {
  totals.qin = 0.0;
  const double dh = groundwater - bed;
  totals.qex = river.kolmation > 0.0 ? river.kolmation * dh * river.width / river.cellSize : 0.0;
  // The groundwater layer's content above field capacity stands for all draining layers; a
  // negative value becomes zero in take.
  const double drainable = MeanContent(c, k) - FieldCapacity(c, k);
  double rest = totals.qex;
  auto take = [&](int l, double available) {
    c.EX[l] = std::min(rest, std::max(0.0, available));
    rest -= c.EX[l];
  };
  if (k < r) {
    // The table layer gives only the part between its bottom and the table, the layers below it
    // their whole thickness.
    take(k, (groundwater - c.z[k]) * drainable / dt);
    for (int l = k + 1; l <= r - 1 && l <= c.n; ++l) take(l, c.dz[l] * drainable / dt);
  } else {
    take(r, dh * drainable / dt);
  }
  if (rest > 0.0) totals.qex -= rest;
}

void Infiltrate(LayerColumn& c, const RiverCell& river, int k, int r, double dt, double groundwater, double bed,
                RiverTotals& totals) {
  totals.qex = 0.0;
  if (!river.linked || river.interaction == 1) return;
  const double waterDepth = river.speed > 0.0 ? river.flow / river.speed / river.width : 0.0;
  const double groundwaterHead = k < r ? groundwater : c.h[r];
  double qin = river.kolmation > 0.0 ? (bed + waterDepth - groundwaterHead) * river.kolmation * river.width *
                                           river.cellSize
                                     : 0.0;
  qin = std::max(qin, 0.0);
  qin = std::min(qin, river.remaining);
  // The cap above is in m3/s, so the conversion follows it: 0.001 m3/s on a 100 m cell gives 1e-7
  // m/s.
  qin /= river.cellSize * river.cellSize;
  totals.qin = qin;
  if (qin <= 0.0) return;
  double rest = qin;
  auto fill = [&](int l) {
    const double share = std::min(rest, (c.theta_s[l] - MeanContent(c, l)) * c.dz[l] / dt);
    c.IN[l] = share;
    rest -= share;
  };
  if (k >= r) {
    // Water first goes down from the bed layer to the groundwater layer; the rest may then fill
    // layers above the bed.
    for (int l = r; l <= k; ++l) fill(l);
  }
  const int w = LayerReachingDepth(c, river.depth - waterDepth, 0);
  const int waterLevelLayer = river.depth - waterDepth <= 0.0 ? 0 : w;
  for (int l = std::min(r - 1, c.n); l >= waterLevelLayer + 2 && rest > 0.0; --l) fill(l);
  if (rest > 0.0) totals.qin -= rest;
}

}  // namespace

void RiverSoilExchange(LayerColumn& c, const RiverCell& river, int k, double dt, RiverTotals& totals) {
  if (river.interaction <= 0) return;
  // Cleared ahead of the later early returns, so that those mean no exchange; with interaction 0
  // or less the caller's values stay untouched.
  for (int l = 1; l <= c.n; ++l) c.IN[l] = c.EX[l] = 0.0;
  totals = RiverTotals{};
  if (river.lakeSwitch == 1 && river.lakeCell && !(river.pondingStorage < 1.0)) return;
  if (river.lakeSwitch != 0 && river.lakeSwitch != 1) return;
  if (river.depth <= 0.0 || river.width <= 0.0 || c.n < 1) return;
  const int r = LayerReachingDepth(c, river.depth, 1);
  const double surface = c.z[0];
  const double groundwater = surface + river.groundwaterDistance;
  const double bed = surface - river.depth;
  if (groundwater > bed) {
    Exfiltrate(c, river, k, r, dt, groundwater, bed, totals);
  } else {
    Infiltrate(c, river, k, r, dt, groundwater, bed, totals);
  }
}

}  // namespace tavrin::soil_column
