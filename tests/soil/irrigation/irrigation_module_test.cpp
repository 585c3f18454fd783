#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/model_error.h"
#include "soil/irrigation/irrigation.h"
#include "surface/surface_module_fixture.h"

namespace tavrin::test {
namespace {

// Two subbasins of three cells each (row 1 zone 1, row 2 zone 2), rule 1
// soil moisture from groundwater, rule 2 a schedule from surface water
// (24 mm on 1 June), rule 3 soil moisture from surface water.
class IrrigationModule : public SurfaceModuleFixture {
 protected:
  void SetUp() override {
    SetUpBasin(2, 3, {1, 2});
    rules_.assign(4, IrrigationRule{});
    rules_[0].code = 3;
    rules_[1].method = irrigation_method::kSuctionDemand;
    rules_[1].origin = 1;
    rules_[2].method = irrigation_method::kDatedTable;
    rules_[2].origin = 2;
    rules_[2].schedule = {IrrigationEvent{}, {6, 1, 24.0}};
    rules_[3].method = irrigation_method::kSuctionDemand;
    rules_[3].origin = 2;
    precipitation_ = &Grid("precipitation", 0.3);
    codes_ = &Grid("irrigation_codes", 0.0);
    amounts_ = &Grid("irrigation_amounts", 0.0);
    pumping_ = &Grid("Max_Pumping", 100.0);
    theta_ = &Grid("SB_1_grid", 0.20);  // dry: (0.30 - 0.20) 0.5 m = 50 mm
    Grid("SBLOW_grid", 0.22);
    thetaHigh_ = &Grid("SBHIGH_grid", 0.30);
    Grid("ETR2ETP", 1.0);
    Grid("root_depth1", 0.5);
  }

  std::string Section(int writeCode = 1001, bool surfaceLine = true) const {
    std::string text = "[irrigation]\n1 flow control parameter for irrigation\n60 time interval for irrigation\n" +
                       dir_.File("gw.stat") + " " + std::to_string(writeCode) + " groundwater statistics\n";
    if (surfaceLine) text += dir_.File("sw.stat") + " " + std::to_string(writeCode) + " surface-water statistics\n";
    return text;
  }

  std::unique_ptr<irrigationclass> Build(const std::string& text) {
    WriteControlFile(text);
    return std::make_unique<irrigationclass>(&log_, statistics_, 200, settings_, &rules_);
  }

  // Routing's arrays for the two subbasins: 1 drains into 2, the model
  // area 2 km2 shared equally.
  void HandOverRouting(irrigationclass& module, int tracers = 0) {
    rivers_ = std::make_unique<IrrigationAvailability>(tracers, 2);
    reservoirs_ = std::make_unique<IrrigationAvailability>(0, 2);
    targets_ = RoutingTargets(2);
    targets_.tributaries[1] = 1;
    targets_.downstream[1] = 2;
    module.SetMaxIrrigationArrays(rivers_.get(), reservoirs_.get());
    module.SetRoutingTargets(&targets_);
    module.SetAbfrel(&areas_);
    WithdrawalTable& table = *module.GetWithdrawalTable();
    table.AreaShare(0) = 2.0;
  }

  static double Mean(const zonalstatistic* statistic, int zone) {
    ZoneEntry& e = statistic->ZoneEntries()[static_cast<std::size_t>(zone)];
    return WeightedValueSum(e) / WeightedWeightSum(e);
  }

