#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/hru_list.h"
#include "framework/parallel_rows.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "support/text_count.h"
#include "unsaturated_zone_fixture.h"

// The unsaturated zone in the time loop: the sub-step collection into the
// statistics and the flow-time zones, the water balance of the module over
// sub-steps and steps, results independent of the thread count with a
// river that limits the infiltration, and the failures of the sub-step.

namespace tavrin {
namespace {

constexpr ModelDate kDate{24, 10, 6, 2020};

// Zone records of every subbasin as the zone set-up makes them.
void AllocateZones(FlowTimeZones& zones, const std::vector<int>& maxzeit, int substances) {
  zones.maxzeit = maxzeit;
  const std::size_t slots = static_cast<std::size_t>(substances) + 1;
  zones.zoneFZT_QD.assign(slots, {});
  zones.zoneFZT_QI.assign(slots, {});
  for (std::size_t s = 0; s < slots; ++s) {
    for (int last : maxzeit) {
      zones.zoneFZT_QD[s].emplace_back(static_cast<std::size_t>(last) + 1);
      zones.zoneFZT_QI[s].emplace_back(static_cast<std::size_t>(last) + 1);
    }
  }
}

class UnsatzonTimeStepTest : public test::UnsaturatedZoneFixture {
 protected:
  // The basin with a soil whose conductivity ratio of neighbouring layers is bounded.
  void SetUpColumnBasin(int rows, int columns, const std::vector<int>& zoneCodes) {
    SetUpSoilBasin(rows, columns, zoneCodes);
    soils_[1].maxratio = 1000.0;
  }
  // The writer whose file name ends with the name.
  zonalstatistic& Writer(unsatzonmodellklasse& uz, const std::string& name) {
    for (zonalstatistic* w : uz.StatisticWriters()) {
      if (w->FileName().ends_with(name)) return *w;
    }
    ADD_FAILURE() << "no statistic " << name;
    return *uz.StatisticWriters().front();
  }
  double Mean(unsatzonmodellklasse& uz, const std::string& name, int zone) {
    ZoneEntry& e = Writer(uz, name).ZoneEntries()[static_cast<std::size_t>(zone)];
    return WeightedValueSum(e) / WeightedWeightSum(e);
  }
  double StepWeightOf(unsatzonmodellklasse& uz, const std::string& name, int zone) {
    return StepWeight(Writer(uz, name).ZoneEntries()[static_cast<std::size_t>(zone)]);
  }
  // A land use that transpires, on every cell.
  void Vegetate() {
    landuse_.resize(2);
    landuse_[1].RootDist = 1.0;
    landuse_[1].HReduDry = 50.0;
    landuse_[1].TReduWet = 0.95;
    landuse_[1].LimitReduWet = 0.5;
    Fill("landuse1", 1.0);
    Fill("root_depth1", 0.6);
    Fill("vegetation_coverage_degree1", 0.8);
  }
  void Fill(const std::string& name, double value) {
    Matrix& m = *Named(name);
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) m[i][j] = value;
  }
  double SoilWater(int i, int j) {
    const Matrix3D& theta = Stack("theta");
    double water = 0.0;
    for (int k = 1; k <= soils_[1].LayerCount; ++k) water += theta[i][j][k] * soils_[1].thickness[k] * 1000.0;
    return water;
  }
};

// --- collection -----------------------------------------------------------------

struct CollectionCase {
  const char* name;
  int subSteps;
  double glacier;     // share of the cell under ice; < 0 without a glacier grid
  double flowTime;    // zone number of the cell in flow_times; < 0 without the grid
  bool surfaceRouting;
  double baseflow;    // baseflow of the cell per sub-step [mm]
  double gwnMean;     // expected GWN mean of the step
  double qbMean;      // expected QB mean (the end of step clips it at 0)
  double sb1Mean;     // expected SB_1 mean
  int runoffZone;     // zone of the unglacierized runoff
  int glacierZone;    // zone of the glacierized weight
};

class CollectionTest : public UnsatzonTimeStepTest, public ::testing::WithParamInterface<CollectionCase> {};

// One cell: directflow 2, interflow 1, recharge 1 mm per sub-step, SB_1 0.3.
TEST_P(CollectionTest, AddsTheCellsShareToStatisticsAndZones) {
  const CollectionCase& c = GetParam();
  SetUpSoilBasin(1, 1, {1});
  if (c.glacier >= 0.0) Grid("ice_firn", c.glacier);
  if (c.flowTime >= 0.0) Grid("flow_times", c.flowTime);
  auto uz = Build();
  uz->SetNumberOfSubsteps(c.subSteps);
  uz->SetSurfaceRoutingActive(c.surfaceRouting);
  AllocateZones(uz->Zones(), {0, 3}, 0);
  uz->BeginTimeStep(kDate);
  for (int s = 1; s <= c.subSteps; ++s) {
    Fill("directflow", 2.0);
    Fill("interflow", 1.0);
    Fill("groundwater_recharge", 1.0);
    Fill("baseflow", c.baseflow);
    Fill("SB_1_grid", 0.3);
    uz->CollectSubStep();
  }
  const double S = c.subSteps;
  const double g = std::max(0.0, c.glacier);
  const double d = 1.0 - g;
  EXPECT_NEAR(Mean(*uz, "gwn.stat", 1), c.gwnMean, 1e-12);
  EXPECT_NEAR(Mean(*uz, "qb.stat", 1), c.qbMean, 1e-12);
  EXPECT_NEAR(Mean(*uz, "sb1.stat", 1), c.sb1Mean, 1e-12);
  EXPECT_DOUBLE_EQ(StepWeightOf(*uz, "gwn.stat", 1), S);  // d + g in every sub-step
  const FlowTimeZones& z = uz->Zones();
  for (int k = 1; k <= 3; ++k) {
    double n = 0.0, sxd = 0.0, sxi = 0.0;
    if (k == c.runoffZone) {
      n += S * d;
      sxd += S * 2.0 * d * S;
      sxi += S * 1.0 * d * S;
    }
    if (k == c.glacierZone) n += S * g;
    const FlowTimeZoneRecord& qd = z.zoneFZT_QD[0][1][static_cast<std::size_t>(k)];
    const FlowTimeZoneRecord& qi = z.zoneFZT_QI[0][1][static_cast<std::size_t>(k)];
    EXPECT_NEAR(qd.n, n, 1e-12) << "zone " << k;
    EXPECT_NEAR(qd.RelCellSum, n, 1e-12) << "zone " << k;
    EXPECT_NEAR(qd.sx, sxd, 1e-12) << "zone " << k;
    EXPECT_NEAR(qi.n, n, 1e-12) << "zone " << k;
    EXPECT_NEAR(qi.sx, sxi, 1e-12) << "zone " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    SubStepCollection, CollectionTest,
    ::testing::Values(
        // 0.75 of the values with weight 0.75 and a zero with weight 0.25.
        CollectionCase{"GlacierShareQuarter", 1, 0.25, -1.0, false, 0.2, 0.75, 0.15, 0.225, 1, 1},
        // 4 x 1 mm added four times with weight 1: a mean of 4 mm.
        CollectionCase{"FourSubStepsOfOneMillimetre", 4, -1.0, -1.0, false, 0.2, 4.0, 0.8, 0.3, 1, 0},
        CollectionCase{"SurfaceRoutingSendsTheRunoffToZoneOne", 1, 0.25, 3.0, true, 0.2, 0.75, 0.15, 0.225, 1, 3},
        CollectionCase{"FlowTimesGiveTheZone", 2, 0.25, 3.0, false, 0.2, 1.5, 0.3, 0.225, 3, 3},
        CollectionCase{"WithoutFlowTimesZoneOne", 1, 0.0, -1.0, false, 0.2, 1.0, 0.2, 0.3, 1, 0},
        // A negative baseflow stays negative in the mean; the end of step takes max(0, mean).
        CollectionCase{"NegativeBaseflowKeptForTheEndOfStep", 2, -1.0, -1.0, false, -0.5, 2.0, -1.0, 0.3, 1, 0}),
    [](const ::testing::TestParamInfo<CollectionCase>& info) { return std::string(info.param.name); });

// A substance of constant concentration c in every cell's runoff and layers
// gives zones and baseflow records of concentration c for any S.
class SubstanceCollectionTest : public UnsatzonTimeStepTest, public ::testing::WithParamInterface<int> {};

TEST_P(SubstanceCollectionTest, SumsCarryTheConcentrationOfTheirWater) {
  const int S = GetParam();
  {
    SetUpSoilBasin(1, 3, {1});
    auto uz = Build();
    uz->SetNumberOfSubsteps(S);
    AllocateZones(uz->Zones(), {0, 1}, 1);
    Matrix& concentration = Grid("_CONC_QD_1_", 0.7);
    Matrix3D layers = memory_.d3_matrix(1, 1, 1, 3, 10);
    for (int j = 1; j <= 3; ++j)
      for (int k = 0; k <= 10; ++k) layers[1][j][k] = 0.7;
    std::vector<soil::SubstanceRunoff>& substances = uz->SubstanceRunoffs();
    substances.resize(2);
    substances[1].directflowConcentration = &concentration;
    substances[1].interflowConcentration = &concentration;
    substances[1].layers = &layers;
    std::vector<ZoneEntry> baseflow(2, ZoneEntry{});
    substances[1].baseflow = &baseflow;
    uz->BeginTimeStep(kDate);
    for (int s = 1; s <= S; ++s) {
      Matrix& qd = *Named("directflow");
      qd[1][1] = 1.0;
      qd[1][2] = 3.0;
      qd[1][3] = 0.5;
      Fill("interflow", 0.25);
      Fill("baseflow", 0.4);
      uz->CollectSubStep();
    }
    const FlowTimeZoneRecord& water = uz->Zones().zoneFZT_QD[0][1][1];
    const FlowTimeZoneRecord& zone = uz->Zones().zoneFZT_QD[1][1][1];
    const FlowTimeZoneRecord& inter = uz->Zones().zoneFZT_QI[1][1][1];
    EXPECT_NEAR(water.sx / water.RelCellSum, S * 4.5 / 3.0, 1e-12);  // the step's mean direct runoff [mm]
    EXPECT_NEAR(zone.sx / zone.RelCellSum, 0.7, 1e-12);
    EXPECT_NEAR(inter.sx / inter.RelCellSum, 0.7, 1e-12);
    ZoneEntry& record = baseflow[1];
    EXPECT_NEAR(WeightedValueSum(record) / WeightedWeightSum(record), 0.7, 1e-12);
    EXPECT_NEAR(StepWeight(record), S * 3 * 0.4, 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(SubSteps, SubstanceCollectionTest, ::testing::Values(1, 4));

// --- the step on the grids ------------------------------------------------------

TEST_F(UnsatzonTimeStepTest, TheTimeLineCarriesTheConfigurationTag) {
  SetUpSoilBasin(1, 2, {1});
  Grid("flow_times", 1.0);
  auto uz = Build();
  uz->BeginTimeStep(kDate);
  EXPECT_EQ(test::Count(Log(), "      unsatzon_model 10.6.2020 24. h (time of meteo data)+ft,"), 1) << Log();
}

// Per cell and sub-step, and over the run: the water input equals the
// evapotranspiration booked, direct runoff, interflow, baseflow and the
// change of soil and pond water.
TEST_F(UnsatzonTimeStepTest, TheWaterBalanceClosesPerSubStepAndOverTheRun) {
  SetUpColumnBasin(3, 4, {1, 1, 2});
  section_[5] = "1 pond";
  Grid("max_ponding_storage", 0.004);
  Vegetate();
  auto uz = Build();
  constexpr int S = 3;
  uz->SetNumberOfSubsteps(S);
  Matrix& rain = *Named("precipitation");
  Matrix& pond = *Named("ponding_storage");
  double runError = 0.0;
  std::vector<double> runInput(12, 0.0), runOutput(12, 0.0), start(12, 0.0);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) start[(i - 1) * 4 + j - 1] = SoilWater(i, j) + pond[i][j];
  for (int step = 0; step < 8; ++step) {
    Fill("precipitation", step % 3 == 0 ? 900.0 : 3.0);
    rain[1][1] = 0.0;  // one cell dries
    Fill("pot_transpiration1", 2.5);
    Fill("potential_evaporation", 1.0);
    Fill("real_transpiration0", 0.0);
    Fill("real_transpiration1", 0.0);
    Fill("real_evaporation", 0.0);
    uz->BeginTimeStep(kDate);
    for (int s = 1; s <= S; ++s) {
      std::vector<double> before(12), et(12);
      for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 4; ++j) {
          before[(i - 1) * 4 + j - 1] = SoilWater(i, j) + pond[i][j];
          et[(i - 1) * 4 + j - 1] = (*Named("real_transpiration0"))[i][j];
        }
      }
      uz->RunTimeStep(kDate);
      for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 4; ++j) {
          const std::size_t c = static_cast<std::size_t>((i - 1) * 4 + j - 1);
          const double input = rain[i][j] / S;
          const double output = (*Named("real_transpiration0"))[i][j] - et[c] + (*Named("directflow"))[i][j] +
                                (*Named("interflow"))[i][j] + (*Named("baseflow"))[i][j];
          const double change = SoilWater(i, j) + pond[i][j] - before[c];
          EXPECT_NEAR(input, output + change, 1e-9) << "cell " << i << "," << j << " step " << step << "." << s;
          runInput[c] += input;
          runOutput[c] += output;
        }
      }
    }
  }
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 4; ++j) {
      const std::size_t c = static_cast<std::size_t>((i - 1) * 4 + j - 1);
      const double change = SoilWater(i, j) + pond[i][j] - start[c];
      runError = std::max(runError, std::abs(runInput[c] - runOutput[c] - change) / std::max(1.0, runInput[c]));
    }
  }
  EXPECT_LT(runError, 1e-9);
  EXPECT_GT((*Named("real_transpiration1"))[2][2], 0.0);  // the land use transpired
  EXPECT_GT(pond[2][2] + (*Named("directflow"))[2][2], -1.0);
}

