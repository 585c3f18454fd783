/*
 * Checks how RegionalSuperposition combines several input grids into one result grid, using
 * weights per region and per cell layer, and how it rejects bad control file sections. The fixture
 * fills a registry with small hand-made grids. Each test then writes a section into a control
 * file, constructs the module from it, and usually runs a time step. Results are looked up by name
 * in the registry, and statistics are read back from the output file. Failures surface during
 * construction, so those tests compare the error code, the console text and the diagnostics file,
 * and some also check that the registry is left as it was.
 */
#include "meteo/regional_superposition.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/grid_registry.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_fixture.h"
#include "framework/zone_table.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;

// Fills the cell outside the basin in the input and layer grids, and is expected there in the
// result too.
constexpr double kNodata = -9999.0;
constexpr int kRows = 2;
constexpr int kColumns = 3;

// Two regions with the codes 3 and 7 on a basin of 2 x 3 cells with two
// zones; (1,3) lies outside the basin, (2,3) belongs to another instance.
// The layers of the cells:
//   (1,1) region 3 (weight 1)        (1,2) region 3 (0.8), region 7 (0.2)
//   (2,1) region 7 (1), layer-2 code -3 with weight 0.5 (no region)
//   (2,2) region 7 (0.6), region 3 (0.4)
class RegionalSuperpositionTest : public ::testing::Test {
 protected:
  // The module finds its inputs and layer grids by name in the registry, so they are all
  // registered here before any test constructs it. The control file is merely named here;
  // WriteSection creates it under the same name.
  RegionalSuperpositionTest() {
    zones_.zoneCount = 2;
    zones_.largestCode = 2;
    // Positions count from 1, so two zones need three entries and entry 0 stays unused. The region
    // table below is laid out the same way.
    zones_.entries.resize(3);
    zones_.entries[1].code = 1.0;
    // Zone 1 covers 2 of the 5 basin cells and zone 2 covers 3, which counts cell (2,3) although
    // another instance computes it.
    zones_.entries[1].areaFraction = 0.4;
    zones_.entries[2].code = 2.0;
    zones_.entries[2].areaFraction = 0.6;
    zones_.codeToPosition = {0, 1, 2};
    // Indexed by row: row 1 has basin cells in columns 1 to 2, row 2 in columns 1 to 3.
    zones_.rowSpans = {RowSpan{}, RowSpan{1, 2}, RowSpan{1, 3}};
    regions_.regionCount = 2;
    regions_.largestCode = 7;
    // Maps a region code to its position: code 3 gives 1 and code 7 gives 2. A 0 marks a code
    // without a region, which is how 5 counts as unknown in the failure cases.
    regions_.codeToPosition = {0, 0, 0, 1, 0, 0, 0, 2};
    regions_.entries.resize(3);

    settings_ =
        test::SettingsOfTestGrid(kRows, kColumns, 100.0, kNodata, zones_, registry_, dir_.File("run.ctl_0.$$$"));
    settings_.defaultOutputDirectory = dir_.Path().string() + "/";

    grids_.reserve(16);
    Register("zones", {1, 1, kNodata, 2, 2, 2});
    // Cell (2,3) has a valid region, weight and input, so it would become 50 if it were computed;
    // this grid alone keeps it at 0.
    Register("MPIRegions", {0, 0, 0, 0, 0, 1});
    Register("regression_regions", {3, 3, kNodata, 7, 7, 7});
    Register("regression_weights1", {1.0, 0.8, kNodata, 1.0, 0.6, 1.0});
    // The -3 must not be read as region 3: cell (2,1) would then gain (4 0.5 + 8 0.5) 0.5 = 3 and
    // end at 7 instead of 4.
    Register("regression_regions2", {0, 7, 0, -3, 3, 0});
    Register("regression_weights2", {0.0, 0.2, 0.0, 0.5, 0.4, 0.0});
    north_ = Register("temperature_north", {10, 10, kNodata, 4, 2, 50});
    south_ = Register("temperature_south", {20, 20, kNodata, 8, 6, 70});
  }

