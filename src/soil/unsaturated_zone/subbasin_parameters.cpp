/*
 * Reads the per-subbasin parameter block from the control file and expands it to one value per
 * subbasin. The codes row is read first and decides for each position whether the later rows hold
 * a number for it or it copies its predecessor. The value rows are then read against that shared
 * plan, converting units on the way, so the codes row must come before them and the rows must be
 * asked for in file order. Input that cannot be read and unknown codes end the run through
 * FailWith.
 */
#include "soil/unsaturated_zone/subbasin_parameters.h"

#include <array>
#include <vector>

#include "framework/fatal_error.h"

namespace tavrin::soil {

namespace {

constexpr char kBanner[] = "FATAL: \n-----------------error------------\n";
constexpr char kHint[] =
    "\npossible error by using the same parameters\nfor groups of subbasins:\nat least the first AND the last "
    "subbasin code have\nto be specified with all their parameters like this:\n(if the smallest code is 1 and the "
    "largest code is 8)\n1\t8\n3\t3\n8\t8\n14\t14\n0.4\t0.4\n0.01\t0.01\n0.1\t0.1\n..\t..\nThen, to all "
    "subcatchments with zone-codes ranging from 1 to 7 the \nparameters of subbasin 1 will be assigned!";

// How a position gets its value: kListed consumes a number from each value row, kInherit copies
// the position before it, and kNone keeps the 0 the row starts with.
enum class Source { kNone, kListed, kInherit };

// The six value rows in the order of the file.
enum Row : int { kKelsqd, kKelsqi, kDensity, kKelsqlat, kQ0, kSnowRunoff, kRowCount };
constexpr std::array<const char*, kRowCount> kRowNames = {"kelsqd",   "kelsqi",        "channel network density",
                                                          "kelsqlat", "QB-Red.Faktor", "SnowRunoff_fraction"};

double Converted(Row row, double value) {
  switch (row) {
    case kKelsqd:
    case kKelsqi:
      return RetentionMinutes(value);
    case kKelsqlat:
      return RecessionReciprocal(value);
    default:
      return value;
  }
}

class BlockReader {
 public:
  BlockReader(ControlFile& file, const ZoneTable& zones, DiagnosticLog* log, std::string_view moduleName,
              std::string_view controlFileName)
      : file_(file),
        zones_(zones),
        log_(log),
        moduleName_(moduleName),
        controlFileName_(controlFileName),
        sources_(static_cast<std::size_t>(zones.zoneCount) + 1, Source::kNone) {}

  // Reads until the largest code turns up, so that code is the end mark of the row. With codes 1
  // to 8 and the row "1 8", the first code marks position 1 as listed, and the second marks 8 as
  // listed and 2 to 7 as inheriting. Needs at least one zone, because the smallest code is taken
  // from entry 1.
  std::vector<Source> ReadCodesRow() {
    const int n = zones_.zoneCount;
    const int smallest = CodeOf(1);
    // Starting from the smallest code lets the first code read go through the same gap filling as
    // later ones.
    int previous = smallest;
    int last = 0;
    bool first = true;
    while (last != zones_.largestCode) {
      int code = 0;
      if (file_.Read(code) != 1) {
        FailWith(log_, error_code::kUnsatzonSubbasinBlock, kBanner, "error reading code[", last, "] for ", moduleName_,
                 kHint);
      }
      const int position = PositionOf(code);
      // The block starts at the smallest code; a row that starts at the
      // second-smallest would leave the first subbasin without values.
      if (position == 0 || (first && n > 1 && position == 2)) FailUnknownCode(code);
      MarkCode(position, PositionOf(previous), previous == smallest);
      previous = code;
      last = code;
      first = false;
    }
    file_.ReadRestOfLine();
    return sources_;
  }

  // Needs the plan made by ReadCodesRow. Numbers are consumed in ascending position, not in the
  // order the codes were listed, and a code listed twice still takes one number. For kelsqd with
  // the codes row "1 8", the row "0.4 0.5" gives 24 minutes to positions 1 to 7 and 30 to position
  // 8.
  void ReadRow(Row row, std::vector<double>& values) {
    const int n = zones_.zoneCount;
    values.assign(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
      const std::size_t s = static_cast<std::size_t>(i);
      if (sources_[s] == Source::kInherit) {
        // The predecessor is already converted, so its value is copied as it is; converting again
        // would multiply the hours by 60 twice. The ascending loop carries one value through a
        // whole gap.
        values[s] = values[s - 1];
        continue;
      }
      if (sources_[s] != Source::kListed) continue;
      double value = 0.0;
      if (file_.Read(value) != 1) FailValue(row, CodeOf(i));
      values[s] = Converted(row, value);
    }
    file_.ReadRestOfLine();
  }

