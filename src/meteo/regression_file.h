#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/file_handle.h"
#include "framework/model_date.h"
#include "meteo/regression_parameters.h"

// The regression file of an interpolator: one ready parameter set of the
// elevation regression per time step, read ahead through a buffer of 16384
// records and handed out one per step.
//
// Text form: a header line whose characters 1, 2, 4 and 5 are 'j', 'r',
// 'm', 'o' (for example "jr mo dy hh ..."), then one record per line: year,
// month, day, hour, the eleven parameters (a1 b1 h1 a2 b2 h2 a3 b3 c0 cx
// cy); anything after them is ignored. Binary form (any other file):
// records of 120 bytes, year, month, day, hour as 64-bit signed integers and
// the eleven parameters as IEEE doubles, all little-endian.
//
// A record dated 0 0 0 (year, month, day) ends the data, as does the end of
// the file; a last record that is not complete (a short binary record, a
// truncated last line) is no record. Years up to 999 are taken as
// year + 1900. The file is open only inside the start-date search and a
// buffer fill.

namespace tavrin {

namespace error_code {
inline constexpr int kRegressionRecord = 19;  // a record inside the regression file is not readable
}  // namespace error_code

class RegressionFile {
 public:
  // One record of the buffer, its date as read.
  struct Record {
    ModelDate date;
    ElevationRegressionSet parameters;
  };

  static constexpr std::size_t kBufferRecords = 16384;
  static constexpr std::size_t kBinaryRecordBytes = 120;

  RegressionFile(DiagnosticLog* log, std::string variableName);

  // Detects the form, finds the record of the start date (51 when the data
  // hold none) and makes it current; the next NextRegressionRecord fills
  // the buffer with the records after it.
  void SeekRegressionStartDate(const std::string& fileName, const ModelDate& start);
  // Makes the next record current. Sets endOfData at a record dated 0 0 0
  // and at the end of the file, and, when stopAtEndDate, once the current
  // date has reached the end date's key; the current record then stays.
  void NextRegressionRecord(std::int64_t endDateKey, bool stopAtEndDate, short& endOfData);
  // Whether NextRegressionRecord will deliver a record, and its date; the
  // current record stays.
  bool PeekNextRecord(std::int64_t endDateKey, bool stopAtEndDate, ModelDate& next);
  // Back to the state after the start-date search: the next
  // NextRegressionRecord delivers the start record again. The date becomes
  // the start date.
  void Rewind(const ModelDate& start);

  const ModelDate& Date() const { return date_; }
  const ElevationRegressionSet& Parameters() const { return parameters_; }
  // The set may be rewritten until the next record (precipitation correction).
  ElevationRegressionSet& Parameters() { return parameters_; }
  bool TextMode() const { return textMode_; }
  const std::string& FileName() const { return fileName_; }

  std::size_t BufferCapacity() const { return buffer_.size(); }
  std::size_t RecordsInBuffer() const { return validRecords_; }

 private:
  enum class ReadResult { kRecord, kEnd };

  void FillRegressionBuffer(short& endOfData);
  // Reads the record at the file position; kEnd at the end of the data.
  ReadResult ReadRecord(std::FILE* file, Record& record);
  ReadResult ReadTextRecord(std::FILE* file, Record& record);
  ReadResult ReadBinaryRecord(std::FILE* file, Record& record);
  void DetectForm(std::FILE* file);
  void CloseFile(FileHandle& file);

  DiagnosticLog* log_;
  std::string variableName_;
  std::string fileName_;
  bool textMode_ = false;
  std::string line_;

  ModelDate date_;  // of the current record, years up to 999 taken as 19xx
  ElevationRegressionSet parameters_;

  std::vector<Record> buffer_;    // kBufferRecords records, allocated once
  std::size_t validRecords_ = 0;  // records of the last fill
  std::size_t readIndex_ = 0;     // next record to hand out; validRecords_: fill first
  long long nextReadOffset_ = 0;
  long long startRecordOffset_ = 0;
};

// A record's year as the regression file means it: up to 999, + 1900.
constexpr std::int64_t RegressionYear(std::int64_t year) { return year <= 999 ? year + 1900 : year; }

// Decodes one binary record of kBinaryRecordBytes bytes.
RegressionFile::Record DecodeBinaryRegressionRecord(const std::array<unsigned char, 120>& bytes);

}  // namespace tavrin
