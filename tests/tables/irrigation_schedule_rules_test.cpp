#include "tables/irrigation_schedule_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

constexpr calendar::MonthLengths kFebruary28 = calendar::kCommonYearMonthLengths;
const calendar::MonthLengths kFebruary29 = calendar::MonthLengthsOf(2024);

std::vector<IrrigationEvent> Expand(const std::string& text, const calendar::MonthLengths& lengths,
                                    ScheduleRuleFault expected = ScheduleRuleFault::kNone) {
  std::vector<IrrigationEvent> schedule(1);
  EXPECT_EQ(ExpandScheduleRules(text, lengths, schedule), expected) << text;
  return std::vector<IrrigationEvent>(schedule.begin() + 1, schedule.end());
}

void ExpectEvents(const std::vector<IrrigationEvent>& actual, const std::vector<IrrigationEvent>& expected,
                  const std::string& text) {
  ASSERT_EQ(actual.size(), expected.size()) << text;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(actual[k].month, expected[k].month) << text << " event " << k + 1;
    EXPECT_EQ(actual[k].day, expected[k].day) << text << " event " << k + 1;
    EXPECT_NEAR(actual[k].amount, expected[k].amount, 1e-9) << text << " event " << k + 1;
  }
}

struct RuleCase {
  const char* text;
  bool leapFebruary;
  std::vector<IrrigationEvent> events;  // month, day, amount [mm/d], worked out by hand
};

TEST(ScheduleRules, ExpandToDatedEvents) {
  const RuleCase cases[] = {
      // Form 1: amounts interpolated over the positions, 10 + k * 10/3.
      {"starting from 5 1 with 10 mm to 5 31 with 20 mm every 10 day",
       false,
       {{5, 1, 10.0}, {5, 11, 40.0 / 3.0}, {5, 21, 50.0 / 3.0}, {5, 31, 20.0}}},
      // Form 2 across the year end.
      {"starting from 12 20 with 5 mm 3 times every 10 days", false, {{12, 20, 5}, {12, 30, 5}, {1, 9, 5}}},
      // The day is clamped to February of the month table.
      {"starting from 2 30 with 5 mm 1 times every 7 days", false, {{2, 28, 5}}},
      {"starting from 2 30 with 5 mm 1 times every 7 days", true, {{2, 29, 5}}},
      // Last day of a 30-day month, month and day beyond and below their ranges.
      {"starting from 4 31 with 2 mm 2 times every 1 days", false, {{4, 30, 2}, {5, 1, 2}}},
      {"starting from 13 40 with 2 mm 2 times every 1 days", false, {{12, 31, 2}, {1, 1, 2}}},
      {"starting from 0 -3 with 2 mm 1 times every 1 days", false, {{1, 1, 2}}},
      // Two form-1 schemes: the second continues at the next position.
      {"starting from 5 1 with 10 mm to 5 21 with 20 mm every 10 day; "
       "starting from 6 1 with 4 mm to 6 3 with 8 mm every 1 day",
       false,
       {{5, 1, 10}, {5, 11, 15}, {5, 21, 20}, {6, 1, 4}, {6, 2, 6}, {6, 3, 8}}},
      // Form 1 across the year end: Dec 20 + 10 = Dec 30, + 10 = Jan 9, Jan 19 is past Jan 10.
      {"starting from 12 20 with 10 mm to 1 10 with 40 mm every 10 day",
       false,
       {{12, 20, 10}, {12, 30, 25}, {1, 9, 40}}},
      // Through the end of February: 28 days from Feb 1 is Mar 1 in a common year, Feb 29 in a leap year.
      {"starting from 2 1 with 1 mm to 3 1 with 2 mm every 14 day", false, {{2, 1, 1}, {2, 15, 1.5}, {3, 1, 2}}},
      {"starting from 2 1 with 1 mm to 3 1 with 2 mm every 14 day", true, {{2, 1, 1}, {2, 15, 1.5}, {2, 29, 2}}},
      // A start after the end in the end month, a start on the end and an
      // interval beyond the end: one event holding the last amount.
      {"starting from 5 20 with 10 mm to 5 10 with 20 mm every 5 day", false, {{5, 20, 20}}},
      {"starting from 7 4 with 3 mm to 7 4 with 6 mm every 2 day", false, {{7, 4, 6}}},
      {"starting from 3 1 with 2 mm to 3 5 with 9 mm every 30 day", false, {{3, 1, 9}}},
      // An end before the start in another month runs into the next year:
      // Jun 1 (day 152) + 200 = day 352 = Dec 18; day 552 is past May 31.
      {"starting from 6 1 with 1 mm to 5 31 with 2 mm every 200 day", false, {{6, 1, 1}, {12, 18, 2}}},
      // Intervals above 28 days give valid dates: Jan 20 + 45 days = Mar 6
      // (Mar 5 in a leap year), + 90 days = Apr 20 (Apr 19).
      {"starting from 1 20 with 5 mm 3 times every 45 days", false, {{1, 20, 5}, {3, 6, 5}, {4, 20, 5}}},
      {"starting from 1 20 with 5 mm 3 times every 45 days", true, {{1, 20, 5}, {3, 5, 5}, {4, 19, 5}}},
      {"starting from 1 31 with 5 mm 2 times every 29 days", false, {{1, 31, 5}, {3, 1, 5}}},
      {"starting from 1 31 with 5 mm 2 times every 29 days", true, {{1, 31, 5}, {2, 29, 5}}},
      {"starting from 1 31 with 5 mm 2 times every 31 days", false, {{1, 31, 5}, {3, 3, 5}}},
      {"starting from 12 31 with 1 mm 2 times every 366 days", false, {{12, 31, 1}, {1, 1, 1}}},
      // A form-2 scheme before a form-1 scheme is read in its own text.
      {"starting from 5 1 with 10 mm 2 times every 7 days; starting from 6 1 with 4 mm to 6 3 with 8 mm every 1 day",
       false,
       {{5, 1, 10}, {5, 8, 10}, {6, 1, 4}, {6, 2, 6}, {6, 3, 8}}},
      // Signs, trailing units and text before the first scheme.
      {"note: starting from +8 +1 with 2.5e0mm 2 times every 3 days\n", false, {{8, 1, 2.5}, {8, 4, 2.5}}},
  };
  for (const RuleCase& c : cases) {
    ExpectEvents(Expand(c.text, c.leapFebruary ? kFebruary29 : kFebruary28), c.events, c.text);
  }
}

