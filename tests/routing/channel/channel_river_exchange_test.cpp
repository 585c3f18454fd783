#include <gtest/gtest.h>

#include <vector>

#include "framework/module_exchange.h"
#include "routing/channel/channel_fixture.h"

namespace tavrin {
namespace {

using test::ChainOfTwo;

// Discharge [m3/s] of a depth [mm per hour] over an area [km2]: 1 mm over
// 1 km2 is 1000 m3 (the model's factor 16.6666667 is 1000/60 to 2e-9).
double Discharge(double depth, double areaKm2) { return depth * areaKm2 * 1000.0 / 3600.0; }

// The mean velocity of the table row of a depth: the last row whose depth
// lies below it (row 1 below the table, the last row above it).
double SpeedOfRow(const routing::WaterlevelDischargeTable& table, double depth) {
  int row = 1;
  while (row < table.rows && table.qMm[row + 1] < depth) ++row;
  return table.v[row];
}

const std::vector<double> kRunoff = {0.0, 0.4, 1.2, 0.8, 2.0, 3.0, 1.6};  // subbasins 1..6 [mm per step]

TEST(RiverExchangeRecords, HoldTheFlowOfEverySubbasinAChannelCarries) {
  ChainOfTwo chain;
  RiverExchangeRecords records(ChainOfTwo::kSubbasins);
  chain.LinkRecords(&records);
  chain.Step(kRunoff, 1);

  // Subbasin 6, the upstream channel's tributary, over its own 18 km2.
  EXPECT_EQ(records[6].channel_index, 1);
  EXPECT_DOUBLE_EQ(records[6].area_km2, 18.0);
  EXPECT_DOUBLE_EQ(records[6].flow_mm[0], 1.6);
  EXPECT_NEAR(records[6].flowm3s, Discharge(1.6, 18.0), 1e-8 * records[6].flowm3s);
  EXPECT_DOUBLE_EQ(records[6].speed, SpeedOfRow(chain.upstream->Table(1), 1.6));
  // Subbasin 2 carries the routed outflow of 2 and 6 over their 30 km2.
  EXPECT_EQ(records[2].channel_index, 2);
  EXPECT_DOUBLE_EQ(records[2].area_km2, 30.0);
  EXPECT_NEAR(records[2].flowm3s, Discharge(1.2, 12.0) + Discharge(1.6, 18.0), 1e-8 * records[2].flowm3s);
  EXPECT_NEAR(records[2].flow_mm[0], (1.2 * 12.0 + 1.6 * 18.0) / 30.0, 1e-9);
  // The group and its members, each over its own area.
  const double areas[] = {0, 0, 0, 6.0, 9.0, 9.0};
  for (int i = 3; i <= 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].channel_index, 2);
    EXPECT_DOUBLE_EQ(records[i].area_km2, areas[i]);
    EXPECT_DOUBLE_EQ(records[i].flow_mm[0], kRunoff[i]);
    EXPECT_NEAR(records[i].flowm3s, Discharge(kRunoff[i], areas[i]), 1e-8 * records[i].flowm3s);
    EXPECT_DOUBLE_EQ(records[i].speed, SpeedOfRow(chain.downstream->Table(2), kRunoff[i]));
    EXPECT_EQ(records[i].infiltration_m3s, 0.0);
  }
  // The outlet of the network is no entry of any channel.
  EXPECT_EQ(records[1].channel_index, 0);
  EXPECT_EQ(records[1].flowm3s, 0.0);
  EXPECT_EQ(records[1].flow_mm[0], 0.0);
  // Every subbasin's water reaches the outlet within the step.
  const double volume = (0.4 * 6.0 + 1.2 * 12.0 + 0.8 * 6.0 + 2.0 * 9.0 + 3.0 * 9.0 + 1.6 * 18.0) * 1000.0;
  EXPECT_NEAR(chain.OutletVolume(), volume, 1e-6);
}

