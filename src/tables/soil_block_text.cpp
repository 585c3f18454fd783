/*
 * Finds keys in a block's text and converts value text to numbers. KeyValue locates the key
 * through FindWholeKey and returns a view into the caller's text, which must outlive it, while
 * SplitValue returns strings of its own. The parsers write their output only on success, so a
 * caller's default survives a bad number.
 */
#include "tables/soil_block_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <system_error>

#include "framework/string_helpers.h"
#include "framework/text_numbers.h"

namespace tavrin {

namespace {

// Without the cast, a negative char would be undefined behaviour in isalnum.
bool IsNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool IsWholeKeyAt(std::string_view text, std::size_t offset, std::size_t length) {
  const bool startsName = offset == 0 || !IsNameCharacter(text[offset - 1]);
  const std::size_t end = offset + length;
  const bool endsName = end >= text.size() || !IsNameCharacter(text[end]);
  return startsName && endsName;
}

// Strips one leading sign; from_chars takes only a minus, the C library
// both.
std::string_view SplitSign(std::string_view text, bool& negative) {
  negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  return text;
}

}  // namespace

std::optional<std::size_t> FindWholeKey(std::string_view text, std::string_view key, KeyOccurrence which) {
  // An empty key would match at every offset.
  if (key.empty()) return std::nullopt;
  std::optional<std::size_t> found;
  // Resuming one character on also tests overlapping matches; for Last, found is overwritten until
  // the text ends.
  for (std::size_t offset = text.find(key); offset != std::string_view::npos; offset = text.find(key, offset + 1)) {
    if (!IsWholeKeyAt(text, offset, key.size())) continue;
    found = offset;
    if (which == KeyOccurrence::First) break;
  }
  return found;
}

std::optional<std::string_view> KeyValue(std::string_view text, std::string_view key, KeyOccurrence which) {
  const std::optional<std::size_t> offset = FindWholeKey(text, key, which);
  if (!offset) return std::nullopt;
  const std::size_t equals = text.find('=', *offset);
  // The block's "}" also ends a last value written without ";".
  const std::size_t end = std::min({text.find(';', *offset), text.find('}', *offset), text.size()});
  // In "a; b = 2;" key a has end 1 but equals 5: that "=" belongs to b, and the length below would
  // wrap around.
  if (equals == std::string_view::npos || equals > end) return std::string_view();
  return text.substr(equals + 1, end - equals - 1);
}

std::vector<std::string> SplitValue(std::string_view value) {
  std::vector<std::string> pieces;
  Tokenize(value, kBlockListSeparators, pieces, false);
  return pieces;
}

bool ParseInteger(std::string_view text, int& value) {
  bool negative = false;
  const std::string_view digits = SplitSign(text, negative);
  // Refuses a second sign, as from_chars would itself accept the minus left in "+-5".
  if (digits.empty() || digits.front() == '-' || digits.front() == '+') return false;
  long long parsed = 0;
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  // Trailing characters, as in "12x", fail the whole number.
  if (error != std::errc() || stop != digits.data() + digits.size()) return false;
  if (negative) parsed = -parsed;
  // The wider type lets 2147483648 be negated to the smallest int before the range is checked.
  if (parsed < std::numeric_limits<int>::min() || parsed > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool ParseReal(std::string_view text, double& value) {
  bool negative = false;
  const std::string_view digits = SplitSign(text, negative);
  if (digits.empty() || digits.front() == '-' || digits.front() == '+') return false;
  double parsed = 0.0;
  const auto [stop, error] = text::FromCharsFinite(digits.data(), digits.data() + digits.size(), parsed);
  if (error != std::errc() || stop != digits.data() + digits.size()) return false;
  // Negating last turns "-0" into negative zero.
  value = negative ? -parsed : parsed;
  return true;
}

}  // namespace tavrin
