#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "framework/text_numbers.h"

// Line-wise reading of a text held in memory (a section of the
// storage-content file, say): the readers of several modules' sections
// share it.

namespace tavrin::text {

// The lines of a text, one at a time, without their line ends.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  // False at the end of the text.
  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const std::size_t end = text_.find('\n', pos_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    line = text_.substr(pos_, stop - pos_);
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    return true;
  }
  // Whether Next would find no line.
  bool AtEnd() const { return pos_ >= text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The line without white space at either end.
inline std::string_view Trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = line.find_last_not_of(kWhiteSpace);
  return line.substr(first, last - first + 1);
}

// A line as a message shows it: "(nothing)" for an empty one.
inline std::string Shown(std::string_view line) {
  return line.empty() ? std::string("(nothing)") : std::string(line);
}

}  // namespace tavrin::text
