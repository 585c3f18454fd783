// WriteGrid and WriteMaskedGrid: ASCII grids in the standard six-line
// header form (readable by GIS tools), binary grids of doubles or floats
// whose header carries the weighted statistic of the domain cells.

#include <omp.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/allocation.h"
#include "framework/blocks_in_order.h"
#include "framework/file_handle.h"
#include "framework/general_number.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_file_format.h"
#include "framework/grid_text.h"
#include "framework/grid_write_behind.h"
#include "framework/model_object.h"
#include "framework/parallel_rows.h"
#include "framework/run_signals.h"
#include "framework/string_helpers.h"

namespace tavrin {

namespace {

// Text of a block of rows is at most this size.
constexpr std::size_t kOutputBlock = 2 << 20;
// Blocks of rows per thread: several, so that the writing of the first
// block and of the last, which nothing overlaps, are short, and a thread
// whose rows format slowly (long numbers) holds up the writing for a short
// block only.
constexpr int kBlocksPerThread = 8;
// Bytes of a cell's text in most grids ("%g" and a tab), to size the blocks.
constexpr std::size_t kTypicalCellText = 8;
constexpr int kWriteErrorNumber = 18;
constexpr long kDoubleStatisticOffset = header::kWeightSum * static_cast<long>(sizeof(double));
constexpr long kFloatStatisticOffset = header::kWeightSum * static_cast<long>(sizeof(float));

bool RowHasDomainCells(RowSpan span) { return span.last >= 1; }

// Cells left and right of the row's span become nodata; a row without
// domain cells becomes nodata entirely.
void MaskRow(double* row, RowSpan span, int ncols, double nodata) {
  if (!RowHasDomainCells(span)) {
    std::fill(row + 1, row + ncols + 1, nodata);
    return;
  }
  std::fill(row + 1, row + span.first, nodata);
  if (span.last < ncols) std::fill(row + span.last + 1, row + ncols + 1, nodata);
}

std::string AsciiHeader(int ncols, int nrows, double xllcorner, double yllcorner, double cellsize, double nodata) {
  return "ncols\t" + std::to_string(ncols) + "\nnrows\t" + std::to_string(nrows) + "\nxllcorner\t" +
         HeaderReal(xllcorner) + "\nyllcorner\t" + HeaderReal(yllcorner) + "\ncellsize\t" + HeaderReal(cellsize) +
         "\nnodata_value\t" + HeaderReal(nodata) + "\n";
}

}  // namespace

RowSpan modelobject::SpanOfRow(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rowSpans_.size()) return RowSpan{1, ncols_};
  RowSpan span = rowSpans_[static_cast<std::size_t>(row)];
  span.first = std::max(span.first, 1);
  span.last = std::min(span.last, ncols_);
  if (span.first > span.last) span.last = -1;
  return span;
}

void modelobject::WriteGrid(std::string_view fileName, Matrix& grid, bool ascii, bool doubles) {
  WriteGridFile(fileName, grid, ascii, doubles, /*masked=*/false);
}

void modelobject::WriteMaskedGrid(std::string_view fileName, Matrix& grid, bool ascii, bool doubles) {
  WriteGridFile(fileName, grid, ascii, doubles, /*masked=*/true);
}

namespace {

// The texts of a grid's blocks, kept by the writing thread from grid to
// grid, so that every grid after the first formats into memory already
// touched, each block's by the thread that formats it.
std::vector<BlockText>& GridBlockTexts(std::size_t blocks) {
  thread_local std::vector<BlockText> texts;
  if (texts.size() < blocks) texts.resize(blocks);
  return texts;
}

}  // namespace

