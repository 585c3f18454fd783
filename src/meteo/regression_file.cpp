/*
 * Steps through a series of dated elevation-regression parameter sets, stored as text lines or as
 * binary records of fixed size. The start-date search detects the form, makes the matching record
 * current and keeps two file offsets, that of the start record and that of the record after it.
 * Later steps are served from a buffer, refilled from the second offset with the file opened and
 * closed around each fill. The search has to come first, since it sets the form, the file name and
 * the offsets the other calls rely on.
 */
#include "meteo/regression_file.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <utility>

#include "framework/fatal_error.h"
#include "framework/input_file.h"
#include "meteo/record_lines.h"
#include "meteo/station_file.h"

namespace tavrin {

namespace {

constexpr std::size_t kHeaderProbeBytes = 5;

std::uint64_t LittleEndianWord(const unsigned char* bytes) {
  std::uint64_t word = 0;
  // Starts at the last, most significant byte, so the result does not depend on the byte order of
  // the machine: 01 02 followed by six zero bytes gives 2 * 256 + 1 = 513.
  for (int k = 7; k >= 0; --k) word = (word << 8) | bytes[k];
  return word;
}

// The text form announces itself by "jr?mo" at the very start.
bool IsTextHeader(const unsigned char* bytes) {
  return bytes[0] == 'j' && bytes[1] == 'r' && bytes[3] == 'm' && bytes[4] == 'o';
}

// The parameters in the order of a record.
std::array<double*, kRegressionParameterCount> ParameterSlots(ElevationRegressionSet& p) {
  // The pointers lead into p and hold only as long as it lives. Text reading, binary decoding and
  // the finite check share this list, so its order has to match both file forms.
  return {&p.a1, &p.b1, &p.h1, &p.a2, &p.b2, &p.h2, &p.a3, &p.b3, &p.c0, &p.cx, &p.cy};
}

bool ReadParameters(RecordScanner& scanner, ElevationRegressionSet& p) {
  for (double* target : ParameterSlots(p)) {
    if (!scanner.ReadReal(*target)) return false;
  }
  return true;
}

}  // namespace

RegressionFile::Record DecodeBinaryRegressionRecord(const std::array<unsigned char, 120>& bytes) {
  RegressionFile::Record record;
  const unsigned char* at = bytes.data();
  // The parts are named one by one because the file runs from year to hour, while ModelDate is
  // laid out from hour to year. Four parts and eleven parameters of 8 bytes make up the 120 bytes.
  for (std::int64_t* part : {&record.date.year, &record.date.month, &record.date.day, &record.date.hour}) {
    *part = std::bit_cast<std::int64_t>(LittleEndianWord(at));
    at += 8;
  }
  for (double* target : ParameterSlots(record.parameters)) {
    *target = std::bit_cast<double>(LittleEndianWord(at));
    at += 8;
  }
  return record;
}

RegressionFile::RegressionFile(DiagnosticLog* log, std::string variableName)
    : log_(log), variableName_(std::move(variableName)) {}

void RegressionFile::CloseFile(FileHandle& file) {
  if (!file.Close()) FailWith(log_, error_code::kStationFileClose, "FATAL: error closing ", fileName_);
}

void RegressionFile::DetectForm(std::FILE* file) {
  unsigned char probe[kHeaderProbeBytes] = {};
  textMode_ = std::fread(probe, 1, kHeaderProbeBytes, file) == kHeaderProbeBytes && IsTextHeader(probe);
  if (textMode_) {
    ReadTextLine(file, line_);  // the rest of the header line
    CheckLineLength(log_, error_code::kRegressionRecord, fileName_, line_);
  } else {
    // The probed bytes belong to the first binary record, so they must be read again.
    std::rewind(file);
  }
}

RegressionFile::ReadResult RegressionFile::ReadTextRecord(std::FILE* file, Record& record) {
  if (!ReadRecordLine(file, line_)) return ReadResult::kEnd;
  CheckLineLength(log_, error_code::kRegressionRecord, fileName_, line_);
  RecordScanner scanner(line_);
  if (scanner.ReadDate(record.date) && (IsEndRecordDate(record.date) || ReadParameters(scanner, record.parameters))) {
    return ReadResult::kRecord;
  }
  // A truncated last line is no record; anywhere else the data would
  // silently shift by a step.
  const std::string badLine = line_;
  if (!ReadRecordLine(file, line_)) return ReadResult::kEnd;
  FailWith(log_, error_code::kRegressionRecord, "FATAL: error reading regression file ", fileName_, ": the line \"",
           badLine, "\" does not hold year, month, day, hour and eleven parameters");
}

RegressionFile::ReadResult RegressionFile::ReadBinaryRecord(std::FILE* file, Record& record) {
  std::array<unsigned char, kBinaryRecordBytes> bytes{};
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return ReadResult::kEnd;
  record = DecodeBinaryRegressionRecord(bytes);
  for (double* parameter : ParameterSlots(record.parameters)) {
    // One non-finite parameter ends the run, in the end record too, because this check comes
    // before any look at the date.
    if (!std::isfinite(*parameter)) {
      FailWith(log_, error_code::kRegressionRecord, "FATAL: error reading regression file ", fileName_,
               ": the record of ", record.date.day, ".", record.date.month, ".", record.date.year, ", hour ",
               record.date.hour, " holds a parameter that is not a finite number");
    }
  }
  return ReadResult::kRecord;
}

RegressionFile::ReadResult RegressionFile::ReadRecord(std::FILE* file, Record& record) {
  return textMode_ ? ReadTextRecord(file, record) : ReadBinaryRecord(file, record);
}

void RegressionFile::SeekRegressionStartDate(const std::string& fileName, const ModelDate& start) {
  fileName_ = fileName;
  *log_ << "looking for starting date " << start.day << "." << start.month << "." << start.year << " for "
        << variableName_ << " in " << fileName_ << kEndEntry;
  FileHandle file = OpenInputFile(fileName_);
  if (!file) FailWith(log_, error_code::kStationFile, "FATAL: \nerror opening file ", fileName_);
  DetectForm(file.get());

  date_ = ModelDate{};
  bool found = false;
  Record record;
  while (!found) {
    // Taken before each read, so that after the match it points at the start record itself, where
    // Rewind has to resume.
    startRecordOffset_ = ftello(file.get());
    // The end record is recognised by its date as read; RegressionYear would turn its year 0 into
    // 1900.
    if (ReadRecord(file.get(), record) == ReadResult::kEnd || IsEndRecordDate(record.date)) break;
    date_ = record.date;
    date_.year = RegressionYear(date_.year);
    parameters_ = record.parameters;
    if (StartsMonthOfData(date_)) *log_ << ".";
    found = SameDate(date_, start);
  }
  *log_ << kEndEntry;
  if (!found) {
    FailWith(log_, error_code::kStartDateMissing, "FATAL: \nEOF reached: ", fileName_, ", date ", start.day, ".",
             start.month, ".", start.year, ", ", start.hour, ". h not found!");
  }
  nextReadOffset_ = ftello(file.get());
  CloseFile(file);

  buffer_.assign(kBufferRecords, Record{});
  validRecords_ = 0;
  readIndex_ = 0;
}

void RegressionFile::FillRegressionBuffer(short& endOfData) {
  FileHandle file = OpenInputFile(fileName_);
  if (!file) {
    if (textMode_) FailWith(log_, error_code::kStationFile, "FATAL: \nerror opening file ", fileName_);
    FailWith(log_, error_code::kStationFile, "FATAL: error opening regression file ", fileName_, " in binary mode");
  }
  fseeko(file.get(), nextReadOffset_, SEEK_SET);
  std::size_t count = 0;
  while (count < buffer_.size() && ReadRecord(file.get(), buffer_[count]) == ReadResult::kRecord) {
    // Nothing after the end record belongs to the data.
    if (IsEndRecordDate(buffer_[count++].date)) break;
  }
  // The end record counts too, so that the reading methods meet it in the buffer and stop there.
  validRecords_ = count;
  readIndex_ = 0;
  // A partly filled buffer is no end of data yet; the end shows when a later fill finds nothing.
  if (count == 0) endOfData = 1;
  nextReadOffset_ = ftello(file.get());
  CloseFile(file);
}

void RegressionFile::NextRegressionRecord(std::int64_t endDateKey, bool stopAtEndDate, short& endOfData) {
  // Tests the current date, not the next one: a record at the end date is still delivered, and the
  // call after it reports the end.
  if (stopAtEndDate && DateKey(date_) >= endDateKey) {
    endOfData = 1;
    return;
  }
  if (endOfData != 0) return;
  if (readIndex_ >= validRecords_) {
    FillRegressionBuffer(endOfData);
    if (endOfData != 0) return;
  }
  const Record& record = buffer_[readIndex_];
  if (IsEndRecordDate(record.date)) {
    // readIndex_ stays on the end record, so a repeated call stops here again.
    endOfData = 1;
    return;
  }
  date_ = record.date;
  date_.year = RegressionYear(date_.year);
  parameters_ = record.parameters;
  ++readIndex_;
}

bool RegressionFile::PeekNextRecord(std::int64_t endDateKey, bool stopAtEndDate, ModelDate& next) {
  if (stopAtEndDate && DateKey(date_) >= endDateKey) return false;
  if (readIndex_ >= validRecords_) {
    // A local flag, so peeking does not end the caller's run. The refilled records stay in the
    // buffer, where NextRegressionRecord finds them without reading again.
    short noRecord = 0;
    FillRegressionBuffer(noRecord);
    if (noRecord != 0) return false;
  }
  const Record& record = buffer_[readIndex_];
  if (IsEndRecordDate(record.date)) return false;
  next = record.date;
  next.year = RegressionYear(next.year);
  return true;
}

void RegressionFile::Rewind(const ModelDate& start) {
  nextReadOffset_ = startRecordOffset_;
  validRecords_ = 0;
  readIndex_ = 0;
  // With stopAtEndDate, a date left at the end would make NextRegressionRecord stop at once. The
  // parameters stay as they are until the next record.
  date_ = start;
}

}  // namespace tavrin
