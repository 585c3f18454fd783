#pragma once

#include <string>

namespace tavrin::test {

// How often the pattern stands in the text (overlapping places counted).
inline int Count(const std::string& text, const std::string& pattern) {
  int n = 0;
  for (std::size_t p = text.find(pattern); p != std::string::npos; p = text.find(pattern, p + 1)) ++n;
  return n;
}

}  // namespace tavrin::test
