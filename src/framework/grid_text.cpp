/*
 * Prints a double with six digits, parses that text back, and reprints in the shortest form on a
 * mismatch.
 */
#include "framework/grid_text.h"

namespace tavrin {

std::string HeaderReal(double value) {
  std::string general;
  AppendGeneral(general, value);
  double back = 0.0;
  const std::from_chars_result parsed = std::from_chars(general.data(), general.data() + general.size(), back);
  // 1234567 prints as 1.23457e+06, reads back as 1234570 and falls through, as does NaN, which
  // never equals itself.
  if (parsed.ec == std::errc() && back == value) return general;
  char text[kMaxNumberText];
  const std::to_chars_result shortest = std::to_chars(text, text + sizeof text, value);
  return std::string(text, shortest.ptr);
}

}  // namespace tavrin
