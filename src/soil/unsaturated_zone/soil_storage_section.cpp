/*
 * Turns the runoff state of the module into text for the storage-content file and, on a warm
 * start, checks such text against the run before taking it over. Writing and reading both walk the
 * same list of parameter rows, so the two directions agree on row order and labels. A reader
 * object goes through the section from the header line: count, codes, parameter rows, then the
 * flow-time zone block. The zones are filled in place by that last step, while a mismatch or a
 * negative amount is handed back in the result instead of being thrown.
 */
#include "soil/unsaturated_zone/soil_storage_section.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "framework/flow_time_zone_section.h"
#include "framework/formatted_text.h"
#include "framework/text_lines.h"

namespace tavrin::soil {

namespace {

constexpr std::string_view kSectionName = "unsatzon_model";
// Must stay above the rounding of the written text: "%g" keeps six significant digits, which moves
// a value by up to 5e-6 of itself, for example 1.000005 written as 1 or 1.00001. A tolerance below
// that would reject files written by the same run.
constexpr double kRelativeTolerance = 1e-5;

struct ParameterLine {
  const std::vector<double>* values;
  const char* caption;  // of the written line
  const char* label;    // of a mismatch
};

// The entries point into p, so the array must not outlive it. Their order is the row order of the
// section; a row moved or added here changes writing and reading together, and files in the former
// layout no longer match.
std::array<ParameterLine, 6> ParameterLines(const SubbasinParameters& p) {
  return {{{&p.kelsqd.minutes, "(kelsqd in min)\n", "m"},
           {&p.kelsqi.minutes, "(kelsqi in min)\n", "kelsqi"},
           {&p.flussdichte, "(drainage density)\n", "flussdichte"},
           {&p.kelsqlat, "(inverse recession constant for baseflow [needed when using no groundwater model])\n",
            "kelsqlat"},
           {&p.Q0, "(max. baseflow [needed when using no groundwater model])\n", "Q0"},
           {&p.SR_Anteil, "(surface runoff fraction of snowmelt)\n", "SR_Anteil"}}};
}

// An index past the end counts as 0, so a parameter vector left short or empty is written as zeros
// and compared as zeros.
double ValueAt(const std::vector<double>& values, int j) {
  return static_cast<std::size_t>(j) < values.size() ? values[static_cast<std::size_t>(j)] : 0.0;
}

int SubbasinCount(const SubbasinParameters& p) { return p.kelsqd.Subbasins(); }

}  // namespace

// A stored 0 is split off because the difference is divided by the stored value. With 10 stored, a
// control value of 10.00005 gives 5e-6 and passes, while 10.001 gives 1e-4 and differs.
bool StorageValueDiffers(double stored, double control) {
  if (stored == 0.0) return control != 0.0;
  return std::fabs((stored - control) / stored) > kRelativeTolerance;
}

std::optional<StorageMismatch> ReadStorageValue(text::TextCursor& cursor, double control, std::string_view label) {
  double stored = 0.0;
  // Kept from before the read, so the message can show the word at fault wherever a failed read
  // leaves the cursor.
  const std::string_view before = cursor.Rest();
  if (!cursor.Read(stored)) {
    std::string_view word = text::Trimmed(before);
    word = word.substr(0, word.find_first_of(text::kWhiteSpace));
    return StorageMismatch{std::string(label), control, text::Shown(word)};
  }
  if (StorageValueDiffers(stored, control))
    return StorageMismatch{std::string(label), control, Formatted("%g", stored)};
  return std::nullopt;
}

std::string StorageSectionText(const SubbasinParameters& p, const FlowTimeZones& zones) {
  const int n = SubbasinCount(p);
  std::string text = "[" + std::string(kSectionName) + "]\n";
  text += Formatted("%d (number of subasins)\n", n);
  // Subbasins count from 1; element 0 of the codes is a placeholder and is not written.
  for (int j = 1; j <= n; ++j) text += Formatted("%.0f\t", static_cast<double>(p.codes[static_cast<std::size_t>(j)]));
  text += "(code)\n";
  for (const ParameterLine& line : ParameterLines(p)) {
    for (int j = 1; j <= n; ++j) text += Formatted("%g ", ValueAt(*line.values, j));
    text += line.caption;
  }
  text += FlowTimeZoneBlockText(zones);
  // The extra line end makes the empty line that closes the section.
  return text + "\n";
}

namespace {

// Reading after the header line, in the order of the section; the first
// mismatch ends it.
class SectionReader {
 public:
  SectionReader(text::LineReader& lines, int headerLine, const SubbasinParameters& p, FlowTimeZones& zones)
      : lines_(lines, headerLine), p_(p), zones_(zones) {}

  // A substance store of the file below 0, after Read() stopped at it.
  const std::optional<StorageNegative>& Negative() const { return negative_; }

  // The steps consume lines one after another and must keep the order of StorageSectionText. Since
  // the zone block comes last, a wrong count, code or parameter ends the reading with the zones
  // still unchanged.
  std::optional<StorageMismatch> Read() {
    if (auto m = lines_.CountLine(SubbasinCount(p_), "number of subbasins")) return m;
    if (auto m = CodesLine()) return m;
    for (const ParameterLine& line : ParameterLines(p_)) {
      // Each row gets its own cursor, dropped after n values, so the caption behind them is not
      // compared.
      text::TextCursor values = lines_.Next();
      for (int j = 1; j <= SubbasinCount(p_); ++j) {
        if (auto m = ReadStorageValue(values, ValueAt(*line.values, j), line.label)) return m;
      }
    }
    return ReadFlowTimeZoneBlock(lines_, zones_, negative_);
  }

 private:
  std::optional<StorageMismatch> Unreadable(const char* label, double control) const {
    return StorageMismatch{label, control, lines_.Current()};
  }

  std::optional<StorageMismatch> CodesLine() {
    text::TextCursor cursor = lines_.Next();
    for (int j = 1; j <= SubbasinCount(p_); ++j) {
      const int control = p_.codes[static_cast<std::size_t>(j)];
      int stored = 0;
      if (!cursor.Read(stored)) return Unreadable("subbasin code", control);
      // Codes are identifiers and are compared exactly, without the tolerance of the parameters.
      if (stored != control)
        return StorageMismatch{"subbasin code", static_cast<double>(control), std::to_string(stored)};
    }
    return std::nullopt;
  }

  StorageSectionLines lines_;
  const SubbasinParameters& p_;
  FlowTimeZones& zones_;
  std::optional<StorageNegative> negative_;
};

}  // namespace

StorageSectionResult ReadStorageSection(std::string_view fileText, const SubbasinParameters& p, FlowTimeZones& zones) {
  StorageSectionResult result;
  text::LineReader lines(fileText);
  const int headerLine = FindStorageSection(lines, kSectionName);
  if (headerLine == 0) return result;
  result.search = SectionSearch::kFound;
  SectionReader reader(lines, headerLine, p, zones);
  result.mismatch = reader.Read();
  // Has to follow Read(), which is what fills the negative record.
  result.negative = reader.Negative();
  return result;
}

}  // namespace tavrin::soil
