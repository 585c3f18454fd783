/*
 * Moves one sub-channel through a step in place: the input enters the translation cascade, the
 * block is shifted, and the water arriving at its front passes through two linear storages. The
 * table is looked up twice, by the largest input for the delay and by the largest arriving value
 * for the flood-plain share. Flow row and cascade state are both updated, so a repeated call would
 * advance the sub-channel again.
 */
#include "routing/channel/channel_storages.h"

#include <algorithm>

#include "framework/linear_storage.h"
#include "framework/tracer_info.h"

namespace tavrin::routing {

double CascadeDecayFactor(int delay, double dt, int nsub, double halfLife) {
  return RadioactiveDecayFactor(halfLife, delay * dt / nsub);
}

void RouteSubchannel(const ReachRows& reach, int c, SubchannelCascade cascade, std::span<const double> halfLives,
                     std::span<double* const> flow) {
  const int nsub = reach.nsub;
  const int length = reach.blockLength;
  const int start = (c - 1) * length;  // the block is start + 1 .. start + length
  double* water = cascade.tracers[0];
  double* input = flow[0];
  const std::size_t tracerCount = cascade.tracers.size();

  const int delay = reach.delta[TableIndex(reach.lookup, *std::max_element(input + 1, input + nsub + 1))];
  // With nsub 4, length 10, c 2 and delay 3 the input goes to 18..21 and the shift brings it to
  // 14..17, so its first value leaves at s = 4, three sub-intervals late.
  const int position = start + nsub + 1 + delay;
  const int last = cascade.lastFilled;

  // A longer delay leaves positions behind the last filled one.
  if (position > last + 1) {
    // Decided on the water alone, so that each tracer takes its concentration from the same end of
    // the gap.
    const bool keepLast = water[last] < input[1];
    for (std::size_t t = 0; t < tracerCount; ++t) {
      double* values = cascade.tracers[t];
      const double fill = keepLast ? values[last] : flow[t][1];
      std::fill(values + last + 1, values + position, fill);
    }
  }
  // Plain loops: a few values each, where a library call would cost more
  // than the copy.
  for (std::size_t t = 0; t < tracerCount; ++t) {
    const double* from = flow[t];
    double* to = cascade.tracers[t] + position - 1;
    for (int s = 1; s <= nsub; ++s) to[s] = from[s];
  }
  // Reads nsub positions past the block; copying forwards works on the overlap because the target
  // lies before the source.
  std::copy(water + start + 1 + nsub, water + start + 1 + nsub + length, water + start + 1);
  for (std::size_t t = 1; t < tracerCount; ++t) {
    double* values = cascade.tracers[t];
    const double decay = CascadeDecayFactor(delay, reach.lookup.dt, nsub, halfLives[t]);
    for (int p = start + 1; p <= start + length; ++p) values[p] = values[p + nsub] * decay;
  }
  cascade.lastFilled = position - 1;

  const double share =
      reach.floodplainShare[TableIndex(reach.lookup, *std::max_element(water + start + 1, water + start + 1 + nsub))];
  const double previousShare = cascade.floodplainShare;
  double floodplainOut = 0.0;
  double totalOut = 0.0;
  for (int s = 1; s <= nsub; ++s) {
    const double x = water[start + s];
    const double y = cascade.outflow[s];
    const double main = LinearStorageStep((1.0 - previousShare) * y, (1.0 - share) * x, reach.khFactor);
    const double flood = LinearStorageStep(previousShare * y, share * x, reach.kvFactor);
    const double out = main + flood;
    // Overwrites the input, which becomes the inflow of the sub-channel routed next.
    input[s] = out;
    cascade.outflow[s] = out;
    floodplainOut += flood;
    totalOut += out;
  }
  cascade.floodplainShare = totalOut != 0.0 ? floodplainOut / totalOut : share;
}

}  // namespace tavrin::routing
