/*
 * Feeds small control files to ReadSoilTable and checks the filled table, the error code and the
 * console text. Read writes the text to a temporary file, opens it through an Owner and turns a
 * ModelError into its code, while the fixture's table_ and console_ keep the outcome for the test.
 * A soil type is an old-format row or a block of keys in braces, and both fill the same layer
 * arrays. A bad row ends with 30, a bad block with 29, and a missing section, count or soil type
 * with 17.
 */
#include "tables/soil_table_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "framework/model_object.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// The configuration object's side of the reader: a model object with the
// control file open.
class Owner : public modelobject {
 public:
  Owner(DiagnosticLog& log, const std::string& controlFile)
      : modelobject(&log, controlFile, 0, false, false, "", "", nullptr, 0, nullptr) {
    moduleName_ = "configuration";
    // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be used
    // in a constructor. If the file does not open, the failure is recorded and the test goes on.
    EXPECT_TRUE(controlFile_.Open(controlFile));
  }
  ControlFile& File() { return controlFile_; }
};

// GoogleTest builds a new fixture for each test, so the table and the console start empty there.
// Several Read calls within one test share them, and a test that compares messages has to clear
// console_ in between.
class SoilTableReader : public ::testing::Test {
 protected:
  // The order of these members matters: log_ is initialised from dir_ and console_, so both must
  // be declared above it.
  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  SoilTable table_;

  // Reads the text as the control file; the error code, 0 on success.
  int Read(const std::string& text) {
    // A new Owner for each call means that the reader starts with a newly opened file and no
    // position left from an earlier Read.
    Owner owner(log_, dir_.Write("run.ctl_0.$$$", text));
    try {
      ReadSoilTable(owner, owner.File(), log_, 2, table_);
    } catch (const ModelError& error) {
      // Just the code is handed on; table_ keeps whatever the reader had put into it before the
      // error, which CountsWithoutSoilTypes relies on. Exceptions of other types are not caught
      // and fail the test.
      return error.code;
    }
    return 0;
  }
  // Position 0 is the record ahead of the soil types, so the first soil type of the file is
  // Soil(1). A position beyond the table throws instead of reading past its end.
  const SoilTableEntry& Soil(int position) const { return table_.at(static_cast<std::size_t>(position)); }
};

// Minimal block with the required keys; `extra` is inserted before "}".
std::string Block(int code, const std::string& extra, const std::string& layers = "2 3") {
  // The default "2 3" gives two horizons with 5 layers. Because `extra` comes last and a list
  // counts at its last occurrence, a test can replace one of the keys above: extra "thickness =
  // 0.1 0;" overrides the 0.1 0.3 written here.
  return std::to_string(code) + " loam { method = MultipleHorizons;\n  layers = " + layers +
         ";\n  ksat = 1e-5 2e-6;\n  theta_sat = 0.45 0.40;\n  theta_res = 0.05 0.08;\n  alpha = 2 0.8;\n"
         "  Par_n = 1.5 2.2;\n  thickness = 0.1 0.3;\n" +
         extra + "}\n";
}