  // Takes the values row by row, so cell (2,1) comes from values[3]. The list must hold kRows
  // times kColumns numbers. The returned pointer lets a test change the input later.
  Matrix* Register(const std::string& name, const std::vector<double>& values) {
    // The registry stores a plain pointer to the grid, so each matrix is held by its own
    // unique_ptr and does not move when the vector grows.
    grids_.push_back(std::make_unique<Matrix>(memory_.matrix(1, kRows, 1, kColumns)));
    Matrix& grid = *grids_.back();
    for (int i = 1; i <= kRows; ++i) {
      for (int j = 1; j <= kColumns; ++j) grid[i][j] = values[static_cast<std::size_t>((i - 1) * kColumns + j - 1)];
    }
    GridRecord& record = registry_[registry_.FirstFreeRecord()];
    record.internalName = name;
    record.fileName = name;
    record.grid = &grid;
    return &grid;
  }

  // The section with the given text after the switch and the time step.
  void WriteSection(const std::string& rest, int switchValue = 1) {
    std::ostringstream text;
    // The sections before and after make sure the module has to find its own header and does not
    // simply read the whole file.
    text << "[other]\n0\n\n[RegionalSuperposition]\n"
         << switchValue << " flow control parameter for RegionalSuperposition\n"
         << "60 time interval for RegionalSuperposition\n"
         << rest << "\n[next]\n1\n";
    dir_.Write("run.ctl_0.$$$", text.str());
  }

  // Overwrites the control file on every call, so the section of an earlier call is gone. The
  // module receives pointers to the log and the region table, which belong to the fixture and
  // outlive it.
  std::unique_ptr<RegionalSuperposition> Build(const std::string& rest, int switchValue = 1) {
    WriteSection(rest, switchValue);
    return std::make_unique<RegionalSuperposition>(&log_, statistics_, StatisticsTable::kCapacity, settings_,
                                                   regions_.regionCount, regions_.largestCode, &regions_);
  }

  // The module is dropped at once, since the error is expected from its constructor and no time
  // step is run.
  int BuildFails(const std::string& rest) {
    return ErrorCodeOf([&] { Build(rest); });
  }

  // Searches by name as a consumer of the result would.
  const Matrix& Result(const std::string& name) const {
    for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
      if (registry_[index].internalName == name) return *registry_[index].grid;
    }
    ADD_FAILURE() << name << " not registered";
    // ADD_FAILURE does not end the test, so a valid reference is still needed; the first
    // registered grid serves for that.
    return *grids_.front();
  }

  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

  // The FATAL entries of the diagnostics file (line breaks of a message
  // appear there as ";"); closes the file.
  std::vector<std::string> FatalEntries() {
    // Closing comes before reading so that the entries are complete in the file. Call this after
    // the last action whose messages matter.
    log_.CloseDiagnostics();
    std::vector<std::string> entries;
    std::istringstream xml(test::ReadFile(dir_.File("diag.xml")));
    for (std::string line; std::getline(xml, line);) {
      if (line.find("<line level=\"0\"") != std::string::npos) entries.push_back(line);
    }
    return entries;
  }

  memory_handling memory_;
  test::TempDir dir_;
  std::ostringstream console_;
  // Its initializer uses dir_ and console_, so it must stay declared after both.
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  GridRegistry registry_;
  ZoneTable zones_;
  RegionTable regions_;
  SubModelSettings settings_;
  StatisticsTable statistics_;
  std::vector<std::unique_ptr<Matrix>> grids_;
  Matrix* north_ = nullptr;
  Matrix* south_ = nullptr;
};

// Input north counts half in region 3 and wholly in region 7, input south
// half in region 3 and not at all in region 7.
const std::string kSection =
    "NumberOfEntities = 1;\n"
    "temperature {\n"
    "  entityinputgrid = temperature_north;\n"
    "  regions = 3 7;\n"
    "  weights = 0.5 1.0;\n"
    "  entityinputgrid = temperature_south;\n"
    "  regions = 3,7;\n"
    "  weights = 0.5,\n 0.0;\n"
    "  outputgrid = temperature_superposed.asc; writecode = 0;\n"
    "  outputtable = temperature.stat; statcode = 2001;\n"
    "}\n";

