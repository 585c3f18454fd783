#pragma once

#include "framework/diagnostic_log.h"
#include "framework/model_error.h"

namespace tavrin {

// Logs one "FATAL: " entry from its pieces (literals stay text pieces,
// strings stay data) and ends the run with the code.
template <class... Pieces>
[[noreturn]] void FailWith(DiagnosticLog* log, int code, const Pieces&... pieces) {
  if (log != nullptr) (*log << ... << pieces) << kEndEntry;
  throw ModelError{code};
}

}  // namespace tavrin
