/*
 * Implements the shared services of model objects: run settings, the model log, and the search and
 * error reporting for the control file. A reader opens the file, places it with FindSection and
 * then takes values line by line. Failures are logged first, if there is a logger, and then thrown
 * as a ModelError whose code depends on the kind of failure.
 */
#include "framework/model_object.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "framework/calendar.h"
#include "framework/file_handle.h"
#include "framework/lost_writes.h"

namespace tavrin {

namespace {
constexpr std::size_t kNextWordLength = 999;
}  // namespace

modelobject::modelobject(DiagnosticLog* log, std::string controlFileName, int, bool writeAsciiGrids,
                         bool writeDoubleGrids, std::string inputDirectory, std::string outputDirectory,
                         const PartitionTables* partitionTables, int spinUp, const HruList* hrus)
    : monthLengths_(calendar::kCommonYearMonthLengths),
      controlFileName_(std::move(controlFileName)),
      writeAsciiGrids_(writeAsciiGrids),
      writeDoubleGrids_(writeDoubleGrids),
      inputDirectory_(std::move(inputDirectory)),
      outputDirectory_(std::move(outputDirectory)),
      partitionTables_(partitionTables),
      spinUp_(spinUp),
      hrus_(hrus) {
  // These two members belong to the base class, so the initializer list cannot set them.
  log_ = log;
  ready_ = 0;
}

void modelobject::SetEndDate(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  endDate_ = ModelDate{hour, day, month, year};
  // The key must change together with the date. Hour 23 of 31 December 2000 gives 186100773, below
  // 186101000 for hour 0 of 1 January 2001.
  endDateKey_ = DateKey(endDate_);
}

void modelobject::SetGifGeoreference(const Matrix* mask, double xllcorner, double yllcorner, double cellsize) {
  // The mask is kept as a pointer and not copied, so it must outlive its use here.
  gif_ = GifGeoreference{xllcorner, yllcorner, cellsize, mask};
}

void modelobject::ReleaseMemory() {
  // The entry needs the module name, so it is written before the name is cleared.
  if (log_ != nullptr) *log_ << "DEBUG: deleting module " << moduleName_ << kEndEntry;
  moduleName_.clear();
  controlFileName_.clear();
  workText1_.clear();
  workText2_.clear();
}

void modelobject::WriteModelLog(int, std::string_view text) {
  if (instanceNumber_ != 0) return;
  const std::string name = ModelLogName();
  FileHandle file(name, "a");
  if (!file) {
    ReportLostWrite("model log", name);
    return;
  }
  const std::time_t now = std::time(nullptr);
  char stamp[32];  // the standard 24-character form with its line end
  // ctime_r ends the stamp with a line end, so the text starts on the next line after ": ".
  ctime_r(&now, stamp);
  std::fputs(stamp, file.get());
  std::fputs(": ", file.get());
  std::fwrite(text.data(), 1, text.size(), file.get());
  std::fputc('\n', file.get());
  // Buffered text may reach the disk only at closing, so a full disk can show up here first.
  if (!file.Close()) ReportLostWrite("model log", name);
}

// --- control-file access ---------------------------------------------------

bool modelobject::FindSection(std::string_view section, bool required) {
  ControlFile& file = controlFile_;
  // Starting from the top lets sections be read in any order.
  file.Rewind();
  std::string word;
  int count = 1;
  while (word != section) {
    if (file.AtEnd() || count <= 0) break;
    count = file.Read(word);
    // Only the first word of a line is compared. Dropping the rest also leaves the file at the
    // line below the heading, where the values start.
    file.ReadRestOfLine();
  }
  if (file.AtEnd()) {
    // ControlFileError throws, so false is returned only for an optional section.
    if (required) ControlFileError(section, "(EOF)");
    return false;
  }
  return true;
}

void modelobject::ReportNextWord(ControlFile& file) {
  if (log_ == nullptr) return;
  *log_ << "--> In ."
        << "\n"
        << "  Next line in Tavrin control file: " << kEndEntry;
  std::string word;
  // This consumes the word that could not be converted, so reading cannot resume at it; ReadValue
  // ends the run right afterwards.
  file.Read(word);
  if (word.size() > kNextWordLength) word.resize(kNextWordLength);
  *log_ << word << kEndEntry;
}

void modelobject::ReportControlFileError(std::string_view what, std::string_view where) {
  if (log_ != nullptr) *log_ << "FATAL: error in control file, " << what << "; " << where << "not found!" << kEndEntry;
}

void modelobject::ControlFileError(std::string_view what, std::string_view where) {
  ReportControlFileError(what, where);
  throw ModelError{error_code::kControlFile};
}

void modelobject::WriteError(std::string_view fileName, long long number) {
  // The number appears only in the log; the thrown code is the same for every write error.
  if (log_ != nullptr) *log_ << "FATAL: write error " << fileName << " ! (" << number << ")" << kEndEntry;
  throw ModelError{error_code::kWrite};
}

void modelobject::ReadError(std::string_view fileName, long long number) {
  if (log_ != nullptr) *log_ << "FATAL: read error " << fileName << " ! (" << number << ")" << kEndEntry;
  throw ModelError{error_code::kRead};
}

}  // namespace tavrin
