#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "framework/allocation.h"
#include "framework/tracer_info.h"
#include "routing/reservoirs/abstraction.h"
#include "routing/reservoirs/description_stream.h"
#include "routing/reservoirs/element_rows.h"
#include "routing/reservoirs/operating_rules.h"
#include "routing/reservoirs/reservoir_release.h"
#include "routing/reservoirs/stored_reservoir.h"

// One reservoir ("SP") at the outlet of a channel: it stores the channel
// outflow and releases what its operating table gives. A reservoir that
// is no lake is a storage without area; over a step of s = 60 dt seconds
//     V  = max(0, V_prev - Irrig - Abstr_in) - E + Qin s - Qout s,
// E the water the reservoir-fed abstractions take in the release sub-steps
// and Qout the mean release, cut to V / s. Its rows show W = A = 0, every
// depth column 0 and the lake fluxes (QGW, ETR, PREC), dV and Err 0.

namespace tavrin {

class ControlFile;
class DiagnosticLog;

namespace error_code {
inline constexpr int kReservoirParameters = 35;  // a key of an "SP" block missing, out of order or unreadable
}  // namespace error_code

namespace routing {

struct ReservoirSettings : ElementSettings {
  int subbasinCode = 0;  // TG code of the channel
  int lakeSwitch = 0;
};

// The balance of one step: each term as volume [m3], depth over A [mm] and
// rate [m3/s], in the order of the output columns.
enum BalanceTerm : int { kQin, kQout, kIrrig, kQgw, kEtr, kPrec, kDv, kAbstr, kErr, kBalanceTerms };

// Columns of the reservoir rows before the tracer names (34).
inline constexpr const char* kReservoirHeader =
    "YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]\tQin[m3]\tQin[mm]\tQin[m3s]\tQout[m3]\tQout[mm]\tQout[m3s]\tIrrig[m3]\tIrrig["
    "mm]"
    "\tIrrig[m3s]\tQGW[m3]\tQGW[mm]\tQGW[m3s]\tETR[m3]\tETR[mm]\tETR[m3s]\tPREC[m3]\tPREC[mm]\tPREC[m3s]\tdV[m3]\tdV["
    "mm]\tdV[m3s]\tAbstr[m3]\tAbstr[mm]\tAbstr[m3s]\tErr[m3]\tErr[mm]\tErr[m3s]";

}  // namespace routing

class SP_class : public routing::StoredReservoir {
 public:
  void InitReservoir(const routing::ReservoirSettings& settings);
  // Reads the block behind "SP N": file, V0, C0 (nine numbers), dTmin
  // (default 60 s), in this order; 35 for a key that is missing, stands only
  // before the read position or has no readable value, and for dTmin <= 0.
  void ParseReservoirParams(routing::DescriptionStream& stream, int number);
  // Creates the output file with its header lines (37, 11).
  void OpenReservoirOutput();
  // "[abstraction_rule_reservoir_N]".
  void ReadAbstractionRules(ControlFile& file);
  // The first release: the rule at the start date without inflow and
  // abstractions, at most V / (60 dt).
  void SetInitialRelease(int year, int month, int day, int hour);

  // Mean release of the step [m3/s] from the operating table; the
  // abstractions in mode 8 receive their mean rates.
  double EvaluateRules(std::span<const CallocPtr<double>> waterCascades, std::span<AL_class> abstractions, int year,
                       int month, int day, int hour, double inflow, double dtMinutes);
  // One step. inflow: Qin [m3/s] and the inflow concentrations [1..n];
  // irrigation and abstraction: volumes taken before the inflow [m3].
  void ReservoirStep(std::span<const CallocPtr<double>> waterCascades, std::span<const double> inflowConcentrations,
                     double inflow, std::span<AL_class> abstractions, double dtMinutes, double irrigation,
                     double abstraction, int year, int month, int day, int hour);
  void StoreReservoirRow(int year, int month, int day, int hour);
  void FlushReservoirOutput(int flag);

  // Lakes are built elsewhere: a reservoir here has no level.
  double VolumeToLevel(double) const { return 0.0; }
  double LevelToVolume(double) const { return 0.0; }
  static double MixConcentration(double a, double b, double c, double d);

  // --- state, also what the channel record holds ---------------------------
  int Number() const { return number_; }
  double Volume() const { return state_[0]; }                                 // V [m3]
  std::span<const double> State() const { return state_; }                    // V and the concentrations 1..n
  std::span<double> StateValues() override { return state_; }                 // for a warm start
  double Release() const { return release_; }                                 // Q_out [m3/s]
  double DTmin() const { return dTmin_; }                                     // [s]
  double Term(routing::BalanceTerm term) const { return balance_[term][0]; }  // [m3]
  const std::string& OutputFile() const { return outputFile_; }
  const routing::RuleTable& Rules() const { return rules_; }
  std::size_t RowsStored() const { return rows_.Stored(); }
  std::size_t RowCapacity() const { return rows_.Capacity(); }

 private:
  std::string Header() const;
  // Positions the stream behind the key and its "=" (35 when it is missing).
  void SeekKey(routing::DescriptionStream& stream, std::string_view key, bool required);
  [[noreturn]] void FailKey(std::string_view key, std::string_view what) const;

  routing::ElementSettings settings_;
  int subbasinCode_ = 0;
  int lakeSwitch_ = 0;
  std::vector<double> decay_;  // [t] factor per step of a radioactive tracer; 1 for the others

  int number_ = 0;  // N
  std::string outputFile_;
  std::vector<double> state_;  // [0] V [m3]; [t] concentrations
  double release_ = 0.0;       // Q_out [m3/s]
  double dTmin_ = 60.0;        // [s]
  int date_[4] = {0, 0, 0, 0};
  routing::RuleTable rules_;
  std::vector<routing::FedAbstraction> fed_;                             // scratch of the step, one per abstraction
  std::array<std::array<double, 3>, routing::kBalanceTerms> balance_{};  // [term][m3, mm, m3/s]
  double area_ = 0.0;                                                    // A [m2]
  routing::ElementRows rows_;
  std::vector<double> row_;  // values of one row
};

}  // namespace tavrin