  static constexpr ModelDate kJune1{12, 1, 6, 2019};
  IrrigationTable rules_;
  Matrix* precipitation_ = nullptr;
  Matrix* codes_ = nullptr;
  Matrix* amounts_ = nullptr;
  Matrix* pumping_ = nullptr;
  Matrix* theta_ = nullptr;
  Matrix* thetaHigh_ = nullptr;
  std::unique_ptr<IrrigationAvailability> rivers_;
  std::unique_ptr<IrrigationAvailability> reservoirs_;
  RoutingTargets targets_;
  AreaFractions areas_{2};
};

constexpr double kHourlyDeficit = 50.0 / 24.0;  // [mm per hour]

TEST_F(IrrigationModule, AddsTheAmountsToThePrecipitationAndCountsCellsWithoutRule) {
  (*codes_)[1][1] = 1.0;
  (*codes_)[1][2] = 0.0;  // no rule
  (*codes_)[1][3] = 1.0;
  (*pumping_)[1][3] = 0.5;  // little drainable water: the amount is limited to it
  (*codes_)[2][1] = 7.0;    // beyond the table: no rule
  auto module = Build(Section());
  module->RunTimeStep(kJune1);
  EXPECT_NEAR((*amounts_)[1][1], kHourlyDeficit, 1e-12);
  EXPECT_EQ((*amounts_)[1][2], 0.0);
  EXPECT_EQ((*amounts_)[1][3], 0.5);
  EXPECT_NEAR((*precipitation_)[1][1], 0.3 + kHourlyDeficit, 1e-12);
  EXPECT_EQ((*precipitation_)[1][2], 0.3);
  EXPECT_EQ((*precipitation_)[2][1], 0.3);
  // Cells without rule count with weight 1 and lower the mean.
  EXPECT_NEAR(Mean(module->GroundwaterStatistic(), 1), (kHourlyDeficit + 0.5) / 3.0, 1e-12);
  EXPECT_EQ(Mean(module->SurfaceWaterStatistic(), 1), 0.0);
  EXPECT_EQ(Mean(module->GroundwaterStatistic(), 2), 0.0);
}

// The amount is the state of an ongoing irrigation: it goes on unchanged
// until the root zone reaches its target.
TEST_F(IrrigationModule, AnHourlyIrrigationGoesOnAcrossStepsUntilTheTarget) {
  (*codes_)[1][1] = 1.0;
  auto module = Build(Section());
  ModelDate date = kJune1;
  module->RunTimeStep(date);
  (*theta_)[1][1] = 0.25;  // wetter, still below the target
  for (int step = 1; step <= 3; ++step) {
    date.hour = 12 + step;
    (*precipitation_)[1][1] = 0.0;
    module->RunTimeStep(date);
    EXPECT_NEAR((*amounts_)[1][1], kHourlyDeficit, 1e-12) << step;
    EXPECT_NEAR((*precipitation_)[1][1], kHourlyDeficit, 1e-12) << step;
  }
  (*theta_)[1][1] = 0.30;
  module->RunTimeStep(ModelDate{16, 1, 6, 2019});
  EXPECT_EQ((*amounts_)[1][1], 0.0);
}

TEST_F(IrrigationModule, WithTheSpinUpSwitchOnThePrecipitationStays) {
  (*codes_)[1][1] = 1.0;
  settings_.spinUp = 1;
  auto module = Build(Section());
  module->RunTimeStep(kJune1);
  EXPECT_EQ((*precipitation_)[1][1], 0.3);
  EXPECT_EQ((*amounts_)[1][1], 0.0);
  EXPECT_EQ(module->GetWithdrawalTable(), nullptr);  // routing takes no demand
  module->LinkUnsatzonTracerStores();                // does nothing, finds no grid
  module->ReleaseMemory();
}

TEST_F(IrrigationModule, WithoutRoutingArraysTheRunEndsWith60) {
  auto module = Build(Section());
  IrrigationAvailability some(0, 2);
  RoutingTargets targets(2);
  AreaFractions areas(2);
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  const Case cases[] = {
      {[&] { module->SetMaxIrrigationArrays(nullptr, &some); }, "\n(Adress of array maxirrig[] is NULL\n"},
      {[&] { module->SetMaxIrrigationArrays(&some, nullptr); },
       "\n(Adress of array maxirrigFromReservoirs[] is NULL\n"},
      {[&] { module->SetRoutingTargets(nullptr); }, "modelled! \n(Adress of array routing-target is NULL)\n"},
      {[&] { module->SetAbfrel(nullptr); }, "modelled! \n(Adress of array abfrel is NULL)\n"},
  };
  for (const Case& c : cases) {
    const std::size_t before = Log().size();
    try {
      c.call();
      ADD_FAILURE() << c.message;
    } catch (const ModelError& e) {
      EXPECT_EQ(e.code, 60) << c.message;
    }
    const std::string entry = Log().substr(before);
    EXPECT_NE(entry.find("if irrigation is modelled, also routing has to be modelled!"), std::string::npos) << entry;
    EXPECT_NE(entry.find(c.message), std::string::npos) << entry;
  }
  module->SetMaxIrrigationArrays(&some, &some);
  module->SetRoutingTargets(&targets);
  module->SetAbfrel(&areas);
}

TEST_F(IrrigationModule, ASwitchedOffModuleTakesNothingAndHandsOutNothing) {
  auto module = Build("[irrigation]\n0 flow control parameter for irrigation\n60 time interval for irrigation\n");
  EXPECT_EQ(module->GetWithdrawalTable(), nullptr);
  module->SetMaxIrrigationArrays(nullptr, nullptr);  // no routing needed
  module->SetAbfrel(nullptr);
  module->RunTimeStep(kJune1);
  EXPECT_EQ((*precipitation_)[1][1], 0.3);
}

TEST_F(IrrigationModule, AMissingGridEndsWith33AndAMissingStatisticsLineWith17) {
  try {
    Build(Section(1001, false));
    ADD_FAILURE();
  } catch (const ModelError& e) {
    EXPECT_EQ(e.code, 17);
  }
  for (int i = 1; i <= GridRegistry::kLastRecord; ++i) {
    if (registry_[i].internalName == "ETR2ETP") registry_[i].internalName = "ETR2ETP of nobody";
  }
  try {
    Build(Section());
    ADD_FAILURE();
  } catch (const ModelError& e) {
    EXPECT_EQ(e.code, 33);
  }
}

// Subbasin 1 (upstream) asks 1 mm of surface water in each cell, the
// reservoirs give 0.2 mm and the river 0.5 mm: the cells get 0.7 mm, what
// reservoirs and river give; subbasin 2 below is supplied in full.
class IrrigationSupplyOfTwo : public IrrigationModule {
 protected:
  void SetUp() override {
    IrrigationModule::SetUp();
    for (int j = 1; j <= 3; ++j) (*codes_)[1][j] = 2.0;
    (*codes_)[2][1] = (*codes_)[2][2] = 3.0;
  }
  void Run(irrigationclass& module) {
    HandOverRouting(module);
    rivers_->Water() = {0.0, 0.5, 10.0};
    reservoirs_->Water() = {0.0, 0.2, 0.0};
    module.RunTimeStep(kJune1);
  }
};

TEST_F(IrrigationSupplyOfTwo, TheCellsReceiveWhatReservoirsAndRiverGive) {
  auto module = Build(Section());
  Run(*module);
  for (int j = 1; j <= 3; ++j) {
    EXPECT_NEAR((*amounts_)[1][j], 0.7, 1e-12) << j;
    EXPECT_NEAR((*precipitation_)[1][j], 1.0, 1e-12) << j;
  }
  EXPECT_NEAR((*amounts_)[2][1], kHourlyDeficit, 1e-12);
  const WithdrawalTable& table = *module->GetWithdrawalTable();
  // The mean the cells receive is g plus the river's part, which routing withdraws.
  EXPECT_NEAR(table.Demand(1) / table.WeightSum(1), reservoirs_->Water()[1] + module->LastSupply().fromRiver[1], 1e-12);
  EXPECT_DOUBLE_EQ(reservoirs_->Water()[1], 0.2);
  EXPECT_DOUBLE_EQ(module->LastSupply().fromRiver[1], 0.5);
  EXPECT_DOUBLE_EQ(rivers_->Water()[1], 0.5 / 0.8);
  EXPECT_EQ(rivers_->Water()[2], 1.0);
  EXPECT_NEAR(Mean(module->SurfaceWaterStatistic(), 1), 0.7, 1e-12);
  EXPECT_NEAR(Mean(module->SurfaceWaterStatistic(), 2), 2.0 * kHourlyDeficit / 3.0, 1e-12);
}

// The withdrawal table routing reads does not depend on whether the
// statistic writes its file.
TEST_F(IrrigationSupplyOfTwo, AWriteCodeOf0GivesRoutingTheSameDemand) {
  auto writing = Build(Section(1001));
  Run(*writing);
  const std::vector<ZoneEntry> written = writing->GetWithdrawalTable()->records;
  double amounts[3][4] = {};
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) amounts[i][j] = (*amounts_)[i][j];
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) (*amounts_)[i][j] = 0.0;
  auto silent = Build(Section(0));
  Run(*silent);
  const std::vector<ZoneEntry>& records = silent->GetWithdrawalTable()->records;
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(records[i].cellCount, written[i].cellCount) << i;
    EXPECT_EQ(records[i].secondWeightSum, written[i].secondWeightSum) << i;
    EXPECT_GT(records[i].cellCount, 0.0) << i;
    for (int j = 1; j <= 3; ++j) EXPECT_EQ((*amounts_)[i][j], amounts[i][j]) << i << " " << j;
  }
}

