// ReadStack and WriteStack: grids with several levels per cell, in text
// form (one value per line, cell by cell and level by level) or as binary
// doubles or floats behind the 12-number header with the level count last.

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

#include "framework/block_text.h"
#include "framework/blocks_in_order.h"
#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_file_format.h"
#include "framework/grid_text.h"
#include "framework/model_object.h"
#include "framework/parallel_rows.h"
#include "framework/run_signals.h"
#include "framework/string_helpers.h"

namespace tavrin {

namespace {

constexpr char kTextStackSignature[] = "stack";
constexpr std::size_t kMaxHeaderWord = 1200;
constexpr int kWriteErrorNumber = 18;
// A text value takes at least a digit and its line end.
constexpr double kMinTextValueBytes = 2.0;

constexpr const char* kTextHeaderWords[header::kCount] = {"stack_ncols", "nrows", "xll", "yll", "cs",      "nodata",
                                                          "cnt",         "min",   "max", "sum", "average", "numlevels"};

enum class StackForm { Text, Doubles, Floats };

// Bytes of the file from the current position to its end.
double RemainingBytes(std::FILE* file) {
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0.0;
  const long end = std::ftell(file);
  std::fseek(file, here, SEEK_SET);
  return end > here ? static_cast<double>(end - here) : 0.0;
}

// Levels 0..L of the cells of one row, cell by cell; the stack may hold
// more levels than are written.
template <class T>
void CopyStackRow(const Matrix3D& stack, int i, int ncols, int levelCount, T* out) {
  for (int j = 1; j <= ncols; ++j) {
    for (int k = 0; k <= levelCount; ++k) *out++ = static_cast<T>(stack[i][j][k]);
  }
}

}  // namespace

// The rows' text is made in blocks of rows on all threads and written in
// their order by the calling thread as soon as each is made (a stack of
// every layer holds some 90 bytes of text per cell and layer count); each
// block's text is freed once written, so that no more than the blocks in
// flight are held.
template <class Write>
void modelobject::WriteStackTextRows(const Matrix3D& stack, int levelCount, Write& write) {
  const int valuesPerRow = (levelCount + 1) * ncols_;
  const int rowsPerBlock = RowsPerOutputBlock(nrows_, valuesPerRow);
  const int blockCount = (nrows_ + rowsPerBlock - 1) / rowsPerBlock;
  std::vector<BlockText> texts(static_cast<std::size_t>(std::max(blockCount, 0)));
  auto make = [&](int b) {
    thread_local std::vector<double> row;
    row.resize(static_cast<std::size_t>(valuesPerRow));
    BlockText& text = texts[static_cast<std::size_t>(b)];
    const int first = 1 + b * rowsPerBlock;
    const int last = std::min(nrows_, first + rowsPerBlock - 1);
    for (int i = first; i <= last; ++i) {
      CopyStackRow(stack, i, ncols_, levelCount, row.data());
      AppendValuesText(text, row.data(), valuesPerRow, '\n');
    }
  };
  auto hand = [&](int b) {
    BlockText& text = texts[static_cast<std::size_t>(b)];
    write(text.Data(), 1, text.Size());
    text = BlockText();
  };
  ForEachBlockHandedInOrder(blockCount, RowLoopsUseThreads(), make, hand);
}

int modelobject::ReadStack(std::string_view fileName, Matrix3D& stack) {
  SigintIgnoreGuard ignoreSigint;
  std::string name(fileName);
  MakePath(inputDirectory_, name);
  FileHandle file(name, "rb");
  if (!file) {
    if (log_ != nullptr) *log_ << "FATAL: error opening " << name << kEndEntry;
    throw ModelError{error_code::kGridOpen};
  }
  if (log_ != nullptr) *log_ << "reading " << name << " for " << moduleName_ << "..." << kEndEntry;

  auto fail = [&](const auto&... message) { FailWith(log_, error_code::kGridRead, message...); };
  auto closeOrFail = [&] {
    if (file.Close()) return;
    if (log_ != nullptr) *log_ << "FATAL: error closing stack " << name << kEndEntry;
    throw ModelError{error_code::kGridClose};
  };

  // The form and the header.
  char first[sizeof kTextStackSignature - 1] = {};
  const std::size_t got = std::fread(first, 1, sizeof first, file.get());
  std::rewind(file.get());
  StackForm form;
  std::optional<FileContent> text;
  TextScanner scanner{std::string_view()};
  double remainingBytes = 0.0;
  if (got == sizeof first && std::string_view(first, sizeof first) == kTextStackSignature) {
    form = StackForm::Text;
    text.emplace(file.get());
    remainingBytes = static_cast<double>(text->Text().size());
    scanner = TextScanner(text->Text());
    for (int k = 0; k < header::kCount; ++k) {
      std::string_view word;
      if (!scanner.ReadWord(word, kMaxHeaderWord) || !scanner.ReadReal(fileHeader_[k])) {
        fail("FATAL: error reading from ", name);
      }
    }
  } else {
    if (std::fread(fileHeader_.data(), sizeof(double), header::kCount, file.get()) != header::kCount) {
      fail("FATAL: error reading from ", name);
    }
    if (fileHeader_[header::kNodata] == kBinaryNodataMarker) {
      form = StackForm::Doubles;
    } else {
      std::rewind(file.get());
      float floats[header::kCount];
      if (std::fread(floats, sizeof(float), header::kCount, file.get()) != header::kCount ||
          floats[header::kNodata] != static_cast<float>(kBinaryNodataMarker)) {
        fail("FATAL: could not recognise file format (ascii, double or double) for stack ", name);
      }
      form = StackForm::Floats;
      for (int k = 0; k < header::kCount; ++k) fileHeader_[k] = floats[k];
    }
    remainingBytes = RemainingBytes(file.get());
  }

  const FileHeader& h = fileHeader_;
  const double levels = std::floor(h[header::kLevels]);
  const bool floats = form == StackForm::Floats;
  const bool matches =
      std::floor(h[header::kColumns]) == ncols_ && std::floor(h[header::kRows]) == nrows_ &&
      h[header::kXllcorner] == AsStored(xllcorner_, floats) && h[header::kYllcorner] == AsStored(yllcorner_, floats) &&
      h[header::kCellsize] == AsStored(cellsize_, floats) && h[header::kNodata] == AsStored(nodata_, floats);
  if (!matches) {
    LogGeometryMismatch(name, /*gridForm=*/false);
    closeOrFail();
    throw ModelError{error_code::kGridGeometry};
  }
  // The level count comes from the file: it must be whole and not negative,
  // and the file must hold that many values before they are allocated. A
  // binary file that is too short is reported at the cell where its data end.
  if (!(levels >= 0.0) || levels >= INT_MAX)
    fail("FATAL: error reading from ", name, ": the level count does not fit the file");
  const double cells = static_cast<double>(ncols_) * static_cast<double>(nrows_);
  const double valueBytes =
      form == StackForm::Text ? kMinTextValueBytes : (form == StackForm::Doubles ? sizeof(double) : sizeof(float));
  if ((levels + 1.0) * cells * valueBytes > remainingBytes) {
    if (form == StackForm::Text) fail("FATAL: error reading from ", name, ": the level count does not fit the file");
    const auto completeCells = static_cast<long long>(std::floor(remainingBytes / valueBytes / (levels + 1.0)));
    const long long row = completeCells / ncols_ + 1;
    const long long column = completeCells % ncols_ + 1;
    if (form == StackForm::Doubles)
      fail("FATAL: error reading double stack ", name, "at row ", row, ", column ", column);
    fail("FATAL: error reading float stack ", name, "at row ", row, ", column ", column);
  }
  const int levelCount = static_cast<int>(levels);
  const auto perCell = static_cast<std::size_t>(levelCount) + 1;

  stack = d3_matrix(1, nrows_, 1, ncols_, levelCount);
  std::vector<float> floatRow(form == StackForm::Floats ? perCell * static_cast<std::size_t>(ncols_) : 0);
  const std::size_t rowValues = perCell * static_cast<std::size_t>(ncols_);
  for (int i = 1; i <= nrows_; ++i) {
    // The cells of a row lie one behind the other, level 0 first.
    double* row = stack[i][1];
    switch (form) {
      case StackForm::Text:
        for (int j = 1; j <= ncols_; ++j) {
          for (int k = 0; k <= levelCount; ++k) {
            if (!scanner.ReadReal(stack[i][j][k])) {
              fail("FATAL: error reading ascii stack ", name, "at row ", i, ", column ", j, ", level ", k);
            }
          }
        }
        break;
      case StackForm::Doubles: {
        const std::size_t read = std::fread(row, sizeof(double), rowValues, file.get());
        if (read != rowValues) {
          fail("FATAL: error reading double stack ", name, "at row ", i, ", column ",
               static_cast<long long>(read / perCell) + 1);
        }
        break;
      }
      case StackForm::Floats: {
        const std::size_t read = std::fread(floatRow.data(), sizeof(float), rowValues, file.get());
        if (read != rowValues) {
          fail("FATAL: error reading float stack ", name, "at row ", i, ", column ",
               static_cast<long long>(read / perCell) + 1);
        }
        for (std::size_t v = 0; v < rowValues; ++v) row[v] = floatRow[v];
        break;
      }
    }
  }
  closeOrFail();
  return levelCount;
}

void modelobject::WriteStack(std::string_view fileName, const Matrix3D& stack, int levelCount, bool ascii,
                             bool doubles) {
  SigintIgnoreGuard ignoreSigint;
  std::string name(fileName);
  MakePath(outputDirectory_, name);
  if (stack.Empty() || levelCount < 0 || stack.FirstBound() < nrows_ || stack.SecondBound() < ncols_ ||
      stack.ThirdBound() < levelCount) {
    WriteError(name, kWriteErrorNumber);  // no stack of the model geometry with these levels
  }
  FileHandle file(name, ascii ? "w" : "wb");
  if (!file) {
    if (log_ != nullptr) *log_ << "FATAL: error opening " << name << kEndEntry;
    throw ModelError{error_code::kGridCreate};
  }
  auto write = [&](const void* data, std::size_t size, std::size_t count) {
    if (std::fwrite(data, size, count, file.get()) != count) WriteError(name, kWriteErrorNumber);
  };

  fileHeader_ =
      FileHeader{static_cast<double>(ncols_), static_cast<double>(nrows_), xllcorner_, yllcorner_, cellsize_, nodata_};
  fileHeader_[header::kLevels] = levelCount;
  const auto perCell = static_cast<std::size_t>(levelCount) + 1;
  const std::size_t rowValues = perCell * static_cast<std::size_t>(ncols_);

  if (ascii) {
    std::string text;
    for (int k = 0; k < header::kCount; ++k) {
      text += kTextHeaderWords[k];
      text += '\t';
      text += HeaderReal(fileHeader_[k]);
      text += '\n';
    }
    write(text.data(), 1, text.size());
    WriteStackTextRows(stack, levelCount, write);
  } else if (doubles) {
    write(fileHeader_.data(), sizeof(double), header::kCount);
    std::vector<double> row(rowValues);
    for (int i = 1; i <= nrows_; ++i) {
      CopyStackRow(stack, i, ncols_, levelCount, row.data());
      write(row.data(), sizeof(double), rowValues);
    }
  } else {
    for (double value : fileHeader_) {
      const float f = static_cast<float>(value);
      write(&f, sizeof f, 1);
    }
    std::vector<float> row(rowValues);
    for (int i = 1; i <= nrows_; ++i) {
      CopyStackRow(stack, i, ncols_, levelCount, row.data());
      write(row.data(), sizeof(float), rowValues);
    }
  }

  if (!file.Close()) {
    if (log_ != nullptr) *log_ << "FATAL: error closing " << name << kEndEntry;
    throw ModelError{error_code::kGridWriteClose};
  }
}

}  // namespace tavrin
