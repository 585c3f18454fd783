/*
 * Parses the run-wide sections of the owner's open control file; the readers first place the file
 * with FindSection and then take the values by position, so the order of the read calls is the
 * layout of the section. An unreadable required value goes to ControlFileError, while a readable
 * one that breaks a rule goes to FailWith with a text naming its section or value. Model times and
 * some output values are corrected silently instead. Four helpers fill one OutputControl in turn,
 * and the only state they share besides it is the file's position.
 */
#include "application/run_settings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "framework/fatal_error.h"
#include "framework/model_error.h"
#include "framework/text_numbers.h"

namespace tavrin {

namespace {

constexpr std::int64_t kLastShortYear = 999;  // years up to here are written without the century
constexpr std::int64_t kCentury = 1900;
constexpr std::int64_t kFirstMonth = 1;
constexpr std::int64_t kLastMonth = 12;
// Both length limits are inclusive: a directory of 1200 characters passes, one of 1201 ends the
// run.
constexpr std::size_t kMaxDirectoryLength = 1200;
constexpr std::size_t kMaxMeteoNameLength = 200;

// The next value of the file; a real must be finite. A failed read leaves
// the value as it was.
template <class T>
bool ReadNumber(ControlFile& file, T& value) {
  // The local takes the read so that an infinity or NaN, which reads successfully, is rejected
  // before it can replace the caller's value.
  T read{};
  if (file.Read(read) != 1) return false;
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(read)) return false;
  }
  value = read;
  return true;
}

// One value of a section, then the rest of its line; an unreadable value is
// a control-file error named by its label.
template <class T>
void ReadLabelled(modelobject& owner, ControlFile& file, T& value, std::string_view label) {
  if (!ReadNumber(file, value)) owner.ControlFileError(label, "");
  // Dropping the rest of the line lets a remark follow the value and puts the next read at the
  // start of the next line.
  file.ReadRestOfLine();
}

// One value taken as it comes: an unreadable one leaves the value as it was.
template <class T>
void ReadIfPresent(ControlFile& file, T& value) {
  // The result is not looked at, so the caller's default stands when no number can be read; the
  // rest of the line is skipped either way.
  ReadNumber(file, value);
  file.ReadRestOfLine();
}

// --- model time ------------------------------------------------------------

struct ModelTimeValue {
  // A pointer to member, so that one loop in ReadModelTime can fill all the fields of ModelTime.
  std::int64_t ModelTime::*field;
  std::string_view label;
};

// The order of the entries is the order in which the values are read from [model_time]: hour, day,
// month, year of the start, then the same of the end.
constexpr ModelTimeValue kModelTimeValues[] = {
    {&ModelTime::startHour, "starting hour in "},   {&ModelTime::startDay, "starting day in "},
    {&ModelTime::startMonth, "starting month in "}, {&ModelTime::startYear, "starting year in "},
    {&ModelTime::endHour, "end hour in "},          {&ModelTime::endDay, "and day in "},
    {&ModelTime::endMonth, "end month in "},        {&ModelTime::endYear, "end year in "},
};

// The century is added as a number, not put in front as digits: 85 becomes 1985, 120 becomes 2020,
// and 1000 stays 1000.
std::int64_t WithCentury(std::int64_t year) { return year <= kLastShortYear ? year + kCentury : year; }

// Month 0 becomes 1 and 13 becomes 12; CorrectModelTime relies on this range when it uses the
// month as an index into the table of month lengths.
std::int64_t ClampedMonth(std::int64_t month) { return std::clamp(month, kFirstMonth, kLastMonth); }

// Day 31 in a month of 30 days becomes 30, and day 0 becomes 1. std::clamp needs a monthLength of
// at least 1, so the month has to be corrected beforehand.
std::int64_t ClampedDay(std::int64_t day, int monthLength) {
  return std::clamp(day, std::int64_t{1}, std::int64_t{monthLength});
}

