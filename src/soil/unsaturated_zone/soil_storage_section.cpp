#include "soil/unsaturated_zone/soil_storage_section.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "framework/formatted_text.h"
#include "framework/text_lines.h"

namespace tavrin::soil {

namespace {

constexpr std::string_view kSectionName = "unsatzon_model";
constexpr double kRelativeTolerance = 1e-5;
constexpr int kFieldsPerRecord = 5;

struct ParameterLine {
  const std::vector<double>* values;
  const char* caption;  // of the written line
  const char* label;    // of a mismatch
};

std::array<ParameterLine, 6> ParameterLines(const SubbasinParameters& p) {
  return {{{&p.kelsqd.minutes, "(kelsqd in min)\n", "m"},
           {&p.kelsqi.minutes, "(kelsqi in min)\n", "kelsqi"},
           {&p.flussdichte, "(drainage density)\n", "flussdichte"},
           {&p.kelsqlat, "(inverse recession constant for baseflow [needed when using no groundwater model])\n",
            "kelsqlat"},
           {&p.Q0, "(max. baseflow [needed when using no groundwater model])\n", "Q0"},
           {&p.SR_Anteil, "(surface runoff fraction of snowmelt)\n", "SR_Anteil"}}};
}

double ValueAt(const std::vector<double>& values, int j) {
  return static_cast<std::size_t>(j) < values.size() ? values[static_cast<std::size_t>(j)] : 0.0;
}

std::string RecordText(const FlowTimeZoneRecord& r, const char* caption) {
  return Formatted("%lg %lg %lg %lg %lg ", r.n, r.sx, r.zonenwert, r.rel, r.RelCellSum) + caption;
}

int SubbasinCount(const SubbasinParameters& p) { return p.kelsqd.Subbasins(); }

// The section after its header, line by line: each line's values are
// read from its start, the caption after them is skipped.
class SectionLines {
 public:
  SectionLines(text::LineReader& lines, int headerLine) : lines_(lines), number_(headerLine) {}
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

