// The heat transfer of the unsaturated zone as its construction sets it
// up: the section [heat_transfer], the grids and stacks it takes and
// registers, the soil's thermal defaults, the first-step temperatures, and
// the pre-spin-up that derives the initial profile from the degree days of
// a temperature record (TTOP, Smith and Riseborough 1996).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/grid_test_object.h"
#include "soil/heat/soil_heat_thaw_depth.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "soil/unsaturated_zone/unsaturated_zone_fixture.h"
#include "support/case_names.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

// The lines of the section, numbered like the section (0 the header).
std::vector<std::string> HeatSectionLines() {
  return {"[heat_transfer]", "1 switch",      "11 method",     "0 ignored",       "0 ignored",
          "12 base",         "-0.007 lapse",  "800 c dry",     "1500 rho dry",    "0.58 lambda dry",
          "1e-10 k min",     "0.5562 lam w",  "2.33 lam i",    "4187 c w",        "1940 c ice -20",
          "2090 c ice 0",    "334000 L",      "1000 rho w",    "1.22 factor",     "0.5 se for stat",
          "60 shortest",     "1800 longest",  "1 nf freezing", "1 nf thawing",    "temper.txt point file",
          "thaw.stat 2001",  "temper.stk",    "0 write code",  "thawdepth.grd",   "0 write code"};
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Johansen's unsaturated form of the pre-spin-up, thawed (water) or frozen (ice).
double Conductivity(double phi, double theta, double solid, double fluid) {
  const double e = theta + 1.0 - phi;
  return 0.0262 * (phi - theta) + e * std::pow(solid, (1.0 - phi) / e) * std::pow(fluid, theta / e);
}

class UnsatzonHeatTest : public UnsaturatedZoneFixture {
 protected:
  void SetUp() override {
    SetUpSoilBasin(2, 2, {1, 2});
    soils_[1].maxratio = 1000.0;  // bounded conductivity ratio of neighbouring layers, for the steps
    heat_ = HeatSectionLines();
  }

  std::unique_ptr<unsatzonmodellklasse> BuildWithHeat() {
    moreSections_ = Joined(heat_) + "\n";
    return Build();
  }
  int BuildWithHeatError() {
    moreSections_ = Joined(heat_) + "\n";
    return BuildError();
  }

  const Matrix3D& Temperatures() { return Stack("Soil_Temperature_Stack"); }


 public:
  // What the edits of the error cases change.
  std::vector<std::string> heat_;  // the lines of [heat_transfer]
  using UnsaturatedZoneFixture::dir_;
  using UnsaturatedZoneFixture::Grid;
  using UnsaturatedZoneFixture::log_;
  using UnsaturatedZoneFixture::memory_;
  using UnsaturatedZoneFixture::registry_;
  using UnsaturatedZoneFixture::section_;
};

TEST_F(UnsatzonHeatTest, ReadsEveryLineOfTheSection) {
  heat_[2] = "12 method";
  heat_[3] = "7 read, no effect";
  heat_[5] = "10.5 base";
  heat_[9] = "0.61 lambda dry";
  heat_[12] = "2.2 lam i";
  heat_[18] = "1.3 factor";
  heat_[20] = "30 shortest";
  heat_[21] = "900 longest";
  heat_[23] = "0.8 nf thawing";
  heat_[24] = "/abs/temper.txt";
  heat_[25] = "thaw.stat 4001";
  heat_[27] = "23";
  Grid("temperature", 5.0);
  auto uz = BuildWithHeat();
  ASSERT_TRUE(uz->HeatTransferOn());
  const soil::HeatTransferSettings& h = uz->HeatTransfer();
  EXPECT_EQ(h.values.method, 12);
  EXPECT_EQ(h.values.Scheme(), heat::HeatScheme::kImplicitConvection);
  EXPECT_EQ(h.values.lowBoundBase, 10.5);
  EXPECT_EQ(h.values.lapseRate, -0.007);
  EXPECT_EQ(h.values.lamDrySoil, 0.61);
  EXPECT_EQ(h.values.lamIce, 2.2);
  EXPECT_EQ(h.values.capacityFactor, 1.3);
  EXPECT_EQ(h.values.shortestStep, 30.0);
  EXPECT_EQ(h.values.longestStep, 900.0);
  EXPECT_EQ(h.values.nFactorFreezing, 1.0);
  EXPECT_EQ(h.values.nFactorThawing, 0.8);
  EXPECT_EQ(h.temperatureFile, "/abs/temper.txt");
  EXPECT_EQ(h.thawDepthStatistic.fileName, "thaw.stat");
  EXPECT_EQ(h.thawDepthStatistic.writeCode, 4001);
  EXPECT_EQ(h.temperatureStack.fileName, "temper.stk");
  EXPECT_EQ(h.temperatureStack.writeCode, 23);
  EXPECT_EQ(h.thawDepthGrid.fileName, "thawdepth.grd");
}

// Without the section, or with its switch 0, nothing of the heat transfer
// exists: no air temperature is needed and the soil table stays as read.
TEST_F(UnsatzonHeatTest, OffWithoutTheSectionOrWithSwitchZero) {
  for (const std::string& section : {std::string(), std::string("[heat_transfer]\n0 off\nnot read\n")}) {
    SCOPED_TRACE(section);
    moreSections_ = section;
    auto uz = Build();
    EXPECT_FALSE(uz->HeatTransferOn());
    EXPECT_EQ(uz->StatisticWriters().size(), 12u);
    for (const char* name : {"Soil_Temperature_Stack", "T_Lower_Boundary_Condition", "ThawDepthTMod",
                             "frozenSoilInGroundwater"}) {
      EXPECT_EQ(Named(name), nullptr) << name;
    }
    EXPECT_TRUE(soils_[1].DryDensity.empty());
    EXPECT_EQ(soils_[1].KMinFrozenSoil, -1.0);
    EXPECT_FALSE(fs::exists(dir_.Path() / "T_Lower_Boundary_Condition"));
  }
}

// The grids of the heat transfer, the thaw-depth statistics and the
// thermal defaults of the soil (values of 0 and above kept).
TEST_F(UnsatzonHeatTest, SetsUpGridsStatisticsAndThermalDefaults) {
  Grid("temperature", 5.0);
  const std::size_t levels = 11;
  soils_[1].DryDensity.assign(levels, -1.0);
  soils_[1].DryDensity[2] = 0.0;
  soils_[1].DryThermalConduct.assign(levels, 1.7);
  auto uz = BuildWithHeat();
  EXPECT_EQ(uz->StatisticWriters().size(), 13u);
  EXPECT_TRUE(fs::exists(dir_.Path() / "thaw.stat"));

  // The lower boundary of elevation 300 m: 12 - 0.007 * 300, written at once.
  const Matrix* lower = Named("T_Lower_Boundary_Condition");
  ASSERT_NE(lower, nullptr);
  EXPECT_DOUBLE_EQ((*lower)[1][2], 12.0 - 0.007 * 300.0);
  ASSERT_TRUE(fs::exists(dir_.Path() / "T_Lower_Boundary_Condition"));
  GridTestObject reader(log_, registry_, Geometry{2, 2, 0.0, 0.0, 100.0, kNodata});
  Matrix written = memory_.matrix(1, 2, 1, 2);
  reader.ReadGrid((dir_.Path() / "T_Lower_Boundary_Condition").string(), written, 0, false, false, 0.0, false);
  EXPECT_NEAR(written[2][1], 9.9, 1e-12);

  const Matrix3D& t = Temperatures();
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(t[1][1][k], 0.0);
  EXPECT_TRUE(uz->TemperaturesNotInitialised());
  const Matrix* thaw = Named("ThawDepthTMod");
  ASSERT_NE(thaw, nullptr);
  EXPECT_EQ((*thaw)[2][2], 0.0);
  EXPECT_EQ(Named("frozenSoilInGroundwater"), nullptr);  // no groundwater model

  const SoilTableEntry& soil = soils_[1];
  EXPECT_EQ(soil.DryDensity[1], 1500.0);
  EXPECT_EQ(soil.DryDensity[2], 0.0);
  EXPECT_EQ(soil.DryHeatCapacity[10], 800.0);
  EXPECT_EQ(soil.DryThermalConduct[3], 1.7);
  EXPECT_EQ(soil.KMinFrozenSoil, 1e-10);
  ASSERT_EQ(soil.SeTable.size(), levels);
  EXPECT_EQ(soil.SeTable[1].size(), 1001u);
}

// Grids of other modules are taken as they are; with the groundwater
// model's conductivities the frozen thickness starts at the profile depth.
TEST_F(UnsatzonHeatTest, TakesRegisteredBoundariesAndFeedsTheGroundwaterModel) {
  Grid("temperature", 5.0);
  Grid("T_Lower_Boundary_Condition", 3.5);
  Grid("HeatFlux_Lower_Boundary_Condition", 0.08);
  Grid("gw_k_x_1", 1e-4);
  Grid("gw_k_y_1", 1e-4);
  auto uz = BuildWithHeat();
  EXPECT_EQ((*Named("T_Lower_Boundary_Condition"))[1][1], 3.5);
  EXPECT_FALSE(fs::exists(dir_.Path() / "T_Lower_Boundary_Condition"));
  const Matrix* frozen = Named("frozenSoilInGroundwater");
  ASSERT_NE(frozen, nullptr);
  EXPECT_NEAR((*frozen)[2][1], 10 * 0.2, 1e-12);
}

TEST_F(UnsatzonHeatTest, TheControlPointGetsATemperatureFile) {
  Grid("temperature", 5.0);
  section_[kControlPointLine] = "2 1";
  auto uz = BuildWithHeat();
  std::string header = "YY\tMM\tDD\tHH\ttemper[2][1]";
  for (int k = 1; k <= 10; ++k) header += "[" + std::to_string(k) + "]\t";
  EXPECT_EQ(ReadFile(dir_.File("temper.txt")), header + "\n");
}

// Until a stored state or the pre-spin-up sets them, the first step makes
// the temperatures linear in the depth of the layer middles between the
// air at the surface and the lower boundary below the column; the step
// then moves heat from the warmer air into the soil.
TEST_F(UnsatzonHeatTest, FirstStepProfileThenTheStepMovesHeat) {
  Matrix& air = Grid("temperature", 5.0);
  Named("zonegrid_soilmodel")->operator[](2)[2] = kNodata;
  auto uz = BuildWithHeat();
  uz->InitialiseFirstStepTemperatures();
  EXPECT_FALSE(uz->TemperaturesNotInitialised());
  const double tb = 12.0 - 0.007 * 300.0;
  const Matrix3D& t = Temperatures();
  EXPECT_EQ(t[1][1][0], tb);
  for (int k = 1; k <= 10; ++k) {
    const double share = (0.1 + 0.2 * (k - 1)) / 2.0;  // depth of the middle over the profile depth
    EXPECT_NEAR(t[1][1][k], tb * share + 5.0 * (1.0 - share), 1e-12) << k;
    EXPECT_EQ(t[2][2][k], kNodata) << k;
  }
  air[1][1] = -20.0;
  uz->InitialiseFirstStepTemperatures();  // once only
  EXPECT_NEAR(t[1][1][1], tb * 0.05 + 5.0 * 0.95, 1e-12);

  air[1][1] = 25.0;
  const double before = t[1][1][1];
  const ModelDate date{24, 1, 1, 2020};
  uz->LinkTracerGrids(0, {}, statistics_, 200);
  uz->BeginTimeStep(date);
  uz->RunTimeStep(date);
  uz->EndTimeStep(date);
  EXPECT_GT(t[1][1][1], before + 1.0);
  EXPECT_LT(t[1][1][1], 25.0);
  EXPECT_GT(t[1][1][1], t[1][1][2]);  // the warmth enters from the top
  EXPECT_EQ((*Named("ThawDepthTMod"))[1][1], 0.0);  // nothing frozen
  EXPECT_EQ(t[2][2][1], kNodata);
  EXPECT_EQ(Log().find("FATAL"), std::string::npos) << Log();
}

// A warm day over a frozen column thaws its top: the thaw depth lies
// between the middles of the last thawed layer and the first frozen one
// below it, measured against the layers' freezing temperatures; the
// statistic and the control cell's file get their rows.
TEST_F(UnsatzonHeatTest, AWarmStepThawsTheTopAndReportsIt) {
  Grid("temperature", 30.0);
  section_[kControlPointLine] = "1 1";
  auto uz = BuildWithHeat();
  uz->InitialiseFirstStepTemperatures();
  Matrix3D& t = const_cast<Matrix3D&>(Temperatures());
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 0; k <= 10; ++k) t[i][j][k] = -3.0;
  const ModelDate date{24, 1, 1, 2020};
  uz->LinkTracerGrids(0, {}, statistics_, 200);
  uz->BeginTimeStep(date);
  uz->RunTimeStep(date);
  uz->EndTimeStep(date);
  uz->FlushStatistics();
  std::vector<double> freezing(11, 0.0);
  heat::FreezingTemperatures(soils_[1], 0.5, freezing);
  int last = 0;  // the deepest thawed layer above a frozen one
  for (int k = 1; k < 10; ++k) {
    if (t[1][1][k] > freezing[k] && freezing[k] >= t[1][1][k + 1]) last = k;
  }
  ASSERT_GT(last, 0) << t[1][1][1] << " " << freezing[1];
  const double thaw = (*Named("ThawDepthTMod"))[1][1];
  EXPECT_LE(thaw, -0.2 * last + 0.1);   // not above the middle of layer `last`
  EXPECT_GE(thaw, -0.2 * last - 0.1);   // nor below the middle of the layer under it
  const std::string rows = ReadFile(dir_.File("temper.txt"));
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2) << rows;
  EXPECT_NE(ReadFile(dir_.File("thaw.stat")).find("soil thaw depth [m] "), std::string::npos);
}

