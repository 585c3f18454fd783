#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/model_date.h"
#include "meteo/station_set.h"

// One station file of an interpolator: its header (stations with altitude
// and coordinates), the search for the record of the start date, and the
// records read ahead through a buffer of about 2 MiB and handed out one per
// time step.
//
// File layout (words separated by blanks or tabs):
//   line 1      free text
//   line 2      4 + A label words, then one altitude [m] per station
//   line 3, 4   the same labels, then the x and the y coordinate per station;
//               each starts on a line of its own and may run over several
//               lines of the file; words behind its last number are ignored
//   line 5      station names (skipped), the line after the last y
//   line 6 ...  year month day hour, A extra columns, one value per station
//   last        a record dated 0 0 0 ends the data
// A is the number of extra columns. Values outside -N..N are missing and
// stored as -N - 1 (N: the interpolator's nodata bound).
//
// The file is open only inside ReadStationDescription, SeekStartDate and a
// buffer fill. Failures log their FATAL entry and throw ModelError
// (49 not opened or header unreadable, 50 not closed, 51 start date absent,
// 81 memory).

namespace tavrin {

namespace error_code {
inline constexpr int kStationFile = 49;       // station file not opened or its header not readable
inline constexpr int kStationFileClose = 50;  // station file not closed
inline constexpr int kStartDateMissing = 51;  // the start date is not in the station file
}  // namespace error_code

class StationFile {
 public:
  // One record of the buffer: the date as read (two-digit years unchanged)
  // and the values 1..count.
  struct Record {
    std::int64_t year = 0, month = 0, day = 0, hour = 0;
    std::vector<double> values;
  };

  // variableName names the interpolator in the log; nodataBound is N > 0.
  StationFile(DiagnosticLog* log, std::string variableName, double nodataBound);

  // Reads lines 1 to 4: the station count, altitudes and coordinates; every
  // value of the current record becomes missing.
  void ReadStationDescription(const std::string& fileName, int additionalColumns);
  // Finds the record of the start date (51 when the file has none), makes
  // it current and prepares the buffer, so that the next NextStationRecord
  // fills the buffer with the records after it.
  void SeekStartDate(const ModelDate& start);
  // Makes the next record current. Sets endOfData (shared by every input of
  // the interpolator) at the record of the end date (its DateKey reached),
  // at a record dated 0 0 0, and at the end of the file; the current record
  // then stays as it was.
  void NextStationRecord(std::int64_t endDateKey, short& endOfData);
  // Whether NextStationRecord will deliver a record, and its date: false
  // where it would set endOfData instead. Reads ahead into the buffer
  // when the buffer is used up; the current record stays.
  bool PeekNextRecord(std::int64_t endDateKey, ModelDate& next);
  // Back to the state after SeekStartDate: the next NextStationRecord
  // delivers the start record again. The buffer keeps its allocation.
  void Rewind(const ModelDate& start);

  const StationSet& Stations() const { return stations_; }
  StationSet& Stations() { return stations_; }
  // The date of the current record (years of two digits taken as 19xx).
  const ModelDate& Date() const { return date_; }
  const std::string& FileName() const { return fileName_; }
  int AdditionalColumns() const { return additionalColumns_; }

  // Records the buffer holds when full, and records of the last fill.
  std::size_t BufferCapacity() const { return capacity_; }
  std::size_t RecordsInBuffer() const { return validRecords_; }

 private:
  void FillStationBuffer(short& endOfData);
  void AllocateBuffer();

  DiagnosticLog* log_;
  std::string variableName_;
  double nodataBound_;
  std::string fileName_;
  int additionalColumns_ = 0;

  StationSet stations_;
  ModelDate date_;  // -trunc(N) - 1 in every part until the start date is found

  std::vector<Record> buffer_;       // capacity_ records, allocated once
  std::size_t capacity_ = 0;         // records allocated
  std::size_t validRecords_ = 0;     // records of the last fill
  std::size_t readIndex_ = 0;        // next record to hand out; validRecords_ or more: fill first
  long long nextReadOffset_ = 0;     // where the next fill starts
  long long startRecordOffset_ = 0;  // the line of the start record
  long long headerEndOffset_ = 0;    // the line of the station names, behind the last y coordinate
};

}  // namespace tavrin
