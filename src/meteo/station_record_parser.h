#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "meteo/station_file.h"

// Words and numbers of one station-file line. Words are separated by
// blanks and tabs; the CR of a CRLF line end and the other C white-space
// characters count as blanks too. A number is read from the front of its
// word as the C conversions read it ("520m" gives 520); a word that starts
// with no number (NA, n.a.) is no number.

namespace tavrin::station_text {

class WordCursor {
 public:
  explicit WordCursor(std::string_view line) : rest_(line) {}
  // The next word; false at the end of the line.
  bool Next(std::string_view& word);
  // Skips up to `count` words and returns how many there were.
  int Skip(int count);

 private:
  std::string_view rest_;
};

// The number at the front of the word; false when it starts with none or
// the number does not fit.
bool LeadingReal(std::string_view word, double& value);
bool LeadingInteger(std::string_view word, std::int64_t& value);

// The value of a station word: the number when it lies within -bound..bound,
// else (also for a word that is no number) the missing marker -bound - 1.
double StationValue(std::string_view word, double bound);

// Years 0 to 99 stand for 1900 to 1999.
constexpr std::int64_t FullYear(std::int64_t year) { return year >= 0 && year <= 99 ? year + 1900 : year; }

// Reads year, month, day and hour; false when the line has fewer than four
// words or one of them starts with no integer.
bool ReadDate(WordCursor& words, std::int64_t& year, std::int64_t& month, std::int64_t& day, std::int64_t& hour);

// Station values 1..values.size()-1 from the next words; stations beyond the
// end of the line are missing.
void ReadValues(WordCursor& words, double bound, std::span<double> values);

// A record line: the date, `extraColumns` skipped words, the values (into
// record.values, which holds n + 1 elements). False when the date is not
// complete; the record does not count then.
bool ParseRecord(std::string_view line, int extraColumns, double bound, StationFile::Record& record);

}  // namespace tavrin::station_text