// The expected list includes element 0, so it is one longer than the number of layers. In these
// tests element 0 repeats the value of layer 1.
void ExpectLayers(const LayerValues& values, const std::vector<double>& expected) {
  // Unequal sizes end the helper here, before the loop could index past the shorter array; the
  // calling test itself continues.
  ASSERT_EQ(values.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(values[i], expected[i]) << "element " << i;
}

// The assertions show the order of a row: code, name, FCap, mSB, ksat_topmodel, suction, method,
// theta_sat, theta_res, alpha, n, layer count, thickness, maxratio and the reduction of ksat with
// depth. Blanks and tabs both separate fields, and words after the section name and after the
// count are passed over.
TEST_F(SoilTableReader, OldFormatRows) {
  ASSERT_EQ(Read("[other]\n1\n[soil_table] soil types\n2 number of soil types\n"
                 "3 loam 25 35 2e-5 300 1 0.45 0.05 2 1.5 12 0.2 1000 0.5\n"
                 "4\tsand 20 30 1e-4 200 1 0.40 0.08 0.8 2.2 12 0.1 500 1\n"),
            0);
  // Two soil types make three entries, as entry 0 precedes them.
  ASSERT_EQ(table_.size(), 3u);
  // Entry 0 carries the number of soil types in its code and has no layers.
  EXPECT_EQ(Soil(0).code, 2);
  EXPECT_EQ(Soil(0).LayerCount, 0);
  EXPECT_TRUE(Soil(0).ksat.empty());
  const SoilTableEntry& loam = Soil(1);
  EXPECT_EQ(loam.code, 3);
  EXPECT_EQ(loam.name, "loam");
  EXPECT_EQ(loam.method, 1);
  EXPECT_EQ(loam.FCap, 25.0);
  EXPECT_EQ(loam.mSB, 35.0);
  // The difference of the two capacities is taken from percent to a fraction: (35 - 25) / 100 =
  // 0.1.
  EXPECT_DOUBLE_EQ(loam.CapacityDifference, 0.1);
  EXPECT_EQ(loam.ksat_topmodel, 2e-5);
  EXPECT_EQ(loam.suction, 300.0);
  EXPECT_EQ(loam.maxratio, 1000.0);
  EXPECT_EQ(loam.KReduction, 0.5);
  ASSERT_EQ(loam.LayerCount, 12);
  // A row has no horizons; its single set of values goes to each of the 12 layers and to element
  // 0.
  EXPECT_EQ(loam.HorizonCount, 0);
  for (int i = 0; i <= 12; ++i) {
    EXPECT_EQ(loam.theta_sat[i], 0.45);
    EXPECT_EQ(loam.theta_res[i], 0.05);
    EXPECT_EQ(loam.alpha[i], 2.0);
    EXPECT_EQ(loam.Par_n[i], 1.5);
    // A row has no field for m, so it follows from n: 1 - 1 / 1.5 = 1/3.
    EXPECT_DOUBLE_EQ(loam.Par_m[i], 1.0 / 3.0);
    EXPECT_EQ(loam.Par_tau[i], 0.5);
    // Arrays the soil and heat modules read of every layer exist for rows too.
    EXPECT_EQ(loam.k_recession[i], 1.0);
    EXPECT_EQ(loam.DryHeatCapacity[i], -1.0);
    EXPECT_EQ(loam.DryDensity[i], -1.0);
    EXPECT_EQ(loam.DryThermalConduct[i], -1.0);
    // The first fixed suction is 0, where the soil is saturated, so the point equals theta_sat.
    EXPECT_EQ(loam.ThetaBySuction[i][1], 0.45);
    EXPECT_EQ(loam.SeTable[i].size(), 1001u);
  }
  // 0.05 m on top, t - 0.05, then t; conductivity K0 r^z at the midpoint
  // depth z, constant below 2 m (layer 12 has its midpoint at 2.1 m).
  EXPECT_EQ(loam.thickness[0], 0.2);
  EXPECT_EQ(loam.thickness[1], 0.05);
  EXPECT_DOUBLE_EQ(loam.thickness[2], 0.15);
  EXPECT_EQ(loam.thickness[12], 0.2);
  EXPECT_DOUBLE_EQ(loam.SoilDepth, 0.05 + 0.15 + 10 * 0.2);
  EXPECT_DOUBLE_EQ(loam.ksat[1], 2e-5 * std::pow(0.5, 0.025));
  EXPECT_DOUBLE_EQ(loam.ksat[2], 2e-5 * std::pow(0.5, 0.1));
  EXPECT_DOUBLE_EQ(loam.ksat[3], 2e-5 * std::pow(0.5, 0.3));
  // Layer 3 begins at 0.2 m and the layers from there on are 0.2 m thick, so layer 11 spans 1.8 to
  // 2.0 m and has its midpoint at 1.9 m.
  EXPECT_DOUBLE_EQ(loam.ksat[11], 2e-5 * std::pow(0.5, 1.9));
  EXPECT_EQ(loam.ksat[12], loam.ksat[11]);
  // Record defaults that rows keep: the macropore threshold is not converted.
  EXPECT_EQ(loam.PMacroThresh, 1.0);
  EXPECT_EQ(loam.EvapMaxDepth, 0.1);
  EXPECT_EQ(loam.MaxInterflowDepth, 2.0);
  EXPECT_EQ(loam.ThicknessScaling, 1.0);
  EXPECT_EQ(loam.KMinFrozenSoil, -1.0);
  EXPECT_EQ(loam.LogKMinFrozenSoil, -20.0);
  EXPECT_EQ(loam.SU_PAR[1], 0.0);
  EXPECT_EQ(Soil(2).name, "sand");
  EXPECT_DOUBLE_EQ(Soil(2).Par_m[5], 1.0 - 1.0 / 2.2);
  // Reading without a problem must leave the console empty.
  EXPECT_EQ(console_.str(), "");
}

// Apart from k_recession, the optional keys get values unlike the ones BlockDefaults expects, so a
// key that was ignored would show. The method stands here as a bare word before the brace, whereas
// Block writes "method = MultipleHorizons" inside.
TEST_F(SoilTableReader, BlockWithAllKeys) {
  const std::string block =
      "7 clay MultipleHorizons {\n"
      "  layers = 2 3;  ksat = 1e-5 2e-6 ;\n"
      "  theta_sat = 0.45 0.40; theta_res = 0.05 0.08;\n"
      "  alpha = 2 0.8; Par_n = 1.5 2.2; Par_m = 0.3 0.5; Par_tau = 0.4 0.6;\n"
      "  thickness = 0.1 0.3; EvapMaxDepth = 0.15; ThicknessScaling = 2;\n"
      "  GrainSizeDist = 0.2 0.3 0.4 0.05 0.05;\n"
      "  SU_PAR01 = 1.5; SU_PAR10 = 10.5;\n"
      "  k_recession = 1 1; PMacroThresh = 36; MacroCapacity = 72; CapacityRedu = 0.5;\n"
      "  MacroDepth = 0.6; DryHeatCapacity = 800 900; DryDensity = 1500 1600;\n"
      "  DryThermalConduct = 2.5; KMinFrozenSoil = 1e-12; maxratio = 50;\n"
      "  FCap = 20; mSB = 40; ksat_topmodel = 3e-5; suction = 250; MaxInterflowDepth = 1.5;\n"
      "}\n";
  ASSERT_EQ(Read("[soil_table]\n1\n" + block), 0);
  const SoilTableEntry& clay = Soil(1);
  EXPECT_EQ(clay.code, 7);
  EXPECT_EQ(clay.name, "clay");
  EXPECT_EQ(clay.HorizonCount, 2);
  // Element 0 is the sum over the horizons, 2 + 3 = 5; the horizons themselves count from 1.
  EXPECT_EQ(clay.LayersPerHorizon, (std::vector<int>{5, 2, 3}));
  ASSERT_EQ(clay.LayerCount, 5);
  ExpectLayers(clay.theta_sat, {0.45, 0.45, 0.45, 0.40, 0.40, 0.40});
  ExpectLayers(clay.theta_res, {0.05, 0.05, 0.05, 0.08, 0.08, 0.08});
  ExpectLayers(clay.alpha, {2, 2, 2, 0.8, 0.8, 0.8});
  ExpectLayers(clay.Par_n, {1.5, 1.5, 1.5, 2.2, 2.2, 2.2});
  ExpectLayers(clay.Par_m, {0.3, 0.3, 0.3, 0.5, 0.5, 0.5});
  ExpectLayers(clay.Par_tau, {0.4, 0.4, 0.4, 0.6, 0.6, 0.6});
  ExpectLayers(clay.thickness, {0.2, 0.2, 0.2, 0.6, 0.6, 0.6});   // scaled by 2
  ExpectLayers(clay.ksat, {1e-5, 1e-5, 1e-5, 2e-6, 2e-6, 2e-6});  // recession 1
  ExpectLayers(clay.DryHeatCapacity, {800, 800, 800, 900, 900, 900});
  ExpectLayers(clay.DryDensity, {1500, 1500, 1500, 1600, 1600, 1600});
  // The block gives one number for two horizons, and the second horizon repeats it.
  ExpectLayers(clay.DryThermalConduct, {2.5, 2.5, 2.5, 2.5, 2.5, 2.5});
  EXPECT_DOUBLE_EQ(clay.SoilDepth, 2 * 0.2 + 3 * 0.6);
  // ThicknessScaling multiplies the layer thicknesses but not this depth: it stays 0.15 although
  // the scale is 2. MacroDepth below is likewise kept as given.
  EXPECT_EQ(clay.EvapMaxDepth, 0.15);
  EXPECT_EQ(clay.ThicknessScaling, 2.0);
  // Five fractions are given and sum to 1; the remaining two are 0.
  EXPECT_EQ(clay.GrainSizeDist, (std::array<double, 7>{0.2, 0.3, 0.4, 0.05, 0.05, 0.0, 0.0}));
  // The two digits in the key are the index, so SU_PAR01 goes to element 1 and SU_PAR10 to element
  // 10. Element 0 stays 0.
  EXPECT_EQ(clay.SU_PAR[1], 1.5);
  EXPECT_EQ(clay.SU_PAR[10], 10.5);
  EXPECT_EQ(clay.SU_PAR[0], 0.0);
  EXPECT_DOUBLE_EQ(clay.PMacroThresh, 1e-5);  // 36 mm/h
  // Rates are given in mm/h and stored in m/s, which is a division by 3600000: 72 / 3600000 =
  // 2e-5.
  EXPECT_DOUBLE_EQ(clay.MacroCapacity, 2e-5);
  EXPECT_EQ(clay.CapacityRedu, 0.5);
  EXPECT_EQ(clay.MacroDepth, 0.6);
  EXPECT_EQ(clay.KMinFrozenSoil, 1e-12);
  EXPECT_DOUBLE_EQ(clay.LogKMinFrozenSoil, std::log(1e-12));
  EXPECT_EQ(clay.maxratio, 50.0);
  EXPECT_EQ(clay.FCap, 20.0);
  EXPECT_EQ(clay.mSB, 40.0);
  EXPECT_DOUBLE_EQ(clay.CapacityDifference, 0.2);
  EXPECT_EQ(clay.ksat_topmodel, 3e-5);
  EXPECT_EQ(clay.suction, 250.0);
  EXPECT_EQ(clay.MaxInterflowDepth, 1.5);
  EXPECT_EQ(clay.RetentionPoints, 30);
  EXPECT_EQ(clay.SuctionPoints, 30);
  // Layer 4 belongs to the second horizon, and at the last suction point its water content has
  // come down to theta_res, 0.08.
  EXPECT_EQ(clay.ThetaBySuction[4][30], 0.08);
  EXPECT_EQ(clay.HeadShiftTable[5].size(), 1001u);
  // The number after "landuse" is the code of the soil type, 7.
  EXPECT_EQ(console_.str(), "Soil layers for landuse 7 will be scaled by a factor of 2\n");
}

// Block without extra keys holds just the required ones, so the other values checked here are what
// the reader fills in for an absent key.
TEST_F(SoilTableReader, BlockDefaults) {
  ASSERT_EQ(Read("[soil_table]\n1\n" + Block(3, "")), 0);
  const SoilTableEntry& soil = Soil(1);
  EXPECT_EQ(soil.code, 3);
  EXPECT_EQ(soil.EvapMaxDepth, 0.1);  // the first thickness
  EXPECT_EQ(soil.ThicknessScaling, 1.0);
  EXPECT_EQ(soil.GrainSizeDist, (std::array<double, 7>{0.3333, 0.3333, 0.3334, 0, 0, 0, 0}));
  for (double value : soil.SU_PAR) EXPECT_EQ(value, 0.0);
  ExpectLayers(soil.Par_tau, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(soil.k_recession[i], 1.0);
  // The block default is 1000 mm/h and is converted like a given value. A row keeps the record's
  // 1.0 instead, so the two formats differ here.
  EXPECT_DOUBLE_EQ(soil.PMacroThresh, 1000.0 / 3600000.0);
  EXPECT_EQ(soil.MacroCapacity, 0.0);
  EXPECT_EQ(soil.CapacityRedu, 1.0);
  EXPECT_EQ(soil.MacroDepth, 1.0);
  ExpectLayers(soil.DryHeatCapacity, {-1, -1, -1, -1, -1, -1});
  ExpectLayers(soil.DryDensity, {-1, -1, -1, -1, -1, -1});
  ExpectLayers(soil.DryThermalConduct, {-1, -1, -1, -1, -1, -1});
  EXPECT_EQ(soil.KMinFrozenSoil, -1.0);
  EXPECT_EQ(soil.LogKMinFrozenSoil, -20.0);
  EXPECT_EQ(soil.maxratio, 1000.0);
  EXPECT_EQ(soil.FCap, 25.0);
  EXPECT_EQ(soil.mSB, 35.0);
  // This is a fixed default and not the first ksat, which merely has the same value in this block.
  // ListRules shows the difference: ksat = 3e-5 4e-5 still leaves 1e-5 here.
  EXPECT_EQ(soil.ksat_topmodel, 1e-5);
  EXPECT_EQ(soil.suction, 300.0);
  EXPECT_DOUBLE_EQ(soil.CapacityDifference, 0.1);
  EXPECT_DOUBLE_EQ(soil.Par_m[1], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(soil.Par_m[5], 1.0 - 1.0 / 2.2);
  EXPECT_EQ(soil.MaxInterflowDepth, 2.0);
  // Two layers of 0.1 m and three of 0.3 m: 0.2 + 0.9 = 1.1 m.
  EXPECT_DOUBLE_EQ(soil.SoilDepth, 1.1);
  ExpectLayers(soil.ksat, {1e-5, 1e-5, 1e-5, 2e-6, 2e-6, 2e-6});
  EXPECT_EQ(console_.str(), "");  // a scaling of 1 logs nothing
}

// Covers how a list is found and spread over horizons. For layers = 1 2 1 and ksat = 1e-5 2e-6 the
// third horizon repeats 2e-6. As the last occurrence of a key counts, the search for ksat must
// match the whole key: taking ksat_topmodel for it would give 7e-5 instead of 2e-5.
TEST_F(SoilTableReader, ListRules) {
  const struct {
    const char* name;
    std::string block;
    // Expected layer total first, then the layers of each horizon.
    std::vector<int> layersPerHorizon;
    std::vector<double> ksat;
    double ksatTopmodel;
  } cases[] = {
      {"horizons beyond a list take its last number",
       Block(1, "", "1 2 1"),
       {4, 1, 2, 1},
       {1e-5, 1e-5, 2e-6, 2e-6, 2e-6},
       1e-5},
      {"commas separate like blanks", Block(1, "", "2,3"), {5, 2, 3}, {1e-5, 1e-5, 1e-5, 2e-6, 2e-6, 2e-6}, 1e-5},
      {"lists are taken at their last occurrence",
       "1 a { MultipleHorizons; layers = 1; layers = 1 1; ksat = 1e-5; ksat = 3e-5 4e-5; theta_sat = 0.4; theta_res = "
       "0.1;"
       " alpha = 1; Par_n = 2; thickness = 0.1 0.2; }",
       {2, 1, 1},
       {3e-5, 3e-5, 4e-5},
       1e-5},
      {"ksat_topmodel after ksat supplies nothing to ksat",
       "1 a { MultipleHorizons; layers = 1; ksat = 2e-5; ksat_topmodel = 7e-5; theta_sat = 0.4; theta_res = 0.1;"
       " alpha = 1; Par_n = 2; thickness = 0.1; }",
       {1, 1},
       {2e-5, 2e-5},
       7e-5},
      {"a last value may end at the closing brace, words after the numbers are ignored",
       "1 a { MultipleHorizons; layers = 1 1; ksat = 5e-6 6e-6 m/s; theta_sat = 0.4; theta_res = 0.1; alpha = 1;"
       " Par_n = 2; ksat_topmodel = 2e-5 m/s; thickness = 0.1 }",
       {2, 1, 1},
       {5e-6, 5e-6, 6e-6},
       2e-5},
      {"numbers beyond the horizons are ignored",
       "1 a { MultipleHorizons; layers = 1; ksat = 5e-5 6e-5 7e-5; theta_sat = 0.4; theta_res = 0.1; alpha = 1; Par_n "
       "= 2;"
       "\n thickness = 0.1; }",
       {1, 1},
       {5e-5, 5e-5},
       1e-5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // On failure the reader's own message is printed, which tells why the block was refused.
    ASSERT_EQ(Read("[soil_table]\n1\n" + c.block + "\n"), 0) << console_.str();
    const SoilTableEntry& soil = Soil(1);
    EXPECT_EQ(soil.LayersPerHorizon, c.layersPerHorizon);
    EXPECT_EQ(soil.LayerCount, c.layersPerHorizon[0]);
    EXPECT_EQ(soil.HorizonCount, static_cast<int>(c.layersPerHorizon.size()) - 1);
    ExpectLayers(soil.ksat, c.ksat);
    EXPECT_EQ(soil.ksat_topmodel, c.ksatTopmodel);
  }
  // One number of each list for three horizons reaches every layer.
  ASSERT_EQ(Read("[soil_table]\n1\n1 a { MultipleHorizons; layers = 1 2 1; ksat = 1e-5; theta_sat = 0.4;"
                 " theta_res = 0.1; alpha = 1; Par_n = 2; thickness = 0.2; }\n"),
            0);
  // Four layers and element 0 make five values, all from the single number given.
  ExpectLayers(Soil(1).thickness, {0.2, 0.2, 0.2, 0.2, 0.2});
}

// Within a horizon the conductivity is ksat times k_recession to the power of the layer's midpoint
// depth in metres. With layers of 0.1 m the midpoints are 0.05, 0.15 and 0.25 m.
TEST_F(SoilTableReader, ConductivityDecreasesWithDepthWithinTheInterflowDepth) {
  ASSERT_EQ(Read("[soil_table]\n1\n"
                 "1 a { MultipleHorizons; layers = 10; ksat = 1e-5; theta_sat = 0.4; theta_res = 0.1; alpha = 1;\n"
                 " Par_n = 2; thickness = 0.1; k_recession = 0.5; MaxInterflowDepth = 0.3; }\n"),
            0);
  const SoilTableEntry& soil = Soil(1);
  EXPECT_DOUBLE_EQ(soil.ksat[1], 1e-5 * std::pow(0.5, 0.05));
  EXPECT_DOUBLE_EQ(soil.ksat[2], 1e-5 * std::pow(0.5, 0.15));
  EXPECT_DOUBLE_EQ(soil.ksat[3], 1e-5 * std::pow(0.5, 0.25));
  // Layer 4 has its midpoint at 0.35 m, below the MaxInterflowDepth of 0.3 m, and takes the
  // unreduced ksat. Rows behave differently: there the deep layer keeps the reduced value of the
  // layer above it.
  for (int i = 4; i <= 10; ++i) EXPECT_EQ(soil.ksat[i], 1e-5) << i;
  // The depth below the horizon top starts again in every horizon.
  ASSERT_EQ(Read("[soil_table]\n1\n"
                 "1 a { MultipleHorizons; layers = 2 2; ksat = 1e-5; theta_sat = 0.4; theta_res = 0.1; alpha = 1;\n"
                 " Par_n = 2; thickness = 0.1 0.2; k_recession = 0.5 0.25; }\n"),
            0);
  // Taken anew, because the second Read fills table_ again and a reference to an entry of the
  // first reading may no longer be valid.
  const SoilTableEntry& two = Soil(1);
  EXPECT_DOUBLE_EQ(two.ksat[2], 1e-5 * std::pow(0.5, 0.15));
  // Layer 3 is the first of the second horizon and 0.2 m thick, so its depth is 0.1 m from the
  // horizon top, not 0.3 m from the surface, and the recession is that horizon's 0.25.
  EXPECT_DOUBLE_EQ(two.ksat[3], 1e-5 * std::pow(0.25, 0.1));
  EXPECT_DOUBLE_EQ(two.ksat[4], 1e-5 * std::pow(0.25, 0.3));
}

// An absent key and a given value of 0 or below are told apart by the logarithm: -20 when absent,
// -27.631 when given. The given number itself is stored unchanged, and a positive one gets its
// natural logarithm.
TEST_F(SoilTableReader, FrozenSoilMinimumConductivity) {
  const struct {
    const char* extra;
    double kMin, logKMin;
  } cases[] = {
      {"", -1.0, -20.0},
      {"KMinFrozenSoil = 0;", 0.0, -27.631},
      {"KMinFrozenSoil = -3;", -3.0, -27.631},
      {"KMinFrozenSoil = 1e-12;", 1e-12, std::log(1e-12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    ASSERT_EQ(Read("[soil_table]\n1\n" + Block(1, c.extra)), 0);
    EXPECT_EQ(Soil(1).KMinFrozenSoil, c.kMin);
    EXPECT_DOUBLE_EQ(Soil(1).LogKMinFrozenSoil, c.logKMin);
  }
}

TEST_F(SoilTableReader, GrainSizeDistribution) {
  // The sum is 1.00005 and passes, while 1.001 is refused further down, so the check has a
  // tolerance. The fractions are stored as given and not scaled to a sum of exactly 1.
  ASSERT_EQ(Read("[soil_table]\n1\n" + Block(1, "GrainSizeDist = 0.5 0.3 0.20005;")), 0);
  EXPECT_EQ(Soil(1).GrainSizeDist[2], 0.20005);
  EXPECT_EQ(Soil(1).GrainSizeDist[3], 0.0);
  // Each value is meant to reach one check: 0.6 - 0.1 + 0.5 is 1.0, so the sum cannot catch the
  // negative fraction and the sign check has to.
  const struct {
    const char* value;
    const char* message;
  } errors[] = {
      {"0 0.5 0.5", "Grainsize distribution: fraction of sand must be > 0 \nsoil type: 1\n"},
      {"0.6 -0.1 0.5",
       "Grainsize distribution: all grain size fractions must be >= 0 (sand must be >0)\nsoil type: 1\n"},
      {"0.5 0.3 0.201",
       "Grainsize distribution: sum of all fractions (sand, silt, clay, stones1..4) must be 1.0\n soil type: 1\n"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.value);
    // The comparison below is with the whole console text, so messages of the previous case must
    // be gone.
    console_.str("");
    const std::string block = Block(1, std::string("GrainSizeDist = ") + e.value + ";");
    EXPECT_EQ(Read("[soil_table]\n1\n" + block), 29);
    EXPECT_EQ(console_.str(),
              e.message + block + "\nSoil table code 1: some values could not be read\n" + block + "\n");
  }
}

// The rows and blocks are mostly a valid soil type with one thing changed, so that the expected
// message can be traced to that change. The expected text is compared as a whole, including the
// echo of the input and its line breaks.
TEST_F(SoilTableReader, ErrorsAndTheirCodes) {
  const std::string rowMethod2 = "5 loam 25 35 1e-5 300 2 0.45 0.05 2 1.5 10 0.2 1000 0.9\n";
  // 0.08 m is less than twice the 0.05 m of the top layer. The second layer is the thickness minus
  // 0.05, so it would be thinner than the top one.
  const std::string rowThin = "5 loam 25 35 1e-5 300 1 0.45 0.05 2 1.5 10 0.08 1000 0.9\n";
  const std::string rowWord = "5 loam 25 35 1e-5 300 1 0.45 abc 2 1.5 10 0.2 1000 0.9\n";
  const std::string rowShort = "5 loam 25 35 1e-5 300 1 0.45 0.05 2 1.5 10\n";
  const std::string rowOneLayer = "5 loam 25 35 1e-5 300 1 0.45 0.05 2 1.5 1 0.2 1000 0.9\n";
  // 200 characters, one more than the longest name accepted.
  const std::string rowLongName = "5 " + std::string(200, 'n') + " 25 35 1e-5 300 1 0.45 0.05 2 1.5 10 0.2 1000 0.9\n";
  const std::string noMethod = "5 loam { layers = 2; ksat = 1; }\n";
  const std::string noAlpha =
      "5 loam { MultipleHorizons; layers = 1; ksat = 1; theta_sat = 0.4; theta_res = 0.1; Par_n = 2; thickness = 1; "
      "}\n";
  // Without the opening brace the line still ends with a block's code, 29, and the message names
  // code 1 although the line starts with 5.
  const std::string noBrace = "5 loam method = MultipleHorizons; layers = 1; }\n";
  const std::string badLayers = Block(5, "", "2,x");
  // Par_tau may be left out, but once the key is there it needs a number.
  const std::string emptyList = Block(5, "Par_tau = ;");
  // The second horizon would take the x. ListRules accepts a word in a list when the horizons
  // before it already have their numbers.
  const std::string wordInList = Block(5, "Par_tau = 0.5 x;");
  const std::string wordAsValue = Block(5, "maxratio = many;");
  const std::string rowNan = "5 loam 25 35 1e-5 300 1 0.45 nan 2 1.5 10 0.2 1000 0.9\n";
  const std::string infiniteInList = Block(5, "Par_tau = 0.5 inf;");
  const std::string nanAsValue = Block(5, "maxratio = nan;");
  // The 0 stands in the maxratio field, between the thickness and the reduction.
  const std::string rowNoRatio = "5 loam 25 35 1e-5 300 1 0.45 0.05 2 1.5 10 0.2 0 0.9\n";
  const std::string blockNoRatio = Block(5, "maxratio = 0;");
  const std::string blockNegativeRatio = Block(5, "maxratio = -2;");
  const struct {
    const char* name;
    std::string text;
    int code;
    // Left empty when the message is not compared, as for the count that is no number.
    std::string console;
  } cases[] = {
      {"missing section", "[soil]\n1\n", 17, "error in control file, [soil_table]; (EOF)not found!\n"},
      {"count not a number", "[soil_table]\nxx\n", 17, ""},
      {"negative count", "[soil_table]\n-2\n", 17,
       "error in control file, the number of soil types in [soil_table] must not be negative (here -2)\n"},
      {"method not 1", "[soil_table]\n1\n" + rowMethod2, 30,
       "error reading soil parameters for soil type 5: only old method 1 (van-Genuchten Parameter) is supported in "
       "Tavrin newer than 6.4.\nUse the new soil type table format instead.\nsoil table code 5: some values could "
       "not be read\n" +
           rowMethod2 + "\n"},
      {"thin layers", "[soil_table]\n1\n" + rowThin, 30,
       "\nerror soil type 5:\nthickness of single layers (here 0.08 m)\nhas to be at minimum twice as thick as the\n"
       "thickness of the top layer (here 0.05 m)\nsoil table code 5: some values could not be read\n" +
           rowThin + "\n"},
      {"word in a row", "[soil_table]\n1\n" + rowWord, 30,
       "soil table code 5: some values could not be read\n" + rowWord + "\n"},
      {"short row", "[soil_table]\n1\n" + rowShort, 30,
       "soil table code 5: some values could not be read\n" + rowShort + "\n"},
      {"one layer", "[soil_table]\n1\n" + rowOneLayer, 30,
       "soil table code 5: an old-format row needs 2 to 1000 layers (here 1)\nsoil table code 5: some values could "
       "not be read\n" +
           rowOneLayer + "\n"},
      {"long name", "[soil_table]\n1\n" + rowLongName, 30,
       "soil table code 5: the soil type name is longer than 199 characters\nsoil table code 5: some values could "
       "not be read\n" +
           rowLongName + "\n"},
      {"empty line", "[soil_table]\n1\n\n", 30, "soil table code 1: some values could not be read\n\n\n"},
      {"block without MultipleHorizons", "[soil_table]\n1\n" + noMethod, 29,
       "soil table definition method unknown " + noMethod + "\n"},
      {"required key missing", "[soil_table]\n1\n" + noAlpha, 29,
       "Soil table code 5: some values could not be read\n" + noAlpha + "\n"},
      {"block without {", "[soil_table]\n1\n" + noBrace, 29,
       "Soil table code 1: some values could not be read\n" + noBrace + "\n"},
      {"layer count not a number", "[soil_table]\n1\n" + badLayers, 29,
       "Soil table code 5: some values could not be read\n" + badLayers + "\n"},
      {"list without a number", "[soil_table]\n1\n" + emptyList, 29,
       "Soil table code 5: some values could not be read\n" + emptyList + "\n"},
      {"word where a horizon takes a number", "[soil_table]\n1\n" + wordInList, 29,
       "Soil table code 5: some values could not be read\n" + wordInList + "\n"},
      {"word as a single value", "[soil_table]\n1\n" + wordAsValue, 29,
       "Soil table code 5: some values could not be read\n" + wordAsValue + "\n"},
      // Numbers that are not finite are no values of a soil.
      {"nan in a row", "[soil_table]\n1\n" + rowNan, 30,
       "soil table code 5: some values could not be read\n" + rowNan + "\n"},
      {"inf in a list", "[soil_table]\n1\n" + infiniteInList, 29,
       "Soil table code 5: some values could not be read\n" + infiniteInList + "\n"},
      {"nan as a single value", "[soil_table]\n1\n" + nanAsValue, 29,
       "Soil table code 5: some values could not be read\n" + nanAsValue + "\n"},
      // A ratio limit of 0 or below divides the conductivities by it.
      {"maxratio 0 in a row", "[soil_table]\n1\n" + rowNoRatio, 30,
       "soil table code 5: maxratio must be above 0 (here 0)\nsoil table code 5: some values could not be read\n" +
           rowNoRatio + "\n"},
      {"maxratio 0 in a block", "[soil_table]\n1\n" + blockNoRatio, 29,
       "soil table code 5: maxratio must be above 0 (here 0)\nSoil table code 5: some values could not be read\n" +
           blockNoRatio + "\n"},
      {"negative maxratio in a block", "[soil_table]\n1\n" + blockNegativeRatio, 29,
       "soil table code 5: maxratio must be above 0 (here -2)\nSoil table code 5: some values could not be read\n" +
           blockNegativeRatio + "\n"},
      {"block without }", "[soil_table]\n1\n5 loam { MultipleHorizons;\nlayers = 2;\n", 29,
       "soil table: the control file ends before the closing \"}\" of soil type 1\n5 loam { MultipleHorizons;\n"
       "layers = 2;\n\n"},
      {"file ends before the last soil type", "[soil_table]\n2\n" + Block(5, ""), 17,
       "soil table: the control file ends before soil type 2 of 2\n"},
      {"layer counts differ", "[soil_table]\n2\n" + Block(5, "") + Block(6, "", "2 4"), 30,
       "the numbers of soil layers has to be equal for all soil types\n(here: soil type 6: 6 layers, but soil type "
       "5: 5 layers)\n\n\n"},
  };
  for (const auto& c : cases) {
    // Two cases here need more than one soil type: a file that stops before the second, and two
    // blocks that are valid alone but have 5 and 6 layers. The latter ends with 30 although both
    // are blocks.
    SCOPED_TRACE(c.name);
    console_.str("");
    EXPECT_EQ(Read(c.text), c.code);
    if (!c.console.empty()) {
      EXPECT_EQ(console_.str(), c.console);
    }
  }
}

// Horizon values that would give NaN, negative or over-saturated water
// contents end the reading, naming the key, the layer and the value; the
// edges that still describe a soil are read.
TEST_F(SoilTableReader, HorizonValuesWithoutPhysicalMeaning) {
  // Messages name the layer and not the horizon. Block has two layers in its first horizon, so a
  // bad second number is reported for layer 3 and a bad first one for layer 1. ThicknessScaling =
  // 0 shows that the check sees the thickness after scaling.
  const struct {
    const char* name;
    std::string text;
    // 0 marks a text that must be read without an error; its console text is not looked at.
    int code;
    // Part of the message that must occur, without the leading "soil table code 5: ". Some are cut
    // short before the layer or the value.
    const char* console;
  } cases[] = {
      {"thickness 0", Block(5, "thickness = 0.1 0;"), 29, "thickness must lie above 0 and at most 1000 m (layer 3: 0)"},
      {"scaled to 0", Block(5, "ThicknessScaling = 0;"), 29,
       "thickness must lie above 0 and at most 1000 m (layer 1: 0)"},
      {"thickness 1e308", Block(5, "thickness = 0.1 1e308;"), 29,
       "thickness must lie above 0 and at most 1000 m (layer 3: 1e+308)"},
      {"theta_sat 0", Block(5, "theta_sat = 0 0.4;"), 29, "theta_sat must lie above 0 and at most 1 (layer 1: 0)"},
      {"theta_sat above 1", Block(5, "theta_sat = 0.45 1.2;"), 29, "theta_sat must lie above 0 and at most 1 (layer 3"},
      {"theta_res above theta_sat", Block(5, "theta_res = 0.05 0.5;"), 29,
       "theta_res must lie within 0 and below theta_sat (layer 3: 0.5)"},
      {"negative theta_res", Block(5, "theta_res = -0.01 0.08;"), 29, "theta_res must lie within 0"},
      {"n below 1", Block(5, "Par_n = 0.9 2.2;"), 29, "Par_n must be above 1 (layer 1: 0.9)"},
      {"n of 1", Block(5, "Par_n = 1.5 1;"), 29, "Par_n must be above 1 (layer 3: 1)"},
      {"negative alpha", Block(5, "alpha = 2 -0.8;"), 29, "alpha must be above 0 (layer 3: -0.8)"},
      {"negative recession", Block(5, "k_recession = -0.5;"), 29, "k_recession must not be negative (layer 1: -0.5)"},
      {"ksat 1e308", Block(5, "ksat = 1e308 2e-6;"), 29, "ksat must lie within 0 and 1 m/s (layer 1: 1e+308)"},
      {"row with n below 1", "5 loam 25 35 1e-5 300 1 0.45 0.05 2 0.8 10 0.2 1000 0.9\n", 30,
       "Par_n must be above 1 (layer 1: 0.8)"},
      {"row with theta_res above theta_sat", "5 loam 25 35 1e-5 300 1 0.45 0.5 2 1.5 10 0.2 1000 0.9\n", 30,
       "theta_res must lie within 0 and below theta_sat (layer 1: 0.5)"},
      {"row with a negative reduction", "5 loam 25 35 1e-5 300 1 0.45 0.05 2 1.5 10 0.2 1000 -0.9\n", 30,
       "the reduction of ksat with depth must not be negative (here -0.9)"},
      {"row with a huge conductivity", "5 loam 25 35 1e308 300 1 0.45 0.05 2 1.5 10 0.2 1000 0.9\n", 30,
       "ksat must lie within 0 and 1 m/s"},
      // Accepted: the edges of the ranges, and the example's own kind of horizons.
      {"theta_sat 1, theta_res 0, no recession", Block(5, "theta_sat = 1 0.4; theta_res = 0 0; k_recession = 0 1;"), 0,
       ""},
      {"ksat 1 m/s in 1000 m", Block(5, "ksat = 1 0; thickness = 0.1 1000;"), 0, ""},
      {"the example's row values", "5 loam 25 35 1e-5 300 1 0.45 0.05 2 1.5 10 0.2 1000 0.9\n", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console_.str("");
    EXPECT_EQ(Read("[soil_table]\n1\n" + c.text), c.code);
    if (c.code != 0) {
      // Searched for and not compared as a whole, since the general message and the echoed input
      // follow the specific one.
      EXPECT_NE(console_.str().find(std::string("soil table code 5: ") + c.console), std::string::npos)
          << console_.str();
    }
  }
}

// Covers the size of the table when there are no soil types, when reading stops midway and when
// the count is far too large.
TEST_F(SoilTableReader, CountsWithoutSoilTypes) {
  ASSERT_EQ(Read("[soil_table]\n0 soil types\n"), 0);
  // Entry 0 exists even for a count of 0.
  ASSERT_EQ(table_.size(), 1u);
  EXPECT_EQ(Soil(0).code, 0);
  // Entries built before a failure stay in the table.
  EXPECT_EQ(Read("[soil_table]\n3\n" + Block(4, "") + "4 x 1 2 3 4 7\n"), 30);
  // The table grows as soil types are reached: entry 0, the block that was read and the row that
  // failed. The third soil type of the count has no entry.
  ASSERT_EQ(table_.size(), 3u);
  EXPECT_EQ(Soil(0).code, 3);
  EXPECT_EQ(Soil(1).code, 4);
  EXPECT_EQ(Soil(1).LayerCount, 5);
  // The failing row had its code stored before the error, so this entry is present but not a
  // complete soil.
  EXPECT_EQ(Soil(2).code, 4);
  // A count far beyond the text ends at the end of the text.
  console_.str("");
  // The single block is read, and the error comes at soil type 2, long before the count matters.
  EXPECT_EQ(Read("[soil_table]\n2000000000\n" + Block(4, "")), 17);
  EXPECT_EQ(console_.str(), "soil table: the control file ends before soil type 2 of 2000000000\n");
}

}  // namespace
}  // namespace tavrin
