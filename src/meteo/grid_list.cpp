/*
 * Steps through a text list that names one grid file per record, in step with the model clock.
 * SeekGridListStartDate scans the file once, keeps the byte offsets of the start record and of the
 * place behind it, and closes the file. NextGridName and PeekNextRecord reopen it on demand
 * through OpenAtNextRecord and parse with ReadRecord, which overwrites the shared buffer line_.
 * GridFileOfStep turns the current name into the file to load, and ReadListedGrid hands that to
 * the owner.
 */
#include "meteo/grid_list.h"

#include <cstdio>
#include <utility>

#include "framework/fatal_error.h"
#include "framework/input_file.h"
#include "framework/model_object.h"
#include "meteo/record_lines.h"
#include "meteo/station_file.h"

namespace tavrin {

namespace {

constexpr int kHeaderLines = 5;  // lines 1 to 5 of a station file

// Years of two digits are years of the 20th century.
constexpr std::int64_t GridListYear(std::int64_t year) { return year < 100 ? year + 1900 : year; }

}  // namespace

GridList::GridList(DiagnosticLog* log, std::string variableName) : log_(log), variableName_(std::move(variableName)) {}

void GridList::CloseList(FileHandle& file) {
  if (!file.Close()) FailWith(log_, error_code::kStationFileClose, "FATAL: error closing ", fileName_);
}

// Writes date and gridName only once a whole record is parsed, so NextGridName can pass the
// current record's own members and still keep them at kEnd.
GridList::ReadResult GridList::ReadRecord(std::FILE* file, ModelDate& date, std::string& gridName) {
  if (!ReadRecordLine(file, line_)) return ReadResult::kEnd;
  CheckLineLength(log_, error_code::kGridListRecord, fileName_, line_);
  RecordScanner scanner(line_);
  ModelDate read;
  if (scanner.ReadDate(read)) {
    // Tested on the year as read: GridListYear would turn year 0 into 1900 and hide the end
    // record.
    if (IsEndRecordDate(read)) return ReadResult::kEnd;
    std::string_view word;
    bool complete = true;
    // With additionalColumns_ = 2, the line "2001 1 5 12 a b g.grd" skips a and b and yields
    // g.grd; a line that ends sooner counts as unreadable.
    for (int k = 0; k < additionalColumns_ && complete; ++k) complete = scanner.ReadWord(word);
    if (complete && scanner.ReadWord(word)) {
      date = read;
      date.year = GridListYear(date.year);
      gridName.assign(word);
      return ReadResult::kRecord;
    }
  }
  // A truncated last line is no record; anywhere else the list would lose
  // its step with the model clock.
  const std::string badLine = line_;
  // Whether another line follows tells a broken last line from one inside the list. This read
  // overwrites line_, hence the copy for the message.
  if (!ReadRecordLine(file, line_)) return ReadResult::kEnd;
  FailWith(log_, error_code::kGridListRecord, "FATAL: error reading grid list ", fileName_, ": the line \"", badLine,
           "\" does not hold year, month, day, hour and a grid name");
}

void GridList::SeekGridListStartDate(const std::string& fileName, int additionalColumns, int stationCount,
                                     const ModelDate& start) {
  fileName_ = fileName;
  additionalColumns_ = additionalColumns;
  file_ = FileHandle();
  *log_ << "looking for starting date " << start.day << "." << start.month << "." << start.year << " for "
        << variableName_ << " in " << fileName_ << kEndEntry;
  if (stationCount < 1) {
    FailWith(log_, error_code::kStationFile, "FATAL: grid list ", fileName_,
             " has no numeric column in line 2: its first column gives cell size and lower-left corner of the grids");
  }
  FileHandle file = OpenInputFile(fileName_);
  if (!file) FailWith(log_, error_code::kStationFile, "FATAL: \nerror opening file ", fileName_);
  for (int line = 1; line <= kHeaderLines; ++line) {
    ReadTextLine(file.get(), line_);
    CheckLineLength(log_, error_code::kGridListRecord, fileName_, line_);
  }

  ModelDate read;
  std::string name;
  while (true) {
    // Taken before each read, so after the loop it holds the beginning of the start record, where
    // Rewind returns to.
    startRecordOffset_ = ftello(file.get());
    if (ReadRecord(file.get(), read, name) == ReadResult::kEnd) {
      FailWith(log_, error_code::kStartDateMissing, "FATAL: \nfile ", fileName_, " dosnt contain date ", start.day, ".",
               start.month, ".", start.year, ", hour ", start.hour, "(feof)!");
    }
    if (StartsMonthOfData(read)) *log_ << ".";
    if (SameDate(read, start)) break;
  }
  date_ = read;
  gridName_ = name;
  *log_ << kEndEntry;
  nextReadOffset_ = ftello(file.get());
  CloseList(file);
}

// The end test looks at the record already current: the first one dated at or after the end is
// still delivered, and the call after it ends the data.
void GridList::NextGridName(std::int64_t endDateKey, short& endOfData) {
  if (DateKey(date_) >= endDateKey) {
    endOfData = 1;
    CloseList(file_);
    return;
  }
  // Without this return a call after the end would reopen the closed list at nextReadOffset_ and
  // deliver early records again.
  if (endOfData != 0) return;
  OpenAtNextRecord();
  if (ReadRecord(file_.get(), date_, gridName_) == ReadResult::kEnd) {
    endOfData = 1;
    CloseList(file_);
  }
}

// nextReadOffset_ counts only when the list is closed; while it is open, the stream's own position
// marks the next record.
void GridList::OpenAtNextRecord() {
  if (file_) return;
  file_ = OpenInputFile(fileName_);
  if (!file_) FailWith(log_, error_code::kStationFile, "FATAL: \nerror opening file ", fileName_);
  fseeko(file_.get(), nextReadOffset_, SEEK_SET);
}

bool GridList::PeekNextRecord(std::int64_t endDateKey, ModelDate& next) {
  if (DateKey(date_) >= endDateKey) return false;
  OpenAtNextRecord();
  const long long at = ftello(file_.get());
  std::string name;
  const bool found = ReadRecord(file_.get(), next, name) == ReadResult::kRecord;
  // A successful fseeko also clears an end-of-file state left by the read, so the next regular
  // read starts at the same record.
  if (fseeko(file_.get(), at, SEEK_SET) != 0) {
    FailWith(log_, error_code::kStationFile, "FATAL: \nerror positioning in file ", fileName_);
  }
  return found;
}

// A date_ left at the end date would make the next NextGridName stop at once, so it is reset
// together with the offset.
void GridList::Rewind(const ModelDate& start) {
  CloseList(file_);
  nextReadOffset_ = startRecordOffset_;
  date_ = start;
}

// Names are remembered here, not in NextGridName: the steps a.grd, -9999, b.grd yield a.grd,
// a.grd, b.grd if this is called on each.
const std::string& GridList::GridFileOfStep() {
  if (gridName_ != kRepeatLastGrid) {
    lastGridName_ = gridName_;
  } else if (lastGridName_.empty()) {
    FailWith(log_, error_code::kNoValidGridName,
             "FATAL: interpolation method 9 (read from grid) no valid grid name was found (-9999 as input) and no "
             "last valid grid name present (i.e., simulation starts, when input list file contains -9999 only)");
  }
  return lastGridName_;
}

void ReadListedGrid(modelobject& owner, GridList& list, Matrix& resultGrid) {
  const std::string fileName = list.GridFileOfStep();
  owner.ReadGrid(fileName, resultGrid, /*fillMode=*/1, /*allocate=*/false, /*verbose=*/false, /*fillValue=*/0.0,
                 /*report=*/false);
}

}  // namespace tavrin
