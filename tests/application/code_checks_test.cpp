/*
 * Checks how land-use, soil and irrigation codes in a grid become positions in their tables, and
 * how the layer codes of a multilayer table do the same. The fixture holds a zone grid and a code
 * grid of one row; a test fills the code grid, runs the check through the fixture and compares the
 * row, the error code and the console text. The layer tests go on to FillLanduseLayer, which takes
 * the table and writes the land-use grid of one layer. Cells outside the domain keep their values
 * in the first check but become nodata in a filled layer.
 */
#include "application/code_checks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/memory_handling.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// Marks a cell outside the domain in the zone grid. The code grid may hold an ordinary value such
// as 77 there, because the zone grid decides what is checked.
constexpr double kNodata = -9999.0;

// One row of four cells; the last lies outside the domain.
class CodeChecks : public ::testing::Test {
 protected:
  CodeChecks() : log_(dir_.File("diag.xml"), 4, console_) {
    // Both matrices run from 1 to 4 in the columns, so index 0 is not part of them.
    zone_ = allocator_.matrix(1, 1, 1, 4);
    grid_ = allocator_.matrix(1, 1, 1, 4);
    for (int column = 1; column <= 3; ++column) zone_[1][column] = 1;
    zone_[1][4] = kNodata;
  }

  // Shifts the zero-based list to the one-based columns. The list must hold four values, as the
  // index is not checked.
  void SetRow(std::vector<double> values) {
    for (int column = 1; column <= 4; ++column) grid_[1][column] = values[static_cast<std::size_t>(column - 1)];
  }
  std::vector<double> Row() const { return {grid_[1][1], grid_[1][2], grid_[1][3], grid_[1][4]}; }

  // Returns 0 when the check succeeds, otherwise its error code. The console is emptied first, so
  // the text found afterwards belongs to this call. The first entry of codes stands for position
  // 1.
  int Check(CodeGrid kind, std::vector<int> codes) {
    console_.str("");
    const CodeGridView view{grid_, zone_, 4, 1, kNodata, file_, name_};
    return test::ErrorCodeOf([&] { CheckAndRenumberCodes(&log_, kind, view, codes); });
  }

  // The order of the members matters: log_ is built from dir_ and console_, so both must be
  // declared before it.
  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_;
  memory_handling allocator_;
  Matrix zone_;
  Matrix grid_;
  std::string file_ = "lu.asc";
  std::string name_ = "landuse";
};

