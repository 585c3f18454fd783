#pragma once

#include <cstdint>
#include <string>

// Text pieces of the statistics files; the numbers look exactly as the
// printf formats of the file format write them.

namespace tavrin {

// Appends the formatted text (any length).
void AppendFormatted(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "%2ld\t%2ld\t%2ld\t%2ld": the date at the start of a data row.
void AppendRowDate(std::string& text, std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);

// "\t%.*f" with the decimals, or "\t%.6g" from 99 decimals on.
void AppendRowValue(std::string& text, double value, int decimals);

}  // namespace tavrin
