/*
 * Buffers dated output rows as plain doubles and turns them into text only when they are appended
 * to the element's file. The file is created with its header lines first, and the buffer must be
 * sized before the first row is stored. Each flush empties the buffer for reuse.
 */
#include "routing/reservoirs/element_rows.h"

#include <algorithm>
#include <cstdio>

#include "framework/detail_rows.h"
#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/model_error.h"

namespace tavrin::routing {

namespace {
constexpr std::size_t kDateValues = 4;
}  // namespace

// Discards rows already stored. A width of 7 takes 56 bytes per row, so 2097152 / 56 gives 37449
// rows.
void ElementRows::Size(std::size_t width) {
  width_ = std::max<std::size_t>(width, kDateValues);
  capacity_ = std::max<std::size_t>(1, kElementBufferBytes / (sizeof(double) * width_));
  values_.assign(capacity_ * width_, 0.0);
  stored_ = perRow_ = 0;
}

// The caller must make sure that the buffer is not full, or the row lands behind its end. The
// value count is kept once for all rows, so rows between two flushes should carry equally many
// values.
void ElementRows::Store(int year, int month, int day, int hour, std::span<const double> values) {
  double* row = values_.data() + stored_ * width_;
  row[0] = year;
  row[1] = month;
  row[2] = day;
  row[3] = hour;
  const std::size_t count = std::min(values.size(), width_ - kDateValues);
  std::copy_n(values.begin(), count, row + kDateValues);
  perRow_ = count;
  ++stored_;
}

std::string ElementRows::Text() const {
  std::string text;
  char number[64];
  for (std::size_t r = 0; r < stored_; ++r) {
    const double* row = values_.data() + r * width_;
    std::snprintf(number, sizeof number, "%2.0lf\t%2.0lf\t%2.0lf\t%2.0lf", row[0], row[1], row[2], row[3]);
    text += number;
    for (std::size_t v = 0; v < perRow_; ++v) {
      std::snprintf(number, sizeof number, "\t%lg", row[kDateValues + v]);
      text += number;
    }
    text += '\n';
  }
  return text;
}

void ElementRows::Flush(DiagnosticLog* log, const std::string& fileName) {
  if (stored_ == 0) return;
  if (log != nullptr)
    *log << "flushing to disk: " << fileName << " (" << kElementBufferBytes << " buffersize)" << kEndEntry;
  const AppendStatus status = AppendToFile(fileName, Text());
  if (status == AppendStatus::kNotOpened) {
    FailWith(log, error_code::kElementFileAppend, "FATAL: error opening reservoir file ", fileName);
  }
  if (status == AppendStatus::kNotWritten) {
    FailWith(log, error_code::kFileClose, "FATAL: error writing or closing ", fileName);
  }
  // Reset only after a successful append, so that no row is written twice.
  stored_ = perRow_ = 0;
}

void CreateElementFile(DiagnosticLog* log, const std::string& fileName, const std::string& header,
                       const std::string& element, int number) {
  FileHandle file(fileName, "w");
  if (!file)
    FailWith(log, error_code::kElementFileCreate, "FATAL: error opening ", fileName, " for ", element, " ", number);
  const std::string text = header + "\n" + element + "_" + std::to_string(number) + "\n" + header + "\n";
  // The write result is kept aside so that the file is closed even after a short write; either
  // failure ends the run.
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  if (!file.Close() || !written) FailWith(log, error_code::kFileClose, "FATAL: error writing or closing ", fileName);
}

}  // namespace tavrin::routing