// The snow model's permafrost (its thaw depth 0.1 m, so every layer counts
// as frozen) reduces the conductivity only without heat transfer; with heat
// transfer the frozen ground acts through its liquid fraction alone, and
// the reduced k_sat of [permafrost] changes nothing. 50 mm of rain on a
// soil of k_sat 1e-5 m/s, whose first layer 1e-8 m/s would close.
TEST_F(UnsatzonHeatTest, TheSnowModelsPermafrostConductivityActsOnlyWithoutHeatTransfer) {
  struct Outcome {
    std::vector<double> theta;
    double directflow = 0.0;
    double reducedKsat = 0.0;
  };
  auto run = [&](bool heat, const char* reducedKsat) {
    // A basin of its own for each run: the registry keeps the names of the last.
    registry_ = GridRegistry();
    grids_.clear();
    SetUp();
    Grid("temperature", 5.0);
    Matrix& rain = *Named("precipitation");
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) rain[i][j] = 50.0;
    Grid("PermafrostThawDepth", 0.1);
    Grid("SnowFreeDaysGrid", 10.0);
    Grid("ThawCoeffPermaFrost", 0.03);
    moreSections_ = (heat ? Joined(heat_) + "\n" : std::string()) + "[permafrost]\n1 method\n30 age\n20 swe\n" +
                    "thaw.stat 2001\n" + reducedKsat + " reduced k_sat (in m/s)\n";
    auto uz = Build();
    EXPECT_EQ(uz->HeatTransferOn(), heat);
    if (heat) uz->InitialiseFirstStepTemperatures();
    const ModelDate date{24, 1, 6, 2020};
    uz->LinkTracerGrids(0, {}, statistics_, 200);
    uz->BeginTimeStep(date);
    uz->RunTimeStep(date);
    uz->EndTimeStep(date);
    Outcome o;
    for (int k = 1; k <= 10; ++k) o.theta.push_back(Stack("theta")[1][1][k]);
    o.directflow = (*Named("directflow"))[1][1];
    o.reducedKsat = uz->Settings().reducedKsat;
    return o;
  };
  const Outcome coldLow = run(false, "1e-8");
  const Outcome coldHigh = run(false, "1e-5");
  EXPECT_EQ(coldLow.reducedKsat, 1e-8);
  EXPECT_GT(coldLow.directflow, coldHigh.directflow + 10.0) << "the frozen first layer turns the rain away";
  EXPECT_NE(coldLow.theta, coldHigh.theta);

  const Outcome heatLow = run(true, "1e-8");
  const Outcome heatHigh = run(true, "1e-5");
  EXPECT_EQ(heatLow.reducedKsat, 1e-9) << "not read with heat transfer";
  EXPECT_EQ(heatLow.theta, heatHigh.theta);
  EXPECT_EQ(heatLow.directflow, heatHigh.directflow);
  EXPECT_LT(heatLow.directflow, coldLow.directflow - 10.0) << "the thawed soil takes the rain";
}

