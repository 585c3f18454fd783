#include "application/clock_step.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavrin {
namespace {

ModelDate At(int year, int month, int day, int hour) { return ModelDate{hour, day, month, year}; }

TEST(ClockStep, MinutesBetweenDatesAcrossMonthsYearsAndLeapDays) {
  const struct {
    ModelDate from, to;
    long long minutes;
  } cases[] = {
      {At(2001, 1, 1, 0), At(2001, 1, 1, 1), 60},        {At(2001, 1, 1, 23), At(2001, 1, 2, 0), 60},
      {At(2001, 1, 1, 0), At(2001, 1, 1, 24), 1440},  // hour 24 ends the day
      {At(2001, 1, 31, 0), At(2001, 2, 1, 0), 1440},     {At(2001, 2, 28, 0), At(2001, 3, 1, 0), 1440},
      {At(2004, 2, 28, 0), At(2004, 3, 1, 0), 2 * 1440},  // 29 February
      {At(1900, 2, 28, 0), At(1900, 3, 1, 0), 1440},      // no leap year
      {At(2000, 2, 28, 0), At(2000, 3, 1, 0), 2 * 1440},  // leap year
      {At(2000, 12, 31, 12), At(2001, 1, 1, 0), 720},    {At(2001, 1, 2, 0), At(2001, 1, 1, 0), -1440},
  };
  for (const auto& c : cases) EXPECT_EQ(MinutesBetween(c.from, c.to), c.minutes);
}

TEST(ClockStep, TheStepEndsAtItsRecord) {
  const ModelDate current = At(2001, 3, 1, 6);
  // The time since the previous record, whatever comes next.
  EXPECT_EQ(ClockStepMinutes(At(2001, 3, 1, 5), current, At(2001, 3, 1, 8), 1440), 60);
  // The first step: the time to the next record.
  EXPECT_EQ(ClockStepMinutes(std::nullopt, current, At(2001, 3, 1, 9), 1440), 180);
  EXPECT_EQ(ClockStepMinutes(std::nullopt, current, std::nullopt, 60), 1440);  // a run of one record
  // Records out of time order give no length: the last one holds.
  EXPECT_EQ(ClockStepMinutes(current, current, std::nullopt, 60), 60);
  EXPECT_EQ(ClockStepMinutes(At(2001, 3, 2, 0), current, std::nullopt, 60), 60);
}

TEST(ClockStep, DatePartsBeyondAnyCalendarGiveNoLength) {
  ModelDate huge = At(2001, 3, 1, 0);
  huge.year = 9'000'000'000'000'000'000LL;
  EXPECT_EQ(ClockStepMinutes(huge, At(2001, 3, 1, 6), std::nullopt, 30), 30);
  ModelDate hours = At(2001, 3, 1, 0);
  hours.hour = -9'000'000'000'000'000'000LL;
  EXPECT_EQ(ClockStepMinutes(std::nullopt, At(2001, 3, 1, 6), hours, 30), 30);
}

}  // namespace
}  // namespace tavrin
