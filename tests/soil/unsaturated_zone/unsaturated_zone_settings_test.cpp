/*
 * Checks how the control-file section of the soil model becomes settings, subbasin parameters and
 * registered grids, and with which error code and text bad input ends. A test starts from the
 * fixture's section_ lines, grids and extra sections, edits them by index or name and then builds
 * the model, so such an edit has to precede Build or BuildError to have an effect. Good input is
 * judged through Settings, Subbasins and the getters. Bad input mostly comes from the table
 * kErrorCases, whose entries edit the fixture before one parameterised test compares the code and
 * searches the log for the message.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>

#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "soil/unsaturated_zone/unsaturated_zone_fixture.h"

namespace tavrin::test {
namespace {

// The explanation expected after the error line of the subbasin block. The code 10 cases append it
// to their own first line, and the log must contain the joined text character for character, line
// breaks and odd spacing included.
constexpr char kHint[] =
    "\npossible error by using the same parameters\nfor groups of subbasins:\nat least the first AND the last "
    "subbasin code have\nto be specified with all their parameters like this:\n(if the smallest code is 1 and the "
    "largest code is 8)\n1\t8\n3\t3\n8\t8\n14\t14\n0.4\t0.4\n0.01\t0.01\n0.1\t0.1\n..\t..\nThen, to all "
    "subcatchments with zone-codes ranging from 1 to 7 the \nparameters of subbasin 1 will be assigned!";

// The using declarations make these fixture members public, because the edits in kErrorCases are
// lambdas outside the class and could not reach them otherwise. An edit that needs another fixture
// member needs a declaration here too.
class UnsatzonSectionTest : public UnsaturatedZoneFixture {
 public:
  // What the edits of the error cases change.
  using UnsaturatedZoneFixture::dir_;
  using UnsaturatedZoneFixture::Grid;
  using UnsaturatedZoneFixture::moreSections_;
  using UnsaturatedZoneFixture::Named;
  using UnsaturatedZoneFixture::registry_;
  using UnsaturatedZoneFixture::section_;
  using UnsaturatedZoneFixture::settings_;
  using UnsaturatedZoneFixture::WriteGrid;
  using UnsaturatedZoneFixture::WriteStateFiles;

  // Two rows, two columns and the subbasin codes 1 and 2. The error cases depend on this size: row
  // 3, column 3 and code 5 are wrong only because the basin is this small.
  void SetUp() override { SetUpSoilBasin(2, 2, {1, 2}); }

  // Hides a grid from a lookup by name while its record stays occupied. Every record with the old
  // name is changed, and a name that is not there goes unnoticed, so a misspelt one shows up only
  // as a failure of the expected error.
  void Rename(const std::string& from, const std::string& to) {
    for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
      if (registry_[index].internalName == from) registry_[index].internalName = to;
    }
  }
};

// Gives lines of the section distinct values and follows each to its place in the settings, so a
// reader that slips by one line is noticed.
TEST_F(UnsatzonSectionTest, ReadsEveryLineOfTheSection) {
  section_[3] = "3 method";
  section_[4] = "2 interaction";
  section_[8] = "2.5e-8 k_sat clay";
  section_[9] = "3.5 ini_gw_level";
  section_[kFirstStatisticLine + 4] = "sb2.stat 4001 statistics";
  // A grid takes two lines, the file name and then the write code. The offset 2 * 3 + 1 is
  // therefore the write code of the fourth grid, which is read back below as kThetaStack.
  section_[kFirstGridLine + 2 * 3 + 1] = "23 theta write code";
  // An absolute path must be kept as it is, whereas qbottom.txt, left at its default, gets the
  // test directory put in front.
  section_[kFirstSinglePointLine + 1] = "/abs/theta.txt";
  section_[82] = "0.5 1.5 kelsqd [h]";
  section_[85] = "0 4 kelsqlat";
  // With method 3 the section goes on for four lines: the shortest step, the substeps statistic,
  // the substeps grid and its write code. Their order is the order of reading.
  section_.push_back("30.5 minimum step");
  section_.push_back("sub.stat 2001 substeps");
  section_.push_back("sub.grd");
  section_.push_back("13");
  auto uz = Build();
  const soil::UnsaturatedZoneSettings& s = uz->Settings();
  EXPECT_EQ(s.method, 3);
  EXPECT_EQ(s.surfaceWaterInteraction, 2);
  EXPECT_EQ(s.ksatClay, 2.5e-8);
  EXPECT_EQ(s.iniGwLevel, 3.5);
  EXPECT_EQ(s.statistics[soil::kSb2Stat].fileName, "sb2.stat");
  EXPECT_EQ(s.statistics[soil::kSb2Stat].writeCode, 4001);
  EXPECT_EQ(s.grids[soil::kThetaStack].fileName, "theta.grd");
  EXPECT_EQ(s.grids[soil::kThetaStack].writeCode, 23);
  EXPECT_EQ(s.singlePointFiles[soil::kQBottomFile], dir_.File("qbottom.txt"));
  EXPECT_EQ(s.singlePointFiles[soil::kThetaFile], "/abs/theta.txt");
  EXPECT_EQ(s.minStep, 30.5);
  EXPECT_EQ(s.substepsStatistic.fileName, "sub.stat");
  EXPECT_EQ(s.substepsGrid.writeCode, 13);
  EXPECT_EQ(uz->GetStorageFileName(), "storage_0");
  ASSERT_NE(uz->GetKelsqd(), nullptr);
  // Hours become minutes: 0.5 h gives 30 and 1.5 h gives 90.
  EXPECT_EQ((*uz->GetKelsqd())[1], 30.0);
  EXPECT_EQ((*uz->GetKelsqd())[2], 90.0);
  // kelsqlat is kept as its reciprocal, so 4 gives 0.25. An input of 0 stays 0 instead of being
  // divided by.
  EXPECT_EQ(uz->Subbasins().kelsqlat[1], 0.0);
  EXPECT_EQ(uz->Subbasins().kelsqlat[2], 0.25);
  EXPECT_EQ(uz->Subbasins().codes[2], 2);
  EXPECT_EQ(uz->ConfigurationTag(), "+srf2,");
  EXPECT_EQ(uz->GetRiverExchangeRecords(), nullptr);
}

// Values stand at the start of their lines; what follows is free text.
TEST_F(UnsatzonSectionTest, FreeTextAfterAValueIsIgnored) {
  // Built from the full lines before the loop shortens them. The second model reads the shortened
  // ones, and both must hold the same settings.
  auto withText = Build();
  for (int k = 1; k < static_cast<int>(section_.size()); ++k) {
    if (k >= kCodesRow && k <= kCodesRow + 6) continue;  // the block is read across lines
    // Keep the values: two on the statistics lines and the control point, else one.
    const bool pair = (k >= kFirstStatisticLine && k < kFirstGridLine) || k == kControlPointLine;
    std::string& line = section_[static_cast<std::size_t>(k)];
    // A line of one value is cut at its first space and a line of two at its second. Without any
    // space, first is npos and first + 1 wraps to 0, so the second search also finds nothing and
    // the line is left whole.
    const std::size_t first = line.find(' ');
    const std::size_t end = pair ? line.find(' ', first + 1) : first;
    if (end != std::string::npos) line.resize(end);
  }
  auto bare = Build();
  const soil::UnsaturatedZoneSettings& a = withText->Settings();
  const soil::UnsaturatedZoneSettings& b = bare->Settings();
  // Shows that the loop really cut the lines; otherwise the comparisons below would hold for two
  // identical inputs.
  EXPECT_EQ(section_[9], "2");
  EXPECT_EQ(a.iniGwLevel, b.iniGwLevel);
  EXPECT_EQ(a.statistics[soil::kInfiltStat].fileName, b.statistics[soil::kInfiltStat].fileName);
  EXPECT_EQ(b.statistics[soil::kInfiltStat].writeCode, 2001);
  EXPECT_EQ(a.grids[soil::kIrrigationGrid].fileName, b.grids[soil::kIrrigationGrid].fileName);
  EXPECT_EQ(a.singlePointFiles[soil::kInterflowFile], b.singlePointFiles[soil::kInterflowFile]);
  EXPECT_EQ(b.storageFileName, "storage_0");
  EXPECT_EQ(b.readgrid, 0);
}

TEST_F(UnsatzonSectionTest, ASwitchOfZeroReadsNothingMoreAndAnswersNull) {
  section_.resize(3);
  section_[1] = "0 off";
  section_.push_back("not a number");
  auto uz = Build();
  EXPECT_EQ(uz->IsActive(), 0);
  EXPECT_EQ(uz->GetKelsqd(), nullptr);
  EXPECT_EQ(uz->GetKelsqi(), nullptr);
  EXPECT_EQ(uz->GetRiverExchangeRecords(), nullptr);
  EXPECT_EQ(uz->GetStorageFileName(), "");
  EXPECT_EQ(Named("theta"), nullptr);
  EXPECT_NO_THROW(uz->BeginTimeStep(ModelDate{24, 1, 1, 2020}));
}

TEST_F(UnsatzonSectionTest, ASwitchedOnModuleRunsItsSteps) {
  auto uz = Build();
  EXPECT_NO_THROW(uz->BeginTimeStep(ModelDate{24, 1, 1, 2020}));
  EXPECT_NO_THROW(uz->RunTimeStep(ModelDate{24, 1, 1, 2020}));
  EXPECT_EQ(Log().find("not available in this version"), std::string::npos);
}

TEST_F(UnsatzonSectionTest, TuningEndsAtTheFirstEmptyLineButNotAtASectionHeader) {
  // The first key is indented by blanks and a tab and its number is followed by a word; both are
  // accepted. The empty line ends the section, so the limit stays 40 and the later 7 is not taken.
  moreSections_ = "[unsatzon_tuning]\n  \tmax_error = 1e-6 tolerance\nmax_iterations = 40\n\nmax_iterations = 7\n";
  auto first = Build();
  EXPECT_EQ(first->Settings().maxError, 1e-6);
  EXPECT_EQ(first->Settings().maxIterations, 40.0);
  // A header does not end the reading: the 7 below [next_section] still becomes the iteration
  // limit.
  moreSections_ = "[unsatzon_tuning]\nmax_error = 1e-6\n[next_section]\nmax_iterations = 7\n";
  auto second = Build();
  EXPECT_EQ(second->Settings().maxIterations, 7.0);
  // The outermost accepted values. The error cases hold the other side, a tolerance of 0 and a
  // limit of 1e308, which both end with code 17.
  moreSections_ = "[unsatzon_tuning]\nmax_error = 1e-300\nmax_iterations = 10000\n";
  auto largest = Build();
  EXPECT_EQ(largest->Settings().maxError, 1e-300);
  EXPECT_EQ(largest->Settings().maxIterations, 10000.0);
  moreSections_ = "";
  auto defaults = Build();
  EXPECT_EQ(defaults->Settings().maxError, 1e-5);
  EXPECT_EQ(defaults->Settings().maxIterations, 100.0);
}

// The edges of the warm-start rules: a saturated profile, a dry one and a
// river bed of 1 1/s are states and inputs the soil can compute with.
TEST_F(UnsatzonSectionTest, AWarmStartFromSaturatedOrDryLayersIsTaken) {
  section_[kReadGridLine] = "3 read control";
  section_[4] = "1 surface water interaction";
  for (const char* name : {"river_depth", "river_width", "river_links"}) Grid(name, 1.0);
  Grid("kolmation", 1.0);
  // 0.45 is the saturated content of this soil and 0.0 a fully dry layer. Both ends of the range
  // belong to it, while 0.5 and -9999 are refused in the error cases.
  for (const double theta : {0.45, 0.0}) {
    WriteStateFiles(theta, 10.0);
    auto model = Build();
    EXPECT_EQ(Stack("theta")[1][1][3], theta);
    model->ReleaseMemory();
  }
}

// The river bed's leakage is taken when the substances and rivers are
// linked: 1 1/s is the largest, beyond it the exchange of a step overflows.
TEST_F(UnsatzonSectionTest, ARiverKolmationBeyondOnePerSecondEndsTheLink) {
  section_[4] = "1 surface water interaction";
  for (const char* name : {"river_depth", "river_width", "river_links"}) Grid(name, 1.0);
  Grid("kolmation", 1.0);
  Grid("aquifer_thickness_1", 10.0);  // the groundwater model's grids the soil links
  Grid("gw_storage_coeff_1", 0.1);
  for (const double kolmation : {1.0, 1e308}) {
    (*Named("kolmation"))[2][1] = kolmation;
    // Empties the captured output, so the message looked for comes from this pass and not from the
    // one before.
    console_.str("");
    auto model = Build();
    // Set between the build and the link, since the check under test runs in LinkTracerGrids. The
    // build itself has to accept even 1e308.
    model->groundwaterFlag = 1;
    const int code = ErrorCodeOf([&] { model->LinkTracerGrids(0, {}, statistics_, 200); });
    EXPECT_EQ(code, kolmation == 1.0 ? 0 : 22);
    if (code != 0) {
      EXPECT_NE(
          Log().find("the leakage coefficient kolmation must lie within 0 and 1 1/s, read 1e+308 in row 2, col 1"),
          std::string::npos)
          << Log();
    }
    model->ReleaseMemory();
  }
}

TEST_F(UnsatzonSectionTest, ThePermafrostConductivityIsReadWithTheSnowModelsGrids) {
  // The last line of the section carries the reduced conductivity. The section alone has no
  // effect: 1e-9 stands until the three snow grids exist, and only then is 2e-8 taken.
  moreSections_ = "[permafrost]\n1 method\n30 age\n20 swe\nthaw.stat 2001\n2e-8 reduced k_sat\n";
  EXPECT_EQ(Build()->Settings().reducedKsat, 1e-9);  // the grids are absent
  Grid("PermafrostThawDepth", kNodata);
  Grid("SnowFreeDaysGrid", 0.0);
  Grid("ThawCoeffPermaFrost", 0.05);
  EXPECT_EQ(Build()->Settings().reducedKsat, 2e-8);
}

TEST_F(UnsatzonSectionTest, MethodThreeReadsFourLinesMoreAndMethodTwoNone) {
  section_.push_back("garbage that method 2 never reads");
  EXPECT_EQ(BuildError(), 0);
  // The garbage has to go before method 3 is chosen, because it would then stand where the minimum
  // step is read.
  section_.pop_back();
  section_[3] = "3 method";
  section_.push_back("60 minimum step");
  section_.push_back("sub.stat 2001");
  section_.push_back("sub.grd");
  section_.push_back("0");
  auto uz = Build();
  // The substeps outputs exist right after the build, before any step has run: the statistic as a
  // file, the grid as a named record.
  EXPECT_TRUE(std::filesystem::exists(dir_.File("sub.stat")));
  EXPECT_NE(Named("number_of_substeps"), nullptr);
}

// Codes 1..8: the row "1 8" gives each row two numbers, subbasins 2..7
// take the values of subbasin 1; the codes may run on over line ends.
class SubbasinBlockTest : public UnsaturatedZoneFixture {
 protected:
  // One column with a different code in each of the eight rows, so a subbasin's index equals its
  // code and the expectations can use one number for both.
  void SetUp() override { SetUpSoilBasin(8, 1, {1, 2, 3, 4, 5, 6, 7, 8}); }
};

TEST_F(SubbasinBlockTest, GroupsOfSubbasinsTakeTheValuesOfTheFirst) {
  for (const char* codes : {"1 8 codes", "1\n   8 codes on two lines"}) {
    SCOPED_TRACE(codes);
    section_[kCodesRow] = codes;
    // The first value lies below the shortest constant taken: 0.0005 h would be 0.03 minutes, but
    // 0.06 is expected, which is 0.001 h. The second gives 2 * 60 = 120.
    section_[82] = "0.0005 2 kelsqd";
    section_[83] = "3 4 kelsqi";
    section_[84] = "0.5 0.7 density";
    // A negative kelsqlat counts as no recession and gives 0; 50 gives 1 / 50 = 0.02.
    section_[85] = "-1 50 kelsqlat";
    section_[86] = "0.2 0.3 QB";
    section_[87] = "0.1 0.4 snow runoff";
    auto uz = Build();
    const soil::SubbasinParameters& p = uz->Subbasins();
    for (int i = 1; i <= 8; ++i) {
      SCOPED_TRACE(i);
      const bool last = i == 8;
      const std::size_t k = static_cast<std::size_t>(i);
      EXPECT_EQ(p.codes[k], i);
      EXPECT_EQ(p.kelsqd[i], last ? 120.0 : 0.06);
      EXPECT_EQ(p.kelsqi[i], last ? 240.0 : 180.0);
      EXPECT_EQ(p.flussdichte[k], last ? 0.7 : 0.5);
      EXPECT_EQ(p.kelsqlat[k], last ? 0.02 : 0.0);
      EXPECT_EQ(p.Q0[k], last ? 0.3 : 0.2);
      EXPECT_EQ(p.SR_Anteil[k], last ? 0.4 : 0.1);
    }
    // These settings must come out the same whether the codes fill one line or two, so the block
    // may not shift the reading of the other lines.
    EXPECT_EQ(uz->Settings().readgrid, 0);
    EXPECT_EQ(uz->GetStorageFileName(), "storage_0");
  }
}

// A codes row that starts after the smallest code still gives the first
// subbasin values of its own; a kelsqlat of exactly 0 has no recession.
TEST_F(SubbasinBlockTest, AFirstCodeBeyondTheSecondListsTheSmallestToo) {
  // The row names two codes but the value rows have three numbers, the first for the smallest code
  // 1. In "1 2 3" the 1 goes to subbasins 1 and 2, the 2 to 3 up to 7, and the 3 to 8.
  section_[kCodesRow] = "3 8";
  section_[82] = "1 2 3";
  section_[85] = "0 10 20";
  auto uz = Build();
  const soil::SubbasinParameters& p = uz->Subbasins();
  EXPECT_EQ(p.kelsqd[1], 60.0);
  EXPECT_EQ(p.kelsqd[2], 60.0);
  EXPECT_EQ(p.kelsqd[3], 120.0);
  EXPECT_EQ(p.kelsqd[7], 120.0);
  EXPECT_EQ(p.kelsqd[8], 180.0);
  EXPECT_EQ(p.kelsqlat[1], 0.0);
  EXPECT_EQ(p.kelsqlat[3], 0.1);
}

// One way to spoil the input and the end it must lead to.
struct ErrorCase {
  // Also the source of the test's name, so it must stay unique even after blanks and punctuation
  // have turned into underscores.
  const char* what;
  // Runs after SetUp and before the model is built, on a fixture of its own, so nothing an edit
  // changes reaches another case.
  std::function<void(UnsatzonSectionTest&)> edit;
  int code;
  // A part of the log is enough, so a case may give just the words that tell its error from others
  // with the same code.
  std::string message;
};

// "@CTL@" in a message stands for the control file's name.
const std::string kLongName(1201, 'x');
// Each edit also supplies what the reader needs to get as far as the check in question. A value
// outside its range can share the text of an unreadable one: ini_gw_level ends with the same code
// and message for "1 ini_gw_level" as for "abc".
const ErrorCase kErrorCases[] = {
    {"unreadable line", [](auto& t) { t.section_[9] = "abc"; }, 17,
     "FATAL: error in control file,  ini_gw_level  ; unsatzon_modelnot found!"},
    {"time step before the shift", [](auto& t) { t.settings_.minToIntEnd = 2880.0; }, 63, "min_to_int_end"},
    {"control row", [](auto& t) { t.section_[kControlPointLine] = "3 1"; }, 8,
     "FATAL: in modul unsatzon_model:\nrow index (3) for output-cell must be between 1 and 2 (Input as row col) "},
    {"control column", [](auto& t) { t.section_[kControlPointLine] = "1 3"; }, 9,
     "FATAL: in modul unsatzon_model:\ncolumn index (3) for output-cell must be between 1 and 2 (Input as row col) "},
    {"row 0 takes only column 0", [](auto& t) { t.section_[kControlPointLine] = "0 1"; }, 9, "column index (1)"},
    {"method", [](auto& t) { t.section_[3] = "4"; }, 91,
     "FATAL: in modul unsatzon_model:\ninvalid method (4)\npossible values are:\n 2 for Finite Differences with "
     "fixed timestep\n 3 for Finite Differences with dynamically calculated timestep\n"},
    {"unknown code", [](auto& t) { t.section_[kCodesRow] = "1 5"; }, 10,
     std::string("FATAL: \n-----------------error------------\nerror! there is no code 5 (from @CTL@") +
         ") for a subbasin in unsatzon_model" + kHint},
    {"codes row from the second-smallest code", [](auto& t) { t.section_[kCodesRow] = "2 2"; }, 10,
     std::string("error! there is no code 2 (from @CTL@) for a subbasin in unsatzon_model") + kHint},
    {"unreadable code", [](auto& t) { t.section_[kCodesRow] = "1 x"; }, 10,
     std::string("FATAL: \n-----------------error------------\nerror reading code[1] for unsatzon_model") + kHint},
    {"unreadable value", [](auto& t) { t.section_[83] = "1 x"; }, 10,
     std::string("FATAL: \n-----------------error------------\nerror reading kelsqi[2] for unsatzon_model") + kHint},
    {"unreadable baseflow factor", [](auto& t) { t.section_[86] = "y"; }, 10,
     std::string("error reading QB-Red.Faktor[1] for unsatzon_model") + kHint + "\n"},
    {"registry full",
     [](auto& t) {
       // Occupies the records from the first free one to the last usable one, so the model finds
       // no place for its first new grid.
       for (int k = t.registry_.FirstFreeRecord(); k <= GridRegistry::kLastUsableRecord; ++k)
         t.registry_[k].internalName = "filler" + std::to_string(k);
     },
     12, "FATAL: no more free grids in memeory, (max. 1000)!"},
    {"required grid missing", [](auto& t) { t.Rename("albedo", "not_albedo"); }, 33, "albedo not found in memory"},
    {"no water input", [](auto& t) { t.Rename("precipitation", "rain"); }, 33, "throughfall0"},
    {"single-point file",
     [](auto& t) {
       // Selects a control cell, then names a file in a directory that the case does not create,
       // so opening it fails.
       t.section_[kControlPointLine] = "1 1";
       t.section_[kFirstSinglePointLine + 2] = "missing/hhyd.txt";
     },
     62, "FATAL: error opening file for hydraulic head (single point) \n-> check disk space or user rights"},
    {"immobilised statistic without extension",
     [](auto& t) {
       // The only dot is in the directory name. A search for the extension must not take it from
       // there, since the file name sb2 has none. The directory is created so that a missing path
       // is not what fails.
       std::filesystem::create_directory(t.dir_.Path() / "out.v2");
       t.section_[kFirstStatisticLine + 4] = "out.v2/sb2 2001";
       t.Grid("GlacierizedCells", 0.0);
       t.Grid("GlacierMassBalance", 0.0);
     },
     103, "has no extension"},
    {"lakes without ponding",
     [](auto& t) {
       t.Grid("lake_codes", -9999.0);
       t.moreSections_ = "[lake_model]\n1 lakes on\n1 method\n";
     },
     215,
     "ERROR:\n\n=======================================\n!!!! ERROR !!!! \n\nError in initialization method for "
     "[lake_model].\npond_use must be set in unsatzon_model\nfor using the [lake_model]\n\n"
     "=======================================\n"},
    {"heat transfer without its lines", [](auto& t) { t.moreSections_ = "[heat_transfer]\n1 heat on\n"; }, 17,
     "FATAL: error in control file,  method of heat transfer modelling ; unsatzon_modelnot found!"},
    {"cold start at the profile bottom", [](auto& t) { t.section_[9] = "1 ini_gw_level"; }, 17,
     "FATAL: error in control file,  ini_gw_level  ; unsatzon_modelnot found!"},
    {"no shortest dynamic step",
     [](auto& t) {
       // All four lines of method 3 are supplied, which leaves the step of 0 as the only thing to
       // refuse.
       t.section_[3] = "3";
       for (const char* line : {"0 minimum step", "sub.stat 2001", "sub.grd", "0"}) t.section_.push_back(line);
     },
     17, "minimum dynamic time step in secounds ; unsatzon_modelnot found!"},
    {"tolerance of 0", [](auto& t) { t.moreSections_ = "[unsatzon_tuning]\nmax_error = 0\n"; }, 17,
     "max_error; [unsatzon_tuning]not found!"},
    {"iteration limit beyond 10000",
     [](auto& t) { t.moreSections_ = "[unsatzon_tuning]\nmax_error = 1e-300\nmax_iterations = 1e308\n"; }, 17,
     "max_iterations of [unsatzon_tuning] must not exceed 10000 (here 1e+308)"},
    {"unreadable tuning number", [](auto& t) { t.moreSections_ = "[unsatzon_tuning]\nmax_iterations = many\n"; }, 17,
     "max_iterations; [unsatzon_tuning]not found!"},
    // A warm start from grids takes only states the soil can hold.
    {"water content above saturation",
     [](auto& t) {
       // Switches from the cold start to reading state grids; without it the files written next
       // would not be looked at.
       t.section_[kReadGridLine] = "3 read control";
       t.WriteStateFiles(0.5, 10.0);
     },
     13,
     "FATAL: error in the stack theta.grd for unsatzon_model: the water content of layer 1 must lie within 0 and the "
     "saturated content 0.45, read 0.5 in row 1, col 1"},
    {"nodata in the water-content stack",
     [](auto& t) {
       t.section_[kReadGridLine] = "3 read control";
       t.WriteStateFiles(-9999.0, 10.0);
     },
     13, "the water content of layer 1 must lie within 0 and the saturated content 0.45, read -9999 in row 1, col 1"},
    {"nodata in the baseflow grid",
     [](auto& t) {
       // The water content 0.3 is valid, so the start gets past the stack check to the baseflow
       // grid. That grid is written after the state files, so they cannot replace it. Values run
       // row by row, which puts the second one in row 1, column 2.
       t.section_[kReadGridLine] = "3 read control";
       t.WriteStateFiles(0.3, 10.0);
       t.WriteGrid("deltagw.grd", {0.0, -9999.0, 0.0, 0.0});
     },
     22,
     "FATAL: error in the grid deltagw.grd for unsatzon_model: the baseflow of the start must be a value, read -9999 "
     "in row 1, col 2"},
    {"storage name too long", [](auto& t) { t.section_[kStorageLine] = kLongName; }, 17,
     "name of the storage content file ; unsatzon_modelnot found!"},
    {"permafrost section missing",
     [](auto& t) {
       // The three grids together make the [permafrost] section compulsory, and the search for it
       // runs to the end of the control file.
       t.Grid("PermafrostThawDepth", -9999.0);
       t.Grid("SnowFreeDaysGrid", 0.0);
       t.Grid("ThawCoeffPermaFrost", 0.05);
     },
     17, "error in control file, [permafrost]; (EOF)not found!"},
};

class UnsatzonErrorTest : public UnsatzonSectionTest, public ::testing::WithParamInterface<ErrorCase> {};

// The edit has to come first, as BuildError builds the model from the edited fixture and returns
// the code, 0 if nothing failed.
TEST_P(UnsatzonErrorTest, EndsWithItsCodeAndMessage) {
  const ErrorCase& c = GetParam();
  c.edit(*this);
  EXPECT_EQ(BuildError(), c.code);
  std::string expected = c.message;
  if (expected.starts_with("FATAL: ")) expected.erase(0, 7);  // the console shows no level
  // The control file lies in the directory of the running test, so its name cannot be written into
  // the table and is put in here. Only the first placeholder is replaced.
  if (const std::size_t at = expected.find("@CTL@"); at != std::string::npos) {
    expected.replace(at, 5, dir_.File("run.ctl_0.$$$"));
  }
  EXPECT_NE(Log().find(expected), std::string::npos) << Log();
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so other characters
// become underscores: "row 0 takes only column 0" turns into row_0_takes_only_column_0. The cast
// matters because std::isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Section, UnsatzonErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.what))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
}  // namespace tavrin::test