// The thaw-depth statistic takes every collected cell with weight 1, a
// cell under ice as well: subbasin 1 holds a glacier cell (-0.8 m) and an
// open one (-0.2 m), subbasin 2 a cell 0.4 under ice (-0.5 m) and an open
// one (-0.3 m).
TEST_F(UnsatzonHeatTest, TheThawDepthStatisticTakesEveryCellWithWeightOne) {
  Grid("temperature", 5.0);
  Matrix& glacier = Grid("GlacierizedCells", 0.0);
  glacier[1][1] = 1.0;
  glacier[2][1] = 0.4;
  auto uz = BuildWithHeat();
  uz->BeginTimeStep(ModelDate{24, 1, 6, 2020});
  Matrix& thaw = *Named("ThawDepthTMod");
  thaw[1][1] = -0.8;
  thaw[1][2] = -0.2;
  thaw[2][1] = -0.5;
  thaw[2][2] = -0.3;
  uz->CollectSubStep();
  zonalstatistic* statistic = nullptr;
  for (zonalstatistic* w : uz->StatisticWriters()) {
    if (w->FileName().ends_with("thaw.stat")) statistic = w;
  }
  ASSERT_NE(statistic, nullptr);
  for (const auto& [zone, mean] : {std::pair{1, -0.5}, std::pair{2, -0.4}}) {
    ZoneEntry& e = statistic->ZoneEntries()[static_cast<std::size_t>(zone)];
    EXPECT_DOUBLE_EQ(StepWeight(e), 2.0) << zone;
    EXPECT_DOUBLE_EQ(WeightedValueSum(e) / WeightedWeightSum(e), mean) << zone;
  }
}

