#pragma once

#include <bit>
#include <cstdint>

namespace tavrin {

// Whether two values are the same bits: what a kept result may be reused
// for, where == would take 0.0 for -0.0 and never a NaN for itself.
inline bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace tavrin
