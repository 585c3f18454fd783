/*
 * Writes stacks, grids that hold several levels per cell, and reads them back in their text,
 * double and float forms, checking values, file sizes and exact text. Other cases hand the reader
 * damaged, mismatched or missing files and compare the code that ErrorCodeOf returns and the
 * logged message. The fixture supplies object_, geometry_, the log and the scratch directory; a
 * test that needs another grid changes geometry_ first and then builds its own object from it. A
 * level number here is the highest level index, so 3 means four values per cell.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "framework/grid_error_codes.h"
#include "framework/grid_test_object.h"
#include "framework/model_object.h"
#include "framework/parallel_rows.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::Geometry;
using test::GridTestObject;

class StackFilesTest : public test::GridObjectTest {
 protected:
  // Levels 0..3 of a 3 x 4 stack with distinct values.
  Matrix3D MakeStack(int levels) {
    // Rows and columns count from 1 but levels from 0, so the last argument is the highest level
    // and not a count.
    Matrix3D s = object_.d3_matrix(1, 3, 1, 4, levels);
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 4; ++j) {
        // Cell (3,4) at level 3 gets 343.25. The quarter is exact in a float and five digits fit
        // "%g", so all three forms can be compared without a tolerance.
        for (int k = 0; k <= levels; ++k) s[i][j][k] = i * 100 + j * 10 + k + 0.25;
      }
    }
    return s;
  }
};

TEST_F(StackFilesTest, EveryFormRoundTripsFourLevelsPerCell) {
  const Matrix3D stack = MakeStack(3);
  struct Form {
    const char* name;
    bool ascii, doubles;
    std::size_t bytes;
  };
  // A binary file is 12 header numbers and 3 * 4 * 4 = 48 values, hence 480 bytes as doubles and
  // 240 as floats. The 0 of the text form means that its size is not checked.
  for (const Form& f : {Form{"s.txt", true, true, 0}, Form{"s.dbl", false, true, 8 * (12 + 48)},
                        Form{"s.flt", false, false, 4 * (12 + 48)}}) {
    SCOPED_TRACE(f.name);
    object_.WriteStack(f.name, stack, 3, f.ascii, f.doubles);
    if (f.bytes > 0) {
      EXPECT_EQ(test::ReadFile(dir_.File(f.name)).size(), f.bytes);
    }
    Matrix3D back;
    int levels = -1;
    // ASSERT leaves the test when the read fails, before the loops below index a matrix that was
    // never filled.
    ASSERT_EQ(test::ErrorCodeOf([&] { levels = object_.ReadStack(f.name, back); }), 0) << console_.str();
    EXPECT_EQ(levels, 3);
    // The bound is the highest level index again, 3 for four levels.
    EXPECT_EQ(back.ThirdBound(), 3);
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 4; ++j) {
        for (int k = 0; k <= 3; ++k) EXPECT_EQ(back[i][j][k], stack[i][j][k]);
      }
    }
  }
  EXPECT_TRUE(Logged("reading s.txt for grid_test..."));
}

TEST_F(StackFilesTest, TextFormPutsTheHeaderAndEveryValueOnALineOfItsOwn) {
  // Two columns and one row. The object must be built after this assignment to take the new
  // geometry.
  geometry_ = Geometry{2, 1, 3456789.5, 5262820.25, 12.5, -9999};
  GridTestObject object(log_, registry_, geometry_);
  Matrix3D stack = object.d3_matrix(1, 1, 1, 2, 1);
  stack[1][1][0] = 1.5;
  stack[1][1][1] = 2;
  stack[1][2][0] = -3;
  stack[1][2][1] = 0.125;
  object.WriteStack("s.txt", stack, 1, true, true);
  // Levels run fastest: both values of cell (1,1) come before those of cell (1,2). The header
  // lines cnt to average hold 0 whatever the values are, and numlevels 1 stands for two values per
  // cell.
  EXPECT_EQ(test::ReadFile(dir_.File("s.txt")),
            "stack_ncols\t2\nnrows\t1\nxll\t3456789.5\nyll\t5262820.25\ncs\t12.5\nnodata\t-9999\ncnt\t0\nmin\t0\n"
            "max\t0\nsum\t0\naverage\t0\nnumlevels\t1\n1.5\n2\n-3\n0.125\n");
  Matrix3D back;
  EXPECT_EQ(test::ErrorCodeOf([&] { object.ReadStack("s.txt", back); }), 0) << console_.str();
}

TEST_F(StackFilesTest, AnyCornerDifferenceFailsTheExactCheck) {
  const Matrix3D stack = MakeStack(1);
  object_.WriteStack("s.txt", stack, 1, true, true);
  geometry_.xllcorner += 0.25;  // a grid file would pass: both round down alike
  GridTestObject shifted(log_, registry_, geometry_);
  Matrix3D back;
  EXPECT_EQ(test::ErrorCodeOf([&] { shifted.ReadStack("s.txt", back); }), error_code::kGridGeometry);
  // The column pair 4 4 and the row pair 3 3 agree, so the corner alone makes this read fail.
  EXPECT_TRUE(Logged("s.txt has not the specified grid measures (in grid_test)\n4 4\n3 3\n"));
}

// A stack of many rows (a block of text per row or so on the threads):
// runs of repeated values, nodata and values of every "%g" form, against
// the text the C library prints, cell by cell and level by level.
TEST_F(StackFilesTest, TextOfManyRowsOnTheThreadsIsThePrintedValuesInCellOrder) {
  // With the limit at 0 the 280 cells of this small stack are enough for the threaded path.
  SetFewestCellsForThreads(0);
  geometry_ = Geometry{7, 40, 3456789.5, 5262820.25, 100, -9999};
  GridTestObject object(log_, registry_, geometry_);
  constexpr int kLevels = 3;
  Matrix3D stack = object.d3_matrix(1, 40, 1, 7, kLevels);
  const double forms[] = {0.0, -9999.0, 1.5e-7, 123456.7, 2.5e12, -0.000123456789, 0.1, 1.0 / 3.0};
  std::string expected;
  for (int i = 1; i <= 40; ++i) {
    for (int j = 1; j <= 7; ++j) {
      for (int k = 0; k <= kLevels; ++k) {
        // Every third row repeats one value throughout; the others change.
        const double value = i % 3 == 0 ? forms[i % 8] : forms[(i + j + k) % 8] * (1 + 0.01 * k);
        stack[i][j][k] = value;
        char number[40];
        std::snprintf(number, sizeof number, "%g\n", value);
        expected += number;
      }
    }
  }
  object.WriteStack("many.stk", stack, kLevels, true, true);
  // The usual limit is put back before the first ASSERT, which could leave the test early.
  SetFewestCellsForThreads(row_loops::kFewestCellsForThreads);
  const std::string text = test::ReadFile(dir_.File("many.stk"));
  const std::size_t header = text.find("numlevels\t3\n");
  ASSERT_NE(header, std::string::npos);
  EXPECT_EQ(text.substr(header + std::strlen("numlevels\t3\n")), expected);
  Matrix3D back;
  ASSERT_EQ(test::ErrorCodeOf([&] { object.ReadStack("many.stk", back); }), 0) << console_.str();
  // This is the last value in the file. Its index 40 + 7 + 3 = 50 picks forms[2], and 1.5e-7 *
  // 1.03 is short enough for "%g" to print in full.
  EXPECT_EQ(back[40][7][kLevels], stack[40][7][kLevels]);
}

struct BadStack {
  const char* name;
  std::string content;
  int code;
  const char* message;
};

// The raw bytes of a double header for the fixture's 4 columns and 3 rows, with the level number
// in the last of the 12 places.
std::string DoubleHeader(double levels, double nodata = -9999.0) {
  const double h[12] = {4, 3, 3456789.5, 5262820.25, 100, nodata, 0, 0, 0, 0, 0, levels};
  return std::string(reinterpret_cast<const char*>(h), sizeof h);
}

std::string Doubles(std::size_t count) { return std::string(count * sizeof(double), '\0'); }

// The text stops right behind "numlevels " so that each case appends its own level number, or
// none.
const char kTextHeader[] =
    "stack_ncols 4\nnrows 3\nxll 3456789.5\nyll 5262820.25\ncs 100\nnodata -9999\ncnt 0\nmin 0\nmax 0\nsum 0\n"
    "average 0\nnumlevels ";

std::string TextValues(int count) {
  std::string text;
  for (int v = 0; v < count; ++v) text += "1\n";
  return text;
}

TEST_F(StackFilesTest, MalformedStacksEndWithCode22) {
  float floatHeader[12] = {4, 3, 3456789.5f, 5262820.25f, 100, -9999, 0, 0, 0, 0, 0, 1};
  // The expected cells follow from the counts. 21 doubles at two per cell fill ten cells and leave
  // the eleventh, row 3, column 3, half done. In text_bad_value 13 good numbers fill six cells and
  // level 0 of the seventh, so the x stands at row 2, column 3, level 1.
  const std::vector<BadStack> cases = {
      {"short_binary", std::string(reinterpret_cast<const char*>(floatHeader), sizeof floatHeader).substr(0, 90), 22,
       "error reading from bad.stk"},
      {"unknown", std::string(200, 'x'), 22,
       "could not recognise file format (ascii, double or double) for stack bad.stk"},
      {"truncated_doubles", DoubleHeader(1) + Doubles(2 * 12 - 3), 22,
       "error reading double stack bad.stkat row 3, column 3"},
      {"negative_levels", DoubleHeader(-1) + Doubles(24), 22, "the level count does not fit the file"},
      {"huge_levels", DoubleHeader(1e15) + Doubles(24), 22, "the level count does not fit the file"},
      {"nan_levels", DoubleHeader(std::nan("")) + Doubles(24), 22, "the level count does not fit the file"},
      {"text_header_missing_number", std::string(kTextHeader) + "\n", 22, "error reading from bad.stk"},
      {"text_bad_value", std::string(kTextHeader) + "1\n" + TextValues(13) + "x\n" + TextValues(10), 22,
       "error reading ascii stack bad.stkat row 2, column 3, level 1"},
      {"text_too_few_values", std::string(kTextHeader) + "0\n" + TextValues(11) + "                    \n", 22,
       "error reading ascii stack bad.stkat row 3, column 4, level 0"},
  };
  for (const BadStack& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, since several share a message and an earlier one would otherwise
    // satisfy the check.
    console_.str("");
    dir_.Write("bad.stk", c.content);
    Matrix3D back;
    EXPECT_EQ(test::ErrorCodeOf([&] { object_.ReadStack("bad.stk", back); }), c.code);
    EXPECT_TRUE(Logged(c.message)) << console_.str();
  }
}

TEST_F(StackFilesTest, ATruncatedFloatStackNamesTheCellWhereTheDataEnds) {
  const Matrix3D stack = MakeStack(2);
  object_.WriteStack("s.flt", stack, 2, false, false);
  std::string content = test::ReadFile(dir_.File("s.flt"));
  // Of 12 * 3 = 36 values 29 remain: nine full cells and two of the three levels of the tenth,
  // which is row 3, column 2.
  content.resize(content.size() - 7 * sizeof(float));  // cells (3,2)..(3,4) incomplete
  dir_.Write("bad.stk", content);
  Matrix3D back;
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.ReadStack("bad.stk", back); }), 22);
  EXPECT_TRUE(Logged("error reading float stack bad.stkat row 3, column 2")) << console_.str();
}

TEST_F(StackFilesTest, OpenAndCreateFailuresHaveTheirCodes) {
  Matrix3D back;
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.ReadStack("missing.stk", back); }), error_code::kGridOpen);
  EXPECT_TRUE(Logged("error opening missing.stk"));
  const Matrix3D stack = MakeStack(1);
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.WriteStack("no/dir/s.stk", stack, 1, false, true); }),
            error_code::kGridCreate);
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full not available";
  // The device opens normally but refuses the data, so the error is expected with the closing code
  // and not with kGridCreate.
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.WriteStack("/dev/full", stack, 1, true, true); }),
            error_code::kGridWriteClose);
  EXPECT_TRUE(Logged("error closing /dev/full"));
  // The stack holds levels 0 and 1, and level 2 is asked for.
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.WriteStack("s.stk", stack, 2, false, true); }),
            error_code::kWrite);  // more levels than held
}

}  // namespace
}  // namespace tavrin
