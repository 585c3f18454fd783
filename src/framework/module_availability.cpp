/*
 * Passes a fatal error naming the module to FailWith when its switch is on.
 */
#include "framework/module_availability.h"

#include "framework/fatal_error.h"

namespace tavrin {

void EndRunWhenSwitchedOn(DiagnosticLog* log, std::string_view moduleName, int switchValue) {
  // Only 0 is off; a negative value such as -1 also fails.
  if (switchValue == 0) return;
  FailWith(log, error_code::kModuleNotAvailable, "FATAL: ", moduleName, ": not available in this version");
}

}  // namespace tavrin
