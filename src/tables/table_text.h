#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/control_file.h"
#include "framework/text_numbers.h"

// Text handling of the land-use and multilayer tables: keyed values inside a
// block ("key = value;"), and lines and brace blocks taken from the control
// file.

namespace tavrin::table_text {

// Value text of a key: the key is found by a plain, case-sensitive search
// (its first occurrence); the value runs from the first "=" after it to the
// first ";" after it, or to the end of the text when no ";" follows or the
// ";" comes before the "=". Empty when no "=" follows. None when the key is
// absent.
std::optional<std::string_view> FindKeyValue(std::string_view text, std::string_view key);

// The next line of the file with its line end; none at the end of the file.
std::optional<std::string> ReadLine(ControlFile& file);

// Appends the following lines (with their line ends) to the text until it
// contains "}"; false when the file ends first.
bool CollectBlock(ControlFile& file, std::string& text);

}  // namespace tavrin::table_text
