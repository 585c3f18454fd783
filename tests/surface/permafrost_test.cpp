#include "surface/permafrost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::snow {
namespace {

// ThawCoeffPermaFrost 0.05 and 100 snow-free days: 0.05 sqrt(100) = 0.5 m,
// on daily and hourly steps.
TEST(PermafrostTest, ThawDepthAfterSnowFreeDays) {
  const PermafrostParameters p{5.0, 10.0};
  for (const double stepsPerDay : {1.0, 24.0}) {
    PermafrostCell cell;
    double depth = 0.0;
    for (int k = 0; k < static_cast<int>(100 * stepsPerDay); ++k) depth = AdvancePermafrost(p, 0.05, 3.0, stepsPerDay, cell);
    EXPECT_NEAR(depth, 0.5, 1e-9) << stepsPerDay;
    EXPECT_NEAR(cell.thawDepth, 0.5, 1e-9);
    EXPECT_NEAR(cell.snowFreeDays, 100.0, 1e-9);
    EXPECT_EQ(cell.snowCoverDays, 0.0);
  }
}

// After Min_Snow_Age_Refreeze (5) days of a pack above Max_SWE_SnowFree
// (10 mm) the ground has frozen: depth and snow-free days 0. Fewer days
// keep the depth; a pack of exactly 10 mm counts as snow-free.
TEST(PermafrostTest, SnowCoverDaysRefreezeTheGround) {
  struct Case {
    double stepsPerDay;
    int coverSteps;
    double pack;
    double depth;
  };
  const Case cases[] = {
      {1.0, 4, 12.0, 0.5}, {1.0, 5, 12.0, 0.0}, {1.0, 9, 12.0, 0.0},      {24.0, 119, 12.0, 0.5},
      {24.0, 120, 12.0, 0.0}, {1.0, 5, 10.0, 0.05 * std::sqrt(105.0)},
  };
  const PermafrostParameters p{5.0, 10.0};
  for (const Case& c : cases) {
    PermafrostCell cell;
    for (int k = 0; k < static_cast<int>(100 * c.stepsPerDay); ++k) AdvancePermafrost(p, 0.05, 0.0, c.stepsPerDay, cell);
    double depth = -1.0;
    for (int k = 0; k < c.coverSteps; ++k) depth = AdvancePermafrost(p, 0.05, c.pack, c.stepsPerDay, cell);
    EXPECT_NEAR(depth, c.depth, 1e-9) << c.stepsPerDay << " " << c.coverSteps << " " << c.pack;
    EXPECT_NEAR(cell.thawDepth, c.depth, 1e-9);
    if (c.depth == 0.0) {
      EXPECT_EQ(cell.snowFreeDays, 0.0);
    }
  }
}

}  // namespace
}  // namespace tavrin::snow
