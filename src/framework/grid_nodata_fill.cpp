// Hole filling of a grid just read: cells without a value inside the model
// domain take a fixed fill value or the first value found in widening
// rings around them; cells outside the domain become nodata.

#include <cstdio>

#include "framework/file_handle.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_file_format.h"
#include "framework/model_object.h"

namespace tavrin {

namespace {

constexpr int kRingCount = 10;

struct RingHit {
  bool found = false;
  double value = 0.0;
};

// Ring k scans the rows i-k..i+k from top to bottom; in the r-th of them
// the columns j-r..j+r, so the scanned area widens downwards. Only values
// of the grid as read count, never cells filled before.
RingHit SearchRings(const Matrix& grid, int i, int j, int nrows, int ncols, double nodata) {
  for (int k = 1; k <= kRingCount; ++k) {
    for (int r = 0; r <= 2 * k; ++r) {
      const int row = i - k + r;
      if (row < 1 || row > nrows) continue;
      for (int col = j - r; col <= j + r; ++col) {
        if (col < 1 || col > ncols) continue;
        if (grid[row][col] != nodata) return RingHit{true, grid[row][col]};
      }
    }
  }
  return RingHit{};
}

}  // namespace

void modelobject::FillNodata(const std::string& name, Matrix& grid, int fillMode, bool verbose, double fillValue,
                             bool report) {
  if (verbose && log_ != nullptr) *log_ << "... " << name << " checking nodata values and replace" << kEndEntry;
  FileHandle modelLog;
  if (instanceNumber_ == 0) {
    const std::string logName = ModelLogName();
    modelLog = FileHandle(logName, "a");
    if (!modelLog) {
      if (log_ != nullptr) *log_ << "FATAL: error opening log file " << logName << kEndEntry;
      throw ModelError{error_code::kModelLogOpen};
    }
  }
  std::FILE* logFile = modelLog.get();

  const double fileNodata = fileHeader_[header::kNodata];
  const double nodata = nodata_;
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) {
      if (grid[i][j] == fileNodata) grid[i][j] = nodata;
    }
  }
  Matrix copy = matrix(1, nrows_, 1, ncols_);
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) copy[i][j] = grid[i][j];
  }

  const Matrix* zone = ZoneGrid();
  const bool ringSearch = fillMode == 1 && report;
  long holes = 0;
  for (int i = 1; i <= nrows_ && zone != nullptr; ++i) {
    for (int j = 1; j <= ncols_; ++j) {
      const bool inDomain = (*zone)[i][j] > nodata;
      // Only when the file's nodata equals the model's is a cell still
      // marked with it here.
      const bool hole = grid[i][j] == fileNodata && inDomain;
      if (!hole) {
        if (!inDomain) copy[i][j] = nodata;
        continue;
      }
      ++holes;
      if (!ringSearch) {
        copy[i][j] = fillValue;
        continue;
      }
      const RingHit hit = SearchRings(grid, i, j, nrows_, ncols_, nodata);
      if (!hit.found) {
        if (log_ != nullptr) {
          *log_ << "FATAL: In " << name << " is a too big hole at x/y = " << j << "/" << i << "!" << kEndEntry;
        }
        if (logFile != nullptr)
          std::fprintf(logFile, "In %s is a too big hole at x/y = %d/%d\n!\n", name.c_str(), j, i);
        throw ModelError{error_code::kHoleTooBig};
      }
      if (log_ != nullptr) {
        *log_ << "DEBUG: "
              << "y: " << i << " x: " << j << "in " << name << ": " << grid[i][j] << " replaced by " << hit.value
              << kEndEntry;
      }
      if (logFile != nullptr) {
        std::fprintf(logFile, "y: %d x: %d  in %s %lf replaced by %lf!\n", i, j, name.c_str(), grid[i][j], hit.value);
      }
      copy[i][j] = hit.value;
    }
  }
  if (holes > 0) {
    if (log_ != nullptr) *log_ << "DEBUG: In " << name << ": " << holes << " nodata values replaced!" << kEndEntry;
    if (logFile != nullptr) std::fprintf(logFile, "in %s: %ld nodata values replaced!\n\n", name.c_str(), holes);
    for (int i = 1; i <= nrows_; ++i) {
      for (int j = 1; j <= ncols_; ++j) grid[i][j] = copy[i][j];
    }
  }
}

}  // namespace tavrin
