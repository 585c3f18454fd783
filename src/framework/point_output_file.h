#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/point_output_entity.h"

// One point output file: its entities, the rows collected since the last
// write (a buffer of about 2 MiB) and the file itself. The columns of a
// row are the points of all entities, in entity order and within an
// entity in point order, numbered 1..point count.
//
// File format (tab-separated):
//     YY MM DD HH <Symbol>/<column>/<row>[/<level>] ...
//     <header word>
//     YY MM DD HH <Symbol>/<x>/<y>[/<level>] ...
//     <year> <month> <day> <hour> <value> ...        one line per step

namespace tavrin {

class GridRegistry;

namespace error_code {
inline constexpr int kSpecialOutputAppend = 65;  // a point output file not appended to
}  // namespace error_code

// Where the collection finds the values of a step.
struct PointOutputSource {
  const GridRegistry* registry = nullptr;
  const Matrix* regions = nullptr;  // "MPIRegions"; none: every cell is this instance's
  int instanceNumber = 0;
};

class SpecialOutputFile {
 public:
  static constexpr std::int64_t kBufferBytes = 2097152;
  static constexpr double kMissing = -9999.0;  // unregistered grid, other region, level beyond the stack

  SpecialOutputFile(DiagnosticLog* log, std::string header, std::string fileName,
                    std::vector<SpecialOutputEntity> entities, int subSteps);

  // Creates the file with its three header lines; 1007 when it cannot be written.
  void WriteHeader() const;

  // Takes the values of the step (substepCall false, substep 0: the end
  // of the step) or of sub-step substep into the current row. Plain
  // entities take their grid at the end of the step, accumulating ones
  // the sum over the sub-steps. A full buffer is written at the end of
  // the step.
  void Collect(const ModelDate& date, bool substepCall, int substep, const PointOutputSource& source);
  // Appends the filled rows (instance 0 only) and empties the buffer; 65
  // when the file cannot be opened or written.
  void WriteSpecialOutputBuffer(int instanceNumber);

  const std::string& FileName() const { return fileName_; }
  const std::string& Header() const { return header_; }
  const std::vector<SpecialOutputEntity>& Entities() const { return entities_; }
  int PointCount() const { return pointCount_; }
  int Capacity() const { return capacity_; }
  int RowCount() const { return rowCount_; }

 private:
  struct RowDate {
    std::int64_t year = 0, month = 0, day = 0, hour = 0;
  };

  void OpenRow(const ModelDate& date);
  double* Row(int row) {
    return values_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(pointCount_);
  }
  std::string HeaderText() const;
  std::string RowsText() const;
  // The value of point p of the entity now; none for an unregistered
  // grid, a cell of another region or a level beyond the stack.
  static std::optional<double> PointValue(const SpecialOutputEntity& entity, std::size_t p,
                                          const PointOutputSource& source);

  DiagnosticLog* log_ = nullptr;
  std::string header_;
  std::string fileName_;
  std::vector<SpecialOutputEntity> entities_;
  int pointCount_ = 0;
  int capacity_ = 1;
  int rowCount_ = 0;    // rows filled since the last write
  bool newRow_ = true;  // the next collection opens a row
  int subSteps_ = 1;
  std::vector<RowDate> dates_;  // rows 1..capacity (row 0 stays empty)
  std::vector<double> values_;  // rows 0..capacity of point count values each
};

}  // namespace tavrin
