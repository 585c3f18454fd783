#include "framework/time_series_reader.h"

#include <stdio.h>  // fseeko: offsets beyond 2 GiB

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "framework/file_handle.h"
#include "framework/model_error.h"
#include "framework/text_numbers.h"

namespace tavrin {
namespace {

constexpr std::size_t kBlockBytes = 16 * 1024;  // bytes read from the file at a time
constexpr std::int64_t kBytesPerValue = 8;      // budget of one value of a row
constexpr std::int64_t kBytesPerDate = 16;      // budget of the date of a row

// White space as the C library's "C" locale knows it.
bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// A number that fills the whole token. A leading '+' is taken as the C
// stream functions take it.
template <class T>
bool ParseWholeToken(std::string_view token, T& value) {
  const char* begin = token.data();
  const char* end = begin + token.size();
  if (begin != end && *begin == '+') {
    ++begin;
    if (begin != end && *begin == '-') return false;
  }
  T parsed{};
  std::from_chars_result read{};
  if constexpr (std::is_floating_point_v<T>) {
    read = text::FromCharsFinite(begin, end, parsed);
  } else {
    read = std::from_chars(begin, end, parsed);
  }
  const auto [stop, error] = read;
  if (error != std::errc() || stop != end) return false;
  value = parsed;
  return true;
}

// Reads a table file block by block as a stream of white-space-delimited
// tokens and keeps count of the file offset reached. A token that reaches
// past the block is completed by the next block; the block grows only for
// a single token longer than itself.
class BlockScanner {
 public:
  BlockScanner(std::FILE* file, std::vector<char>& block, std::int64_t start)
      : file_(file), block_(block), base_(start) {
    if (block_.size() < kBlockBytes) block_.resize(kBlockBytes);
  }

  // File offset just behind what has been consumed.
  std::int64_t Position() const { return base_ + static_cast<std::int64_t>(pos_); }
  bool ReadFailed() const { return failed_; }

  // The next character without consuming it, EOF at the end of the file.
  int Peek() {
    if (pos_ == end_ && !Load()) return EOF;
    return static_cast<unsigned char>(block_[pos_]);
  }

  // Consumes the rest of the line with its newline; false when the file
  // ends first.
  bool SkipLine() {
    for (;;) {
      const void* newline = std::memchr(block_.data() + pos_, '\n', end_ - pos_);
      if (newline != nullptr) {
        pos_ = static_cast<std::size_t>(static_cast<const char*>(newline) - block_.data()) + 1;
        return true;
      }
      pos_ = end_;
      if (!Load()) return false;
    }
  }

  // Skips white space; false when nothing else is left.
  bool SkipWhiteSpace() {
    for (;;) {
      while (pos_ < end_ && IsWhiteSpace(block_[pos_])) ++pos_;
      if (pos_ < end_) return true;
      if (!Load()) return false;
    }
  }

  // Skips white space up to the newline; true when a token follows on the
  // same line.
  bool SkipBlanksInLine() {
    for (;;) {
      while (pos_ < end_ && block_[pos_] != '\n' && IsWhiteSpace(block_[pos_])) ++pos_;
      if (pos_ < end_) return block_[pos_] != '\n';
      if (!Load()) return false;
    }
  }

  // The next token, empty at the end of the file; valid until the next call.
  std::string_view NextToken() {
    if (!SkipWhiteSpace()) return {};
    std::size_t length = 0;
    for (;;) {
      while (pos_ + length < end_ && !IsWhiteSpace(block_[pos_ + length])) ++length;
      if (pos_ + length < end_ || !Load()) break;
    }
    const std::string_view token(block_.data() + pos_, length);
    pos_ += length;
    return token;
  }

 private:
  // Keeps the unconsumed bytes at the front and appends the next bytes of
  // the file; false at the end of the file or on a read failure.
  bool Load() {
    if (atEnd_) return false;
    const std::size_t kept = end_ - pos_;
    if (pos_ > 0) {
      std::memmove(block_.data(), block_.data() + pos_, kept);
      base_ += static_cast<std::int64_t>(pos_);
      pos_ = 0;
      end_ = kept;
    }
    if (end_ == block_.size()) block_.resize(block_.size() * 2);
    const std::size_t got = std::fread(block_.data() + end_, 1, block_.size() - end_, file_);
    if (got == 0) {
      atEnd_ = true;
      failed_ = std::ferror(file_) != 0;
      return false;
    }
    end_ += got;
    return true;
  }

  std::FILE* file_;
  std::vector<char>& block_;
  std::int64_t base_;    // file offset of block_[0]
  std::size_t pos_ = 0;  // next unconsumed byte
  std::size_t end_ = 0;  // end of the bytes loaded
  bool atEnd_ = false;
  bool failed_ = false;
};

template <class Date>
bool ReadDate(BlockScanner& scanner, Date& date) {
  return ParseWholeToken(scanner.NextToken(), date.year) && ParseWholeToken(scanner.NextToken(), date.month) &&
         ParseWholeToken(scanner.NextToken(), date.day) && ParseWholeToken(scanner.NextToken(), date.hour);
}

bool ReadValues(BlockScanner& scanner, double* values, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    if (!ParseWholeToken(scanner.NextToken(), values[i])) return false;
  }
  return true;
}

// The numbers that follow one after the other up to the end of the line.
std::int64_t CountValuesOnLine(BlockScanner& scanner) {
  std::int64_t count = 0;
  double ignored = 0.0;
  while (scanner.SkipBlanksInLine() && ParseWholeToken(scanner.NextToken(), ignored)) ++count;
  return count;
}

}  // namespace

