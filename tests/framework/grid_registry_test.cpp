/*
 * Checks how a numeric write code is split into digits and how grid records are preset,
 * registered, looked up and released. The fixture gives a GridTestObject a pointer to its own
 * GridRegistry, so a test acts through the object and then reads the same records directly.
 * Registration fills the record at an index the caller chooses, and lookups walk the named records
 * from 1 upwards. Failures are checked twice, by the error code that ErrorCodeOf returns and by
 * the text in the captured console stream.
 */
#include "framework/grid_registry.h"

#include <gtest/gtest.h>

#include <sstream>

#include <deque>
#include "framework/grid_error_codes.h"
#include "framework/grid_test_object.h"
#include "framework/model_object.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::Geometry;
using test::GridTestObject;

// The code is read by decimal digit: ones give the output mode, tens the period code, hundreds the
// extremes and thousands the vegetation period code. For 1312 that is mode 2, period 1, both
// extremes and vegetation code 1. In the hundreds digit 1 keeps the minimum, 2 the maximum and 3
// both, while 4 keeps neither.
TEST(WriteCode, DecodesItsDigits) {
  struct Case {
    int code;
    int outputMode, periodCode;
    bool minimum, maximum;
    int vegetationPeriodCode;
  };
  const Case cases[] = {
      {1312, 2, 1, true, true, 1},  {400, 0, 0, false, false, 0},
      {0, 0, 0, false, false, 0},   {155, 5, 5, true, false, 0},
      {2208, 8, 0, false, true, 2}, {21030, 0, 3, false, false, 1},  // digits above 1000s ignored
      {230, 0, 3, false, true, 0},
  };
  for (const Case& c : cases) {
    const WriteCode d = DecodeWriteCode(c.code);
    EXPECT_EQ(d.outputMode, c.outputMode) << c.code;
    EXPECT_EQ(d.periodCode, c.periodCode) << c.code;
    EXPECT_EQ(d.keepMinimum, c.minimum) << c.code;
    EXPECT_EQ(d.keepMaximum, c.maximum) << c.code;
    EXPECT_EQ(d.vegetationPeriodCode, c.vegetationPeriodCode) << c.code;
  }
}

TEST(GridRegistry, PresetsRecordsOneToThousandAndLeavesRecordZeroEmpty) {
  GridRegistry registry;
  // Index 0 is what FindGrid returns for a name it does not find, so record 0 is left without the
  // presets and the first free record is 1.
  EXPECT_EQ(registry[0].levelCount, 0);
  EXPECT_EQ(registry[0].readCode, 0);
  EXPECT_FALSE(registry[0].persistent);
  // The two ends and the middle stand for the whole preset range, which includes record 1000
  // although RegisterGrid refuses that index.
  for (int index : {1, 500, 1000}) {
    const GridRecord& r = registry[index];
    EXPECT_EQ(r.levelCount, 1);
    EXPECT_EQ(r.outputCallCount, 1.0);
    EXPECT_EQ(r.reloadCycle, -1);
    EXPECT_EQ(r.cycleCounter, -1);
    EXPECT_TRUE(r.persistent);
    EXPECT_FALSE(r.reloadActive);
    EXPECT_EQ(r.readCode, 1);
    EXPECT_FALSE(r.IsNamed());
    EXPECT_EQ(r.grid, nullptr);
  }
  EXPECT_EQ(registry.FirstFreeRecord(), 1);
}

class RegistryTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: log_ needs dir_ and console_, and object_ needs log_
  // and registry_, so the fields below must keep their order.
  RegistryTest() : log_(dir_.File("diag.xml"), 4, console_), object_(log_, registry_, Geometry{}) {}

  void Register(int index, const std::string& name, int code = 0) {
    grids_.push_back(object_.matrix(1, 3, 1, 4));
    object_.RegisterGrid(index, "out/" + name + ".asc", &grids_.back(), nullptr, 1, name, code);
  }

  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_;
  GridRegistry registry_;
  GridTestObject object_;
  // The records hold the addresses of these matrices. A deque leaves its elements in place on
  // push_back, where a growing vector would move them and leave earlier records with dangling
  // pointers.
  std::deque<Matrix> grids_;
};

