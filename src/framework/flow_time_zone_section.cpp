/*
 * Turns the flow-time zones and storage outflows into the text of a storage-content section and
 * reads such a section back to restore that state for a warm start. Writing and reading walk the
 * same nesting of substance, subbasin and zone, so a change to the line order on one side needs
 * the same change on the other. For reading, FindStorageSection gives the header's line number,
 * StorageSectionLines goes on from there, and ReadFlowTimeZoneBlock fills zones already allocated
 * for the run. A mismatch or a negative amount is returned, not thrown; the two Fail functions
 * turn it into the fatal message.
 */
#include "framework/flow_time_zone_section.h"

#include <array>
#include <cstddef>
#include <cstdio>

#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/formatted_text.h"
#include "framework/model_error.h"

namespace tavrin {

namespace {

// Has to equal the number of values RecordText prints and RecordLine puts into a record.
constexpr int kFieldsPerRecord = 5;

std::string RecordText(const FlowTimeZoneRecord& r, const char* caption) {
  return Formatted("%lg %lg %lg %lg %lg ", r.n, r.sx, r.zonenwert, r.rel, r.RelCellSum) + caption;
}

// A mismatch leaves through the return value, a negative amount through negative_, so an empty
// return alone does not mean that the whole block was read. Only references are held.
class BlockReader {
 public:
  BlockReader(StorageSectionLines& lines, FlowTimeZones& zones, std::optional<StorageNegative>& negative)
      : lines_(lines), zones_(zones), negative_(negative) {}