 private:
  text::LineReader& lines_;
  std::string_view current_;
  int number_ = 0;
};

}  // namespace

bool StorageValueDiffers(double stored, double control) {
  if (stored == 0.0) return control != 0.0;
  return std::fabs((stored - control) / stored) > kRelativeTolerance;
}

std::optional<StorageMismatch> ReadStorageValue(text::TextCursor& cursor, double control, std::string_view label) {
  double stored = 0.0;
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
  std::string text = "[unsatzon_model]\n";
  text += Formatted("%d (number of subasins)\n", n);
  for (int j = 1; j <= n; ++j) text += Formatted("%.0f\t", static_cast<double>(p.codes[static_cast<std::size_t>(j)]));
  text += "(code)\n";
  for (const ParameterLine& line : ParameterLines(p)) {
    for (int j = 1; j <= n; ++j) text += Formatted("%g ", ValueAt(*line.values, j));
    text += line.caption;
  }
  const int tracers = zones.Substances();
  text += Formatted("%d (number of tracers)\n", tracers);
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

  std::optional<StorageMismatch> Read() {
    if (auto m = CountLine(SubbasinCount(p_), "number of subbasins")) return m;
    if (auto m = CodesLine()) return m;
    for (const ParameterLine& line : ParameterLines(p_)) {
      text::TextCursor values = lines_.Next();
      for (int j = 1; j <= SubbasinCount(p_); ++j) {
        if (auto m = ReadStorageValue(values, ValueAt(*line.values, j), line.label)) return m;
      }
    }
    if (auto m = CountLine(zones_.Substances(), "number of tracers")) return m;
    for (int i = 0; i <= zones_.Substances(); ++i) {
      if (auto m = CountLine(i, "actual tracers(0=runoff)")) return m;
      for (int j = 1; j <= SubbasinCount(p_); ++j) {
        if (auto m = SubbasinOfSubstance(i, j)) return m;
        if (negative_) return std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  std::optional<StorageMismatch> Unreadable(const char* label, double control) const {
    return StorageMismatch{label, control, lines_.Current()};
  }

  std::optional<StorageMismatch> CountLine(int control, const char* label) {
    text::TextCursor cursor = lines_.Next();
    int stored = 0;
    if (!cursor.Read(stored)) return Unreadable(label, control);
    if (stored != control) return StorageMismatch{label, static_cast<double>(control), std::to_string(stored)};
    return std::nullopt;
  }

  std::optional<StorageMismatch> CodesLine() {
    text::TextCursor cursor = lines_.Next();
    for (int j = 1; j <= SubbasinCount(p_); ++j) {
      const int control = p_.codes[static_cast<std::size_t>(j)];
      int stored = 0;
      if (!cursor.Read(stored)) return Unreadable("subbasin code", control);
      if (stored != control)
        return StorageMismatch{"subbasin code", static_cast<double>(control), std::to_string(stored)};
    }
    return std::nullopt;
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
    if (zoneCount != zones_.maxzeit[b]) {
      return StorageMismatch{"maxzeit of actual subbasin", static_cast<double>(zones_.maxzeit[b]),
                             std::to_string(zoneCount)};
    }
    for (int k = 1; k <= zoneCount; ++k) {
      const std::size_t z = static_cast<std::size_t>(k);
      if (auto m = RecordLine(zones_.zoneFZT_QD[s][b][z], "number of fields for zonal statistics QD")) return m;
      if (RequireStore(i, zones_.zoneFZT_QD[s][b][z].sx, "zoneFZT_QD.sx")) return std::nullopt;
      if (auto m = RecordLine(zones_.zoneFZT_QI[s][b][z], "number of fields for zonal statistics QI")) return m;
      if (RequireStore(i, zones_.zoneFZT_QI[s][b][z].sx, "zoneFZT_QI.sx")) return std::nullopt;
    }
    if (auto m = OutflowLine(zones_.QDd[s][b], "number of fields for QDd")) return m;
    if (RequireStore(i, zones_.QDd[s][b], "QDd")) return std::nullopt;
    if (auto m = OutflowLine(zones_.QIi[s][b], "number of fields for QIi")) return m;
    RequireStore(i, zones_.QIi[s][b], "QIi");
    return std::nullopt;
  }

  // The substances a zone or storage still holds cannot be below 0; true
  // (and the line kept) where one is.
  bool RequireStore(int substance, double value, const char* what) {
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
    if (read < kFieldsPerRecord) return StorageMismatch{label, kFieldsPerRecord, std::to_string(read)};
    record = FlowTimeZoneRecord{fields[0], fields[1], fields[2], fields[3], fields[4]};
    return std::nullopt;
  }

  std::optional<StorageMismatch> OutflowLine(double& outflow, const char* label) {
    text::TextCursor cursor = lines_.Next();
    double value = 0.0;
    if (!cursor.Read(value)) return StorageMismatch{label, 1.0, "0"};
    outflow = value;
    return std::nullopt;
  }

  SectionLines lines_;
  const SubbasinParameters& p_;
  FlowTimeZones& zones_;
  std::optional<StorageNegative> negative_;
};

}  // namespace

StorageSectionResult ReadStorageSection(std::string_view fileText, const SubbasinParameters& p, FlowTimeZones& zones) {
  StorageSectionResult result;
  text::LineReader lines(fileText);
  std::string_view line;
  int headerLine = 0;
  while (lines.Next(line)) {
    ++headerLine;
    if (line.find(kSectionName) != std::string_view::npos) {
      result.search = SectionSearch::kFound;
      break;
    }
  }
  if (result.search == SectionSearch::kNotFound) return result;
  SectionReader reader(lines, headerLine, p, zones);
  result.mismatch = reader.Read();
  result.negative = reader.Negative();
  return result;
}

}  // namespace tavrin::soil