TEST_F(RegistryTest, RegisterFillsTheRecordAndAllocatesWhatTheCodeAsks) {
  Register(1, "zones", 0);
  Register(2, "dem", 1312);
  const GridRecord& zones = registry_[1];
  EXPECT_EQ(zones.fileName, "out/zones.asc");
  EXPECT_EQ(zones.outputName, "out/zones.asc");
  EXPECT_EQ(zones.outputNameOwned, 1);
  // Registration sets the call count to 0, replacing the preset 1.0.
  EXPECT_EQ(zones.outputCallCount, 0.0);
  EXPECT_TRUE(zones.periodSums.Empty());
  EXPECT_TRUE(zones.minimum.Empty());
  EXPECT_TRUE(zones.vegetationPeriodSums.Empty());

  const GridRecord& dem = registry_[2];
  EXPECT_EQ(dem.grid, &grids_[1]);
  EXPECT_EQ(dem.outputMode, 2);
  EXPECT_EQ(dem.periodCode, 1);
  EXPECT_EQ(dem.minimumFlag, 1);
  EXPECT_EQ(dem.maximumFlag, 1);
  EXPECT_EQ(dem.vegetationPeriodCode, 1);
  ASSERT_FALSE(dem.periodSums.Empty());
  // The accumulators take the grid's own size, 3 rows by 4 columns.
  EXPECT_EQ(dem.periodSums.RowBound(), 3);
  EXPECT_EQ(dem.periodSums.ColumnBound(), 4);
  EXPECT_FALSE(dem.minimum.Empty());
  EXPECT_FALSE(dem.maximum.Empty());
  EXPECT_FALSE(dem.vegetationPeriodSums.Empty());
  // The derived outputs start from the plain file name. Endings such as .sum or .min are not part
  // of these fields at registration.
  EXPECT_EQ(dem.periodOutputName, "out/dem.asc");
  EXPECT_EQ(dem.minimumOutputName, "out/dem.asc");
  EXPECT_EQ(dem.vegetationPeriodOutputName, "out/dem.asc");
  EXPECT_EQ(registry_.FirstFreeRecord(), 3);
}

// Record 3 is still unnamed, so the walk stops there and never reaches record 4. Filling the gap
// makes the name in record 4 visible.
TEST_F(RegistryTest, LookupsAreExactAndEndAtTheFirstUnnamedRecord) {
  Register(1, "zones");
  Register(2, "dem");
  Register(4, "behind_a_gap");
  EXPECT_EQ(object_.FindGrid("dem"), 2);
  EXPECT_EQ(object_.FindGrid("DEM"), 0);
  EXPECT_EQ(object_.FindGrid("behind_a_gap"), 0);
  EXPECT_EQ(object_.GetGridIndex("zones"), 1);
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.GetGridIndex("behind_a_gap"); }), error_code::kGridNotRegistered);

  // A record registered before its grid is read is still found.
  object_.RegisterGrid(3, "later.asc", nullptr, nullptr, 1, "not_read_yet", 0);
  // The name alone marks a record as used; a null grid pointer neither hides it nor ends the
  // search.
  EXPECT_EQ(object_.FindGrid("not_read_yet"), 3);
  EXPECT_EQ(object_.FindGrid("behind_a_gap"), 4);
}

TEST_F(RegistryTest, GetGridIndexNamesTheMissingGridAndTheModule) {
  Register(1, "zones");
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.GetGridIndex("temperature"); }), 33);
  const std::string text = console_.str();
  // The text is compared literally, line breaks included, so a change of wording has to be made
  // here too. The module name grid_test is set by the GridTestObject constructor.
  EXPECT_NE(text.find("\n---------------- !!! ERROR !!!  --------------------------\ntemperature not found in "
                      "memory,\nThese data are needed within grid_test \nif they are interpolated data, please "
                      "specify an interpolator for\ntemperature in the control file or read it in as a "
                      "standardfile,\n-----------------------------------------------------------\n"),
            std::string::npos)
      << text;
}

TEST_F(RegistryTest, OneOfSeveralTakesTheFirstNameInArgumentOrder) {
  Register(1, "zones");
  Register(2, "b");
  Register(3, "a");
  Register(4, "d");
  // Both a (record 3) and b (record 2) are present. The result 3 shows that argument order
  // decides, not the lower record number.
  EXPECT_EQ(object_.GetOneOfThreeGrids("a", "b", "c"), 3);
  EXPECT_EQ(object_.GetOneOfThreeGrids("x", "c", "b"), 2);
  EXPECT_EQ(object_.GetOneOfFourGrids("x", "y", "z", "d"), 4);
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.GetOneOfThreeGrids("x", "y", "z"); }), 33);
  EXPECT_NE(console_.str().find("Wether x, y or z \nwhere found in memory,\nOne of these data sets has to be present "
                                "within grid_test \n"),
            std::string::npos);
  EXPECT_NE(console_.str().find("interpolatior for\nx, y or z in the control file,\nor read it as a standard grid \n"),
            std::string::npos);
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.GetOneOfFourGrids("p", "q", "r", "s"); }), 33);
  EXPECT_NE(console_.str().find("Wether p, q, r or s \nwhere found"), std::string::npos);
  EXPECT_NE(console_.str().find("for\np, q, r or s in the control file,"), std::string::npos);
}

