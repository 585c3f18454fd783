#include "framework/memory_handling.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "framework/parallel_rows.h"

namespace tavrin {

namespace {

// Matrices smaller than this are written on the calling thread: a parallel
// region would cost more than their few pages.
constexpr std::int64_t kFewestDoublesForThreadedTouch = std::int64_t{1} << 16;

// Writes the zeros of every row once, each thread a block of consecutive
// rows (as the cell loops share them under OMP_SCHEDULE=static). A fresh
// allocation's pages are only mapped on their first write; taken here, the
// faults do not fall into a parallel cell loop where every thread would
// fault at once on adjacent rows. In blocks, the threads fault on pages of
// their own page tables: rows handed out one at a time put all threads on
// the lock of the same table (2 MB of rows), which took 0.5 s of system
// time at 10^6 cells on 8 threads.
void TouchRows(double* const* rows, std::int64_t count, std::int64_t length) {
  const bool threads = count * length >= kFewestDoublesForThreadedTouch && RowLoopsUseThreads() && !InParallelRegion();
#pragma omp parallel for schedule(static) if (threads)
  for (std::int64_t r = 0; r < count; ++r) std::fill_n(rows[r], length, 0.0);
}

struct ColumnsToTouch {
  std::int64_t rows = -1;
  std::int64_t columns = -1;
  std::vector<std::pair<int, int>> spans;  // 1..rows
};
ColumnsToTouch columnsToTouch;

// A matrix [0..rows][0..columns] of the run's grid: its rows' spans only.
// A small grid's matrix is written on the calling thread as a small matrix
// is: on a catchment of 110 x 100 cells the threads took five times as
// long as one, faulting on the same few pages.
void TouchSpans(double* const* rows, std::int64_t count) {
  const bool threads = count * (columnsToTouch.columns + 1) >= kFewestDoublesForThreadedTouch &&
                       RowLoopsUseThreads() && !InParallelRegion();
  const auto& spans = columnsToTouch.spans;
#pragma omp parallel for schedule(static) if (threads)
  for (std::int64_t r = 1; r < count; ++r) {
    const auto [first, last] = spans[static_cast<std::size_t>(r)];
    if (first <= last) std::fill(rows[r] + first, rows[r] + last + 1, 0.0);
  }
}

}  // namespace

void SetColumnsToTouch(std::int64_t rows, std::int64_t columns, std::vector<std::pair<int, int>> spans) {
  for (auto& [first, last] : spans) {
    first = std::max(first, 1);
    last = static_cast<int>(std::min<std::int64_t>(last, columns));
  }
  spans.resize(static_cast<std::size_t>(std::max<std::int64_t>(rows + 1, 0)), std::pair<int, int>{1, 0});
  columnsToTouch = ColumnsToTouch{rows, columns, std::move(spans)};
}

Matrix memory_handling::matrix(std::int64_t, std::int64_t nrh, std::int64_t, std::int64_t nch) {
  if (MatrixRowTooLong(nch)) {
    FailAllocation("FATAL: too long matrix rows");
  }
  return AllocateMatrix(nrh, nch);
}

Matrix memory_handling::lmatrix(std::int64_t, std::int64_t nrh, std::int64_t, std::int64_t nch) {
  if (MatrixRowTooLong(nch)) {
    FailAllocation("FATAL: too long grid rows");
  }
  return AllocateMatrix(nrh, nch);
}

namespace {
std::atomic<std::int64_t> blockNumber{0};  // grid data blocks allocated so far
}  // namespace

Matrix memory_handling::AllocateMatrix(std::int64_t nrh, std::int64_t nch) {
  Matrix m;
  m.nrh_ = nrh;
  m.nch_ = nch;
  const std::int64_t rows = nrh + 1;
  const std::int64_t cols = nch + 1;
  if (rows <= 0) return m;
  m.rows_ = AllocateZeroed<double*>(static_cast<std::size_t>(rows));
  if (!m.rows_) {
    FailAllocation("FATAL: memory allocation error 1 in matrix()");
  }
  if (cols <= 0) return m;
  std::int64_t first = 0;
  for (std::int64_t blockRows : MatrixBlockRows(nrh, nch)) {
    const std::int64_t doubles = blockRows * cols;
    const std::int64_t shift = MatrixBlockShift(blockNumber.fetch_add(1), 8.0 * static_cast<double>(doubles));
    CallocPtr<double> block = AllocateZeroed<double>(static_cast<std::size_t>(doubles + shift));
    if (!block) {
      FailAllocation("FATAL: memory allocation error 2 in matrix()");
    }
    for (std::int64_t r = 0; r < blockRows; ++r) m.rows_[first + r] = block.get() + shift + r * cols;
    m.blocks_.push_back(std::move(block));
    first += blockRows;
  }
  if (nrh == columnsToTouch.rows && nch == columnsToTouch.columns) {
    TouchSpans(m.rows_.get(), rows);
  } else {
    TouchRows(m.rows_.get(), rows, cols);
  }
  return m;
}

Matrix3D memory_handling::d3_matrix(std::int64_t, std::int64_t nrh, std::int64_t, std::int64_t nch, std::int64_t ndh) {
  Matrix3D s;
  s.nrh_ = nrh;
  s.nch_ = nch;
  s.ndh_ = ndh;
  const std::int64_t n1 = nrh + 1;
  const std::int64_t n2 = nch + 1;
  const std::int64_t n3 = ndh + 1;
  s.top_ = AllocateZeroed<double**>(static_cast<std::size_t>(n1 > 0 ? n1 : 0));
  if (!s.top_) {
    FailAllocation("FATAL: memory allocation error (1) in 3_d_matrix()");
  }
  if (n2 <= 0 || n3 <= 0) return s;
  for (std::int64_t i = 0; i < n1; ++i) {
    CallocPtr<double*> pointers = AllocateZeroed<double*>(static_cast<std::size_t>(n2));
    if (!pointers) {
      FailAllocation("FATAL: memory allocation error (2) in 3_d_matrix()");
    }
    CallocPtr<double> block = AllocateZeroed<double>(static_cast<std::size_t>(n2 * n3));
    if (!block) {
      FailAllocation("FATAL: memory allocation error (3) in 3_d_matrix()");
    }
    for (std::int64_t j = 0; j < n2; ++j) pointers[j] = block.get() + j * n3;
    s.top_[i] = pointers.get();
    s.pointerRows_.push_back(std::move(pointers));
    s.blocks_.push_back(std::move(block));
  }
  // Each first index's block is one row of the cell loops.
  std::vector<double*> blocks(static_cast<std::size_t>(n1));
  for (std::int64_t i = 0; i < n1; ++i) blocks[static_cast<std::size_t>(i)] = s.blocks_[static_cast<std::size_t>(i)].get();
  TouchRows(blocks.data(), n1, n2 * n3);
  return s;
}

void memory_handling::free_vector(Matrix3D& stack) { stack = Matrix3D(); }

CallocPtr<std::byte> memory_handling::checked_calloc(std::size_t size, int code) {
  CallocPtr<std::byte> buffer = AllocateZeroed<std::byte>(size);
  if (!buffer) memory_error(code);
  return buffer;
}

void memory_handling::memory_error(int code) {
  if (log_ != nullptr) *log_ << "FATAL: memory allocation error in " << moduleName_ << " (" << code << kEndEntry;
  throw ModelError{error_code::kMemory};
}

}  // namespace tavrin
