#include "routing/channel/channel_storages.h"

#include <algorithm>
#include <cmath>

#include "framework/linear_storage.h"

namespace tavrin::routing {

namespace {
constexpr double kMinutesPerDay = 1440.0;
constexpr double kHalfLifeToLifetime = 1.442695041111;  // 1 / ln 2
}  // namespace

double CascadeDecayFactor(int delay, double dt, int nsub, double halfLife) {
  if (!(halfLife > 0.0)) return 0.0;
  return std::exp(-(delay * dt / nsub / kMinutesPerDay) / (halfLife * kHalfLifeToLifetime));
}

void RouteSubchannel(const WaterlevelDischargeTable& table, int c, SubchannelCascade cascade,
                     std::span<const double> halfLives, std::span<double* const> flow) {
  const int nsub = table.settings.nsub;
  const int length = table.BlockLength();
  const int start = (c - 1) * length;  // the block is start + 1 .. start + length
  double* water = cascade.tracers[0];
  double* input = flow[0];
  const std::size_t tracerCount = cascade.tracers.size();

  const int delay = table.delta[TableIndex(table, *std::max_element(input + 1, input + nsub + 1))];
  const int position = start + nsub + 1 + delay;
  const int last = cascade.lastFilled;

  // A longer delay leaves positions behind the last filled one.
  if (position > last + 1) {
    const bool keepLast = water[last] < input[1];
    for (std::size_t t = 0; t < tracerCount; ++t) {
      double* values = cascade.tracers[t];
      const double fill = keepLast ? values[last] : flow[t][1];
      std::fill(values + last + 1, values + position, fill);
    }
  }
  for (std::size_t t = 0; t < tracerCount; ++t) {
    std::copy(flow[t] + 1, flow[t] + 1 + nsub, cascade.tracers[t] + position);
  }
  std::copy(water + start + 1 + nsub, water + start + 1 + nsub + length, water + start + 1);
  for (std::size_t t = 1; t < tracerCount; ++t) {
    double* values = cascade.tracers[t];
    const double decay = CascadeDecayFactor(delay, table.settings.dt, nsub, halfLives[t]);
    for (int p = start + 1; p <= start + length; ++p) values[p] = values[p + nsub] * decay;
  }
  cascade.lastFilled = position - 1;

  const double share =
      table.floodplainShare[TableIndex(table, *std::max_element(water + start + 1, water + start + 1 + nsub))];
  const double previousShare = cascade.floodplainShare;
  double floodplainOut = 0.0;
  double totalOut = 0.0;
  for (int s = 1; s <= nsub; ++s) {
    const double x = water[start + s];
    const double y = cascade.outflow[s];
    const double main = LinearStorageStep((1.0 - previousShare) * y, (1.0 - share) * x, table.khFactor);
    const double flood = LinearStorageStep(previousShare * y, share * x, table.kvFactor);
    const double out = main + flood;
    input[s] = out;
    cascade.outflow[s] = out;
    floodplainOut += flood;
    totalOut += out;
  }
  cascade.floodplainShare = totalOut != 0.0 ? floodplainOut / totalOut : share;
}

}  // namespace tavrin::routing