// Values as "%g" separated by the separator and ended by a newline. A value
// of the same bits as the value before it has the same text, which is copied
// from where it was written: most grids hold long runs of nodata, zeros or
// a constant. Each text is written in place and only read back for a
// repeat, so that no value waits for the bytes of its own text just stored.
void AppendValuesText(BlockText& text, const double* values, int count, char separator) {
  // "%g" texts are at most 13 characters ("-1.23457e+308"); a repeat is
  // copied in one piece of this size, room for kMaxNumberText characters
  // being left at every value.
  constexpr std::size_t kRepeatCopy = 16;
  static_assert(kRepeatCopy <= kMaxNumberText);
  char* out = text.Reserve(static_cast<std::size_t>(std::max(count, 1)) * (kMaxNumberText + 1) + 1);
  const char* lastText = out;
  std::size_t lastLength = 0;
  std::uint64_t lastBits = 0;
  for (int j = 0; j < count; ++j) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(values[j]);
    if (j > 0) {
      *out++ = separator;
      if (bits == lastBits) {
        std::memmove(out, lastText, kRepeatCopy);  // the copy may overlap the text it repeats
        out += lastLength;
        continue;
      }
    }
    char* const end = WriteGeneral(out, values[j]);
    lastText = out;
    lastLength = static_cast<std::size_t>(end - out);
    lastBits = bits;
    out = end;
  }
  *out++ = '\n';
  text.Advance(out);
}

// Rows of a block: a few blocks for every thread, none above the block size.
int RowsPerOutputBlock(int nrows, int valuesPerRow) {
  const std::size_t rowText = static_cast<std::size_t>(std::max(valuesPerRow, 1)) * kTypicalCellText;
  const int rowsOfLargest = static_cast<int>(std::max<std::size_t>(1, kOutputBlock / rowText));
  const int threads = RowLoopsUseThreads() ? omp_get_max_threads() : 1;
  const int blocks = std::max(1, threads * kBlocksPerThread);
  return std::clamp((nrows + blocks - 1) / blocks, 1, rowsOfLargest);
}

void modelobject::FormatAsciiBlock(Matrix& grid, bool masked, int rowsPerBlock, int block, BlockText& text) {
  text.Clear();
  const int blockFirst = 1 + block * rowsPerBlock;
  const int blockLast = std::min(nrows_, blockFirst + rowsPerBlock - 1);
  for (int i = blockFirst; i <= blockLast; ++i) {
    double* row = grid[i];
    if (masked) MaskRow(row, SpanOfRow(i), ncols_, nodata_);
    AppendValuesText(text, row + 1, ncols_, '\t');
  }
}

// The blocks of rows are formatted on all threads and written in their
// order by the calling thread as soon as each is formatted, so that the
// file holds the bytes a single thread writes and the writing of a block
// overlaps with the formatting of the blocks after it. No thread waits for
// a sleeping thread to wake, which on a busy machine or with sleeping
// threads cost more than the formatting.
template <class Write>
void modelobject::WriteAsciiRows(Matrix& grid, bool masked, Write& write) {
  const int rowsPerBlock = RowsPerOutputBlock(nrows_, ncols_);
  const int blockCount = (nrows_ + rowsPerBlock - 1) / rowsPerBlock;
  std::vector<BlockText>& texts = GridBlockTexts(static_cast<std::size_t>(std::max(blockCount, 0)));
  auto format = [&](int b) { FormatAsciiBlock(grid, masked, rowsPerBlock, b, texts[static_cast<std::size_t>(b)]); };
  auto writeBlock = [&](int b) {
    const BlockText& text = texts[static_cast<std::size_t>(b)];
    write(text.Data(), 1, text.Size());
  };
  ForEachBlockHandedInOrder(blockCount, RowLoopsUseThreads(), format, writeBlock);
}

// A grid written behind is formatted whole before its file is handed over.
std::size_t modelobject::FormatAsciiBlocks(Matrix& grid, bool masked, std::vector<BlockText>& texts) {
  const int rowsPerBlock = RowsPerOutputBlock(nrows_, ncols_);
  const int blockCount = (nrows_ + rowsPerBlock - 1) / rowsPerBlock;
  if (texts.size() < static_cast<std::size_t>(std::max(blockCount, 0))) texts.resize(static_cast<std::size_t>(blockCount));
  ForEachRowInParallel(
      0, blockCount - 1,
      [&](int b) { FormatAsciiBlock(grid, masked, rowsPerBlock, b, texts[static_cast<std::size_t>(b)]); });
  return static_cast<std::size_t>(std::max(blockCount, 0));
}

void modelobject::ReportGridWriteFailure(const GridWriteFailure& failure) { RaiseGridWriteFailure(log_, failure); }

