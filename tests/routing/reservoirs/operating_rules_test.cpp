#include "routing/reservoirs/operating_rules.h"

#include <gtest/gtest.h>

#include <random>

#include "rule_table_fixture.h"

namespace tavrin::test {
namespace {

using routing::RuleTable;

TEST(RuleCalendar, FebruaryHasTwentyEightDaysInEveryYear) {
  EXPECT_EQ(routing::RuleDayOfYear(2, 29), 60);
  EXPECT_EQ(routing::RuleDayOfYear(3, 1), 60);
  EXPECT_EQ(routing::RuleDayOfYear(5, 16), 136);
  EXPECT_EQ(routing::RuleDayOfYear(12, 31), 365);
}

// Periods 1, 91, 182, 274: the reservoir weighs two columns, the
// abstraction takes one; after the last period day the reservoir
// extrapolates from the last two.
TEST(RulePeriods, ReservoirsInterpolateAndAbstractionsTakeOneColumn) {
  const RuleTable t = MakeRuleTable({0.0, 10.0}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {1, 91, 182, 274});
  struct Case {
    int day;
    int column;
    double weight;
    int abstractionColumn;
  };
  for (const Case& c : {Case{1, 1, 1.0, 1}, Case{136, 3, 45.0 / 91.0, 3}, Case{91, 2, 1.0, 2},
                        Case{300, 4, 118.0 / 92.0, 4}, Case{365, 4, 183.0 / 92.0, 4}}) {
    const routing::RulePeriod p = routing::ReservoirPeriod(t, c.day);
    EXPECT_EQ(p.column, c.column) << c.day;
    EXPECT_DOUBLE_EQ(p.weight, c.weight) << c.day;
    EXPECT_EQ(routing::AbstractionPeriod(t, c.day), c.abstractionColumn) << c.day;
  }
  // Day 136: column 3 with 45/91, column 2 with 46/91 (rates 3 and 2).
  EXPECT_NEAR(3.0 * 45.0 / 91.0 + 2.0 * 46.0 / 91.0, 2.0 + 45.0 / 91.0, 1e-12);
  // One period applies all year.
  const RuleTable one = MakeRuleTable({0.0}, {{5}}, {200});
  EXPECT_EQ(routing::ReservoirPeriod(one, 100).column, 1);
  EXPECT_DOUBLE_EQ(routing::ReservoirPeriod(one, 100).weight, 1.0);
}

TEST(RuleWeekday, TheHourMinusOneDecidesTheDay) {
  // 2019-01-07 was a Monday.
  struct Case {
    int day, hour, weekday;
  };
  for (const Case& c :
       {Case{7, 0, 7}, Case{7, 1, 1}, Case{7, 8, 1}, Case{7, 24, 1}, Case{6, 24, 7}, Case{5, 24, 6}, Case{1, 0, 1}}) {
    EXPECT_EQ(routing::RuleWeekday(2019, 1, c.day, c.hour), c.weekday) << c.day << " " << c.hour;
  }
  // Across a year: 2019-01-01 0 h is the last day of 2018, a Monday.
  EXPECT_EQ(routing::RuleWeekday(2019, 1, 1, 0), 1);
}

TEST(RuleActive, WeekdaysAndHoursLimitAPeriod) {
  RuleTable t = MakeRuleTable({0.0}, {{1}});
  t.weekdays[1] = 12345;
  t.startHour[1] = 8;
  t.stopHour[1] = 18;
  struct Case {
    int day, hour;
    bool active;
  };
  // 2019-01-07 Monday .. 2019-01-13 Sunday.
  for (const Case& c : {Case{7, 8, true}, Case{7, 18, true}, Case{7, 7, false}, Case{7, 19, false}, Case{11, 12, true},
                        Case{12, 12, false}, Case{13, 12, false}, Case{7, 24, false}, Case{14, 0, false}}) {
    EXPECT_EQ(routing::RuleActive(t, 1, 2019, 1, c.day, c.hour), c.active) << c.day << " " << c.hour;
  }
  // A daily step carries hour 24, which the whole day holds.
  t.startHour[1] = 0;
  t.stopHour[1] = 24;
  EXPECT_TRUE(routing::RuleActive(t, 1, 2019, 1, 11, 24));   // Friday
  EXPECT_FALSE(routing::RuleActive(t, 1, 2019, 1, 12, 24));  // Saturday
  EXPECT_FALSE(routing::RuleActive(t, 1, 2019, 1, 13, 24));  // Sunday
  EXPECT_FALSE(routing::RuleActive(t, 1, 2019, 1, 14, 0));   // Monday 0 h belongs to Sunday
  EXPECT_TRUE(routing::RuleActive(t, 1, 2019, 1, 15, 0));    // Tuesday 0 h to Monday
  // Without WeekDays a period is active at all times.
  t.weekdays[1] = -1;
  EXPECT_TRUE(routing::RuleActive(t, 1, 2019, 1, 12, 3));
}

TEST(RuleActive, WeekdayDigitsAreSearchedInTheValue) {
  EXPECT_TRUE(routing::WeekdayListed(67, 6));
  EXPECT_TRUE(routing::WeekdayListed(67, 7));
  EXPECT_FALSE(routing::WeekdayListed(67, 1));
  EXPECT_TRUE(routing::WeekdayListed(1234567, 4));
}

// The binary search gives the row the linear search of the rule gives,
// with repeated arguments too.
TEST(RuleLookup, BinarySearchAgreesWithTheLinearSearch) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> step(0.0, 3.0);
  for (int rows : {1, 2, 3, 17, 1000}) {
    std::vector<double> x(static_cast<std::size_t>(rows));
    double at = -5.0;
    for (double& value : x) {
      at += random() % 5 == 0 ? 0.0 : step(random);
      value = at;
    }
    const RuleTable t = MakeRuleTable(x, {std::vector<double>(x.size(), 1.0)});
    std::uniform_real_distribution<double> volume(-10.0, at + 10.0);
    for (int n = 0; n < 2000; ++n) {
      const double v = n % 10 == 0 ? x[static_cast<std::size_t>(random() % x.size())] : volume(random);
      ASSERT_EQ(routing::RowBelow(t, v), routing::RowBelowLinear(t, v)) << rows << " " << v;
    }
  }
}

TEST(RuleValues, PiecewiseLinearBelowAndConstantAboveForAbstractions) {
  const RuleTable t = MakeRuleTable({0.0, 10.0, 20.0}, {{0.0, 5.0, 6.0}});
  routing::FedAbstraction a;
  a.table = &t;
  a.active = true;
  struct Case {
    double v, rate;
  };
  for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{5, 2.5}, Case{15, 5.5}, Case{20, 6}, Case{1e9, 6}}) {
    EXPECT_DOUBLE_EQ(routing::FedAbstractionRate(a, c.v), c.rate) << c.v;
    EXPECT_DOUBLE_EQ(routing::FlowRuleRate(t, 1, c.v, false, 0.0), c.rate) << c.v;
  }
  a.active = false;
  EXPECT_EQ(routing::FedAbstractionRate(a, 15.0), 0.0);
}

