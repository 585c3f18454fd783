// Collection of the point values of a step into the current row of a
// point output file.

#include <algorithm>
#include <cmath>
#include <optional>

#include "framework/grid_registry.h"
#include "framework/point_output_file.h"

namespace tavrin {

namespace {

bool InsideGrid(const Matrix& grid, int row, int column) {
  return row >= 1 && column >= 1 && row <= grid.RowBound() && column <= grid.ColumnBound();
}

bool InsideStack(const Matrix3D& stack, int row, int column, int level) {
  return row >= 1 && column >= 1 && level >= 0 && row <= stack.FirstBound() && column <= stack.SecondBound() &&
         level <= stack.ThirdBound();
}

}  // namespace

void SpecialOutputFile::OpenRow(const ModelDate& date) {
  // A row opens only after an end-of-step call, which wrote a full buffer.
  ++rowCount_;
  dates_[static_cast<std::size_t>(rowCount_)] = RowDate{date.year, date.month, date.day, date.hour};
  std::fill_n(Row(rowCount_), pointCount_, 0.0);
  newRow_ = false;
}

std::optional<double> SpecialOutputFile::PointValue(const SpecialOutputEntity& e, std::size_t p,
                                                    const PointOutputSource& source) {
  if (e.recordIndex == 0 || source.registry == nullptr) return std::nullopt;
  const int row = e.rows[p];
  const int column = e.columns[p];
  if (source.regions != nullptr) {
    if (!InsideGrid(*source.regions, row, column)) return std::nullopt;
    if (std::trunc((*source.regions)[row][column]) != static_cast<double>(source.instanceNumber)) return std::nullopt;
  }
  const GridRecord& record = (*source.registry)[e.recordIndex];
  if (record.stack != nullptr && e.HasLevels()) {
    const int level = e.Level[p];
    if (level > record.levelCount || !InsideStack(*record.stack, row, column, level)) return std::nullopt;
    return (*record.stack)[row][column][level];
  }
  if (record.grid == nullptr || !InsideGrid(*record.grid, row, column)) return std::nullopt;
  return (*record.grid)[row][column];
}

void SpecialOutputFile::Collect(const ModelDate& date, bool substepCall, int substep, const PointOutputSource& source) {
  if (newRow_) OpenRow(date);
  double* row = Row(rowCount_);
  int c = 0;
  for (const SpecialOutputEntity& e : entities_) {
    // Plain entities take their grid as it stands at the end of the step.
    if (substepCall && !e.accumulate) {
      c += e.pointCount;
      continue;
    }
    for (std::size_t p = 0; p < static_cast<std::size_t>(e.pointCount); ++p, ++c) {
      const std::optional<double> value = PointValue(e, p, source);
      if (!value) {
        row[c] = kMissing;
      } else if (!e.accumulate) {
        row[c] = *value;
      } else if (substepCall) {
        // Fluxes: the sum over the sub-steps; the end-of-step call keeps it.
        row[c] = substep <= 1 ? *value : row[c] + *value;
      }
    }
  }
  if (substep == 0) {
    if (rowCount_ >= capacity_) WriteSpecialOutputBuffer(source.instanceNumber);
    newRow_ = true;
  }
}

}  // namespace tavrin