void modelobject::WriteGridFile(std::string_view fileName, Matrix& grid, bool ascii, bool doubles, bool masked) {
  SigintIgnoreGuard ignoreSigint;
  GridWriteBehind& behind = GridWriteBehind::Instance();
  ReportGridWriteFailure(behind.TakeFailure());
  std::string name(fileName);
  MakePath(outputDirectory_, name);
  if (grid.Empty() || grid.RowBound() < nrows_ || grid.ColumnBound() < ncols_) {
    WriteError(name, kWriteErrorNumber);  // no grid of the model geometry to write
  }
  behind.WaitForFile(name);

  FileHandle file(name, ascii ? "w" : "wb");
  if (!file) {
    if (log_ != nullptr) {
      if (ascii) {
        *log_ << "FATAL: error creating " << name << " for writing in text mode." << kEndEntry;
      } else {
        *log_ << "FATAL: error creating " << name << " for writing in binary mode." << kEndEntry;
      }
    }
    throw ModelError{error_code::kGridCreate};
  }
  auto write = [&](const void* data, std::size_t size, std::size_t count) {
    if (std::fwrite(data, size, count, file.get()) != count) WriteError(name, kWriteErrorNumber);
  };

  if (ascii) {
    const std::string header = AsciiHeader(ncols_, nrows_, xllcorner_, yllcorner_, cellsize_, nodata_);
    write(header.data(), 1, header.size());
    if (behind.Applies(static_cast<long long>(nrows_) * ncols_)) {
      std::vector<BlockText> texts = behind.TakeTexts();
      const std::size_t blocks = FormatAsciiBlocks(grid, masked, texts);
      behind.Submit(std::move(file), std::move(name), std::move(texts), blocks);
      return;
    }
    WriteAsciiRows(grid, masked, write);
  } else {
    fileHeader_ = FileHeader{
        static_cast<double>(ncols_), static_cast<double>(nrows_), xllcorner_, yllcorner_, cellsize_, nodata_};
    if (doubles) {
      write(fileHeader_.data(), sizeof(double), header::kCount);
    } else {
      for (double value : fileHeader_) {
        const float f = static_cast<float>(value);
        write(&f, sizeof f, 1);
      }
    }
    ResetStatistic(nodata_);
    std::vector<float> floatRow(doubles ? 0 : static_cast<std::size_t>(ncols_));
    for (int i = 1; i <= nrows_; ++i) {
      double* row = grid[i];
      const RowSpan span = SpanOfRow(i);
      if (masked) MaskRow(row, span, ncols_, nodata_);
      if (!RowHasDomainCells(span)) {
        std::fill(row + 1, row + ncols_ + 1, nodata_);
      } else {
        for (int j = span.first; j <= span.last; ++j) {
          AddToStatistic(row[j], cellWeights_ != nullptr ? (*cellWeights_)[i][j] : 1.0);
        }
      }
      if (doubles) {
        write(row + 1, sizeof(double), static_cast<std::size_t>(ncols_));
      } else {
        for (int j = 1; j <= ncols_; ++j) floatRow[static_cast<std::size_t>(j - 1)] = static_cast<float>(row[j]);
        write(floatRow.data(), sizeof(float), floatRow.size());
      }
    }
    const StatisticSummary s = GetStatistic();
    const double statistic[header::kStatisticCount] = {s.weightSum,   s.minimum, s.maximum,
                                                       s.weightedSum, s.mean,    s.standardDeviation};
    std::copy(std::begin(statistic), std::end(statistic), fileHeader_.begin() + header::kWeightSum);
    if (doubles) {
      if (std::fseek(file.get(), kDoubleStatisticOffset, SEEK_SET) != 0) WriteError(name, kWriteErrorNumber);
      write(statistic, sizeof(double), header::kStatisticCount);
    } else {
      if (std::fseek(file.get(), kFloatStatisticOffset, SEEK_SET) != 0) WriteError(name, kWriteErrorNumber);
      for (double value : statistic) {
        const float f = static_cast<float>(value);
        write(&f, sizeof f, 1);
      }
    }
  }

  if (!file.Close()) {
    if (log_ != nullptr) *log_ << "FATAL: error closing " << name << kEndEntry;
    throw ModelError{error_code::kGridWriteClose};
  }
}

}  // namespace tavrin
