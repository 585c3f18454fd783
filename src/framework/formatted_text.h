#pragma once

#include <cstdio>
#include <string>

namespace tavrin {

// The text that std::printf would print for the format and values (the
// formats of the files are fixed "%g", "%lf" ... texts).
template <class... Values>
std::string Formatted(const char* format, Values... values) {
  const int size = std::snprintf(nullptr, 0, format, values...);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

}  // namespace tavrin