TEST_F(UnsatzonTimeStepTest, DrainedCellsWithoutADrainDistanceAreCountedOnceAtTheFirstStep) {
  SetUpColumnBasin(2, 3, {1, 1});
  section_[6] = "1 drainage";
  Grid("drainage_depth", 0.5);
  Matrix& distance = Grid("drainage_distance", 10.0);
  distance[1][2] = 0.0;
  distance[2][3] = kNodata;
  auto uz = Build();
  uz->BeginTimeStep(kDate);
  uz->RunTimeStep(kDate);
  uz->BeginTimeStep(kDate);
  EXPECT_EQ(test::Count(Log(), "unsatzon_model: 2 cells with drains have no drain distance above 0"), 1) << Log();
}

// --- threads and rivers -----------------------------------------------------------

// A basin of 101 x 101 cells with a river through its middle column whose
// flow limits the infiltration, run on a given number of threads.
class RiverBasin : public UnsatzonTimeStepTest {
 public:
  void TestBody() override {}
  struct Outcome {
    std::vector<double> cells;  // every grid and layer value the run left, in a fixed order
    double infiltrated = 0.0;   // infiltration_m3s of the river's record
  };
  Outcome Run(int threads) { return Run(std::vector<int>{threads, threads}); }
  // The threads of each step; a step on more threads than any before makes their workspaces.
  Outcome Run(const std::vector<int>& threadsOfSteps) {
    constexpr int kSize = 101;
    SetUpColumnBasin(kSize, kSize, std::vector<int>(kSize, 1));
    section_[4] = "2 surface water interaction";
    Vegetate();
    Grid("river_depth", 0.0);
    Grid("river_width", 0.0);
    Grid("kolmation", 0.0);
    Grid("river_links", kNodata);
    for (int i = 1; i <= kSize; ++i) {
      (*Named("river_depth"))[i][51] = 0.5;
      (*Named("river_width"))[i][51] = 5.0;
      (*Named("kolmation"))[i][51] = 1e-6;
      (*Named("river_links"))[i][51] = 1.0;
    }
    Grid("aquifer_thickness_1", 10.0);  // the groundwater model's grids the soil links
    Grid("gw_storage_coeff_1", 0.1);
    auto uz = Build();
    uz->groundwaterFlag = 1;
    uz->LinkTracerGrids(0, {}, statistics_, 200);
    RiverExchangeRecords& records = *uz->GetRiverExchangeRecords();
    records[1].flowm3s = 1e-3;
    records[1].speed = 0.5;
    const int before = omp_get_max_threads();
    Outcome out;
    for (std::size_t step = 0; step < threadsOfSteps.size(); ++step) {
      omp_set_num_threads(threadsOfSteps[step]);
      Fill("precipitation", 4.0 + static_cast<double>(step));
      Fill("pot_transpiration1", 2.0);
      Fill("potential_evaporation", 0.5);
      records[1].infiltration_m3s = 0.0;  // routing takes the step's infiltration
      uz->BeginTimeStep(kDate);
      uz->RunTimeStep(kDate);
    }
    omp_set_num_threads(before);
    out.infiltrated = records[1].infiltration_m3s;
    for (const char* name : {"directflow", "interflow", "baseflow", "river_infiltration", "river_exfiltration",
                             "groundwater_distance", "real_transpiration0", "SB_2_grid", "q_down"}) {
      const Matrix& m = *Named(name);
      for (int i = 1; i <= kSize; ++i)
        for (int j = 1; j <= kSize; ++j) out.cells.push_back(m[i][j]);
    }
    const Matrix3D& theta = Stack("theta");
    for (int i = 1; i <= kSize; ++i)
      for (int j = 1; j <= kSize; ++j)
        for (int k = 1; k <= 10; ++k) out.cells.push_back(theta[i][j][k]);
    river = (*Named("river_infiltration"))[20][51];
    return out;
  }
  double river = 0.0;
};