class UnsatzonDumpTest : public UnsatzonHeatTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UnsatzonDumpTest, WritesTheImplausibleCellsOnlyInDumpMode) {
  const bool dump = GetParam();
  Grid("temperature", 20.0);
  auto uz = BuildWithHeat();
  uz->SetDumpMode(dump);
  uz->InitialiseFirstStepTemperatures();
  Matrix3D& t = const_cast<Matrix3D&>(Temperatures());
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 0; k <= 10; ++k) t[i][j][k] = 5.0;
  const ModelDate date{24, 1, 1, 2020};
  uz->BeginTimeStep(date);
  uz->RunTimeStep(date);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_.Path())) {
    if (entry.path().extension() != ".dmp") continue;
    ++files;
    EXPECT_EQ(fs::file_size(entry.path()), 16u * 1 + 72 + 168u * 11 + 8) << entry.path();
  }
  EXPECT_EQ(files, dump ? 4 : 0);
  EXPECT_EQ(fs::exists(dir_.Path() / "h_dump_row_2_col_1_substep_1_2020010124.dmp"), dump);
  EXPECT_EQ(Log().find("-dumpmode"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(HeatTransfer, UnsatzonDumpTest, ::testing::Bool());

struct HeatErrorCase {
  const char* what;
  void (*edit)(UnsatzonHeatTest&);
  int code;
  const char* message;
};

class UnsatzonHeatErrorTest : public UnsatzonHeatTest, public ::testing::WithParamInterface<HeatErrorCase> {};

// A state read from grids: the water state of 10 layers, and a temperature
// stack of `levels` levels holding `temperature`, with nodata in layer 3 of
// the cell in row 1, column 2 when `nodataInside` is set.
void StartFromGrids(UnsatzonHeatTest& t, int levels, double temperature, bool nodataInside) {
  t.Grid("temperature", 5.0);
  t.section_[kReadGridLine] = "1";
  GridTestObject writer(t.log_, t.registry_, Geometry{2, 2, 0.0, 0.0, 100.0, -9999.0});
  Matrix3D stack = t.memory_.d3_matrix(1, 2, 1, 2, 10);
  Matrix grid = t.memory_.matrix(1, 2, 1, 2);
  auto fill = [&](double value) {
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j)
        for (int k = 0; k <= 10; ++k) stack[i][j][k] = value;
  };
  fill(0.3);
  for (const char* name : {"theta.grd", "hgeo.grd", "hh.grd"})
    writer.WriteStack(t.dir_.File(name), stack, 10, true, true);
  for (const char* name : {"gwstand.grd", "gwlevel.grd", "gwtheta.grd", "deltagw.grd"})
    writer.WriteGrid(t.dir_.File(name), grid, true, true);
  fill(temperature);
  if (nodataInside) stack[1][2][3] = -9999.0;
  writer.WriteStack(t.dir_.File("temper.stk"), stack, levels, true, true);
}

// A temperature stack of 3 levels instead of 10.
void StartFromGridsWithAShortTemperatureStack(UnsatzonHeatTest& t) { StartFromGrids(t, 3, 0.3, false); }
void StartFromGridsWithANodataTemperature(UnsatzonHeatTest& t) { StartFromGrids(t, 10, 4.0, true); }

// Heat transfer off, the snow model's permafrost grids and [permafrost]
// with the reduced k_sat of line 5 (the soil's k_sat is 1e-5 m/s).
void PermafrostWithReducedKsat(UnsatzonHeatTest& t, const std::string& reducedKsat) {
  t.Grid("PermafrostThawDepth", 0.1);
  t.Grid("SnowFreeDaysGrid", 10.0);
  t.Grid("ThawCoeffPermaFrost", 0.03);
  t.heat_ = {"[heat_transfer]", "0 switch",       "",
             "[permafrost]",    "1 method",       "30 age",
             "20 swe",          "thaw.stat 2001", reducedKsat + " reduced k_sat (in m/s)"};
}

const HeatErrorCase kHeatErrorCases[] = {
    {"shortest step 0",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.heat_[20] = "0 shortest";
     },
     17, "FATAL: error in control file,  dTModShortestStep ; unsatzon_modelnot found!"},
    {"longest step below 0",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.heat_[21] = "-5 longest";
     },
     17, "FATAL: error in control file,  dTModLongestStep ; unsatzon_modelnot found!"},
    {"a missing line",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.heat_.resize(29);
     },
     17, "FATAL: error in control file, Writecode thawdepth (heat-tr.mod.) in ; unsatzon_modelnot found!"},
    {"no air temperature", [](auto&) {}, 33, "temperature"},
    {"temperature stack of other levels", StartFromGridsWithAShortTemperatureStack, 13,
     "FATAL: wrong number of levels in stack temper.stk (there are 3 level, it must be 10"},
    // Values that would never end the heat step count or its heat steps.
    {"longest step 1e-300",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.heat_[21] = "1e-300 longest";
     },
     17, "FATAL: [heat_transfer] line 21: dTModLongestStep must be at least 1 s. Here: 1e-300"},
    {"shortest step 0.5",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.heat_[20] = "0.5 shortest";
     },
     17, "FATAL: [heat_transfer] line 20: dTModShortestStep must be at least 1 s. Here: 0.5"},
    {"time interval 2147483647 minutes",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.section_[2] = "2147483647 time interval";
     },
     17,
     "FATAL: [heat_transfer] line 20: dTModShortestStep 60 s divides the time step of 2.14748e+09 minutes into up "
     "to 2.14748e+09 heat steps a cell; at most 1e+06 are computed"},
    {"time interval 2147483647 minutes, longest step the shorter",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.section_[2] = "2147483647 time interval";
       t.heat_[20] = "3600 shortest";
     },
     17,
     "FATAL: [heat_transfer] line 21: dTModLongestStep 1800 s divides the time step of 2.14748e+09 minutes into up "
     "to 7.15828e+07 heat steps a cell; at most 1e+06 are computed"},
    // Constants that turn the stored heat or the conductivities impossible.
    {"negative conductivity of water",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.heat_[11] = "-0.5562 lam w";
     },
     17, "FATAL: [heat_transfer] line 11: dTModLamWat must be above 0. Here: -0.5562"},
    {"conductivity of ice 0",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.heat_[12] = "0 lam i";
     },
     17, "FATAL: [heat_transfer] line 12: dTModLamIce must be above 0. Here: 0"},
    {"negative latent heat",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.heat_[16] = "-334000 L";
     },
     17, "FATAL: [heat_transfer] line 16: dTModLatHeat must not be negative. Here: -334000"},
    {"negative heat capacity of water",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.heat_[13] = "-4187 c w";
     },
     17, "FATAL: [heat_transfer] line 13: dTModCWater must not be negative. Here: -4187"},
    {"table scale 0",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.heat_[18] = "0 factor";
     },
     17, "FATAL: [heat_transfer] line 18: dTModFactor must be above 0. Here: 0"},
    {"negative n-factor",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.heat_[22] = "-1 nf freezing";
     },
     17, "FATAL: [heat_transfer] line 22: dTModNFactorFreezing must not be negative. Here: -1"},
    {"lower boundary below absolute zero",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.heat_[5] = "-300 base";
     },
     17,
     "FATAL: [heat_transfer] lines 5 and 6: dTModLowBoundBase -300 and dTModLapseRate -0.007 give a temperature "
     "below the soil of -302.1 deg C at row 1, column 1; it must be at or above absolute zero (-273.15 deg C)"},
    // Nodata inside the basin taken as a value.
    {"nodata in the lower-boundary grid",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.Grid("T_Lower_Boundary_Condition", 3.5)[2][1] = -9999.0;
     },
     33,
     "the temperature below the soil must be at or above absolute zero (-273.15 deg C) inside the basin; row 2, "
     "column 1 holds -9999"},
    {"lower-boundary grid below absolute zero",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.Grid("T_Lower_Boundary_Condition", 3.5)[1][2] = -274.0;
     },
     33,
     "the temperature below the soil must be at or above absolute zero (-273.15 deg C) inside the basin; row 1, "
     "column 2 holds -274"},
    {"nodata in the heat-flux grid",
     [](auto& t) {
       t.Grid("temperature", 5.0);
       t.Grid("HeatFlux_Lower_Boundary_Condition", 0.06)[1][1] = -9999.0;
     },
     33, "the heat flux from below must be a finite number inside the basin; row 1, column 1 holds -9999"},
    {"nodata in the temperature stack of a warm start", StartFromGridsWithANodataTemperature, 13,
     "FATAL: stack temper.stk: row 1, column 2, layer 3 holds -9999; the soil temperature of a warm start must be at "
     "or above absolute zero (-273.15 deg C) in every layer inside the basin"},
    // The permafrost's reduced conductivity, without heat transfer.
    {"reduced k_sat 1e308", [](auto& t) { PermafrostWithReducedKsat(t, "1e308"); }, 17,
     "FATAL: [permafrost] line 5: the reduced k_sat of permafrost must lie within 0 and the largest saturated "
     "conductivity of the soil table (1e-05 m/s). Here: 1e+308"},
    {"negative reduced k_sat", [](auto& t) { PermafrostWithReducedKsat(t, "-1e-8"); }, 17,
     "FATAL: [permafrost] line 5: the reduced k_sat of permafrost must lie within 0 and the largest saturated "
     "conductivity of the soil table (1e-05 m/s). Here: -1e-08"},
};

