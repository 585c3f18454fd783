#pragma once

#include "tables/irrigation_rule.h"
#include "framework/calendar.h"
#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "framework/model_object.h"

// Reader of the irrigation switch of [irrigation] and of the irrigation
// types of [irrigation_table], for the configuration object. The owner's
// control file must be open; its module name labels control-file errors
// and its month table decides the month lengths of the worded schedules.

namespace tavrin {

namespace error_code {
inline constexpr int kIrrigationTable = 29;  // an irrigation type could not be read or its rule text is wrong
}  // namespace error_code

struct IrrigationSettings {
  int irrigationSwitch = 0;  // first value of [irrigation]; 0: no irrigation and no table
  IrrigationTable table;     // empty when the switch is 0
};

// Reads nothing (switch 0, no table) for a model variant below 2. A
// missing section ends the run with code 17, a faulty type with code 29.
IrrigationSettings ReadIrrigationTable(modelobject& owner, DiagnosticLog* log, ControlFile& file,
                                       const calendar::MonthLengths& monthLengths, int modelVariant);

// Logs the rule error with the help text on the rule forms for the entry
// at the position and ends the run with code 29.
[[noreturn]] void IrrigationRuleError(DiagnosticLog* log, int position);

}  // namespace tavrin
