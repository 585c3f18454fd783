/*
 * Checks the arithmetic that cuts one routing call into sub time steps, without building a grid or
 * a model. The span of a call in seconds comes first, and the bounds read are fitted to it. The
 * shortest travel time then picks a step between such bounds, and the refresh numbers say at which
 * sub time steps discharges are recomputed.
 */
#include "routing/surface_routing/sub_time_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

constexpr double kHour = 3600.0;  // [s]

// The model step goes in as minutes and the span comes out in seconds: 60 min over 4 calls is 3600
// / 4 = 900 s.
TEST(CallTimeSpanTest, TheModelStepSharedAmongTheCalls) {
  EXPECT_DOUBLE_EQ(CallTimeSpan(60.0, 1), 3600.0);
  EXPECT_DOUBLE_EQ(CallTimeSpan(60.0, 4), 900.0);
  EXPECT_DOUBLE_EQ(CallTimeSpan(1440.0, 24), 3600.0);
}

TEST(SubTimeStepBoundTest, BoundsBecomeTheSpanDividedByAWholeNumber) {
  struct Case {
    std::string name;
    double read;
    double fitted;
    bool changed;
  };
  // The quotient is truncated, so 3600 / 700 = 5.14 gives 5 parts of 720 s; a bound of zero, below
  // zero or above the span becomes the whole span.
  const std::vector<Case> cases = {
      {"700 s: 3600 / 5", 700.0, 720.0, true},
      {"7 s: 3600 / 514", 7.0, 3600.0 / 514.0, true},
      {"50 s divides the hour", 50.0, 50.0, false},
      {"the whole span", kHour, kHour, false},
      {"0 s", 0.0, kHour, true},
      {"a negative bound", -5.0, kHour, true},
      {"above the span", 4000.0, kHour, true},
      {"just below the span: 3600 / 1", 3599.0, kHour, true},
      {"T / bound beyond any int: 3600 / 5142857142", 7e-7, kHour / 5142857142.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SubTimeStepBound bound = FittedSubTimeStepBound(kHour, c.read);
    EXPECT_DOUBLE_EQ(bound.value, c.fitted);
    EXPECT_EQ(bound.changed, c.changed);
  }
}

TEST(SubTimeStepOfCallTest, TheCandidateWithinTheBounds) {
  struct Case {
    std::string name;
    double shortestTravelTime;
    double minimum;
    double maximum;
    double subTimeStep;
  };
  // The candidate is T / (trunc(T / tmin) + 1), so it stays below the travel time: 10.3 gives 11
  // parts. The bounds are applied afterwards, and a tiny travel time, whose quotient overflows to
  // infinity, must still end at the minimum.
  const std::vector<Case> cases = {
      {"T / tmin = 10.3 gives T / 11", kHour / 10.3, 50.0, 600.0, kHour / 11.0},
      {"T / 11 below the minimum", kHour / 10.3, 400.0, 600.0, 400.0},
      {"the candidate above the maximum", 5000.0, 50.0, 600.0, 600.0},
      {"T / tmin = 2.5 gives T / 3, above the maximum", kHour / 2.5, 50.0, 600.0, 600.0},
      {"T / tmin = 9.99 gives T / 10", kHour / 9.99, 50.0, 600.0, 360.0},
      {"no water moving (1e36)", 1e36, 50.0, 600.0, 600.0},
      {"a travel time of 0", 0.0, 50.0, 600.0, 50.0},
      {"a travel time near 0", 1e-320, 50.0, 600.0, 50.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(SubTimeStepOfCall(kHour, c.shortestTravelTime, c.minimum, c.maximum), c.subTimeStep);
  }
}

TEST(RefreshNumberTest, EveryTenthSubTimeStepOfAnHourWithMinuteSteps) {
  const double e = SubTimeStepsPlusOne(kHour, 60.0);
  EXPECT_EQ(e, 61.0);
  std::vector<double> refresh;
  double r = 0.0;
  for (int i = 0; i < 6; ++i) {
    // Each result feeds the next call: with T / maximum = 6, r grows by trunc(61 / 6) = 10.
    r = NextRefreshNumber(r, e, kHour, 600.0);
    refresh.push_back(r);
  }
  EXPECT_EQ(refresh, (std::vector<double>{10, 20, 30, 40, 50, 60}));
}

TEST(RefreshNumberTest, OneSubTimeStepAtTheMaximumRecomputesEveryStep) {
  // f = maximum = T / 6: e = 7, r grows by trunc(7 / 6) = 1 per refresh.
  const double e = SubTimeStepsPlusOne(kHour, 600.0);
  EXPECT_EQ(e, 7.0);
  EXPECT_EQ(NextRefreshNumber(0.0, e, kHour, 600.0), 1.0);
  EXPECT_EQ(NextRefreshNumber(1.0, e, kHour, 600.0), 2.0);
}

}  // namespace
}  // namespace tavrin