// The values the example and the text use, and the edges of the bounds,
// build and step with finite temperatures.
struct HeatAcceptedCase {
  const char* what;
  void (*edit)(UnsatzonHeatTest&);
};

class UnsatzonHeatAcceptedTest : public UnsatzonHeatTest, public ::testing::WithParamInterface<HeatAcceptedCase> {};

const HeatAcceptedCase kHeatAcceptedCases[] = {
    {"the text's values", [](auto&) {}},
    {"n-factors and latent heat 0",
     [](auto& t) {
       t.heat_[16] = "0 L";
       t.heat_[22] = "0 nf freezing";
       t.heat_[23] = "0 nf thawing";
     }},
    {"heat steps of 1 s on hourly steps",
     [](auto& t) {
       t.section_[2] = "60 time interval";
       t.heat_[20] = "1 shortest";
       t.heat_[21] = "1 longest";
     }},
    {"a step of 10 days at the text's bounds", [](auto& t) { t.section_[2] = "14400 time interval"; }},
    {"a lower boundary at absolute zero",
     [](auto& t) {
       t.heat_[5] = "-273.15 base";
       t.heat_[6] = "0 lapse";
     }},
    {"registered boundaries with nodata outside the basin only",
     [](auto& t) {
       t.Grid("T_Lower_Boundary_Condition", 3.5);
       t.Grid("HeatFlux_Lower_Boundary_Condition", 0.06);
     }},
    {"a warm start's temperatures",
     [](auto& t) {
       StartFromGrids(t, 10, -5.0, false);
       t.section_[kReadGridLine] = "3";  // the state grids without the storage-content file
     }},
    {"reduced k_sat 0", [](auto& t) { PermafrostWithReducedKsat(t, "0"); }},
    {"reduced k_sat of the soil's own", [](auto& t) { PermafrostWithReducedKsat(t, "1e-5"); }},
};

