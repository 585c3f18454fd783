#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/control_file.h"

// Text handling shared by the readers of the land-use and multilayer
// tables: keyed values inside a block ("key = value;"), numbers read the way
// the C conversions and formatted stream input read them (but checked), and
// lines and brace blocks taken from the control file.

namespace tavrin::table_text {

// White space as the C library classifies it, line ends included.
inline constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

// Value text of a key: the key is found by a plain, case-sensitive search
// (its first occurrence); the value runs from the first "=" after it to the
// first ";" after it, or to the end of the text when no ";" follows or the
// ";" comes before the "=". Empty when no "=" follows. None when the key is
// absent.
std::optional<std::string_view> FindKeyValue(std::string_view text, std::string_view key);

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

// The next line of the file with its line end; none at the end of the file.
std::optional<std::string> ReadLine(ControlFile& file);

// Appends the following lines (with their line ends) to the text until it
// contains "}"; false when the file ends first.
bool CollectBlock(ControlFile& file, std::string& text);

}  // namespace tavrin::table_text
