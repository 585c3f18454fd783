#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/memory_handling.h"
#include "tables/dynamic_phenology.h"

namespace tavrin {
namespace {

TEST(ForcingUnits, SigmoidIsHalfItsMaximumAtTheInflectionAndZeroAtTheBase) {
  // 28.4 / (1 + e^0) at T = Tb + 18.4.
  EXPECT_DOUBLE_EQ(SigmoidForcingUnit(23.4, 5.0), 14.2);
  EXPECT_DOUBLE_EQ(SigmoidForcingUnit(5.0, 5.0), 0.0);
  EXPECT_DOUBLE_EQ(SigmoidForcingUnit(-3.0, 5.0), 0.0);
  EXPECT_NEAR(SigmoidForcingUnit(6.0, 5.0), 28.4 / (1.0 + std::exp(0.185 * 17.4)), 1e-12);
}

TEST(ForcingUnits, ChillingTriangleOfTheReaderDefaults) {
  const struct {
    double t, expected;
  } cases[] = {{3.0, 1.0}, {7.5, 0.5}, {-3.4, 0.0}, {12.0, 0.0}, {-0.2, 0.5}, {20.0, 0.0}, {-10.0, 0.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ChillingUnit(c.t, -3.4, 3.0, 12.0), c.expected) << c.t;
}

TEST(ForcingUnits, StressStaysWithinZeroAndOne) {
  const struct {
    double g, hReduDry, expected;
  } cases[] = {
      {100.0, 50.0, 0.5},   // (100 - 50) / (150 - 50)
      {40.0, 50.0, 0.0},    // below the threshold
      {300.0, 50.0, 1.0},   // beyond 150
      {150.0, 150.0, 1.0},  // no division by zero at 150
      {200.0, 160.0, 1.0}, {100.0, 150.0, 0.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ForcingStress(c.g, c.hReduDry), c.expected) << c.g << " " << c.hReduDry;
  EXPECT_DOUBLE_EQ(ForcingStress(std::nan(""), 50.0), 0.0);
}

// Two cells of one row: cell 1 with the entry, cell 2 without land use.
class PhenologyStep : public ::testing::Test {
 protected:
  static constexpr double kNodata = -9999.0;

  PhenologyStep() {
    for (Matrix* m : {&zone_, &landuse_, &forcing_, &start_, &chilling_, &fStar_, &average_, &leafFall_, &moving_})
      *m = memory_.matrix(1, 1, 1, 2);
    zone_[1][1] = zone_[1][2] = 1;
    landuse_[1][1] = 1;
    landuse_[1][2] = kNodata;
    table_.resize(2);
    table_[0].code = 1;
    layers_ = {&landuse_, &landuse_};
    grids_.forcingSum = {nullptr, &forcing_};
    grids_.phenoStart = {nullptr, &start_};
    grids_.chillingSum = {nullptr, &chilling_};
    grids_.fStar = {nullptr, &fStar_};
    grids_.temperatureAvg = &average_;
    grids_.leafFallStart = &leafFall_;
    grids_.movingAverage = &moving_;
    movingStack_ = memory_.d3_matrix(1, 1, 1, 2, 8);
    grids_.movingAverageStack = &movingStack_;
    start_[1][1] = start_[1][2] = -1;
  }

  void UseStartTimes(const std::vector<double>& levels) {
    startTimes_ = memory_.d3_matrix(1, 1, 1, 2, static_cast<int>(levels.size()));
    for (std::size_t k = 0; k < levels.size(); ++k) startTimes_[1][1][k] = startTimes_[1][2][k] = levels[k];
    grids_.startTimes = {nullptr, &startTimes_};
  }

  void Step(int day, double temperature) {
    average_[1][1] = average_[1][2] = temperature;
    const PhenologyDomain domain{&table_, &layers_, 1, 1, kNodata, &zone_, &spans_, meanTheta_};
    DynamicPhenologyStep(domain, grids_, day);
  }

  memory_handling memory_;
  Matrix zone_, landuse_, forcing_, start_, chilling_, fStar_, average_, leafFall_, moving_;
  Matrix3D movingStack_, startTimes_;
  const Matrix* meanTheta_ = nullptr;
  LanduseTable table_;
  std::vector<Matrix*> layers_;
  std::vector<RowSpan> spans_{{0, -1}, {1, 2}};
  PhenologyGrids grids_;
};

TEST_F(PhenologyStep, FirstSeasonStartsWhenTheSumExceedsFStar) {
  LanduseTableEntry& e = table_[1];
  e.method = LanduseMethod::kDynamicPhenology1;
  e.DP1_T_Bf = 5.0;
  e.DP1_t1_dorm = 10;
  e.FStar = 28.4;  // two days of 14.2
  e.JDReset_TStart = 300;
  Step(9, 23.4);  // before the first day of forcing
  EXPECT_DOUBLE_EQ(forcing_[1][1], 0.0);
  Step(10, 23.4);
  Step(11, 23.4);
  EXPECT_DOUBLE_EQ(forcing_[1][1], 28.4);
  EXPECT_LT(start_[1][1], 0) << "a sum equal to F* does not start the season";
  Step(12, 23.4);
  EXPECT_DOUBLE_EQ(start_[1][1], 12.0);
  Step(13, 23.4);  // no more forcing once started
  EXPECT_DOUBLE_EQ(forcing_[1][1], 3 * 14.2);
  Step(300, 23.4);  // the reset day
  EXPECT_DOUBLE_EQ(forcing_[1][1], 0.0);
  EXPECT_DOUBLE_EQ(start_[1][1], -1.0);
  // The cell without land use kept its state.
  EXPECT_DOUBLE_EQ(forcing_[1][2], 0.0);
  EXPECT_DOUBLE_EQ(start_[1][2], -1.0);
}

TEST_F(PhenologyStep, SoilMoistureStressWeightsTheForcingUnit) {
  LanduseTableEntry& e = table_[1];
  e.method = LanduseMethod::kDynamicPhenology1;
  e.DP1_T_Bf = 5.0;
  e.FStar = 1000;
  e.StressFactorDynPhen = 0.5;
  e.HReduDry = 50;
  Step(1, 23.4);  // no MeanThetaInRootZone: the unit as it is
  EXPECT_DOUBLE_EQ(forcing_[1][1], 14.2);
  Matrix theta = memory_.matrix(1, 1, 1, 2);
  theta[1][1] = 100;  // stress 0.5: 1.25 times the unit
  meanTheta_ = &theta;
  Step(2, 23.4);
  EXPECT_DOUBLE_EQ(forcing_[1][1], 14.2 + 1.25 * 14.2);
  theta[1][1] = 150;  // with HReduDry 150 the factor stays 1 at most, no division by zero
  e.HReduDry = 150;
  Step(3, 23.4);
  EXPECT_DOUBLE_EQ(forcing_[1][1], 14.2 + 1.25 * 14.2 + 1.5 * 14.2);
}

TEST_F(PhenologyStep, ChillingSetsTheForcingThresholdOfDynamicPhenology2) {
  LanduseTableEntry& e = table_[1];
  e.method = LanduseMethod::kDynamicPhenology2;
  e.DP2_t0_dorm = 300;
  e.DP2_t1_dorm = 60;
  e.DP2_T_Bc = 3.0;
  e.DP2_Offset_1 = -3.4;
  e.DP2_Offset_2 = 12.0;
  e.DP2_T_Bf = 0.0;
  e.DP2_Par_a = 2.0;
  e.DP2_Par_b = 0.1;
  e.DP1StartActive = 1;
  e.DP1_t1_dorm = 400;  // the first season adds no forcing here
  fStar_[1][1] = 1e9;
  Step(299, 3.0);  // t0 - 1: the chilling sum is cleared
  EXPECT_DOUBLE_EQ(chilling_[1][1], 0.0);
  EXPECT_EQ(e.DP1StartActive, 1);
  Step(300, 3.0);  // t0 ends the first-season algorithm of the type
  EXPECT_EQ(e.DP1StartActive, 0);
  EXPECT_DOUBLE_EQ(chilling_[1][1], 1.0);
  Step(301, 7.5);
  Step(10, -3.4);
  EXPECT_DOUBLE_EQ(chilling_[1][1], 1.5);
  Step(59, 12.0);  // t1 - 1: F* = a exp(b * chilling)
  EXPECT_DOUBLE_EQ(fStar_[1][1], 2.0 * std::exp(0.1 * 1.5));
  Step(60, 18.4);  // unit 14.2 > F*
  EXPECT_DOUBLE_EQ(start_[1][1], 60.0);
}

TEST_F(PhenologyStep, DynamicPhenology4EndsTheSeasonOnTheFifthColdDay) {
  LanduseTableEntry& e = table_[1];
  e.method = LanduseMethod::kDynamicPhenology4;
  e.FixpointCount = 3;
  e.JulDays = {0, 100, 360, 366};
  e.DP4_t0_dorm = 400;  // no chilling in this year
  e.DP4_t1_dorm = 1;
  e.DP4_t_xs1 = 250;
  e.DP4_T_xylstop = 5.0;
  e.DP4_SPSLF = 2;
  UseStartTimes({0, 100, 300, 330});
  start_[1][1] = 120;  // the season is running
  const struct {
    int day;
    double movingMean;
  } days[] = {{249, 1.0}, {250, 1.0}, {251, 1.0}, {252, 9.0}, {253, 1.0}, {254, 1.0}, {255, 1.0}, {256, 1.0}};
  for (const auto& d : days) {
    moving_[1][1] = d.movingMean;
    Step(d.day, 10.0);
  }
  EXPECT_DOUBLE_EQ(movingStack_[1][1][0], 4.0);
  EXPECT_DOUBLE_EQ(leafFall_[1][1], 0.0) << "the warm day 252 set the count back";
  moving_[1][1] = 1.0;
  Step(257, 10.0);
  EXPECT_DOUBLE_EQ(leafFall_[1][1], 257.0);
  // Fixpoint 2 moves to the day, fixpoint 3 keeps its distance to it.
  EXPECT_DOUBLE_EQ(startTimes_[1][1][2], 257.0);
  EXPECT_DOUBLE_EQ(startTimes_[1][1][3], 330.0 + 257.0 - 300.0);
  EXPECT_DOUBLE_EQ(startTimes_[1][1][1], 100.0);
  // The cell without land use is untouched.
  EXPECT_DOUBLE_EQ(startTimes_[1][2][2], 300.0);
  EXPECT_DOUBLE_EQ(leafFall_[1][2], 0.0);
}

TEST_F(PhenologyStep, DynamicPhenology4StartMovesTheCellFixpoints) {
  LanduseTableEntry& e = table_[1];
  e.method = LanduseMethod::kDynamicPhenology4;
  e.FixpointCount = 3;
  e.JulDays = {0, 1, -1, 30};
  e.DP4_t0_dorm = 300;
  e.DP4_t1_dorm = 50;
  e.DP4_T0 = 0.0;
  e.DP4_T1 = 5.0;
  e.DP4_t_xs1 = 400;
  e.DP4_Par_a = 20.0;  // no chilling days: F* = a
  UseStartTimes({0, 1, -1, 30});
  fStar_[1][1] = 20.0;
  Step(50, 15.0);  // linear unit 10
  EXPECT_LT(start_[1][1], 0);
  Step(51, 15.0);  // 20, equal to the threshold: not yet
  EXPECT_LT(start_[1][1], 0);
  Step(52, 5.0);  // T >= Tb counts, with 0 units
  Step(53, 6.0);
  EXPECT_DOUBLE_EQ(start_[1][1], 53.0);
  // Slot 2 (the pending fixpoint) becomes the start day, fixpoint 3 its 30 days later.
  EXPECT_DOUBLE_EQ(startTimes_[1][1][2], 53.0);
  EXPECT_DOUBLE_EQ(startTimes_[1][1][3], 83.0);
}

TEST_F(PhenologyStep, DynamicPhenology3ReachesFixpointsByForcingSums) {
  LanduseTableEntry& e = table_[1];
  e.method = LanduseMethod::kDynamicPhenology3;
  e.FixpointCount = 3;
  e.JulDays = {0, 1, 200, 366};
  e.ForcingThreshold = {-1, -1, 30, -1};
  e.DP1_T_Bf = 5.0;
  UseStartTimes({0, 1, -1, 366});
  Step(100, 20.0);  // 15
  EXPECT_DOUBLE_EQ(startTimes_[1][1][2], -1.0);
  Step(101, 20.0);  // 30: a sum equal to the threshold reaches the fixpoint
  EXPECT_DOUBLE_EQ(startTimes_[1][1][2], 101.0);
  EXPECT_DOUBLE_EQ(startTimes_[1][1][0], 30.0);
  Step(1, 20.0);  // the new year starts over
  EXPECT_DOUBLE_EQ(forcing_[1][1], 0.0);
  EXPECT_DOUBLE_EQ(startTimes_[1][1][2], -1.0);
  EXPECT_DOUBLE_EQ(startTimes_[1][1][1], 1.0);
  EXPECT_DOUBLE_EQ(startTimes_[1][1][0], 0.0);
}

}  // namespace
}  // namespace tavrin
