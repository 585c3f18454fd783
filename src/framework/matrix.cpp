/*
 * Plans how a matrix is cut into data blocks and how far each block's first row is offset.
 * MatrixBlockRows takes its powers of two from HalvingSteps and relies on a row length that
 * MatrixRowTooLong has accepted. The grid memory itself is left to the caller, which also supplies
 * the running block number.
 */
#include "framework/matrix.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {
constexpr double kCellBytes = sizeof(double);
constexpr std::int64_t kDoublesPerCacheLine = 8;
constexpr std::int64_t kCacheLinesPerPage = 64;
constexpr std::int64_t kShiftStepLines = 3;  // prime to the lines of a page: every line in turn
}  // namespace

std::int64_t MatrixBlockShift(std::int64_t blockNumber, double blockBytes) {
  // Block 22 gives 66 mod 64 = 2 lines, a shift of 16 doubles.
  const std::int64_t lines = blockNumber * kShiftStepLines % kCacheLinesPerPage;
  const std::int64_t shift = lines * kDoublesPerCacheLine;
  return blockBytes + kCellBytes * static_cast<double>(shift) > kMaxBlockBytes ? 0 : shift;
}

double HalvingSteps(double x) {
  double steps = 0.0;
  while (x > 1.0) {
    x /= 2.0;
    steps += 1.0;
  }
  return steps;
}

bool MatrixRowTooLong(std::int64_t nch) {
  const double rowBytes = kCellBytes * static_cast<double>(nch + 1);
  return rowBytes + kBlockOverheadBytes > kMaxBlockBytes;
}

std::vector<std::int64_t> MatrixBlockRows(std::int64_t nrh, std::int64_t nch) {
  std::vector<std::int64_t> blockRows;
  const std::int64_t rows = nrh + 1;
  const std::int64_t cols = nch + 1;
  if (rows <= 0) return blockRows;
  const double rowBytes = kCellBytes * static_cast<double>(cols);
  const double total = static_cast<double>(static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cols) * 8u);
  const double threshold = std::floor(0.1 * total);

  // For 100 x 100 doubles, 80000 bytes remain and half is 65536, so the first block takes 81 rows;
  // the next takes 10, and the last 9 rows (7200 bytes) fall below the threshold of 8000.
  std::int64_t first = 0;
  double remaining = total;
  while (true) {
    const double p = std::ceil(HalvingSteps(remaining + kBlockOverheadBytes));
    const double whole = std::pow(2.0, p);
    const double half = std::pow(2.0, p - 1.0);
    const std::int64_t rowsLeft = rows - first;
    if ((remaining <= threshold && whole < kMaxBlockBytes) || half < rowBytes + kBlockOverheadBytes) {
      blockRows.push_back(rowsLeft);
      return blockRows;
    }
    const double size = std::min(half - kBlockOverheadBytes, kMaxBlockBytes);
    std::int64_t g = static_cast<std::int64_t>(std::floor(size / rowBytes));
    // At least one row keeps the loop advancing; the upper bound keeps a row back for a later
    // block while more than one is left.
    g = std::clamp<std::int64_t>(g, 1, std::max<std::int64_t>(rowsLeft - 1, 1));
    blockRows.push_back(g);
    remaining = static_cast<double>(rowsLeft - g) * rowBytes;
    if (remaining <= 0.0) return blockRows;
    first += g;
  }
}

}  // namespace tavrin
