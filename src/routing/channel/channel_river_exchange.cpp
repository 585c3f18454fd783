#include <algorithm>

#include "framework/discharge_depth.h"
#include "routing/channel/routing_channel.h"

// The river exchange records of the subbasins a channel carries: every
// member of a grouped entry, then every tributary and grouped entry itself.
// A record's depth, discharge and infiltration all refer to the area the
// depth of its index stands for, the model area times the subbasin's
// fraction over its area factor (the whole upstream catchment once an
// earlier channel routed it), so that what the soil takes is what the river
// loses.

namespace tavrin {

void routingclass::SetRiverExchangeRecords(RiverExchangeRecords* records, int channel) {
  records_ = records;
  if (records_ == nullptr) return;
  for (int k = 1; k <= tributaries_ + groups_; ++k) {
    ForEachSubbasinOf(k, [&](int i) {
      RiverExchangeRecord& record = (*records_)[i];
      record.channel_index = channel;
      record.area_km2 = areas_->fraction[0] * areas_->fraction[static_cast<std::size_t>(i)] /
                        areas_->factor[static_cast<std::size_t>(i)];
      FillRecord(k, i);
    });
  }
}

void routingclass::RefreshRiverExchangeRecords() {
  if (records_ == nullptr) return;
  for (int k = 1; k <= tributaries_ + groups_; ++k) ForEachSubbasinOf(k, [&](int i) { FillRecord(k, i); });
}

void routingclass::FillRecord(int k, int i) {
  RiverExchangeRecord& record = (*records_)[i];
  if (flows_ == nullptr) return;
  const std::size_t index = static_cast<std::size_t>(i);
  const double water = flows_->runoff[0][index];
  record.infiltration_m3s = 0.0;
  const int carried = std::min(tracers_, RiverExchangeRecord::kTracerSlots - 1);
  for (int t = 0; t <= carried; ++t) record.flow_mm[t] = flows_->runoff[t][index];
  record.flowm3s = DepthToDischarge(water, record.area_km2, dt_);
  record.speed = tables_[k].v[static_cast<std::size_t>(TableIndex(k, water))];
}

}  // namespace tavrin
