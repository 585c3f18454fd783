/*
 * Reads the irrigation switch and, where it is not 0, the irrigation types of the control file
 * into an IrrigationSettings. ReadIrrigationTable returns empty settings for low model variants
 * and otherwise hands the work to one IrrigationTableReader. That reader takes the number of types
 * and then, for each type, the identification, the thresholds and the events its method asks for.
 * The calls consume the file front to back, so their order is the file format and cannot be
 * changed alone. Faults are logged where there is a log and end in a thrown ModelError; no partly
 * read table is returned.
 */
#include "tables/irrigation_table_reader.h"

#include <cmath>
#include <string>

#include "tables/irrigation_schedule_rules.h"
#include "framework/model_error.h"

namespace tavrin {

namespace {

// Suction thresholds of the evapotranspiration-demand method, which reads
// only its ratio [m].
constexpr double kEtrDemandPsiDry = 20.0;
constexpr double kEtrDemandPsiWet = 3.45;

// Only the configuration object of model variant 2 and above has the table.
constexpr int kFirstVariantWithIrrigationTable = 2;

// A number that was read but is infinite or NaN counts as unread, so the callers need a single
// test for both faults.
bool ReadFinite(ControlFile& file, double& value) { return file.Read(value) == 1 && std::isfinite(value); }

class IrrigationTableReader {
 public:
  IrrigationTableReader(modelobject& owner, DiagnosticLog* log, ControlFile& file,
                        const calendar::MonthLengths& monthLengths)
      : owner_(owner), log_(log), file_(file), monthLengths_(monthLengths) {}

  IrrigationSettings Read() {
    IrrigationSettings settings;
    owner_.FindSection("[irrigation]", true);
    std::string rest;
    owner_.ReadValue(file_, settings.irrigationSwitch, "flow control parameter for ", rest);
    // Returning before the second section search lets a control file with switch 0 do without
    // [irrigation_table].
    if (settings.irrigationSwitch == 0) return settings;

    owner_.FindSection("[irrigation_table]", true);
    const int count = ReadEntryCount();
    // Entry 0 takes the count first, so that type n lands at index n. A count of 0 leaves a table
    // of one element, for which IrrigationRuleCount gives 0.
    settings.table.emplace_back().code = count;
    // The table grows with the entries actually read, so a count far beyond
    // the text never reserves memory for it.
    for (int position = 1; position <= count; ++position) settings.table.push_back(ReadEntry(position));
    return settings;
  }

 private:
  // Logs the pieces as one entry and ends the run with the code.
  template <class... Pieces>
  [[noreturn]] void Fail(int code, const Pieces&... pieces) {
    // The fold streams the pieces from left to right and closes them with a single kEndEntry.
    // Without a log the run still ends, just silently.
    if (log_ != nullptr) (*log_ << ... << pieces) << kEndEntry;
    throw ModelError{code};
  }

  int ReadEntryCount() {
    int count = 0;
    if (file_.Read(count) != 1 || count < 0) {
      Fail(error_code::kIrrigationTable,
           "FATAL: the number of irrigation types in [irrigation_table] could not be read\n");
    }
    return count;
  }

  // The method found by ReadIdentification decides what the next reads consume, so it must come
  // first. Methods other than 1 and 2 leave the schedule empty, and ScheduleCount() then gives 0.
  // An unknown method is accepted here and reads two suctions like method 3.
  IrrigationRule ReadEntry(int position) {
    IrrigationRule rule = ReadIdentification(position);
    ReadThresholds(rule, position);
    if (rule.method == irrigation_method::kDatedTable) ReadDatedTable(rule, position);
    if (rule.method == irrigation_method::kScheduleRules) ReadScheduleRules(rule, position);
    return rule;
  }

  IrrigationRule ReadIdentification(int position) {
    IrrigationRule rule;
    const bool read = file_.Read(rule.code) == 1 && file_.Read(rule.name) == 1;
    // The length is tested before method and origin are read, so an overlong name is reported as a
    // control-file error even when the rest of the entry is faulty too. 50 characters pass, 51
    // fail.
    if (read && rule.name.size() > IrrigationRule::kMaxNameLength) {
      Fail(error_code::kControlFile, "FATAL: for irrigation code ", position, ": the name ", rule.name,
           " is longer than 50 characters\n");
    }
    if (!read || file_.Read(rule.method) != 1 || file_.Read(rule.origin) != 1) {
      Fail(error_code::kIrrigationTable, "FATAL: for irrigation code ", position,
           ": code, name, method, or origin could not be read correctly\n");
    }
    return rule;
  }

  void ReadThresholds(IrrigationRule& rule, int position) {
    // Method 4 has one number at this place of the file, every other method has two; reading the
    // wrong number of values would shift all that follows. The scheduled methods must therefore
    // give both suctions ahead of their events.
    if (rule.method == irrigation_method::kEvapotranspirationDemand) {
      if (!ReadFinite(file_, rule.min_etr_etp)) {
        Fail(error_code::kIrrigationTable, "FATAL: for irrigation code ", position,
             ": min(ETR/ETP) could not be read correctly\n");
      }
      rule.psi_dry = kEtrDemandPsiDry;
      rule.psi_wet = kEtrDemandPsiWet;
      return;
    }
    if (!ReadFinite(file_, rule.psi_dry) || !ReadFinite(file_, rule.psi_wet)) {
      Fail(error_code::kIrrigationTable, "FATAL: for irrigation code ", position,
           ": psi_dry or psi_wet could not be read correctly\n");
    }
  }

