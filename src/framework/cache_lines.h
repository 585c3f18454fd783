#pragma once

#include <cstddef>

// Data that one thread writes at a high rate start on cache lines of their
// own, so that no other thread's data share a line with them.

namespace tavrin {

inline constexpr std::size_t kCacheLineBytes = 64;
inline constexpr std::size_t kDoublesPerCacheLine = kCacheLineBytes / sizeof(double);

// The count of doubles rounded up to whole cache lines.
constexpr std::size_t WholeCacheLinesOfDoubles(std::size_t doubles) {
  return (doubles + kDoublesPerCacheLine - 1) / kDoublesPerCacheLine * kDoublesPerCacheLine;
}

}  // namespace tavrin
