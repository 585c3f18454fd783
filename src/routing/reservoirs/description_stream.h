#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// A routing description read as a stream: every search and number starts
// at the current position and moves it on, as the routing model, its
// channels and their abstractions and reservoirs read one description in
// turn. Numbers and words skip blanks first; a word runs to the next blank.

namespace tavrin::routing {

inline bool IsDescriptionBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

class DescriptionStream {
 public:
  explicit DescriptionStream(std::string_view text) : text_(text) {}

  void Rewind() { pos_ = 0; }
  std::size_t Position() const { return pos_; }
  std::string_view Text() const { return text_; }
  // Whether the token occurs anywhere in the text.
  bool Contains(std::string_view token) const { return text_.find(token) != std::string_view::npos; }
  // Moves behind the next occurrence of the token; false when there is none.
  bool SkipPast(std::string_view token) {
    const std::size_t at = text_.find(token, pos_);
    if (at == std::string_view::npos) return false;
    pos_ = at + token.size();
    return true;
  }
  std::optional<int> Integer() { return Number<int>(); }
  std::optional<double> Real() { return Number<double>(); }
  // The number directly after the next "=".
  std::optional<double> ValueAfterEquals() {
    if (!SkipPast("=")) return std::nullopt;
    return Number<double>();
  }
  std::optional<std::string> WordAfterEquals() {
    if (!SkipPast("=")) return std::nullopt;
    return Word();
  }
  std::optional<std::string> Word() {
    SkipBlanks();
    std::size_t stop = pos_;
    while (stop < text_.size() && !IsDescriptionBlank(text_[stop])) ++stop;
    if (stop == pos_) return std::nullopt;
    std::string word(text_.substr(pos_, stop - pos_));
    pos_ = stop;
    return word;
  }
  // The text from here up to the first blank, "(" or "k".
  std::string_view MemberPart() {
    std::size_t stop = pos_;
    while (stop < text_.size() && !IsDescriptionBlank(text_[stop]) && text_[stop] != '(' && text_[stop] != 'k') ++stop;
    const std::string_view part = text_.substr(pos_, stop - pos_);
    pos_ = stop;
    return part;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && IsDescriptionBlank(text_[pos_])) ++pos_;
  }
  template <class T>
  std::optional<T> Number() {
    SkipBlanks();
    const char* begin = text_.data() + pos_;
    const char* end = text_.data() + text_.size();
    if (begin < end && *begin == '+') ++begin;
    T value{};
    const std::from_chars_result result = std::from_chars(begin, end, value);
    if (result.ec != std::errc{}) return std::nullopt;
    // "nan" and "inf" are no values of a description.
    if constexpr (std::is_floating_point_v<T>) {
      if (!std::isfinite(value)) return std::nullopt;
    }
    pos_ = static_cast<std::size_t>(result.ptr - text_.data());
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace tavrin::routing
