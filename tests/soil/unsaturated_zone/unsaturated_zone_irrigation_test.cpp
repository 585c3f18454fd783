#include <gtest/gtest.h>

#include <string>

#include "soil/column/external_groundwater_table.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "support/text_count.h"
#include "unsaturated_zone_fixture.h"

// The soil's side of irrigation: the drainable water of the saturated
// layers (Max_Pumping), the irrigation amounts left to irrigation, and the
// groundwater irrigation withdrawn from the layers, its shortfall logged.

namespace tavrin {
namespace {

constexpr ModelDate kDate{24, 10, 6, 2020};

class UnsatzonIrrigationTest : public test::UnsaturatedZoneFixture {
 protected:
  void SetUp() override {
    SetUpSoilBasin(2, 3, {1, 1});
    (*Named("zonegrid_soilmodel"))[2][3] = kNodata;  // off the soil's domain
    codes_ = &Grid("irrigation_codes", 1.0);
    table_.assign(2, IrrigationRule{});
    table_[0].code = 1;
    table_[1].method = irrigation_method::kSuctionDemand;
    table_[1].origin = 1;
    table_[1].psi_dry = 3.0;
    table_[1].psi_wet = 0.5;
  }

  // 1000 sum of d_l (theta_s - theta(3.45 m)) over the layers k..n-1.
  double Drainable(int k) const {
    const SoilTableEntry& soil = soils_[1];
    double sum = 0.0;
    for (int l = k; l <= soil.LayerCount - 1; ++l) sum += 1000.0 * 0.2 * (0.45 - soil.GetTheta(l, 3.45));
    return sum;
  }

  Matrix* codes_ = nullptr;
  IrrigationTable table_;
};

TEST_F(UnsatzonIrrigationTest, MaxPumpingHoldsTheDrainableWaterOfTheSaturatedLayers) {
  auto uz = Build(&table_);
  Matrix& level = *Named("groundwater_level");
  level[1][1] = 4.0;
  level[1][2] = 9.0;
  level[1][3] = 10.0;  // the table in the last layer: nothing to drain
  level[2][1] = 1.0;
  uz->ComputeDrainablePoreVolume();
  const Matrix& pumping = *Named("Max_Pumping");
  EXPECT_NEAR(pumping[1][1], Drainable(4), 1e-9);
  EXPECT_NEAR(pumping[1][2], Drainable(9), 1e-9);
  EXPECT_EQ(pumping[1][3], 0.0);
  EXPECT_NEAR(pumping[2][1], Drainable(1), 1e-9);
  EXPECT_GT(Drainable(4), 0.0);
  EXPECT_DOUBLE_EQ(pumping[1][1], soil_column::DrainablePoreVolume(soils_[1], 4.0, 10));
  EXPECT_EQ(pumping[2][3], kNodata);
}

// The soil no longer clears the amounts: an ongoing irrigation keeps its
// amount in them from step to step. A cell asking more groundwater than
// its layers give is logged once per step.
TEST_F(UnsatzonIrrigationTest, KeepsTheAmountsAndLogsGroundwaterItCouldNotGive) {
  auto uz = Build(&table_);
  uz->LinkTracerGrids(0, {}, statistics_, 200);
  Matrix& amounts = *Named("irrigation_amounts");
  amounts[1][1] = 2.0;
  amounts[1][2] = 1e5;  // far beyond the column's water
  (*codes_)[2][1] = 0.0;
  amounts[2][1] = 3.0;  // no rule: not taken from the soil
  uz->ComputeDrainablePoreVolume();
  uz->BeginTimeStep(kDate);
  uz->RunTimeStep(kDate);
  uz->EndTimeStep(kDate);
  EXPECT_EQ(amounts[1][1], 2.0);
  EXPECT_EQ(amounts[1][2], 1e5);
  EXPECT_EQ(test::Count(Log(), "could not give their groundwater irrigation"), 1) << Log();
  EXPECT_NE(Log().find(": 1 cells could not give"), std::string::npos) << Log();
}

}  // namespace
}  // namespace tavrin
