/*
 * Formats rows of model results into a string and writes such collected text to a file in one go.
 * The two functions share no state: the caller owns the text, and clears it after a write if the
 * rows must not be appended twice.
 */
#include "framework/detail_rows.h"

#include <cinttypes>
#include <cstdio>

#include "framework/file_handle.h"
#include "framework/run_signals.h"

namespace tavrin {

void AppendDetailRow(std::string& text, const ModelDate& date, std::span<const double> values) {
  char number[64];
  std::snprintf(number, sizeof number, "%" PRId64 "\t%" PRId64 "\t%" PRId64 "\t%" PRId64, date.year, date.month,
                date.day, date.hour);
  text += number;
  for (double value : values) {
    std::snprintf(number, sizeof number, "\t%g", value);
    text += number;
  }
  text += '\n';
}

AppendStatus AppendToFile(const std::string& fileName, std::string_view text) {
  SigintIgnoreGuard quiet;
  FileHandle file(fileName, "a+");
  if (!file) return AppendStatus::kNotOpened;
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // Close runs even after a short write, and its result counts because buffered bytes may fail
  // only when they are flushed.
  if (!file.Close() || !written) return AppendStatus::kNotWritten;
  return AppendStatus::kWritten;
}

}  // namespace tavrin