// Corrections in their fixed order: years, months, the table for the end
// year (its February), end day, start day (February of the start year).
void CorrectModelTime(ModelTime& time, calendar::MonthLengths& monthLengths) {
  // The years come first because the length of February depends on the full year.
  time.startYear = WithCentury(time.startYear);
  time.endYear = WithCentury(time.endYear);
  time.startMonth = ClampedMonth(time.startMonth);
  time.endMonth = ClampedMonth(time.endMonth);
  monthLengths = calendar::MonthLengthsOf(time.endYear);
  time.endDay = ClampedDay(time.endDay, monthLengths[static_cast<std::size_t>(time.endMonth)]);
  // The start day is measured with DaysInMonth, not with the table, which must stay that of the
  // end year for the caller. A start on 29 February 1996 is thus kept when the run ends in 1997.
  time.startDay = ClampedDay(time.startDay, calendar::DaysInMonth(static_cast<int>(time.startMonth), time.startYear));
}

// --- [output_interval] -----------------------------------------------------

std::string_view WithoutLeadingBlanks(std::string_view line) {
  // The result points into the caller's line and is valid only as long as that string lives. A
  // line of blanks alone gives an empty view, which IsEmptyLine then takes as the end of the
  // optional lines.
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

// A line that holds nothing but its line end (a CR before it included).
bool IsEmptyLine(std::string_view text) { return text.empty() || text.front() == '\n' || text.substr(0, 2) == "\r\n"; }

bool Contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// The text behind the line's first "="; empty when there is none.
std::string_view TextAfterEquals(std::string_view line) {
  const std::size_t equals = line.find('=');
  return equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
}

bool SwitchValue(modelobject& owner, std::string_view line, std::string_view key) {
  // Without a "=" the cursor gets an empty text and the read fails, so a line that mentions the
  // key but gives no value ends the run instead of keeping the default.
  text::TextCursor cursor(TextAfterEquals(line));
  int value = -1;
  if (!cursor.Read(value) || (value != 0 && value != 1)) {
    FailWith(owner.Log(), error_code::kControlFile, "FATAL: error in control file, [output_interval]: ", key,
             " needs the value 0 or 1 behind \"=\"");
  }
  return value == 1;
}

std::string DirectoryValue(modelobject& owner, std::string_view line, std::string_view key) {
  text::TextCursor cursor(TextAfterEquals(line));
  std::string directory;
  if (!cursor.ReadWord(directory)) {
    FailWith(owner.Log(), error_code::kControlFile, "FATAL: error in control file, [output_interval]: ", key,
             " needs a directory behind \"=\"");
  }
  if (directory.size() > kMaxDirectoryLength) {
    FailWith(owner.Log(), error_code::kControlFile, "FATAL: error in control file, [output_interval]: ", key,
             " longer than ", static_cast<int>(kMaxDirectoryLength), " characters: ", directory);
  }
  return directory;
}

// The first of the words, in this order, that the line mentions decides.
void ApplyOptionalLine(modelobject& owner, std::string_view line, OutputControl& control) {
  // The search is case-sensitive and finds the word anywhere in the line, also inside a remark. A
  // line with none of the words is passed over, and a key given twice takes its later value.
  if (Contains(line, "WriteAsciiGrids")) {
    control.writeAsciiGrids = SwitchValue(owner, line, "WriteAsciiGrids");
  } else if (Contains(line, "WriteDoubleGrids")) {
    control.writeDoubleGrids = SwitchValue(owner, line, "WriteDoubleGrids");
  } else if (Contains(line, "InitialStateDirectory")) {
    control.initialStateDirectory = DirectoryValue(owner, line, "InitialStateDirectory");
    // Set after DirectoryValue has returned, so the flag goes with a directory that was read and
    // is within the length limit.
    control.hasInitialStateDirectory = true;
  } else if (Contains(line, "DefaultOutputDirectory")) {
    control.defaultOutputDirectory = DirectoryValue(owner, line, "DefaultOutputDirectory");
    control.hasDefaultOutputDirectory = true;
  }
}

// The optional lines run to the first empty line or the end of the file,
// so without an empty line the following sections are searched as well.
void ReadOptionalLines(modelobject& owner, ControlFile& file, OutputControl& control) {
  while (!file.AtEnd()) {
    // The string must outlive the views cut from it, which ApplyOptionalLine and its helpers read.
    const std::string line = file.ReadRestOfLine();
    const std::string_view text = WithoutLeadingBlanks(line);
    if (IsEmptyLine(text)) break;
    ApplyOptionalLine(owner, text, control);
  }
}

// The section has a fixed head of four values, of which the third is read only to get past its
// line. The optional lines must come last, since their loop consumes everything up to an empty
// line.
void ReadOutputInterval(modelobject& owner, ControlFile& file, OutputControl& control) {
  owner.FindSection("[output_interval]", true);
  ReadLabelled(owner, file, control.outputInterval, "output control");
  // The modules divide by the interval.
  if (control.outputInterval < 1) {
    FailWith(owner.Log(), error_code::kControlFile,
             "FATAL: error in control file, [output_interval]: the output interval must be 1 or more, read: ",
             control.outputInterval);
  }
  ReadIfPresent(file, control.searchRadiusWarning);
  control.searchRadiusWarning = std::min(control.searchRadiusWarning, 1);
  int unused = 0;
  ReadIfPresent(file, unused);
  ReadIfPresent(file, control.minToIntEnd);
  // A negative shift becomes 0; -30 minutes is read as 0.
  control.minToIntEnd = std::max(control.minToIntEnd, 0.0);
  ReadOptionalLines(owner, file, control);
}

// --- [output_list] ---------------------------------------------------------

bool IsAscending(const std::vector<int>& codes) {
  // Starts behind the unused element 0, so the vector must hold at least that one. The test looks
  // for a neighbour that is not larger, which rejects duplicates too: 3, 5, 5 fails, while an
  // empty list or a single code passes.
  return std::adjacent_find(codes.begin() + 1, codes.end(), [](int a, int b) { return b <= a; }) == codes.end();
}

void ReadOutputList(modelobject& owner, ControlFile& file, OutputControl& control) {
  owner.FindSection("[output_list]", true);
  int count = 0;
  ReadLabelled(owner, file, count, "number of subbasins in output list");
  // The placeholder at index 0 puts the k-th code at index k. With a count of 0 the loop does not
  // run and the list holds the placeholder alone.
  control.outputList.assign(1, 0);
  for (int k = 1; k <= count; ++k) {
    int code = 0;
    ReadLabelled(owner, file, code, "codes in output-list");
    control.outputList.push_back(code);
  }
  if (!IsAscending(control.outputList)) {
    FailWith(owner.Log(), error_code::kOutputListOrder,
             "FATAL: \nError in control file: order of subbasin codes in output_list!\nif output should be written "
             "for a specified set of subbasins,\n(specified by a statcode of 5 for averaging in time or 6 for summing "
             "in time)\nthan the codes has to be arranged in ascendend order\n.look in [output_list]\n");
  }
}

// --- [coordinates], [meteo_data_count], [meteo_names] -------------------------

void ReadCoordinates(modelobject& owner, ControlFile& file, OutputControl& control) {
  // The four lines are told apart by their order only; the values are kept as read, provided they
  // are finite.
  owner.FindSection("[coordinates]", true);
  ReadLabelled(owner, file, control.latitude, "geographic latitude");
  ReadLabelled(owner, file, control.longitude, "geographic longitude");
  ReadLabelled(owner, file, control.referenceMeridian, "reference meridian");
  ReadLabelled(owner, file, control.timeShift, "time shift of data time to lokal time");
}

std::string MissingNameText(int k, int count) {
  return "name " + std::to_string(k) + " of " + std::to_string(count) + " meteorological variables in [meteo_names]";
}

// A name that begins a section shows that the names have run out.
bool IsSectionHeader(std::string_view word) { return !word.empty() && word.front() == '['; }

// The number of names comes from one section and the names from the next. If the count is larger
// than the number of names, reading would run on into the following section, which the check for a
// leading "[" reports as a missing name.
void ReadMeteoNames(modelobject& owner, ControlFile& file, OutputControl& control) {
  owner.FindSection("[meteo_data_count]", true);
  ReadLabelled(owner, file, control.meteoCount, "number of meteorological variables");
  owner.FindSection("[meteo_names]", true);
  control.meteoNames.assign(1, std::string());
  for (int k = 1; k <= control.meteoCount; ++k) {
    std::string name;
    if (file.Read(name) != 1 || IsSectionHeader(name))
      owner.ControlFileError(MissingNameText(k, control.meteoCount), "");
    if (name.size() > kMaxMeteoNameLength) {
      FailWith(owner.Log(), error_code::kControlFile, "FATAL: error in control file, name ", k,
               " in [meteo_names] longer than ", static_cast<int>(kMaxMeteoNameLength), " characters: ", name);
    }
    file.ReadRestOfLine();
    control.meteoNames.push_back(std::move(name));
  }
}

}  // namespace

