/*
 * Reads the [ExternalCoupling] section into a CouplingSettings value and interprets the write
 * codes in it. The section has a fixed order, so ReadCouplingSection calls the helpers one after
 * the other on one shared file position, and each helper has to leave the file where the next one
 * starts. A list is a count followed by free-format entries, and a write code is turned into its
 * WriteKind as soon as its entry is read. An entry cut short ends the run, so a returned value
 * holds complete entries only.
 */
#include "application/coupling_settings.h"

#include "framework/fatal_error.h"

namespace tavrin {

namespace {

constexpr char kSection[] = "[ExternalCoupling]";
constexpr char kModeLetters[] = "IHDMY";

// The comparison is case-sensitive and stops at the terminating zero, so 'i', a blank and a zero
// character are all refused.
bool IsModeLetter(char letter) {
  for (const char* p = kModeLetters; *p != '\0'; ++p) {
    if (*p == letter) return true;
  }
  return false;
}

bool StartsWith(const std::string& text, std::string_view prefix) { return text.starts_with(prefix); }

// The list entries are read free-format: a word or number may stand on any
// line; a missing one ends the run with the list's own message.
bool ReadWord(ControlFile& file, std::string& word) { return file.Read(word) == 1; }
bool ReadInt(ControlFile& file, int& value) { return file.Read(value) == 1; }

// Callers store the entry right after their check, so this must not return; FailWith ends the run
// with code 10.
[[noreturn]] void ShortEntry(DiagnosticLog* log, TextPiece what, const std::string& moduleName) {
  FailWith(log, error_code::kCouplingEntry, "FATAL: -----------------error------------\n", what, moduleName,
           "\npossible reason: parameter missing or a linefeed \nbefore the end of the parameter block");
}

// A count of 0 or below makes the callers' loops run zero times and also skips their final line
// read.
int ReadCount(modelobject& owner, ControlFile& file, std::string_view label) {
  int count = 0;
  std::string rest;
  owner.ReadValue(file, count, label, rest);
  return count;
}

void ReadModeLetter(modelobject& owner, ControlFile& file, DiagnosticLog* log, const std::string& moduleName,
                    CouplingSettings& settings) {
  // The letter is the first character of its line, a blank included.
  const std::string line = file.ReadRestOfLine();
  // front() below is undefined on an empty string, so an empty line has to be reported first.
  if (line.empty()) owner.ControlFileError("Coupling mode for external grids (I, H, D, M or Y) ", moduleName);
  settings.mode = line.front();
  if (!IsModeLetter(settings.mode)) {
    FailWith(log, error_code::kCouplingEntry,
             "FATAL: -----------------error------------\nerror reading Coupling Mode (I, H, D, M or Y) for external "
             "gw table grid ",
             moduleName, "\npossible reason: parameter missing or a linefeed \nbefore the end of the parameter block");
  }
}

void ReadGridsToRead(modelobject& owner, ControlFile& file, DiagnosticLog* log, const std::string& moduleName,
                     CouplingSettings& settings) {
  const int count = ReadCount(owner, file, "number external grids (to read)");
  for (int i = 0; i < count; ++i) {
    ExternalReadGrid entry;
    // The fields are read in file order and the first failure stops the rest, so an entry is
    // stored only when all four were read.
    if (!ReadWord(file, entry.fileName) || !ReadWord(file, entry.internalName) || !ReadInt(file, entry.fillCode) ||
        !ReadInt(file, entry.renameCode)) {
      ShortEntry(log, "error reading external (read) grid name/entity/fill code/rename code ", moduleName);
    }
    settings.readGrids.push_back(std::move(entry));
  }
  // The reads stop behind the last field; the rest of its line is dropped so that the next setting
  // starts on a fresh line. Without entries there is nothing to drop, and reading on would lose
  // the next setting.
  if (count > 0) file.ReadRestOfLine();
}

void ReadGridsToWrite(modelobject& owner, ControlFile& file, DiagnosticLog* log, const std::string& moduleName,
                      int nrows, int ncols, CouplingSettings& settings) {
  const int count = ReadCount(owner, file, "number external grids (to write)");
  for (int i = 0; i < count; ++i) {
    ExternalWriteGrid entry;
    if (!ReadWord(file, entry.fileName) || !ReadWord(file, entry.internalName) || !ReadWord(file, entry.writeCode)) {
      ShortEntry(log, "error reading external (write) grid name/entity/Writecode", moduleName);
    }
    entry.kind = WriteKindOf(entry.writeCode);
    if (entry.kind != WriteKind::Current) entry.sum = owner.matrix(1, nrows, 1, ncols);
    settings.writeGrids.push_back(std::move(entry));
  }
  if (count > 0) file.ReadRestOfLine();
}

void ReadStatisticsToWrite(modelobject& owner, ControlFile& file, DiagnosticLog* log, const std::string& moduleName,
                           CouplingSettings& settings) {
  const int count = ReadCount(owner, file, "number external Stats (to write)");
  for (int i = 0; i < count; ++i) {
    ExternalStatistic entry;
    if (!ReadWord(file, entry.fileName) || !ReadWord(file, entry.entityName) || !ReadWord(file, entry.writeCode)) {
      ShortEntry(log, "error reading external (write) Statfile name/entity/writecode", moduleName);
    }
    entry.kind = WriteKindOf(entry.writeCode);
    settings.statistics.push_back(std::move(entry));
  }
  if (count > 0) file.ReadRestOfLine();
}

}  // namespace

// Sum and Mean must match exactly, SumTotal only as a prefix: SumTotal_DM gives SumTotal, while
// sum or Sum_D falls through to Current, so an unknown code is not an error.
WriteKind WriteKindOf(const std::string& writeCode) {
  if (writeCode == "Sum") return WriteKind::Sum;
  if (writeCode == "Mean") return WriteKind::Mean;
  if (StartsWith(writeCode, "SumTotal")) return WriteKind::SumTotal;
  return WriteKind::Current;
}

// The day flag needs only the prefix, month and year need one of the listed codes. SumTotal_DM
// sets day and month, SumTotal_MY month and year, plain SumTotal none.
DatedCopies DatedCopiesOf(const std::string& writeCode) {
  DatedCopies copies;
  copies.day = StartsWith(writeCode, "SumTotal_D");
  copies.month = writeCode == "SumTotal_M" || writeCode == "SumTotal_MY" || writeCode == "SumTotal_DM" ||
                 writeCode == "SumTotal_DMY";
  copies.year = writeCode == "SumTotal_Y" || writeCode == "SumTotal_MY" || writeCode == "SumTotal_DMY";
  return copies;
}

CouplingSettings ReadCouplingSection(modelobject& owner, ControlFile& file, DiagnosticLog* log,
                                     const std::string& moduleName, int nrows, int ncols) {
  CouplingSettings settings;
  // A missing section yields the defaults, whose coupling value 0 means not coupled.
  if (!owner.FindSection(kSection, false)) return settings;
  std::string rest;
  owner.ReadValue(file, settings.couplingValue, "Coupling mode ", rest);
  if (settings.couplingValue == 0) return settings;
  owner.ReadValue(file, settings.semaphoreFile, "name of the semaphore file ", rest);
  owner.ReadValue(file, settings.waitInterval, "wait interval for scanning for external grids ", rest);
  ReadModeLetter(owner, file, log, moduleName, settings);
  owner.ReadValue(file, settings.externalTimeStep, "the external model's timestep in minutes ", rest);
  ReadGridsToRead(owner, file, log, moduleName, settings);
  ReadGridsToWrite(owner, file, log, moduleName, nrows, ncols, settings);
  ReadStatisticsToWrite(owner, file, log, moduleName, settings);
  owner.ReadValue(file, settings.informFile, "semaphore file name for informing the external model ", rest);
  owner.ReadValue(file, settings.informContent, "semaphore Content for informing the external model ", rest);
  return settings;
}

}  // namespace tavrin
