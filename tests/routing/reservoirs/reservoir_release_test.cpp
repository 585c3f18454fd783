#include "routing/reservoirs/reservoir_release.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rule_table_fixture.h"

namespace tavrin::test {
namespace {

using routing::ReleaseInput;

// Level-pool routing with a linear rule (Chow, Maidment and Mays 1988,
// sec. 8.2): release V / k with k = 10 h and a constant inflow of 10 m3/s,
// so dV/dt = Qin - V / k, V(t) = Qin k (1 - exp(-t / k)). The explicit
// sub-steps of 60 s over 24 hourly steps from empty stay within 0.15 %.
TEST(ReservoirRelease, ALinearRuleIsTheExplicitLevelPoolSolution) {
  const double k = 36000.0;
  const routing::RuleTable t = MakeRuleTable({0.0, 1e7}, {{0.0, 1e7 / k}});
  double v = 0.0;
  for (int step = 0; step < 24; ++step) {
    ReleaseInput in;
    in.volume = v;
    in.inflow = 10.0;
    in.dtMinutes = 60.0;
    in.dTmin = 60.0;
    const double release = routing::ReleaseSubsteps(t, in, {});
    v += (10.0 - release) * 3600.0;
  }
  EXPECT_NEAR(v, 326861.0, 1.0);
  const double exact = 10.0 * k * (1.0 - std::exp(-24.0 * 3600.0 / k));
  EXPECT_NEAR(exact, 327342.0, 1.0);
  EXPECT_NEAR((exact - v) / exact, 0.00147, 0.00001);

  // Shorter sub-steps come closer to the exact volume.
  double fine = 0.0;
  for (int step = 0; step < 24; ++step) {
    ReleaseInput in;
    in.volume = fine;
    in.inflow = 10.0;
    in.dtMinutes = 60.0;
    in.dTmin = 6.0;
    fine += (10.0 - routing::ReleaseSubsteps(t, in, {})) * 3600.0;
  }
  EXPECT_LT(std::fabs(exact - fine), std::fabs(exact - v) / 5.0);
}

TEST(ReservoirRelease, EdgeCasesOfTheSubsteps) {
  const routing::RuleTable t = MakeRuleTable({0.0, 1000.0}, {{0.0, 10.0}});
  ReleaseInput in;
  in.dtMinutes = 60.0;
  in.dTmin = 60.0;
  // Above the table a reservoir that is no lake passes its inflow on, active or not.
  in.volume = 5000.0;
  in.inflow = 3.0;
  in.active = false;
  EXPECT_DOUBLE_EQ(routing::ReleaseSubsteps(t, in, {}), 3.0);
  // Inactive within the table: nothing.
  in.volume = 500.0;
  in.inflow = 0.0;
  EXPECT_DOUBLE_EQ(routing::ReleaseSubsteps(t, in, {}), 0.0);
  // A sub-step longer than the step: no sub-step, no release.
  in.active = true;
  in.dTmin = 3601.0;
  EXPECT_DOUBLE_EQ(routing::ReleaseSubsteps(t, in, {}), 0.0);
  // A rule asking more than there is releases at most the water present.
  const routing::RuleTable greedy = MakeRuleTable({0.0, 1e6}, {{100.0, 100.0}});
  in.dTmin = 60.0;
  in.volume = 600.0;
  in.inflow = 0.0;
  const double release = routing::ReleaseSubsteps(greedy, in, {});
  EXPECT_NEAR(release * 3600.0, 600.0, 1e-9);
}

// Above the table a lake keeps its table, extrapolated with the last
// slope (periods weighted, inactive or not), and passes its inflow on only
// once its level lies more than 0.5 m above its overflow level. A lake
// table of 1 m per 1000 m3 (level = V / 1000), overflow level 2 m; one
// sub-step of an hour, so v' = V + 3600 Qin.
TEST(ReservoirRelease, ALakeAboveTheTableKeepsItsTableUntilItOverflows) {
  routing::WaterlevelVolumeTable lake;
  for (int e = 0; e <= 10; ++e) {
    lake.level.push_back(10.0 - e);
    lake.volume.push_back(10000.0 - 1000.0 * e);
  }
  // Two periods: day 1 and day 101; on day 51 half of each.
  const routing::RuleTable t = MakeRuleTable({0.0, 1000.0}, {{0.0, 0.1}, {0.0, 0.3}}, {1, 101});
  ReleaseInput in;
  in.dtMinutes = 60.0;
  in.dTmin = 3600.0;
  in.lake = &lake;
  in.overflowLevel = 2.0;
  in.period = routing::ReservoirPeriod(t, 51);
  in.active = false;
  in.inflow = 0.1;
  struct Case {
    double volume;
    double release;
  };
  // y = 1e-4 (v' - 1000) + 0.1 and 3e-4 (v' - 1000) + 0.3, weighted 1/2
  // each; v' = V + 360.
  for (const Case& c : {Case{1640.0, 0.5 * (0.2 + 0.6)}, Case{2140.0, 0.5 * (0.25 + 0.75)}}) {
    in.volume = c.volume;
    EXPECT_NEAR(routing::ReleaseSubsteps(t, in, {}), c.release, 1e-12) << c.volume;
  }
  // An inflow above the table's value raises the release only above 2.5 m.
  const routing::RuleTable flat = MakeRuleTable({0.0, 1000.0}, {{0.05, 0.05}});
  in.period = {};
  for (const Case& c : {Case{2000.0, 0.05}, Case{2140.0, 0.05}, Case{2141.0, 0.1}, Case{9000.0, 0.1}}) {
    in.volume = c.volume;
    EXPECT_NEAR(routing::ReleaseSubsteps(flat, in, {}), c.release, 1e-12) << c.volume;
  }
  // A table of one row stays at its value above it.
  const routing::RuleTable one = MakeRuleTable({500.0}, {{0.2}});
  in.inflow = 0.0;
  in.volume = 1500.0;
  EXPECT_NEAR(routing::ReleaseSubsteps(one, in, {}), 0.2, 1e-12);
  // The same reservoir as no lake passes its inflow on.
  in.lake = nullptr;
  in.inflow = 0.3;
  EXPECT_NEAR(routing::ReleaseSubsteps(flat, in, {}), 0.3, 1e-12);
}

// A reservoir-fed abstraction that finds the running volume below zero
// books nothing: no sub-step abstraction is negative, none takes more than
// the water before it.
TEST(ReservoirRelease, FedAbstractionsNeverGoBelowZero) {
  // The release empties the reservoir in the first sub-step and keeps a debt.
  const routing::RuleTable release = MakeRuleTable({0.0, 1.0}, {{50.0, 50.0}});
  const routing::RuleTable take = MakeRuleTable({-1e9, 1e9}, {{5.0, 5.0}});
  std::vector<routing::FedAbstraction> fed(1);
  fed[0].table = &take;
  fed[0].active = true;
  ReleaseInput in;
  in.volume = 1000.0;
  in.inflow = 1.0;
  in.dtMinutes = 60.0;
  in.dTmin = 60.0;
  const double mean = routing::ReleaseSubsteps(release, in, fed);
  EXPECT_GE(fed[0].sum, 0.0);
  EXPECT_GE(fed[0].rate, 0.0);
  EXPECT_GE(mean, 0.0);
  // What leaves never exceeds what was there.
  EXPECT_LE(mean * 3600.0 + fed[0].sum, 1000.0 + 3600.0 + 1e-6);
  EXPECT_DOUBLE_EQ(fed[0].rate, fed[0].sum / 3600.0);
}

TEST(ReservoirRelease, FedAbstractionsTakeFromTheVolumeAfterTheRelease) {
  const routing::RuleTable none = MakeRuleTable({0.0, 1e9}, {{0.0, 0.0}});
  const routing::RuleTable take = MakeRuleTable({0.0, 1e6}, {{0.0, 1.0}});
  std::vector<routing::FedAbstraction> fed(2);
  for (auto& a : fed) {
    a.table = &take;
    a.active = true;
  }
  fed[1].active = false;
  ReleaseInput in;
  in.volume = 1e5;
  in.inflow = 0.0;
  in.dtMinutes = 60.0;
  in.dTmin = 3600.0;
  EXPECT_DOUBLE_EQ(routing::ReleaseSubsteps(none, in, fed), 0.0);
  EXPECT_NEAR(fed[0].sum, 0.1 * 3600.0, 1e-9);
  EXPECT_EQ(fed[1].sum, 0.0);
  in.dTmin = 4000.0;
  routing::ReleaseSubsteps(none, in, fed);
  EXPECT_EQ(fed[0].sum, 0.0);
  EXPECT_EQ(fed[0].rate, 0.0);
}

}  // namespace
}  // namespace tavrin::test
