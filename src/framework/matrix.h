#pragma once

#include <cstdint>
#include <vector>

#include "framework/allocation.h"

// The matrices of the model: grids are 2-D matrices of doubles, stacks 3-D
// matrices. Both are indexed from 0 and used from 1: a grid of nrows x ncols
// is allocated with the upper bounds (nrows, ncols), row 1 is its northern
// edge, column 1 its western edge; row 0 and column 0 exist and stay unused.
// Every cell starts at zero.

namespace tavrin {

// Largest size of one allocation; data blocks of a matrix never exceed it.
inline constexpr double kMaxBlockBytes = 2147480000.0;
// Allocator overhead allowed for per block when blocks are sized near a
// power of two.
inline constexpr double kBlockOverheadBytes = 24.0;

// The number of times x must be halved until it is at most 1 (0 when x <= 1).
double HalvingSteps(double x);

// True when one row of nch + 1 doubles (plus the block overhead) exceeds the
// largest allocation.
bool MatrixRowTooLong(std::int64_t nch);

// The rows of a matrix [0..nrh][0..nch] are spread over a few data blocks:
// every block but the last is the largest power of two below the remaining
// size, less the overhead, rounded down to whole rows; the rest goes into
// one block once it is at most a tenth of the whole and below 2^31 bytes, or
// once half the remaining size could not hold a row. Returns the number of
// rows of each block, first block first. The row length must have been
// checked with MatrixRowTooLong.
std::vector<std::int64_t> MatrixBlockRows(std::int64_t nrh, std::int64_t nch);

// Doubles between the start of a data block's allocation and its first
// row, for the blocks in the order they are allocated: 3 cache lines more
// from block to block, round the 64 lines of a 4 KiB page. Large blocks
// otherwise all start at one place in a page, the same cell of every grid
// falls into one set of the first-level cache, and a cell loop over more
// grids than the cache has ways loses each line before the next cell uses
// it. None where the shift would take the block past the largest
// allocation.
std::int64_t MatrixBlockShift(std::int64_t blockNumber, double blockBytes);

// 2-D matrix of doubles [0..nrh][0..nch] whose rows lie contiguously within
// their data block; owns its row vector and blocks.
class Matrix {
 public:
  Matrix() = default;

  double* operator[](std::int64_t row) { return rows_[row]; }
  const double* operator[](std::int64_t row) const { return rows_[row]; }

  std::int64_t RowBound() const { return nrh_; }
  std::int64_t ColumnBound() const { return nch_; }
  std::size_t BlockCount() const { return blocks_.size(); }
  bool Empty() const { return rows_ == nullptr; }
  double** RowPointers() { return rows_.get(); }

 private:
  friend class memory_handling;
  CallocPtr<double*> rows_;
  std::vector<CallocPtr<double>> blocks_;
  std::int64_t nrh_ = -1;
  std::int64_t nch_ = -1;
};

// 3-D matrix of doubles [0..nrh][0..nch][0..ndh]: m[i][j][k]; each first
// index has a block of its own. Stacks use m[row][column][level].
class Matrix3D {
 public:
  Matrix3D() = default;

  double** operator[](std::int64_t i) { return top_[i]; }
  const double* const* operator[](std::int64_t i) const { return top_[i]; }

  std::int64_t FirstBound() const { return nrh_; }
  std::int64_t SecondBound() const { return nch_; }
  std::int64_t ThirdBound() const { return ndh_; }
  bool Empty() const { return top_ == nullptr; }

 private:
  friend class memory_handling;
  CallocPtr<double**> top_;
  std::vector<CallocPtr<double*>> pointerRows_;
  std::vector<CallocPtr<double>> blocks_;
  std::int64_t nrh_ = -1;
  std::int64_t nch_ = -1;
  std::int64_t ndh_ = -1;
};

}  // namespace tavrin
