#pragma once

#include <cstdint>
#include <string>

#include "framework/diagnostic_log.h"
#include "framework/file_handle.h"
#include "framework/matrix.h"
#include "framework/model_date.h"

// The list of ready-made grids of an interpolator: a file with the header
// of a station file (lines 1 to 5; the first column of lines 2 to 4 holds
// cell size, lower-left x and y of GIF grids) and then one record per time
// step: year, month, day, hour, A extra words, the grid file of that step.
// The rest of a line is ignored. Years 0 to 99 are 1900 to 1999. A grid
// name "-9999" stands for the grid of the last step that named a file. A
// record dated 0 0 0 (year, month, day) or the end of the file ends the
// data; a truncated last line is no record.
//
// The header itself is read by the station-file reader; the list is open
// from its first regular read until the end of the data or a rewind.

namespace tavrin {

class modelobject;

namespace error_code {
inline constexpr int kGridListRecord = 19;     // a record inside the grid list is not readable
inline constexpr int kNoValidGridName = 1050;  // "-9999" before any step named a grid
}  // namespace error_code

class GridList {
 public:
  // The grid name that repeats the grid of the last step.
  static constexpr char kRepeatLastGrid[] = "-9999";

  GridList(DiagnosticLog* log, std::string variableName);

  // Finds the record of the start date after the header (51 when the data
  // hold none) and makes it current. stationCount: the numeric columns of
  // line 2; without one the list gives no georeference (49).
  void SeekGridListStartDate(const std::string& fileName, int additionalColumns, int stationCount,
                             const ModelDate& start);
  // Makes the next record current. Sets endOfData (and closes the list)
  // once the current date has reached the end date's key, at a record
  // dated 0 0 0 and at the end of the file; the current record then stays.
  void NextGridName(std::int64_t endDateKey, short& endOfData);
  // Whether NextGridName will deliver a record, and its date; the list
  // stays where it is.
  bool PeekNextRecord(std::int64_t endDateKey, ModelDate& next);
  // Closes the list; the next NextGridName delivers the start record again.
  // The date becomes the start date.
  void Rewind(const ModelDate& start);

  // The grid file to read for the current step: the current name, or the
  // last one named for "-9999" (1050 when there is none); it becomes the
  // last grid name.
  const std::string& GridFileOfStep();

  const ModelDate& Date() const { return date_; }
  const std::string& GridName() const { return gridName_; }
  const std::string& LastGridName() const { return lastGridName_; }
  const std::string& FileName() const { return fileName_; }
  bool IsOpen() const { return static_cast<bool>(file_); }

 private:
  enum class ReadResult { kRecord, kEnd };

  // Reads the next record's date and grid name; kEnd at the end of the data.
  ReadResult ReadRecord(std::FILE* file, ModelDate& date, std::string& gridName);
  void CloseList(FileHandle& file);
  void OpenAtNextRecord();

  DiagnosticLog* log_;
  std::string variableName_;
  std::string fileName_;
  int additionalColumns_ = 0;
  std::string line_;

  ModelDate date_;  // of the current record
  std::string gridName_;
  std::string lastGridName_;

  FileHandle file_;  // open between the first regular read and the end or a rewind
  long long nextReadOffset_ = 0;
  long long startRecordOffset_ = 0;
};

// Reads the grid of the current step into the result grid in place (holes
// inside the domain filled, GIF grids converted by the owner's settings).
// Grid reading restores the SIGINT disposition it found, so the Ctrl-C menu
// stays armed.
void ReadListedGrid(modelobject& owner, GridList& list, Matrix& resultGrid);

}  // namespace tavrin