void ExpectSameOutcome(const RiverBasin::Outcome& a, const RiverBasin::Outcome& b) {
  ASSERT_EQ(a.cells.size(), b.cells.size());
  std::size_t differing = 0;
  for (std::size_t k = 0; k < a.cells.size(); ++k) differing += a.cells[k] == b.cells[k] ? 0 : 1;
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(a.infiltrated, b.infiltrated);
}

TEST(UnsatzonThreads, GridsAndRiverRecordsAreTheSameOnOneAndEightThreads) {
  RiverBasin one;
  RiverBasin eight;
  const RiverBasin::Outcome a = one.Run(1);
  const RiverBasin::Outcome b = eight.Run(8);
  ExpectSameOutcome(a, b);
  // The river gave water, but never more than it carried.
  EXPECT_GT(one.river, 0.0);
  EXPECT_GT(a.infiltrated, 0.0);
  EXPECT_LE(a.infiltrated, 1e-3 * (1.0 + 1e-12));
}

// Workspaces made on a later step, for threads the first step did not have,
// compute as those made at once.
TEST(UnsatzonThreads, MoreThreadsOnALaterStepGiveTheSameGrids) {
  RiverBasin growing;
  RiverBasin eight;
  ExpectSameOutcome(growing.Run(std::vector<int>{2, 8}), eight.Run(8));
}

