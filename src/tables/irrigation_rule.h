#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One irrigation type of [irrigation_table]: how irrigation is controlled,
// where the water comes from, the thresholds, and for the scheduled types
// the dated events, applied every year on the days whose month and day
// equal an event's.

namespace tavrin {

// Values of IrrigationRule::method; the irrigation module treats any other
// value as no rule.
namespace irrigation_method {
inline constexpr int kDatedTable = 1;                // events listed as month, day, amount
inline constexpr int kScheduleRules = 2;             // events expanded from worded rules
inline constexpr int kSuctionDemand = 3;             // start at psi_dry, end at psi_wet
inline constexpr int kEvapotranspirationDemand = 4;  // start below min(ETR/ETP)
}  // namespace irrigation_method

struct IrrigationEvent {
  int month = 0;
  int day = 0;
  double amount = 0.0;  // irrigation amount [mm/d]
};

struct IrrigationRule {
  int code = 0;              // irrigation type in "irrigation_codes"; entry 0 of a table: the number of entries
  std::string name;          // one word, at most kMaxNameLength characters
  int method = 0;            // irrigation_method
  int origin = 0;            // water source: 1 groundwater, 2 surface water
  double psi_dry = 0.0;      // suction at which irrigation starts [m]
  double psi_wet = 0.0;      // suction at which irrigation ends [m]
  double min_etr_etp = 0.0;  // ratio of real to potential evapotranspiration below which irrigation starts [-]
  // Events 1..ScheduleCount() of methods 1 and 2; element 0 unused. Empty
  // for the demand methods.
  std::vector<IrrigationEvent> schedule;

  static constexpr std::size_t kMaxNameLength = 50;

  int ScheduleCount() const { return schedule.empty() ? 0 : static_cast<int>(schedule.size()) - 1; }
};

// Entries 1..n of [irrigation_table]; entry 0 holds n in its code.
using IrrigationTable = std::vector<IrrigationRule>;

inline int IrrigationRuleCount(const IrrigationTable& table) { return table.empty() ? 0 : table[0].code; }

}  // namespace tavrin
