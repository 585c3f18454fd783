#pragma once

// The one exception type of the model: an integer error code that travels
// from the place of failure to the entry point, where it becomes the exit
// code of the process. Every failure logs its "FATAL: " entry first and then
// throws; handlers on the way up log their trail line and rethrow unchanged.

namespace tavrin {

struct ModelError {
  int code;
};

// Error codes named by the framework itself. Modules raise the codes their
// own texts give; these are the ones shared across the framework.
namespace error_code {
inline constexpr int kMatrixAllocation = 1;   // matrix rows too long, matrix or stack allocation failed
inline constexpr int kFileClose = 11;         // a file could not be closed
inline constexpr int kControlFile = 17;       // control-file text not readable or beyond its limits
inline constexpr int kWrite = 18;             // grid or stack file not written
inline constexpr int kRead = 19;              // file read error
inline constexpr int kFileOpen = 28;          // control file or its copy not opened
inline constexpr int kMemory = 81;            // checked_calloc failed
inline constexpr int kDiagnosticsFile = 320;  // no diagnostics file could be opened
}  // namespace error_code

}  // namespace tavrin