// All 999 records can share one matrix, since only their names matter here.
TEST_F(RegistryTest, AFullRegistryEndsTheSearchAtRecord999AndRefusesRecord1000) {
  Matrix grid = object_.matrix(1, 3, 1, 4);
  for (int index = 1; index <= 999; ++index) {
    object_.RegisterGrid(index, "g.asc", &grid, nullptr, 1, "grid" + std::to_string(index), 0);
  }
  EXPECT_EQ(object_.FindGrid("grid999"), 999);
  EXPECT_EQ(object_.FindGrid("absent"), 0);
  // FirstFreeRecord can return 1000, an index RegisterGrid does not accept, so a caller passing it
  // on gets kNoFreeGrid.
  EXPECT_EQ(registry_.FirstFreeRecord(), 1000);
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.RegisterGrid(1000, "g.asc", &grid, nullptr, 1, "one_more", 0); }),
            error_code::kNoFreeGrid);
  EXPECT_NE(console_.str().find("no free grid in memory,(max. 1000)!"), std::string::npos);
  EXPECT_FALSE(registry_[1000].IsNamed());
}

// A name that is too long gives the same error code as a full registry, and the refused record
// stays unnamed.
TEST_F(RegistryTest, InternalNamesOfAHundredCharactersFitLongerOnesAreRefused) {
  Register(1, std::string(100, 'n'));
  EXPECT_EQ(object_.FindGrid(std::string(100, 'n')), 1);
  EXPECT_EQ(test::ErrorCodeOf([&] { Register(2, std::string(101, 'n')); }), error_code::kNoFreeGrid);
  EXPECT_FALSE(registry_[2].IsNamed());
}

TEST_F(RegistryTest, ReleaseClearsTheRecordOnceAndARegistrationAfterItStartsFresh) {
  Register(1, "zones");
  Register(5, "monthly", 1312);
  object_.ReleaseGrid(1001);  // beyond the registry: nothing happens
  object_.ReleaseGrid(5);
  // The reference stays on the same slot, so the checks after the second registration read the new
  // contents through it.
  GridRecord& r = registry_[5];
  EXPECT_FALSE(r.IsNamed());
  EXPECT_TRUE(r.fileName.empty());
  EXPECT_EQ(r.grid, nullptr);
  EXPECT_EQ(r.outputMode, 0);
  EXPECT_EQ(r.levelCount, 0);
  EXPECT_EQ(r.outputCallCount, 0.0);
  EXPECT_TRUE(r.periodSums.Empty());
  EXPECT_TRUE(r.minimum.Empty());
  EXPECT_TRUE(r.maximum.Empty());
  EXPECT_TRUE(r.vegetationPeriodSums.Empty());
  EXPECT_TRUE(r.outputName.empty());
  EXPECT_EQ(r.outputNameOwned, 0);
  // The digits keep their values.
  EXPECT_EQ(r.periodCode, 1);
  // Code 1312 set this flag, so after a release a set flag does not mean that the matrix exists.
  EXPECT_EQ(r.minimumFlag, 1);
  object_.ReleaseGrid(5);  // a second release finds nothing to release
  EXPECT_FALSE(r.IsNamed());

  // Registered again under another file: the output name follows the new file.
  grids_.push_back(object_.matrix(1, 3, 1, 4));
  // Code 10 has tens digit 1 and hundreds digit 0, so the period sums are allocated again and the
  // minimum is not.
  object_.RegisterGrid(5, "out/april.asc", &grids_.back(), nullptr, 1, "monthly", 10);
  EXPECT_EQ(r.outputName, "out/april.asc");
  EXPECT_EQ(r.outputNameOwned, 1);
  EXPECT_FALSE(r.periodSums.Empty());
  EXPECT_TRUE(r.minimum.Empty());             // the new code keeps no extremes
  EXPECT_EQ(object_.FindGrid("monthly"), 0);  // record 2..4 free: the used part ends at record 2
}

// A name present before registration wins over the file name and is marked as not owned. Release
// clears an owned name but leaves this one, so it would also serve a later registration.
TEST_F(RegistryTest, AnOutputNameSetBeforeRegistrationIsKept) {
  registry_[1].outputName = "results/zone_out.asc";
  Register(1, "zones");
  EXPECT_EQ(registry_[1].outputName, "results/zone_out.asc");
  EXPECT_EQ(registry_[1].outputNameOwned, 0);
  object_.ReleaseGrid(1);
  EXPECT_EQ(registry_[1].outputName, "results/zone_out.asc");
}

}  // namespace
}  // namespace tavrin