// --- failures ----------------------------------------------------------------------

TEST_F(UnsatzonTimeStepTest, ARiverLinkOfHalfEndsTheRunWith199Once) {
  SetUpColumnBasin(4, 30, {1, 1, 1, 1});
  section_[4] = "2 surface water interaction";
  Grid("river_depth", 0.5);
  Grid("river_width", 5.0);
  Grid("kolmation", 1e-6);
  Grid("river_links", 0.5);
  Grid("aquifer_thickness_1", 10.0);  // the groundwater model's grids the soil links
  Grid("gw_storage_coeff_1", 0.1);
  auto uz = Build();
  uz->groundwaterFlag = 1;
  uz->LinkTracerGrids(0, {}, statistics_, 200);
  uz->BeginTimeStep(kDate);
  EXPECT_EQ(test::ErrorCodeOf([&] { uz->RunTimeStep(kDate); }), 199);
  EXPECT_EQ(test::Count(Log(), "There is a river link \"0\" from the river link grid\nwhich is not valid"), 1) << Log();
}

TEST_F(UnsatzonTimeStepTest, AnIterationLineThatCannotBeWrittenEndsTheRunWith5) {
  SetUpSoilBasin(1, 2, {1});
  soils_[1].maxratio = 1000.0;
  moreSections_ = "[unsatzon_tuning]\nmax_error = 1e-300\nmax_iterations = 120\n\n";
  std::filesystem::create_directory(dir_.File("modell_0.log"));
  auto uz = Build();
  Fill("precipitation", 40.0);
  uz->BeginTimeStep(kDate);
  EXPECT_EQ(test::ErrorCodeOf([&] { uz->RunTimeStep(kDate); }), 5);
  EXPECT_EQ(test::Count(Log(), "error opening log-file modell_0.log"), 1) << Log();
}