// The section also separates its list values in three ways: by a space, by a comma, and by a comma
// with a line break.
TEST_F(RegionalSuperpositionTest, TwoInterpolationsOverTwoRegionsGiveTheWorkedValues) {
  auto module = Build(kSection);
  ASSERT_EQ(module->InstanceCount(), 1);
  // The date is given as hour, day, month, year, as the rows of the statistics file show.
  module->RunTimeStep(ModelDate{12, 15, 1, 2020});
  const Matrix& v = Result("temperature");
  // (10 0.5 + 20 0.5) 1.0
  EXPECT_NEAR(v[1][1], 15.0, 1e-12);
  // The transition cell: (10 0.5 + 20 0.5) 0.8 + (10 1.0 + 20 0.0) 0.2
  EXPECT_NEAR(v[1][2], 14.0, 1e-12);
  EXPECT_EQ(v[1][3], kNodata);
  // A negative layer-2 code adds nothing: (4 1.0 + 8 0.0) 1.0
  EXPECT_NEAR(v[2][1], 4.0, 1e-12);
  // (2 1.0 + 6 0.0) 0.6 + (2 0.5 + 6 0.5) 0.4
  EXPECT_NEAR(v[2][2], 2.8, 1e-12);
  // A cell of another instance keeps its initial 0.
  EXPECT_EQ(v[2][3], 0.0);
}

TEST_F(RegionalSuperpositionTest, ResultIsRegisteredUnderTheBlockNameWithItsFileAndStatisticsAreWritten) {
  auto module = Build(kSection);
  const int index = module->Instance(0).ResultIndex();
  EXPECT_EQ(registry_[index].internalName, "temperature");
  EXPECT_EQ(registry_[index].fileName, "temperature_superposed.asc");

  module->RunTimeStep(ModelDate{12, 15, 1, 2020});
  module->WriteResultGrid();
  // All inputs 1: every active cell is 1 when the weights of each region and
  // of each cell's layers add up to 1; the row shows the step sums were reset.
  for (Matrix* input : {north_, south_}) {
    // The grids are changed in place after construction, so the expected 1.000 needs the step to
    // read the registered inputs anew. Had the cells been added to the first step, zone 1 would
    // show (16 + 15) / 2 = 15.5.
    for (int i = 1; i <= kRows; ++i)
      for (int j = 1; j <= kColumns; ++j) (*input)[i][j] = 1.0;
  }
  module->RunTimeStep(ModelDate{12, 16, 1, 2020});
  module->WriteResultGrid();
  module->FlushStatistics();

  // Zone 1: (15 + 14) / 2; zone 2: (4 + 2.8) / 2; all: 35.8 / 4.
  EXPECT_EQ(test::ReadFile(dir_.File("temperature.stat")),
            "YY\tMM\tDD\tHH\t\"1\"\t\"2\"\ttot_average\n"
            "temperature_submodel:RegionalSuperposition\n"
            "--\t--\t--\t--\t0.4000000\t0.6000000\t1.0000\n"
            "2020\t 1\t15\t12\t14.500\t3.400\t8.950\n"
            "2020\t 1\t16\t12\t1.000\t1.000\t1.000\n");
}

TEST_F(RegionalSuperpositionTest, NodataInputIsSummedAsAnyValue) {
  (*south_)[2][2] = kNodata;
  auto module = Build(kSection);
  module->RunTimeStep(ModelDate{12, 15, 1, 2020});
  // (2 1.0 + -9999 0.0) 0.6 + (2 0.5 + -9999 0.5) 0.4
  EXPECT_NEAR(Result("temperature")[2][2], 1.2 + (1.0 - 4999.5) * 0.4, 1e-9);
}

