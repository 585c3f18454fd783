/*
 * Holds the calendar functions to dates whose answers are known: leap years and month lengths, the
 * day of the year and its inverse, day numbers, and weekdays. The day-of-year functions take no
 * year but a table of month lengths, so the caller settles beforehand whether the year is a leap
 * year. The tests share no state.
 */
#include "framework/calendar.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(Calendar, LeapYearsFollowTheGregorianRule) {
  const struct {
    int year;
    bool leap;
  } cases[] = {{1900, false}, {2000, true}, {2023, false}, {2024, true}, {2100, false}, {2400, true}, {1996, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(calendar::IsLeapYear(c.year), c.leap) << c.year;
    EXPECT_EQ(calendar::DaysInMonth(2, c.year), c.leap ? 29 : 28) << c.year;
    EXPECT_EQ(calendar::DaysInYear(calendar::MonthLengthsOf(c.year)), c.leap ? 366 : 365) << c.year;
  }
  EXPECT_EQ(calendar::DaysInMonth(4, 2024), 30);
  EXPECT_EQ(calendar::DaysInMonth(12, 2024), 31);
  // Months outside 1 to 12 have 0 days.
  EXPECT_EQ(calendar::DaysInMonth(0, 2024), 0);
  EXPECT_EQ(calendar::DaysInMonth(13, 2024), 0);
}

TEST(Calendar, DayOfYearAndBack) {
  const calendar::MonthLengths common = calendar::kCommonYearMonthLengths;
  const calendar::MonthLengths leap = calendar::MonthLengthsOf(2024);
  EXPECT_EQ(calendar::DayOfYear(1, 1, common), 1);
  // 31 + 28 + 1 = 60; the leap table puts February 29 before it and gives 61.
  EXPECT_EQ(calendar::DayOfYear(3, 1, common), 60);
  EXPECT_EQ(calendar::DayOfYear(3, 1, leap), 61);
  EXPECT_EQ(calendar::DayOfYear(12, 31, common), 365);
  EXPECT_EQ(calendar::DayOfYear(12, 31, leap), 366);
  for (const auto* lengths : {&common, &leap}) {
    for (int d = 1; d <= calendar::DaysInYear(*lengths); ++d) {
      const calendar::MonthDay date = calendar::DateOfDayOfYear(d, *lengths);
      ASSERT_GE(date.day, 1);
      // The table is indexed by the month number itself, without a shift by one.
      ASSERT_LE(date.day, (*lengths)[static_cast<std::size_t>(date.month)]);
      ASSERT_EQ(calendar::DayOfYear(date.month, date.day, *lengths), d);
    }
  }
  EXPECT_EQ(calendar::DateOfDayOfYear(60, leap).month, 2);
  EXPECT_EQ(calendar::DateOfDayOfYear(60, leap).day, 29);
}

// Day numbers count the days between dates; a day far beyond its month
// (as a file may hold) counts on without overflowing.
TEST(Calendar, DayNumbersCountTheDaysBetweenDates) {
  EXPECT_EQ(calendar::DayNumber(2024, 3, 1) - calendar::DayNumber(2024, 2, 28), 2);
  EXPECT_EQ(calendar::DayNumber(2023, 3, 1) - calendar::DayNumber(2023, 2, 28), 1);
  EXPECT_EQ(calendar::DayNumber(2001, 1, 1) - calendar::DayNumber(2000, 1, 1), 366);
  EXPECT_EQ(calendar::DayNumber(1, 1, 1), 1);
  // September 1, 2020 is itself day 737669, so the larger day number lies beyond the 32-bit range.
  EXPECT_EQ(calendar::DayNumber(2020, 9, 2147483647) - calendar::DayNumber(2020, 9, 1), 2147483646LL);
}

// The dates around the end of February catch a wrong century rule: 1900 goes straight from
// Wednesday the 28th to Thursday, while 2000 has a Tuesday the 29th before its Wednesday.
TEST(Calendar, WeekdaysOfKnownDates) {
  // 0 = Sunday .. 6 = Saturday.
  const struct {
    int year, month, day, weekday;
  } cases[] = {
      {1970, 1, 1, 4},    // Thursday
      {2000, 1, 1, 6},    // Saturday
      {2000, 2, 29, 2},   // Tuesday
      {2000, 3, 1, 3},    // Wednesday
      {1900, 2, 28, 3},   // Wednesday; 1900 has no February 29
      {1900, 3, 1, 4},    // Thursday
      {2024, 12, 31, 2},  // Tuesday
      {2026, 12, 15, 2},  // Tuesday
      {1600, 1, 1, 6},    // Saturday
  };
  for (const auto& c : cases) {
    EXPECT_EQ(calendar::Weekday(c.year, c.month, c.day), c.weekday) << c.year << "-" << c.month << "-" << c.day;
  }
}

}  // namespace
}  // namespace tavrin