TEST_F(UnsatzonTimeStepTest, IterationLinesAreAppendedToTheModelLog) {
  SetUpSoilBasin(1, 2, {1});
  soils_[1].maxratio = 1000.0;
  moreSections_ = "[unsatzon_tuning]\nmax_error = 1e-300\nmax_iterations = 120\n\n";
  auto uz = Build();
  Fill("precipitation", 40.0);
  uz->BeginTimeStep(kDate);
  uz->RunTimeStep(kDate);
  const std::string log = test::ReadFile(dir_.File("modell_0.log"));
  EXPECT_EQ(test::Count(log, "10. 6., 24 h r=  1, c=  1 : ziter=120, max_err = "), 1) << log;
  EXPECT_EQ(test::Count(log, "10. 6., 24 h r=  1, c=  2 : ziter=120, max_err = "), 1) << log;
}

class HruTest : public UnsatzonTimeStepTest {
 protected:
  std::unique_ptr<unsatzonmodellklasse> BuildUnits(double unitOfLastCell) {
    SetUpColumnBasin(2, 3, {1, 1});
    units_.units.resize(2);
    units_.units[1] = HruRecord{1, "a", 1, 1};
    settings_.spinUp = 1;
    settings_.hrus = &units_;
    Grid("HydrologicResponseUnits", 1.0);
    Grid("MasterHydrologicResponseUnits", kNodata);
    (*Named("MasterHydrologicResponseUnits"))[1][1] = 1.0;
    (*Named("HydrologicResponseUnits"))[2][3] = unitOfLastCell;
    auto uz = Build();
    Fill("precipitation", 20.0);
    return uz;
  }
  HruList units_;
};