// Each decoy key ends in a real key name and stands before it. Matching the tail would take the
// regions in the wrong order, weights of 9, or the file name wrong.asc.
TEST_F(RegionalSuperpositionTest, KeysMatchOnlyAsWholeKeys) {
  auto module = Build(
      "NumberOfEntities = 1;\n"
      "temperature {\n"
      "  entityinputgrid = temperature_north;\n"
      "  precip_regions = 7 3; regions = 3 7;\n"
      "  oldweights = 9 9; weights = 0.5 1.0;\n"
      "  entityinputgrid = temperature_south; regions = 3 7; weights = 0.5 0.0;\n"
      "  myoutputgrid = wrong.asc; outputgrid = temperature_superposed.asc; writecode = 0;\n"
      "  outputtable = temperature.stat; statcode = 0;\n"
      "}\n");
  module->RunTimeStep(ModelDate{12, 15, 1, 2020});
  EXPECT_NEAR(Result("temperature")[1][2], 14.0, 1e-12);
  EXPECT_EQ(registry_[module->Instance(0).ResultIndex()].fileName, "temperature_superposed.asc");
}

TEST_F(RegionalSuperpositionTest, BlockOfAnyLengthIsRead) {
  const std::string padding(5000, ' ');
  std::string weights = "  weights = 0.5";
  // Twenty runs of 5001 characters put 100020 characters between the two weights, so a block cut
  // short would lose the 1.0. The second block shows that reading resumes at the right place.
  for (int k = 0; k < 20; ++k) weights += "\n" + padding;
  weights += "1.0;\n";
  auto module = Build(
      "NumberOfEntities = 2;\n"
      "first {\n  entityinputgrid = temperature_north;\n  regions = 3 7;\n" +
      weights +
      "  entityinputgrid = temperature_south; regions = 3 7; weights = 0.5 0.0;\n"
      "  outputgrid = first.asc; writecode = 0; outputtable = first.stat; statcode = 0;\n"
      "}\n"
      "second {\n  entityinputgrid = temperature_south; regions = 3 7; weights = 1 1;\n"
      "  outputgrid = second.asc; writecode = 0; outputtable = second.stat; statcode = 0; }\n");
  ASSERT_EQ(module->InstanceCount(), 2);
  EXPECT_GT(module->Instance(0).BlockText().size(), 100000u);
  module->RunTimeStep(ModelDate{12, 15, 1, 2020});
  EXPECT_NEAR(Result("first")[1][2], 14.0, 1e-12);
  // South alone with weight 1 in both regions: 20 0.8 + 20 0.2.
  EXPECT_NEAR(Result("second")[1][2], 20.0, 1e-12);
}

// With the switch at 0 the missing NumberOfEntities key must not matter, though it ends the run
// with 133 when the module is on. All later calls must cope with having no instances.
TEST_F(RegionalSuperpositionTest, SwitchedOffOrWithoutEntitiesItRegistersAndComputesNothing) {
  const int firstFree = registry_.FirstFreeRecord();
  for (const auto& [rest, switchValue] :
       {std::pair<std::string, int>{"not read at all", 0}, std::pair<std::string, int>{"NumberOfEntities = 0;", 1}}) {
    auto module = Build(rest, switchValue);
    EXPECT_EQ(module->InstanceCount(), 0) << rest;
    module->RunTimeStep(ModelDate{12, 15, 1, 2020});
    module->WriteResultGrid();
    module->FlushStatistics();
    module->ReleaseMemory();
    EXPECT_EQ(registry_.FirstFreeRecord(), firstFree) << rest;
  }
}

TEST_F(RegionalSuperpositionTest, ReleaseFreesTheRecordOfTheResult) {
  auto module = Build(kSection);
  // The index is fetched first because no instance is left after the release.
  const int index = module->Instance(0).ResultIndex();
  module->ReleaseMemory();
  EXPECT_FALSE(registry_[index].IsNamed());
  EXPECT_EQ(module->InstanceCount(), 0);
}

// True when one of the diagnostics-file entries holds the text, whose
// quotes appear there as "&quot;".
bool Contains(const std::vector<std::string>& entries, const std::string& text) {
  // Just quotes are converted. Line breaks are not, so a text searched for must lie within one
  // line of the message.
  std::string escaped;
  for (char c : text) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
  for (const std::string& entry : entries) {
    if (entry.find(escaped) != std::string::npos) return true;
  }
  return false;
}

// A block of one input over both regions with the given keys.
std::string OneInput(const std::string& keys) { return "NumberOfEntities = 1;\ntemperature {\n" + keys + "}\n"; }

