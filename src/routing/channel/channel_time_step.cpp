/*
 * Carries the runoff of the entries through their reaches to the outlet and leaves the result in
 * the channel's own row of the shared flow arrays. Withdrawals and infiltration change runoffSub
 * first, then each entry is copied to entryFlow_, routed there and added to outletFlow_. Water is
 * held as depth per step and tracers as concentrations, so water is scaled between areas while
 * tracers are mixed by flow. The outlet sum must be stored before the outlet withdrawal, which
 * works on the stored values.
 */
#include <algorithm>

#include "framework/cache_lines.h"
#include "framework/discharge_depth.h"
#include "routing/channel/channel_storages.h"
#include "routing/channel/routing_channel.h"

// One routing step of a channel: irrigation takes its water from the
// reaches, the routed subbasin's own runoff starts the outlet sum, every
// entry is routed through its sub-channels and added, and irrigation takes
// its share at the outlet; then the abstractions and reservoirs of the
// outlet act (channel_elements.cpp). A step is dated when its month is at least 1;
// the set-up passes (date 0) withdraw nothing and take no infiltration.

namespace tavrin {

void routingclass::RouteTimeStep(int year, int month, int day, int hour) {
  if (flows_ == nullptr || nsub_ < 1 || outletFlow_.empty()) return;
  const bool dated = month >= 1;
  if (dated && withdrawals_ != nullptr) WithdrawFromReaches();
  TakeOwnRunoff();
  for (int k = 1; k <= entries_; ++k) {
    PrefetchAhead(k);
    RouteEntry(k, dated);
  }
  StoreOutletResult();
  if (dated && withdrawals_ != nullptr) WithdrawAtOutlet();
  RunAbstractions(dated, year, month, day, hour);
  RunReservoirs(dated, year, month, day, hour);
}

// Each sub-interval holds a depth per step, so the amount is taken from every one and the mean
// counts. With nsub 4, 2 mm wanted and flows 1, 3, 3, 3 the takes add up to 7, which is 1.75 mm,
// and 0.25 mm stays owed for the next call. Irrigation and infiltration share this debt. A
// negative amount is added to the flow.
void routingclass::TakeFromRiver(int i, double amount) {
  double& owed = unmet_[static_cast<std::size_t>(i)];
  const double wanted = amount + owed;
  if (wanted == 0.0) return;
  double taken = 0.0;
  for (int s = 1; s <= nsub_; ++s) {
    double& flow = flows_->runoffSub[0][static_cast<std::size_t>(s)][static_cast<std::size_t>(i)];
    const double take = std::min(std::max(flow, 0.0), wanted);
    flow -= take;
    taken += take;
  }
  owed = wanted - taken / nsub_;
}

void routingclass::WithdrawFromReaches() {
  if (maxIrrigation_ == nullptr) return;
  routing::IrrigationAvailability& available = *maxIrrigation_;
  for (int k = 1; k <= tributaries_ + groups_; ++k) {
    ForEachSubbasinOf(k, [&](int i) {
      // A nonzero entry means that this subbasin has been handled already; its demand is not taken
      // a second time while the entry stands.
      if (available[0][static_cast<std::size_t>(i)] != 0.0) return;
      for (int t = 0; t <= tracers_; ++t) {
        // Recorded before the demand is taken, from the first sub-interval.
        available[t][static_cast<std::size_t>(i)] = flows_->runoffSub[t][1][static_cast<std::size_t>(i)];
      }
      TakeFromRiver(i, withdrawals_->Demand(i));
    });
  }
}

// Overwrites the outlet sum, so it must run before any entry is added. The area factor applies to
// the water alone, since concentrations do not depend on the area.
void routingclass::TakeOwnRunoff() {
  const std::size_t own = static_cast<std::size_t>(tgIndex_);
  for (int s = 1; s <= nsub_; ++s) {
    outletFlow_[0][s] = areaTable_[0] * flows_->runoffSub[0][s][own];
    for (int t = 1; t <= tracers_; ++t) outletFlow_[t][s] = flows_->runoffSub[t][s][own];
  }
}

void routingclass::SubtractInfiltration(int k) {
  ForEachSubbasinOf(k, [&](int i) {
    const RiverExchangeRecord& record = (*records_)[i];
    const double depth = record.area_km2 > 0.0 ? DischargeToDepth(record.infiltration_m3s, record.area_km2, dt_) : 0.0;
    TakeFromRiver(i, depth);
  });
}

// Weights are area fractions over area factors. With weights 2 and 1, flows 3 and 6 and
// concentrations 10 and 40, the flow is 12 / 3 = 4 and the concentration 300 / 12 = 25. weightSum
// is handed on to AddToOutlet for the scaling.
void routingclass::MixGroupedEntry(int k, int i, double& weightSum) {
  const std::vector<double>& fraction = areas_->fraction;
  const std::vector<double>& factor = areas_->factor;
  const auto weightOf = [&](int j) {
    return fraction[static_cast<std::size_t>(j)] / factor[static_cast<std::size_t>(j)];
  };
  weightSum = 0.0;
  ForEachSubbasinOf(k, [&](int j) { weightSum += weightOf(j); });
  for (int s = 1; s <= nsub_; ++s) {
    std::vector<std::vector<double>>& water = flows_->runoffSub[0];
    double weightedFlow = 0.0;
    ForEachSubbasinOf(k, [&](int j) { weightedFlow += weightOf(j) * water[s][static_cast<std::size_t>(j)]; });
    // A group without weight or without flow carries no water and no substance.
    for (int t = 1; t <= tracers_; ++t) {
      double load = 0.0;
      ForEachSubbasinOf(k, [&](int j) {
        load +=
            weightOf(j) * water[s][static_cast<std::size_t>(j)] * flows_->runoffSub[t][s][static_cast<std::size_t>(j)];
      });
      flows_->runoffSub[t][s][static_cast<std::size_t>(i)] = weightedFlow != 0.0 ? load / weightedFlow : 0.0;
    }
    // Written after the tracers, whose loads still need the unmixed water of the subbasins
    // visited.
    water[s][static_cast<std::size_t>(i)] = weightSum != 0.0 ? weightedFlow / weightSum : 0.0;
  }
}

// An observed depth replaces the water of every sub-interval alike, while the concentrations
// remain the modelled ones.
void routingclass::TakeReachInput(int i) {
  const std::size_t index = static_cast<std::size_t>(i);
  double observed = 0.0;
  const bool useObservation = ObservedDepth(i, observed);
  for (int s = 1; s <= nsub_; ++s) {
    entryFlow_[0][s] = useObservation ? observed : flows_->runoffSub[0][s][index];
    for (int t = 1; t <= tracers_; ++t) entryFlow_[t][s] = flows_->runoffSub[t][s][index];
  }
}

// Affects speed, not results. The reach block is fetched two entries ahead so that its cascade
// length is at hand one entry later, when the cascade itself is fetched.
void routingclass::PrefetchAhead(int k) const {
  if (k + 2 <= entries_) reaches_.Prefetch(k + 2);
  if (k + 1 <= entries_) {
    const double* water = flows_->cascade[0][static_cast<std::size_t>(IndexOfEntry(k + 1))].get();
    PrefetchLines(water, (static_cast<std::size_t>(reaches_[k + 1].CascadeLength()) + 1) * sizeof(double));
  }
}

void routingclass::PointAtCascades(int i) {
  for (int t = 0; t <= tracers_; ++t) cascadeRows_[t] = flows_->cascade[t][static_cast<std::size_t>(i)].get();
}

void routingclass::RouteEntry(int k, bool dated) {
  const int i = IndexOfEntry(k);
  // Infiltration comes off the single subbasins before a group is mixed; afterwards the mixed flow
  // would no longer show the loss.
  if (!IsInflow(k) && dated && records_ != nullptr) SubtractInfiltration(k);
  if (IsInternalInflow(k)) ConvertInternalInflow(k, i);
  double weightSum = 0.0;
  if (IsGrouped(k)) MixGroupedEntry(k, i, weightSum);
  TakeReachInput(i);

  const routing::ReachBlock reach = reaches_[k];
  const routing::ReachRows rows = reach.Rows();
  PointAtCascades(i);
  const std::span<double* const> cascades(cascadeRows_);
  const std::span<double* const> flow(entryFlowRows_);
  // Runs from the highest sub-channel down, each outflow feeding the next. With the largest delay,
  // the input of c is written to the first nsub positions of block c + 1, which that sub-channel
  // must have used by then.
  for (int c = reach.Head().subchannels; c >= 1; --c) {
    routing::RouteSubchannel(rows, c, {cascades, reach.LastFilled()[c], reach.Outflow(c), reach.OutflowShare()[c]},
                             halfLives_, flow);
  }
  AddToOutlet(k, i, weightSum);
}

// Converts the entry's depth to the outlet's area before adding it. For an inflow over 50 km2 and
// an outlet area of 200 km2 with factor 1 the scale is 0.25, so 8 mm arrive as 2 mm.
void routingclass::AddToOutlet(int k, int i, double weightSum) {
  double scale = 0.0;
  if (IsInflow(k)) {
    scale = tables_[k].reach.area / tgArea_ * tgAreaFactor_;
  } else if (IsGrouped(k)) {
    scale = tgAreaFactor_ / areas_->fraction[static_cast<std::size_t>(tgIndex_)] * weightSum;
  } else {
    scale = areaTable_[k] / areas_->factor[static_cast<std::size_t>(i)];
  }
  for (int s = 1; s <= nsub_; ++s) {
    const double x = entryFlow_[0][s] * scale;
    for (int t = 1; t <= tracers_; ++t) {
      // Mixed before the water is added below, because the weight of the old concentration is the
      // outlet flow without this entry.
      outletFlow_[t][s] = WeightedMean(outletFlow_[t][s], entryFlow_[t][s], outletFlow_[0][s], x);
    }
    outletFlow_[0][s] += x;
  }
}

// The step's water is the mean of the sub-intervals, its concentrations are weighted by flow:
// flows 1 and 3 with 10 and 20 give 2 mm at 17.5. Without a positive total the concentrations
// become 0.
void routingclass::StoreOutletResult() {
  const std::size_t own = static_cast<std::size_t>(tgIndex_);
  double total = 0.0;
  for (int s = 1; s <= nsub_; ++s) {
    for (int t = 0; t <= tracers_; ++t) flows_->runoffSub[t][s][own] = outletFlow_[t][s];
    total += outletFlow_[0][s];
  }
  flows_->runoff[0][own] = total / nsub_;
  for (int t = 1; t <= tracers_; ++t) {
    double mixed = 0.0;
    if (total > 0.0) {
      for (int s = 1; s <= nsub_; ++s) mixed += outletFlow_[0][s] / total * outletFlow_[t][s];
    }
    flows_->runoff[t][own] = mixed;
  }
}

void routingclass::WithdrawAtOutlet() {
  if (maxIrrigation_ == nullptr) return;
  routing::IrrigationAvailability& available = *maxIrrigation_;
  const std::size_t own = static_cast<std::size_t>(tgIndex_);
  if (available[0][own] != 0.0) return;
  const double share = withdrawals_->AreaShare(tgIndex_);
  const double fraction = areas_->fraction[own];
  // A subbasin without area share or fraction has nothing to withdraw.
  if (!(share > 0.0) || !(fraction > 0.0)) return;
  // Converts the outlet depth to the subbasin's share, and the withdrawal below converts back.
  // With fraction 0.2, share 0.1 and factor 1, a runoff of 6 mm offers 12 mm, and a demand of 4 mm
  // lowers the runoff by 2 mm.
  available[0][own] = fraction / share * flows_->runoff[0][own] / tgAreaFactor_;
  for (int t = 1; t <= tracers_; ++t) available[t][own] = flows_->runoff[t][own];
  const double withdrawal = share / fraction * withdrawals_->Demand(tgIndex_) * tgAreaFactor_;
  for (int s = 1; s <= nsub_; ++s) {
    double& flow = flows_->runoffSub[0][s][own];
    // Cut off at 0; unlike in TakeFromRiver, demand that is not met here is not carried over.
    flow = std::max(0.0, flow - withdrawal);
  }
  flows_->runoff[0][own] = std::max(0.0, flows_->runoff[0][own] - withdrawal);
}

}  // namespace tavrin