// TargetCap keeps the receiver's flow plus the abstraction at the cap;
// without a TargetCap line the cap is -1.
TEST(RuleValues, TargetCapLimitsTheReceiversFlow) {
  RuleTable t = MakeRuleTable({0.0, 10.0}, {{4.0, 4.0}});
  t.targetCap[1] = 10.0;
  EXPECT_DOUBLE_EQ(routing::FlowRuleRate(t, 1, 5.0, true, 3.0), 4.0);
  EXPECT_DOUBLE_EQ(routing::FlowRuleRate(t, 1, 5.0, true, 8.0), 2.0);
  EXPECT_DOUBLE_EQ(routing::FlowRuleRate(t, 1, 5.0, true, 12.0), 0.0);
  EXPECT_DOUBLE_EQ(routing::FlowRuleRate(t, 1, 5.0, false, 12.0), 4.0);
  routing::FedAbstraction a;
  a.table = &t;
  a.active = true;
  a.capped = true;
  a.cap = -1.0;
  a.otherFlow = -1.0;
  EXPECT_DOUBLE_EQ(routing::FedAbstractionRate(a, 5.0), 0.0);
  a.otherFlow = -3.0;
  EXPECT_DOUBLE_EQ(routing::FedAbstractionRate(a, 5.0), 2.0);
}

}  // namespace
}  // namespace tavrin::test
