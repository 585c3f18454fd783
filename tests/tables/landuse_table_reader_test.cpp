/*
 * Feeds small control file texts to the land use table reader and compares the filled table, the
 * console output and the error code with fixed expectations. Most tests go through the fixture,
 * which wraps a section text in a control file, reads it and hands back the table; two call the
 * reader or the block parser directly. In a table, element 0 is a header and the land uses start
 * at element 1. Lists per fixpoint likewise start at 1, with element 0 holding a copy of the last
 * fixpoint, its day moved back by 366. Two input forms are covered, blocks in braces and old rows
 * of plain columns, and failures end with code 17 or 29.
 */
#include "tables/landuse_table_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/control_file_reader_test.h"

namespace tavrin {
namespace {

using test::TableReaderTest;

constexpr int kModelVariant = 2;

// The eleven keys a block must have, for two fixpoints.
const std::string kRequiredKeys =
    "RootDist = 0.8; TReduWet = 0.9; HReduDry = 3.45; JulDays = 110 250; Albedo = 0.15 0.25; rsc = 60 80; "
    "LAI = 1 4; Z0 = 0.02 0.1; VCF = 0.5 0.9; RootDepth = 0.2 0.6; AltDep = 0.01 -0.01;";

class LanduseTableReader : public TableReaderTest {
 protected:
  // Puts a foreign section in front, so the reader has to find [landuse_table] rather than start
  // at the top of the file. The section text must begin with the line that holds the number of
  // land uses. The count is stored only when the reader returns normally.
  LanduseTable Read(const std::string& section) {
    test::TableReaderObject reader = Open("[other]\n1\n[landuse_table]\n" + section);
    LanduseTable table;
    lastCount_ = ReadLanduseTable(reader, reader.File(), log_, kModelVariant, table);
    return table;
  }
  // Starts at -1, which no successful read here returns, so a check of 0 or 1 cannot pass by
  // accident when nothing was read.
  int lastCount_ = -1;
};

// The block holds nothing but the required keys, so the values checked after the lists are what a
// land use gets when its optional keys are absent.
TEST_F(LanduseTableReader, OneLineBlockGetsEveryDefault) {
  const LanduseTable table =
      Read("1 number of land uses\n10 forest method = VariableDayCount {" + kRequiredKeys + "}\n");
  // An assertion instead of an expectation, because the test must stop here if the table is too
  // short for table[1]. One land use gives size 2 because of the header element.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(lastCount_, 1);
  const LanduseTableEntry& e = table[1];
  EXPECT_EQ(e.code, 10);
  EXPECT_EQ(e.name, "forest");
  EXPECT_EQ(e.method, LanduseMethod::kVariableDayCount);
  EXPECT_EQ(e.RootDist, 0.8);
  EXPECT_EQ(e.TReduWet, 0.9);
  EXPECT_EQ(e.HReduDry, 3.45);
  EXPECT_EQ(e.LimitReduWet, 0.0);
  EXPECT_EQ(e.FixpointCount, 2);
  // Element 0 is the last fixpoint one year earlier, 250 - 366 = -116, so a day before 110 still
  // has a fixpoint on its left. The value lists below follow suit and repeat their last value in
  // front, for example Albedo 0.25 before 0.15 and 0.25.
  EXPECT_EQ(e.JulDays, (std::vector<int>{250 - 366, 110, 250}));
  EXPECT_EQ(e.ActualDays, e.JulDays);
  EXPECT_EQ(e.Albedo, (std::vector<double>{0.25, 0.15, 0.25}));
  EXPECT_EQ(e.rsc, (std::vector<double>{80, 60, 80}));
  EXPECT_EQ(e.LAI, (std::vector<double>{4, 1, 4}));
  EXPECT_EQ(e.Z0, (std::vector<double>{0.1, 0.02, 0.1}));
  EXPECT_EQ(e.VCF, (std::vector<double>{0.9, 0.5, 0.9}));
  EXPECT_EQ(e.RootDepth, (std::vector<double>{0.6, 0.2, 0.6}));
  EXPECT_EQ(e.AltDep, (std::vector<double>{-0.01, 0.01, -0.01}));
  EXPECT_EQ(e.rs_interception, (std::vector<double>{20, 20, 20}));
  EXPECT_EQ(e.rs_evaporation, (std::vector<double>{200, 200, 200}));
  EXPECT_EQ(e.SR_cultivation, 3);
  EXPECT_EQ(e.IntercepCap, -1.0);
  EXPECT_EQ(e.JDVegetationResetForBalance, -1);
  // The entry itself keeps -1 for a balance day that is not given. The fallback to a real day, 1
  // or 365, happens only in the header checked at the end.
  EXPECT_EQ(e.JDVegetationWriteForBalance, -1);
  EXPECT_EQ(e.StartVegetationPeriodForBalance, 0);
  EXPECT_EQ(e.StopVegetationPeriodForBalance, 0);
  // Eight switches, all on: the text 11111111 read as binary is 255. The mask and the text have to
  // agree.
  EXPECT_EQ(e.InternalParameterMask, 255);
  EXPECT_EQ(e.useInternalParameters, "11111111");
  EXPECT_EQ(e.StressFactorDynPhen, 0.0);
  EXPECT_EQ(e.TStart, -1);
  EXPECT_EQ(e.DynamicFixpoint, 0);
  EXPECT_EQ(e.DP1StartActive, 0);
  EXPECT_EQ(e.SoilTillageCount, 0);
  // Without tillage days the list still has one element, -9999, so its size says nothing about the
  // number of days; SoilTillageCount does.
  EXPECT_EQ(e.SoilTillage, (std::vector<int>{-9999}));
  EXPECT_EQ(e.SR_CropDistX, 0.3);
  EXPECT_EQ(e.SR_CropDistY, 0.3);
  EXPECT_EQ(e.SR_K_ST, 10.0);
  EXPECT_EQ(e.SR_C_WR, 1.5);
  // Slot 0 is 0 in the default, whereas coefficients given in the block put a copy of the third
  // one there.
  EXPECT_EQ(e.SR_rough_coeff1, (std::array<double, 4>{0, 0.0198, 0.712, 0.142}));
  EXPECT_EQ(e.SR_rough_coeff2, (std::array<double, 4>{0, 0.0198, 0.712, 0.142}));
  EXPECT_EQ(e.SR_StemDiameter, (std::vector<double>{0.01, 0.01, 0.01}));
  EXPECT_EQ(e.SR_ResidCovrg, (std::vector<double>{0.01, 0.01, 0.01}));
  EXPECT_EQ(e.NFactor, (std::vector<double>{-1, -1, -1}));
  EXPECT_EQ(e.nf_freezing, -1.0);
  EXPECT_EQ(e.nf_thawing, -1.0);
  EXPECT_TRUE(e.ForcingThreshold.empty());
  // Header: the count, and the balance days when no entry gives one.
  EXPECT_EQ(table[0].code, 1);
  EXPECT_EQ(table[0].JDVegetationResetForBalance, 1);
  EXPECT_EQ(table[0].JDVegetationWriteForBalance, 365);
  // Filling in these defaults is silent. The missing DP2_Offset_1 in the phenology test is
  // different, as it prints a line.
  EXPECT_EQ(Console(), "");
}

// Each optional key gets a value that differs from its default, so a key that was skipped or
// stored in the wrong field shows up. Four fixpoints also make the wrapped element 0 distinct from
// the first value.
TEST_F(LanduseTableReader, MultiLineBlockWithEveryOptionalKey) {
  const LanduseTable table = Read(
      "1\n"
      "20 maize method = VariableDayCount {\n"
      "  RootDist = 1.2; TReduWet = 0.95; LimitReduWet = 0.1; HReduDry = 45;\n"
      "  useInternalParameters = 01101111 ;\n"
      "  StartVegetationPeriodForBalance = 2; StopVegetationPeriodForBalance = 3;\n"
      "  JDVegetationResetForBalance = 60; JDVegetationWriteForBalance = 300;\n"
      "  IntercepCap = 0.4; StressFactorDynPhen = 0.5;\n"
      "  JulDays = 1\t100\n"
      "     200 366;\n"
      "  Albedo = 0.1 0.2 0.3 0.4; rsc = 1 2 3 4; LAI = 1 2 3 4; Z0 = 1 2 3 4; VCF = 1 2 3 4;\n"
      "  RootDepth = 1 2 3 4; AltDep = 0 0 0 0; rs_interception = 5 6 7 8; rs_evaporation = 9 10 11 12;\n"
      "  SoilTillage = 90, 280; SR_cultivation = nonconserving; SR_CropDistX = 0.5; SR_CropDistY = 0.6;\n"
      "  SR_K_ST = 11; SR_C_WR = 2.5; SR_rough_coeff1 = 0.1 0.2 0.3; SR_rough_coeff2 = 0.4 0.5 0.6;\n"
      "  SR_StemDiameter = 0.1 0.2 0.3 0.4; SR_ResidCovrg = 0.5 0.6 0.7 0.8; n-factor = 0.9 0.8 0.7 0.6;\n"
      "  nf_freezing = 0.7; nf_thawing = 1.1;\n"
      "}\n");
  const LanduseTableEntry& e = table[1];
  EXPECT_EQ(e.code, 20);
  EXPECT_EQ(e.name, "maize");
  EXPECT_EQ(e.LimitReduWet, 0.1);
  EXPECT_EQ(e.useInternalParameters, "01101111");
  // The first digit is the highest bit: 01101111 is 64 + 32 + 8 + 4 + 2 + 1 = 111. Reading the
  // digits from the other end would give 246.
  EXPECT_EQ(e.InternalParameterMask, 111);
  EXPECT_EQ(e.StartVegetationPeriodForBalance, 2);
  EXPECT_EQ(e.StopVegetationPeriodForBalance, 3);
  EXPECT_EQ(e.JDVegetationResetForBalance, 60);
  EXPECT_EQ(e.JDVegetationWriteForBalance, 300);
  EXPECT_EQ(e.IntercepCap, 0.4);
  EXPECT_EQ(e.StressFactorDynPhen, 0.5);
  // The wrapped day is 366 - 366 = 0. A tab, a line break and the blanks after it all count as
  // separators between days.
  EXPECT_EQ(e.JulDays, (std::vector<int>{0, 1, 100, 200, 366}));  // a list may run over lines
  EXPECT_EQ(e.Albedo, (std::vector<double>{0.4, 0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(e.rs_interception, (std::vector<double>{8, 5, 6, 7, 8}));
  EXPECT_EQ(e.rs_evaporation, (std::vector<double>{12, 9, 10, 11, 12}));
  EXPECT_EQ(e.SoilTillageCount, 2);
  // Tillage days are wrapped like the fixpoints, 280 - 366 = -86 in front, but the count of 2
  // leaves the wrapped day out.
  EXPECT_EQ(e.SoilTillage, (std::vector<int>{280 - 366, 90, 280}));
  EXPECT_EQ(e.SR_cultivation, 2);
  EXPECT_EQ(e.SR_CropDistX, 0.5);
  EXPECT_EQ(e.SR_CropDistY, 0.6);
  EXPECT_EQ(e.SR_K_ST, 11.0);
  EXPECT_EQ(e.SR_C_WR, 2.5);
  // Three coefficients fill slots 1 to 3 and the third is repeated in slot 0. The array has a
  // fixed size of four, whatever the number of fixpoints.
  EXPECT_EQ(e.SR_rough_coeff1, (std::array<double, 4>{0.3, 0.1, 0.2, 0.3}));
  EXPECT_EQ(e.SR_rough_coeff2, (std::array<double, 4>{0.6, 0.4, 0.5, 0.6}));
  EXPECT_EQ(e.SR_StemDiameter, (std::vector<double>{0.4, 0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(e.SR_ResidCovrg, (std::vector<double>{0.8, 0.5, 0.6, 0.7, 0.8}));
  // The key in the text is n-factor, with a hyphen, although the field is called NFactor.
  EXPECT_EQ(e.NFactor, (std::vector<double>{0.6, 0.9, 0.8, 0.7, 0.6}));
  EXPECT_EQ(e.nf_freezing, 0.7);
  EXPECT_EQ(e.nf_thawing, 1.1);
  // The header takes over the days of the only land use, since both are 1 or more.
  EXPECT_EQ(table[0].JDVegetationResetForBalance, 60);
  EXPECT_EQ(table[0].JDVegetationWriteForBalance, 300);
}

TEST_F(LanduseTableReader, KeysAreFoundByPlainSearchFromTheBrace) {
  // The first occurrence wins; text before "{" (the name) is not searched;
  // a value without ";" runs to the end of the block.
  const LanduseTable table = Read("1\n7 rsc_LAI method = VariableDayCount {" + kRequiredKeys +
                                  " RootDist = 5; IntercepCap = abc; LimitReduWet = 0.25 mm; "
                                  "StartVegetationPeriodForBalance = 2.9; nf_thawing = 0.5 }\n");
  const LanduseTableEntry& e = table[1];
  EXPECT_EQ(e.name, "rsc_LAI");
  // The required keys come first in the block with 0.8, so the later RootDist = 5 has no effect.
  EXPECT_EQ(e.RootDist, 0.8);
  // The 0 comes from the failed conversion and not from the default, which would be -1. Compare
  // SR_K_ST = fast in the table of malformed input, which ends the run instead.
  EXPECT_EQ(e.IntercepCap, 0.0);  // a value that is no number gives 0
  // Reading stops at the end of the number, so the unit behind it does no harm.
  EXPECT_EQ(e.LimitReduWet, 0.25);
  // The fraction is cut off, not rounded: 2.9 gives 2.
  EXPECT_EQ(e.StartVegetationPeriodForBalance, 2);
  EXPECT_EQ(e.nf_thawing, 0.5);
  // The name contains both rsc and LAI. A search that began at the start of the line would hit the
  // name before the real key.
  EXPECT_EQ(e.rsc, (std::vector<double>{80, 60, 80}));
}

TEST_F(LanduseTableReader, MethodNamesAreTestedInOrder) {
  const std::string dynamic =
      " F* = 200; DP1_t1_dorm = 30; DP1_T_Bf = 4.5; JDReset_TStart = 300; maxStartJDforDP1 = 120;"
      " DP4_t0_dorm = 250; DP4_t1_dorm = 20; DP4_T0 = 5; DP4_T1 = 3; DP4_Par_a = 300; DP4_Par_b = -20;"
      " DP4_T_xylstop = 10; DP4_t_xs1 = 200; DP4_SPSLF = 3;";
  const LanduseTable table = Read("2\n1 a method = DynamicPhenology_4 VariableDayCount {" + kRequiredKeys +
                                  "}\n2 b method = DynamicPhenology_4 {" + kRequiredKeys + dynamic + "}\n");
  // Both method names stand in the line and DynamicPhenology_4 comes first in the text, yet
  // VariableDayCount wins. The order of the tests in the reader decides, not the position in the
  // line, so reordering them changes how such lines are read.
  EXPECT_EQ(table[1].method, LanduseMethod::kVariableDayCount);
  const LanduseTableEntry& e = table[2];
  EXPECT_EQ(e.method, LanduseMethod::kDynamicPhenology4);
  EXPECT_EQ(e.FStar, 200.0);
  EXPECT_EQ(e.DP1_t1_dorm, 30);
  EXPECT_EQ(e.DP1_T_Bf, 4.5);
  EXPECT_EQ(e.JDReset_TStart, 300);
  EXPECT_EQ(e.maxStartJDforDP1, 120);
  EXPECT_EQ(e.DP4_t0_dorm, 250);
  EXPECT_EQ(e.DP4_t1_dorm, 20);
  EXPECT_EQ(e.DP4_T0, 5.0);
  EXPECT_EQ(e.DP4_T1, 3.0);
  EXPECT_EQ(e.DP4_Par_a, 300.0);
  EXPECT_EQ(e.DP4_Par_b, -20.0);
  EXPECT_EQ(e.DP4_T_xylstop, 10.0);
  EXPECT_EQ(e.DP4_t_xs1, 200);
  EXPECT_EQ(e.DP4_SPSLF, 3);
  // The days 110 and 250 give method 4 nothing to mark, which it records as -1. VariableDayCount
  // and DynamicPhenology_3 leave the field at 0 instead, so -1 and 0 are not interchangeable.
  EXPECT_EQ(e.DynamicFixpoint, -1);  // no negative day
  EXPECT_EQ(e.TStart, -1);
}

TEST_F(LanduseTableReader, DynamicPhenologyBlocks) {
  const std::string dp1 = " F* = 150.5; DP1_t1_dorm = 30; DP1_T_Bf = 4; JDReset_TStart = 300; maxStartJDforDP1 = 120;";
  // Four values per list, to match the four days each block below adds by itself. JulDays is left
  // out here because it differs between the methods.
  const std::string lists4 =
      "RootDist = 1; TReduWet = 1; HReduDry = 1; Albedo = 1 2 3 4; rsc = 1 2 3 4; LAI = 1 2 3 4; Z0 = 1 2 3 4; "
      "VCF = 1 2 3 4; RootDepth = 1 2 3 4; AltDep = 0 0 0 0;";
  // The days of the first two blocks contain -1 as second fixpoint, while the third has only
  // positive days. The first day 1 and last day 366 matter: the malformed tables show
  // DynamicPhenology_3 refusing other values.
  const LanduseTable table = Read(
      "3\n"
      "1 early method = DynamicPhenology_1 { JulDays = 1 -1 30 366; " +
      lists4 + dp1 +
      "}\n"
      "2 chill method = DynamicPhenology_2 {\n JulDays = 1 -1 30 366; " +
      lists4 + dp1 +
      "\n DP2_t0_dorm = 280; DP2_t1_dorm = 30; DP2_T_Bf = 5; DP2_T_Bc = 3; DP2_Par_a = 250; DP2_Par_b = -0.02;\n"
      " DP2_Offset_2 = 11; }\n"
      "3 forcing method = DynamicPhenology_3 { JulDays = 1 100 200 366; ForcingThreshold = -1 300 600 -1; " +
      lists4 + " DP1_t1_dorm = 30; DP1_T_Bf = 4; JDReset_TStart = 300; maxStartJDforDP1 = 120; }\n");
  EXPECT_EQ(table[1].method, LanduseMethod::kDynamicPhenology1);
  // The index counts from 1: in 1 -1 30 366 the negative day is fixpoint 2.
  EXPECT_EQ(table[1].DynamicFixpoint, 2);
  EXPECT_EQ(table[1].FStar, 150.5);
  EXPECT_EQ(table[2].method, LanduseMethod::kDynamicPhenology2);
  EXPECT_EQ(table[2].DynamicFixpoint, 2);
  EXPECT_EQ(table[2].DP2_t0_dorm, 280);
  EXPECT_EQ(table[2].DP2_Par_b, -0.02);
  // The block gives DP2_Offset_2 but not DP2_Offset_1, so this one falls back to -3.4 and the
  // reader says so on the console.
  EXPECT_EQ(table[2].DP2_Offset_1, -3.4);
  EXPECT_EQ(table[2].DP2_Offset_2, 11.0);
  // The comparison is with the whole output, so it also proves that none of the three blocks
  // prints anything else.
  EXPECT_EQ(Console(), "parameter \"DP2_Offset_1\" not found for land use 2; Using default of -3.4\n");
  EXPECT_EQ(table[3].method, LanduseMethod::kDynamicPhenology3);
  // The thresholds are wrapped like the other lists per fixpoint: the last value, -1, is repeated
  // in front of the four given.
  EXPECT_EQ(table[3].ForcingThreshold, (std::vector<double>{-1, -1, 300, 600, -1}));
  EXPECT_EQ(table[3].FStar, 0.0);  // method 5 reads no "F*"
  EXPECT_EQ(table[3].DynamicFixpoint, 0);
}

TEST_F(LanduseTableReader, SwitchTextAndCultivationWords) {
  // Digits fill the mask from 128 downwards. 1101 gives 128 + 64 + 16 = 208, with the missing
  // digits off; the x in 1x111111 counts as off, giving 191; digits after the eighth are dropped.
  // The word nonconserving contains conserving, so a search that tried the shorter word first
  // would return 1 instead of 2. A word that is neither must be other to give 3.
  const struct {
    const char* keys;
    int mask;
    int cultivation;
  } cases[] = {
      {"useInternalParameters = 01101111;", 111, 3},
      {"useInternalParameters = 1101;", 128 + 64 + 16, 3},
      {"useInternalParameters = 1x111111;", 255 - 64, 3},
      {"useInternalParameters = 111111111111;", 255, 3},
      {"SR_cultivation = nonconserving;", 255, 2},
      {"SR_cultivation = conserving;", 255, 1},
      {"SR_cultivation = other;", 255, 3},
  };
  for (const auto& c : cases) {
    // The keys under test can be appended directly because kRequiredKeys ends with a semicolon.
    const LanduseTable table = Read("1\n1 x method = VariableDayCount {" + kRequiredKeys + c.keys + "}\n");
    EXPECT_EQ(table[1].InternalParameterMask, c.mask) << c.keys;
    EXPECT_EQ(table[1].SR_cultivation, c.cultivation) << c.keys;
  }
}

// A row has no braces and no method; its columns are code, name, one albedo, twelve monthly
// resistances, then four each of days, LAI, Z0, VCF and root depths, and last RootDist and
// HReduDry. The extra words of the first row are ignored.
TEST_F(LanduseTableReader, OldRowsCarryMonthlyResistancesAndFourFixpoints) {
  const LanduseTable table = Read(
      "2\n"
      "1 grass 0.2 70 71 72 73 74 75 76 77 78 79 80 81 110 150 250 280 1 2 3 4 0.01 0.02 0.03 0.04 0.5 0.6 0.7 0.8 "
      "0.1 0.2 0.3 0.4 1.5 4.5 trailing words\n"
      "2 bare 0.3 70 71 72 73 74 75 76 77 78 79 80 81 110 150 250 280 1 2 3 4 0.01 0.02 0.03 0.04 0.5 0.6 0.7 0.8 "
      "0.1 0.2 0.3 0.4 1.5 4.5\n");
  const LanduseTableEntry& e = table[1];
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.name, "grass");
  EXPECT_EQ(e.method, LanduseMethod::kOldRow);
  EXPECT_EQ(e.FixpointCount, 4);
  // The single albedo column is spread over all four fixpoints and the wrapped element.
  EXPECT_EQ(e.Albedo, (std::vector<double>{0.2, 0.2, 0.2, 0.2, 0.2}));
  // Fourteen elements: index 1 to 12 are the months, December is repeated in front and January
  // behind, so there is a neighbour on both sides at the turn of the year.
  const std::vector<double> months = {81, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 70};
  EXPECT_EQ(e.rsc, months);
  // Evaporation resistances have no columns and copy the monthly ones, unlike a block, where the
  // default is 200.
  EXPECT_EQ(e.rs_evaporation, months);
  EXPECT_EQ(e.rs_interception, std::vector<double>(14, 20.0));
  EXPECT_EQ(e.JulDays, (std::vector<int>{280 - 366, 110, 150, 250, 280}));
  EXPECT_EQ(e.ActualDays, e.JulDays);
  EXPECT_EQ(e.LAI, (std::vector<double>{4, 1, 2, 3, 4}));
  EXPECT_EQ(e.Z0, (std::vector<double>{0.04, 0.01, 0.02, 0.03, 0.04}));
  EXPECT_EQ(e.VCF, (std::vector<double>{0.8, 0.5, 0.6, 0.7, 0.8}));
  EXPECT_EQ(e.RootDepth, (std::vector<double>{0.4, 0.1, 0.2, 0.3, 0.4}));
  // There is no column for this either. Rows get a fixed pattern, positive for the first two
  // fixpoints and negative for the last two, and the wrapped element takes the last sign.
  EXPECT_EQ(e.AltDep, (std::vector<double>{-0.025, 0.025, 0.025, -0.025, -0.025}));
  EXPECT_EQ(e.RootDist, 1.5);
  EXPECT_EQ(e.HReduDry, 4.5);
  EXPECT_EQ(e.TReduWet, 0.95);
  EXPECT_EQ(e.LimitReduWet, 0.0);
  // Fields without a column keep the constructor values or the block
  // form's defaults.
  EXPECT_EQ(e.StartVegetationPeriodForBalance, 0);
  // Here the two forms differ: a block without this key gets 0, a row gets 1000. The reset day
  // below differs too, 1 against -1.
  EXPECT_EQ(e.StopVegetationPeriodForBalance, 1000);
  EXPECT_EQ(e.JDVegetationResetForBalance, 1);
  EXPECT_EQ(e.JDVegetationWriteForBalance, 0);
  EXPECT_EQ(e.IntercepCap, -1.0);
  EXPECT_EQ(e.InternalParameterMask, 255);
  EXPECT_EQ(e.NFactor, std::vector<double>(5, -1.0));
  EXPECT_EQ(e.SR_StemDiameter, std::vector<double>(5, 0.01));
  EXPECT_EQ(e.SR_ResidCovrg, std::vector<double>(5, 0.01));
  EXPECT_EQ(e.SR_rough_coeff1, (std::array<double, 4>{0, 0.0198, 0.712, 0.142}));
  EXPECT_EQ(e.nf_freezing, -1.0);
  EXPECT_EQ(e.nf_thawing, -1.0);
  EXPECT_EQ(e.SoilTillageCount, 0);
  // Every evaluation works on the row as read: 15 January is the January
  // value, day 130 halfway between the fixpoints 110 and 150 at 400 m.
  EXPECT_EQ(e.GetRsc(&log_, 15, 1, 2001, 1, 400.0, 1, 1), 70.0);
  EXPECT_EQ(e.GetRsInterception(&log_, 20, 7, 2001, 1, 400.0, 1, 1), 20.0);
  // LAI is 1 at day 110 and 2 at day 150, so day 130 gives 1 + 20 / 40 = 1.5. This holds only if
  // the fixpoint days are not shifted at 400 m, although AltDep is not 0.
  EXPECT_DOUBLE_EQ(e.GetLAI(&log_, 130, 1, 1, 1, 400.0), 1.5);
  EXPECT_EQ(e.GetNFactor(&log_, 20, 7, 2001), -1.0);
  EXPECT_EQ(e.GetResidueCoverage(&log_, 20, 7, 2001, 1, 400.0, 1, 1), 0.01);
  EXPECT_EQ(table[1].name, "grass");
  // The trailing words of the first row must not spill over into the second one.
  EXPECT_EQ(table[2].name, "bare");
  // Header: entry 1 gives the reset day 1; no entry gives a write day.
  EXPECT_EQ(table[0].JDVegetationResetForBalance, 1);
  EXPECT_EQ(table[0].JDVegetationWriteForBalance, 365);
}

TEST_F(LanduseTableReader, HeaderTakesTheFirstBalanceDayOfOneOrMore) {
  // Builds a complete block whose reset day is 0, a value the header must pass over. The lambda
  // needs no capture because kRequiredKeys has static storage.
  auto block = [](int code, int writeDay) {
    return std::to_string(code) + " x method = VariableDayCount {" + kRequiredKeys +
           " JDVegetationWriteForBalance = " + std::to_string(writeDay) + "; JDVegetationResetForBalance = 0;}\n";
  };
  // The write days are -1, 0 and 300. The first two are skipped, so the third land use supplies
  // the header value, while the reset days are all 0 and leave the default of 1.
  LanduseTable table = Read("3\n" + block(1, -1) + block(2, 0) + block(3, 300));
  EXPECT_EQ(table[0].JDVegetationWriteForBalance, 300);
  EXPECT_EQ(table[0].JDVegetationResetForBalance, 1);
  table = Read("2\n" + block(1, -1) + block(2, 0));
  EXPECT_EQ(table[0].JDVegetationWriteForBalance, 365);
  table = Read("0 land uses\n");
  // No land uses is a valid table: only the header remains, its code equals the count of 0, and
  // the balance days are the defaults. Text after the number is ignored.
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(lastCount_, 0);
  EXPECT_EQ(table[0].code, 0);
  EXPECT_EQ(table[0].JDVegetationResetForBalance, 1);
  EXPECT_EQ(table[0].JDVegetationWriteForBalance, 365);
}

TEST_F(LanduseTableReader, CommaSeparatedDaysAreAllRead) {
  const LanduseTable table = Read(
      "1\n1 x method = VariableDayCount { JulDays = 1,100,200,366; Albedo = 1 2 3 4; rsc = 1, 2, 3, 4; LAI = 1 2 3 "
      "4; Z0 = 1 2 3 4; VCF = 1 2 3 4; RootDepth = 1 2 3 4; AltDep = 0 0 0 0; RootDist = 1; TReduWet = 1; HReduDry "
      "= 1; }\n");
  // Commas work with and without a following blank. If reading stopped at the first comma, JulDays
  // would hold one day and the number of fixpoints would be wrong for the other lists.
  EXPECT_EQ(table[1].JulDays, (std::vector<int>{0, 1, 100, 200, 366}));
  EXPECT_EQ(table[1].rsc, (std::vector<double>{4, 1, 2, 3, 4}));
}

TEST_F(LanduseTableReader, MalformedTablesEndWithTheirMessageAndCode) {
  // The tail of an old row without its last column, HReduDry. Each case adds code, name and albedo
  // in front, so a row built from it is one value short unless 4.5 is appended.
  const std::string row =
      "70 71 72 73 74 75 76 77 78 79 80 81 110 150 250 280 1 2 3 4 0.01 0.02 0.03 0.04 0.5 "
      "0.6 0.7 0.8 0.1 0.2 0.3 0.4 1.5";
  // DP1_T_Bf is left out on purpose, since a case below expects exactly that key to be reported.
  const std::string dp1 = " F* = 1; DP1_t1_dorm = 30; JDReset_TStart = 300; maxStartJDforDP1 = 120;";
  const std::string lists3 =
      "RootDist = 1; TReduWet = 1; HReduDry = 1; Albedo = 1 2 3; rsc = 1 2 3; LAI = 1 2 3; Z0 = 1 2 3; "
      "VCF = 1 2 3; RootDepth = 1 2 3; AltDep = 0 0 0;";
  // Both cases with this name are otherwise complete, the row with its last value 4.5 and the
  // block with the required keys, so the length of the name is the only reason left for code 29.
  const std::string longName(200, 'n');
  // Takes the text by value, so the shared constants stay unchanged. The searched part must occur
  // in it: otherwise find returns npos and replace throws std::out_of_range.
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  // Infinity is not accepted as a number, so the list counts as having one value where the two
  // days require two.
  const std::string laiInfinite = replaced(kRequiredKeys, "LAI = 1 4", "LAI = 1 inf");
  // Both days are out of range and the message names the first. The range has to be checked before
  // 366 is subtracted, because taking it from -2147483648 would overflow an int.
  const std::string extremeDays = replaced(kRequiredKeys, "JulDays = 110 250", "JulDays = -2147483648 2147483647");
  const std::string extremeRow = replaced(row, "110 150 250 280", "110 150 250 2147483647");
  // Code 17 goes with a bad count, a section that ends early and block keys that are missing or
  // unreadable; 29 goes with rows that cannot be read, names that are too long and values outside
  // their limits. The missing key reported is the first in reading order: RootDist, then JulDays,
  // then Albedo. The number of days sets how many values the other lists need.
  const struct {
    std::string section;
    int code;
    std::string message;
  } cases[] = {
      {"-1\n", 17, "landuse table: the number of land uses must not be negative, not -1\n"},
      {"2\n1 x method = VariableDayCount {" + kRequiredKeys + "}\n", 17,
       "landuse table: the control file ends after 1 of 2 land uses\n"},
      {"1\n1 x method = VariableDayCount {\n RootDist = 1;\n", 17,
       "landuse table: the control file ends before the closing \"}\" of the block\n1 x method = VariableDayCount "
       "{\n RootDist = 1;\n\n"},
      {"1\n5 x method = VariableDayCount { TReduWet = 1; }\n", 17, "parameter \"RootDist\" not found for land use 5\n"},
      {"1\n5 x method = VariableDayCount { RootDist = 1; TReduWet = 1; HReduDry = 1; }\n", 17,
       "parameter \"JulDays\" not found for land use 5\n"},
      {"1\n5 x method = VariableDayCount { RootDist = 1; TReduWet = 1; HReduDry = 1; JulDays = 1 2; }\n", 17,
       "parameter \"Albedo\" not found for land use 5\n"},
      {"1\n5 x method = DynamicPhenology_1 { JulDays = 1 200 366; " + lists3 + dp1 + "}\n", 17,
       "parameter \"DP1_T_Bf\" not found for land use 5\n"},
      {"1\n5 x method = DynamicPhenology_3 { JulDays = 2 200 366; " + lists3 + "}\n", 29,
       "Error in Landuse Table (Code: 5): for Method DynamicPhenology_3 the first sample day (JulDay) must be 1 and "
       "not 2\n"},
      {"1\n5 x method = DynamicPhenology_3 { JulDays = 1 200 365; " + lists3 + "}\n", 29,
       "Error in Landuse Table (Code: 5): for Method DynamicPhenology_3 the last sample day (JulDay) must be 366 and "
       "not 365\n"},
      {"1\n5 x method = VariableDayCount {" + kRequiredKeys + " SR_cultivation = none;}\n", 17,
       "no valid value for parameter \"SR_cultivation\" for land use 5\n"},
      {"1\n5 x method = VariableDayCount {" + kRequiredKeys + " useInternalParameters = yes;}\n", 17,
       "no valid value for parameter \"useInternalParameters\" for land use 5\n"},
      {"1\n5 x method = VariableDayCount { RootDist = 1; TReduWet = 1; HReduDry = 1; JulDays = 1 2; Albedo = 0.1, "
       "x; }\n",
       17, "parameter \"Albedo\" for land use 5 needs 2 values, but 1 could be read: 0.1, x\n"},
      {"1\n5 x method = VariableDayCount { JulDays = 1 2.5; }\n", 17, ""},
      {"1\n5 x method = VariableDayCount { JulDays = ; }\n", 17, ""},
      {"1\n5 x method = VariableDayCount {" + kRequiredKeys + " SR_K_ST = fast;}\n", 17,
       "value of parameter \"SR_K_ST\" for land use 5 not readable: fast\n"},
      {"1\n5 x method = VariableDayCount {" + kRequiredKeys + " IntercepCap = 1e999;}\n", 17, ""},
      {"1\n3 grass abc " + row + "\n", 29,
       "landuse table code 3: some values could not be read\n3 grass abc " + row + "\n\n"},
      {"1\nforest 0.2\n", 29, "landuse table code 0: some values could not be read\nforest 0.2\n\n"},
      {"1\n3 grass 0.2 " + row + "\n", 29, ""},  // one value short
      {"1\n3 " + longName + " 0.2 " + row + " 4.5\n", 29, ""},
      {"1\n3 " + longName + " method = VariableDayCount {" + kRequiredKeys + "}\n", 29, ""},
      // Numbers that are not finite, and days at the integer limits whose
      // arithmetic would overflow.
      {"1\n5 x method = VariableDayCount {" + laiInfinite + "}\n", 17,
       "parameter \"LAI\" for land use 5 needs 2 values, but 1 could be read: 1 inf\n"},
      {"1\n5 x method = VariableDayCount {" + kRequiredKeys + " IntercepCap = nan;}\n", 17,
       "value of parameter \"IntercepCap\" for land use 5 not readable: nan\n"},
      {"1\n3 grass inf " + row + "\n", 29,
       "landuse table code 3: some values could not be read\n3 grass inf " + row + "\n\n"},
      {"1\n5 x method = VariableDayCount {" + extremeDays + "}\n", 29,
       "Error in Landuse Table (Code: 5): the day -2147483648 of \"JulDays\" lies beyond -100000 .. 100000\n"},
      {"1\n3 grass 0.2 " + extremeRow + "\n", 29,
       "Error in Landuse Table (Code: 3): the day 2147483647 of \"JulDays\" lies beyond -100000 .. 100000\n"},
      // A root depth the soil would overflow with.
      {"1\n5 x method = VariableDayCount {" + replaced(kRequiredKeys, "RootDepth = 0.2 0.6", "RootDepth = 0.2 1e308") +
           "}\n",
       29, "Error in Landuse Table (Code: 5): the root depth of fixpoint 2 must not exceed 10000 m (here 1e+308)\n"},
      {"1\n3 grass 0.2 " + replaced(row, "0.3 0.4 1.5", "0.3 1e308 1.5") + "\n", 29,
       "Error in Landuse Table (Code: 3): the root depth of fixpoint 4 must not exceed 10000 m (here 1e+308)\n"},
  };
  for (const auto& c : cases) ExpectFailure([&](const std::string& t) { Read(t); }, c.section, c.code, c.message);
}

TEST_F(LanduseTableReader, RootsThroughTheWholeProfileAreARootDepth) {
  std::string keys = kRequiredKeys;
  // 19 is the length of the searched text, RootDepth = 0.2 0.6. The new depth of 9999 lies just
  // below the limit of 10000 m, so large depths as such must still be accepted.
  keys.replace(keys.find("RootDepth = 0.2 0.6"), 19, "RootDepth = 0.2 9999");
  EXPECT_EQ(test::ErrorCodeOf([&] { Read("1\n5 x method = VariableDayCount {" + keys + "}\n"); }), 0) << Console();
}

TEST_F(LanduseTableReader, MissingSectionIsAControlFileError) {
  // Opened by hand because Read adds the section header to every file, which would hide the case.
  test::TableReaderObject reader = Open("[other]\n1\n");
  LanduseTable table;
  EXPECT_EQ(test::ErrorCodeOf([&] { ReadLanduseTable(reader, reader.File(), log_, kModelVariant, table); }), 17);
  EXPECT_EQ(Console(), "error in control file, [landuse_table]; (EOF)not found!\n");
}

TEST_F(LanduseTableReader, UnknownMethodNameOfABlock) {
  LanduseTableEntry entry;
  // The block parser is called directly and gets the method name apart from the text. The name
  // Static matches no method, so it ends with code 29 and the message quotes the whole block.
  EXPECT_EQ(test::ErrorCodeOf([&] { ParseLanduseBlock(entry, log_, "1 x method = Static {}", "Static"); }), 29);
  EXPECT_EQ(Console(), "landuse table method unknown 1 x method = Static {}\n");
}

}  // namespace
}  // namespace tavrin
