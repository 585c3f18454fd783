/*
 * Sizes the row buffer from the number of points, writes the header and appends buffered rows as
 * text. The constructor fixes the layout: rows of pointCount_ values lie one after another in
 * values_, with their dates at the same row number in dates_. Collect fills rows from 1 upwards,
 * and WriteSpecialOutputBuffer turns rows 1 to rowCount_ into text and resets the count.
 * WriteHeader must come before the first append, since it opens the file with "w" and so discards
 * earlier content.
 */
#include "framework/point_output_file.h"

#include <algorithm>
#include <utility>

#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/grid_text.h"
#include "framework/run_signals.h"

namespace tavrin {

namespace {

// Bytes of one buffered row: the values and the four date fields.
constexpr std::int64_t kBytesPerValue = 8;
constexpr std::int64_t kBytesPerDate = 32;

// Three points take 8 * (3 + 1) + 32 = 64 bytes, so 2097152 / 64 = 32768 rows fit. A row larger
// than the whole buffer still gets a capacity of 1, so that Collect has a row to fill.
int CapacityFor(int pointCount) {
  const std::int64_t rowBytes = kBytesPerValue * (pointCount + 1) + kBytesPerDate;
  return static_cast<int>(std::max<std::int64_t>(1, SpecialOutputFile::kBufferBytes / rowBytes));
}

void AppendLevel(std::string& text, const SpecialOutputEntity& e, std::size_t p) {
  if (e.HasLevels()) text += "/" + std::to_string(e.Level[p]);
}

}  // namespace

SpecialOutputFile::SpecialOutputFile(DiagnosticLog* log, std::string header, std::string fileName,
                                     std::vector<SpecialOutputEntity> entities, int subSteps)
    : log_(log),
      header_(std::move(header)),
      fileName_(std::move(fileName)),
      entities_(std::move(entities)),
      subSteps_(subSteps) {
  for (const SpecialOutputEntity& e : entities_) pointCount_ += e.pointCount;
  capacity_ = CapacityFor(pointCount_);
  // One element more than the capacity, as rows are numbered from 1 and index 0 holds no data.
  dates_.resize(static_cast<std::size_t>(capacity_) + 1);
  values_.resize((static_cast<std::size_t>(capacity_) + 1) * static_cast<std::size_t>(pointCount_));
}

// The loops visit entities and points in the order Collect uses, which keeps each label above its
// values. Symbol T at column 3, row 8, level 2 becomes "T/3/8/2" in the first line.
std::string SpecialOutputFile::HeaderText() const {
  std::string text = "YY\tMM\tDD\tHH";
  for (const SpecialOutputEntity& e : entities_) {
    for (std::size_t p = 0; p < static_cast<std::size_t>(e.pointCount); ++p) {
      text += "\t" + e.Symbol + "/" + std::to_string(e.columns[p]) + "/" + std::to_string(e.rows[p]);
      AppendLevel(text, e, p);
    }
  }
  text += "\n" + header_ + "\nYY\tMM\tDD\tHH";
  for (const SpecialOutputEntity& e : entities_) {
    for (std::size_t p = 0; p < static_cast<std::size_t>(e.pointCount); ++p) {
      text += "\t" + e.Symbol + "/";
      AppendGeneral(text, e.Xcoords[p]);
      text += "/";
      AppendGeneral(text, e.Ycoords[p]);
      AppendLevel(text, e, p);
    }
  }
  return text + "\n";
}

void SpecialOutputFile::WriteHeader() const {
  const std::string text = HeaderText();
  FileHandle file(fileName_, "w");
  const bool written = file && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // Close stands first so that it runs even after a short write. Buffered data may reach the disk
  // only then, so its result counts too.
  if (!file.Close() || !written) {
    FailWith(log_, error_code::kSpecialOutputLevels, "FATAL: error opening file for special output of file\n",
             fileName_, "\n-> check file name, disk space or user rights");
  }
}

std::string SpecialOutputFile::RowsText() const {
  std::string text;
  for (int r = 1; r <= rowCount_; ++r) {
    const RowDate& d = dates_[static_cast<std::size_t>(r)];
    text += std::to_string(d.year) + "\t" + std::to_string(d.month) + "\t" + std::to_string(d.day) + "\t" +
            std::to_string(d.hour);
    const double* row = values_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(pointCount_);
    for (int c = 0; c < pointCount_; ++c) {
      text += "\t";
      AppendGeneral(text, row[c]);
    }
    text += "\n";
  }
  return text;
}

void SpecialOutputFile::WriteSpecialOutputBuffer(int instanceNumber) {
  // An interrupt must not cut the file in the middle of a row.
  const SigintIgnoreGuard ignoreInterrupts;
  // Other instances write nothing but still empty their buffer below; otherwise their rows would
  // outgrow it.
  if (instanceNumber == 0) {
    if (log_ != nullptr) *log_ << "write " << fileName_ << kEndEntry;
    FileHandle file(fileName_, "a+");
    if (!file) FailWith(log_, error_code::kSpecialOutputAppend, "FATAL: \nerror opening file ", fileName_);
    const std::string text = RowsText();
    // With no rows the text is empty and 0 equals 0, so this counts as written.
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    if (!file.Close() || !written) {
      FailWith(log_, error_code::kSpecialOutputAppend, "FATAL: \nerror writing file ", fileName_,
               "\n-> check disk space or user rights");
    }
    if (log_ != nullptr) {
      // For 3 points and 10 rows this is (24 + 32) * 10 = 560 bytes.
      const std::int64_t bytes = (kBytesPerValue * pointCount_ + kBytesPerDate) * rowCount_;
      *log_ << "(" << static_cast<long long>(bytes) << " of " << static_cast<long long>(kBufferBytes)
            << " buffer-bytes)" << kEndEntry;
    }
  }
  rowCount_ = 0;
  // A row still open is written; the next collection opens a new one.
  newRow_ = true;
}

}  // namespace tavrin
