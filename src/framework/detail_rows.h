#pragma once

#include <span>
#include <string>
#include <string_view>

#include "framework/model_date.h"

// Rows of the single-point detail and control-point files that modules
// keep in memory and append in bulk: year, month, day and hour ("%ld",
// tab-separated), then "\t%g" per value, one line per entry.

namespace tavrin {

void AppendDetailRow(std::string& text, const ModelDate& date, std::span<const double> values);

enum class AppendStatus { kWritten, kNotOpened, kNotWritten };

// Appends the text to the file (mode "a+") with SIGINT ignored meanwhile;
// kNotWritten when a write or the close failed.
AppendStatus AppendToFile(const std::string& fileName, std::string_view text);

}  // namespace tavrin