TimeSeriesReader::TimeSeriesReader(const std::string& fileName, int unused, std::int64_t bufferBytes) {
  Open(fileName, unused, bufferBytes);
}

int TimeSeriesReader::Open(const std::string& fileName, int /*unused*/, std::int64_t bufferBytes) {
  if (state_ != TimeSeriesState::kNotOpened) return 0;
  fileName_ = fileName;
  bufferBytes_ = bufferBytes;
  int headerLines = 0;
  {
    FileHandle file(fileName_, "rb");
    if (!file) {
      state_ = TimeSeriesState::kOpenFailed;
      return static_cast<int>(TimeSeriesState::kOpenFailed);
    }
    BlockScanner scanner(file.get(), block_, 0);
    while (!IsDigit(scanner.Peek())) {
      if (!scanner.SkipLine()) {
        state_ = TimeSeriesState::kReadError;
        return static_cast<int>(TimeSeriesState::kReadError);
      }
      ++headerLines;
    }
    dataPosition_ = scanner.Position();
    RowDate firstDate;
    if (!ReadDate(scanner, firstDate)) throw ModelError{error_code::kTableFirstRow};
    columnCount_ = CountValuesOnLine(scanner);
  }
  AllocateRows(bufferBytes);
  state_ = TimeSeriesState::kReading;
  FillBuffer();
  return headerLines;
}

// A row wider than the whole budget still gets one slot: rows are never
// split or cut, the budget only decides how many are read at a time.
void TimeSeriesReader::AllocateRows(std::int64_t bufferBytes) {
  const std::int64_t rowBytes = kBytesPerValue * columnCount_ + kBytesPerDate;
  slotCount_ = bufferBytes / rowBytes;
  if (slotCount_ < 1) slotCount_ = 1;
  dates_.assign(static_cast<std::size_t>(slotCount_), RowDate{});
  values_.assign(static_cast<std::size_t>(slotCount_ * columnCount_), 0.0);
}

void TimeSeriesReader::FillBuffer() {
  if (slotCount_ == 0) {  // never opened, or closed
    DeliverRows(0, dataPosition_);
    return;
  }
  FileHandle file(fileName_, "rb");
  if (!file || fseeko(file.get(), static_cast<off_t>(dataPosition_), SEEK_SET) != 0) {
    state_ = TimeSeriesState::kReadError;
    DeliverRows(0, dataPosition_);
    return;
  }
  BlockScanner scanner(file.get(), block_, dataPosition_);
  std::int64_t rows = 0;
  std::int64_t behindLastRow = dataPosition_;
  state_ = TimeSeriesState::kReading;
  while (rows < slotCount_) {
    // Only white space left, however much of it, is the end of the data.
    if (!scanner.SkipWhiteSpace()) {
      state_ = scanner.ReadFailed() ? TimeSeriesState::kReadError : TimeSeriesState::kLastBuffer;
      break;
    }
    if (!ReadDate(scanner, dates_[static_cast<std::size_t>(rows)]) ||
        !ReadValues(scanner, values_.data() + rows * columnCount_, columnCount_)) {
      state_ = TimeSeriesState::kReadError;
      break;
    }
    ++rows;
    behindLastRow = scanner.Position();
  }
  DeliverRows(rows, behindLastRow);
}

// Only the whole rows of this fill are ever visible, so a failed fill shows
// no rows of an earlier one.
void TimeSeriesReader::DeliverRows(std::int64_t rows, std::int64_t nextPosition) {
  rowCount_ = rows;
  cursor_ = rows > 0 ? 0 : -1;
  dataPosition_ = nextPosition;
}

void TimeSeriesReader::NextRow() {
  if (cursor_ < rowCount_ - 1) {
    ++cursor_;
    return;
  }
  switch (state_) {
    case TimeSeriesState::kReading:
      FillBuffer();
      if (rowCount_ == 0 && state_ != TimeSeriesState::kReadError) state_ = TimeSeriesState::kEndOfData;
      return;
    case TimeSeriesState::kNotOpened:
    case TimeSeriesState::kOpenFailed:
      return;  // there is no table; its users still tell a missing file by the state
    default:
      state_ = TimeSeriesState::kEndOfData;
  }
}

void TimeSeriesReader::SetRow(std::int64_t index) {
  if (index >= -1 && index <= rowCount_) cursor_ = index;
}

void TimeSeriesReader::MoveRow(std::int64_t offset) {
  // cursor_ stays within -1..rowCount_, so neither bound overflows.
  if (offset < -1 - cursor_ || offset > rowCount_ - cursor_) return;
  SetRow(cursor_ + offset);
}

void TimeSeriesReader::Reload() {
  if (state_ == TimeSeriesState::kReading) FillBuffer();
}

void TimeSeriesReader::GetDate(int& year, int& month, int& day, int& hour) const {
  const RowDate date = OnRow() ? dates_[static_cast<std::size_t>(cursor_)] : RowDate{};
  year = date.year;
  month = date.month;
  day = date.day;
  hour = date.hour;
}

double TimeSeriesReader::GetValue(int column) const {
  if (!OnRow() || column < 0 || column >= columnCount_) return kMissingValue;
  return values_[static_cast<std::size_t>(cursor_ * columnCount_ + column)];
}

void TimeSeriesReader::Close() {
  std::vector<RowDate>().swap(dates_);
  std::vector<double>().swap(values_);
  std::vector<char>().swap(block_);
  slotCount_ = 0;
  rowCount_ = 0;
  cursor_ = -1;
}

}  // namespace tavrin