TEST_F(HruTest, EveryCellOfAUnitTakesItsMastersValues) {
  auto uz = BuildUnits(1.0);
  (*Named("precipitation"))[2][2] = 0.0;  // only the master's input counts
  uz->BeginTimeStep(kDate);
  uz->RunTimeStep(kDate);
  const Matrix3D& theta = Stack("theta");
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 3; ++j) {
      for (const char* name : {"directflow", "groundwater_recharge", "SB_2_grid", "real_transpiration0"}) {
        EXPECT_EQ((*Named(name))[i][j], (*Named(name))[1][1]) << name << " " << i << "," << j;
      }
      for (int k = 0; k <= 10; ++k) EXPECT_EQ(theta[i][j][k], theta[1][1][k]);
    }
  }
}

TEST_F(HruTest, AUnitOutsideTheTableEndsTheRunWith76) {
  auto uz = BuildUnits(5.0);
  uz->BeginTimeStep(kDate);
  EXPECT_EQ(test::ErrorCodeOf([&] { uz->RunTimeStep(kDate); }), 76);
  EXPECT_EQ(test::Count(Log(), "cell (2, 3) of HydrologicResponseUnits belongs to the hydrologic response unit 5"),
            1)
      << Log();
}

}  // namespace
}  // namespace tavrin
