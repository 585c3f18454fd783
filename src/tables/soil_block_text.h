#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Keyed values in the text of a soil-table block: "key = value;" with line
// ends as ordinary white space. A key matches only as a whole key (not as
// the beginning or end of a longer name such as "ksat_topmodel").

namespace tavrin {

// Separators of the numbers in a value; the same for counting and reading.
inline constexpr std::string_view kBlockListSeparators = "\t ;,\r\n";

enum class KeyOccurrence { First, Last };

// Offset of the first or last whole-key occurrence, std::nullopt if none.
std::optional<std::size_t> FindWholeKey(std::string_view text, std::string_view key, KeyOccurrence which);

// The value text of the key's occurrence: from the first "=" after it to
// the first ";" after it (or the block's closing "}", or the end of the
// text). std::nullopt when the key is absent; a present key without "="
// before that end gives an empty value.
std::optional<std::string_view> KeyValue(std::string_view text, std::string_view key, KeyOccurrence which);

// The pieces of a value between the separators.
std::vector<std::string> SplitValue(std::string_view value);

// Whole-text number conversions (optional sign; reals in decimal or
// exponent form, "inf" and "nan" as the C library reads them).
bool ParseInteger(std::string_view text, int& value);
bool ParseReal(std::string_view text, double& value);

}  // namespace tavrin
