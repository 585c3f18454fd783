#include "application/zone_grid_file.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_file_format.h"
#include "framework/grid_text.h"
#include "framework/memory_handling.h"
#include "framework/run_signals.h"

namespace tavrin {

namespace {

// Longest header word skipped in an ASCII header (the buffer of the format).
constexpr std::size_t kMaxHeaderWord = 1200;
// Sizes from the header must fit the grid's integer indices.
constexpr double kMaxDimension = 2147483647.0;

// The zone grid is allocated before any model object owns the geometry; the
// allocator reports a failure through the run's log.
class ZoneGridAllocator : public memory_handling {
 public:
  explicit ZoneGridAllocator(DiagnosticLog* log) { log_ = log; }
};

double FileBytes(std::FILE* file) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || status.st_size < 0) return 0.0;
  return static_cast<double>(status.st_size);
}

// The message that starts every failure of the cells of this form.
template <class... Detail>
[[noreturn]] void FailCells(DiagnosticLog* log, GridFormat format, const std::string& name, const Detail&... detail) {
  if (format == GridFormat::Floats)
    FailWith(log, error_code::kGridRead, "FATAL: error reading double grid ", name, detail...);
  FailWith(log, error_code::kGridRead, "FATAL: error reading grid ", name, detail...);
}

// The header values read from the file become the geometry; sizes and
// georeference that no grid can have are refused before anything is
// allocated, and a header may not promise more cells than the file can hold.
GridHeader CheckedHeader(DiagnosticLog* log, const FileHeader& h, GridFormat format, const std::string& name,
                         double valuesInFile) {
  const double columns = std::trunc(h[header::kColumns]);
  const double rows = std::trunc(h[header::kRows]);
  if (!(columns >= 1.0 && columns <= kMaxDimension && rows >= 1.0 && rows <= kMaxDimension)) {
    FailWith(log, error_code::kGridRead, "FATAL: invalid grid size in the header of ", name, " (ncols ",
             h[header::kColumns], ", nrows ", h[header::kRows], ")");
  }
  const GridHeader result{static_cast<int>(columns), static_cast<int>(rows), h[header::kXllcorner],
                          h[header::kYllcorner],     h[header::kCellsize],   h[header::kNodata]};
  if (!std::isfinite(result.xllcorner) || !std::isfinite(result.yllcorner) || !std::isfinite(result.nodata) ||
      !(std::isfinite(result.cellsize) && result.cellsize > 0.0)) {
    FailWith(log, error_code::kGridRead, "FATAL: invalid georeference in the header of ", name,
             " (corners and nodata value must be finite numbers, the cell size a positive one)");
  }
  if (columns * rows > valuesInFile) {
    FailCells(log, format, name, ": its header declares ", result.ncols, " columns and ", result.nrows,
              " rows, more values than the file holds");
  }
  return result;
}

FileHeader ReadTextHeader(DiagnosticLog* log, TextScanner& scanner, const std::string& name) {
  FileHeader h{};
  for (int k = 0; k < header::kAsciiCount; ++k) {
    std::string_view word;
    if (!scanner.ReadWord(word, kMaxHeaderWord) || !scanner.ReadReal(h[k])) {
      FailWith(log, error_code::kGridRead, "FATAL: error reading ", name);
    }
  }
  return h;
}

FileHeader ReadDoubleHeader(DiagnosticLog* log, std::FILE* file, const std::string& name) {
  FileHeader h{};
  if (std::fread(h.data(), sizeof(double), header::kCount, file) != header::kCount) {
    FailWith(log, error_code::kGridRead, "FATAL: error reading double value from the header of ", name);
  }
  return h;
}

FileHeader ReadFloatHeader(DiagnosticLog* log, std::FILE* file, const std::string& name) {
  FileHeader h{};
  for (int k = 0; k < header::kCount; ++k) {
    float value = 0.0f;
    if (std::fread(&value, sizeof value, 1, file) != 1) {
      FailWith(log, error_code::kGridRead, "FATAL: error reading double value #", k + 1, " from the header of ", name);
    }
    h[k] = value;
  }
  return h;
}

