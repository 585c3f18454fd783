#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "framework/text_numbers.h"

// Text of grid and stack files: a scanner that reads words and reals the
// way the C stream functions do ("%s", "%lf": leading white space of any
// kind, CR included, is skipped; a number ends where its characters end),
// but with std::from_chars and without allocation; and the writers' number
// forms.

namespace tavrin {

class TextScanner {
 public:
  explicit TextScanner(std::string_view text) : pos_(text.data()), end_(text.data() + text.size()) {}

  // Reads one real; false at the end of the text, on a character that
  // starts no number, and on a number that is not finite ("nan", "inf").
  bool ReadReal(double& value) {
    SkipSpace();
    const char* start = pos_;
    if (start != end_ && *start == '+') {
      ++start;
      if (start == end_ || *start == '-' || *start == '+') return false;
    }
    const std::from_chars_result result = text::FromCharsFinite(start, end_, value);
    if (result.ec != std::errc()) return false;
    pos_ = result.ptr;
    return true;
  }

  // Bytes not yet read.
  std::size_t Remaining() const { return static_cast<std::size_t>(end_ - pos_); }

  // Reads one white-space-delimited word of at most maxLength characters;
  // false at the end of the text or for a longer word.
  bool ReadWord(std::string_view& word, std::size_t maxLength) {
    SkipSpace();
    const char* start = pos_;
    while (pos_ != end_ && !IsSpace(*pos_)) ++pos_;
    word = std::string_view(start, static_cast<std::size_t>(pos_ - start));
    return !word.empty() && word.size() <= maxLength;
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  void SkipSpace() {
    while (pos_ != end_ && IsSpace(*pos_)) ++pos_;
  }

  const char* pos_;
  const char* end_;
};

// Longest number text the writers produce.
inline constexpr std::size_t kMaxNumberText = 32;

// Appends the value as "%g" (and "%lg") prints it: six significant digits.
inline void AppendGeneral(std::string& out, double value) {
  char text[kMaxNumberText];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  out.append(text, result.ptr);
}

// A header real that reads back exactly: the "%g" form when it shows the
// value exactly, else the shortest form that does (3456789.5, not 3.45679e+06).
std::string HeaderReal(double value);

}  // namespace tavrin