  std::optional<StorageMismatch> Read() {
    if (auto m = lines_.CountLine(zones_.Substances(), "number of tracers")) return m;
    for (int i = 0; i <= zones_.Substances(); ++i) {
      if (auto m = lines_.CountLine(i, "actual tracers(0=runoff)")) return m;
      for (int j = 1; j <= zones_.Subbasins(); ++j) {
        if (auto m = SubbasinOfSubstance(i, j)) return m;
        // SubbasinOfSubstance also returns empty after a negative amount, so the stop is
        // recognised here. negative must be empty on entry, or reading would end after the first
        // subbasin.
        if (negative_) return std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<StorageMismatch> Unreadable(const char* label, double control) const {
    return StorageMismatch{label, control, lines_.Current()};
  }

  std::optional<StorageMismatch> SubbasinOfSubstance(int i, int j) {
    const std::size_t s = static_cast<std::size_t>(i);
    const std::size_t b = static_cast<std::size_t>(j);
    text::TextCursor head = lines_.Next();
    int index = 0;
    int zoneCount = 0;
    if (!head.Read(index)) return Unreadable("actual zone", j);
    if (index != j) return StorageMismatch{"actual zone", static_cast<double>(j), std::to_string(index)};
    if (!head.Read(zoneCount)) return Unreadable("maxzeit of actual subbasin", zones_.maxzeit[b]);
    // The loop below indexes arrays sized from maxzeit, so the counts must agree: 5 zones in the
    // file for a subbasin of 3 would run past its last record.
    if (zoneCount != zones_.maxzeit[b]) {
      return StorageMismatch{"maxzeit of actual subbasin", static_cast<double>(zones_.maxzeit[b]),
                             std::to_string(zoneCount)};
    }
    for (int k = 1; k <= zoneCount; ++k) {
      const std::size_t z = static_cast<std::size_t>(k);
      if (auto m = RecordLine(zones_.zoneFZT_QD[s][b][z], "number of fields for zonal statistics QD")) return m;
      // Checked straight after its own line, while lines_.Number() still points at it for the
      // report.
      if (RequireStore(i, zones_.zoneFZT_QD[s][b][z].sx, "zoneFZT_QD.sx")) return std::nullopt;
      if (auto m = RecordLine(zones_.zoneFZT_QI[s][b][z], "number of fields for zonal statistics QI")) return m;
      if (RequireStore(i, zones_.zoneFZT_QI[s][b][z].sx, "zoneFZT_QI.sx")) return std::nullopt;
    }
    if (auto m = OutflowLine(zones_.QDd[s][b], "number of fields for QDd")) return m;
    if (RequireStore(i, zones_.QDd[s][b], "QDd")) return std::nullopt;
    if (auto m = OutflowLine(zones_.QIi[s][b], "number of fields for QIi")) return m;
    // The result can be dropped: the method ends here either way, and Read looks at negative_.
    RequireStore(i, zones_.QIi[s][b], "QIi");
    return std::nullopt;
  }

  // The substances a zone or storage still holds cannot be below 0; true
  // (and the line kept) where one is.
  bool RequireStore(int substance, double value, const char* what) {
    // Substance 0 passes unchecked. The comparison is false for NaN too, so a tracer with NaN is
    // reported like a negative amount.
    if (substance == 0 || value >= 0.0) return false;
    negative_ = StorageNegative{lines_.Number(), std::string(what) + " of tracer " + std::to_string(substance), value};
    return true;
  }

  // Five fields; fewer read is a mismatch with the count read.
  std::optional<StorageMismatch> RecordLine(FlowTimeZoneRecord& record, const char* label) {
    text::TextCursor cursor = lines_.Next();
    std::array<double, kFieldsPerRecord> fields{};
    int read = 0;
    while (read < kFieldsPerRecord && cursor.Read(fields[static_cast<std::size_t>(read)])) ++read;
    // The record is replaced only once all values are there: a line with three readable numbers
    // gives control 5 and stored "3" and leaves the old record as it was.
    if (read < kFieldsPerRecord) return StorageMismatch{label, kFieldsPerRecord, std::to_string(read)};
    record = FlowTimeZoneRecord{fields[0], fields[1], fields[2], fields[3], fields[4]};
    return std::nullopt;
  }

  std::optional<StorageMismatch> OutflowLine(double& outflow, const char* label) {
    text::TextCursor cursor = lines_.Next();
    double value = 0.0;
    // The labels speak of a number of fields, so both values are counts here: one expected, none
    // read.
    if (!cursor.Read(value)) return StorageMismatch{label, 1.0, "0"};
    outflow = value;
    return std::nullopt;
  }

  StorageSectionLines& lines_;
  FlowTimeZones& zones_;
  std::optional<StorageNegative>& negative_;
};

}  // namespace

// An unreadable line is reported with its text, a differing count with the number read. The line
// is used up in either case.
std::optional<StorageMismatch> StorageSectionLines::CountLine(int control, const char* label) {
  text::TextCursor cursor = Next();
  int stored = 0;
  if (!cursor.Read(stored)) return StorageMismatch{label, static_cast<double>(control), Current()};
  if (stored != control) return StorageMismatch{label, static_cast<double>(control), std::to_string(stored)};
  return std::nullopt;
}

// Substance 0 comes on top of the tracers, so T = 2 gives three substance parts. A subbasin takes
// 3 + 2 * maxzeit lines, for example 9 with three zones.
std::string FlowTimeZoneBlockText(const FlowTimeZones& zones) {
  const int tracers = zones.Substances();
  const int n = zones.Subbasins();
  std::string text = Formatted("%d (number of tracers)\n", tracers);
  for (int i = 0; i <= tracers; ++i) {
    const std::size_t s = static_cast<std::size_t>(i);
    text += Formatted("%d (0=runoff, 1...9 = tracers)\n", i);
    for (int j = 1; j <= n; ++j) {
      const std::size_t b = static_cast<std::size_t>(j);
      const int zoneCount = zones.maxzeit[b];
      text += Formatted("%d %d (zone %d and maxzeit)\n", j, zoneCount, j);
      for (int k = 1; k <= zoneCount; ++k) {
        const std::size_t z = static_cast<std::size_t>(k);
        text += RecordText(zones.zoneFZT_QD[s][b][z], "(zoneFZT_QD.n/.sx/.zonenwert/.rel/.RelCellSum)\n");
        text += RecordText(zones.zoneFZT_QI[s][b][z], "(zoneFZT_QI.n/.sx/.zonenwert/.rel/.RelCellSum)\n");
      }
      text += Formatted("%g (QDd[%d][%d])\n", zones.QDd[s][b], i, j);
      text += Formatted("%g (QIi[%d][%d])\n", zones.QIi[s][b], i, j);
    }
  }
  return text;
}

std::optional<StorageMismatch> ReadFlowTimeZoneBlock(StorageSectionLines& lines, FlowTimeZones& zones,
                                                     std::optional<StorageNegative>& negative) {
  return BlockReader(lines, zones, negative).Read();
}

void WriteStorageSection(DiagnosticLog* log, std::string_view moduleName, const std::string& path,
                         std::string_view text, bool append) {
  FileHandle file(path, append ? "a" : "w");
  if (!file)
    FailWith(log, error_code::kFileClose, "FATAL: ", moduleName, ": cannot open the storage content file ", path);
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // Close stands first so that it runs even after a short write; its result matters because
  // buffered text may fail to reach the file only then.
  if (!file.Close() || !written) {
    FailWith(log, error_code::kFileClose, "FATAL: ", moduleName, ": cannot write the storage content file ", path);
  }
}

int FindStorageSection(text::LineReader& lines, std::string_view sectionName) {
  std::string_view line;
  int number = 0;
  while (lines.Next(line)) {
    ++number;
    // The name may stand anywhere in the line, so a longer name that contains it matches as well.
    if (line.find(sectionName) != std::string_view::npos) return number;
  }
  return 0;
}

void FailOnStorageMismatch(DiagnosticLog* log, int code, const StorageMismatch& mismatch) {
  FailWith(log, code, "FATAL: error in storage file content reading ", mismatch.label,
           ":\nvalue in actual control is:   ", mismatch.control, "\nbut value in storage file is: ", mismatch.stored,
           "\nTavrin throws...");
}

void FailOnStorageNegative(DiagnosticLog* log, int code, const std::string& path, const StorageNegative& negative) {
  FailWith(log, code, "FATAL: error in storage content file ", path, " line ", negative.line, ": ", negative.what,
           " must not be negative, read ", negative.value);
}

}  // namespace tavrin
