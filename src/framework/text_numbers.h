#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

// Numbers read from outside text the way the C conversions and formatted
// stream input read them, but checked, and a cursor that reads values one
// after the other: shared by the readers of tables, settings and station
// files.

namespace tavrin::text {

// White space as the C library classifies it, line ends included.
inline constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

// The one rule for a real read from outside: std::from_chars, and a number
// that is not finite ("nan", "inf") counts as out of range, as one too
// large for the type does, so that no reader takes it into a grid or a
// table. The value is left unchanged whenever the result is not a number.
template <class T>
requires std::is_floating_point_v<T> std::from_chars_result FromCharsFinite(
    const char* first, const char* last, T& value, std::chars_format format = std::chars_format::general) {
  T parsed{};
  std::from_chars_result result = std::from_chars(first, last, parsed, format);
  if (result.ec == std::errc() && !std::isfinite(parsed)) result.ec = std::errc::result_out_of_range;
  if (result.ec == std::errc()) value = parsed;
  return result;
}

// kOutOfRange: a number beyond the range of its type, or not finite.
enum class NumberStatus { kNumber, kNoNumber, kOutOfRange };

template <class T>
struct LeadingNumber {
  NumberStatus status = NumberStatus::kNoNumber;
  T value{};
  std::size_t length = 0;  // characters taken, white space before the number included
};

// The number at the start of the text after white space (a sign, digits,
// for reals also a fraction and exponent); text after it is not looked at.
// "inf" and "nan" are taken as one token but refused as out of range.
LeadingNumber<double> ParseLeadingReal(std::string_view text);
LeadingNumber<long long> ParseLeadingInteger(std::string_view text);

// True when the whole token is one number.
bool ParseWholeReal(std::string_view token, double& value);
bool ParseWholeInteger(std::string_view token, long long& value);

// Reads values one after the other as formatted stream input does: white
// space is skipped, a number ends at the first character that cannot
// continue it, a word at the next white space. A failed read consumes
// nothing and returns false.
class TextCursor {
 public:
  explicit TextCursor(std::string_view text) : text_(text) {}
  bool Read(int& value);
  bool Read(double& value);
  bool ReadWord(std::string& word);
  // The text not read yet.
  std::string_view Rest() const { return text_; }

 private:
  std::string_view text_;
};

}  // namespace tavrin::text
