/*
 * Checks how DemandOfRule turns a rule, a cell's state and a time step into a depth in mm for that
 * step. The helpers build a dry baseline, which the tests then bend field by field. The cell's
 * amount is state as well as input: zero means no irrigation is running, a positive value one
 * under way.
 */
#include "soil/irrigation/irrigation_demand.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin::irrigation {
namespace {

IrrigationRule Rule(int method) {
  IrrigationRule rule;
  rule.method = method;
  rule.origin = kFromGroundwater;
  // Lies between the ratio 0.4 of DryCell, which starts method 4, and the 0.9 of the wetter cell
  // below, which does not.
  rule.min_etr_etp = 0.6;
  return rule;
}

// A dry root zone against its target: the FAO-56 deficit (0.30 - 0.20) *
// 0.5 m * 1000 = 50 mm, spread over one day.
DemandCell DryCell(double amount) {
  DemandCell cell;
  cell.amount = amount;
  cell.theta = 0.20;
  cell.thetaLow = 0.22;
  cell.thetaHigh = 0.30;
  cell.rootDepth = 0.5;
  cell.etrToEtp = 0.4;
  return cell;
}

// Follows from the values in DryCell, so change them together.
constexpr double kDeficit = 50.0;  // [mm]

TEST(IrrigationDemand, FollowsItsRuleByMethodStepAndState) {
  struct Case {
    std::string name;
    int method;
    DemandCell cell;
    double minutes;
    double expected;
  };
  // The ongoing 3 mm differs from a fresh hourly start, 50 / 24 = 2.08 mm, so a recomputed amount
  // would show.
  DemandCell refilled = DryCell(3.0);
  refilled.theta = 0.30;  // reached the target
  DemandCell between = DryCell(3.0);
  between.theta = 0.25;  // above the start threshold, below the target
  between.etrToEtp = 0.9;
  DemandCell wet = DryCell(0.0);  // a wet soil reports ETR2ETP 1
  wet.theta = 0.35;
  wet.etrToEtp = 1.0;
  const Case cases[] = {
      {"soil moisture starts hourly with a 24th of the deficit", 3, DryCell(0.0), 60.0, kDeficit / 24.0},
      {"soil moisture starts daily with the whole deficit", 3, DryCell(0.0), 1440.0, kDeficit},
      {"an ongoing irrigation goes on with its amount", 3, DryCell(1.5), 60.0, 1.5},
      {"hourly steps go on above the threshold", 3, between, 60.0, 3.0},
      {"daily steps stop once the start condition fails", 3, between, 1440.0, 0.0},
      {"hourly steps stop at the target", 3, refilled, 60.0, 0.0},
      {"the ratio below its threshold starts", 4, DryCell(0.0), 60.0, kDeficit / 24.0},
      {"the ratio reached goes on hourly", 4, between, 60.0, 3.0},
      {"the ratio reached stops daily", 4, between, 1440.0, 0.0},
      {"a wet soil gives no negative amount", 4, wet, 60.0, 0.0},
      {"another method keeps the amount", 5, DryCell(2.5), 60.0, 2.5},
  };
  for (const Case& c : cases) {
    IrrigationRule rule = Rule(c.method);
    // With 1.2 the ratio 1.0 meets the start condition, and the deficit (0.30 - 0.35) * 0.5 * 1000
    // = -25 mm has to be cut to 0. The case is found by its text, so change both together.
    if (c.name == "a wet soil gives no negative amount") rule.min_etr_etp = 1.2;
    EXPECT_NEAR(DemandOfRule(rule, c.cell, StepOfDemand{c.minutes, 6, 1}), c.expected, 1e-12) << c.name;
  }
}

TEST(IrrigationDemand, StartsExactlyAtZero) {
  // a = 0 is tested exactly: the smallest amount still counts as ongoing.
  EXPECT_EQ(DemandOfRule(Rule(3), DryCell(1e-300), StepOfDemand{60.0, 6, 1}), 1e-300);
}

TEST(IrrigationDemand, AScheduleAppliesOnItsDateOnlySplitOverTheDay) {
  IrrigationRule rule = Rule(irrigation_method::kDatedTable);
  rule.schedule = {IrrigationEvent{}, {7, 14, 24.0}, {7, 15, 12.0}, {7, 15, 99.0}};
  struct Case {
    int month;
    int day;
    double minutes;
    double expected;
  };
  const Case cases[] = {{7, 14, 60.0, 1.0},
                        {7, 14, 1440.0, 24.0},
                        {7, 15, 60.0, 0.5},  // the first entry wins
                        {7, 16, 60.0, 0.0},
                        {8, 14, 60.0, 0.0}};
  for (const Case& c : cases) {
    // The cell's 7 mm must not carry over: a date without an entry gives 0.
    EXPECT_DOUBLE_EQ(DemandOfRule(rule, DryCell(7.0), StepOfDemand{c.minutes, c.month, c.day}), c.expected)
        << c.month << "/" << c.day << " " << c.minutes;
  }
  // The same table under the other method: 24 mm * 30 / 1440 = 0.5 mm.
  rule.method = irrigation_method::kScheduleRules;
  EXPECT_DOUBLE_EQ(DemandOfRule(rule, DryCell(0.0), StepOfDemand{30.0, 7, 14}), 0.5);
}

}  // namespace
}  // namespace tavrin::irrigation
