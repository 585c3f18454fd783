/*
 * Buffers the rows of one control cell in memory and writes them to a text file in blocks. The
 * constructor creates the file with its header, Record fills the next slot, and a full buffer goes
 * out through Append, which starts again at slot 0. The destructor writes nothing, so a last
 * Append must follow the final Record.
 */
#include "soil/groundwater/groundwater_control_points.h"

#include <algorithm>
#include <cstdio>

#include "framework/detail_rows.h"
#include "framework/fatal_error.h"
#include "framework/file_handle.h"

namespace tavrin {

namespace {

constexpr std::int64_t kBytesPerLayer = 48;
constexpr std::int64_t kBytesPerEntry = 40;

std::int64_t EntryBytes(int layers) { return kBytesPerLayer * layers + kBytesPerEntry; }

}  // namespace

// With 2 layers an entry counts 2 * 48 + 40 = 136 bytes, giving 15420 entries. The minimum of 1
// guarantees Record a slot however many layers there are.
std::int64_t GroundwaterControlPoints::Capacity(int layers) {
  return std::max<std::int64_t>(1, kBufferBytes / EntryBytes(layers));
}

std::string GroundwaterControlPoints::HeaderLine(int row, int column, int layers) {
  std::string line = "YY\tMM\tDD\tHH\tcontrol_point_fluxes[" + std::to_string(row) + "][" + std::to_string(column) + "]";
  for (int lr = 1; lr <= layers; ++lr) {
    const std::string l = "[lr: " + std::to_string(lr);
    line += l + ", 1]\t" + l + ", 2]\t" + l + ", 3]\t" + l + ", 4]\t" + l + ", up]\t" + l + ", down]\t";
  }
  return line + "\n";
}

// capacity_ must stay declared before dates_ and values_, whose sizes are computed from it.
GroundwaterControlPoints::GroundwaterControlPoints(DiagnosticLog* log, int row, int column, int layers,
                                                   std::string fileName)
    : log_(log),
      row_(row),
      column_(column),
      layers_(layers),
      fileName_(std::move(fileName)),
      capacity_(Capacity(layers)),
      dates_(static_cast<std::size_t>(capacity_)),
      values_(static_cast<std::size_t>(capacity_ * kValuesPerLayer * layers)) {
  FileHandle file(fileName_, "wt");
  const std::string header = HeaderLine(row, column, layers);
  const bool written = file && std::fputs(header.c_str(), file.get()) >= 0;
  // Close comes first in the condition so that it runs even when the header write failed.
  if (!file.Close() || !written) {
    FailWith(log_, error_code::kControlPointFileCreate,
             "FATAL: error opening file for gw-fluxes (single point) \n-> check disk space or user rights\n");
  }
}

void GroundwaterControlPoints::Record(const ModelDate& date, std::span<const double> values) {
  const std::size_t perEntry = static_cast<std::size_t>(kValuesPerLayer * layers_);
  const std::size_t entry = static_cast<std::size_t>(used_);
  dates_[entry] = date;
  // Surplus values are cut off, keeping the next slot intact.
  std::copy_n(values.begin(), std::min(perEntry, values.size()), values_.begin() + static_cast<long>(entry * perEntry));
  ++used_;
  // Flushing here keeps used_ below capacity_ for the next call's index.
  if (used_ >= capacity_) Append();
}

void GroundwaterControlPoints::Append() {
  if (used_ == 0) return;
  const std::size_t perEntry = static_cast<std::size_t>(kValuesPerLayer * layers_);
  std::string text;
  for (std::int64_t e = 0; e < used_; ++e) {
    const std::size_t entry = static_cast<std::size_t>(e);
    AppendDetailRow(text, dates_[entry], std::span<const double>(values_).subspan(entry * perEntry, perEntry));
  }
  const AppendStatus status = AppendToFile(fileName_, text);
  if (status == AppendStatus::kNotOpened)
    FailWith(log_, error_code::kControlPointFileAppend, "FATAL: error opening file ", fileName_);
  if (status == AppendStatus::kNotWritten) FailWith(log_, error_code::kFileClose, "FATAL: error closing ", fileName_);
  // The logged size is the buffer's nominal bytes, not the length of the text written.
  if (log_ != nullptr) {
    *log_ << "write " << fileName_ << "(" << EntryBytes(layers_) * used_ << " of " << kBufferBytes
          << " buffer-bytes)" << kEndEntry;
  }
  used_ = 0;
}

}  // namespace tavrin