constexpr char kOutputKeys[] = " outputgrid = t.asc; writecode = 0; outputtable = t.stat; statcode = 0;\n";

// A section that must make construction fail, with the code and the wording expected for it.
struct FailureCase {
  const char* what;
  std::string section;
  // In these cases 133 stands for missing or malformed keys and blocks, 134 for region lists, 135
  // for weights and 33 for an input grid that is not registered.
  int code;
  std::string message;    // as the console shows it
  std::string fatalText;  // as the diagnostics file shows it
};

TEST_F(RegionalSuperpositionTest, EachFailureEndsWithItsCodeAndFatalMessage) {
  const std::string input = " entityinputgrid = temperature_north;";
  // In the weight sum case region 1 passes with 0.3 + 0.7 = 1, while region 2 fails with 0.6 +
  // 0.45 = 1.05. Without any input the sums stay 0, so region 1 is reported first.
  const FailureCase cases[] = {
      {"no key", "temperature {\n}\n", 133,
       "could not read \"NumberOfEntities\" keyword in section [RegionalSuperposition]\n\n",
       "could not read \"NumberOfEntities\" keyword"},
      {"key inside a longer key", "MaxNumberOfEntities = 1;\n", 133, "could not read \"NumberOfEntities\"",
       "could not read \"NumberOfEntities\" keyword"},
      {"count not a number", "NumberOfEntities = one;\n", 133,
       "needs a whole number of 0 or more, not: ", "needs a whole number"},
      {"block not closed", "NumberOfEntities = 1;\ntemperature {\n" + input, 133,
       "the control file ends in block 1 of 1, before its \"}\"", "the control file ends in block 1"},
      {"weights missing", OneInput(input + " regions = 3 7;\n" + kOutputKeys), 133,
       "entity: temperature, inputgrid temperature_north: key \"weights\" is missing", "key \"weights\" is missing"},
      {"statcode missing",
       OneInput(input + " regions = 3 7; weights = 1 1; outputgrid = t.asc; writecode = 0; "
                        "outputtable = t.stat;\n"),
       133, "entity: temperature: key \"statcode\" is missing", "key \"statcode\" is missing"},
      {"region count", OneInput(input + " regions = 3; weights = 1 1;" + kOutputKeys), 134,
       "\nerror reading regions in RegionalSuperposition entity: temperature, inputgrid temperature_north\n"
       "The number of regions here (1) does not equal the number of\nregions in the regiongrid (2)\n",
       "error reading regions in RegionalSuperposition entity: temperature"},
      {"region order", OneInput(input + " regions = 7, 3; weights = 1 1;" + kOutputKeys), 134,
       "\nregion on position 1 in the region list should have value 3\nbut was read as 7\n"
       "All regions must be listet in ascending order here\n",
       "region on position 1 in the region list should have value 3"},
      {"unknown region", OneInput(input + " regions = 3 5; weights = 1 1;" + kOutputKeys), 134,
       "\nregion on position 2 was read as 5\nThere is now region with this code in the region grid\n",
       "region on position 2 was read as 5"},
      {"weight count", OneInput(input + " regions = 3 7; weights = 1 1 1;" + kOutputKeys), 135,
       "\nerror reading weights for regions in RegionalSuperposition entity: temperature, inputgrid "
       "temperature_north\nThe number of regions (2) does not equal the number of weights (3)\n",
       "does not equal the number of weights (3)"},
      {"weight sum",
       OneInput(input +
                " regions = 3 7; weights = 0.3 0.6;\n entityinputgrid = temperature_south; regions = 3 7;"
                " weights = 0.7 0.45;" +
                kOutputKeys),
       135,
       "\nerror reading weights for regions in RegionalSuperposition\nentity: temperature\n"
       "region 2: The sum of all weights is not 1.0 but 1.05 \n",
       "region 2: The sum of all weights is not 1.0 but 1.05"},
      {"no input", OneInput(kOutputKeys), 135, "region 1: The sum of all weights is not 1.0 but 0 \n",
       "region 1: The sum of all weights is not 1.0 but 0"},
      {"input not registered",
       OneInput(" entityinputgrid = temperature_west; regions = 3 7; weights = 1 1;" + std::string(kOutputKeys)), 33,
       "temperature_west not found in memory", "temperature_west not found in memory"},
  };
  for (const FailureCase& c : cases) {
    // Emptied for each case, so that a message of an earlier case cannot satisfy the check.
    console_.str("");
    EXPECT_EQ(BuildFails(c.section), c.code) << c.what;
    EXPECT_TRUE(Logged(c.message)) << c.what << "\n" << console_.str();
  }
  // Every one of them is a FATAL entry of the diagnostics file.
  const std::vector<std::string> fatal = FatalEntries();
  // The diagnostics file collects the entries of all cases and is closed by reading it, so it is
  // checked once after the loop.
  for (const FailureCase& c : cases) EXPECT_TRUE(Contains(fatal, c.fatalText)) << c.what;
}

