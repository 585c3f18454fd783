#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/error_code.h"
#include "support/statistics_rows.h"
#include "surface/evapotranspiration_fixture.h"

namespace tavrin::test {
namespace {

using PotentialStepTest = EvapotranspirationTest;

constexpr ModelDate kMidsummerDay{24, 15, 6, 2019};

// In every computed cell the total is the layers plus the soil; the cell
// outside the zones keeps nodata.
TEST_F(PotentialStepTest, TotalIsLayersPlusSoilAndOutsideStaysNodata) {
  auto module = Build();
  module->PotentialEvapotranspiration(kMidsummerDay);
  for (int i = 1; i <= kEtRows; ++i) {
    for (int j = 1; j <= kEtColumns; ++j) {
      if (i == 3 && j == 4) continue;
      EXPECT_GT(Grid("pot_transpiration1")[i][j], 0.0);
      EXPECT_GT(Grid("potential_evaporation")[i][j], 0.0);
      EXPECT_DOUBLE_EQ(Grid("pot_transpiration0")[i][j],
                       Grid("pot_transpiration1")[i][j] + Grid("potential_evaporation")[i][j]);
    }
  }
  for (const char* name : {"pot_transpiration0", "pot_transpiration1", "potential_InterceptionEvap1",
                           "potential_evaporation", "real_evaporation", "snow_evaporation"}) {
    EXPECT_EQ(Grid(name)[3][4], kEtNodata) << name;
  }
}

// 15 June at 47 N, the hour from 0 to 1 h is dark.
TEST_F(PotentialStepTest, NightStepHasHalfCloudinessAndNoRadiation) {
  EtSection s;
  s.minutes = 60;
  auto module = Build(s);
  module->PotentialEvapotranspiration(ModelDate{1, 15, 6, 2019});
  EXPECT_EQ(Grid("cloudiness")[1][1], 0.5);
  EXPECT_EQ(Grid("AspectCorrectedGlobalRadiation")[1][1], 0.0);
  EXPECT_GE(Grid("pot_transpiration0")[1][1], 0.0);
}

// Sunshine only: B = a0 + a1 s + a2 s^2 + a3 s^3 = 0.25 + 0.125 + 0.075 +
// 0.025 = 0.475 at s = 0.5; cloudiness 0.997 + 0.4473 * 0.475 - 1.4059 *
// 0.475^2 = 0.89227. Without sunshine B = a0 = 0.25 and the cloudiness
// 1.02096 is limited to 1. A daily step adds s to SSDTemp (0.5 at the start).
TEST_F(PotentialStepTest, SunshineOnlyGivesRatioAndCloudiness) {
  Grid("sunshine_duration")[1][2] = 0.0;
  auto module = Build();
  module->PotentialEvapotranspiration(kMidsummerDay);
  EXPECT_NEAR(Grid("cloudiness")[1][1], 0.89227, 1e-5);
  EXPECT_EQ(Grid("cloudiness")[1][2], 1.0);
  EXPECT_GT(Grid("AspectCorrectedGlobalRadiation")[1][1], Grid("AspectCorrectedGlobalRadiation")[1][2]);
  EXPECT_DOUBLE_EQ(Grid("SSDTemp")[1][1], 1.0);
  // The day's radiation stays below 1260 W/m2 over 24 h.
  EXPECT_LT(Grid("AspectCorrectedGlobalRadiation")[1][1], 1260.0 * 24.0);
}

// Radiation only: a radiation above the clear-sky sum gives B = 1, the
// cloudiness 0.0384 and s = c0 + c1 + c2 + c3 = 0.774; a radiation ratio
// below the threshold 0.2431 gives s = 0.
TEST_F(PotentialStepTest, RadiationOnlyGivesRatioFromTheClearSkySum) {
  Unregister("sunshine_duration");
  Register("global_radiation", 100000.0);
  Grid("global_radiation")[1][2] = 100.0;
  auto module = Build();
  module->PotentialEvapotranspiration(kMidsummerDay);
  EXPECT_NEAR(Grid("cloudiness")[1][1], 0.0384, 1e-12);
  EXPECT_NEAR(Grid("SSDTemp")[1][1], 0.5 + 0.774, 1e-12);
  EXPECT_NEAR(Grid("SSDTemp")[1][2], 0.5, 1e-12);
  EXPECT_LT(Grid("AspectCorrectedGlobalRadiation")[1][1], 1260.0 * 24.0);  // capped
  EXPECT_EQ(Grid("AspectCorrectedGlobalRadiation")[1][2], 100.0);
}

// Both radiation and sunshine: Rc = ((1 - a0) s (f - 1) + 1) Rg with the
// correction f, written back into the radiation grid: (0.75 * 0.5 * 0.2 + 1) 3000 = 3225.
TEST_F(PotentialStepTest, CorrectedRadiationReplacesTheRadiationGrid) {
  Register("global_radiation", 3000.0);
  Register("radiation_correction", 1.2);
  auto module = Build();
  module->SetRadiationCorrectionGrid(&Grid("radiation_correction"));
  module->PotentialEvapotranspiration(kMidsummerDay);
  EXPECT_NEAR(Grid("AspectCorrectedGlobalRadiation")[1][1], 3225.0, 1e-9);
  EXPECT_NEAR(Grid("global_radiation")[1][1], 3225.0, 1e-9);
}

// 15 January: the amplitude of the day is January's 8 K; at 1000 m with
// zA = 1000 m and B = 0.475 the split amplitude is A = 0.475 * 8 * e^-1 =
// 1.397941 K; the annual term 0.1 cos(15 / 365 * 2 pi) = 0.096685.
TEST_F(PotentialStepTest, DailyStepSplitsTheTemperatureIntoDayAndNight) {
  EtSection s;
  s.dayFraction = "0.6 0.1";
  auto module = Build(s);
  module->PotentialEvapotranspiration(ModelDate{24, 15, 1, 2019});
  const double a = 0.475 * 8.0 * std::exp(-1.0);
  const double annual = 0.1 * std::cos(15.0 / 365.0 * 2.0 * 3.14159265359);
  EXPECT_NEAR(a, 1.397941, 1e-6);
  EXPECT_NEAR(annual, 0.096685, 1e-6);
  EXPECT_NEAR(Grid("temperature")[1][1], 15.0 + (0.6 + annual) * a, 1e-12);
  EXPECT_NEAR(Grid("temperature_night")[1][1], 15.0 - (1.0 - 0.6 - annual) * a, 1e-12);
  EXPECT_EQ(Grid("temperature")[3][4], 15.0);  // outside the zones
}

// With a net radiation grid a daily step counts the day's net radiation
// once. Under a bare layer all energy reaches the soil, whose evaporation
// then grows by (Rn / lambda) DG / (1 + DG + rse / ra) over a cell without
// net radiation. Without a temperature amplitude day and night share T = 15 C;
// by hand at z = 1000 m: p = 899.700 hPa, Delta = 1.097146, gamma = 0.589698,
// DG = 1.860522, lambda = 684.7865, ra = 4.72 ln(400)^2 / 2.08 = 81.4600 s/m:
// 4000 / 684.7865 * 1.860522 / (1 + 1.860522 + 100 / 81.46) = 2.65838 mm
// (counting the energy in both parts would double it).
TEST_F(PotentialStepTest, NetRadiationIsSharedByTheParts) {
  Register("net_radiation", 4000.0);
  Grid("net_radiation")[1][2] = 0.0;
  Grid("vegetation_coverage_degree1")[1][1] = 0.0;
  Grid("vegetation_coverage_degree1")[1][2] = 0.0;
  EtSection s;
  s.amplitude = "0 0 0 0 0 0 0 0 0 0 0 0";
  auto module = Build(s);
  module->PotentialEvapotranspiration(kMidsummerDay);
  EXPECT_NEAR(Grid("potential_evaporation")[1][1] - Grid("potential_evaporation")[1][2], 2.65838, 0.0005);
}

TEST_F(PotentialStepTest, ResponseUnitCellsCopyTheirMaster) {
  HruList units;
  units.units.resize(2);
  units.units[1].id = 1;
  units.units[1].row = 1;
  units.units[1].column = 1;
  settings_.spinUp = 1;
  settings_.hrus = &units;
  Register("HydrologicResponseUnits", 1.0);
  Register("MasterHydrologicResponseUnits", kEtNodata);
  Grid("MasterHydrologicResponseUnits")[1][1] = 1.0;
  Grid("temperature")[1][1] = 25.0;
  auto module = Build();
  module->PotentialEvapotranspiration(kMidsummerDay);
  for (const char* name : {"pot_transpiration0", "pot_transpiration1", "potential_InterceptionEvap1",
                           "potential_evaporation", "AspectCorrectedGlobalRadiation", "cloudiness"}) {
    EXPECT_EQ(Grid(name)[2][3], Grid(name)[1][1]) << name;
  }
  Grid("HydrologicResponseUnits")[2][2] = 5.0;
  EXPECT_EQ(ErrorCodeOf([&] { module->PotentialEvapotranspiration(kMidsummerDay); }), 76);
  EXPECT_TRUE(Logged("cell (2, 2) of pot_transpiration0")) << Console();
  EXPECT_TRUE(Logged("hydrologic response unit 5")) << Console();
}

// Three layers with no land use in layer 2 at (1, 1); at (1, 2) layer 2 is
// present but bare (no cover, no leaves), which passes the energy and the
// resistance on unchanged. Layer 3 and the soil must see the same in both.
TEST_F(PotentialStepTest, GapInTheLayerStackIsSkipped) {
  std::vector<MultilayerLanduseEntry> table(2);
  table[1].layerCount = 3;
  settings_.multilayerLanduseTable = &table;
  Register("landuse", 1.0);
  RegisterLayer(2);
  RegisterLayer(3);
  for (const char* name : {"landuse2", "leaf_area_index2", "vegetation_coverage_degree2", "SurfaceCanopyResistance2",
                           "RoughnessLength2"}) {
    Grid(name)[1][1] = kEtNodata;
  }
  Grid("leaf_area_index2")[1][2] = 0.0;
  Grid("vegetation_coverage_degree2")[1][2] = 0.0;
  auto module = Build();
  ASSERT_EQ(module->LayerCount(), 3);
  module->PotentialEvapotranspiration(kMidsummerDay);
  EXPECT_EQ(Grid("pot_transpiration2")[1][1], 0.0);
  EXPECT_GT(Grid("pot_transpiration3")[1][1], 0.0);
  EXPECT_NEAR(Grid("pot_transpiration3")[1][1], Grid("pot_transpiration3")[1][2], 1e-12);
  EXPECT_NEAR(Grid("potential_evaporation")[1][1], Grid("potential_evaporation")[1][2], 1e-12);
  EXPECT_NEAR(Grid("pot_transpiration0")[1][1],
              Grid("pot_transpiration1")[1][1] + Grid("pot_transpiration3")[1][1] +
                  Grid("potential_evaporation")[1][1],
              1e-12);
}

TEST_F(PotentialStepTest, HamonOnDailyAndLongerSteps) {
  // 2.852 mm at T = 20 C, D = 0.5, PEC = 1 (hand, Hamon 1961); at the
  // equinox the day share is about 0.5.
  for (int i = 1; i <= kEtRows; ++i)
    for (int j = 1; j <= kEtColumns; ++j) Grid("temperature")[i][j] = 20.0;
  EtSection s;
  s.method = "2";
  auto daily = Build(s);
  daily->PotentialEvapotranspiration(ModelDate{24, 21, 3, 2019});
  const double oneDay = Grid("pot_transpiration0")[1][1];
  EXPECT_NEAR(oneDay, 2.852, 0.1);
  EXPECT_EQ(Grid("cloudiness")[1][1], 0.5);  // the night branch of the daily methods
  EXPECT_EQ(Grid("pot_transpiration1")[1][1], oneDay);
  daily->ReleaseMemory();
  s.minutes = 2880;
  auto twoDays = Build(s);
  twoDays->PotentialEvapotranspiration(ModelDate{24, 21, 3, 2019});
  EXPECT_NEAR(Grid("pot_transpiration0")[1][1], 2.0 * oneDay, 0.05 * oneDay);
}

// Wendling with a cell without land use (nodata albedo) gives no rate.
TEST_F(PotentialStepTest, WendlingGivesNoRateWithoutAlbedo) {
  Grid("albedo")[1][2] = kEtNodata;
  EtSection s;
  s.method = "3";
  auto module = Build(s);
  module->PotentialEvapotranspiration(kMidsummerDay);
  EXPECT_GT(Grid("pot_transpiration0")[1][1], 0.0);
  EXPECT_LT(Grid("pot_transpiration0")[1][1], 10.0);
  EXPECT_EQ(Grid("pot_transpiration0")[1][2], 0.0);
}

// Steps below a day: SSDTemp sums the relative sunshine of the day's
// daytime steps, and the first night step turns the sum into their mean,
// (0.8 + 0.4) / 2 = 0.6, which the night steps take as their sunshine.
TEST_F(PotentialStepTest, NightStepSeesTheMeanSunshineOfTheDay) {
  EtSection s;
  s.minutes = 60;
  auto module = Build(s);
  Grid("sunshine_duration")[1][1] = 0.8;
  module->PotentialEvapotranspiration(ModelDate{12, 15, 6, 2019});
  EXPECT_NEAR(Grid("SSDTemp")[1][1], 0.8, 1e-12);
  Grid("sunshine_duration")[1][1] = 0.4;
  module->PotentialEvapotranspiration(ModelDate{13, 15, 6, 2019});
  EXPECT_NEAR(Grid("SSDTemp")[1][1], 1.2, 1e-12);
  module->PotentialEvapotranspiration(ModelDate{23, 15, 6, 2019});
  EXPECT_NEAR(Grid("SSDTemp")[1][1], 0.6, 1e-12);
  EXPECT_EQ(Grid("cloudiness")[1][1], 0.5);
  module->PotentialEvapotranspiration(ModelDate{24, 15, 6, 2019});
  EXPECT_NEAR(Grid("SSDTemp")[1][1], 0.6, 1e-12);
}

TEST_F(PotentialStepTest, OneAndEightThreadsGiveIdenticalGrids) {
  for (int i = 1; i <= kEtRows; ++i) {
    for (int j = 1; j <= kEtColumns; ++j) {
      Grid("temperature")[i][j] = 10.0 + i + 0.5 * j;
      Grid("sunshine_duration")[i][j] = 0.1 * (i + j);
      Grid("[elevation_model]")[i][j] = 300.0 * i + 50.0 * j;
    }
  }
  const std::vector<std::string> names = {"pot_transpiration0", "pot_transpiration1", "potential_InterceptionEvap1",
                                          "potential_evaporation", "AspectCorrectedGlobalRadiation", "cloudiness",
                                          "temperature", "temperature_night"};
  std::vector<std::vector<double>> results;
  std::vector<std::string> statistics;
  for (int threads : {1, 8}) {
    // The step rewrites the temperature grids: start both runs alike.
    for (int i = 1; i <= kEtRows; ++i)
      for (int j = 1; j <= kEtColumns; ++j) {
        Grid("temperature")[i][j] = 10.0 + i + 0.5 * j;
        Grid("temperature_night")[i][j] = 8.0 + i;
      }
    omp_set_num_threads(threads);
    EtSection s;
    s.etpStatistics = "etp.stat 2001";
    auto module = Build(s);
    module->PotentialEvapotranspiration(kMidsummerDay);
    module->FlushStatistics();
    std::vector<double> values;
    for (const std::string& name : names)
      for (int i = 1; i <= kEtRows; ++i)
        for (int j = 1; j <= kEtColumns; ++j) values.push_back(Grid(name)[i][j]);
    results.push_back(values);
    statistics.push_back(ReadFile(dir_.File("etp_Layer_1.stat")) + ReadFile(dir_.File("etp.stat")));
    module->ReleaseMemory();
    std::filesystem::remove(dir_.File("etp.stat"));
    std::filesystem::remove(dir_.File("etp_Layer_1.stat"));
  }
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(statistics[0], statistics[1]);
  EXPECT_NE(statistics[0].find("2019\t 6\t15\t24"), std::string::npos) << statistics[0];
}

// Totals of the real rates after the soil's sub-steps.
TEST_F(PotentialStepTest, RealTotalsWithoutAndWithInterception) {
  auto module = Build();
  module->PotentialEvapotranspiration(kMidsummerDay);
  module->BeginTimeStep(kMidsummerDay);
  Grid("real_transpiration0")[1][1] = 1.5;  // left there by the soil model
  Grid("snow_evaporation")[1][1] = 0.3;
  module->EndTimeStep(kMidsummerDay);
  EXPECT_NEAR(Grid("real_transpiration0")[1][1], 1.8, 1e-12);
  EXPECT_TRUE(Logged("real evapotranspir. 15.6.2019 24. h (time of meteo data)")) << Console();

  Register("interception_evaporation0", 0.4);
  module->BeginTimeStep(kMidsummerDay);
  Grid("real_transpiration1")[1][1] = 1.0;
  Grid("real_evaporation")[1][1] = 0.2;
  module->EndTimeStep(kMidsummerDay);
  EXPECT_NEAR(Grid("real_transpiration0")[1][1], 0.4 + 0.3 + 0.2 + 1.0, 1e-12);
}

// A quarter of every cell is glacier: the layer statistics count the
// non-glaciated share with its value and the glaciated share with 0; the
// total counts 0.75 of the cell's total and 0.25 of its snow evaporation.
TEST_F(PotentialStepTest, RealTotalsWeighTheGlacierShare) {
  Register("GlacierizedCells", 0.25);
  Register("interception_evaporation0", 0.4);
  EtSection s;
  s.etrStatistics = "etr.stat 1001";
  auto module = Build(s);
  module->PotentialEvapotranspiration(kMidsummerDay);
  module->BeginTimeStep(kMidsummerDay);
  for (int i = 1; i <= kEtRows; ++i)
    for (int j = 1; j <= kEtColumns; ++j) {
      if (i == 3 && j == 4) continue;
      Grid("real_transpiration1")[i][j] = 1.0;
      Grid("real_evaporation")[i][j] = 0.2;
      Grid("snow_evaporation")[i][j] = 0.3;
    }
  module->EndTimeStep(kMidsummerDay);
  module->FlushStatistics();
  const auto total = StatisticsRows(dir_.File("etr.stat"));
  const auto layer = StatisticsRows(dir_.File("etr_Layer_1.stat"));
  ASSERT_EQ(total.size(), 1u);
  ASSERT_EQ(layer.size(), 1u);
  EXPECT_NEAR(total[0].back(), 0.75 * (0.4 + 0.3 + 0.2 + 1.0) + 0.25 * 0.3, 1e-5);
  EXPECT_NEAR(layer[0].back(), 0.75, 1e-5);
}

}  // namespace
}  // namespace tavrin::test