  void ReadDatedTable(IrrigationRule& rule, int position) {
    int count = 0;
    if (file_.Read(count) != 1 || count < 0) {
      Fail(error_code::kIrrigationTable, "FATAL: for irrigation code ", position,
           ": tabcnt could not be read correctly\n");
    }
    // The unused element 0 makes event k sit at index k. With a count of 0 it stays the only
    // element, and ScheduleCount() gives 0.
    rule.schedule.emplace_back();
    for (int k = 1; k <= count; ++k) rule.schedule.push_back(ReadDatedEvent(position, k));
  }

  // A month outside 1..12, a day that no year has in the month or an amount
  // that is no finite number is as unreadable as a missing one. February 29
  // is a valid event, applied in the years that have it.
  IrrigationEvent ReadDatedEvent(int position, int k) {
    long month = 0;
    long day = 0;
    double amount = 0.0;
    const bool read = file_.Read(month) == 1 && file_.Read(day) == 1 && ReadFinite(file_, amount);
    // The month must be tested before it indexes the month lengths; the short circuit sees to
    // that. 2 29 passes, 2 30 fails. The casts to int below are reached only with values in range.
    if (!read || month < 1 || month > 12 || day < 1 ||
        day > calendar::kLeapYearMonthLengths[static_cast<std::size_t>(month)]) {
      Fail(error_code::kIrrigationTable, "FATAL: for irrigation code ", position, " month[", k, "] or day[", k,
           "] or amount[", k, "] could not be read\n");
    }
    return {static_cast<int>(month), static_cast<int>(day), amount};
  }

  void ReadScheduleRules(IrrigationRule& rule, int position) {
    const std::string text = file_.ReadRestOfLine();
    rule.schedule.emplace_back();
    // The expansion appends, so element 0 has to be there already. The text "starting from 05 01
    // with 10 mm to 05 11 with 20 mm every 5 day" adds May 1, 6 and 11 with 10, 15 and 20 mm/d.
    const ScheduleRuleFault fault = ExpandScheduleRules(text, monthLengths_, rule.schedule);
    if (fault == ScheduleRuleFault::kNone) return;
    // A missing form keyword gets an entry of its own ahead of the help text; both kinds of fault
    // then end through IrrigationRuleError.
    if (fault == ScheduleRuleFault::kNoFormKeyword && log_ != nullptr) {
      *log_ << "FATAL: none of the keywords \"to\" or \"times\" could be found!\n" << kEndEntry;
    }
    IrrigationRuleError(log_, position);
  }

  modelobject& owner_;
  DiagnosticLog* log_;
  ControlFile& file_;
  const calendar::MonthLengths& monthLengths_;
};

}  // namespace

IrrigationSettings ReadIrrigationTable(modelobject& owner, DiagnosticLog* log, ControlFile& file,
                                       const calendar::MonthLengths& monthLengths, int modelVariant) {
  if (modelVariant < kFirstVariantWithIrrigationTable) return {};
  // The reader keeps references to its arguments and lives for this one call; the settings it
  // returns own their data.
  return IrrigationTableReader(owner, log, file, monthLengths).Read();
}

void IrrigationRuleError(DiagnosticLog* log, int position) {
  if (log != nullptr) {
    *log << "FATAL: irrigation description for irrigation type " << position << " is wrong "
         << "there are 4 possible ways to define irrigation rules:\n"
            "two schedule variants:\n"
            "1.: \"starting from MM DD with XX mm to MM DD with YY mm every ZZ day\"\n"
            "2.: \"starting from MM DD with XX mm AA times every ZZ days\"\n"
            " where MM and DD are Month and day, XX is the first irrigation amount \n"
            " per irrigation event in mm/day, ZZ is the time step (e.g. every 4 days..),\n"
            " YY is the last irrigation amount in mm/day (it is linearly interpolated)\n"
            " and AA is a repeat counter (only in the secound format).\n"
            " The model recognises both formats by the different formats by analysing the\n"
            " key-words \"starting from\", \"to\" and \"times\"\n"
            " note: there may be defined multiple irrigation schemes in one row,\n"
            " but they have to be of the same type (1. or 2.) \n"
            " and they have to be seperated by a semicolon (;)\n"
            " 3.: irrigation control by demand (1): suction (psi) for start and end of irrigation must be provided\n"
            " 4.: irrigation control by demand (2): ratio between ETR and ETP for irrigation start must be provided\n"
         << kEndEntry;
  }
  // Stands outside the log test, so the function never returns, as its [[noreturn]] declaration
  // demands.
  throw ModelError{error_code::kIrrigationTable};
}

}  // namespace tavrin