TEST(ScheduleRules, ManyRepetitionsUpToAYear) {
  const std::vector<IrrigationEvent> events = Expand("starting from 1 1 with 1 mm 366 times every 1 days", kFebruary28);
  ASSERT_EQ(events.size(), 366u);
  EXPECT_EQ(events[364].month, 12);
  EXPECT_EQ(events[364].day, 31);
  EXPECT_EQ(events[365].month, 1);
  EXPECT_EQ(events[365].day, 1);
}

TEST(ScheduleRules, FaultyTexts) {
  const struct {
    const char* text;
    ScheduleRuleFault fault;
  } cases[] = {
      {"", ScheduleRuleFault::kMalformed},
      {"from 5 1 with 10 mm 2 times every 7 days", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with 10 mm every 7 days", ScheduleRuleFault::kNoFormKeyword},
      {"starting from 5 with 10 mm 2 times every 7 days", ScheduleRuleFault::kMalformed},
      {"starting from 99999999999 1 with 10 mm 2 times every 7 days", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 10 mm 2 times every 7 days", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with ten mm 2 times every 7 days", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with nan mm 2 times every 7 days", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with 10 mm to 6 with 20 mm every 7 day", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with 10 mm to 6 1 20 mm every 7 day", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with 10 mm to 6 1 with inf mm every 7 day", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with 10 mm to 6 1 with 20 mm 7 day", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with 10 mm to 6 1 with 20 mm every day", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with 10 mm to 6 1 with 20 mm every 0 day", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with 10 mm to 6 1 with 20 mm every -3 day", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with 10 times every 7 days", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with 10 mm times every 7 days", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with 10 mm 0 times every 7 days", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with 10 mm 367 times every 1 days", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with 10 mm 2 times every 0 days", ScheduleRuleFault::kMalformed},
      {"starting from 5 1 with 10 mm 2 times 7 days", ScheduleRuleFault::kMalformed},
      // A scheme that lacks a keyword does not borrow it from the next one.
      {"starting from 5 1 with 10 mm 2 times; starting from 6 1 with 4 mm 2 times every 7 days",
       ScheduleRuleFault::kMalformed},
  };
  for (const auto& c : cases) Expand(c.text, kFebruary28, c.fault);
}

TEST(ScheduleRules, FaultKeepsTheEventsOfEarlierSchemes) {
  std::vector<IrrigationEvent> schedule(1);
  EXPECT_EQ(ExpandScheduleRules("starting from 5 1 with 10 mm 2 times every 7 days; starting from 6 1 with 4 mm",
                                kFebruary28, schedule),
            ScheduleRuleFault::kNoFormKeyword);
  EXPECT_EQ(schedule.size(), 3u);
}

}  // namespace
}  // namespace tavrin
