#pragma once

#include <span>

#include "routing/channel/waterlevel_discharge_table.h"

// One sub-channel of a reach in one step: a translation cascade followed by
// two parallel linear storages, the main channel and the flood plains
// (a Nash (1957) cascade of S such sub-channels in series with a pure
// delay in each; Chow, Maidment and Mays 1988, Applied Hydrology, ch. 7-8).
//
// Translation. The cascade is a row of positions; sub-channel c owns the
// block (c-1) L + 1 .. c L, L = largest delay + nsub. The nsub sub-interval
// values x_s of the input enter at the block offset nsub + 1 + d, d the
// delay of the table row of the largest input [sub-intervals]; each step
// shifts the block by nsub, so the input leaves d sub-intervals later at
// the block's first nsub positions. A delay that grows leaves a gap, filled
// with the smaller of the last stored value and the new first value; a
// delay that shrinks overwrites water still held.
//
// Storage, per sub-interval s with the outflow y of the same sub-interval
// in the previous step [mm per step]:
//   out = Kh (1 - s') y + (1 - Kh)(1 - sigma) x  +  Kv s' y + (1 - Kv) sigma x,
// sigma the flood-plain share of the table row of the largest x, s' the
// flood-plain share of the previous outflow, Kh = exp(-1/kh), Kv = exp(-1/kv)
// the recession factors per step (kh, kv in hours whatever the step). The
// share kept for the next step is that of this outflow,
//   s' := sum_s (Kv s' y + (1 - Kv) sigma x) / sum_s out  (sigma when the outflow is 0),
// so that water stays in the storage it entered: the volume is kept when
// sigma changes and Kh differs from Kv.
//
// Tracers only ride along: their cascades are shifted and filled like the
// water and decay at every shift by
//   exp(-(d dt / nsub / 1440) / (T_half 1.442695041111)),
// T_half the half-life [d] (to 0 without one). No registry, no I/O, no
// allocation.

namespace tavrin::routing {

// What the step reads of a reach's table.
struct ReachRows {
  RowLookup lookup;
  const int* delta = nullptr;               // [row] translation delay [sub-intervals]
  const double* floodplainShare = nullptr;  // [row] Qf / Q
  double khFactor = 0.0;                    // Kh per step
  double kvFactor = 0.0;                    // Kv per step
  int nsub = 1;                             // sub-intervals per step
  int blockLength = 0;                      // cascade positions per sub-channel
};

// The cascade and state of one sub-channel of a reach.
struct SubchannelCascade {
  std::span<double* const> tracers;  // cascade[t] for t = 0..T, positions 1..CascadeLength()
  int& lastFilled;                   // last filled position
  double* outflow;                   // Qaus[c], s = 1..nsub [mm per step]
  double& floodplainShare;           // qvzuq[c]
};

// Routes the flow of one sub-channel c through a step: flow[0][1..nsub] is
// the input [mm per step] and becomes the outflow; flow[t], t >= 1, the
// input concentrations, is left as it is. halfLives[t] [d] for t = 1..T.
void RouteSubchannel(const ReachRows& reach, int c, SubchannelCascade cascade, std::span<const double> halfLives,
                     std::span<double* const> flow);

// Decay factor of a tracer over a delay of d sub-intervals.
double CascadeDecayFactor(int delay, double dt, int nsub, double halfLife);

}  // namespace tavrin::routing
