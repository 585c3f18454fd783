#pragma once

#include <istream>

#include "framework/diagnostic_log.h"

// The console menu that a Ctrl-C leads to at the start of the next step.

namespace tavrin {

// Answers of the menu; every other value (a non-digit, the end of input,
// the digits 4 to 9) means "continue".
namespace ctrl_c_answer {
inline constexpr int kContinue = 0;
inline constexpr int kEndRun = 1;        // end at the current step, writing all grids and buffers
inline constexpr int kStopNow = 2;       // end the process at once, writing nothing
inline constexpr int kFlushBuffers = 3;  // write all buffers and go on
}  // namespace ctrl_c_answer

// Shows the menu on the console (not in the diagnostics file) and reads one
// non-blank character from input. Returns its decimal-digit value, 0 for
// any other character and at the end of input.
int AskCtrlCMenu(DiagnosticLog& log, std::istream& input);

}  // namespace tavrin
