/*
 * Turns the text of a superposition section into records: the count line into a number and a
 * block's text into a SuperpositionBlock. A block is cut at its braces and its body split into key
 * and value views, which a reader takes in order, since regions and weights belong to the input
 * grid named last before them. Single items are checked as they arrive, missing keys after the
 * last one. A failure ends the run, so a returned record has its required keys, while its lists
 * are not yet compared with the region table.
 */
#include "meteo/superposition_blocks.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "framework/fatal_error.h"
#include "framework/string_helpers.h"
#include "framework/text_numbers.h"

namespace tavrin {

namespace {

constexpr std::string_view kNumberOfEntities = "NumberOfEntities";
constexpr std::string_view kInputGrid = "entityinputgrid";
constexpr std::string_view kRegions = "regions";
constexpr std::string_view kWeights = "weights";
constexpr std::string_view kOutputGrid = "outputgrid";
constexpr std::string_view kWriteCode = "writecode";
constexpr std::string_view kOutputTable = "outputtable";
constexpr std::string_view kStatCode = "statcode";

constexpr std::string_view kBlanks = " \t\r\n";
constexpr std::string_view kListSeparators = " \t\r\n,;";

// The underscore counts as part of a word, so the key inside a longer name such as
// "my_NumberOfEntities" is not taken for the key itself.
bool IsKeyCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::string_view FirstWord(std::string_view text) {
  const std::string_view trimmed = Trimmed(text);
  return trimmed.substr(0, trimmed.find_first_of(kBlanks));
}

// Free text may stand before a key in the same item: "see note regions" gives "regions". Blank
// text gives an empty word, which matches no key.
std::string_view LastWord(std::string_view text) {
  const std::string_view trimmed = Trimmed(text);
  const std::size_t blank = trimmed.find_last_of(kBlanks);
  return blank == std::string_view::npos ? trimmed : trimmed.substr(blank + 1);
}

// The whole text must be the number.
template <class T>
std::optional<T> WholeNumber(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  std::from_chars_result read{};
  if constexpr (std::is_floating_point_v<T>) {
    read = text::FromCharsFinite(text.data(), end, value);
  } else {
    read = std::from_chars(text.data(), end, value);
  }
  const auto [stop, error] = read;
  // The conversion stops at the first character it cannot use, so success alone is not enough: as
  // an int, "12a" reads 12 and stops at the letter, and "1.5" stops at the point. Both give
  // nullopt.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<double> FiniteReal(std::string_view text) { return WholeNumber<double>(text); }

// Offset of the key where it stands as a whole word, npos when it does not.
std::size_t FindWholeKey(std::string_view text, std::string_view key) {
  // A hit inside a longer word does not end the search; it goes on one character later, so a whole
  // key further along the line is still found.
  for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    const std::size_t after = at + key.size();
    const bool startsWord = at == 0 || !IsKeyCharacter(text[at - 1]);
    const bool endsWord = after == text.size() || !IsKeyCharacter(text[after]);
    if (startsWord && endsWord) return at;
  }
  return std::string_view::npos;
}

// One "key = value" item of a block body.
struct Item {
  std::string_view key;
  std::string_view value;  // trimmed
};

// The items of the body, split at ";". Text without "=" is free text.
std::vector<Item> ItemsOf(std::string_view body) {
  std::vector<Item> items;
  std::size_t start = 0;
  while (start < body.size()) {
    // A last item without ";" runs to the end of the body. start then moves past the size and the
    // loop ends.
    const std::size_t stop = std::min(body.find(';', start), body.size());
    const std::string_view piece = body.substr(start, stop - start);
    const std::size_t equals = piece.find('=');
    // The first "=" parts key and value, so "a = b = c" has the key a and the value "b = c". The
    // views point into the body's characters, which must outlive the items.
    if (equals != std::string_view::npos) {
      items.push_back(Item{LastWord(piece.substr(0, equals)), Trimmed(piece.substr(equals + 1))});
    }
    start = stop + 1;
  }
  return items;
}

// Reads the items of one block into its record, with the checks of every
// single item; the completeness checks follow once the body is read.
class BlockReader {
 public:
  // Keeps a reference to the block and a view of the module name; both must outlive the reader.
  BlockReader(DiagnosticLog* log, std::string_view moduleName, SuperpositionBlock& block)
      : log_(log), moduleName_(moduleName), block_(block) {}

