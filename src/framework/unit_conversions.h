#pragma once

// Named unit conversions: the modules convert at their edges through these
// instead of writing the factors into their formulas.

namespace tavrin {

inline constexpr double kMmPerM = 1000.0;          // millimetres per metre
inline constexpr double kMinutesPerHour = 60.0;    // minutes per hour
inline constexpr double kSecondsPerMinute = 60.0;  // seconds per minute

}  // namespace tavrin