// The water the cells receive carries the concentration of its mixture:
// the precipitation's with the soil's stored concentration for groundwater
// irrigation, with the river's for surface water; a cell without
// irrigation keeps the precipitation's when it rains and has none when it
// does not.
TEST_F(IrrigationSupplyOfTwo, TheInputConcentrationIsThatOfTheMixedWater) {
  Grid("concflux_tracer_1_input", 2.0);
  Matrix& soilStore = Grid("concstor_tracer_1_unsatzon_model", 6.0);
  (*codes_)[2][3] = 1.0;  // groundwater: 50/24 mm of 6 mg/l with 0.3 mm of 2 mg/l
  (*precipitation_)[2][2] = 0.0;
  (*codes_)[2][2] = 0.0;  // dry and not irrigated
  auto module = Build(Section());
  std::vector<TracerInfo> tracers(2);
  tracers[1].name = "chl";
  tracers[1].statext = "sta";
  tracers[1].gridext = "grd";
  tracers[1].max_conc = 100.0;
  module->LinkTracerGrids(1, tracers, statistics_, 200);
  module->LinkUnsatzonTracerStores();
  HandOverRouting(*module, 1);
  rivers_->Water() = {0.0, 0.5, 10.0};
  (*rivers_)[1] = {0.0, 10.0, 10.0};  // the river's concentration per subbasin
  reservoirs_->Water() = {0.0, 0.2, 0.0};
  module->RunTimeStep(kJune1);
  const Matrix& mixed = module->Tracer(1).concflux;
  // 0.7 mm of 10 mg/l from the river with 0.3 mm of rain of 2 mg/l.
  EXPECT_NEAR(mixed[1][1], (0.3 * 2.0 + 0.7 * 10.0) / 1.0, 1e-12);
  const double a = kHourlyDeficit;
  EXPECT_NEAR(mixed[2][3], (0.3 * 2.0 + a * soilStore[2][3]) / (0.3 + a), 1e-12);
  EXPECT_EQ(mixed[2][2], 0.0);
  (*precipitation_)[2][2] = 0.4;
  module->RunTimeStep(ModelDate{13, 1, 6, 2019});
  EXPECT_EQ(mixed[2][2], 2.0);
}

}  // namespace
}  // namespace tavrin::test
