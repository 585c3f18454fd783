/*
 * Holds a whole file in memory and converts values, words and line rests from one reading
 * position. The typed reads skip white space, convert at the position and, on success, move on
 * through Advance, which also keeps the end indicator. Open must succeed first, since without text
 * the reads report the end at once.
 */
#include "framework/control_file.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "framework/input_file.h"
#include "framework/text_numbers.h"

namespace tavrin {

namespace {

// The cast is needed because isspace is undefined for a negative char, which bytes above 127 can
// be.
bool IsWhiteSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool ControlFile::Open(const std::string& fileName) {
  // Closing first means that a failed Open leaves the object closed and empty, not holding the
  // previous file.
  Close();
  if (!IsRegularFile(fileName)) return false;  // a device such as /dev/zero never ends
  std::ifstream in(fileName, std::ios::in | std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  // Only the input stream is tested: an empty file makes the insertion set the failure bit of
  // content, yet it opens here as an empty text.
  if (in.bad()) return false;
  fileName_ = fileName;
  text_ = std::move(content).str();
  open_ = true;
  return true;
}

void ControlFile::Close() {
  fileName_.clear();
  // The swap gives the memory back, which clear() need not do.
  std::string().swap(text_);
  pos_ = 0;
  atEnd_ = false;
  open_ = false;
}

void ControlFile::Rewind() {
  pos_ = 0;
  atEnd_ = false;
}

// A word or number that stands last in the text is only known to be
// complete once the reader has looked past it, which sets the end indicator.
void ControlFile::Advance(std::size_t count) {
  pos_ += count;
  if (pos_ >= text_.size()) atEnd_ = true;
}

bool ControlFile::SkipWhiteSpace() {
  while (pos_ < text_.size() && IsWhiteSpace(text_[pos_])) ++pos_;
  if (pos_ < text_.size()) return true;
  atEnd_ = true;
  return false;
}

template <class T>
int ControlFile::ReadInteger(T& value) {
  if (!SkipWhiteSpace()) return -1;
  const char* begin = text_.data() + pos_;
  const char* end = text_.data() + text_.size();
  // from_chars takes a minus sign but no plus sign, so a plus is stepped over here.
  const char* digits = (*begin == '+') ? begin + 1 : begin;
  if (digits < end && *digits == '-' && digits != begin) return 0;  // "+-5" is no number
  T parsed{};
  const auto [stop, error] = std::from_chars(digits, end, parsed);
  // A number too large for T also ends here, with value untouched and the position at its first
  // character. "12.5" is no failure: it gives 12 and leaves ".5" for the next read.
  if (error != std::errc()) return 0;
  value = parsed;
  Advance(static_cast<std::size_t>(stop - begin));
  return 1;
}

template <class T>
int ControlFile::ReadReal(T& value) {
  if (!SkipWhiteSpace()) return -1;
  const char* begin = text_.data() + pos_;
  const char* end = text_.data() + text_.size();
  const char* p = begin;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  T parsed{};
  std::from_chars_result result{};
  // The hex format of from_chars does not take the 0x prefix, so it is cut off here, after the
  // sign: "-0x1A" gives -26.
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    result = text::FromCharsFinite(p + 2, end, parsed, std::chars_format::hex);
  } else if (p < end && *p != '-' && *p != '+') {
    result = text::FromCharsFinite(p, end, parsed);
  } else {
    return 0;
  }
  if (result.ec != std::errc()) return 0;
  value = negative ? -parsed : parsed;
  // Counted from begin, so that the sign and a 0x prefix are passed as well.
  Advance(static_cast<std::size_t>(result.ptr - begin));
  return 1;
}

int ControlFile::Read(int& value) { return ReadInteger(value); }
int ControlFile::Read(long& value) { return ReadInteger(value); }
int ControlFile::Read(long long& value) { return ReadInteger(value); }
int ControlFile::Read(double& value) { return ReadReal(value); }
int ControlFile::Read(float& value) { return ReadReal(value); }

int ControlFile::Read(std::string& word) {
  if (!SkipWhiteSpace()) return -1;
  std::size_t stop = pos_;
  while (stop < text_.size() && !IsWhiteSpace(text_[stop])) ++stop;
  word.assign(text_, pos_, stop - pos_);
  // The white space after the word stays unread. After the last word of a line, ReadRestOfLine
  // therefore returns just the line end.
  Advance(stop - pos_);
  return 1;
}

std::string ControlFile::ReadRestOfLine() {
  if (pos_ >= text_.size()) {
    atEnd_ = true;
    return {};
  }
  const std::size_t lineEnd = text_.find('\n', pos_);
  const std::size_t stop = lineEnd == std::string::npos ? text_.size() : lineEnd + 1;
  std::string rest = text_.substr(pos_, stop - pos_);
  // Advance is not used here: a last line that has its line end does not set the end indicator,
  // the next read does.
  pos_ = stop;
  if (lineEnd == std::string::npos) atEnd_ = true;
  return rest;
}

}  // namespace tavrin
