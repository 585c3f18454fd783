#include "soil/irrigation/irrigation_supply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::irrigation {
namespace {

// Three subbasins in a chain, 1 drains into 2, 2 into 3, over a model area
// of 100 km2 with area shares 0.2, 0.3 and 0.5; hourly steps.
class ChainOfThree : public ::testing::Test {
 protected:
  static constexpr double kArea = 100.0;  // [km2]
  static constexpr double kStep = 60.0;   // [min]
  // The model's m3/s per (mm per minute over 1 km2) is 16.6666667, not 1 / 0.06.
  static constexpr double kFlowTolerance = 1e-6;  // [m3/s]

  ChainOfThree() : table_(3), targets_(3), records_(3) {
    table_.AreaShare(0) = kArea;
    const double shares[] = {0.0, 0.2, 0.3, 0.5};
    for (int i = 1; i <= 3; ++i) table_.AreaShare(i) = shares[i];
    targets_.tributaries = {0, 1, 2, 0, 0, 0, 0};
    targets_.downstream = {0, 2, 3, 0};
    for (int i = 1; i <= 3; ++i) {
      RiverExchangeRecord& r = records_[i];
      r.channel_index = i;
      r.area_km2 = kArea * (i == 3 ? 1.0 : (i == 2 ? 0.5 : 0.2));
      r.flowm3s = 100.0;
      r.flow_mm[0] = r.flowm3s * 0.06 * kStep / r.area_km2;
    }
  }

  // Mean demand M of subbasin i [mm], over a weight sum of 4.
  void Demand(int i, double mean) {
    table_.WeightSum(i) = 4.0;
    table_.Demand(i) = 4.0 * mean;
  }

  SupplyOutcome Run(bool withRecords = true) {
    SupplyArrays a;
    a.withdrawals = &table_;
    a.fromReservoirs = &reservoirs_;
    a.fromRivers = &rivers_;
    a.targets = &targets_;
    a.records = withRecords ? &records_ : nullptr;
    a.stepMinutes = kStep;
    return LimitSurfaceWaterSupply(a);
  }

  // The discharge of a depth over a share of the model area [m3/s].
  static double Discharge(double share, double depth) { return kArea * share * depth / (0.06 * kStep); }

  WithdrawalTable table_;
  RoutingTargets targets_;
  RiverExchangeRecords records_;
  std::vector<double> reservoirs_ = {0.0, 0.0, 0.0, 0.0};
  std::vector<double> rivers_ = {0.0, 50.0, 50.0, 50.0};
};

TEST_F(ChainOfThree, WithoutReservoirWaterTheRiverSuppliesTheWholeDemand) {
  Demand(1, 4.0);
  const SupplyOutcome out = Run();
  EXPECT_EQ(reservoirs_[1], 0.0);           // g = 0
  EXPECT_DOUBLE_EQ(out.fromRiver[1], 4.0);  // F = M
  EXPECT_EQ(rivers_[1], 1.0);               // ratio 1
  EXPECT_TRUE(out.shortage);                // the demand exceeds the reservoir water
  EXPECT_DOUBLE_EQ(out.factor[1], 1.0);     // the river covers it: amounts stay
}

TEST_F(ChainOfThree, ReservoirWaterCoveringTheDemandTakesNothingFromTheRiver) {
  Demand(1, 4.0);
  reservoirs_[1] = 9.0;
  const SupplyOutcome out = Run();
  EXPECT_DOUBLE_EQ(reservoirs_[1], 4.0);  // g = M
  EXPECT_EQ(out.fromRiver[1], 0.0);
  EXPECT_EQ(rivers_[1], 1.0);
  EXPECT_EQ(rivers_[2], 1.0);
  EXPECT_EQ(records_[2].flowm3s, 100.0);
  EXPECT_FALSE(out.shortage);
}

TEST_F(ChainOfThree, ADemandDifferenceOfAtMost1e8CountsAsSupplied) {
  Demand(1, 4.0 + 5e-9);
  reservoirs_[1] = 4.0;
  rivers_[1] = 0.0;
  const SupplyOutcome out = Run();
  EXPECT_EQ(rivers_[1], 1.0);
  EXPECT_TRUE(out.shortage);  // the reservoirs cover less than M
  EXPECT_NEAR(out.factor[1], 1.0, 1e-8);
}

// F of subbasin 1 over its share a_w lowers the water available below it by
// a_w F / a_d and every record's flow by A a_w F / (0.06 dt), once.
TEST_F(ChainOfThree, AnUpstreamWithdrawalLowersWhatIsAvailableDownstreamOnce) {
  Demand(1, 6.0);
  rivers_ = {0.0, 50.0, 20.0, 20.0};
  Run();
  const double q = Discharge(0.2, 6.0);
  EXPECT_NEAR(records_[1].flowm3s, 100.0 - q, kFlowTolerance);
  EXPECT_NEAR(records_[2].flowm3s, 100.0 - q, kFlowTolerance);
  EXPECT_NEAR(records_[3].flowm3s, 100.0 - q, kFlowTolerance);
  EXPECT_NEAR(records_[3].flow_mm[0], (100.0 - q) * 0.06 * kStep / records_[3].area_km2, kFlowTolerance);
  // No demand below: the ratio is 1; what is left shows in the pass of a demand there.
  EXPECT_EQ(rivers_[2], 1.0);

  rivers_ = {0.0, 50.0, 20.0, 20.0};
  Demand(2, 30.0);  // takes all that is left: 20 - 0.2 * 6 / 0.3 = 16 mm
  const SupplyOutcome out = Run();
  EXPECT_DOUBLE_EQ(out.fromRiver[2], 20.0 - 0.2 * 6.0 / 0.3);
  EXPECT_DOUBLE_EQ(rivers_[2], out.fromRiver[2] / 30.0);
  EXPECT_TRUE(out.shortage);
  EXPECT_DOUBLE_EQ(out.factor[2], rivers_[2]);  // without reservoir water f = I
}

TEST_F(ChainOfThree, WithoutRecordsOnlyTheAvailabilityIsLowered) {
  Demand(1, 6.0);
  rivers_ = {0.0, 50.0, 20.0, 20.0};
  Demand(3, 100.0);
  const SupplyOutcome out = Run(false);
  EXPECT_DOUBLE_EQ(out.fromRiver[3], 20.0 - 0.2 * 6.0 / 0.5);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(records_[i].flowm3s, 100.0) << i;
}

TEST_F(ChainOfThree, AFlowLoweredBelowZeroBecomesZero) {
  Demand(1, 40.0);  // 0.2 * 100 km2 * 40 mm per hour: 222 m3/s
  Run();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(records_[i].flowm3s, 0.0) << i;
    EXPECT_EQ(records_[i].flow_mm[0], 0.0) << i;
  }
}

