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
#include "routing/reservoirs/reservoir_lake.h"
#include "routing/reservoirs/reservoir_release.h"
#include "routing/reservoirs/stored_reservoir.h"

// One reservoir ("SP") at the outlet of a channel: it stores the channel
// outflow and releases what its operating table gives. A reservoir that
// is no lake is a storage without area; over a step of s = 60 dt seconds
//     V  = max(0, V_prev - Irrig - Abstr_in) - E + Qin s - Qout s,
// E the water the reservoir-fed abstractions take in the release sub-steps
// and Qout the mean release, cut to V / s. Its rows show W = A = 0, every
// depth column 0 and the lake fluxes (QGW, ETR, PREC), dV and Err 0.
//
// With the lake switch every reservoir is a lake (reservoir_lake.h): its
// water is the ponding of its cells. Its step starts from what the ponding
// holds, books the soil's fluxes through its wet cells (QGW, PREC, ETR,
// already in the ponding) and writes its level back after the release; W
// is the table level of V and A its wet area, and
//     dV  = Qin + QGW + PREC - ETR - Irrig - Abstr - Qout,   Err = V - V_prev - dV,
// V_prev the volume the last step left, so Err shows what the ponding
// gained or lost besides the booked fluxes.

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
  // The grids and geometry of a lake, from its channel.
  void SetLakeGrids(routing::LakeGrids grids, const routing::LakeGeometry& geometry);
  // Reads the block behind "SP N": file, V0, C0 (nine numbers), dTmin
  // (default 60 s), in this order; 35 for a key that is missing, stands only
  // before the read position or has no readable value, and for dTmin <= 0.
  void ParseReservoirParams(routing::DescriptionStream& stream, int number);
  // A lake's cells and its waterlevel-volume table (213, 224, 225, 11);
  // nothing for a reservoir that is no lake.
  void InitLake();
  // Creates the output file with its header lines (37, 11).
  void OpenReservoirOutput();
  // The lake's first state: from the ponding when stored states are read
  // (readStateMode not 0), else V0 written to the ponding.
  void SetInitialLakeState(int readStateMode);
  // "[abstraction_rule_reservoir_N]"; a lake then takes its overflow level.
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

  // The table's level of a volume and volume of a level; 0 for a reservoir
  // that is no lake.
  double VolumeToLevel(double volume) const { return IsLake() ? lake_.VolumeToLevel(volume) : 0.0; }
  double LevelToVolume(double level) const { return IsLake() ? lake_.LevelToVolume(level) : 0.0; }
  // The lake's volume and concentrations from its ponding (n + 1 values).
  void LakeStateFromPonding(std::span<double> state) const;
  // Writes the level that holds the volume and the state's concentrations
  // to the lake's cells.
  void SetLakeLevel(double volume);
  // The state from the first wet cell of the lake (0 without one).
  void InitFromPonding();
  static double MixConcentration(double a, double b, double c, double d);

  // --- state, also what the channel record holds ---------------------------
  bool IsLake() const { return lakeSwitch_ != 0 && lake_.Linked(); }
  const routing::Lake& AsLake() const { return lake_; }
  double Area() const { return area_; }  // A [m2]
  int Number() const { return number_; }
  double Volume() const { return state_[0]; }                                 // V [m3]
  std::span<const double> State() const { return state_; }                    // V and the concentrations 1..n
  std::span<double> StateValues() override { return state_; }                 // for a warm start
  // A lake's ponding water holds the stored volume again: the soil's stored
  // ponding grid is that of its own step, before the lake evened out its
  // level and released, so the stored state is written back to the cells.
  void StateValuesRead() override { SetLakeLevel(state_[0]); }
  double Release() const { return release_; }                                 // Q_out [m3/s]
  double DTmin() const { return dTmin_; }                                     // [s]
  double Term(routing::BalanceTerm term) const { return balance_[term][0]; }  // [m3]
  const std::string& OutputFile() const { return outputFile_; }
  const routing::RuleTable& Rules() const { return rules_; }
  std::size_t RowsStored() const { return rows_.Stored(); }
  std::size_t RowCapacity() const { return rows_.Capacity(); }

 private:
  std::string Header() const;
  // Step 2 of a lake: the fluxes, the evened-out ponding, A and the states.
  void TakeLakeState(double stepSeconds);
  // Positions the stream behind the key and its "=" (35 when it is missing).
  void SeekKey(routing::DescriptionStream& stream, std::string_view key, bool required);
  [[noreturn]] void FailKey(std::string_view key, std::string_view what) const;

  routing::ElementSettings settings_;
  int subbasinCode_ = 0;
  int lakeSwitch_ = 0;
  std::vector<double> decay_;  // [t] factor per step of a radioactive tracer; 1 for the others

  int number_ = 0;  // N
  std::string outputFile_;
  std::vector<double> state_;      // [0] V [m3]; [t] concentrations
  std::vector<double> previous_;   // the state at the start of the step (lakes)
  std::vector<double> lakeState_;  // the state the ponding held (lakes)
  routing::Lake lake_;
  double release_ = 0.0;  // Q_out [m3/s]
  double dTmin_ = 60.0;   // [s]
  int date_[4] = {0, 0, 0, 0};
  routing::RuleTable rules_;
  std::vector<routing::FedAbstraction> fed_;                             // scratch of the step, one per abstraction
  std::array<std::array<double, 3>, routing::kBalanceTerms> balance_{};  // [term][m3, mm, m3/s]
  double area_ = 0.0;                                                    // A [m2]
  routing::ElementRows rows_;
  std::vector<double> row_;  // values of one row
};

}  // namespace tavrin
