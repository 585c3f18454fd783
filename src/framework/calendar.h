#pragma once

#include <array>

// The calendar of the model: leap years by the Gregorian rule and the month
// lengths that follow from it. Pure functions, safe in any thread.

namespace tavrin {

// Divisible by 4 and not by 100, or divisible by 400.
constexpr bool IsGregorianLeapYear(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days of the months of a common year; index 0 is December of the previous
// year, so that "the month before January" needs no special case.
inline constexpr std::array<int, 13> kCommonYearMonthLengths = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Length of month 0 (December before) to 12 of the year; February by the
// Gregorian rule. The month must lie in 0..12.
constexpr int MonthLength(int month, long long year) {
  if (month == 2) return IsGregorianLeapYear(year) ? 29 : 28;
  return kCommonYearMonthLengths[static_cast<std::size_t>(month)];
}

}  // namespace tavrin
