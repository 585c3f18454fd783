#pragma once

#include <string>
#include <string_view>

// Names of the grids derived at initialisation: the source file's name up
// to its last '.', followed by a suffix that begins with '$'.

namespace tavrin {

// The name up to its last '.' followed by suffix; the whole name followed
// by suffixWithoutDot when it contains no '.'.
inline std::string DerivedFileName(std::string_view fileName, std::string_view suffix,
                                   std::string_view suffixWithoutDot) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return std::string(fileName) + std::string(suffixWithoutDot);
  return std::string(fileName.substr(0, dot)) + std::string(suffix);
}

inline std::string DerivedFileName(std::string_view fileName, std::string_view suffix) {
  return DerivedFileName(fileName, suffix, suffix);
}

}  // namespace tavrin
