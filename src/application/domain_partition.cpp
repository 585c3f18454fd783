#include "application/domain_partition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tavrin {

namespace {

// The columns of the row inside the model domain, limited to the grid.
RowSpan ColumnsOfRow(std::span<const RowSpan> rowSpans, int row, int ncols) {
  if (row < 0 || static_cast<std::size_t>(row) >= rowSpans.size()) return RowSpan{1, ncols};
  const RowSpan span = rowSpans[static_cast<std::size_t>(row)];
  return RowSpan{std::max(span.first, 1), std::min(span.last, ncols)};
}

class PartitionBuilder {
 public:
  PartitionBuilder(const Matrix& zoneGrid, std::span<const RowSpan> rowSpans, int ncols, int nrows, double nodata,
                   Matrix& mpiRegions, Matrix& mpiHelper)
      : zone_(zoneGrid),
        rowSpans_(rowSpans),
        ncols_(ncols),
        nrows_(nrows),
        nodata_(nodata),
        regions_(mpiRegions),
        helper_(mpiHelper) {}

  void ClearGrids() {
    for (int i = 1; i <= nrows_; ++i) {
      for (int j = 1; j <= ncols_; ++j) {
        regions_[i][j] = nodata_;
        helper_[i][j] = 0.0;
      }
    }
  }

  std::int64_t CountValidCells() const {
    std::int64_t count = 0;
    ForEachValidCell([&](int, int) { ++count; });
    return count;
  }

  // Instances are filled from the last to the first in row-major order,
  // each with its planned number of cells; instance 0 takes the rest.
  void AssignRegions(std::vector<std::int64_t> planned) {
    int instance = static_cast<int>(planned.size()) - 1;
    ForEachValidCell([&](int i, int j) {
      regions_[i][j] = instance;
      if (--planned[static_cast<std::size_t>(instance)] == 0 && instance > 0) --instance;
    });
  }

  // A row has room for ncols / 2 runs; a span whose cells form more runs
  // (valid and nodata cells alternating) keeps the runs that fit, and
  // nothing is written beyond the last column.
  void DescribeRuns() {
    const int capacity = ncols_ / 2;
    for (int i = 1; i <= nrows_; ++i) {
      const RowSpan span = ColumnsOfRow(rowSpans_, i, ncols_);
      int runs = 0;
      for (int j = span.first; j <= span.last; ++j) {
        const double value = regions_[i][j];
        const bool opensRun = j == span.first || value != regions_[i][j - 1];
        if (opensRun) {
          if (runs == capacity) break;
          ++runs;
          helper_[i][2 * runs - 1] = value;
        }
        helper_[i][2 * runs] += 1.0;
      }
    }
  }

  void CountCells(std::vector<std::uint64_t>& counts) const {
    std::fill(counts.begin(), counts.end(), 0);
    ForEachValidCell([&](int i, int j) {
      const double value = regions_[i][j];
      if (value > nodata_ && value >= 0.0 && value < static_cast<double>(counts.size())) {
        ++counts[static_cast<std::size_t>(value)];
      }
    });
  }

 private:
  template <class Visit>
  void ForEachValidCell(Visit&& visit) const {
    for (int i = 1; i <= nrows_; ++i) {
      const RowSpan span = ColumnsOfRow(rowSpans_, i, ncols_);
      for (int j = span.first; j <= span.last; ++j) {
        if (zone_[i][j] > nodata_) visit(i, j);
      }
    }
  }

  const Matrix& zone_;
  std::span<const RowSpan> rowSpans_;
  int ncols_;
  int nrows_;
  double nodata_;
  Matrix& regions_;
  Matrix& helper_;
};

// Cells each instance is to compute: its equal share of the valid cells,
// rounded.
std::vector<std::int64_t> PlannedCellCounts(std::int64_t validCells, int instanceCount) {
  const double share = 1.0 / instanceCount;
  std::vector<std::int64_t> planned(static_cast<std::size_t>(instanceCount));
  for (auto& count : planned) count = static_cast<std::int64_t>(std::floor(validCells * share + 0.4999));
  return planned;
}

}  // namespace

void BuildDomainPartition(DiagnosticLog* log, const Matrix& zoneGrid, std::span<const RowSpan> rowSpans, int ncols,
                          int nrows, double nodata, int instanceNumber, int instanceCount, Matrix& mpiRegions,
                          Matrix& mpiHelper, PartitionTables& tables) {
  // A count below 1 would leave no instance to own the cells.
  const int count = std::max(instanceCount, 1);
  PartitionBuilder builder(zoneGrid, rowSpans, ncols, nrows, nodata, mpiRegions, mpiHelper);
  builder.ClearGrids();
  if (instanceNumber == 0) {
    const std::int64_t validCells = builder.CountValidCells();
    if (log != nullptr) *log << "MPI regular cells: " << validCells << "\nMPI river cells: " << 0 << kEndEntry;
    const std::vector<std::int64_t> planned = PlannedCellCounts(validCells, count);
    for (int k = 0; k < count; ++k) {
      if (log != nullptr) {
        *log << "MPI num cells: " << planned[static_cast<std::size_t>(k)] << " for instance: " << k << kEndEntry;
      }
    }
    builder.AssignRegions(planned);
    builder.DescribeRuns();
  }
  tables.cellCounts.assign(static_cast<std::size_t>(count), 0);
  builder.CountCells(tables.cellCounts);
  tables.sendCells.clear();
  tables.receiveCells.clear();
}

}  // namespace tavrin
