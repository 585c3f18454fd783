// The rain-pause zone table of the silting-up section: zone codes ending
// with the largest one, then one minimum rain pause per listed code.

#include <string_view>

#include "framework/fatal_error.h"
#include "framework/zone_table.h"
#include "surface/silting_up.h"

namespace tavrin {

namespace {

constexpr std::string_view kErrorHead = "FATAL: \n-----------------error------------\n";
constexpr std::string_view kGroupingHelp =
    "\npossible error by using the same parameters\nfor groups of subbasins:\nat least the first AND the last "
    "subbasin code have\nto be specified with all their parameters like this:\n(if the smallest code is 1 and the "
    "largest code is 8)\n1\t8\n3\t3\n8\t8\n14\t14\n0.4\t0.4\n0.01\t0.01\n0.1\t0.1\n..\t..\nThen, to all "
    "subcatchments with zone-codes ranging from 1 to 7 the \nparameters of subbasin 1 will be assigned!";

// A pause is read from the file for kListed zones; kNone and kPrevious both end in a copy of the
// zone before. While the codes are read, kNone on zone 1 also shows that the smallest code has not
// come up yet.
enum class ZoneMark { kNone, kListed, kPrevious };

}  // namespace

void siltingupclass::FailZoneTable(const std::string& what) {
  FailWith(log_, error_code::kSiltingUpZoneTable, kErrorHead, what, kGroupingHelp);
}

void siltingupclass::ReadZoneTable() {
  const int zoneCount = zones_->zoneCount;
  const auto codeOf = [this](int zone) {
    return static_cast<int>(zones_->entries[static_cast<std::size_t>(zone)].code);
  };
  // Gives 0 for a code without a position; positions start at 1, so 0 is free to mean unknown. The
  // sign is tested first because a negative code cast to an unsigned index would become huge.
  const auto zoneOf = [this](int code) {
    if (code <= 0 || code > zones_->largestCode || static_cast<std::size_t>(code) >= zones_->codeToPosition.size())
      return 0;
    return zones_->codeToPosition[static_cast<std::size_t>(code)];
  };
  std::vector<ZoneMark> marks(static_cast<std::size_t>(zoneCount) + 1, ZoneMark::kNone);
  const int firstCode = codeOf(1);
  int previous = firstCode;
  for (;;) {
    int code = 0;
    if (controlFile_.Read(code) != 1) {
      FailZoneTable("error reading code[" + std::to_string(previous) + "] for " + moduleName_);
    }
    const int zone = zoneOf(code);
    if (zone == 0) {
      FailZoneTable("error! there is no code " + std::to_string(code) + " (from " + controlFileName_ +
                    ") for a subbasin in " + moduleName_);
    }
    marks[static_cast<std::size_t>(zone)] = ZoneMark::kListed;
    const int previousZone = zoneOf(previous);
    if (zone - previousZone > 1) {
      if (previous == firstCode && marks[1] == ZoneMark::kNone) {
        // The first code read is not the smallest: zone 1 gives the value.
        marks[1] = ZoneMark::kListed;
        // The zone just read loses its own mark, because its number is the one zone 1 now takes.
        // With codes 1, 3, 8, 14 and a line "8 14", zones 1 to 3 share the first pause and zone 4
        // takes the second, so there is still one pause per listed code.
        for (int z = 2; z <= zone; ++z) marks[static_cast<std::size_t>(z)] = ZoneMark::kPrevious;
      } else {
        // With codes 1, 3, 8, 14 and a line "1 8 14", zone 2 (code 3) is marked here and later
        // takes the pause of code 1.
        for (int z = previousZone + 1; z < zone; ++z) marks[static_cast<std::size_t>(z)] = ZoneMark::kPrevious;
      }
    }
    previous = code;
    if (code == zones_->largestCode) break;
  }
  controlFile_.ReadRestOfLine();

  // Element 0 is a filler that lets a zone position index the array directly.
  minimumRainPause_.assign(static_cast<std::size_t>(zoneCount) + 1, 0.0);
  for (int z = 1; z <= zoneCount; ++z) {
    const std::size_t i = static_cast<std::size_t>(z);
    if (marks[i] != ZoneMark::kListed) {
      minimumRainPause_[i] = minimumRainPause_[i - 1];
      continue;
    }
    double pause = 0.0;
    if (controlFile_.Read(pause) != 1) {
      FailZoneTable("error reading RainPause[" + std::to_string(codeOf(z)) + "] for " + moduleName_ +
                    " (minimum rainpause)");
    }
    // A pause is a length of time.
    if (pause < 0.0) {
      // Goes to FailWith directly, so the text carries the offending value and leaves out the
      // grouping help. Zero passes as a pause.
      FailWith(log_, error_code::kSiltingUpZoneTable, kErrorHead, "error! RainPause[", codeOf(z), "] for ",
               moduleName_, " (minimum rainpause) is ", pause, " days; a rain pause must not be negative");
    }
    minimumRainPause_[i] = pause;
  }
  controlFile_.ReadRestOfLine();
}

}  // namespace tavrin
