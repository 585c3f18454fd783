#pragma once

#include <array>
#include <cstdint>

// The one calendar of the model: leap years by the Gregorian rule, month
// lengths, days of the year and weekdays. Tables of month lengths are
// 1-based (entry 0 unused) like the month table of every model object, so
// a module whose text fixes a 28-day February passes its own table.

namespace tavrin::calendar {

using MonthLengths = std::array<int, 13>;

// February at 28 days.
inline constexpr MonthLengths kCommonYearMonthLengths = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// February at 29 days: the longest each month can be.
inline constexpr MonthLengths kLeapYearMonthLengths = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(std::int64_t year);
// Length of the month (1..12) in that year; 0 for any other month.
int DaysInMonth(int month, std::int64_t year);
// The month lengths of that year, February 29 days in a leap year.
MonthLengths MonthLengthsOf(std::int64_t year);

// Sum of the lengths of months 1..12 of the table.
int DaysInYear(const MonthLengths& lengths);
// Day of the year (1 = January 1) of a month 1..12 and a day of the table
// (a day of the month: the sum is an int).
int DayOfYear(int month, int day, const MonthLengths& lengths);

struct MonthDay {
  int month = 0;
  int day = 0;
};
// Month and day of a day of the year 1..DaysInYear(lengths).
MonthDay DateOfDayOfYear(int dayOfYear, const MonthLengths& lengths);

// Days from 1 January of year 1 to the date (Gregorian, proleptic): the
// difference of two such numbers counts the days between them.
std::int64_t DayNumber(std::int64_t year, int month, int day);

// Day of the week of a Gregorian date: 0 = Sunday .. 6 = Saturday, as the
// weekday of the C library's broken-down time.
int Weekday(std::int64_t year, int month, int day);

}  // namespace tavrin::calendar