TEST_F(ChainOfThree, ARecordWithoutChannelKeepsItsFlowAndTheWalkGoesOn) {
  records_[2].channel_index = 0;
  Demand(1, 6.0);
  Run();
  EXPECT_EQ(records_[2].flowm3s, 100.0);
  EXPECT_NEAR(records_[3].flowm3s, 100.0 - Discharge(0.2, 6.0), kFlowTolerance);
}

TEST_F(ChainOfThree, ASubbasinWithoutAreaShareHasNoDemandAndNoAvailability) {
  table_.AreaShare(2) = 0.0;
  Demand(2, 5.0);
  Demand(1, 6.0);
  const SupplyOutcome out = Run();
  EXPECT_EQ(out.fromRiver[2], 0.0);
  EXPECT_NEAR(records_[3].flowm3s, 100.0 - Discharge(0.2, 6.0), kFlowTolerance);
  EXPECT_EQ(rivers_[2], 1.0);  // nothing to supply
}

// The covered share of the mean demand (a factor that added the reservoir
// water in mm to the ratio gives 0.5238, 0.944 and 1.0 in the first three
// rows, more than reservoirs and river give).
TEST_F(ChainOfThree, TheShortageFactorIsTheCoveredShareOfTheDemand) {
  struct Case {
    double R;  // reservoir water [mm]
    double I;  // river water as a share of M - g
    double expected;
  };
  const Case cases[] = {{20.0, 1.0, 1.0}, {4.0, 0.5, 0.7}, {5.0, 0.0, 0.5}, {0.0, 0.3, 0.3}, {0.0, 0.0, 0.0}};
  for (const Case& c : cases) {
    reservoirs_ = {0.0, c.R, 0.0, 0.0};
    const double g = std::min(10.0, c.R);
    rivers_ = {0.0, c.I * (10.0 - g), 50.0, 50.0};
    Demand(1, 10.0);
    Demand(3, 50.0);  // another subbasin's shortage starts the pass
    const SupplyOutcome out = Run(false);
    EXPECT_TRUE(out.shortage);
    EXPECT_NEAR(out.factor[1], c.expected, 1e-12) << "R " << c.R << " I " << c.I;
    // What the cells receive is what reservoirs and river give.
    EXPECT_NEAR(out.factor[1] * 10.0, reservoirs_[1] + out.fromRiver[1], 1e-12) << "R " << c.R;
  }
}

TEST(IrrigationSupplyOrder, TakesTributariesFirstThenTheOthersEachOnce) {
  RoutingTargets targets(5);
  targets.tributaries = {0, 4, 2, 4, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(RiverPassOrder(targets, 5), (std::vector<int>{4, 2, 1, 3, 5}));
}

}  // namespace
}  // namespace tavrin::irrigation
