/*
 * These tests build an unsaturated zone on a small basin and check what the construction leaves
 * behind: the grids in the shared registry, their initial values, and the statistics, single-point
 * and log files. A test first edits the lines of section_ and adds grids that other modules would
 * supply, then calls Build, because the build is what reads the options, registers the grids and
 * creates the files. Afterwards it looks at registry_ by name or record index and at the files in
 * the run directory. Only the river exchange files come later, from LinkTracerGrids.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "framework/grid_test_object.h"
#include "soil/unsaturated_zone/unsaturated_zone_fixture.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

namespace tavrin::test {
namespace {

class UnsatzonGridsTest : public UnsaturatedZoneFixture {
 protected:
  // Runs before each test, so a test that needs another basin shape has to empty registry_ and
  // grids_ before it calls SetUpSoilBasin again.
  void SetUp() override { SetUpSoilBasin(2, 2, {1, 2}); }

  // What one registry record shows after the build. stack is true when the record holds values per
  // layer and not a single grid.
  struct Entry {
    std::string name;
    std::string file;
    int outputMode;
    bool stack;
  };
  // The records after the fixture's own grids.
  std::vector<Entry> OwnRecords(int first) const {
    // Walks the registry from first up to the first unnamed record, so it relies on records being
    // filled without gaps. first has to be taken before Build; taken afterwards, it would already
    // lie behind the grids to be listed.
    std::vector<Entry> entries;
    for (int index = first; index <= GridRegistry::kLastUsableRecord && registry_[index].IsNamed(); ++index) {
      const GridRecord& r = registry_[index];
      entries.push_back({r.internalName, r.fileName, r.outputMode, r.stack != nullptr});
    }
    return entries;
  }
  // Bare file names of the run directory with this extension, dot included. The set makes
  // comparisons independent of the order in which the directory is listed, which the standard
  // leaves open.
  std::set<std::string> Files(const std::string& extension) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      if (entry.path().extension() == extension) names.insert(entry.path().filename().string());
    }
    return names;
  }
};

// The expected list fixes the registration order, which differs from the order of the lines in
// section_: GWSTAND-Grid is pair 7 there, yet its grid is registered first.
TEST_F(UnsatzonGridsTest, RegistersItsGridsInOrderWithNamesAndWriteCodes) {
  // Each grid takes two lines from kFirstGridLine on, and the second one holds the write code.
  // Pair 7 counted from zero thus has its code at offset 2 * 7 + 1 = 15, which must come back as
  // outputMode 1 of gwstand.grd.
  section_[kFirstGridLine + 2 * 7 + 1] = "1";   // GWSTAND-Grid
  section_[kFirstGridLine + 2 * 3 + 1] = "2";   // Theta
  section_[kFirstGridLine + 2 * 14 + 1] = "3";  // QD-Grid
  const int first = registry_.FirstFreeRecord();
  auto uz = Build();
  const std::vector<Entry> expected = {
      {"groundwater_distance", "gwstand.grd", 1, false},
      {"geodetic_heads", "hgeo.grd", 0, true},
      {"theta", "theta.grd", 2, true},
      {"hydraulic_heads", "hh.grd", 0, true},
      {"baseflow", "deltagw.grd", 0, false},
      {"groundwater_level", "gwlevel.grd", 0, false},
      {"Theta_in_GWLEVEL", "gwtheta.grd", 0, false},
      {"q_down", "qunten.grd", 0, true},
      {"SB_1_grid", "sb05.grd", 0, false},
      {"MeanThetaInRootZone", "MeanThetaInRootZone", 0, false},
      {"ETR2ETP", "", 0, false},
      {"GWTableExtern", "GWTableExtern", 0, false},
      {"Balance", "Balance", 0, false},
      {"tangens_beta", "tangens_beta", 0, false},
      {"SB_2_grid", "sb1.grd", 0, false},
      {"macropore_infiltration", "macro.grd", 0, false},
      {"ROOTgrid", "wurz.grd", 0, false},
      {"groundwater_recharge", "gwn.grd", 0, false},
      {"Capillar_Uprise", "uprise.grd", 0, false},
      {"Percolation", "percol.grd", 0, false},
      {"directflow", "qd.grd", 3, false},
      {"interflow", "qi.grd", 0, false},
      {"infiltration_excess", "infex.grd", 0, false},
      {"total_infiltration", "total_infiltration", 0, false},
      {"infiltration_saturation", "satt.grd", 0, false},
  };
  const std::vector<Entry> seen = OwnRecords(first);
  // Has to be an ASSERT: the loop indexes expected with the positions of seen and would run past
  // its end if more grids were registered.
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t k = 0; k < seen.size(); ++k) {
    EXPECT_EQ(seen[k].name, expected[k].name) << k;
    EXPECT_EQ(seen[k].file, expected[k].file) << seen[k].name;
    EXPECT_EQ(seen[k].outputMode, expected[k].outputMode) << seen[k].name;
    EXPECT_EQ(seen[k].stack, expected[k].stack) << seen[k].name;
  }
  // theta is the third grid registered, hence first + 2. Its stack has one level for each of the
  // ten soil layers.
  EXPECT_EQ(registry_[first + 2].levelCount, 10);
}

// With the options on, eight grids join the 25 of the plain build. They are slotted in between the
// others, ponding_storage for instance in second place, so code that counts record positions gets
// other numbers once an option is set.
TEST_F(UnsatzonGridsTest, OptionsAddTheirGrids) {
  section_[3] = "3";
  section_[5] = "1 pond";
  section_[6] = "1 drainage";
  // These lines are read from the end of the section, so they must be appended after the existing
  // ones and in this order.
  for (const char* line : {"60", "sub.stat 2001", "sub.grd", "0"}) section_.push_back(line);
  Grid("max_ponding_storage", 0.0);
  Grid("drainage_depth", 0.5);
  Grid("drainage_distance", 10.0);
  Grid("irrigation_codes", 0.0);
  IrrigationTable table(1);
  // Taken after the input grids above are registered, which keeps max_ponding_storage, the
  // drainage grids and irrigation_codes out of the compared names.
  const int first = registry_.FirstFreeRecord();
  auto uz = Build(&table);
  std::vector<std::string> names;
  for (const Entry& e : OwnRecords(first)) names.push_back(e.name);
  const std::vector<std::string> expected = {"groundwater_distance",
                                             "ponding_storage",
                                             "geodetic_heads",
                                             "theta",
                                             "hydraulic_heads",
                                             "baseflow",
                                             "groundwater_level",
                                             "Theta_in_GWLEVEL",
                                             "q_down",
                                             "SB_1_grid",
                                             "MeanThetaInRootZone",
                                             "irrigation_amounts",
                                             "Max_Pumping",
                                             "SBLOW_grid",
                                             "SBHIGH_grid",
                                             "ETR2ETP",
                                             "GWTableExtern",
                                             "Balance",
                                             "tangens_beta",
                                             "SB_2_grid",
                                             "macropore_infiltration",
                                             "number_of_substeps",
                                             "ROOTgrid",
                                             "groundwater_recharge",
                                             "Capillar_Uprise",
                                             "Percolation",
                                             "directflow",
                                             "interflow",
                                             "infiltration_excess",
                                             "total_infiltration",
                                             "infiltration_saturation",
                                             "drainage_flow",
                                             "drainage_level"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(uz->ConfigurationTag(), "+ir,+dr,+po,");
}

// Both input grids are changed before Build, since the initial values are derived from them there.
// Cell (2, 2) leaves the domain through its nodata zone, and cell (1, 2) gets a slope of its own.
TEST_F(UnsatzonGridsTest, InitialValuesInsideAndOutsideTheDomain) {
  (*Named("zonegrid_soilmodel"))[2][2] = kNodata;
  (*Named("slope_angle"))[1][2] = 45.0;
  auto uz = Build();
  // The grid holds the slope angle in radians, about 0.7854 for 45 degrees. The comparison is
  // exact, so pi must be cut to the same digits as in the soil model.
  EXPECT_EQ((*Named("tangens_beta"))[1][2], 45.0 * 3.141592653 / 180.0);
  EXPECT_EQ((*Named("tangens_beta"))[2][2], kNodata);
  EXPECT_EQ((*Named("ETR2ETP"))[1][1], 1.0);
  EXPECT_EQ((*Named("ETR2ETP"))[2][2], kNodata);
  EXPECT_EQ((*Named("directflow"))[1][1], 0.0);
  EXPECT_EQ((*Named("directflow"))[2][2], kNodata);
  // Unlike the other grids checked here, GWTableExtern starts at 0 outside the domain too, so its
  // values cannot be used to recognise nodata cells.
  EXPECT_EQ((*Named("GWTableExtern"))[2][2], 0.0);
  EXPECT_EQ(Stack("theta")[2][2][5], kNodata);
  EXPECT_EQ((*Named("groundwater_distance"))[2][2], kNodata);
}

// The candidates are added from the lowest to the highest priority with a new build after each, so
// every later name has to win over those already registered. In the last build all three are
// present and throughfall0 is taken.
TEST_F(UnsatzonGridsTest, TheWaterInputIsTheFirstOfThroughfallSnowOutflowAndPrecipitation) {
  EXPECT_EQ(Build()->WaterInputName(), "precipitation");
  Grid("snowcover_outflow", 0.0);
  EXPECT_EQ(Build()->WaterInputName(), "snowcover_outflow");
  Grid("throughfall0", 0.0);
  EXPECT_EQ(Build()->WaterInputName(), "throughfall0");
}

// A grid found under its name is shared: it stays the only record of that name and keeps its
// values. Here 0.7 survives, although a grid the soil registers itself would start at 1.0.
TEST_F(UnsatzonGridsTest, GridsOfOtherModulesAreUsedNotRegisteredAgain) {
  Grid("ETR2ETP", 0.7);
  auto uz = Build();
  int etr2etp = 0, transpiration = 0;
  for (int index = 1; index <= GridRegistry::kLastUsableRecord && registry_[index].IsNamed(); ++index) {
    etr2etp += registry_[index].internalName == "ETR2ETP" ? 1 : 0;
    transpiration += registry_[index].internalName == "real_transpiration1" ? 1 : 0;
  }
  EXPECT_EQ(etr2etp, 1);
  EXPECT_EQ(transpiration, 1);
  EXPECT_EQ((*Named("ETR2ETP"))[1][1], 0.7);
}

TEST_F(UnsatzonGridsTest, AMissingTranspirationGridEndsTheRunNamingIt) {
  for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
    // Renaming the record hides the grid from the lookup by name while the record stays in use, so
    // the registry keeps its gapless sequence.
    if (registry_[index].internalName == "real_evaporation") registry_[index].internalName = "other";
  }
  EXPECT_EQ(BuildError(), 33);
  EXPECT_NE(Log().find("real_evaporation not found in memory"), std::string::npos);
}

// The conversion from metres works in place on the grid that other modules also see: 0.05 becomes
// 50.0. Negative entries such as -1.0 pass through unscaled. ponding refers to that same matrix,
// so it shows the values after the build.
TEST_F(UnsatzonGridsTest, MaxPondingBecomesMillimetresInTheSharedGrid) {
  section_[5] = "1 pond";
  Matrix& ponding = Grid("max_ponding_storage", 0.05);
  ponding[1][2] = -1.0;
  ponding[2][1] = 0.0;
  auto uz = Build();
  EXPECT_EQ(ponding[1][1], 50.0);
  EXPECT_EQ(ponding[1][2], -1.0);
  EXPECT_EQ(ponding[2][1], 0.0);
  // Registered in the constructor: evapotranspiration and snow look it up next.
  EXPECT_NE(Named("ponding_storage"), nullptr);
}

TEST_F(UnsatzonGridsTest, WithoutFlowTimesOneInfoEntry) {
  auto uz = Build();
  EXPECT_EQ(Count(Log(), "There was no flow travel time grid for surface runoff read in"), 1);
  EXPECT_EQ(uz->ConfigurationTag(), "");
  // Drops the output of the first build; its info entry would otherwise be counted again for the
  // build with flow_times.
  console_.str("");
  Grid("flow_times", 100.0);
  auto withTimes = Build();
  EXPECT_EQ(Count(Log(), "There was no flow travel time grid"), 0);
  EXPECT_EQ(withTimes->ConfigurationTag(), "+ft,");
}

// --- outputs -----------------------------------------------------------------

TEST_F(UnsatzonGridsTest, TwelveStatisticsWithTheirCaptionsAndDecimals) {
  auto uz = Build();
  const std::set<std::string> expected = {"gwstand.stat", "gwn.stat",   "sb1.stat",   "sb2.stat",
                                          "root.stat",    "infex.stat", "qd.stat",    "qi.stat",
                                          "qb.stat",      "qg.stat",    "macro.stat", "infilt.stat"};
  // The files exist as soon as the build is done, before any step has run. Comparing whole sets
  // also catches a surplus file.
  EXPECT_EQ(Files(".stat"), expected);
  // Must stay in the order of StatisticWriters, because the loop pairs entry k with writer k. The
  // trailing blanks in some captions are part of the text compared.
  const struct {
    const char* file;
    const char* caption;
    int decimals;
  } statistics[] = {
      {"gwstand.stat", "groundwater level [m below surface] (GWSTAND)", 5},
      {"gwn.stat", "groundwater recharge per zone [mm] (GWN)", 5},
      {"sb1.stat", "rel. soil moisture 0..root depth per zone ", 5},
      {"sb2.stat", "abs. soil moisture 0..profile depth per zone ", 5},
      {"root.stat", "root depth [mm per zone] ", 5},
      {"infex.stat", "Infiltration excess [mm per zone]  ", 5},
      {"qd.stat", "direct discharge [mm per Zone] (QD)", 6},
      {"qi.stat", "Interflow [mm per zone]", 6},
      {"qb.stat", "base flow [mm per Zone]", 6},
      {"qg.stat", "total runoff [mm per zone] (sum of QB, QI und QD)", 6},
      {"macro.stat", "macropore_infiltration_per_zone_[mm] ", 6},
      {"infilt.stat", "total_infiltration_per_zone_[mm] ", 6},
  };
  const std::vector<zonalstatistic*> writers = uz->StatisticWriters();
  ASSERT_EQ(writers.size(), 12u);
  for (std::size_t k = 0; k < writers.size(); ++k) {
    const auto& s = statistics[k];
    SCOPED_TRACE(s.file);
    writers[k]->ResetStep();
    // One third prints as an endless row of 3s, which makes the number of decimals visible in the
    // file.
    writers[k]->AddValue(1, 1, 1, 1.0 / 3.0, 1.0);
    writers[k]->CompleteStep(2020, 1, 1, 24);
    // The completed step sits in the writer's buffer; the file has to be written before it is read
    // back.
    writers[k]->WriteBuffer();
    const std::string text = ReadFile(dir_.File(s.file));
    EXPECT_NE(text.find(std::string("\n") + s.caption + "_submodel:unsatzon_model\n"), std::string::npos) << text;
    // With 5 decimals the text must hold 0.33333 between two tabs, and the check after it rules
    // out a sixth 3. Together they pin the exact precision.
    EXPECT_NE(text.find("\t0." + std::string(static_cast<std::size_t>(s.decimals), '3') + "\t"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("\t0." + std::string(static_cast<std::size_t>(s.decimals) + 1, '3')), std::string::npos);
  }
}

TEST_F(UnsatzonGridsTest, ConditionalStatisticsAppearUnderTheirConditions) {
  section_[5] = "1 pond";
  section_[6] = "1 drainage";
  section_[3] = "3";
  for (const char* line : {"60", "sub.stat 2001", "sub.grd", "0"}) section_.push_back(line);
  Grid("max_ponding_storage", 0.0);
  Grid("drainage_depth", 0.5);
  Grid("drainage_distance", 10.0);
  Grid("GlacierizedCells", 0.0);
  Grid("GlacierMassBalance", 0.0);
  Grid("aquifer_thickness_1", 10.0);
  Grid("gw_storage_coeff_1", 0.2);
  auto uz = Build();
  const std::set<std::string> files = Files(".stat");
  for (const char* name : {"sub.stat", "qdrain.stat", "pond.stat", "sb2_immo.stat"}) {
    EXPECT_TRUE(files.contains(name)) << name;
  }
  // The twelve standard files plus the four named above. The exact count also shows that gwin.stat
  // and gwex.stat do not exist yet at this point.
  EXPECT_EQ(files.size(), 16u);
  EXPECT_NE(ReadFile(dir_.File("sb2_immo.stat"))
                .find("immobilised or mobilised soil water by glacier resizing 0..profile depth per zone "),
            std::string::npos);
  // The groundwater model's river exchange is linked with the tracers.
  uz->groundwaterFlag = 1;
  uz->LinkTracerGrids(0, {}, statistics_, 200);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("gwin.stat")));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("gwex.stat")));
  EXPECT_NE(Named("river_infiltration"), nullptr);
  EXPECT_NE(Named("river_exfiltration"), nullptr);
  ASSERT_NE(uz->GetRiverExchangeRecords(), nullptr);
  EXPECT_EQ(uz->GetRiverExchangeRecords()->Subbasins(), uz->soilModelZones.zoneCount);
  // Compares pointers: the groundwater model works on the registered grid itself, not on a copy.
  EXPECT_EQ(uz->GroundwaterGrids().aquiferThickness, Named("aquifer_thickness_1"));
}

// Without a control point the buffers have capacity 0 and no text file is created. The log then
// lacks the line for the point but still carries the mean over all cells.
TEST_F(UnsatzonGridsTest, NoControlPointNoSinglePointFiles) {
  auto uz = Build();
  EXPECT_TRUE(Files(".txt").empty());
  EXPECT_EQ(uz->SinglePointCapacity(soil::kThetaFile), 0);
  const std::string log = ReadFile(dir_.File("modell_0.log"));
  EXPECT_EQ(log.find("control point"), std::string::npos);
  EXPECT_NE(log.find("mean soil water content for all cells at model-start: "), std::string::npos);
}

TEST_F(UnsatzonGridsTest, ASinglePointBufferFillsTwoMebibytes) {
  section_[kControlPointLine] = "2 1";
  auto uz = Build();
  // The capacity is the number of records that fit whole into 2 * 1024 * 1024 bytes, at 8 bytes
  // per value plus a fixed 32. For theta with ten layers that is 8 * 11 + 32 = 120 bytes, and
  // 2097152 / 120 = 17476.27 is cut to 17476.
  EXPECT_EQ(uz->SinglePointCapacity(soil::kThetaFile), 2097152 / (8 * 11 + 32));
  EXPECT_EQ(uz->SinglePointCapacity(soil::kThetaFile), 17476);
  EXPECT_EQ(uz->SinglePointCapacity(soil::kOtherDataFile), 2097152 / (8 * 25 + 32));
}

// Three land-use layers and three soil layers; the point (1, 2).
TEST_F(UnsatzonGridsTest, SinglePointHeadersAreByteExact) {
  soils_[1] = UniformSoil(3, 0.2);
  multilayer_.assign(2, MultilayerLanduseEntry{});
  multilayer_[1].layerCount = 3;
  settings_.multilayerLanduseTable = &multilayer_;
  // The build looks up these grids for each land-use layer by name plus layer number, so layers 2
  // and 3 need theirs before Build.
  for (int k = 2; k <= 3; ++k) {
    for (const char* prefix :
         {"landuse", "root_depth", "vegetation_coverage_degree", "leaf_area_index", "SurfaceCanopyResistance",
          "SurfaceIntercepResistance", "RoughnessLength", "pot_transpiration", "real_transpiration"}) {
      Grid(prefix + std::to_string(k), 0.0);
    }
  }
  section_[kControlPointLine] = "1 2";
  auto uz = Build();
  const std::string date = "YY\tMM\tDD\tHH\t";
  // No step has run, so each file holds its header alone and can be compared whole. Only the first
  // column names row, column and layer; the later ones give just the layer.
  EXPECT_EQ(ReadFile(dir_.File("hhyd.txt")), date + "hhyd[1][2][1]\t[2]\t[3]\t\n");
  EXPECT_EQ(ReadFile(dir_.File("theta.txt")), date + "theta[1][2][1]\t[2]\t[3]\t\n");
  EXPECT_EQ(ReadFile(dir_.File("qbottom.txt")), date + "q_bottom[1][2][1]\t[2]\t[3]\t\n");
  EXPECT_EQ(ReadFile(dir_.File("interflow.txt")), date + "interflow_per_layer[1][2][1]\t[2]\t[3]\t\n");
  EXPECT_EQ(ReadFile(dir_.File("etr.txt")),
            date + "etr[1][2](etr[0] is evaporation from first layer)[0]\t[1]\t[2]\t[3]\t\n");
  EXPECT_EQ(ReadFile(dir_.File("other.txt")),
            date +
                "otherdata[1][2]QD\tQI\tDELTAGW/QB\tQINF\tGWIN\tGWEX\tGWN\tUPRISE\tPERCOL\tMACR\tQDRAIN\tACT_POND\t"
                "INFEX\tGWST\tGWLEVEL\tROOT\tAlbedo\tRSE"
                "\tLAI_1\tVCF_1\tRSC_1\tRSI_1\tROOT_1\tZ0_1\tLAI_2\tVCF_2\tRSC_2\tRSI_2\tROOT_2\tZ0_2"
                "\tLAI_3\tVCF_3\tRSC_3\tRSI_3\tROOT_3\tZ0_3\n");
  // Six values per land-use layer and 19 others, one more than the 18 fixed columns of the header.
  // Three layers give 37 values, 8 * 37 + 32 = 328 bytes and room for 6393 records; the single
  // layer of the test before gives the 25 used there.
  EXPECT_EQ(uz->SinglePointCapacity(soil::kOtherDataFile), 2097152 / (8 * (6 * 3 + 19) + 32));
}

// A start from grids with theta 0.3 in three layers of 0.2 m: 0.18 m of
// water per cell, 0.27 m at saturation; cell (1, 1) is half glacierized.
// The fixture's writers on a basin of 2 rows and 3 columns: every cell of
// the state read from grids lands where it was written.
TEST_F(UnsatzonGridsTest, AStartFromGridsOfABasinThatIsNotSquare) {
  // SetUp has already registered a 2 by 2 basin. Registry and grids are emptied first so that no
  // grid of the old shape is found by name.
  registry_ = GridRegistry();
  grids_.clear();
  SetUpSoilBasin(2, 3, {1, 2});
  section_[kReadGridLine] = "1";
  WriteStateFiles(0.3, 4.0);
  // Six different values, row by row, so that swapped rows and columns would show: the third
  // belongs to cell (1, 3) and the fourth to cell (2, 1).
  WriteGrid("gwstand.grd", {-1.0, -1.25, -1.5, -1.75, -2.0, -2.25});
  auto uz = Build();
  const Matrix* distance = nullptr;
  for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
    if (registry_[index].internalName == "groundwater_distance") distance = registry_[index].grid;
  }
  ASSERT_NE(distance, nullptr);
  EXPECT_EQ((*distance)[1][1], -1.0);
  EXPECT_EQ((*distance)[1][3], -1.5);
  EXPECT_EQ((*distance)[2][1], -1.75);
  EXPECT_EQ((*distance)[2][3], -2.25);
  EXPECT_EQ(Stack("theta")[2][3][10], 0.3);
}

TEST_F(UnsatzonGridsTest, StartOfRunLinesWithTheirHandValues) {
  // The three means share the divisor W, the sum of the cell weights, so the last two add up to
  // the first. Without weights they are (0.63 + 0.135) / 4 = 0.19125, 0.63 / 4 = 0.1575 and 0.135
  // / 4 = 0.03375. The glacierized share of a cell counts with its water at saturation, whatever
  // theta was read.
  const struct {
    bool weights;
    const char* means;
  } cases[] = {
      // U = 0.18 (0.5 + 3) = 0.63, G = 0.27 * 0.5 = 0.135, W = 4.
      {false,
       "mean soil water content for all cells at model-start: 0.191250 m^3/m^2\n"
       "mean soil water content for unglacierized or only partly unglacierized cells at model-start: 0.157500 "
       "m^3/m^2\n"
       "mean soil water content for partly or completely glacierized cells at model-start: 0.033750 m^3/m^2\n"},
      // a = 2, 1, 1, 1: U = 0.18 (2 * 0.5 + 3) = 0.72, G = 2 * 0.5 * 0.27 = 0.27, W = 5.
      {true,
       "mean soil water content for all cells at model-start: 0.198000 m^3/m^2\n"
       "mean soil water content for unglacierized or only partly unglacierized cells at model-start: 0.144000 "
       "m^3/m^2\n"
       "mean soil water content for partly or completely glacierized cells at model-start: 0.054000 m^3/m^2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weights);
    // Each case runs in a directory of its own, because modell_0.log is compared as a whole and
    // must hold the lines of one build only. The state grids still go to dir_.
    TempDir run;
    ScopedWorkingDirectory here(run.Path());
    registry_ = GridRegistry();
    grids_.clear();
    SetUpSoilBasin(2, 2, {1, 2}, 3);
    // Doubles the weight of the half glacierized cell only. Without this grid the cells weigh 1
    // each, which gives W = 4.
    if (c.weights) Grid("RelCellArea", 1.0)[1][1] = 2.0;
    Grid("GlacierizedCells", 0.0)[1][1] = 0.5;
    section_[kControlPointLine] = "1 1";
    section_[kReadGridLine] = "1";
    GridTestObject writer(log_, registry_, Geometry{2, 2, 0.0, 0.0, 100.0, kNodata});
    Matrix3D stack = memory_.d3_matrix(1, 2, 1, 2, 3);
    Matrix grid = memory_.matrix(1, 2, 1, 2);
    // The layer index of the stack starts at 0, so k runs over four levels for three layers.
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j)
        for (int k = 0; k <= 3; ++k) stack[i][j][k] = 0.3;
    // The heads get the same 0.3 as theta, which does no harm here: the expected lines follow from
    // theta, the layer thickness and the glacier share.
    for (const char* name : {"theta.grd", "hgeo.grd", "hh.grd"})
      writer.WriteStack(dir_.File(name), stack, 3, true, true);
    for (const char* name : {"gwstand.grd", "gwlevel.grd", "gwtheta.grd", "deltagw.grd"}) {
      writer.WriteGrid(dir_.File(name), grid, true, true);
    }
    auto uz = Build();
    // The line for the control point ignores the glacier: 0.3 * 3 * 0.2 m = 0.18 m gives 180 mm,
    // although half of cell (1, 1) is glacierized. Neither does the cell weight change it, so both
    // cases share this line.
    EXPECT_EQ(ReadFile((run.Path() / "modell_0.log").string()),
              std::string("soil water content (for control point r=1 c=1) at model-start: 180.000000 mm\n") + c.means);
  }
}

}  // namespace
}  // namespace tavrin::test
