#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/model_date.h"

// The control-point record of the groundwater model: at every sub-step the
// heads of one control cell and of its four neighbours in every layer, with
// the layer-1 release west of it, kept in a 2 MiB buffer and appended to
// a text file in bulk.
//
// File: a header line
//   YY MM DD HH control_point_fluxes[row][column][lr: 1, 1] ... [lr: 1, down] ...
// then one line per sub-step: year, month, day, hour ("%ld", tab-separated)
// and per layer six values ("\t%g"): h(r, c), h(r-1, c), h(r, c+1),
// h(r+1, c), h(r, c-1) and baseflow(r, c-1); -8888 for a cell outside the
// grid.

namespace tavrin {

namespace error_code {
inline constexpr int kControlPointFileCreate = 62;  // the file could not be created
inline constexpr int kControlPointFileAppend = 65;  // the file could not be opened for appending
}  // namespace error_code

class GroundwaterControlPoints {
 public:
  static constexpr std::int64_t kBufferBytes = 2097152;
  static constexpr int kValuesPerLayer = 6;
  static constexpr double kOutsideGrid = -8888.0;

  // Creates the file with its header (62 when it cannot be created).
  GroundwaterControlPoints(DiagnosticLog* log, int row, int column, int layers, std::string fileName);

  // Entries the buffer holds: 2097152 / (48 L + 40), at least 1.
  static std::int64_t Capacity(int layers);
  static std::string HeaderLine(int row, int column, int layers);

  int Row() const { return row_; }
  int Column() const { return column_; }
  const std::string& FileName() const { return fileName_; }
  std::int64_t Used() const { return used_; }
  std::int64_t EntryCapacity() const { return capacity_; }

  // Adds the entry of one sub-step: 6 L values, layer by layer. Appends the
  // buffer to the file when the entry filled it.
  void Record(const ModelDate& date, std::span<const double> values);
  // Appends the used entries and empties the buffer (65 when the file
  // cannot be opened); SIGINT is ignored while it writes.
  void Append();

 private:
  DiagnosticLog* log_;
  int row_;
  int column_;
  int layers_;
  std::string fileName_;
  std::int64_t capacity_;
  std::int64_t used_ = 0;
  std::vector<ModelDate> dates_;  // entries 0..capacity-1
  std::vector<double> values_;    // 6 L per entry
};

}  // namespace tavrin
