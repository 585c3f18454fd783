/*
 * Runs one reservoir, either a plain storage or a lake whose water lies as ponding on grid cells,
 * through set-up, time steps and output rows. InitReservoir sizes the vectors that the parser then
 * fills with V0 and C0, and a lake's table must exist before the abstraction rules are read,
 * because the overflow level is looked up in it. ReservoirStep works on state_, with the volume at
 * index 0 and the concentrations from 1, and fills balance_; StoreReservoirRow copies both into a
 * row buffer. For a lake the state is taken from the ponding at the start of a step and written
 * back at its end.
 */
#include "routing/reservoirs/reservoir.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/concentration_mixing.h"
#include "framework/fatal_error.h"
#include "framework/string_helpers.h"
#include "framework/unit_conversions.h"

namespace tavrin {

namespace {

// Initial concentrations of an "SP" block: always nine, whatever the tracers.
constexpr int kInitialConcentrations = 9;
// Values of a row besides the date and the concentrations: W, A, V and the
// nine balance terms in three forms.
constexpr std::size_t kRowValues = 3 + 3 * routing::kBalanceTerms;

}  // namespace

using routing::AbstractionMode;

void SP_class::InitReservoir(const routing::ReservoirSettings& settings) {
  settings_ = settings;
  // settings_ has the base type ElementSettings, so the assignment above drops these two fields
  // and they are kept on their own.
  subbasinCode_ = settings.subbasinCode;
  lakeSwitch_ = settings.lakeSwitch;
  state_.assign(static_cast<std::size_t>(settings_.tracers) + 1, 0.0);
  previous_.assign(state_.size(), 0.0);
  lakeState_.assign(state_.size(), 0.0);
  decay_.assign(static_cast<std::size_t>(settings_.tracers) + 1, 1.0);
  for (int t = 1; t <= settings_.tracers && static_cast<std::size_t>(t) < settings_.tracerInfo.size(); ++t) {
    const TracerInfo& tracer = settings_.tracerInfo[static_cast<std::size_t>(t)];
    // The factor holds for one step of settings_.dt minutes and is computed once; a tracer without
    // an entry in tracerInfo keeps 1, no decay.
    if (tracer.radioactive == 1) decay_[static_cast<std::size_t>(t)] = RadioactiveDecayFactor(tracer, settings_.dt);
  }
  row_.assign(kRowValues + static_cast<std::size_t>(settings_.tracers), 0.0);
}

void SP_class::SetLakeGrids(routing::LakeGrids grids, const routing::LakeGeometry& geometry) {
  lake_.Link(std::move(grids), geometry, settings_.tracerInfo, settings_.tracers);
}

void SP_class::InitLake() {
  if (IsLake()) lake_.Init(settings_.log, number_, subbasinCode_);
}

// With stored states the ponding wins and overwrites both V0 and C0 in state_; otherwise V0 and C0
// stay and are spread over the cells.
void SP_class::SetInitialLakeState(int readStateMode) {
  if (!IsLake()) return;
  if (readStateMode != 0) {
    InitFromPonding();
  } else {
    SetLakeLevel(state_[0]);
  }
}

void SP_class::LakeStateFromPonding(std::span<double> state) const {
  if (IsLake()) lake_.StateFromPonding(state);
}

// Changes the cells only: state_ supplies the concentrations and is left as it is, so a caller
// with a new volume must set state_[0] itself.
void SP_class::SetLakeLevel(double volume) {
  if (IsLake()) lake_.SetLevel(volume, state_);
}

void SP_class::InitFromPonding() {
  if (IsLake()) lake_.StateOfFirstWetCell(state_);
}

void SP_class::FailKey(std::string_view key, std::string_view what) const {
  FailWith(settings_.log, error_code::kReservoirParameters, "FATAL: for reservoir ", number_, ": ", what, " \"", key,
           " =\" in its routing description");
}

// Contains is asked first so that a missing key and a key in the wrong order fail with different
// messages.
void SP_class::SeekKey(routing::DescriptionStream& stream, std::string_view key, bool required) {
  if (!stream.Contains(key)) {
    if (required) {
      FailWith(settings_.log, error_code::kReservoirParameters, "FATAL: for reservoir ", number_, ": no \"", key,
               " =\" found!");
    }
    return;
  }
  // The keys stand in their order, each after the values of the one before.
  if (!stream.SkipPast(key)) FailKey(key, "the key stands before the values read so far:");
  if (!stream.SkipPast("=")) FailKey(key, "no \"=\" behind");
}

void SP_class::ParseReservoirParams(routing::DescriptionStream& stream, int number) {
  number_ = number;
  SeekKey(stream, "file", true);
  const std::optional<std::string> file = stream.Word();
  if (!file) FailKey("file", "no file name behind");
  outputFile_ = *file;
  MakePath(settings_.outputDirectory, outputFile_);

  SeekKey(stream, "V0", true);
  const std::optional<double> v0 = stream.Real();
  if (!v0) FailKey("V0", "no readable number behind");
  state_[0] = *v0;

  SeekKey(stream, "C0", true);
  // All nine numbers are read even with fewer tracers, so that the stream stands behind them for
  // the next key; with two tracers the last seven are read and dropped.
  for (int k = 1; k <= kInitialConcentrations; ++k) {
    const std::optional<double> c = stream.Real();
    if (!c) FailKey("C0", "fewer than nine readable numbers behind");
    if (k <= settings_.tracers) state_[static_cast<std::size_t>(k)] = *c;
  }

  dTmin_ = 60.0;
  if (stream.Contains("dTmin")) {
    SeekKey(stream, "dTmin", false);
    const std::optional<double> d = stream.Real();
    if (!d) FailKey("dTmin", "no readable number behind");
    // The sub-step divides the step.
    if (!(*d > 0.0)) FailKey("dTmin", "a sub-step above 0 s is needed behind");
    dTmin_ = *d;
  }
  rows_.Size(static_cast<std::size_t>(settings_.tracers) + 35);
}

// The names follow in tracer order 1..n, the order in which StoreReservoirRow appends the
// concentrations.
std::string SP_class::Header() const {
  std::string header = routing::kReservoirHeader;
  for (int t = 1; t <= settings_.tracers; ++t) header += "\t" + settings_.tracerInfo[static_cast<std::size_t>(t)].name;
  return header;
}

void SP_class::OpenReservoirOutput() {
  routing::CreateElementFile(settings_.log, outputFile_, Header(), "reservoir", number_);
}

// Needs the number from the parser for the section name and, for a lake, the table from InitLake;
// without table entries the overflow level keeps its old value.
void SP_class::ReadAbstractionRules(ControlFile& file) {
  rules_ = routing::ReadRuleSection(file, "[abstraction_rule_reservoir_" + std::to_string(number_) + "]", false,
                                    settings_.log);
  if (IsLake()) lake_.SetOverflowLevel(settings_.log, rules_.rows);
}

void SP_class::SetInitialRelease(int year, int month, int day, int hour) {
  release_ = EvaluateRules({}, {}, year, month, day, hour, 0.0, settings_.dt);
  // The first step may not release more than is stored: with V = 1800 m3 and dt = 60 min the cap
  // is 1800 / 60 / 60 = 0.5 m3/s.
  if (release_ * settings_.dt * kSecondsPerMinute > state_[0]) release_ = state_[0] / kSecondsPerMinute / settings_.dt;
}

double SP_class::MixConcentration(double a, double b, double c, double d) {
  return MixedConcentration(a, b, std::fabs(c), std::fabs(d));
}

// Works on the volume in state_[0] as it stands at the call and does not change it; the caller
// subtracts the release and the fed abstractions afterwards.
double SP_class::EvaluateRules(std::span<const CallocPtr<double>> waterCascades, std::span<AL_class> abstractions,
                               int year, int month, int day, int hour, double inflow, double dtMinutes) {
  date_[0] = year;
  date_[1] = month;
  date_[2] = day;
  date_[3] = hour;
  const int dayOfYear = routing::RuleDayOfYear(month, day);
  routing::ReleaseInput in;
  in.volume = state_[0];
  in.inflow = inflow;
  in.dtMinutes = dtMinutes;
  in.dTmin = dTmin_;
  in.period = routing::ReservoirPeriod(rules_, dayOfYear);
  in.active = routing::RuleActive(rules_, in.period.column, year, month, day, hour);
  if (IsLake()) {
    in.lake = &lake_.Table();
    in.overflowLevel = lake_.OverflowLevel();
  }
  fed_.clear();
  for (AL_class& a : abstractions) {
    if (a.Mode() == AbstractionMode::kInternFromReservoir) {
      fed_.push_back(a.PrepareFed(waterCascades, year, month, day, hour));
    }
  }
  const double mean = routing::ReleaseSubsteps(rules_, in, fed_);
  // This loop filters and orders the abstractions as the one that filled fed_, so entry f belongs
  // to the f-th abstraction fed from the reservoir.
  std::size_t f = 0;
  for (AL_class& a : abstractions) {
    if (a.Mode() == AbstractionMode::kInternFromReservoir) a.SetResultRate(fed_[f++].rate);
  }
  return mean;
}

// The order is fixed: lake state, prior withdrawals, decay and mixing, rules, fed abstractions,
// inflow, release, write-back, balance. The rules get the inflow as a separate rate, so it must
// not be in the volume yet when they run.
void SP_class::ReservoirStep(std::span<const CallocPtr<double>> waterCascades,
                             std::span<const double> inflowConcentrations, double inflow,
                             std::span<AL_class> abstractions, double dtMinutes, double irrigation, double abstraction,
                             int year, int month, int day, int hour) {
  const double s = kSecondsPerMinute * dtMinutes;
  // Clearing each term leaves the lake-only ones at 0 for a plain storage, which never sets them.
  for (auto& term : balance_) term = {};
  area_ = 0.0;
  double& irrig = balance_[routing::kIrrig][0];
  double& abstr = balance_[routing::kAbstr][0];
  double& qin = balance_[routing::kQin][0];
  irrig = irrigation;
  abstr = abstraction;
  qin = inflow * s;
  if (IsLake()) TakeLakeState(s);

  // Bound after TakeLakeState, so for a lake v starts from the volume the ponding held, not from
  // what the last step left.
  double& v = state_[0];
  // The volume stops at 0, while the balance keeps the full amounts: from V = 100 m3 with 80 and
  // 50 m3 taken, v becomes 0 and 130 m3 stay booked.
  v = std::max(0.0, v - irrigation - abstraction);
  date_[0] = year;
  date_[1] = month;
  date_[2] = day;
  date_[3] = hour;
  // Mixing weighs the remaining volume against the inflow volume, so it must run before v += qin,
  // or the inflow would count twice. Later withdrawals leave the concentrations as they are.
  for (int t = 1; t <= settings_.tracers; ++t) {
    const std::size_t k = static_cast<std::size_t>(t);
    state_[k] *= decay_[k];
    // Inflow concentrations count from 0 and the state's from 1; a tracer the inflow does not list
    // comes in with 0 and is diluted.
    const double incoming = k <= inflowConcentrations.size() ? inflowConcentrations[k - 1] : 0.0;
    state_[k] = MixConcentration(state_[k], incoming, v, qin);
  }

  release_ = EvaluateRules(waterCascades, abstractions, year, month, day, hour, inflow, dtMinutes);
  for (AL_class& a : abstractions) {
    if (a.Mode() != AbstractionMode::kInternFromReservoir) continue;
    const double taken = dtMinutes * a.ResultRate() * kSecondsPerMinute;
    abstr += taken;
    v -= taken;
  }
  v += qin;
  // The release can empty the storage but not overdraw it: with v = 900 m3 and dt = 10 min it is
  // cut to 900 / 60 / 10 = 1.5 m3/s.
  if (release_ * dtMinutes * kSecondsPerMinute > v) release_ = v / kSecondsPerMinute / dtMinutes;
  v -= release_ * s;
  if (IsLake()) SetLakeLevel(v);

  balance_[routing::kQout][0] = s * release_;
  if (IsLake()) {
    double& dv = balance_[routing::kDv][0];
    dv = qin + balance_[routing::kQgw][0] + balance_[routing::kPrec][0] - balance_[routing::kEtr][0] - irrig - abstr -
         balance_[routing::kQout][0];
    // previous_[0] is the volume the last step left: from 1000 to 1050 m3 with a booked dV of 40
    // m3, Err is 10 m3.
    balance_[routing::kErr][0] = v - previous_[0] - dv;
  }
  // Runs last, when the volumes are final. Example: 60 m3 over 20000 m2 in 600 s give 3 mm and 0.1
  // m3/s; without a wet area the depth is 0.
  for (auto& term : balance_) {
    term[1] = area_ > 0.0 ? term[0] / area_ * kMmPerM : 0.0;
    term[2] = term[0] / s;
  }
}

void SP_class::TakeLakeState(double stepSeconds) {
  // Fluxes and state must be read before SetLevel rewrites the ponding, since they count the cells
  // that are wet now.
  const routing::LakeFluxes fluxes = lake_.StepFluxesAndState(stepSeconds, lakeState_);
  balance_[routing::kEtr][0] = fluxes.evapotranspiration;
  balance_[routing::kPrec][0] = fluxes.precipitation;
  balance_[routing::kQgw][0] = fluxes.ground;
  // Evened out over the lake with the concentrations the ponding held; A
  // is the area it leaves wet.
  area_ = lake_.SetLevel(lakeState_[0], lakeState_);
  // Saved before state_ is replaced, because the error term needs the volume the last step left.
  previous_ = state_;
  state_ = lakeState_;
}

// A full buffer is written out first, so there is room for the new row. The values must keep the
// header's order: W, A, V, nine terms in three forms (indices 3 to 29), then the concentrations
// from index 30.
void SP_class::StoreReservoirRow(int year, int month, int day, int hour) {
  if (rows_.Full()) FlushReservoirOutput(1);
  row_[0] = VolumeToLevel(state_[0]);
  row_[1] = area_;
  row_[2] = state_[0];
  std::size_t at = 3;
  for (const auto& term : balance_) {
    for (const double value : term) row_[at++] = value;
  }
  for (int t = 1; t <= settings_.tracers; ++t) row_[at++] = state_[static_cast<std::size_t>(t)];
  rows_.Store(year, month, day, hour, row_);
}

void SP_class::FlushReservoirOutput(int flag) {
  if (flag <= 0) return;
  rows_.Flush(settings_.log, outputFile_);
}

}  // namespace tavrin