TEST_P(UnsatzonHeatAcceptedTest, BuildsAndStepsWithFiniteTemperatures) {
  GetParam().edit(*this);
  if (Named("temperature") == nullptr) Grid("temperature", 5.0);
  moreSections_ = Joined(heat_) + "\n";
  auto uz = Build();
  uz->InitialiseFirstStepTemperatures();
  const ModelDate date{24, 1, 6, 2020};
  uz->LinkTracerGrids(0, {}, statistics_, 200);
  uz->BeginTimeStep(date);
  uz->RunTimeStep(date);
  uz->EndTimeStep(date);
  if (!uz->HeatTransferOn()) return;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j)
      for (int k = 1; k <= 10; ++k) {
        const double t = Temperatures()[i][j][k];
        EXPECT_TRUE(std::isfinite(t) && t >= -273.15) << i << " " << j << " " << k << ": " << t;
      }
}

INSTANTIATE_TEST_SUITE_P(HeatTransfer, UnsatzonHeatAcceptedTest, ::testing::ValuesIn(kHeatAcceptedCases),
                         CaseName<HeatAcceptedCase>);

TEST_P(UnsatzonHeatErrorTest, EndsWithItsCodeAndMessage) {
  const HeatErrorCase& c = GetParam();
  c.edit(*this);
  EXPECT_EQ(BuildWithHeatError(), c.code);
  std::string expected = c.message;
  if (expected.starts_with("FATAL: ")) expected.erase(0, 7);  // the console shows no level
  EXPECT_NE(Log().find(expected), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(HeatTransfer, UnsatzonHeatErrorTest, ::testing::ValuesIn(kHeatErrorCases),
                         CaseName<HeatErrorCase>);

// --- The pre-spin-up ---------------------------------------------------

class UnsatzonPreSpinUpTest : public UnsatzonHeatTest {
 protected:
  // Eight layers of 0.25 m: the permafrost reference depth of 1 m is the
  // bottom of layer 4.
  void SetUp() override {
    UnsatzonHeatTest::SetUp();
    soils_[1] = UniformSoil(8, 0.25);
    air_ = &Grid("temperature", 0.0);
  }

  // One year of daily steps: +5 deg C on 200 days, -5 on 165.
  void RunYear(unsatzonmodellklasse& uz) {
    for (int day = 1; day <= 365; ++day) {
      for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) (*air_)[i][j] = day <= 200 ? 5.0 : -5.0;
      uz.FreezingDegreeDaysStep(ModelDate{24, 1, 1, 2019});
    }
  }

  void CheckYearProfile(const char* nThawing, double ttop);

  Matrix* air_ = nullptr;
};

// 1000 thawing and 825 freezing degree days, MAT = 175 / 365 = 0.479 deg C.
// Equal thawed and frozen conductivities (ice given the conductivity of
// water): TTOP = (1000 - 825) / 365 = +0.479 deg C, no permafrost, the
// profile starts at MAT and rises by d 0.06 / lambda per layer. Half the
// thawing n-factor: TTOP = (500 - 825) / 365 = -0.890 deg C, permafrost
// from the reference depth down, linear between MAT at the surface and
// TTOP above.
void UnsatzonPreSpinUpTest::CheckYearProfile(const char* nThawing, double ttop) {
  heat_[12] = "0.5562 ice as water";
  heat_[23] = nThawing;
  auto uz = BuildWithHeat();
  RunYear(*uz);
  EXPECT_NEAR((*Named("thawingDegreeDays"))[1][2], 1000.0, 1e-9);
  EXPECT_NEAR((*Named("FreezingDegreeDays"))[2][1], 825.0, 1e-9);
  EXPECT_EQ((*Named("DailyTemperature"))[1][1], 0.0);

  uz->InitSoilTemperatureFromSpinUp();
  EXPECT_FALSE(uz->TemperaturesNotInitialised());
  const double mat = 175.0 / 365.0;
  const Matrix3D& t = Temperatures();
  const Matrix3D& theta = Stack("theta");
  const Matrix3D& z = Stack("geodetic_heads");
  auto lambda = [&](int k) { return Conductivity(0.45, theta[1][1][k], 0.58, 0.5562); };
  if (ttop >= 0.0) {
    EXPECT_NEAR(t[1][1][1], mat, 1e-12);
    for (int k = 2; k <= 8; ++k) EXPECT_NEAR(t[1][1][k], t[1][1][k - 1] + 0.25 * 0.06 / lambda(k), 1e-12) << k;
  } else {
    EXPECT_NEAR(t[1][1][4], ttop, 1e-12);
    for (int k = 5; k <= 8; ++k) EXPECT_NEAR(t[1][1][k], t[1][1][k - 1] + 0.25 * 0.06 / lambda(k), 1e-12) << k;
    for (int k = 1; k <= 3; ++k) {
      const double share = (z[1][1][0] - z[1][1][k]) / (z[1][1][0] - z[1][1][4]);
      EXPECT_NEAR(share, 0.25 * k, 1e-12);
      EXPECT_NEAR(t[1][1][k], mat + share * (ttop - mat), 1e-12) << k;
    }
  }
  // Written under their names; the accumulators are gone.
  for (const char* name : {"FreezingDegreeDays", "thawingDegreeDays", "AnnualTemperature", "Soil_Temperature_Stack"}) {
    EXPECT_TRUE(fs::exists(dir_.Path() / name)) << name;
  }
  for (const char* name : {"FreezingDegreeDays", "thawingDegreeDays", "DailyTemperature", "AnnualTemperature"}) {
    EXPECT_EQ(Named(name), nullptr) << name;
  }
  // The first step keeps the pre-spun profile.
  const double top = t[1][1][1];
  uz->InitialiseFirstStepTemperatures();
  EXPECT_EQ(t[1][1][1], top);
}

TEST_F(UnsatzonPreSpinUpTest, AYearAboveZeroTtopGivesNoPermafrost) { CheckYearProfile("1 nf thawing", 175.0 / 365.0); }

TEST_F(UnsatzonPreSpinUpTest, AYearBelowZeroTtopGivesPermafrost) {
  CheckYearProfile("0.5 nf thawing", -325.0 / 365.0);
}

// An accumulator registered before is taken (from 0 on the domain) and
// stays with its owner.
TEST_F(UnsatzonPreSpinUpTest, ARegisteredAccumulatorIsTakenAndKept) {
  Matrix& freezing = Grid("FreezingDegreeDays", 77.0);
  auto uz = BuildWithHeat();
  RunYear(*uz);
  EXPECT_NEAR(freezing[1][1], 825.0, 1e-9);
  uz->InitSoilTemperatureFromSpinUp();
  EXPECT_EQ(Named("FreezingDegreeDays"), &freezing);
  EXPECT_EQ(Named("thawingDegreeDays"), nullptr);
}

TEST_F(UnsatzonPreSpinUpTest, EndsWithoutHeatTransferOrWithoutRoomForItsGrids) {
  {
    auto uz = Build();  // no [heat_transfer]
    EXPECT_EQ(ErrorCodeOf([&] { uz->FreezingDegreeDaysStep(ModelDate{24, 1, 1, 2019}); }), 1040);
    EXPECT_NE(Log().find("heat transfer model not active in unsatzon_model. This is required for pre-SpinUp!"),
              std::string::npos);
  }
  auto uz = BuildWithHeat();
  for (int k = 1; registry_.FirstFreeRecord() <= GridRegistry::kLastUsableRecord; ++k) {
    Grid("filler" + std::to_string(k), 0.0);
  }
  EXPECT_EQ(ErrorCodeOf([&] { uz->FreezingDegreeDaysStep(ModelDate{24, 1, 1, 2019}); }), 12);
  EXPECT_NE(Log().find("no more free grids in memory, (max. 1000)!"), std::string::npos);
}

}  // namespace
}  // namespace tavrin::test
