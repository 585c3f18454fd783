#include "framework/linear_storage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin {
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

// A retention constant of 60 min on 60-min steps (m = e^-1): 10 mm into an
// empty storage give 10 (1 - e^-1), the next step without input e^-1 of that.
TEST(LinearStorageTest, HourlyStepsWithAnHourOfRetention) {
  const double m = RecessionFactor(60.0, 60.0);
  EXPECT_DOUBLE_EQ(m, std::exp(-1.0));
  const double first = LinearStorageStep(0.0, 10.0, m);
  EXPECT_NEAR(first, 6.3212, 5e-5);
  EXPECT_NEAR(LinearStorageStep(first, 0.0, m), 2.3254, 5e-5);
  EXPECT_NEAR(LinearStorageContentOf(first, m), 10.0 - first, 1e-12);
  EXPECT_DOUBLE_EQ(LinearStorageStep(3.0, 7.0, 0.0), 7.0);  // no storage
}

}  // namespace
}  // namespace tavrin
