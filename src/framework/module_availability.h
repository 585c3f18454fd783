#pragma once

#include <string_view>

#include "framework/diagnostic_log.h"

// Modules whose computation this version does not contain yet. Such a
// module exists and answers every operation at once while its switch is 0;
// switched on, it ends the run at construction, so that a control file
// never runs with a process silently left out.

namespace tavrin {

namespace error_code {
inline constexpr int kModuleNotAvailable = 120;  // a module that is switched on is not available in this version
}  // namespace error_code

// Logs "FATAL: <module name>: not available in this version" and ends the
// run with kModuleNotAvailable when the switch is not 0.
void EndRunWhenSwitchedOn(DiagnosticLog* log, std::string_view moduleName, int switchValue);

}  // namespace tavrin