TEST_F(RegionalSuperpositionTest, FullRegistryEndsTheRunWithCode12) {
  // Giving a record a name is enough to make it count as taken. FirstFreeRecord passes the last
  // usable record once the registry is full.
  while (registry_.FirstFreeRecord() <= GridRegistry::kLastUsableRecord) {
    registry_[registry_.FirstFreeRecord()].internalName = "filler" + std::to_string(registry_.FirstFreeRecord());
  }
  EXPECT_EQ(BuildFails(kSection), 12);
  EXPECT_TRUE(Logged("no free grid anymore, allowed number of grids is 1000!"));
  EXPECT_TRUE(Contains(FatalEntries(), "no free grid anymore, allowed number of grids is 1000!"));
}

TEST_F(RegionalSuperpositionTest, FailedBlockLeavesNoResultOfEarlierBlocksRegistered) {
  const int firstFree = registry_.FirstFreeRecord();
  // The first line of kSection is cut off so that the count of 2 replaces its count of 1. The
  // first block is valid and the second names an unknown input, so whatever the first one
  // registered must be given up again.
  const std::string second = "NumberOfEntities = 2;\n" + kSection.substr(kSection.find('\n') + 1) +
                             "other {\n entityinputgrid = temperature_west; regions = 3 7; weights = 1 1;" +
                             kOutputKeys + "}\n";
  EXPECT_EQ(BuildFails(second), 33);
  EXPECT_EQ(registry_.FirstFreeRecord(), firstFree);
}

TEST_F(RegionalSuperpositionTest, WithoutRegionsOrTheirLayerGridsNothingIsSuperposed) {
  WriteSection(kSection);
  EXPECT_EQ(ErrorCodeOf([&] {
              // Constructed directly because Build passes the filled region table, while this case
              // needs no regions and a null table.
              RegionalSuperposition module(&log_, statistics_, StatisticsTable::kCapacity, settings_, 0, 0, nullptr);
            }),
            134);
  EXPECT_TRUE(Logged("entity: temperature\nthere are no regions of the regression region grid to superpose in"));

  const int firstFree = registry_.FirstFreeRecord();
  for (int index = 1; index < firstFree; ++index) {
    // Renaming hides the grid from the lookup by name but keeps its record taken, so firstFree
    // remains valid for the comparison below.
    if (registry_[index].internalName == "regression_weights2") registry_[index].internalName = "renamed";
  }
  EXPECT_EQ(BuildFails(kSection), 33);
  EXPECT_TRUE(Logged("regression_weights2 not found in memory"));
  EXPECT_EQ(registry_.FirstFreeRecord(), firstFree);
}

// The block name becomes the registry name of the result. A second grid of the same name would
// make lookups by name ambiguous, so it ends with 133.
TEST_F(RegionalSuperpositionTest, NameOfARegisteredGridIsRefused) {
  EXPECT_EQ(
      BuildFails("NumberOfEntities = 1;\ntemperature_north {\n entityinputgrid = temperature_south; regions = 3 7;"
                 " weights = 1 1;" +
                 std::string(kOutputKeys) + "}\n"),
      133);
  EXPECT_TRUE(Logged("entity: temperature_north: a grid of this name is registered already"));
}

}  // namespace
}  // namespace tavrin
