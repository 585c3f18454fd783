/*
 * Reads a station file, whose header gives altitudes and coordinates and whose later lines hold
 * the station values of one time step each, and hands out the records one by one. The calls build
 * on each other: the description fixes the number of stations and the end of the header, the
 * start-date search goes on from there and loads the start values, and each further step copies a
 * record from a buffer into the station set. The file is open only during a call; stored offsets
 * carry the position from one call to the next.
 */
#include "meteo/station_file.h"

#include <stdio.h>  // fseeko: offsets beyond 2 GiB
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string_view>
#include <utility>

#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/input_file.h"
#include "framework/model_error.h"
#include "framework/text_numbers.h"
#include "meteo/station_line_reader.h"
#include "meteo/station_record_parser.h"

namespace tavrin {

namespace {

using station_text::WordCursor;

// Records of about 2 MiB per file, whatever the number of stations.
constexpr std::size_t kBufferBytes = 2097152;
constexpr std::size_t kRecordOverheadBytes = 32;
constexpr int kDateLabels = 4;    // year, month, day, hour
constexpr int kAltitudeLine = 2;  // lines 3 and 4 follow with x and y

std::size_t BufferRecords(int stationCount) {
  // Estimates the size of a record to share out the fixed budget: 1000 stations take 1001 * 8 + 32
  // = 8040 bytes, which gives 260 records. The lower limit of one record keeps very large station
  // counts working.
  const std::size_t recordBytes = (static_cast<std::size_t>(stationCount) + 1) * sizeof(double) + kRecordOverheadBytes;
  return std::max<std::size_t>(1, kBufferBytes / recordBytes);
}

// The part of every date while no record has been read: -trunc(N) - 1.
std::int64_t NoDatePart(double nodataBound) {
  // The cap keeps the conversion to a 64-bit integer in range, which would be undefined for a
  // larger bound. A bound of 9999 gives -10000.
  constexpr double kLargestPart = 1e15;
  return -static_cast<std::int64_t>(std::trunc(std::min(nodataBound, kLargestPart))) - 1;
}

// Compares the years as they stand, so a short year from the file has to be expanded before the
// call.
bool SameDate(const ModelDate& a, const ModelDate& b) {
  return a.day == b.day && a.month == b.month && a.year == b.year && a.hour == b.hour;
}

[[noreturn]] void FailWithFewLabels(DiagnosticLog* log, const std::string& fileName, int lineNumber, int labels) {
  FailWith(log, error_code::kStationFile, "FATAL: station file ", fileName, ": line ", lineNumber, " holds fewer than ",
           labels, " label words");
}

// Words of a header line after its labels; 49 when the line holds fewer
// than the labels.
WordCursor HeaderWords(DiagnosticLog* log, const std::string& fileName, std::string_view line, int lineNumber,
                       int labels) {
  WordCursor words(line);
  // A count below the one asked for means that the line ended within its labels.
  if (words.Skip(labels) < labels) FailWithFewLabels(log, fileName, lineNumber, labels);
  return words;
}

// The words of the header from line 3 on, whatever line breaks lie between
// them: lines 3 and 4 may run over several lines of the file.
class HeaderWordStream {
 public:
  // Starting with an empty cursor makes the first call of Next fetch a line.
  explicit HeaderWordStream(StationLineReader& reader) : reader_(reader), words_(std::string_view()) {}

  // Words behind the last number a header line needs are no part of the
  // next one.
  void SkipRestOfLine() { words_ = WordCursor(std::string_view()); }

  bool Next(std::string_view& word) {
    // A loop rather than a single test, so that lines without words are passed over.
    while (!words_.Next(word)) {
      std::string_view line;
      if (!reader_.NextLine(line)) return false;
      // Overwrites the previous line, so a word handed out earlier has to be used up before the
      // next call.
      line_.assign(line);
      words_ = WordCursor(line_);
    }
    return true;
  }