// In the first case code 20 is second in the table, so 20 30 20 becomes 2 3 2, while the outside
// cell keeps its 10. The swapped codes show that a cell is replaced once: turning 2 into 1 and
// then 1 into 2 in place would leave 2 2 2 instead of 2 1 2. A code that equals its position is
// not logged. For irrigation, 0 and nodata pass unchanged although the table lacks them.
TEST_F(CodeChecks, CodesBecomeTablePositions) {
  struct Case {
    const char* what;
    CodeGrid kind;
    std::vector<int> codes;
    std::vector<double> before;
    std::vector<double> after;
    std::vector<const char*> replacements;
  };
  const Case cases[] = {
      {"codes 10 20 30",
       CodeGrid::kLanduse,
       {10, 20, 30},
       {20, 30, 20, 10},
       {2, 3, 2, 10},
       {"10 replaced by 1 ...", "20 replaced by 2 ...", "30 replaced by 3 ..."}},
      {"codes equal to positions", CodeGrid::kLanduse, {1, 2, 3}, {3, 1, 2, 77}, {3, 1, 2, 77}, {}},
      {"integer part counts",
       CodeGrid::kLanduse,
       {10, 20},
       {20.9, 10, 10.2, 20.9},
       {2, 1, 1, 20.9},
       {"10 replaced by 1 ...", "20 replaced by 2 ..."}},
      {"swapped codes",
       CodeGrid::kSoil,
       {2, 1},
       {1, 2, 1, 2},
       {2, 1, 2, 2},
       {"2 replaced by 1 ...", "1 replaced by 2 ..."}},
      // A repeated code: the positions in order, the last replacement wins.
      {"code 10 twice",
       CodeGrid::kLanduse,
       {10, 10, 30},
       {10, 30, 10, 10},
       {2, 3, 2, 10},
       {"10 replaced by 1 ...", "10 replaced by 2 ...", "30 replaced by 3 ..."}},
      {"code 1 at its own position and again",
       CodeGrid::kSoil,
       {1, 1},
       {1, 1, 1, 1},
       {2, 2, 2, 1},
       {"1 replaced by 2 ..."}},
      {"code 2 twice, the second at its own position",
       CodeGrid::kIrrigation,
       {2, 2},
       {2, 2, 0, 2},
       {1, 1, 0, 2},
       {"2 replaced by 1 ..."}},
      {"irrigation without type",
       CodeGrid::kIrrigation,
       {5},
       {0, kNodata, 5, 3},
       {0, kNodata, 1, 3},
       {"5 replaced by 1 ..."}},
  };
  for (const Case& c : cases) {
    SetRow(c.before);
    ASSERT_EQ(Check(c.kind, c.codes), 0) << c.what << ": " << console_.str();
    EXPECT_EQ(Row(), c.after) << c.what;
    const std::string log = console_.str();
    // The added newline pins the end of the message; text before it on the line is accepted.
    for (const char* line : c.replacements) EXPECT_NE(log.find(std::string(line) + "\n"), std::string::npos) << c.what;
    // With no expected replacements the loop above checks nothing, so the absence of messages
    // needs its own test.
    if (c.replacements.empty()) {
      EXPECT_EQ(log.find("replaced by"), std::string::npos) << c.what;
    }
  }
}

// The last cell holds 99, which the table lacks too, but the message names 15 because that cell
// lies outside the domain. Nodata inside the domain is an error for soil, though it is accepted
// for irrigation.
TEST_F(CodeChecks, MissingCodesEndTheRunWithTheGridsMessage) {
  const std::string rule(71, '-');
  struct Case {
    CodeGrid kind;
    std::vector<double> row;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {CodeGrid::kLanduse,
       {10, 15, 10, 99},
       31,
       "\n" + rule +
           "\nland use 15 in grid lu.asc (landuse)\nis not present in the land use table in the control file \n" +
           rule + "\n\n"},
      {CodeGrid::kMultilayerLanduse,
       {10, 15, 10, 99},
       311,
       "\n" + rule +
           "\nland use 15 in grid lu.asc (landuse)\nis not present in the multilayer-landuse-table in the "
           "control file \n" +
           rule + "\n\n"},
      {CodeGrid::kIrrigation,
       {10, 15, 10, 99},
       31,
       "\n" + rule +
           "\nirrigation type 15 in grid lu.asc (landuse)\nis not present in the irrigation table in the "
           "control file \n" +
           rule + "\n\n"},
      {CodeGrid::kSoil,
       {10, kNodata, 10, 99},
       32,
       "\n" + rule + "\nsoil type -9999 in grid lu.asc (landuse)\nis not present in the control file \n" + rule +
           "\n\n"},
  };
  for (const Case& c : cases) {
    SetRow(c.row);
    EXPECT_EQ(Check(c.kind, {10}), c.code);
    EXPECT_NE(console_.str().find(c.message), std::string::npos) << console_.str();
  }
  // This row passed with code 10 in the table, so the error comes from the empty table alone.
  SetRow({10, 10, 10, 10});
  EXPECT_EQ(Check(CodeGrid::kLanduse, {}), 31) << "an empty table fails every cell";
}

