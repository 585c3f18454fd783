/*
 * Finds "key = value;" entries in a text and converts their values, throwing
 * SpecialOutputSyntaxError for what cannot be read. Single values go through ValueOfFirst and
 * FirstWord, lists through ListPieces; both ways get the raw value from ValueAt. The views these
 * helpers return point into the caller's text, which must outlive them, while the public functions
 * return values of their own.
 */
#include "framework/point_output_parsers.h"

#include <charconv>
#include <cstddef>

#include "framework/grid_text.h"
#include "framework/string_helpers.h"

namespace tavrin {

namespace {

constexpr std::string_view kListDelimiters = "\t ;,\r\n";
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

// Takes what lies between the next "=" and the next ";", or the end of the text when no ";"
// follows. In "ID = tempgrid; Symbol = T;" the "=" is at 3 and the ";" at 13, which gives the 9
// characters " tempgrid".
std::string_view ValueAt(std::string_view text, std::size_t keyPosition, std::string_view key) {
  const std::size_t equals = text.find('=', keyPosition);
  if (equals == std::string_view::npos) {
    throw SpecialOutputSyntaxError("no \"=\" behind the key " + std::string(key));
  }
  const std::size_t end = text.find(';', equals + 1);
  return text.substr(equals + 1, end == std::string_view::npos ? std::string_view::npos : end - equals - 1);
}

std::string_view ValueOfFirst(std::string_view text, std::string_view key) {
  // The key is searched as plain text without regard to word borders, so its letters must not
  // occur earlier in the text.
  const std::size_t position = text.find(key);
  if (position == std::string_view::npos) throw SpecialOutputSyntaxError("key " + std::string(key) + " not found");
  return ValueAt(text, position, key);
}

std::string_view FirstWord(std::string_view value) {
  const std::size_t start = value.find_first_not_of(kWhiteSpace);
  if (start == std::string_view::npos) return {};
  const std::size_t end = value.find_first_of(kWhiteSpace, start);
  return value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

[[noreturn]] void NotANumber(std::string_view key, std::string_view piece) {
  throw SpecialOutputSyntaxError(std::string(key) + " = " + std::string(piece) + ": not a number");
}

int IntOf(std::string_view key, std::string_view piece) {
  std::string_view digits = piece;
  // std::from_chars accepts a minus sign but no plus sign, so "+12" is read as 12 only after this.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  int value = 0;
  const std::from_chars_result result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole piece must be used up: "12.5" stops at the point and fails, as does a number beyond
  // the range of int.
  if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
    NotANumber(key, piece);
  }
  return value;
}

double RealOf(std::string_view key, std::string_view piece) {
  TextScanner scanner(piece);
  double value = 0.0;
  if (!scanner.ReadReal(value) || scanner.Remaining() != 0) NotANumber(key, piece);
  return value;
}

std::vector<std::string> ListPieces(std::string_view text, std::string_view key) {
  std::vector<std::string> pieces;
  // The last occurrence of the key counts here, while ValueOfFirst takes the first. A missing key
  // gives an empty list, so checking the counts is left to the caller.
  const std::size_t position = text.rfind(key);
  if (position == std::string_view::npos) return pieces;
  Tokenize(ValueAt(text, position, key), kListDelimiters, pieces, false);
  return pieces;
}

}  // namespace

int ParseIntValue(std::string_view text, std::string_view key) {
  // An empty value needs no test of its own, since IntOf rejects it.
  return IntOf(key, FirstWord(ValueOfFirst(text, key)));
}

std::string ParseWordValue(std::string_view text, std::string_view key) {
  const std::string_view word = FirstWord(ValueOfFirst(text, key));
  if (word.empty()) throw SpecialOutputSyntaxError("no value for the key " + std::string(key));
  return std::string(word);
}

std::vector<double> ParseRealList(std::string_view text, std::string_view key) {
  std::vector<double> values;
  for (const std::string& piece : ListPieces(text, key)) values.push_back(RealOf(key, piece));
  return values;
}

std::vector<int> ParseIntList(std::string_view text, std::string_view key) {
  std::vector<int> values;
  for (const std::string& piece : ListPieces(text, key)) values.push_back(IntOf(key, piece));
  return values;
}

std::string ExtractBraceBlock(std::string& text) {
  const std::size_t open = text.find('{');
  const std::size_t close = open == std::string::npos ? std::string::npos : text.find('}', open);
  // Without a "{" the search for "}" is skipped and close is npos too, so one test covers both. It
  // comes before text is changed.
  if (close == std::string::npos) throw SpecialOutputSyntaxError("a block without its \"{\" and \"}\"");
  std::string block = text.substr(open + 1, close - open);
  text.erase(0, text.find('}') + 1);
  return block;
}

}  // namespace tavrin