  // Keys are compared exactly, upper and lower case being distinct. A key that matches nothing is
  // passed over, so a misspelled required key shows up only in CheckComplete, as missing.
  void Take(const Item& item) {
    if (item.key == kInputGrid) {
      // This key may be repeated, as each one opens a new input. The regions and weights that
      // follow, in either order, go to this input until the next grid key.
      block_.inputs.push_back(SuperpositionInputText{std::string(Word(item)), {}, {}, false, false});
    } else if (item.key == kRegions) {
      SuperpositionInputText& input = CurrentInput(item.key);
      // The flag is set before the list is read, so a second list is refused and cannot replace
      // the first.
      MarkGiven(input.hasRegions, item.key, &input);
      input.regionCodes = RegionCodes(item.value, input);
    } else if (item.key == kWeights) {
      SuperpositionInputText& input = CurrentInput(item.key);
      MarkGiven(input.hasWeights, item.key, &input);
      input.weights = Weights(item.value, input);
    } else if (item.key == kOutputGrid) {
      MarkGiven(hasOutputGrid_, item.key, nullptr);
      block_.outputGrid = Word(item);
    } else if (item.key == kWriteCode) {
      MarkGiven(hasWriteCode_, item.key, nullptr);
      block_.writeCode = Integer(item);
    } else if (item.key == kOutputTable) {
      MarkGiven(hasOutputTable_, item.key, nullptr);
      block_.outputTable = Word(item);
    } else if (item.key == kStatCode) {
      MarkGiven(hasStatCode_, item.key, nullptr);
      block_.statCode = Integer(item);
    }
  }

  // Stops at the first gap, looking at the inputs before the output keys. A block without inputs
  // passes here; the instance refuses it later, because its weight sums are 0 and not 1.
  void CheckComplete() const {
    for (const SuperpositionInputText& input : block_.inputs) {
      if (!input.hasRegions) MissingKey(kRegions, &input);
      if (!input.hasWeights) MissingKey(kWeights, &input);
    }
    if (!hasOutputGrid_) MissingKey(kOutputGrid, nullptr);
    if (!hasWriteCode_) MissingKey(kWriteCode, nullptr);
    if (!hasOutputTable_) MissingKey(kOutputTable, nullptr);
    if (!hasStatCode_) MissingKey(kStatCode, nullptr);
  }

 private:
  // Only the first word of the value counts, so a grid or file name ends at its first blank:
  // "a.grd old" gives "a.grd".
  std::string Word(const Item& item) const {
    const std::string_view word = FirstWord(item.value);
    if (word.empty()) {
      FailWith(log_, superposition_error::kSection, "FATAL: error in section [", moduleName_, "] entity: ", block_.name,
               ": key \"", item.key, "\" has no value");
    }
    return std::string(word);
  }

  // Unlike in Word, the whole value must convert: "1 2" is refused, not read as 1.
  int Integer(const Item& item) const {
    const std::optional<int> value = WholeNumber<int>(item.value);
    if (!value) {
      FailWith(log_, superposition_error::kSection, "FATAL: error in section [", moduleName_, "] entity: ", block_.name,
               ": the value of \"", item.key, "\" is not a whole number: ", item.value);
    }
    return *value;
  }

  // The reference points into the vector of inputs and holds only until the next input is added;
  // Take uses it within a single item.
  SuperpositionInputText& CurrentInput(std::string_view key) const {
    if (block_.inputs.empty()) {
      FailWith(log_, superposition_error::kSection, "FATAL: error in section [", moduleName_, "] entity: ", block_.name,
               ": key \"", key, "\" stands before the first \"entityinputgrid\"");
    }
    return block_.inputs.back();
  }

  // A separate flag records that a key was given, because a written code of 0 equals the field's
  // default. The input is passed only to name its grid in the message.
  void MarkGiven(bool& given, std::string_view key, const SuperpositionInputText* input) const {
    if (!given) {
      given = true;
      return;
    }
    if (input != nullptr) {
      FailWith(log_, superposition_error::kSection, "FATAL: error in section [", moduleName_, "] entity: ", block_.name,
               ", inputgrid ", input->gridName, ": key \"", key, "\" is given twice");
    }
    FailWith(log_, superposition_error::kSection, "FATAL: error in section [", moduleName_, "] entity: ", block_.name,
             ": key \"", key, "\" is given twice");
  }

  [[noreturn]] void MissingKey(std::string_view key, const SuperpositionInputText* input) const {
    if (input != nullptr) {
      FailWith(log_, superposition_error::kSection, "FATAL: error in section [", moduleName_, "] entity: ", block_.name,
               ", inputgrid ", input->gridName, ": key \"", key, "\" is missing");
    }
    FailWith(log_, superposition_error::kSection, "FATAL: error in section [", moduleName_, "] entity: ", block_.name,
             ": key \"", key, "\" is missing");
  }

