#include "surface/glacier_runoff_storages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::snow {
namespace {

// Under a constant input I: Q_n = I + (Q_0 - I) e^(-n/k).
TEST(LinearStorageTest, ConstantInputFollowsTheClosedForm) {
  struct Case {
    double k, input, Q0;
    int steps;
  };
  for (const Case& c : {Case{10, 2, 0, 10}, Case{10, 2, 0, 1}, Case{3.5, 0.4, 7, 25}, Case{250, 1, 0.5, 400}}) {
    double Q = c.Q0;
    for (int n = 0; n < c.steps; ++n) Q = LinearStorageOutflow(Q, c.input, c.k);
    EXPECT_NEAR(Q, c.input + (c.Q0 - c.input) * std::exp(-c.steps / c.k), 1e-12) << c.k;
  }
  double Q = 0.0;
  for (int n = 0; n < 10; ++n) Q = LinearStorageOutflow(Q, 2.0, 10.0);
  EXPECT_NEAR(Q, 1.26424, 5e-6);
}

// Over a run: inputs = outflows + change of Q e^(-1/k) / (1 - e^(-1/k)).
TEST(LinearStorageTest, RunBalanceCloses) {
  const double k = 7.0;
  double Q = 1.5;
  const double start = LinearStorageContent(Q, k);
  double inputs = 0.0, outflows = 0.0;
  for (int n = 0; n < 500; ++n) {
    const double input = n % 17 < 6 ? 3.0 + std::sin(0.3 * n) : 0.0;
    Q = LinearStorageOutflow(Q, input, k);
    inputs += input;
    outflows += Q;
  }
  EXPECT_NEAR(inputs, outflows + LinearStorageContent(Q, k) - start, 1e-10 * inputs);
}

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
