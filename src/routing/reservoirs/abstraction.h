#pragma once

#include <span>
#include <string>
#include <vector>

#include "framework/allocation.h"
#include "framework/discharge_depth.h"
#include "framework/time_series_reader.h"
#include "framework/tracer_info.h"
#include "routing/reservoirs/description_stream.h"
#include "routing/reservoirs/element_rows.h"
#include "routing/reservoirs/operating_rules.h"

// One abstraction ("AL") at the outlet of a channel: it takes water from
// the channel outflow or, in a channel with reservoirs, from its last
// reservoir. Flows inside the channel are depths per step over the
// conversion area A = AE / AE factor [km2]:
//     d [mm per step] = q [m3/s] * 0.06 * dt [min] / A,   q = d * A * 16.6666667 / dt.
// Modes:
//   3 "intern", 4 "extern": fixed minimum flow left, fraction of the excess, maximum;
//   5 "from_file": one column of a dated table [m3/s], one row per dated step;
//   6 "intern_with_rule", 7 "extern_with_rule": the rule on the available flow;
//   8 "intern_with_rule_from_reservoir": the rule on the reservoir volume, in
//     the reservoir's release sub-steps.
// The internal modes (3, 6, 8) feed the internal inflow ("ZL ... intern")
// of the same number in another description; the external ones (4, 5, 7)
// let the water leave the model and write one row per dated step.

namespace tavrin {

class ControlFile;
class DiagnosticLog;

namespace error_code {
inline constexpr int kAbstractionStartDate = 38;   // the start date is not in a mode-5 table
inline constexpr int kAbstractionParameters = 44;  // an unknown mode or an unreadable number of an "AL" block
}  // namespace error_code

namespace routing {

enum class AbstractionMode : int {
  kNone = 0,
  kIntern = 3,
  kExtern = 4,
  kFromFile = 5,
  kInternWithRule = 6,
  kExternWithRule = 7,
  kInternFromReservoir = 8,
};

struct AbstractionSettings : ElementSettings {
  double area = 0.0;        // AE of the channel's subbasin [km2]
  double areaFactor = 1.0;  // AE factor of the description
};

// Fixed amounts of modes 3 and 4 [mm per step over A].
struct FixedAbstraction {
  double minimumFlow = 0.0;  // Qmin: left in the channel
  double fraction = 0.0;     // f: of the flow above Qmin
  double maximum = 0.0;      // Qmax
};
// Abstraction of modes 3 and 4 [mm per step] from the available depth a
// less what earlier elements took (o): f (a - Qmin) when a - o >= Qmin,
// cut so that Qmin stays, between 0 and Qmax.
double FixedAbstractionDepth(const FixedAbstraction& p, double available, double taken);

// Whether a unit word names m3/s ("m^3/s", "m3/s" or "m3s").
bool IsDischargeUnit(std::string_view unit);

}  // namespace routing

class AL_class {
 public:
  void InitAbstraction(const routing::AbstractionSettings& settings);
  // Reads the block behind "AL N" (44 for an unknown mode or an unreadable
  // number; 37 and 38 for the files of modes 4, 5, 7).
  void ParseAbstractionParams(routing::DescriptionStream& stream, int number, int year, int month, int day, int hour);
  // Modes 6, 7, 8: "[abstraction_rule_abstraction_N]".
  void ReadAbstractionRules(ControlFile& file);
  // The connection to the receiving inflow (internal modes). inflowArea:
  // the area the receiving inflow forms its depth with [km2].
  void SetReceiver(int receiverIndex, int inflowIndex, double receiverArea, double receiverAreaFactor,
                   double inflowArea);
  // The zone-grid area of the subbasin replaces AE; the fixed depths are
  // rescaled with AE_old / AE_new.
  void AdjustArea(double area);

  // Abstraction of the step, modes 3..7 [mm per step]; taken (o) grows by
  // it. runoffWater: runoff[0][index] [mm per step].
  double ComputeAbstraction(std::span<const double> runoffWater, double& taken, double available, int year, int month,
                            int day, int hour);
  // Mode 8: the abstraction of one reservoir step, prepared once per step.
  // waterCascades: cascade[0][index] (position 1 read).
  routing::FedAbstraction PrepareFed(std::span<const CallocPtr<double>> waterCascades, int year, int month, int day,
                                     int hour);
  // Flow-driven abstraction [mm per step] of the available flow [m3/s].
  double FlowRule(std::span<const double> runoffWater, int year, int month, int day, int hour, double flow);

  // Modes 4, 5, 7: one row of the rate [m3/s] and its concentrations.
  void StoreAbstractionRow(int year, int month, int day, int hour, std::span<const double> values);
  void FlushReservoirOutput(int flag);

  static double FlowToDepth(double q, double area, double dt) { return DischargeToDepth(q, area, dt); }
  static double DepthToFlow(double d, double area, double dt) { return DepthToDischarge(d, area, dt); }

  int Number() const { return number_; }
  routing::AbstractionMode Mode() const { return mode_; }
  bool IsInternal() const;
  bool WritesFile() const;
  // Mode 8: the mean rate of the last reservoir step [m3/s].
  double ResultRate() const { return result_[0]; }
  void SetResultRate(double rate) { result_[0] = rate; }
  const routing::FixedAbstraction& Fixed() const { return fixed_; }
  double ConversionArea() const { return area_ / areaFactor_; }
  const std::string& OutputFile() const { return outputFile_; }
  const routing::RuleTable& Rules() const { return rules_; }
  int ReceiverIndex() const { return receiverIndex_; }
  int InflowIndex() const { return inflowIndex_; }

 private:
  [[noreturn]] void FailNumber(std::string_view what) const;
  void OpenTable(const std::string& fileName, int year, int month, int day, int hour);
  void StoreDate(int year, int month, int day, int hour);
  std::string Header() const;

  routing::ElementSettings settings_;
  double area_ = 0.0;        // AE [km2]
  double areaFactor_ = 1.0;  // AE factor

  int number_ = 0;  // N
  routing::AbstractionMode mode_ = routing::AbstractionMode::kNone;
  routing::FixedAbstraction fixed_;
  std::string outputFile_, inputFile_;
  TimeSeriesReader table_;
  int valueColumn_ = 0;         // mode 5, counted from 0
  double tableValue_ = 0.0;     // mode 5: value of the reader's current row [m3/s]
  std::vector<double> result_;  // [0] mode 8 rate [m3/s]

  int receiverIndex_ = -1;
  double receiverArea_ = -1.0, receiverAreaFactor_ = 1.0;
  int inflowIndex_ = 0;
  double inflowArea_ = 0.0;  // [km2]

  routing::RuleTable rules_;
  int date_[4] = {0, 0, 0, 0};
  routing::ElementRows rows_;
};

}  // namespace tavrin
