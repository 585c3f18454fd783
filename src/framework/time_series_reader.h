#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reader of dated text tables: header lines (every line whose first
// character is not a digit), then rows of year, month, day, hour and n
// values, n counted in the first data row. The numbers form one stream
// separated by any white space, so a row is the next 4 + n numbers, not a
// text line. Rows are read through a buffer of a fixed byte budget, so a
// long table is never held in memory whole; the file is open only while
// the reader opens it or fills its buffer.
//
// Every number must be a whole white-space-delimited token ("5.0" but not
// "5.0;" or "5-3"); the date fields must fit an int. A number that cannot be
// read ends the data with the read-error state.

namespace tavrin {

// The reader counts the file offset while it reads, so it never has to ask
// the stream for the position of the first data row (no code 202 arises).
namespace error_code {
inline constexpr int kTableFirstRow = 201;  // the first data row of a table has no readable date
}  // namespace error_code

enum class TimeSeriesState : int {
  kNotOpened = 0,
  kReading = 1,     // more rows may follow the buffer
  kLastBuffer = 2,  // the end of the data was reached while filling
  kOpenFailed = 3,  // the file could not be opened
  kEndOfData = 4,   // stepped past the last row
  kReadError = 5,   // no data row found, or a number could not be read
};

class TimeSeriesReader {
 public:
  static constexpr double kMissingValue = -9999.0;

  TimeSeriesReader() = default;
  // Opens the table at once; the state tells whether that succeeded.
  TimeSeriesReader(const std::string& fileName, int unused, std::int64_t bufferBytes);
  TimeSeriesReader(const TimeSeriesReader&) = delete;
  TimeSeriesReader& operator=(const TimeSeriesReader&) = delete;
  TimeSeriesReader(TimeSeriesReader&&) = default;
  TimeSeriesReader& operator=(TimeSeriesReader&&) = default;

  // Counts the header lines and the value columns of the first data row,
  // sizes the buffer and fills it. Returns the number of header lines; 0
  // when the reader was opened before, and 3 (open failed) or 5 (no data
  // row) after a failure, so the state must be tested, not the result.
  // Raises kTableFirstRow when the first data row has no readable date.
  int Open(const std::string& fileName, int unused, std::int64_t bufferBytes);

  // Reads the next rows into the buffer; the cursor goes to the first of
  // them (before the first row when none was read). After a read error the
  // buffer holds only the whole rows read before it.
  void FillBuffer();
  // Moves to the next row, refilling at the end of the buffer; the state
  // becomes kEndOfData when there is no further row. A reader that was
  // never opened or whose file could not be opened keeps its state.
  void NextRow();
  // cursor := index (or cursor + offset) when -1 <= index <= RowsInBuffer();
  // -1 followed by NextRow steps onto the first row of the buffer.
  void SetRow(std::int64_t index);
  void MoveRow(std::int64_t offset);
  // Refills while more rows may follow.
  void Reload();

  // Date and values of the current row. Off a row (before the first row,
  // past the last one, after a failure) the date is 0 0 0 0 and every value
  // is kMissingValue, as is a column below 0 or not below ColumnCount().
  void GetDate(int& year, int& month, int& day, int& hour) const;
  double GetValue(int column) const;

  // Frees the buffer; later steps find no further row.
  void Close();

  TimeSeriesState State() const { return state_; }
  const std::string& FileName() const { return fileName_; }
  std::int64_t ColumnCount() const { return columnCount_; }
  std::int64_t CurrentRow() const { return cursor_; }
  std::int64_t RowsInBuffer() const { return rowCount_; }
  // Rows the buffer can hold: the byte budget / (8 n + 16), at least 1.
  std::int64_t BufferCapacity() const { return slotCount_; }

 private:
  struct RowDate {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
  };

  void AllocateRows(std::int64_t bufferBytes);
  bool OnRow() const { return cursor_ >= 0 && cursor_ < rowCount_; }
  void DeliverRows(std::int64_t rows, std::int64_t nextPosition);

  std::string fileName_;
  std::int64_t bufferBytes_ = 0;
  std::int64_t columnCount_ = 0;   // n
  std::int64_t slotCount_ = 0;     // rows the buffer holds
  std::int64_t rowCount_ = 0;      // rows the last fill delivered
  std::int64_t cursor_ = -1;       // current row; -1 = before the first
  std::int64_t dataPosition_ = 0;  // file offset where the next fill starts
  TimeSeriesState state_ = TimeSeriesState::kNotOpened;
  std::vector<RowDate> dates_;  // slotCount_ rows
  std::vector<double> values_;  // slotCount_ rows of n values
  std::vector<char> block_;     // file bytes being parsed, kept across fills
};

}  // namespace tavrin