TEST(RiverExchangeRecords, WaterTheSoilTookLeavesTheRiver) {
  ChainOfTwo dry;
  dry.Step(kRunoff, 1);
  const double without = dry.OutletVolume();

  ChainOfTwo chain;
  RiverExchangeRecords records(ChainOfTwo::kSubbasins);
  chain.LinkRecords(&records);
  const double taken[] = {0, 0, 0.9, 0.3, 0.7, 1.1, 0.4};  // [m3/s], each below its river's discharge
  double soil = 0.0;
  for (int i = 2; i <= 6; ++i) {
    records[i].infiltration_m3s = taken[i];
    soil += taken[i] * 3600.0;
  }
  chain.Step(kRunoff, 1);
  EXPECT_NEAR(without - chain.OutletVolume(), soil, 1e-6 * soil);
  for (int i = 2; i <= 6; ++i) EXPECT_EQ(records[i].infiltration_m3s, 0.0) << i;  // refreshed
  EXPECT_EQ(chain.downstream->UnmetWithdrawal(4), 0.0);
}

TEST(RiverExchangeRecords, InfiltrationBeyondTheRiverIsTakenLater) {
  // Subbasin 4 carries 2 mm over 9 km2 (5 m3/s); the soil takes 8 m3/s.
  ChainOfTwo dry;
  dry.Step(kRunoff, 1);
  const double firstWithout = dry.OutletVolume();
  dry.Step(kRunoff, 1);
  const double secondWithout = dry.OutletVolume();

  ChainOfTwo chain;
  RiverExchangeRecords records(ChainOfTwo::kSubbasins);
  chain.LinkRecords(&records);
  records[4].infiltration_m3s = 8.0;
  chain.Step(kRunoff, 1);
  // The river gave what it had, not more, and owes the rest.
  EXPECT_NEAR(firstWithout - chain.OutletVolume(), Discharge(2.0, 9.0) * 3600.0, 1e-6);
  EXPECT_NEAR(chain.downstream->UnmetWithdrawal(4), 3.2 - 2.0, 1e-12);
  for (int s = 1; s <= 2; ++s) EXPECT_GE(chain.flows.runoffSub[0][s][1], 0.0);
  chain.Step(kRunoff, 1);
  EXPECT_NEAR(secondWithout - chain.OutletVolume(), (8.0 - 5.0) * 3600.0, 1e-6);
  EXPECT_EQ(chain.downstream->UnmetWithdrawal(4), 0.0);
}

TEST(RiverExchangeRecords, UndatedStepsTakeNoInfiltration) {
  ChainOfTwo dry;
  dry.Step(kRunoff, 0);
  ChainOfTwo chain;
  RiverExchangeRecords records(ChainOfTwo::kSubbasins);
  chain.LinkRecords(&records);
  records[3].infiltration_m3s = 1.0;
  chain.Step(kRunoff, 0);
  EXPECT_DOUBLE_EQ(chain.OutletVolume(), dry.OutletVolume());
}

TEST(RiverExchangeRecords, NullRecordsAreLeftAlone) {
  ChainOfTwo dry;
  dry.Step(kRunoff, 1);
  ChainOfTwo chain;
  chain.LinkRecords(nullptr);
  chain.Step(kRunoff, 1);
  EXPECT_DOUBLE_EQ(chain.OutletVolume(), dry.OutletVolume());
}

TEST(GroupedEntries, WithoutFlowCarryNoWaterAndNoSubstance) {
  ChainOfTwo chain(1);
  std::vector<double> runoff = kRunoff;
  runoff[3] = runoff[4] = runoff[5] = 0.0;
  for (int i = 1; i <= 6; ++i) chain.flows.runoff[1][i] = 5.0;
  chain.Step(runoff, 1);
  for (int s = 1; s <= 2; ++s) {
    EXPECT_EQ(chain.flows.runoffSub[0][s][3], 0.0);
    EXPECT_EQ(chain.flows.runoffSub[1][s][3], 0.0);
    EXPECT_NEAR(chain.flows.runoffSub[1][s][1], 5.0, 1e-12);
  }
  EXPECT_NEAR(chain.flows.runoff[1][1], 5.0, 1e-12);
}

}  // namespace
}  // namespace tavrin
