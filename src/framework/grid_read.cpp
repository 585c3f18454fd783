// ReadGrid: format recognition, the header, the geometry check and the
// cells of ASCII, binary double and binary float grids, and GIF pictures.

#include <cmath>
#include <optional>
#include <vector>

#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/gif_decoder.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_file_format.h"
#include "framework/grid_text.h"
#include "framework/grid_write_behind.h"
#include "framework/model_object.h"
#include "framework/run_signals.h"
#include "framework/string_helpers.h"

namespace tavrin {

namespace {

// This counts the repeats after the first try: attempt runs from 0 to 5, so a missing file costs
// six opens and five waits of 200 ms, about one second, before kGridOpen is thrown.
constexpr int kOpenRetries = 5;
constexpr std::chrono::milliseconds kOpenRetryDelay{200};
constexpr std::size_t kMaxHeaderWord = 1200;
constexpr std::size_t kGeometryNameLength = 35;

// Opens the file for binary reading; a grid produced by a partner may
// appear a moment late, so a failed open is tried again five times.
FileHandle OpenWithRetries(DiagnosticLog* log, const std::string& name) {
  for (int attempt = 0;; ++attempt) {
    FileHandle file(name, "rb");
    if (file) return file;
    // Tested before the message and the wait, so the last failure goes straight to the final
    // message without another delay.
    if (attempt == kOpenRetries) break;
    if (log != nullptr) {
      *log << "FATAL: error opening " << name
           << ". Will try again in 200ms... (retriesleft = " << kOpenRetries - attempt << ")" << kEndEntry;
    }
    WaitBeforeOpenRetry(kOpenRetryDelay);
  }
  if (log != nullptr) *log << "FATAL: still error opening " << name << " - no retry." << kEndEntry;
  throw ModelError{error_code::kGridOpen};
}

// Recognises the format by the first bytes and leaves the stream at its start.
GridFormat RecogniseFormat(DiagnosticLog* log, std::FILE* file, const std::string& name) {
  if (const std::optional<GridFormat> format = SniffGridFormat(file)) return *format;
  if (log != nullptr) {
    *log << "FATAL: could not recognise file format (ascii, single or double) for " << name << kEndEntry;
  }
  throw ModelError{error_code::kGridRead};
}

}  // namespace

// The result is null without a registry and also while record 1 has no grid, so callers must test
// it.
const Matrix* modelobject::ZoneGrid() const {
  if (gridRegistry_ == nullptr) return nullptr;
  return (*gridRegistry_)[1].grid;
}

const std::string& modelobject::ZoneGridFileName() const {
  // Static because the method returns a reference, which must stay valid after the call when there
  // is no registry.
  static const std::string kNone;
  if (gridRegistry_ == nullptr) return kNone;
  return (*gridRegistry_)[1].fileName;
}

// Writes pairs with the model's own value first and the file's second. ReadGrid has already
// floored the file's corners, while the model's are printed as they are, so 1000.5 beside 1000 is
// not in itself the mismatch.
void modelobject::LogGeometryMismatch(const std::string& name, bool gridForm) {
  if (log_ == nullptr) return;
  const FileHeader& h = fileHeader_;
  *log_ << "FATAL: " << name << " has not the specified grid measures (in " << moduleName_;
  if (gridForm) {
    *log_ << ")!\n"
          << LastCharacters(ZoneGridFileName(), kGeometryNameLength) << " " << LastCharacters(name, kGeometryNameLength)
          << "\n";
  } else {
    *log_ << ")\n";
  }
  *log_ << ncols_ << " " << h[header::kColumns] << "\n"
        << nrows_ << " " << h[header::kRows] << "\n"
        << xllcorner_ << " " << h[header::kXllcorner] << "\n"
        << yllcorner_ << " " << h[header::kYllcorner] << "\n"
        << cellsize_ << " " << h[header::kCellsize] << "\n"
        << nodata_ << " " << h[header::kNodata] << kEndEntry;
}

void modelobject::ReadGifPicture(const std::string& name, Matrix& grid, bool allocate) {
  // The picture's own georeference is in gif_. The header gets the model's measures instead, so
  // that the geometry check ReadGrid runs afterwards on fileHeader_ compares equal values.
  fileHeader_ =
      FileHeader{static_cast<double>(ncols_), static_cast<double>(nrows_), xllcorner_, yllcorner_, cellsize_, nodata_};
  auto fail = [&](const std::string& text) {
    if (log_ != nullptr) *log_ << "FATAL: error reading GIF " << name << " (" << text << ")" << kEndEntry;
    throw ModelError{error_code::kGridRead};
  };
  // Written as a negation so that NaN is refused along with zero and negative sizes; an infinite
  // size passes here and is caught by the next test.
  if (!(gif_.cellsize > 0.0)) fail("no georeference given for the picture");
  if (!std::isfinite(gif_.cellsize) || !std::isfinite(gif_.xllcorner) || !std::isfinite(gif_.yllcorner)) {
    fail("georeference of the picture is not finite");
  }
  // A picture is resampled into an existing grid; with allocation asked
  // for, the new grid receives it.
  if (allocate) grid = matrix(1, nrows_, 1, ncols_);
  if (grid.Empty() || grid.RowBound() < nrows_ || grid.ColumnBound() < ncols_) {
    if (log_ != nullptr) {
      *log_ << "FATAL: error reading grid " << name << " no memory allocated (pointer given to function is NULL)"
            << kEndEntry;
    }
    throw ModelError{error_code::kGridRead};
  }
  int width = 0;
  int height = 0;
  // Declared outside the try block because the resampling after it still needs the decoded pixels.
  Matrix picture;
  // The screen size must be read before the matrix is made, since it gives the bounds. A GifError
  // is turned into the kGridRead failure; other exceptions pass through unchanged.
  try {
    GifReader reader(name);
    reader.ReadScreenSize(width, height);
    reader.DecodeGif();
    picture = matrix(1, height, 1, width);
    reader.CopyPicture(picture);
  } catch (const GifError& error) {
    fail(error.text);
  }
  // Goes from the picture's width, height and georeference to the model's rows and columns. The
  // code conversion follows on the resampled grid, so it covers ncols_ by nrows_ cells and not the
  // picture's pixels.
  GifReader::ResampleToGrid(picture, width, height, gif_.xllcorner, gif_.yllcorner, gif_.cellsize, xllcorner_,
                            yllcorner_, cellsize_, grid, ncols_, nrows_, gif_.mask);
  GifReader::ConvertPixelCodes(grid, ncols_, nrows_, gifMapping_.f1, gifMapping_.x1, gifMapping_.f2, gifMapping_.x2,
                               gifMapping_.threshold);
}

// Control runs from opening and format recognition through the header, the geometry check and the
// cells to the close and the optional nodata fill. Failures on the way end in a thrown error code.
// The header stays in fileHeader_ afterwards.
void modelobject::ReadGrid(std::string_view fileName, Matrix& grid, int fillMode, bool allocate, bool verbose,
                           double fillValue, bool report) {
  // The guard lives until the method returns or throws, so it spans the reading and the fill.
  SigintIgnoreGuard ignoreSigint;
  std::string name(fileName);
  // The path must be completed first, because the wait and the open below both use the full name.
  MakePath(inputDirectory_, name);
  GridWriteBehind::Instance().WaitForFile(name);  // a grid this run writes is read whole

  FileHandle file = OpenWithRetries(log_, name);
  const GridFormat format = RecogniseFormat(log_, file.get(), name);
  if (verbose && log_ != nullptr) *log_ << "reading " << name << " for " << moduleName_ << "..." << kEndEntry;

  // The code after these calls relies on not being reached after a failure; an empty grid, for
  // example, would otherwise be indexed in the cell loop.
  auto failRead = [&](const auto&... message) { FailWith(log_, error_code::kGridRead, message...); };
  auto closeOrFail = [&] {
    if (file.Close()) return;
    if (log_ != nullptr) *log_ << "FATAL: error closing grid " << name << kEndEntry;
    throw ModelError{error_code::kGridClose};
  };

  // The header.
  std::optional<FileContent> text;
  // Scanner and text are declared outside the switch because the ASCII cell loop goes on reading
  // where the header ended, so the text has to outlive the header case.
  TextScanner scanner{std::string_view()};
  fileHeader_ = FileHeader{};
  switch (format) {
    case GridFormat::Ascii: {
      text.emplace(file.get());
      scanner = TextScanner(text->Text());
      // The header is read as pairs of a word and a number. The word is dropped without
      // comparison, so the position of a pair decides which header field it fills, not its label.
      for (int k = 0; k < header::kAsciiCount; ++k) {
        std::string_view word;
        if (!scanner.ReadWord(word, kMaxHeaderWord) || !scanner.ReadReal(fileHeader_[k])) {
          failRead("FATAL: error reading ascii value #", k + 1, " from ", name);
        }
      }
      break;
    }
    case GridFormat::Doubles:
      if (std::fread(fileHeader_.data(), sizeof(double), header::kCount, file.get()) != header::kCount) {
        failRead("FATAL: error reading double value from the header of ", name);
      }
      break;
    case GridFormat::Floats:
      // Read one by one because the header holds doubles: a float has to be widened on assignment
      // and cannot be read straight into the array.
      for (int k = 0; k < header::kCount; ++k) {
        float value = 0.0f;
        if (std::fread(&value, sizeof value, 1, file.get()) != 1) {
          failRead("FATAL: error reading double value #", k + 1, " from the header of ", name);
        }
        fileHeader_[k] = value;
      }
      break;
    case GridFormat::Gif:
      // The picture is opened again by name and fills the grid here, before the geometry check;
      // allocation and the cell loop below are skipped for it.
      ReadGifPicture(name, grid, allocate);
      break;
  }

  // The geometry check; corners count by their whole part.
  fileHeader_[header::kXllcorner] = std::floor(fileHeader_[header::kXllcorner]);
  fileHeader_[header::kYllcorner] = std::floor(fileHeader_[header::kYllcorner]);
  const FileHeader& h = fileHeader_;
  const bool floats = format == GridFormat::Floats;
  // The model's values go through AsStored because a float file cannot hold every double: 0.1
  // comes back as about 0.10000000149 and would fail the exact cell size comparison. The nodata
  // value may be lower than the model's but not higher: with -9999 in the model, -9999 passes and
  // -1 is refused.
  const bool matches = std::floor(h[header::kColumns]) == ncols_ && std::floor(h[header::kRows]) == nrows_ &&
                       std::floor(AsStored(xllcorner_, floats)) == h[header::kXllcorner] &&
                       std::floor(AsStored(yllcorner_, floats)) == h[header::kYllcorner] &&
                       h[header::kCellsize] == AsStored(cellsize_, floats) &&
                       !(h[header::kNodata] > AsStored(nodata_, floats));
  if (!matches) {
    LogGeometryMismatch(name, /*gridForm=*/true);
    // If this close fails, kGridClose is thrown in place of the geometry error.
    closeOrFail();
    throw ModelError{error_code::kGridGeometry};
  }

  if (format != GridFormat::Gif) {
    if (allocate) {
      // Allocated after the geometry check, so a mismatching ASCII or binary file leaves the
      // caller's grid as it was. A grid passed in may be larger than the model area, but not
      // smaller.
      grid = matrix(1, nrows_, 1, ncols_);
    } else if (grid.Empty() || grid.RowBound() < nrows_ || grid.ColumnBound() < ncols_) {
      failRead("FATAL: error reading grid ", name, " no memory allocated (pointer given to function is NULL)");
    }
  }

  // The cells, row 1 (the northern edge) first.
  const auto columns = static_cast<std::size_t>(ncols_);
  std::vector<float> floatRow(format == GridFormat::Floats ? columns : 0);
  for (int i = 1; i <= nrows_ && format != GridFormat::Gif; ++i) {
    double* row = grid[i];
    switch (format) {
      case GridFormat::Ascii:
        for (int j = 1; j <= ncols_; ++j) {
          if (!scanner.ReadReal(row[j])) {
            failRead("FATAL: error reading ascii grid ", name, " in ASCII-Format in row ", i, ", col ", j);
          }
        }
        break;
      case GridFormat::Doubles:
        // Rows are indexed from 1, so the data starts at row + 1: with three columns the read
        // fills row[1] to row[3].
        if (std::fread(row + 1, sizeof(double), columns, file.get()) != columns) {
          failRead("FATAL: error reading double grid ", name);
        }
        break;
      case GridFormat::Floats:
        if (std::fread(floatRow.data(), sizeof(float), columns, file.get()) != columns) {
          failRead("FATAL: error reading double grid ", name);
        }
        // Shifts from the buffer's base 0 to the grid's base 1 while widening to double:
        // floatRow[0] goes to row[1].
        for (std::size_t j = 0; j < columns; ++j) row[j + 1] = floatRow[j];
        break;
      case GridFormat::Gif:
        break;
    }
  }

  // Closed before the fill, so a close error is reported before any nodata cell is replaced. Fill
  // modes other than 1 and 2 leave the cells as read.
  closeOrFail();
  if (fillMode == 1 || fillMode == 2) FillNodata(name, grid, fillMode, verbose, fillValue, report);
}

}  // namespace tavrin