  // Here a token only has to be an int. Count and order of the codes are checked by the instance,
  // which has the region table.
  std::vector<int> RegionCodes(std::string_view value, const SuperpositionInputText& input) const {
    return ListOf<int>(value, WholeNumber<int>, [&](const std::string& token) {
      FailWith(log_, superposition_error::kRegions, "FATAL: \nerror reading regions in ", moduleName_,
               " entity: ", block_.name, ", inputgrid ", input.gridName, "\nthe region code ", token,
               " is not a whole number\n");
    });
  }

  // Count and sum of the weights are left to the instance as well; negative weights and weights
  // above 1 pass.
  std::vector<double> Weights(std::string_view value, const SuperpositionInputText& input) const {
    return ListOf<double>(value, FiniteReal, [&](const std::string& token) {
      FailWith(log_, superposition_error::kWeights, "FATAL: \nerror reading weights for regions in ", moduleName_,
               " entity: ", block_.name, ", inputgrid ", input.gridName, "\nthe weight ", token, " is not a number\n");
    });
  }

  // The tokens of the list converted; fail ends the run with a token that
  // does not convert.
  template <class T, class Convert, class Fail>
  static std::vector<T> ListOf(std::string_view value, Convert convert, Fail fail) {
    std::vector<std::string> tokens;
    Tokenize(value, kListSeparators, tokens, false);
    std::vector<T> values;
    for (const std::string& token : tokens) {
      const std::optional<T> converted = convert(token);
      // fail must not return, since the next line reads the converted value without another check.
      if (!converted) fail(token);
      values.push_back(*converted);
    }
    return values;
  }

  DiagnosticLog* log_;
  std::string_view moduleName_;
  SuperpositionBlock& block_;
  bool hasOutputGrid_ = false;
  bool hasWriteCode_ = false;
  bool hasOutputTable_ = false;
  bool hasStatCode_ = false;
};

}  // namespace

int ReadNumberOfEntities(DiagnosticLog* log, std::string_view moduleName, std::string_view line) {
  const std::size_t key = FindWholeKey(line, kNumberOfEntities);
  if (key == std::string_view::npos) {
    FailWith(log, superposition_error::kSection, "FATAL: could not read \"NumberOfEntities\" keyword in section [",
             moduleName, "]\n\n");
  }
  const std::string_view rest = line.substr(key + kNumberOfEntities.size());
  const std::size_t equals = rest.find('=');
  // Searched from the "=" on, so an earlier ";" is not taken and the length below cannot drop
  // under 0. For " = 3;" the "=" is at 1 and the ";" at 4, which leaves the 2 characters " 3" and
  // the count 3.
  const std::size_t semicolon = rest.find(';', equals == std::string_view::npos ? 0 : equals);
  std::optional<int> count;
  if (equals != std::string_view::npos && semicolon != std::string_view::npos &&
      Trimmed(rest.substr(0, equals)).empty()) {
    count = WholeNumber<int>(Trimmed(rest.substr(equals + 1, semicolon - equals - 1)));
  }
  // A missing "=" or ";", other text between the key and "=", a value that is no int and a
  // negative one all end here. A count of 0 is allowed.
  if (!count || *count < 0) {
    FailWith(log, superposition_error::kSection, "FATAL: error in section [", moduleName,
             "]: \"NumberOfEntities = <n>;\" needs a whole number of 0 or more, not: ", Trimmed(line));
  }
  return *count;
}

SuperpositionBlock ParseSuperpositionBlock(DiagnosticLog* log, std::string_view moduleName, std::string_view text) {
  const std::size_t open = text.find('{');
  // The first "}" behind the "{" ends the block, so blocks cannot nest and text after it is
  // ignored.
  const std::size_t close = open == std::string_view::npos ? std::string_view::npos : text.find('}', open);
  if (close == std::string_view::npos) {
    FailWith(log, superposition_error::kSection, "FATAL: error in section [", moduleName,
             "]: a block is a name, \"{\", its keys and \"}\", not: ", Trimmed(text));
  }
  SuperpositionBlock block;
  // Further words between the name and the "{" are ignored.
  block.name = FirstWord(text.substr(0, open));
  if (block.name.empty()) {
    FailWith(log, superposition_error::kSection, "FATAL: error in section [", moduleName,
             "]: a block has no name before \"{\": ", Trimmed(text));
  }
  BlockReader reader(log, moduleName, block);
  // Takes what lies strictly between the braces: with "{" at 5 and "}" at 14 the body is the 8
  // characters from 6 to 13.
  for (const Item& item : ItemsOf(text.substr(open + 1, close - open - 1))) reader.Take(item);
  // Has to wait for the last item, because the output keys may stand anywhere in the body.
  reader.CheckComplete();
  return block;
}

}  // namespace tavrin
