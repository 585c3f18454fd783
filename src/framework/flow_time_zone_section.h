#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/diagnostic_log.h"
#include "framework/flow_time_zones.h"
#include "framework/text_lines.h"
#include "framework/text_numbers.h"

// The block of a storage-content section that holds the runoff still
// travelling through the flow-time zones and the outflows of the two linear
// storages, per substance i = 0..T and subbasin j = 1..n. The soil and
// surface routing write it alike behind their own header lines:
//   <T> (number of tracers)
//   <i> (0=runoff, 1...9 = tracers)                   per substance
//   <j> <maxzeit> (zone <j> and maxzeit)              per subbasin
//   <n sx zonenwert rel RelCellSum> (zoneFZT_QD...)   per zone 1..maxzeit,
//   <n sx zonenwert rel RelCellSum> (zoneFZT_QI...)   QD then QI
//   <QDd> (QDd[i][j])
//   <QIi> (QIi[i][j])
// Records are printed with "%lg", outflows with "%g" (six significant
// digits), so a warm start continues from rounded values.

namespace tavrin {

// A count of the file that differs from the run, or a value that cannot be
// read (stored shows the text found).
struct StorageMismatch {
  std::string label;
  double control = 0.0;
  std::string stored;
};

// A substance still held by a zone or a storage that the file gives below 0.
struct StorageNegative {
  int line = 0;      // in the file, from 1
  std::string what;  // the field and the tracer
  double value = 0.0;
};

std::string FlowTimeZoneBlockText(const FlowTimeZones& zones);

// Writes a module's section to the storage-content file, appended or
// replacing it. A file that cannot be opened, written or closed would let
// the next warm start miss its state: FATAL naming the path, code 11.
void WriteStorageSection(DiagnosticLog* log, std::string_view moduleName, const std::string& path,
                         std::string_view text, bool append);

// The number (from 1) of the first line that contains sectionName, the
// reader left behind it; 0, the reader at the end, when no line does.
int FindStorageSection(text::LineReader& lines, std::string_view sectionName);

// A section that does not fit the run ends it with the reader's code.
[[noreturn]] void FailOnStorageMismatch(DiagnosticLog* log, int code, const StorageMismatch& mismatch);
[[noreturn]] void FailOnStorageNegative(DiagnosticLog* log, int code, const std::string& path,
                                        const StorageNegative& negative);

// The lines of a section after its header, each line's values read from
// its start and the caption after them skipped.
class StorageSectionLines {
 public:
  // headerLine: the number of the section's header line in the file.
  StorageSectionLines(text::LineReader& lines, int headerLine) : lines_(lines), number_(headerLine) {}
  // The next line, or an empty cursor at the end of the file.
  text::TextCursor Next() {
    std::string_view line;
    if (!lines_.Next(line)) line = {};
    current_ = line;
    ++number_;
    return text::TextCursor(line);
  }
  std::string Current() const { return text::Shown(text::Trimmed(current_)); }
  int Number() const { return number_; }  // of the current line in the file, from 1

  // A line that starts with the count: a mismatch when it differs or
  // cannot be read.
  std::optional<StorageMismatch> CountLine(int control, const char* label);

 private:
  text::LineReader& lines_;
  std::string_view current_;
  int number_ = 0;
};

// Reads the block into the zones, checking the tracer count against
// zones' substances and the zone counts against zones.maxzeit; the first
// mismatch, or the first tracer amount below 0 (given in negative), ends
// the reading, the records read before it are replaced.
std::optional<StorageMismatch> ReadFlowTimeZoneBlock(StorageSectionLines& lines, FlowTimeZones& zones,
                                                     std::optional<StorageNegative>& negative);

}  // namespace tavrin