void ReadTextCells(DiagnosticLog* log, TextScanner& scanner, const std::string& name, const GridHeader& g,
                   Matrix& grid) {
  for (int i = 1; i <= g.nrows; ++i) {
    double* row = grid[i];
    for (int j = 1; j <= g.ncols; ++j) {
      if (!scanner.ReadReal(row[j])) FailCells(log, GridFormat::Ascii, name);
    }
  }
}

// Binary cells, doubles read straight into the row, floats through a row
// buffer; a value that is not a finite number is refused like a bad text value.
void ReadBinaryCells(DiagnosticLog* log, std::FILE* file, GridFormat format, const std::string& name,
                     const GridHeader& g, Matrix& grid) {
  const auto columns = static_cast<std::size_t>(g.ncols);
  std::vector<float> floatRow(format == GridFormat::Floats ? columns : 0);
  for (int i = 1; i <= g.nrows; ++i) {
    double* row = grid[i];
    if (format == GridFormat::Doubles) {
      if (std::fread(row + 1, sizeof(double), columns, file) != columns) FailCells(log, format, name);
    } else {
      if (std::fread(floatRow.data(), sizeof(float), columns, file) != columns) FailCells(log, format, name);
      for (std::size_t j = 0; j < columns; ++j) row[j + 1] = floatRow[j];
    }
    for (int j = 1; j <= g.ncols; ++j) {
      if (!std::isfinite(row[j])) FailCells(log, format, name, " (not a finite number in row ", i, ", col ", j, ")");
    }
  }
}

GridHeader ReadOpenZoneGrid(DiagnosticLog* log, FileHandle& file, const std::string& name, Matrix& grid) {
  const std::optional<GridFormat> format = SniffGridFormat(file.get());
  if (!format || *format == GridFormat::Gif) {
    FailWith(log, error_code::kGridRead, "FATAL: could not recognise file format (ascii, double or double) for ", name);
  }
  ZoneGridAllocator allocator(log);
  GridHeader g{};
  if (*format == GridFormat::Ascii) {
    const FileContent content(file.get());
    TextScanner scanner(content.Text());
    const FileHeader h = ReadTextHeader(log, scanner, name);
    // Every text value takes a character and a separator (the last none).
    g = CheckedHeader(log, h, *format, name, (static_cast<double>(scanner.Remaining()) + 1.0) / 2.0);
    grid = allocator.matrix(1, g.nrows, 1, g.ncols);
    ReadTextCells(log, scanner, name, g, grid);
  } else {
    const bool floats = *format == GridFormat::Floats;
    const FileHeader h = floats ? ReadFloatHeader(log, file.get(), name) : ReadDoubleHeader(log, file.get(), name);
    const double valueBytes = floats ? sizeof(float) : sizeof(double);
    g = CheckedHeader(log, h, *format, name, std::floor(FileBytes(file.get()) / valueBytes) - header::kCount);
    grid = allocator.matrix(1, g.nrows, 1, g.ncols);
    ReadBinaryCells(log, file.get(), *format, name, g, grid);
  }
  if (!file.Close()) FailWith(log, error_code::kGridClose, "FATAL: error closing grid ", name);
  return g;
}

}  // namespace

GridHeader ReadZoneGridFile(DiagnosticLog* log, const std::string& fileName, Matrix& grid) {
  GridHeader g{};
  {
    SigintIgnoreGuard ignoreSigint;
    FileHandle file(fileName, "rb");
    if (!file) FailWith(log, error_code::kGridOpen, "FATAL: error opening ", fileName);
    g = ReadOpenZoneGrid(log, file, fileName, grid);
  }
  DefaultCtrlC();
  return g;
}

}  // namespace tavrin