void ReadModelTime(modelobject& owner, ControlFile& file, ModelTime& time, calendar::MonthLengths& monthLengths) {
  owner.FindSection("[model_time]", true);
  std::string rest;
  for (const ModelTimeValue& value : kModelTimeValues) owner.ReadValue(file, time.*value.field, value.label, rest);
  // Corrected only after all values are in, because a day's limit depends on the month and year
  // that are read after it.
  CorrectModelTime(time, monthLengths);
}

// The order of the calls also decides which entry is reported when several sections are faulty:
// the run ends at the first one.
OutputControl ReadOutputControlSections(modelobject& owner, ControlFile& file) {
  OutputControl control;
  ReadOutputInterval(owner, file, control);
  ReadOutputList(owner, file, control);
  ReadCoordinates(owner, file, control);
  ReadMeteoNames(owner, file, control);
  return control;
}

int ReadRadiationCorrectionSwitch(modelobject& owner, ControlFile& file) {
  owner.FindSection("[radiation_correction]", true);
  int correctionSwitch = 0;
  // There is no fallback for an unreadable switch, and a readable one is returned without a range
  // check.
  if (file.Read(correctionSwitch) != 1) owner.ControlFileError("switch of [radiation_correction]", "");
  file.ReadRestOfLine();
  return correctionSwitch;
}

// A missing section means one step without subdivision, but a section without a readable number is
// an error. Both bounds are allowed values: 1 and 86400 pass, 0 and 86401 end the run.
int ReadSubstepCountSection(modelobject& owner, ControlFile& file) {
  if (!owner.FindSection("[soil_surface_groundwater_substeps]", false)) return 1;
  int count = 0;
  if (file.Read(count) != 1) {
    owner.ControlFileError("sub step counter from [soil_surface_groundwater_substeps] not found", "");
  }
  if (count < 1) {
    FailWith(owner.Log(), error_code::kControlFile,
             "FATAL: error in control file, [soil_surface_groundwater_substeps]: the number of sub-steps must be 1 "
             "or more, read: ",
             count);
  }
  // Each module bounds the count by its own time step; this bound holds for
  // every module, active or not, whose sub-step loop the time loop runs.
  if (count > kLargestSubstepCount) {
    FailWith(owner.Log(), error_code::kControlFile,
             "FATAL: error in control file, [soil_surface_groundwater_substeps]: ", count,
             " sub-steps; a sub-step of a daily time step must last at least one second, so at most ",
             kLargestSubstepCount, " sub-steps!");
  }
  file.ReadRestOfLine();
  return count;
}

}  // namespace tavrin
