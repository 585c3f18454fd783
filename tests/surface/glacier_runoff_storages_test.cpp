#include "surface/glacier_runoff_storages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::snow {
namespace {

// The step whose end reaches the midnight after 30 September.
TEST(EvaluationDayTest, DailyAndHourlyDateConventions) {
  struct Case {
    ModelDate date;  // hour, day, month, year
    double shift;    // [h]
    double minutes;
    bool runs;
  };
  const Case cases[] = {
      {{24, 30, 9, 2021}, 0, 1440, true},   // daily, hour 24 of the day
      {{24, 29, 9, 2021}, 0, 1440, false},
      {{0, 1, 10, 2021}, 0, 1440, true},    // daily, stamped at the start of the next day
      {{0, 30, 9, 2021}, 0, 1440, false},
      {{24, 30, 9, 2021}, 0, 60, true},     // hourly, hours 1..24
      {{23, 30, 9, 2021}, 1, 60, true},     // hourly, hours 0..23 with a shift of 1
      {{22, 30, 9, 2021}, 1, 60, false},
      {{23, 30, 9, 2021}, 0, 60, false},    // hourly, hours 0..23 without shift
      {{0, 1, 10, 2021}, 0, 60, true},
      {{1, 1, 10, 2021}, 0, 60, false},
      {{12, 1, 10, 2021}, 0, 1440, true},   // a day running from noon to noon
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StepEndsEvaluationDay(c.date, c.shift, c.minutes, 30, 9), c.runs)
        << c.date.hour << " " << c.date.day << "." << c.date.month << " shift " << c.shift << " " << c.minutes;
  }
  // At the turn of the year.
  EXPECT_TRUE(StepEndsEvaluationDay(ModelDate{0, 1, 1, 2022}, 0, 1440, 31, 12));
  EXPECT_TRUE(StepEndsEvaluationDay(ModelDate{24, 31, 12, 2021}, 0, 1440, 31, 12));
  EXPECT_FALSE(StepEndsEvaluationDay(ModelDate{24, 1, 1, 2022}, 0, 1440, 31, 12));
}

}  // namespace
}  // namespace tavrin::snow
