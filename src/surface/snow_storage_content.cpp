/*
 * Writes and reads back the text block that carries the glacier storage outflows from one run to
 * the next. StorageSectionText emits the lines and ReadStorageSection expects them in the same
 * order, so a change to one needs the same change in the other. The reader skips ahead to the head
 * line, then checks the count and each code against the run. It stops at the first entry that does
 * not fit and reports it in the result.
 */
#include "surface/snow_storage_content.h"

#include <array>
#include <cstdio>
#include <utility>

#include "framework/flow_time_zone_section.h"
#include "framework/text_lines.h"
#include "framework/text_numbers.h"

namespace tavrin::snow {

namespace {

using text::LineReader;
using text::Trimmed;

constexpr std::string_view kSectionHead = "[snow_model]";
constexpr std::array<const char*, 3> kCaptions = {"(TG code and Qice_slr value)\n", "(TG code and Qfirn_slr value)\n",
                                                  "(TG code and Qsnow_slr value)\n"};

// The value follows the code after a tab and keeps six decimals, so code 3 with 0.25 gives
// "3\t0.250000"; smaller fractions are lost in the file.
std::string CodeAndValue(int code, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d\t%lf", code, value);
  return buffer;
}

// An absent glacier model or a list too short for subbasin i yields 0, so the section keeps three
// lines per subbasin in either case.
double ValueOf(const GlacierRunoffStorages& s, const std::vector<double>& values, int i) {
  if (!s.present || static_cast<std::size_t>(i) >= values.size()) return 0.0;
  return values[static_cast<std::size_t>(i)];
}

}  // namespace

std::string StorageSectionText(int subbasins, const GlacierRunoffStorages& s) {
  std::string text = std::string(kSectionHead) + "\n";
  text += std::to_string(subbasins) + " (number of subasins)\n";
  for (int i = 1; i <= subbasins; ++i) {
    text += CodeAndValue(i, ValueOf(s, s.ice, i)) + kCaptions[0];
    text += CodeAndValue(i, ValueOf(s, s.firn, i)) + kCaptions[1];
    text += CodeAndValue(i, ValueOf(s, s.snow, i)) + kCaptions[2];
  }
  text += "\n";
  return text;
}

// The search staying kFound does not mean success: the caller must also look at mismatch and
// negative. Values stored before a stop remain in s, which is then partly updated.
StorageSectionResult ReadStorageSection(std::string_view fileText, int subbasins, GlacierRunoffStorages& s) {
  StorageSectionResult result;
  LineReader lines(fileText);
  std::string_view line;
  int header = 0;  // the number of the line read last
  while (lines.Next(line)) {
    ++header;
    if (Trimmed(line) == kSectionHead) {
      result.search = SectionSearch::kFound;
      break;
    }
  }
  if (result.search == SectionSearch::kNotFound) return result;

  // Records the first difference and hands back the result, so each failing check can leave the
  // function in one statement.
  auto mismatch = [&](const char* label, long long control, std::string stored) {
    result.mismatch = StorageMismatch{label, control, std::move(stored)};
    return result;
  };
  // A missing line shows as the end of the file, an empty one as nothing.
  StorageSectionLines section(lines, header);
  int count = 0;
  if (lines.AtEnd()) return mismatch("number of subbasins", subbasins, "(end of file)");
  text::TextCursor countCursor = section.Next();
  if (!countCursor.Read(count)) return mismatch("number of subbasins", subbasins, section.Current());
  if (count != subbasins) return mismatch("number of subbasins", subbasins, std::to_string(count));

  // The order ice, firn, snow is what tells the three lines of a subbasin apart, because the
  // captions behind the values are not compared.
  std::array<std::vector<double>*, 3> targets = {&s.ice, &s.firn, &s.snow};
  for (int i = 1; i <= subbasins; ++i) {
    for (std::vector<double>* target : targets) {
      if (lines.AtEnd()) return mismatch("subbasin code", i, "(end of file)");
      text::TextCursor cursor = section.Next();
      int code = 0;
      if (!cursor.Read(code)) return mismatch("subbasin code", i, section.Current());
      if (code != i) return mismatch("subbasin code", i, std::to_string(code));
      double value = 0.0;
      if (!cursor.Read(value)) return mismatch("outflow of subbasin", i, section.Current());
      // A storage releases water; it cannot give a negative outflow.
      if (!(value >= 0.0)) {
        // The negated test also catches NaN, which a plain value < 0.0 would let through.
        result.negative = StorageNegative{section.Number(), "outflow of a glacier storage", value};
        return result;
      }
      // A list without element i drops the value, yet the line has still been read and checked.
      if (static_cast<std::size_t>(i) < target->size()) (*target)[static_cast<std::size_t>(i)] = value;
    }
  }
  return result;
}

}  // namespace tavrin::snow
