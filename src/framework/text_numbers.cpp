
/*
 * Parses numbers and words from text without throwing, reporting failure through a status or a
 * false return. The two leading-number parsers do the work: they step over white space and a sign,
 * read the magnitude with from_chars and record how many characters they took. The whole-token
 * functions compare that length with the token, and TextCursor uses it to move forward. Output
 * arguments change only on success.
 */
#include <charconv>
#include <limits>
#include <system_error>

#include "framework/text_numbers.h"

namespace tavrin::text {

namespace {

std::size_t SkipWhiteSpace(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  return first == std::string_view::npos ? text.size() : first;
}

// The start of the digits after white space and one optional sign, which
// from_chars does not take itself.
struct SignedStart {
  const char* digits;
  bool negative;
};

// A sign at the very end of the text yields digits equal to the end, so callers must cope with an
// empty range.
SignedStart SkipSign(std::string_view text) {
  const char* p = text.data() + SkipWhiteSpace(text);
  const char* const end = text.data() + text.size();
  if (p < end && (*p == '+' || *p == '-')) return {p + 1, *p == '-'};
  return {p, false};
}

}  // namespace

LeadingNumber<double> ParseLeadingReal(std::string_view text) {
  LeadingNumber<double> result;
  const auto [p, negative] = SkipSign(text);
  const char* const end = text.data() + text.size();
  if (p == end || *p == '+' || *p == '-') return result;  // from_chars would take a second sign
  double magnitude = 0.0;
  const auto [stop, error] = FromCharsFinite(p, end, magnitude);
  if (error == std::errc::invalid_argument) return result;
  // Counted from the start of the text, so white space and sign are included: "  -2.5x" gives 6.
  // It is also set for a number out of range.
  result.length = static_cast<std::size_t>(stop - text.data());
  if (error == std::errc::result_out_of_range) {
    result.status = NumberStatus::kOutOfRange;
    return result;
  }
  result.status = NumberStatus::kNumber;
  result.value = negative ? -magnitude : magnitude;
  return result;
}

LeadingNumber<long long> ParseLeadingInteger(std::string_view text) {
  LeadingNumber<long long> result;
  const auto [p, negative] = SkipSign(text);
  const char* const end = text.data() + text.size();
  // The magnitude is read unsigned (which takes no sign) so that the most
  // negative value fits.
  unsigned long long magnitude = 0;
  const auto [stop, error] = std::from_chars(p, end, magnitude);
  if (error == std::errc::invalid_argument) return result;
  result.length = static_cast<std::size_t>(stop - text.data());
  constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  // The negative side reaches one further: 9223372036854775808 is accepted only with a minus sign.
  if (error == std::errc::result_out_of_range || magnitude > kMax + (negative ? 1ULL : 0ULL)) {
    result.status = NumberStatus::kOutOfRange;
    return result;
  }
  result.status = NumberStatus::kNumber;
  // Negated while still unsigned, where wrapping is defined; negating the signed value would
  // overflow for the smallest long long.
  result.value = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
  return result;
}

bool ParseWholeReal(std::string_view token, double& value) {
  const LeadingNumber<double> number = ParseLeadingReal(token);
  // White space before the number counts towards the length and is accepted, while anything behind
  // it fails: " 12" passes, "12 " does not.
  if (number.status != NumberStatus::kNumber || number.length != token.size()) return false;
  value = number.value;
  return true;
}

bool ParseWholeInteger(std::string_view token, long long& value) {
  const LeadingNumber<long long> number = ParseLeadingInteger(token);
  if (number.status != NumberStatus::kNumber || number.length != token.size()) return false;
  value = number.value;
  return true;
}

// Stops at the first character that cannot belong to an integer: "12.5" yields 12 and leaves ".5"
// for the next read.
bool TextCursor::Read(int& value) {
  const LeadingNumber<long long> number = ParseLeadingInteger(text_);
  if (number.status != NumberStatus::kNumber || number.value < std::numeric_limits<int>::min() ||
      number.value > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(number.value);
  text_.remove_prefix(number.length);
  return true;
}

bool TextCursor::Read(double& value) {
  const LeadingNumber<double> number = ParseLeadingReal(text_);
  if (number.status != NumberStatus::kNumber) return false;
  value = number.value;
  text_.remove_prefix(number.length);
  return true;
}

bool TextCursor::ReadWord(std::string& word) {
  const std::size_t begin = SkipWhiteSpace(text_);
  if (begin == text_.size()) return false;
  std::size_t end = text_.find_first_of(kWhiteSpace, begin);
  if (end == std::string_view::npos) end = text_.size();
  word.assign(text_.substr(begin, end - begin));
  // The white space behind the word stays in the text; the next read skips it.
  text_.remove_prefix(end);
  return true;
}

}  // namespace tavrin::text
