#pragma once

// Error codes of the grid registry and of the grid and stack files.

namespace tavrin::error_code {
inline constexpr int kModelLogOpen = 5;        // model log not opened for the nodata report
inline constexpr int kNoFreeGrid = 12;         // no free record in the grid registry
inline constexpr int kGridOpen = 21;           // grid or stack file not opened for reading
inline constexpr int kGridRead = 22;           // unknown format, header or data not readable
inline constexpr int kGridClose = 23;          // a grid or stack file read could not be closed
inline constexpr int kGridGeometry = 24;       // file geometry differs from the model's
inline constexpr int kHoleTooBig = 25;         // no value within ten rings of a hole
inline constexpr int kGridCreate = 26;         // output grid or stack file not created
inline constexpr int kGridWriteClose = 27;     // a written grid or stack file could not be closed
inline constexpr int kGridNotRegistered = 33;  // a grid needed by a module is not in the registry
}  // namespace tavrin::error_code
