#include "framework/statistics_text.h"

#include <cstdarg>
#include <cstdio>

namespace tavrin {

namespace {
// From this number of decimals on, values are written in "%g" form.
constexpr int kGeneralFormatDecimals = 99;
}  // namespace

void AppendFormatted(std::string& text, const char* format, ...) {
  char local[256];
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(local, sizeof local, format, arguments);
  va_end(arguments);
  if (length < 0) {
    va_end(copy);
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof local) {
    text.append(local, static_cast<std::size_t>(length));
  } else {
    const std::size_t start = text.size();
    text.resize(start + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data() + start, static_cast<std::size_t>(length) + 1, format, copy);
    text.resize(start + static_cast<std::size_t>(length));
  }
  va_end(copy);
}

void AppendRowDate(std::string& text, std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  AppendFormatted(text, "%2ld\t%2ld\t%2ld\t%2ld", static_cast<long>(year), static_cast<long>(month),
                  static_cast<long>(day), static_cast<long>(hour));
}

void AppendRowValue(std::string& text, double value, int decimals) {
  if (decimals >= kGeneralFormatDecimals) {
    AppendFormatted(text, "\t%.6g", value);
  } else {
    AppendFormatted(text, "\t%.*f", decimals, value);
  }
}

}  // namespace tavrin
