#pragma once

#include <cstddef>

// Data that one thread writes at a high rate start on cache lines of their
// own, so that no other thread's data share a line with them. Data a loop
// will need soon can be asked for ahead, line by line.

namespace tavrin {

inline constexpr std::size_t kCacheLineBytes = 64;
inline constexpr std::size_t kDoublesPerCacheLine = kCacheLineBytes / sizeof(double);

// The count of doubles rounded up to whole cache lines.
constexpr std::size_t WholeCacheLinesOfDoubles(std::size_t doubles) {
  return (doubles + kDoublesPerCacheLine - 1) / kDoublesPerCacheLine * kDoublesPerCacheLine;
}

// Asks for the cache lines of bytes [begin, begin + bytes) ahead of their
// use. The empty statement keeps the compiler from dropping a loop that
// does nothing but prefetch.
inline void PrefetchLines(const void* begin, std::size_t bytes) {
  const char* line = static_cast<const char*>(begin);
  for (std::size_t offset = 0; offset < bytes; offset += kCacheLineBytes) {
    __builtin_prefetch(line + offset, 1);
    asm volatile("" : : "r"(line + offset));
  }
}

}  // namespace tavrin
