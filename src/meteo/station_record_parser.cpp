/*
 * Turns one line of text into a dated record by walking a cursor over its words. The date comes
 * first, then the extra columns, then the values, so the order of calls decides which column a
 * word belongs to. An unreadable date rejects the line, whereas an unreadable or absent value
 * becomes the missing marker.
 */
#include "meteo/station_record_parser.h"

#include "framework/text_numbers.h"

namespace tavrin::station_text {

namespace {

constexpr bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool WordCursor::Next(std::string_view& word) {
  std::size_t begin = 0;
  while (begin < rest_.size() && IsBlank(rest_[begin])) ++begin;
  std::size_t end = begin;
  while (end < rest_.size() && !IsBlank(rest_[end])) ++end;
  word = rest_.substr(begin, end - begin);
  // Blanks behind the word stay in rest_ and are dropped by the next call.
  rest_.remove_prefix(end);
  return !word.empty();
}

int WordCursor::Skip(int count) {
  std::string_view word;
  int skipped = 0;
  while (skipped < count && Next(word)) ++skipped;
  return skipped;
}

bool LeadingReal(std::string_view word, double& value) {
  const auto number = text::ParseLeadingReal(word);
  if (number.status != text::NumberStatus::kNumber) return false;
  value = number.value;
  return true;
}

bool LeadingInteger(std::string_view word, std::int64_t& value) {
  const auto number = text::ParseLeadingInteger(word);
  if (number.status != text::NumberStatus::kNumber) return false;
  value = static_cast<std::int64_t>(number.value);
  return true;
}

// With a bound of 9998, "12.5mm" gives 12.5, while "NA" and "10000" both give -9999.
double StationValue(std::string_view word, double bound) {
  double value = 0.0;
  // Written so that a NaN read from "nan" fails the range test as well.
  if (LeadingReal(word, value) && value >= -bound && value <= bound) return value;
  return -bound - 1.0;
}

// On failure the parts read before the bad word have already been overwritten.
bool ReadDate(WordCursor& words, std::int64_t& year, std::int64_t& month, std::int64_t& day, std::int64_t& hour) {
  std::int64_t* const parts[] = {&year, &month, &day, &hour};
  std::string_view word;
  for (std::int64_t* part : parts) {
    if (!words.Next(word) || !LeadingInteger(word, *part)) return false;
  }
  return true;
}

void ReadValues(WordCursor& words, double bound, std::span<double> values) {
  const double missing = -bound - 1.0;
  std::string_view word;
  for (std::size_t k = 1; k < values.size(); ++k) values[k] = words.Next(word) ? StationValue(word, bound) : missing;
}

bool ParseRecord(std::string_view line, int extraColumns, double bound, StationFile::Record& record) {
  WordCursor words(line);
  if (!ReadDate(words, record.year, record.month, record.day, record.hour)) return false;
  // The count returned is not needed: when the line ends here, ReadValues finds no word and marks
  // the stations missing.
  words.Skip(extraColumns);
  ReadValues(words, bound, record.values);
  return true;
}

}  // namespace tavrin::station_text