 private:
  StationLineReader& reader_;
  std::string line_;
  WordCursor words_;
};

// The number at the front of a header word; false for a word that starts
// with no number. A number that is not finite or does not fit ends the run:
// it would give NaN grids or drop the station silently.
bool HeaderReal(DiagnosticLog* log, const std::string& fileName, int lineNumber, std::string_view word, double& value) {
  const text::LeadingNumber<double> number = text::ParseLeadingReal(word);
  if (number.status == text::NumberStatus::kOutOfRange) {
    FailWith(log, error_code::kStationFile, "FATAL: station file ", fileName, ": line ", lineNumber, ": value ", word,
             " is not a finite number");
  }
  if (number.status != text::NumberStatus::kNumber) return false;
  value = number.value;
  return true;
}

}  // namespace

StationFile::StationFile(DiagnosticLog* log, std::string variableName, double nodataBound)
    : log_(log), variableName_(std::move(variableName)), nodataBound_(nodataBound) {
  const std::int64_t none = NoDatePart(nodataBound_);
  date_ = ModelDate{none, none, none, none};
}

void StationFile::ReadStationDescription(const std::string& fileName, int additionalColumns) {
  fileName_ = fileName;
  additionalColumns_ = additionalColumns;
  *log_ << "reading station description for " << variableName_ << " from " << fileName_ << " ..." << kEndEntry;

  FileHandle file = OpenInputFile(fileName_);
  if (!file) FailWith(log_, error_code::kStationFile, "FATAL: \nerror opening ", fileName_);
  StationLineReader reader(file.get(), 0, log_, fileName_);
  const int labels = kDateLabels + additionalColumns_;

  std::string_view line;
  reader.SkipLines(1);
  // A missing second line is treated as an empty one and then fails in HeaderWords for lack of
  // labels.
  if (!reader.NextLine(line)) line = {};
  WordCursor altitudeWords = HeaderWords(log_, fileName_, line, kAltitudeLine, labels);
  // Element 0 is a placeholder, so that station k sits at index k here and in the coordinate and
  // value arrays.
  std::vector<double> altitudes{0.0};
  std::string_view word;
  double number = 0.0;
  // This line alone decides the number of stations. The first word that starts with no number ends
  // the list: "120 340 m 560" gives two stations.
  while (altitudeWords.Next(word) && HeaderReal(log_, fileName_, kAltitudeLine, word, number)) {
    altitudes.push_back(number);
  }

  const int count = static_cast<int>(altitudes.size()) - 1;
  *log_ << " (" << count << ") Stationen " << kEndEntry;
  try {
    // Starts from a fresh set, so nothing of a previously read file remains.
    stations_ = StationSet{};
    stations_.count = count;
    stations_.altitude = std::move(altitudes);
    stations_.x.assign(static_cast<std::size_t>(count) + 1, 0.0);
    stations_.y.assign(static_cast<std::size_t>(count) + 1, 0.0);
    // Values begin as missing, marked by -N - 1: -10000 for a bound of 9999.
    stations_.value.assign(static_cast<std::size_t>(count) + 1, -nodataBound_ - 1.0);
  } catch (const std::bad_alloc&) {
    FailWith(log_, error_code::kMemory, "FATAL: memory allocation error in ", variableName_, " (", error_code::kMemory);
  }

  // Lines 3 and 4: the labels and the x, then the y coordinates, each
  // from the start of a line and running over as many lines as it needs.
  HeaderWordStream stream(reader);
  std::vector<double>* const coordinates[] = {&stations_.x, &stations_.y};
  // Counts header lines by their meaning, 3 for x and 4 for y, even where they run over several
  // lines of the file; the messages report this number.
  int lineNumber = kAltitudeLine;
  for (std::vector<double>* axis : coordinates) {
    ++lineNumber;
    for (int k = 0; k < labels; ++k) {
      if (!stream.Next(word)) FailWithFewLabels(log_, fileName_, lineNumber, labels);
    }
    for (int k = 1; k <= count; ++k) {
      // Here a word that is no number is an error and not the end of a list, because each station
      // counted on the altitude line needs both coordinates.
      if (!stream.Next(word) || !HeaderReal(log_, fileName_, lineNumber, word, (*axis)[static_cast<std::size_t>(k)])) {
        FailWith(log_, error_code::kStationFile, "FATAL: station file ", fileName_, ": line ", lineNumber,
                 " holds fewer than ", count, " station numbers");
      }
    }
    stream.SkipRestOfLine();
  }
  // The station names follow on the line after the last y coordinate.
  headerEndOffset_ = reader.Offset();
  if (!file.Close()) FailWith(log_, error_code::kStationFileClose, "FATAL: error closing ", fileName_);
}

// Needs ReadStationDescription first, which supplies the file name, the end of the header and the
// sized value array. On success the start record is current and the buffer is ready but empty.
void StationFile::SeekStartDate(const ModelDate& start) {
  // The entry stays open for the progress dots of the search.
  *log_ << "looking for starting date " << start.day << "." << start.month << "." << start.year << " for "
        << variableName_ << " in " << fileName_;
  FileHandle file = OpenInputFile(fileName_);
  if (!file) {
    *log_ << kEndEntry;
    FailWith(log_, error_code::kStationFile, "FATAL: \nerror opening file ", fileName_);
  }
  if (fseeko(file.get(), static_cast<off_t>(headerEndOffset_), SEEK_SET) != 0) {
    *log_ << kEndEntry;
    FailWith(log_, error_code::kStationFile, "FATAL: \nerror positioning in file ", fileName_);
  }
  // The reader is told the offset it starts at, so that its own offsets are positions in the whole
  // file and can be stored for later seeks.
  StationLineReader reader(file.get(), headerEndOffset_, log_, fileName_);
  const double missing = -nodataBound_ - 1.0;
  std::fill(stations_.value.begin(), stations_.value.end(), missing);

  // The station names.
  reader.SkipLines(1);
  std::string_view line;
  long long lineOffset = reader.Offset();
  while (true) {
    // Taken before the line is read, so that after the match it marks the beginning of the start
    // record for Rewind.
    lineOffset = reader.Offset();
    if (!reader.NextLine(line)) {
      *log_ << kEndEntry;
      FailWith(log_, error_code::kStartDateMissing, "FATAL: \nfile ", fileName_, " dosnt contain date ", start.day, ".",
               start.month, ".", start.year, ", hour ", start.hour, "(feof)!");
    }
    WordCursor words(line);
    ModelDate read;
    // Lines without a readable date are passed over, not reported.
    if (!station_text::ReadDate(words, read.year, read.month, read.day, read.hour)) continue;
    read.year = station_text::FullYear(read.year);
    // The hour test keeps hourly data from printing a dot for each hour of the first day of a
    // month.
    if ((read.hour == 0 || read.hour > 23) && read.day == 1) *log_ << ".";
    if (!SameDate(read, start)) continue;

    // The additional columns stand between the date and the first value.
    words.Skip(additionalColumns_);
    station_text::ReadValues(words, nodataBound_, stations_.value);
    date_ = read;
    break;
  }
  // The start record counts as not all equal; the flag is worked out for the records
  // NextStationRecord delivers.
  stations_.allEqual = 0;
  *log_ << kEndEntry;
  startRecordOffset_ = lineOffset;
  // Points behind the start record, so the first buffer fill does not deliver it a second time.
  nextReadOffset_ = reader.Offset();
  if (!file.Close()) FailWith(log_, error_code::kStationFileClose, "FATAL: error closing ", fileName_);
  AllocateBuffer();
}

void StationFile::AllocateBuffer() {
  try {
    capacity_ = BufferRecords(stations_.count);
    buffer_.resize(capacity_);
    // Sized like the value array of the station set, because NextStationRecord copies the whole
    // record into it.
    for (Record& record : buffer_) record.values.assign(static_cast<std::size_t>(stations_.count) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    FailWith(log_, error_code::kMemory, "FATAL: memory allocation error in ", variableName_, " (", error_code::kMemory);
  }
  // Empty: the first NextStationRecord fills.
  validRecords_ = 0;
  readIndex_ = 0;
}

void StationFile::FillStationBuffer(short& endOfData) {
  FileHandle file = OpenInputFile(fileName_);
  if (!file) FailWith(log_, error_code::kStationFile, "FATAL: \nerror opening file ", fileName_);
  if (fseeko(file.get(), static_cast<off_t>(nextReadOffset_), SEEK_SET) != 0) {
    FailWith(log_, error_code::kStationFile, "FATAL: \nerror positioning in file ", fileName_);
  }
  StationLineReader reader(file.get(), nextReadOffset_, log_, fileName_);
  std::size_t count = 0;
  std::string_view line;
  while (count < capacity_ && reader.NextLine(line)) {
    // A line that does not parse leaves count unchanged, so the next line reuses its slot and the
    // buffer has no gaps.
    if (station_text::ParseRecord(line, additionalColumns_, nodataBound_, buffer_[count])) ++count;
  }
  validRecords_ = count;
  readIndex_ = 0;
  // Only a fill without any record reports the end. A partly filled buffer is used up first, and
  // the fill after it finds nothing.
  if (count == 0) endOfData = 1;
  nextReadOffset_ = reader.Offset();
  if (!file.Close()) FailWith(log_, error_code::kStationFileClose, "FATAL: error closing ", fileName_);
}

void StationFile::NextStationRecord(std::int64_t endDateKey, short& endOfData) {
  // Tests the current date before moving on, so the record at the end date is still delivered and
  // the call after it stops.
  if (DateKey(date_) >= endDateKey) {
    endOfData = 1;
    return;
  }
  if (readIndex_ >= validRecords_) {
    FillStationBuffer(endOfData);
    if (endOfData != 0) return;
  }
  if (endOfData != 0) return;

  const Record& record = buffer_[readIndex_];
  // A record dated 0 0 0 ends the data and is tested with its year as read. readIndex_ does not
  // move past it, so later calls stop here too.
  if (record.year == 0 && record.month == 0 && record.day == 0) {
    endOfData = 1;
    return;
  }
  date_ = ModelDate{record.hour, record.day, record.month, station_text::FullYear(record.year)};
  std::copy(record.values.begin(), record.values.end(), stations_.value.begin());
  stations_.allEqual = AllValidValuesEqual(stations_, nodataBound_);
  ++readIndex_;
}

bool StationFile::PeekNextRecord(std::int64_t endDateKey, ModelDate& next) {
  if (DateKey(date_) >= endDateKey) return false;
  if (readIndex_ >= validRecords_) {
    // The local flag leaves the caller's end-of-data state untouched. Peeking may refill the
    // buffer, but readIndex_ stays on the record, which NextStationRecord then delivers.
    short noRecord = 0;
    FillStationBuffer(noRecord);
    if (noRecord != 0) return false;
  }
  const Record& record = buffer_[readIndex_];
  if (record.year == 0 && record.month == 0 && record.day == 0) return false;
  next = ModelDate{record.hour, record.day, record.month, station_text::FullYear(record.year)};
  return true;
}

void StationFile::Rewind(const ModelDate& start) {
  // Goes back to the start record itself, so the next NextStationRecord delivers it again; marking
  // the buffer as empty forces the fill from there. The station values stay those of the last
  // record until then.
  nextReadOffset_ = startRecordOffset_;
  validRecords_ = 0;
  readIndex_ = 0;
  date_ = start;
}

}  // namespace tavrin