// Builds a table with types 100 and 200 at positions 1 and 2; entry 0 holds the number of types in
// its code.
MultilayerLanduseTable TwoTypes(std::vector<int> first, std::vector<int> second) {
  MultilayerLanduseTable table(3);
  table[0].code = 2;
  auto set = [&](int position, int code, const std::vector<int>& layers) {
    MultilayerLanduseEntry& type = table[static_cast<std::size_t>(position)];
    type.code = code;
    type.layerCount = static_cast<int>(layers.size());
    // One element with the layer count comes first, then the codes: layers 30 and 10 give {2, 30,
    // 10}.
    type.layerCodes.assign(1, type.layerCount);
    type.layerCodes.insert(type.layerCodes.end(), layers.begin(), layers.end());
    // Copied before the renumbering, so a test can tell the codes as read from the positions that
    // replace them.
    type.layerCodesAsRead = type.layerCodes;
  };
  set(1, 100, first);
  set(2, 200, second);
  return table;
}

// Codes 30 and 10 are third and first in the land-use list, so {2, 30, 10} becomes {2, 3, 1}. The
// leading count is left alone, and -9999 stays as the mark of an unused layer.
TEST_F(CodeChecks, LayerCodesAreRenumberedAndChecked) {
  MultilayerLanduseTable table = TwoTypes({30, 10}, {10, -9999});
  const std::vector<int> landuse = {10, 20, 30};
  ASSERT_EQ(test::ErrorCodeOf([&] { CheckAndRenumberLayerCodes(&log_, table, landuse, kNodata); }), 0);
  EXPECT_EQ(table[1].layerCodes, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(table[2].layerCodes, (std::vector<int>{2, 1, -9999}));
  EXPECT_EQ(table[1].layerCodesAsRead, (std::vector<int>{2, 30, 10}));
  EXPECT_NE(console_.str().find("Code replacement in MultiLayer-Landuse 1: changed Layer-Code #1 from 30 to 3\n"),
            std::string::npos);

  // Positions of the types in the grid: 1, 2, a value of no type, outside.
  SetRow({1, 2, 7, 1});
  Matrix layer = allocator_.matrix(1, 1, 1, 4);
  // Layer 2 of type 1 is land use 1. Type 2 has -9999 there, 7 is no type and the last cell is
  // outside, so these three become nodata.
  FillLanduseLayer(table, 2, grid_, zone_, 4, 1, kNodata, layer);
  EXPECT_EQ((std::vector<double>{layer[1][1], layer[1][2], layer[1][3], layer[1][4]}),
            (std::vector<double>{1, kNodata, kNodata, kNodata}));

  MultilayerLanduseTable missing = TwoTypes({10, 40}, {10, 20});
  EXPECT_EQ(test::ErrorCodeOf([&] { CheckAndRenumberLayerCodes(&log_, missing, landuse, kNodata); }), 312);
  EXPECT_NE(console_.str().find("from landuse 100 from MultiLayer_Landuse-Table\nare present in the landuse-table in "
                                "the control file: Here, code 40 is missing.\n"),
            std::string::npos);
  MultilayerLanduseTable firstMissing = TwoTypes({10, 20}, {-9999, 20});
  EXPECT_EQ(test::ErrorCodeOf([&] { CheckAndRenumberLayerCodes(&log_, firstMissing, landuse, kNodata); }), 312);
  EXPECT_NE(console_.str().find("Here, line 2 contains -9999 as first layer code."), std::string::npos);
}

// With a zone grid whose nodata is -1, a layer without land use still
// holds the model's nodata, never -9999.
TEST_F(CodeChecks, LayersWithoutLanduseHoldTheModelNodata) {
  // Both types have a single layer while layer 2 is asked for, so no cell finds a land use.
  MultilayerLanduseTable table = TwoTypes({1}, {2});
  for (int column = 1; column <= 4; ++column) zone_[1][column] = column == 4 ? -1.0 : 1.0;
  SetRow({1, 2, 1, 1});
  Matrix layer = allocator_.matrix(1, 1, 1, 4);
  FillLanduseLayer(table, 2, grid_, zone_, 4, 1, -1.0, layer);
  for (int column = 1; column <= 4; ++column) EXPECT_EQ(layer[1][column], -1.0) << column;
}

}  // namespace
}  // namespace tavrin
