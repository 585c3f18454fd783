#pragma once

#include <string_view>
#include <vector>

#include "tables/irrigation_rule.h"
#include "framework/calendar.h"

// Expansion of the worded irrigation schedules into dated events. A line
// holds one or more schemes, each beginning with "starting from":
//   form 1: starting from MM DD with XX mm to MM DD with YY mm every ZZ day
//           (events every ZZ days up to the end date, the amounts
//           interpolated linearly from XX to YY over the events)
//   form 2: starting from MM DD with XX mm AA times every ZZ days
//           (AA events ZZ days apart, each with XX)
// Each scheme is read from its own text up to the next "starting from".
// Dates run through the year of the given month table and wrap from
// December to January; every event date is a valid day of that table.

namespace tavrin {

enum class ScheduleRuleFault {
  kNone,
  kNoFormKeyword,  // a scheme holds neither "to" nor "times"
  kMalformed,      // any other fault of the text
};

// Repetitions of a form-2 scheme: more than a year's days would only
// repeat the dates of the yearly schedule.
inline constexpr int kMaxScheduleRepetitions = 366;

// Appends the events of every scheme of the text to the schedule (whose
// element 0 is the unused one). On a fault the schedule holds the events
// of the schemes before the faulty one.
ScheduleRuleFault ExpandScheduleRules(std::string_view text, const calendar::MonthLengths& monthLengths,
                                      std::vector<IrrigationEvent>& schedule);

}  // namespace tavrin
