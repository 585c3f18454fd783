/*
 * Converts between calendar dates, days of the year, running day numbers and weekdays, with no
 * stored state. The day-of-year functions count with whatever month table the caller passes, while
 * DayNumber and Weekday apply the leap rule to the year themselves. A caller with a fixed 28-day
 * February can therefore differ from them by a day after February.
 */
#include "framework/calendar.h"

namespace tavrin::calendar {

bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, std::int64_t year) {
  if (month < 1 || month > 12) return 0;
  const MonthLengths& lengths = IsLeapYear(year) ? kLeapYearMonthLengths : kCommonYearMonthLengths;
  return lengths[static_cast<std::size_t>(month)];
}

MonthLengths MonthLengthsOf(std::int64_t year) {
  MonthLengths lengths = kCommonYearMonthLengths;
  lengths[2] = DaysInMonth(2, year);
  return lengths;
}

int DaysInYear(const MonthLengths& lengths) {
  int days = 0;
  for (int month = 1; month <= 12; ++month) days += lengths[static_cast<std::size_t>(month)];
  return days;
}

namespace {

// Days of the months before the month (at most the whole year).
int DaysOfMonthsBefore(int month, const MonthLengths& lengths) {
  int days = 0;
  // The bound at 12 keeps the index inside the 13-entry table for a month beyond December. March
  // with the leap table gives 31 + 29 = 60.
  for (int m = 1; m < month && m <= 12; ++m) days += lengths[static_cast<std::size_t>(m)];
  return days;
}

}  // namespace

int DayOfYear(int month, int day, const MonthLengths& lengths) { return day + DaysOfMonthsBefore(month, lengths); }

// Summed in 64 bits: a day far beyond its month (a value of a file) must
// not overflow.
std::int64_t DayNumber(std::int64_t year, int month, int day) {
  const std::int64_t before = year - 1;
  const std::int64_t daysOfYearsBefore = 365 * before + before / 4 - before / 100 + before / 400;
  return daysOfYearsBefore + static_cast<std::int64_t>(day) + DaysOfMonthsBefore(month, MonthLengthsOf(year));
}

MonthDay DateOfDayOfYear(int dayOfYear, const MonthLengths& lengths) {
  MonthDay date{1, dayOfYear};
  // Day 60 becomes 29 February with the leap table and 1 March with the common one. The walk stops
  // at December, so a day past the year's end stays there as a day above 31.
  while (date.month < 12 && date.day > lengths[static_cast<std::size_t>(date.month)]) {
    date.day -= lengths[static_cast<std::size_t>(date.month)];
    ++date.month;
  }
  return date;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil); 1970-01-01 was a Thursday.
int Weekday(std::int64_t year, int month, int day) {
  // The year is taken to start in March, which puts the leap day last, where it shifts no other
  // month.
  const std::int64_t y = month <= 2 ? year - 1 : year;
  // Division truncates toward zero, so negative years are moved down first: year -1 belongs to era
  // -1.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t days = era * 146097 + dayOfEra - 719468;
  const std::int64_t weekday = (days + 4) % 7;
  // The remainder is negative before 1970: days = -5 gives -1, which becomes 6, a Saturday.
  return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

}  // namespace tavrin::calendar
