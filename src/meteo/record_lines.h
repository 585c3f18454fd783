#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "framework/diagnostic_log.h"
#include "framework/model_date.h"

// Line-wise reading of the dated text records of regression files and grid
// lists: lines of any length, and the words and numbers of a record read the
// way the C stream conversions read them ("%ld", "%lf", "%s": leading white
// space skipped, a number ends where its characters end), every conversion
// checked.

namespace tavrin {

class RecordScanner {
 public:
  explicit RecordScanner(std::string_view text) : rest_(text) {}

  // One integer ("%ld"); false when no integer starts here.
  bool ReadInteger(std::int64_t& value);
  // One finite real ("%lf"); false when no number starts here.
  bool ReadReal(double& value);
  // One white-space-delimited word ("%s"); false at the end of the text.
  bool ReadWord(std::string_view& word);
  // Year, month, day and hour, in that order.
  bool ReadDate(ModelDate& date);

 private:
  void SkipSpace();

  std::string_view rest_;
};

// Reads the next line without its newline; false at the end of the file
// when nothing was read. A line longer than kMaxInputLineBytes is cut just
// beyond the bound, which IsOverlongLine tells.
bool ReadTextLine(std::FILE* file, std::string& line);

// True for a line that ReadTextLine cut: no data line is that long.
bool IsOverlongLine(const std::string& line);

// Ends the run with the reader's code when the line is overlong.
void CheckLineLength(DiagnosticLog* log, int code, std::string_view fileName, const std::string& line);

// True when the line holds only white space.
bool IsBlankLine(std::string_view line);

// Reads the next line that is not blank; false at the end of the file.
bool ReadRecordLine(std::FILE* file, std::string& line);

// The date of a record that ends the data: year, month and day all 0.
constexpr bool IsEndRecordDate(const ModelDate& date) { return date.year == 0 && date.month == 0 && date.day == 0; }

constexpr bool SameDate(const ModelDate& a, const ModelDate& b) {
  return a.day == b.day && a.month == b.month && a.year == b.year && a.hour == b.hour;
}

// A start-date search shows its progress as one dot per month of data.
constexpr bool StartsMonthOfData(const ModelDate& date) { return (date.hour == 0 || date.hour > 23) && date.day == 1; }

}  // namespace tavrin