  int CodeOf(int position) const { return static_cast<int>(zones_.entries[static_cast<std::size_t>(position)].code); }

 private:
  // Returns 0 for a code without a subbasin, which is free as a signal because positions start at
  // 1. The range check comes first since the code is used as an index.
  int PositionOf(int code) const {
    if (code < 1 || code > zones_.largestCode) return 0;
    return zones_.codeToPosition[static_cast<std::size_t>(code)];
  }

  void MarkCode(int position, int previousPosition, bool previousIsSmallest) {
    sources_[static_cast<std::size_t>(position)] = Source::kListed;
    if (position <= previousPosition + 1) return;
    for (int k = previousPosition + 1; k < position; ++k) {
      Source& source = sources_[static_cast<std::size_t>(k)];
      // A position listed earlier keeps its own value when a later jump passes over it, as 5 does
      // in the row "1 5 3 8".
      if (source != Source::kListed) source = Source::kInherit;
    }
    // If the row starts at position 3 or later, position 1 is marked as listed too, so each value
    // row must begin with a number for it. Position 1 therefore never inherits, which would copy
    // the unused element 0.
    if (previousIsSmallest && sources_[1] != Source::kListed) sources_[1] = Source::kListed;
  }

  [[noreturn]] void FailUnknownCode(int code) {
    FailWith(log_, error_code::kUnsatzonSubbasinBlock, kBanner, "error! there is no code ", code, " (from ",
             controlFileName_, ") for a subbasin in ", moduleName_, kHint);
  }

  [[noreturn]] void FailValue(Row row, int code) {
    const std::string_view tail = row == kQ0 ? "\n" : "";
    const std::string_view name = kRowNames[static_cast<std::size_t>(row)];
    FailWith(log_, error_code::kUnsatzonSubbasinBlock, kBanner, "error reading ", name, "[", code, "] for ",
             moduleName_, kHint, tail);
  }

  ControlFile& file_;
  const ZoneTable& zones_;
  DiagnosticLog* log_;
  std::string_view moduleName_;
  std::string_view controlFileName_;
  std::vector<Source> sources_;  // 1..n
};

}  // namespace

// The lower limit also catches 0 and negative input: 0.0005 hours becomes 0.06 minutes, and so
// does -1.
double RetentionMinutes(double hours) {
  return hours >= kShortestRetentionHours ? hours * kMinutesPerHour : kShortestRetentionHours * kMinutesPerHour;
}

// A constant of exactly 0 has no finite reciprocal; it means no recession
// like a negative one.
double RecessionReciprocal(double value) { return value > 0.0 ? 1.0 / value : 0.0; }

SubbasinParameters ReadSubbasinParameters(ControlFile& file, const ZoneTable& zones, DiagnosticLog* log,
                                          std::string_view moduleName, std::string_view controlFileName) {
  BlockReader reader(file, zones, log, moduleName, controlFileName);
  reader.ReadCodesRow();
  SubbasinParameters p;
  const int n = zones.zoneCount;
  p.kelsqd = RetentionConstants(n);
  p.kelsqi = RetentionConstants(n);
  // These calls consume the file in sequence. Swapping two of them would load values into the
  // wrong parameter without an error, since the rows carry no name that is checked.
  reader.ReadRow(kKelsqd, p.kelsqd.minutes);
  reader.ReadRow(kKelsqi, p.kelsqi.minutes);
  reader.ReadRow(kDensity, p.flussdichte);
  reader.ReadRow(kKelsqlat, p.kelsqlat);
  reader.ReadRow(kQ0, p.Q0);
  reader.ReadRow(kSnowRunoff, p.SR_Anteil);
  p.codes.assign(static_cast<std::size_t>(n) + 1, 0);
  // The codes come from the zone table, not from the codes row, so inheriting subbasins are
  // included. The storage-content section writes these codes and compares them on a warm start.
  for (int i = 1; i <= n; ++i) p.codes[static_cast<std::size_t>(i)] = reader.CodeOf(i);
  return p;
}

}  // namespace tavrin::soil
