#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Numbers read from outside text the way the C conversions and formatted
// stream input read them, but checked, and a cursor that reads values one
// after the other: shared by the readers of tables, settings and station
// files.

namespace tavrin::text {

// White space as the C library classifies it, line ends included.
inline constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

enum class NumberStatus { kNumber, kNoNumber, kOutOfRange };

template <class T>
struct LeadingNumber {
  NumberStatus status = NumberStatus::kNoNumber;
  T value{};
  std::size_t length = 0;  // characters taken, white space before the number included
};

// The number at the start of the text after white space (a sign, digits,
// for reals also a fraction, exponent, "inf" or "nan"); text after it is
// not looked at.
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
