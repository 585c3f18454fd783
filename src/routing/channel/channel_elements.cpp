/*
 * Sets up the abstraction and reservoir elements of a channel and computes their share of a time
 * step. Set-up turns an entry number k of the description into a one-based element number and lets
 * that element parse its own parameters; reservoirs then get their rules before their initial
 * release. In the step, RunAbstractions has to come before RunReservoirs, which charges the summed
 * abstraction to the last reservoir. Both work on the outlet's column of the shared flows, a
 * depth, and hand water for internal inflows to FeedInflow in m3/s, which ConvertInternalInflow
 * later turns into a depth over the receiving reach.
 */
#include <algorithm>
#include <new>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/unit_conversions.h"
#include "routing/channel/routing_channel.h"

// The abstractions and reservoirs at the outlet of a channel: how the
// description hands them over, their set-up, and their part of the step.
// After the reaches are summed at the outlet, the abstractions take their
// water from the outlet flow (or, with reservoirs, from the last
// reservoir), then the outlet flow runs through the reservoirs one after
// the other; each release is the inflow of the next.

namespace tavrin {

using routing::AbstractionMode;

// The array keeps the size of the first call, while nsub_ follows the latest one. Each series has
// nsub + 1 values because subintervals count from 1; a negative nsub still leaves one value.
void routingclass::AllocateOutletFlow(int nsub, const char* caller) {
  nsub_ = nsub;
  if (!outletFlow_.empty()) return;
  const std::size_t perSubinterval = static_cast<std::size_t>(std::max(nsub, 0)) + 1;
  try {
    outletFlow_.assign(static_cast<std::size_t>(tracers_) + 1, std::vector<double>(perSubinterval, 0.0));
  } catch (const std::bad_alloc&) {
    FailWith(log_, error_code::kMatrixAllocation, "FATAL: memory allocation error in ", std::string_view(caller), "()");
  }
}

void routingclass::SetAblaufModus(ControlFile&, int k, routing::DescriptionStream& stream, int nsub, int year,
                                  int month, int day, int hour) {
  // Entries are numbered through as tributaries, groups, inflows, abstractions, reservoirs: with 2
  // tributaries, 1 group and 1 inflow, k = 5 is abstraction 1.
  const int a = k - tributaries_ - groups_ - inflows_;
  // The range is tested first, so a k outside it fails before the stream is moved.
  if (a < 1 || a > abstractions_ || !stream.SkipPast("AL")) {
    FailWith(log_, error_code::kChannelConstruction, "FATAL: routing description of subbasin ", tgCode_,
             ": abstraction ", a, " not found");
  }
  const std::optional<int> code = stream.Integer();
  // The code is dereferenced below without another test, which relies on FailWith not returning.
  if (!code) {
    FailWith(log_, error_code::kAbstractionParameters, "FATAL: routing description of subbasin ", tgCode_,
             ": the number of abstraction element ", a, " is not readable");
  }
  if (entries_ == 0) AllocateOutletFlow(nsub, "SetAblaufModus");
  nsub_ = nsub;
  abstractionElements_[static_cast<std::size_t>(a)].ParseAbstractionParams(stream, *code, year, month, day, hour);
}

void routingclass::SetSpeicherParams(ControlFile&, int k, routing::DescriptionStream& stream, int nsub) {
  const int r = k - tributaries_ - groups_ - inflows_ - abstractions_;
  if (r < 1 || r > reservoirs_ || !stream.SkipPast("SP")) {
    FailWith(log_, error_code::kChannelConstruction, "FATAL: routing description of subbasin ", tgCode_, ": reservoir ",
             r, " not found");
  }
  const std::optional<int> code = stream.Integer();
  if (!code) {
    FailWith(log_, error_code::kReservoirParameters, "FATAL: routing description of subbasin ", tgCode_,
             ": the number of reservoir element ", r, " is not readable");
  }
  if (entries_ == 0) AllocateOutletFlow(nsub, "SetSpeicherParams");
  nsub_ = nsub;
  SP_class& reservoir = reservoirElements_[static_cast<std::size_t>(r)];
  reservoir.ParseReservoirParams(stream, *code);
  reservoir.InitLake();
  reservoir.OpenReservoirOutput();
  reservoir.SetInitialLakeState(readStateMode_);
}

void routingclass::PrepareReservoirs(ControlFile& file, int year, int month, int day, int hour) {
  // Elements count from 1 here and in the other loops; slot 0 of the element vectors is passed
  // over.
  for (int r = 1; r <= reservoirs_; ++r) {
    SP_class& reservoir = reservoirElements_[static_cast<std::size_t>(r)];
    reservoir.ReadAbstractionRules(file);
    reservoir.SetInitialRelease(year, month, day, hour);
  }
}

void routingclass::ReadChannelAbstractionRules(ControlFile& file) {
  for (int a = 1; a <= abstractions_; ++a) abstractionElements_[static_cast<std::size_t>(a)].ReadAbstractionRules(file);
}

void routingclass::FlushElementOutputs() {
  for (int a = 1; a <= abstractions_; ++a) abstractionElements_[static_cast<std::size_t>(a)].FlushReservoirOutput(1);
  for (int r = 1; r <= reservoirs_; ++r) reservoirElements_[static_cast<std::size_t>(r)].FlushReservoirOutput(1);
}

// Converts in place, so it must run once after each FeedInflow: a second run would take the depth
// for a discharge. k selects the reach whose area counts, i the column in the flows.
void routingclass::ConvertInternalInflow(int k, int i) {
  const std::size_t index = static_cast<std::size_t>(i);
  // The feeding abstraction wrote m3/s; the reach routes a depth over its area.
  const double area = tables_[static_cast<std::size_t>(k)].reach.area;
  for (int s = 1; s <= nsub_; ++s) {
    double& flow = flows_->runoffSub[0][static_cast<std::size_t>(s)][index];
    flow = DischargeToDepth(flow, area, dt_);
  }
  // FeedInflow gives all subintervals the same value, so the first one can stand for the whole
  // step. This also replaces the m3/s that FeedInflow left in runoff[0].
  for (int t = 0; t <= tracers_; ++t) flows_->runoff[t][index] = flows_->runoffSub[t][1][index];
}

// Reads the field that RunReservoirs overwrites with the stored water at the end of a dated step,
// so the volume has to be taken before that point. It is 0 without withdrawals or without the
// field.
double routingclass::ReservoirIrrigationVolume() const {
  if (withdrawals_ == nullptr || maxIrrigationFromReservoirs_ == nullptr) return 0.0;
  // The covered demand is a depth over the subbasin, as irrigation forms it.
  const double depth = (*maxIrrigationFromReservoirs_)[0][static_cast<std::size_t>(tgIndex_)];
  return depth * withdrawals_->AreaShare(tgIndex_) * areas_->fraction[0] * kMmPerM;
}

double routingclass::ReservoirWaterDepth(double volume) const {
  // dt_ is in minutes: 3600 m3 in a step of 60 minutes make 1 m3/s, which ToDepth then spreads
  // over the catchment.
  const double outletDepth = ToDepth(volume / kSecondsPerMinute / dt_);
  if (withdrawals_ == nullptr) return outletDepth;
  const double share = withdrawals_->AreaShare(tgIndex_);
  // Guards the division below; written as a negation, the test also catches a share that is not a
  // number.
  if (!(share > 0.0)) return 0.0;
  // The same water as a depth over the subbasin instead of the routed catchment.
  return areas_->fraction[static_cast<std::size_t>(tgIndex_)] / (share * tgAreaFactor_) * outletDepth;
}

// Inflow columns follow those of the subbasins, so code 2 behind 10 subbasins is column 12. The
// rate stays in m3/s, and the tracers take the outlet's current values.
void routingclass::FeedInflow(int code, double rate) {
  const std::size_t j = static_cast<std::size_t>(subbasins_ + code);
  const std::size_t own = static_cast<std::size_t>(tgIndex_);
  for (int s = 1; s <= nsub_; ++s) {
    flows_->runoffSub[0][static_cast<std::size_t>(s)][j] = rate;
    for (int t = 1; t <= tracers_; ++t) flows_->runoffSub[t][static_cast<std::size_t>(s)][j] = flows_->runoff[t][own];
  }
  flows_->runoff[0][j] = rate;
}

void routingclass::RunAbstractions(bool dated, int year, int month, int day, int hour) {
  // Reset even without abstractions, because RunReservoirs reads the sum afterwards.
  abstractionSum_ = 0.0;
  if (abstractions_ < 1) return;
  const std::size_t own = static_cast<std::size_t>(tgIndex_);
  const double irrigation = dated ? ReservoirIrrigationVolume() : 0.0;
  // With reservoirs, the water on offer is the last one's volume less the irrigation, expressed as
  // a flow that would empty it within one step.
  availableDepth_ = reservoirs_ == 0
                        ? flows_->runoff[0][own]
                        : ToDepth((reservoirElements_[static_cast<std::size_t>(reservoirs_)].Volume() - irrigation) /
                                  dt_ / kSecondsPerMinute);
  for (int a = 1; a <= abstractions_; ++a) {
    AL_class& element = abstractionElements_[static_cast<std::size_t>(a)];
    // These elements draw on the reservoir during its own step; RunReservoirs picks up their
    // result.
    if (element.Mode() == AbstractionMode::kInternFromReservoir) continue;
    const double x =
        element.ComputeAbstraction(flows_->runoff[0], abstractionSum_, availableDepth_, year, month, day, hour);
    elementFlow_[0] = ToDischarge(x);
    for (int t = 1; t <= tracers_; ++t) {
      elementFlow_[static_cast<std::size_t>(t)] =
          reservoirs_ == 0
              ? flows_->runoff[t][own]
              : reservoirElements_[static_cast<std::size_t>(reservoirs_)].State()[static_cast<std::size_t>(t)];
    }
    if (dated) element.StoreAbstractionRow(year, month, day, hour, elementFlow_);
    // The flows are depths per step, so each subinterval loses the full x and not x / nsub_: with
    // x = 0.2, the mean of the subintervals also falls by 0.2. With reservoirs the outlet flow
    // stays as it is here.
    if (reservoirs_ == 0) {
      flows_->runoff[0][own] -= x;
      for (int s = 1; s <= nsub_; ++s) flows_->runoffSub[0][static_cast<std::size_t>(s)][own] -= x;
    }
    if (element.Mode() == AbstractionMode::kIntern || element.Mode() == AbstractionMode::kInternWithRule) {
      FeedInflow(element.Number(), elementFlow_[0]);
    }
  }
}

void routingclass::RunReservoirs(bool dated, int year, int month, int day, int hour) {
  const std::size_t own = static_cast<std::size_t>(tgIndex_);
  // Drops the unused slot 0; an empty vector needs its own case, since subspan(1) requires at
  // least one element.
  const std::span<AL_class> abstractions =
      abstractionElements_.empty() ? std::span<AL_class>() : std::span<AL_class>(abstractionElements_).subspan(1);
  const std::span<const CallocPtr<double>> cascades(flows_->cascade[0]);
  for (int r = 1; r <= reservoirs_; ++r) {
    SP_class& reservoir = reservoirElements_[static_cast<std::size_t>(r)];
    const bool last = r == reservoirs_;
    const double irrigation = last && dated ? ReservoirIrrigationVolume() : 0.0;
    elementFlow_[0] = ToDischarge(flows_->runoff[0][own]);
    // The abstraction as a volume: 0.5 m3/s over 60 minutes is 1800 m3. Earlier reservoirs and
    // undated steps are charged nothing.
    const double abstraction = last && dated ? dt_ * kSecondsPerMinute * ToDischarge(abstractionSum_) : 0.0;
    // The concentrations count from 0, so tracer 1 goes to slot 0, whereas the reservoir's state
    // holds it in slot 1.
    for (int t = 1; t <= tracers_; ++t) inflowConcentrations_[static_cast<std::size_t>(t - 1)] = flows_->runoff[t][own];
    reservoir.ReservoirStep(cascades, inflowConcentrations_, elementFlow_[0], abstractions, dt_, irrigation,
                            abstraction, year, month, day, hour);
    const std::span<const double> state = reservoir.State();
    for (int a = 1; a <= abstractions_; ++a) {
      AL_class& element = abstractionElements_[static_cast<std::size_t>(a)];
      if (element.Mode() != AbstractionMode::kInternFromReservoir) continue;
      // The rate is read after ReservoirStep, which was given these elements.
      elementFlow_[0] = element.ResultRate();
      for (int t = 1; t <= tracers_; ++t)
        elementFlow_[static_cast<std::size_t>(t)] = state[static_cast<std::size_t>(t)];
      FeedInflow(element.Number(), elementFlow_[0]);
      if (dated) element.StoreAbstractionRow(year, month, day, hour, elementFlow_);
    }
    // Overwriting the outlet flow with the release is what makes it the inflow of the next pass;
    // after the last pass it is the channel's outflow.
    flows_->runoff[0][own] = ToDepth(reservoir.Release());
    for (int t = 1; t <= tracers_; ++t) flows_->runoff[t][own] = state[static_cast<std::size_t>(t)];
    // The reservoir yields one value per step, so the subintervals lose their own course and all
    // take that value.
    for (int t = 0; t <= tracers_; ++t) {
      for (int s = 1; s <= nsub_; ++s) flows_->runoffSub[t][static_cast<std::size_t>(s)][own] = flows_->runoff[t][own];
    }
    // An undated step routes the water but leaves the irrigation supply and the stored rows
    // untouched.
    if (!dated) continue;
    if (last && maxIrrigationFromReservoirs_ != nullptr) {
      (*maxIrrigationFromReservoirs_)[0][own] = ReservoirWaterDepth(reservoir.Volume());
      for (int t = 1; t <= tracers_; ++t) {
        (*maxIrrigationFromReservoirs_)[static_cast<std::size_t>(t)][own] = state[static_cast<std::size_t>(t)];
      }
    }
    reservoir.StoreReservoirRow(year, month, day, hour);
  }
}

}  // namespace tavrin
