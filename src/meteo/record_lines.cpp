/*
 * Fetches raw lines from a C stream and takes them apart from left to right. ReadRecordLine skips
 * blank lines on top of ReadTextLine, and a RecordScanner over the line then consumes its unread
 * rest with each successful read. Callers pass a fetched line to CheckLineLength before scanning,
 * because an overlong one is returned as if it were ordinary.
 */
#include "meteo/record_lines.h"

#include <charconv>
#include <cmath>

#include "framework/fatal_error.h"
#include "framework/input_file.h"
#include "framework/text_numbers.h"

namespace tavrin {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

// Drops a '+' that the C conversions accept but std::from_chars does not.
std::string_view WithoutPlusSign(std::string_view text) {
  // "+5" becomes "5", but "+-5" keeps its plus and so fails instead of being read as -5.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

}  // namespace

void RecordScanner::SkipSpace() {
  const std::size_t first = rest_.find_first_not_of(kWhiteSpace);
  rest_.remove_prefix(first == std::string_view::npos ? rest_.size() : first);
}

bool RecordScanner::ReadInteger(std::int64_t& value) {
  SkipSpace();
  const std::string_view text = WithoutPlusSign(rest_);
  std::int64_t parsed = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc()) return false;
  // The distance is measured from rest_, not text, so a dropped plus sign is consumed too. "12.5"
  // yields 12 and leaves ".5" for the next read.
  rest_.remove_prefix(static_cast<std::size_t>(stop - rest_.data()));
  value = parsed;
  return true;
}

bool RecordScanner::ReadReal(double& value) {
  SkipSpace();
  const std::string_view text = WithoutPlusSign(rest_);
  double parsed = 0.0;
  const auto [stop, error] = text::FromCharsFinite(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc()) return false;
  rest_.remove_prefix(static_cast<std::size_t>(stop - rest_.data()));
  value = parsed;
  return true;
}

bool RecordScanner::ReadWord(std::string_view& word) {
  SkipSpace();
  // The last word has no white space after it; the minimum turns npos into the remaining length.
  const std::size_t end = std::min(rest_.find_first_of(kWhiteSpace), rest_.size());
  if (end == 0) return false;
  word = rest_.substr(0, end);
  rest_.remove_prefix(end);
  return true;
}

bool RecordScanner::ReadDate(ModelDate& date) {
  ModelDate read;
  if (!ReadInteger(read.year) || !ReadInteger(read.month) || !ReadInteger(read.day) || !ReadInteger(read.hour)) {
    return false;
  }
  // Assigned only when all four numbers were read, so a failure leaves the caller's date
  // unchanged.
  date = read;
  return true;
}

bool ReadTextLine(std::FILE* file, std::string& line) {
  line.clear();
  char chunk[4096];
  bool readAny = false;
  // Longer lines arrive in pieces of up to 4095 characters, and a last line without a newline
  // still counts.
  while (!IsOverlongLine(line) && std::fgets(chunk, sizeof chunk, file) != nullptr) {
    readAny = true;
    std::string_view piece(chunk);
    if (!piece.empty() && piece.back() == '\n') {
      piece.remove_suffix(1);
      line.append(piece);
      return true;
    }
    line.append(piece);
  }
  return readAny;
}

bool IsOverlongLine(const std::string& line) { return line.size() > kMaxInputLineBytes; }

void CheckLineLength(DiagnosticLog* log, int code, std::string_view fileName, const std::string& line) {
  if (!IsOverlongLine(line)) return;
  FailWith(log, code, "FATAL: ", fileName, ": a line longer than ", kMaxInputLineBytes, " bytes (16 MiB)");
}

bool IsBlankLine(std::string_view line) { return line.find_first_not_of(kWhiteSpace) == std::string_view::npos; }

bool ReadRecordLine(std::FILE* file, std::string& line) {
  while (ReadTextLine(file, line)) {
    // The length is tested first so that an overlong line of spaces also reaches the caller.
    if (IsOverlongLine(line) || !IsBlankLine(line)) return true;
  }
  return false;
}

}  // namespace tavrin
