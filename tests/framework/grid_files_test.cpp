/*
 * Tests how model objects read and write raster grids as ASCII text, binary doubles and binary
 * floats. A typical test puts a file in the temporary directory, either through the writer or from
 * hand-made bytes, runs the reader or writer inside ErrorCodeOf, and compares the resulting code
 * with the cells, the file contents and the logged text. The fixture supplies the object, the
 * geometry, the console text and the directory; tests that need another geometry build an object
 * of their own. Some tests change process-wide settings (the wait between open retries, the OpenMP
 * thread count, the file size limit), which have to be put back before the next test runs.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <limits>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "framework/grid_error_codes.h"
#include "framework/grid_file_format.h"
#include "framework/grid_test_object.h"
#include "framework/model_object.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::Geometry;
using test::GridOf;
using test::GridTestObject;

// Header bytes of a binary grid written by hand, independent of the writer.
template <class T>
std::string BinaryGrid(const Geometry& g, const std::vector<double>& values, std::size_t headerCount = 12,
                       double nodataMarker = -9999.0) {
  // The header is twelve numbers of the cell type: columns, rows, two corners, cell size and
  // nodata marker, then six zeros where the writer puts its statistic. FormatCases expects such
  // files to be accepted, so the reader must not depend on a filled-in statistic.
  std::vector<T> numbers = {static_cast<T>(g.ncols),
                            static_cast<T>(g.nrows),
                            static_cast<T>(g.xllcorner),
                            static_cast<T>(g.yllcorner),
                            static_cast<T>(g.cellsize),
                            static_cast<T>(nodataMarker),
                            T(0),
                            T(0),
                            T(0),
                            T(0),
                            T(0),
                            T(0)};
  // A headerCount below 12 cuts the header short: 8 keeps the six geometry numbers and two of the
  // zeros. Called without values, the file then ends inside its header.
  numbers.resize(headerCount);
  for (double v : values) numbers.push_back(static_cast<T>(v));
  // The length is passed in bytes because the numbers contain zero bytes that would end a C
  // string. Twelve header numbers and twelve cells give 192 bytes as double and 96 as float.
  return std::string(reinterpret_cast<const char*>(numbers.data()), numbers.size() * sizeof(T));
}

// Turns file bytes back into numbers of type T. The division drops an incomplete last number, so
// tests check the count before indexing; memcpy avoids reading the string's buffer through a
// pointer of another type.
template <class T>
std::vector<T> NumbersOf(const std::string& bytes) {
  std::vector<T> numbers(bytes.size() / sizeof(T));
  std::memcpy(numbers.data(), bytes.data(), numbers.size() * sizeof(T));
  return numbers;
}

// Adds a zone grid, which decides the cells that belong to the domain, and a short form of
// ReadGrid to the common fixture. Tests of the nodata treatment call RegisterZones before Read,
// because a hole is a nodata cell inside that domain.
class GridFilesTest : public test::GridObjectTest {
 protected:
  // Registers a zone grid of the geometry (record 1) whose cells are all in the domain
  // unless listed as outside.
  void RegisterZones(const std::vector<std::pair<int, int>>& outside = {}) {
    // Rows and columns count from 1 here, as in the messages and the expected cells of the tests.
    // The matrix is a fixture member because its address is handed to the object and has to stay
    // valid after this method returns.
    zones_ = object_.matrix(1, geometry_.nrows, 1, geometry_.ncols);
    for (int i = 1; i <= geometry_.nrows; ++i) {
      for (int j = 1; j <= geometry_.ncols; ++j) zones_[i][j] = 1.0;
    }
    // A nodata zone marks a cell as outside the domain. The pairs are row first, then column: {1,
    // 4} is the last cell of the first row in the 4 by 3 grid.
    for (auto [i, j] : outside) zones_[i][j] = geometry_.nodata;
    object_.RegisterGrid(1, "zones_of_the_test_basin.asc", &zones_, nullptr, 1, "zones", 0);
  }

  // Reads through object_ and returns the error code, 0 meaning success, so that a failing read
  // can be compared like a value. The first fixed true lets ReadGrid allocate the matrix, which is
  // why callers may pass an empty one.
  int Read(const std::string& name, Matrix& grid, int fillMode = 0, bool report = true, double fillValue = 0.0) {
    return test::ErrorCodeOf([&] { object_.ReadGrid(name, grid, fillMode, true, true, fillValue, report); });
  }

  Matrix zones_;
};

// Eleven values and one nodata cell at row 3, column 2. None has more than six significant digits,
// so the six digits of the text form lose nothing and an ASCII round trip can be compared with
// exact equality.
const std::vector<double> kValues = {1.5, -3.25, 0, 12345.6, 7, 8, 9, 10, 0.001, -9999, 42, 1e-05};

TEST_F(GridFilesTest, AsciiGridHasTheStandardHeaderAndRoundTrips) {
  Matrix grid = GridOf(object_, geometry_, kValues);
  object_.WriteGrid("grid.asc", grid, true, true);
  // The header check below cuts the text at the first "1.5", which is the first cell. That works
  // because none of the header numbers contains those characters.
  const std::string text = test::ReadFile(dir_.File("grid.asc"));
  // The six-line header GIS tools read as an AAIGrid, the corners exact.
  EXPECT_EQ(text.substr(0, text.find("1.5")),
            "ncols\t4\nnrows\t3\nxllcorner\t3456789.5\nyllcorner\t5262820.25\ncellsize\t100\nnodata_value\t-9999\n");
  EXPECT_NE(text.find("\n1.5\t-3.25\t0\t12345.6\n7\t8\t9\t10\n0.001\t-9999\t42\t1e-05\n"), std::string::npos);
  // The offset 10 skips the nine letters of the key and its tab, so strtod starts at the number.
  // Both corners are exact in binary (.5 and .25), hence the plain equality.
  EXPECT_EQ(std::strtod(text.c_str() + text.find("xllcorner\t") + 10, nullptr), 3456789.5);
  EXPECT_EQ(std::strtod(text.c_str() + text.find("yllcorner\t") + 10, nullptr), 5262820.25);

  Matrix back;
  ASSERT_EQ(Read("grid.asc", back), 0) << console_.str();
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(back[i][j], grid[i][j]) << i << "," << j;
  }
  // Index 0 of the remembered header is the column count and index 4 the cell size, the same order
  // as in the file.
  EXPECT_EQ(object_.LastFileHeader()[0], 4);
  EXPECT_EQ(object_.LastFileHeader()[4], 100);
}

// The ASCII grid as GDAL's AAIGrid driver sees it (gdalinfo from gdal-bin).
TEST_F(GridFilesTest, AsciiGridOpensInGdalWithItsGeoreference) {
  if (std::system("command -v gdalinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdalinfo (gdal-bin) is not installed";
  Matrix grid = GridOf(object_, geometry_, kValues);
  object_.WriteGrid("grid.asc", grid, true, true);
  // Output and errors of the command go to one file, so the assertion below can show why gdalinfo
  // failed. The quotes keep a path with spaces in one piece for the shell.
  const std::string command = "gdalinfo '" + dir_.File("grid.asc") + "' > '" + dir_.File("gdalinfo.txt") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << test::ReadFile(dir_.File("gdalinfo.txt"));
  const std::string info = test::ReadFile(dir_.File("gdalinfo.txt"));
  EXPECT_NE(info.find("Driver: AAIGrid/Arc/Info ASCII Grid"), std::string::npos) << info;
  EXPECT_NE(info.find("Size is 4, 3"), std::string::npos) << info;
  // The upper-left corner: yllcorner + 3 rows of 100 m.
  EXPECT_NE(info.find("Origin = (3456789.500000000000000,5263120.250000000000000)"), std::string::npos) << info;
  // The second pixel size is negative because rows run from north to south while the y coordinate
  // grows northwards.
  EXPECT_NE(info.find("Pixel Size = (100.000000000000000,-100.000000000000000)"), std::string::npos) << info;
  EXPECT_NE(info.find("NoData Value=-9999"), std::string::npos) << info;
}

// General form has six significant digits. 5262820 becomes 5.26282e+06, which is still exactly the
// same number, so the short form stays; a corner such as 3456789.5 would turn into 3.45679e+06 and
// is written out in full, as the first test expects.
TEST_F(GridFilesTest, HeaderRealsThatGeneralFormShowsExactlyKeepThatForm) {
  geometry_ = Geometry{2, 1, 639750, 5262820, 0.5, -9999};
  GridTestObject plain(log_, registry_, geometry_);
  // No cell is assigned, so the expected row of two zeros also depends on matrix() returning
  // cleared cells.
  Matrix grid = plain.matrix(1, 1, 1, 2);
  plain.WriteGrid("plain.asc", grid, true, true);
  EXPECT_EQ(
      test::ReadFile(dir_.File("plain.asc")),
      "ncols\t2\nnrows\t1\nxllcorner\t639750\nyllcorner\t5.26282e+06\ncellsize\t0.5\nnodata_value\t-9999\n0\t0\n");
}

TEST_F(GridFilesTest, BinaryDoubleGridRoundTripsExactlyWithItsStatisticInTheHeader) {
  // 0.1 and 1/3 have no short decimal form and would change if they passed through six-digit text.
  // Exact equality after reading back therefore shows that the binary doubles were kept bit for
  // bit.
  const std::vector<double> values = {0.1, 1.0 / 3, 2, 3, 4, 5, 6, 7, -9999, 9, 10, 11};
  Matrix grid = GridOf(object_, geometry_, values);
  // With the third argument false the file is binary, and the fourth then chooses the number type:
  // true writes doubles, false writes floats.
  object_.WriteGrid("grid.bin", grid, false, true);
  const std::vector<double> file = NumbersOf<double>(test::ReadFile(dir_.File("grid.bin")));
  ASSERT_EQ(file.size(), 12u + 12u);
  EXPECT_EQ(file[2], 3456789.5);
  EXPECT_EQ(file[3], 5262820.25);
  EXPECT_EQ(file[5], -9999.0);
  // Statistic of the eleven values above nodata, weight 1 each.
  double sum = 0, squares = 0;
  // The expected statistic is computed here apart from the writer. The limit -9998 leaves out the
  // nodata cell, so eleven values enter the sums.
  for (double v : values) {
    if (v > -9998) sum += v, squares += v * v;
  }
  // Places 6 to 11 of the header hold the weight sum, minimum, maximum, sum, mean and standard
  // deviation, in that order.
  EXPECT_EQ(file[6], 11.0);
  EXPECT_EQ(file[7], 0.1);
  EXPECT_EQ(file[8], 11.0);
  EXPECT_DOUBLE_EQ(file[9], sum);
  EXPECT_DOUBLE_EQ(file[10], sum / 11);
  // This is the sample deviation: the squared differences from the mean are divided by 10, one
  // less than the eleven values. Dividing by 11 would give a smaller number and fail here.
  EXPECT_DOUBLE_EQ(file[11], std::sqrt((squares - sum * sum / 11) / 10));

  Matrix back;
  ASSERT_EQ(Read("grid.bin", back), 0) << console_.str();
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(back[i][j], grid[i][j]);
  }
}

TEST_F(GridFilesTest, BinaryFloatGridHoldsTheGeometryRoundedToFloat) {
  Matrix grid = GridOf(object_, geometry_, kValues);
  object_.WriteGrid("grid.flt", grid, false, false);
  const std::vector<float> file = NumbersOf<float>(test::ReadFile(dir_.File("grid.flt")));
  ASSERT_EQ(file.size(), 24u);
  // Floats near five million are 0.5 apart, so yllcorner 5262820.25 is stored as 5262820. The
  // expected numbers take the same cast instead of the original doubles, and the read below must
  // still accept the file as matching the model.
  EXPECT_EQ(file[2], static_cast<float>(geometry_.xllcorner));
  EXPECT_EQ(file[3], static_cast<float>(geometry_.yllcorner));
  EXPECT_EQ(file[4], 100.0f);
  EXPECT_EQ(file[5], -9999.0f);
  EXPECT_EQ(file[6], 11.0f);  // eleven values above nodata

  Matrix back;
  ASSERT_EQ(Read("grid.flt", back), 0) << console_.str();
  for (int i = 1; i <= 3; ++i) {
    // The cells went through float as well: 12345.6 comes back as the nearest float, not as the
    // original double. Casting the expected value the same way keeps the comparison exact.
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(back[i][j], static_cast<double>(static_cast<float>(grid[i][j])));
  }
}

TEST_F(GridFilesTest, FloatGridsOfGeometriesFloatsCannotHoldReadBack) {
  // 5262820.99 becomes 5262821 as a float and 0.1 is not a float: compared
  // with the model's values as stored, the file still matches.
  geometry_ = Geometry{4, 3, 3456789.5, 5262820.99, 0.1, -9999};
  // The object gets the geometry through its constructor, so one is built here after geometry_ has
  // changed. The file is then written and checked against the new corner and cell size.
  GridTestObject object(log_, registry_, geometry_);
  Matrix grid = GridOf(object, geometry_, kValues);
  object.WriteGrid("grid.flt", grid, false, false);
  Matrix back;
  EXPECT_EQ(test::ErrorCodeOf([&] { object.ReadGrid("grid.flt", back, 0, true, false, 0, false); }), 0)
      << console_.str();
  // A stack of one layer is enough here, since the point is the comparison of its header with the
  // geometry. ReadStack must allow for the float rounding just as ReadGrid does.
  Matrix3D stack = object.d3_matrix(1, 3, 1, 4, 1);
  object.WriteStack("stack.flt", stack, 1, false, false);
  EXPECT_EQ(test::ErrorCodeOf([&] { object.ReadStack("stack.flt", stack); }), 0) << console_.str();
}

// Files as users really hand them over.
struct FormatCase {
  // One file content and its expected outcome. With code 0 the cells must read as 1 to 12; with
  // another code the message must appear in the log.
  const char* name;
  std::string content;
  int code;
  const char* message;  // part of the logged message, "" for none
};

// Builds a valid header for the fixture's geometry with a free choice of separator and line end.
// With the defaults the first line, "ncols", a tab, "4" and a newline, is 8 characters long, which
// is why the cases below replace it by way of substr(8).
std::string Header(const char* separator = "\t", const char* lineEnd = "\n") {
  std::string h;
  const char* words[] = {"ncols", "nrows", "xllcorner", "yllcorner", "cellsize", "NODATA_value"};
  const char* values[] = {"4", "3", "3456789.5", "5262820.25", "100", "-9999"};
  for (int k = 0; k < 6; ++k) h += std::string(words[k]) + separator + values[k] + lineEnd;
  return h;
}

// The cells count up in row order, so the cell at row i, column j holds (i - 1) * 4 + j and a
// shifted or skipped number shows at once.
const std::string kRows = "1 2 3 4\n5 6 7 8\n9 10 11 12\n";

TEST_F(GridFilesTest, FormatCases) {
  const Geometry g;
  const std::vector<double> cells = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The content decides the format: binary files are recognised here although the name ends in
  // .asc. Line ends have no meaning among the cells, so a short first row is noticed only at the
  // end: eleven numbers leave row 3, column 4 without a value. In "6,5" the 6 is read as row 2,
  // column 2 and the comma fails as the next cell. The cuts keep a full header, 96 bytes for
  // doubles and 48 for floats, plus ten or seven of the twelve cells.
  const std::vector<FormatCase> cases = {
      {"plain", Header() + kRows, 0, ""},
      {"padded_crlf_no_final_newline", Header("       ", "\r\n") + "1 2 3 4\r\n5 6 7 8\r\n9 10 11 12", 0, ""},
      {"xllcenter_read_as_corner",
       "ncols 4\nnrows 3\nxllcenter 3456789.5\nyllcenter 5262820.25\ncellsize 100\n"
       "nodata_value -9999\n" +
           kRows,
       0, ""},
      {"plus_signs_and_exponents", Header() + "+1 2e0 3.0 4\n5 6 7 8\n9 10 11 1.2E1\n", 0, ""},
      {"all_on_one_line", Header() + "1 2 3 4 5 6 7 8 9 10 11 12", 0, ""},
      {"extra_header_line", Header() + "projection utm\n" + kRows, 22,
       "error reading ascii grid grid.asc in ASCII-Format in row 1, col 1"},
      {"nan_value", Header() + "1 2 3 4\n5 nan 7 8\n9 10 11 12\n", 22,
       "error reading ascii grid grid.asc in ASCII-Format in row 2, col 2"},
      {"inf_value", Header() + "1 2 3 4\n5 6 7 8\n9 10 inf 12\n", 22, "in row 3, col 3"},
      {"short_row", Header() + "1 2 3\n5 6 7 8\n9 10 11 12\n", 22, "in row 3, col 4"},
      {"comma_decimal", Header() + "1 2 3 4\n5 6,5 7 8\n9 10 11 12\n", 22, "in row 2, col 3"},
      {"bad_header_number", "ncols four\n" + Header().substr(8) + kRows, 22,
       "error reading ascii value #1 from grid.asc"},
      {"nan_nodata", Header().substr(0, Header().find("NODATA")) + "NODATA_value nan\n" + kRows, 22,
       "error reading ascii value #6 from grid.asc"},
      {"header_only", Header(), 22, "in row 1, col 1"},
      {"upper_case_ncols_not_recognised", "NCOLS 4\n" + Header().substr(8) + kRows, 22,
       "could not recognise file format (ascii, single or double) for grid.asc"},
      {"empty_file", "", 22, "could not recognise file format"},
      {"binary_doubles", BinaryGrid<double>(g, cells), 0, ""},
      {"binary_floats", BinaryGrid<float>(g, cells), 0, ""},
      {"truncated_doubles", BinaryGrid<double>(g, cells).substr(0, 96 + 8 * 10), 22,
       "error reading double grid grid.asc"},
      {"truncated_floats", BinaryGrid<float>(g, cells).substr(0, 48 + 4 * 7), 22, "error reading double grid grid.asc"},
      {"short_double_header", BinaryGrid<double>(g, {}, 8), 22,
       "error reading double value from the header of grid.asc"},
      {"short_float_header", BinaryGrid<float>(g, {}, 9), 22,
       "error reading double value #10 from the header of grid.asc"},
      {"binary_nodata_not_marker", BinaryGrid<double>(g, cells, 12, -9998.0), 22, "could not recognise file format"},
      {"binary_nan_columns",
       [&] {
         // Overwrites the first eight bytes, the column count, with NaN. The nodata marker is
         // untouched, so the file is still recognised as doubles and the failure comes from the
         // geometry check with code 24 rather than from the format check.
         std::string bytes = BinaryGrid<double>(g, cells);
         const double nan = std::nan("");
         std::memcpy(bytes.data(), &nan, sizeof nan);
         return bytes;
       }(),
       24, "has not the specified grid measures"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the console text so that what is printed for a failing case belongs to that case
    // alone.
    console_.str("");
    dir_.Write("grid.asc", c.content);
    Matrix grid;
    EXPECT_EQ(Read("grid.asc", grid), c.code) << console_.str();
    if (c.code == 0) {
      for (int i = 1; i <= 3; ++i) {
        // Maps 1-based row and column to the flat list: row 2, column 3 is index 6, which holds 7.
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(grid[i][j], cells[static_cast<std::size_t>((i - 1) * 4 + j - 1)]);
      }
    } else {
      EXPECT_TRUE(Logged(c.message)) << console_.str();
    }
  }
}

TEST_F(GridFilesTest, RealCatchmentGridReadsLikeAnIndependentParse) {
  const std::filesystem::path dem = std::filesystem::path(TAVRIN_SHARED_DIR) / "data/upper-ammer/input-maps/dem.asc";
  if (!std::filesystem::exists(dem)) GTEST_SKIP() << "shared catchment data not found at " << dem;
  // The geometry has to agree with the file's header, otherwise the read ends with code 24 before
  // a cell can be compared.
  GridTestObject real(log_, registry_, Geometry{199, 334, 639750, 5262820, 100, -9999});
  Matrix grid;
  ASSERT_EQ(test::ErrorCodeOf([&] { real.ReadGrid(dem.string(), grid, 0, true, true, 0, false); }), 0)
      << console_.str();

  // The second parse uses plain stream extraction: six pairs of word and number for the header,
  // then 334 times 199 cells in row order. It shares no code with the reader under test.
  std::ifstream in(dem);
  std::string word;
  double value = 0;
  for (int k = 0; k < 6; ++k) in >> word >> value;
  int valid = 0;
  for (int i = 1; i <= 334; ++i) {
    for (int j = 1; j <= 199; ++j) {
      ASSERT_TRUE(in >> value);
      ASSERT_EQ(grid[i][j], value) << i << "," << j;
      if (value != -9999) ++valid;
    }
  }
  // Guards against a comparison that passes without meaning, such as a file holding almost nothing
  // but nodata.
  EXPECT_GT(valid, 28000);
}

TEST_F(GridFilesTest, OpenIsTriedFiveTimesMoreThenEndsWithCode21) {
  std::vector<std::chrono::milliseconds> waits;
  // The replaced wait notes the requested time and returns at once, so the test does not really
  // spend a second waiting. The previous function is kept for putting back.
  const OpenRetryWait previous = SetOpenRetryWait([&](std::chrono::milliseconds d) { waits.push_back(d); });
  Matrix grid;
  EXPECT_EQ(Read("missing.asc", grid), error_code::kGridOpen);
  // Put back before the first ASSERT, because a failing ASSERT leaves the test at once and the
  // installed function refers to the local vector.
  SetOpenRetryWait(previous);
  ASSERT_EQ(waits.size(), 5u);
  for (auto d : waits) EXPECT_EQ(d.count(), 200);
  // The first attempt is followed by five retries, six attempts in total. The logged count runs
  // from 5 down to 1, and one last message says that no retry follows.
  for (int n = 5; n >= 1; --n) {
    EXPECT_TRUE(
        Logged("error opening missing.asc. Will try again in 200ms... (retriesleft = " + std::to_string(n) + ")"));
  }
  EXPECT_TRUE(Logged("still error opening missing.asc - no retry."));
}

TEST_F(GridFilesTest, AFileThatAppearsDuringTheRetriesIsRead) {
  int waits = 0;
  const OpenRetryWait previous = SetOpenRetryWait([&](std::chrono::milliseconds) {
    // The first two attempts fail, and the file is created during the second wait, so the third
    // attempt opens it. That explains the messages for 5 and 4 retries left and the absence of the
    // one for 3.
    if (++waits == 2) dir_.Write("late.asc", Header() + kRows);
  });
  Matrix grid;
  EXPECT_EQ(Read("late.asc", grid), 0) << console_.str();
  SetOpenRetryWait(previous);
  EXPECT_EQ(waits, 2);
  EXPECT_TRUE(Logged("(retriesleft = 5)"));
  EXPECT_TRUE(Logged("(retriesleft = 4)"));
  EXPECT_FALSE(Logged("(retriesleft = 3)"));
  EXPECT_EQ(grid[3][4], 12.0);
}

TEST_F(GridFilesTest, TheRealWaitIsTwoHundredMilliseconds) {
  // The steady clock does not jump when the system time is set. Only the lower bound is checked,
  // since a sleeping thread may wake later than asked.
  const auto start = std::chrono::steady_clock::now();
  WaitBeforeOpenRetry(std::chrono::milliseconds(200));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST_F(GridFilesTest, GeometryCheckAcceptsCornerFractionsAndRejectsTheRest) {
  struct Case {
    const char* what;
    std::string header;
    int code;
  };
  auto header = [](const char* cols, const char* rows, const char* xll, const char* yll, const char* cs,
                   const char* nodata) {
    return std::string("ncols ") + cols + "\nnrows " + rows + "\nxllcorner " + xll + "\nyllcorner " + yll +
           "\ncellsize " + cs + "\nnodata_value " + nodata + "\n";
  };
  const Case cases[] = {
      {"same", header("4", "3", "3456789.5", "5262820.25", "100", "-9999"), 0},
      {"corner fractions differ", header("4.7", "3", "3456789.99", "5262820.0", "100", "-9999"), 0},
      {"lower nodata", header("4", "3", "3456789.5", "5262820.25", "100", "-99999"), 0},
      {"columns", header("5", "3", "3456789.5", "5262820.25", "100", "-9999"), 24},
      {"rows", header("4", "2", "3456789.5", "5262820.25", "100", "-9999"), 24},
      {"xll whole part", header("4", "3", "3456790", "5262820.25", "100", "-9999"), 24},
      {"yll whole part", header("4", "3", "3456789.5", "5262819.9", "100", "-9999"), 24},
      {"cell size last digit", header("4", "3", "3456789.5", "5262820.25", "100.00000000000001", "-9999"), 24},
      {"higher nodata", header("4", "3", "3456789.5", "5262820.25", "100", "-9998"), 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The content has twelve cells whatever the header says. Five columns would need fifteen, yet
    // code 24 is expected instead of the read error 22, so the header must be checked before the
    // cells are read.
    dir_.Write("g.asc", c.header + kRows);
    Matrix grid;
    EXPECT_EQ(Read("g.asc", grid), c.code);
  }
}

TEST_F(GridFilesTest, GeometryMessageShowsBothNamesCutAndAllValues) {
  // The message sets the registered zone grid's name beside the name of the file, so the zones
  // must be registered first.
  RegisterZones();
  const std::string longName = "a_very_long_directory_name_for_grids/precipitation_of_the_month.asc";
  std::filesystem::create_directories(dir_.File("a_very_long_directory_name_for_grids"));
  dir_.Write(longName,
             "ncols 5\nnrows 3\nxllcorner 3456789.5\nyllcorner 5262820.25\ncellsize 100\n"
             "nodata_value -9999\n" +
                 kRows);
  Matrix grid;
  EXPECT_EQ(Read(longName, grid), 24);
  // The file name is shortened to its last 35 characters, "rids/precipitation_of_the_month.asc";
  // the zone grid's 27 characters fit and appear whole. In the lines that follow, the model's
  // value stands first and the file's second, as in "4 5" for the columns. The corners look equal
  // because the message prints six digits.
  const std::string cut = longName.substr(longName.size() - 35);
  EXPECT_TRUE(Logged(longName + " has not the specified grid measures (in grid_test)!\nzones_of_the_test_basin.asc " +
                     cut + "\n4 5\n3 3\n3.45679e+06 3.45679e+06\n5.26282e+06 5.26282e+06\n100 100\n-9999 -9999"))
      << console_.str();
}

TEST_F(GridFilesTest, AGridGivenWithoutMemoryEndsWithCode22) {
  dir_.Write("g.asc", Header() + kRows);
  Matrix none;
  // The fourth argument forbids allocation, so the empty matrix cannot be filled and the read must
  // end with an error instead of writing through a null pointer.
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.ReadGrid("g.asc", none, 0, false, false, 0, false); }), 22);
  EXPECT_TRUE(Logged("error reading grid g.asc no memory allocated (pointer given to function is NULL)"));
  // A matrix of two rows is too small for a grid of three and has to be refused in the same way,
  // before cells are written past its end.
  Matrix small = object_.matrix(1, 2, 1, 4);
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.ReadGrid("g.asc", small, 0, false, false, 0, false); }), 22);
}

TEST_F(GridFilesTest, RelativeNamesTakeTheInputDirectoryAbsoluteOnesStay) {
  std::filesystem::create_directories(dir_.File("in"));
  dir_.Write("in/g.asc", Header() + kRows);
  GridTestObject reader(log_, registry_, geometry_, "in/", "out/");
  Matrix grid;
  EXPECT_EQ(test::ErrorCodeOf([&] { reader.ReadGrid("g.asc", grid, 0, true, true, 0, false); }), 0);
  EXPECT_TRUE(Logged("reading in/g.asc for grid_test..."));
  // An absolute name must reach the file unchanged; with "in/" put in front of it, it would name a
  // path that does not exist.
  EXPECT_EQ(test::ErrorCodeOf([&] { reader.ReadGrid(dir_.File("in/g.asc"), grid, 0, true, false, 0, false); }), 0);
  // The writer does not create directories. Without this step the write would end with the code
  // for a file that cannot be created.
  std::filesystem::create_directories(dir_.File("out"));
  reader.WriteGrid("w.asc", grid, true, true);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("out/w.asc")));
}

// --- nodata treatment ------------------------------------------------------

std::string GridText(const std::string& nodata, const std::string& rows) {
  // The nodata value is passed as text and appears in the file exactly as given, so a test can
  // choose one that differs from the model's.
  return "ncols 4\nnrows 3\nxllcorner 3456789.5\nyllcorner 5262820.25\ncellsize 100\nnodata_value " + nodata + "\n" +
         rows;
}

TEST_F(GridFilesTest, HolesInsideTheDomainTakeTheFirstValueOfTheRings) {
  // The cell at row 1, column 4 holds 4 in the file but lies outside the domain, so it ends as
  // nodata. It is not a hole and is left out of the count of two replaced values.
  RegisterZones({{1, 4}});
  // Hole at (2,2): ring 1 scans row 1 column 2 first.  Hole at (3,1): ring 1
  // scans row 2 columns 1 then row 3 ... (2,1) holds 5.
  dir_.Write("g.asc", GridText("-9999", "1 7 3 4\n5 -9999 7 8\n-9999 10 11 12\n"));
  Matrix grid;
  ASSERT_EQ(Read("g.asc", grid, 1, true), 0) << console_.str();
  EXPECT_EQ(grid[2][2], 7.0);
  EXPECT_EQ(grid[3][1], 5.0);
  EXPECT_EQ(grid[1][4], -9999.0);  // outside the domain
  EXPECT_TRUE(Logged("y: 2 x: 2in g.asc: -9999 replaced by 7"));
  EXPECT_TRUE(Logged("In g.asc: 2 nodata values replaced!"));
  // Each replacement goes to the console and to the model log, with different wording: the console
  // prints -9999 and 7, the log file six decimals and an extra space.
  const std::string modelLog = test::ReadFile(dir_.File("modell_0.log"));
  EXPECT_NE(modelLog.find("y: 2 x: 2  in g.asc -9999.000000 replaced by 7.000000!\n"), std::string::npos);
  EXPECT_NE(modelLog.find("in g.asc: 2 nodata values replaced!\n\n"), std::string::npos);
}

TEST_F(GridFilesTest, RingsWidenDownwardsAndFilledHolesAreNoSources) {
  geometry_ = Geometry{5, 5, 0, 0, 1, -9999};
  GridTestObject object(log_, registry_, geometry_);
  Matrix zones = object.matrix(1, 5, 1, 5);
  for (int i = 1; i <= 5; ++i) {
    for (int j = 1; j <= 5; ++j) zones[i][j] = 1;
  }
  object.RegisterGrid(1, "z.asc", &zones, nullptr, 1, "zones", 0);
  // Values only at (3,5), (4,1) and (4,5). Hole (3,3), ring 1: (2,3); (3,2..4);
  // (4,1..5), so (4,1) comes first. Hole (2,3), ring 1: (1,3); (2,2..4); (3,1..5),
  // where (3,5) is the first value: the filled (3,3) is no source. Hole (1,1)
  // finds nothing in ring 1 (rows 0..2) and, in ring 2, first (3,5) on row 3.
  const std::string rows =
      "-9999 -9999 -9999 -9999 -9999\n"
      "-9999 -9999 -9999 -9999 -9999\n"
      "-9999 -9999 -9999 -9999 9\n"
      "6 -9999 -9999 -9999 8\n"
      "-9999 -9999 -9999 -9999 -9999\n";
  dir_.Write("g.asc", "ncols 5\nnrows 5\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -9999\n" + rows);
  Matrix grid;
  ASSERT_EQ(test::ErrorCodeOf([&] { object.ReadGrid("g.asc", grid, 1, true, false, 0, true); }), 0) << console_.str();
  // If filled holes counted as sources, a pass row by row would hand (3,3) the 9 already placed at
  // (2,3). The 6 from (4,1) shows that only values from the file are used.
  EXPECT_EQ(grid[3][3], 6.0);
  EXPECT_EQ(grid[2][3], 9.0);
  // The scan lines widen by one column on both sides from row to row. In ring 2 around (1,1), row
  // 2 reaches column 4 and finds nothing, and row 3 reaches column 5, where the 9 stands.
  EXPECT_EQ(grid[1][1], 9.0);
}

TEST_F(GridFilesTest, FillValueReplacesHolesWithModeTwoOrWithoutReport) {
  RegisterZones({{3, 4}});
  // Mode 2 uses the fill value even with the report on, and mode 1 uses it when the report is off.
  // The ring search therefore needs mode 1 and the report together.
  for (auto [mode, report] : {std::pair{2, true}, std::pair{1, false}}) {
    dir_.Write("g.asc", GridText("-9999", "1 2 3 4\n5 -9999 7 8\n9 10 11 -9999\n"));
    Matrix grid;
    ASSERT_EQ(Read("g.asc", grid, mode, report, 0.5), 0);
    EXPECT_EQ(grid[2][2], 0.5);
    EXPECT_EQ(grid[3][4], -9999.0);
  }
}

TEST_F(GridFilesTest, CellsOutsideTheDomainBecomeNodataWhenHolesWereFilled) {
  RegisterZones({{1, 1}});
  dir_.Write("g.asc", GridText("-9999", "1 2 3 4\n5 -9999 7 8\n9 10 11 12\n"));
  Matrix grid;
  ASSERT_EQ(Read("g.asc", grid, 2, false, 0.0), 0);
  // The file has the valid value 1 here, but the cell is outside the domain. The hole at (2,2)
  // makes the read go on to set such cells to nodata.
  EXPECT_EQ(grid[1][1], -9999.0);
  EXPECT_EQ(grid[2][2], 0.0);
  // Without a hole the grid stays as read.
  dir_.Write("g.asc", GridText("-9999", kRows));
  ASSERT_EQ(Read("g.asc", grid, 2, false, 0.0), 0);
  EXPECT_EQ(grid[1][1], 1.0);
}

TEST_F(GridFilesTest, AnotherFileNodataBecomesTheModelsWithoutHoles) {
  RegisterZones();
  // The cell with -99999 lies inside the domain and the mode asks for filling, yet it is only
  // translated to the model's -9999. Cells count as holes by the model's nodata value, not by the
  // file's.
  dir_.Write("g.asc", GridText("-99999", "1 2 3 4\n5 -99999 7 8\n9 10 11 12\n"));
  Matrix grid;
  ASSERT_EQ(Read("g.asc", grid, 1, true), 0);
  EXPECT_EQ(grid[2][2], -9999.0);
  EXPECT_FALSE(Logged("nodata values replaced"));
}

TEST_F(GridFilesTest, AHoleWithoutValuesWithinTenRingsEndsWithCode25) {
  geometry_ = Geometry{1, 23, 0, 0, 1, -9999};
  GridTestObject object(log_, registry_, geometry_);
  Matrix zones = object.matrix(1, 23, 1, 1);
  // One column keeps the distances simple, since sources can lie only above or below. Rows 11 and
  // 13 are ten rows from a value and can still be filled, so row 12 is the single hole out of
  // reach and the one named in the message as x/y = 1/12.
  for (int i = 1; i <= 23; ++i) zones[i][1] = 1;
  object.RegisterGrid(1, "z.asc", &zones, nullptr, 1, "zones", 0);
  // Values only in rows 1 and 23: the hole in row 12 is 11 rows from both.
  std::string rows = "5\n";
  for (int i = 2; i <= 22; ++i) rows += "-9999\n";
  rows += "6\n";
  dir_.Write("g.asc", "ncols 1\nnrows 23\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -9999\n" + rows);
  Matrix grid;
  EXPECT_EQ(test::ErrorCodeOf([&] { object.ReadGrid("g.asc", grid, 1, true, false, 0, true); }),
            error_code::kHoleTooBig);
  EXPECT_TRUE(Logged("In g.asc is a too big hole at x/y = 1/12!")) << console_.str();
  EXPECT_NE(test::ReadFile(dir_.File("modell_0.log")).find("In g.asc is a too big hole at x/y = 1/12\n!\n"),
            std::string::npos);
}

TEST_F(GridFilesTest, AModelLogThatCannotBeOpenedEndsWithCode5) {
  RegisterZones();
  // The grid below has no nodata cell at all, and code 5 is still expected: with filling and
  // report requested the log is opened whether or not something has to be replaced.
  std::filesystem::create_directories(dir_.File("modell_0.log"));  // a directory cannot be appended to
  dir_.Write("g.asc", GridText("-9999", kRows));
  Matrix grid;
  EXPECT_EQ(Read("g.asc", grid, 1, true), error_code::kModelLogOpen);
  EXPECT_TRUE(Logged("error opening log file modell_0.log"));
}

// --- writers -----------------------------------------------------------------

TEST_F(GridFilesTest, BinaryWriteBlanksRowsWithoutDomainAndWeightsTheStatistic) {
  Matrix grid = GridOf(object_, geometry_, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // Entry 0 is a placeholder, as rows count from 1. Row 1 has columns 2 to 3 in the domain, row 2
  // the empty span 0 to -1, and row 3 its full width.
  object_.SetRowSpans({RowSpan{}, RowSpan{2, 3}, RowSpan{0, -1}, RowSpan{1, 4}});
  Matrix weights = GridOf(object_, geometry_, std::vector<double>(12, 0.5));
  object_.SetCellWeights(&weights);
  object_.WriteGrid("g.bin", grid, false, true);
  // Writing changes the caller's matrix too: the row without domain is set to nodata in memory,
  // not just in the file.
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(grid[2][j], -9999.0);
  EXPECT_EQ(grid[1][1], 1.0);  // WriteGrid leaves cells beside the span as they are
  const std::vector<double> file = NumbersOf<double>(test::ReadFile(dir_.File("g.bin")));
  ASSERT_EQ(file.size(), 24u);
  // Cells start at index 12, after the header, with four to a row. Index 12 is row 1, column 1,
  // outside the span but kept, and index 16 is the first cell of the blanked row.
  EXPECT_EQ(file[12], 1.0);
  EXPECT_EQ(file[16], -9999.0);
  // Cells 2, 3 of row 1 and 9..12 of row 3, weight 0.5 each: weight sum 3.
  EXPECT_EQ(file[6], 3.0);
  // The value 2 brings the weight sum to 0.5 and the value 3 brings it to 1, so the minimum is 3
  // although 2 is part of the sum.
  EXPECT_EQ(file[7], 3.0);  // the range starts at the value that brings the weight sum to exactly 1
  EXPECT_EQ(file[8], 12.0);
  // The six cells add up to 47, so the weighted sum is 23.5. Divided by the weight sum 3 this
  // gives the mean 47 / 6.
  EXPECT_EQ(file[9], 0.5 * (2 + 3 + 9 + 10 + 11 + 12));
  EXPECT_EQ(file[10], (2 + 3 + 9 + 10 + 11 + 12) / 6.0);
}

TEST_F(GridFilesTest, MaskedWriteSetsCellsOutsideTheSpansToNodataInBothModes) {
  for (bool ascii : {true, false}) {
    // The grid is built anew for both modes because the masked write overwrites cells in memory.
    // Reusing it would hide a second write that masks nothing.
    Matrix grid = GridOf(object_, geometry_, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    object_.SetRowSpans({RowSpan{}, RowSpan{2, 3}, RowSpan{0, -1}, RowSpan{1, 4}});
    object_.WriteMaskedGrid("m.out", grid, ascii, true);
    const std::vector<double> expected = {-9999, 2, 3, -9999, -9999, -9999, -9999, -9999, 9, 10, 11, 12};
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 4; ++j) EXPECT_EQ(grid[i][j], expected[static_cast<std::size_t>((i - 1) * 4 + j - 1)]);
    }
    if (ascii) {
      EXPECT_TRUE(test::ReadFile(dir_.File("m.out"))
                      .ends_with("-9999\t2\t3\t-9999\n-9999\t-9999\t-9999\t-9999\n9\t10\t11\t12\n"));
    }
  }
}

// The rows of an ASCII grid after its six header lines.
std::string AsciiBody(const std::string& text) {
  std::size_t at = 0;
  // Each pass moves to the character after the next line end, so six passes skip the header. The
  // text must have at least six line ends.
  for (int line = 0; line < 6 && at != std::string::npos; ++line) at = text.find('\n', at) + 1;
  return text.substr(at);
}

// The rows as the C library prints them ("%g", tabs between cells).
std::string PrintedRows(const Matrix& grid, int nrows, int ncols) {
  std::string text;
  char number[64];
  for (int i = 1; i <= nrows; ++i) {
    for (int j = 1; j <= ncols; ++j) {
      // A tab goes before each cell but the first of a row, so a row has no trailing tab. 64
      // characters are ample for %g, whose longest results here are about a dozen characters.
      std::snprintf(number, sizeof number, j > 1 ? "\t%g" : "%g", grid[i][j]);
      text += number;
    }
    text += '\n';
  }
  return text;
}

// A grid of many blocks of rows, whose rows' texts differ in length (long
// exponents, short nodata rows), is written as one thread prints it on any
// number of threads; so is a small grid written after it, whose blocks
// reuse the larger grid's block memory.
TEST_F(GridFilesTest, AsciiRowsOfManyBlocksAreTheSameOnEveryThreadCountAndAfterALargerGrid) {
  Geometry wide;
  wide.ncols = 37;
  wide.nrows = 203;
  GridTestObject large(log_, registry_, wide);
  Matrix grid = large.matrix(1, wide.nrows, 1, wide.ncols);
  for (int i = 1; i <= wide.nrows; ++i) {
    for (int j = 1; j <= wide.ncols; ++j) {
      // Every eleventh row is nodata and thus short; elsewhere the factor runs from 1e-6 to 1e6
      // with the row number. Row 1, column 1 is 148 / 7 * 1e-5 and prints as 0.000211429, while
      // row 12 starts with 8.41429e+07. Blocks thus get texts of different lengths, and a wrong
      // offset between them would show.
      grid[i][j] = i % 11 == 0 ? -9999.0 : ((i * 131 + j * 17) % 1000) / 7.0 * std::pow(10.0, i % 13 - 6);
    }
  }
  Matrix small = GridOf(object_, geometry_, kValues);
  const std::string largeRows = PrintedRows(grid, wide.nrows, wide.ncols);
  const std::string smallRows = PrintedRows(small, geometry_.nrows, geometry_.ncols);
  // The thread count outlives this test, so it is remembered and put back after the loop. The
  // checks inside are EXPECT, which lets the loop run to its end and reach that line.
  const int threadsBefore = omp_get_max_threads();
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    large.WriteGrid("large.asc", grid, true, true);
    EXPECT_EQ(AsciiBody(test::ReadFile(dir_.File("large.asc"))), largeRows);
    object_.WriteGrid("small.asc", small, true, true);
    EXPECT_EQ(AsciiBody(test::ReadFile(dir_.File("small.asc"))), smallRows);
  }
  omp_set_num_threads(threadsBefore);
}

// A cell with the bits of the cell before it takes that cell's text; cells
// equal in value but not in bits (the two zeros) or equal in bits across
// a row's end keep their own text, long and short texts alike.
TEST_F(GridFilesTest, RepeatedCellsPrintAsTheCLibraryPrintsThem) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min();
  // Row 1 mixes zeros that compare equal but print as 0 and -0. The second row ends with the value
  // that starts the third, where the text must not bring a tab along. NaN differs from itself when
  // compared as a number, so repeats of it are found only by their bits. 0.1 + 0.2 and
  // 0.30000000000000004 are the same double, and 999999.5 rounds up to 1e+06.
  const std::vector<std::vector<double>> rows = {
      {0.0, -0.0, -0.0, 0.0, 0.0, -0.0},
      {-9999, -9999, -9999, -9999, -9999, 1.5},
      {1.5, 1.5, -1.23457e-300, -1.23457e-300, -1.23457e-300, 123456789.0},
      {123456789.0, 123456789.0, 1e-05, 1e-05, 0.1 + 0.2, 0.30000000000000004},
      {nan, nan, -nan, -nan, tiny, tiny},
      {-tiny, -tiny, 1e300, 1e300, 999999.5, 999999.5},
  };
  Geometry g{6, static_cast<int>(rows.size()), 0, 0, 1, -9999};
  GridTestObject object(log_, registry_, g);
  Matrix grid = object.matrix(1, g.nrows, 1, g.ncols);
  for (int i = 1; i <= g.nrows; ++i) {
    for (int j = 1; j <= g.ncols; ++j) grid[i][j] = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
  }
  const std::string printed = PrintedRows(grid, g.nrows, g.ncols);
  const int threadsBefore = omp_get_max_threads();
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    object.WriteGrid("repeats.asc", grid, true, true);
    EXPECT_EQ(AsciiBody(test::ReadFile(dir_.File("repeats.asc"))), printed);
  }
  omp_set_num_threads(threadsBefore);
}

// A write that fails in the middle of a file of many blocks ends with code
// 18 and its message, after the blocks before it were written in their
// order and none after it: the file is the one-thread text up to the limit.
TEST_F(GridFilesTest, AWriteFailingInTheMiddleOfAGridStopsTheLaterBlocks) {
  Geometry wide{40, 400, 0, 0, 1, -9999};
  GridTestObject large(log_, registry_, wide);
  Matrix grid = large.matrix(1, wide.nrows, 1, wide.ncols);
  for (int i = 1; i <= wide.nrows; ++i) {
    for (int j = 1; j <= wide.ncols; ++j) grid[i][j] = ((i * 131 + j * 17) % 1000) / 7.0;
  }
  // Written once without a limit as the reference. The shortened file must be an exact prefix of
  // this text, header included.
  large.WriteGrid("whole.asc", grid, true, true);
  const std::string whole = test::ReadFile(dir_.File("whole.asc"));
  constexpr rlim_t kLimit = 40000;  // bytes a file may hold, a fraction of this grid's text
  // The text must be well beyond the limit; otherwise the write would succeed, or fail so late
  // that no blocks were left to be stopped.
  ASSERT_GT(whole.size(), 2 * kLimit);
  // Beyond the limit a write fails (EFBIG) instead of raising SIGXFSZ.
  void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const int threadsBefore = omp_get_max_threads();
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    console_.str("");
    rlimit limited = previous;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    limited.rlim_cur = kLimit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int code = test::ErrorCodeOf([&] { large.WriteGrid("cut.asc", grid, true, true); });
    // The old limit returns right after the write, before the checks, because it applies to every
    // file the process writes. ErrorCodeOf hands back the failure as a code, so this line is
    // reached after a failed write too.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    EXPECT_EQ(code, error_code::kWrite);
    EXPECT_TRUE(Logged("write error cut.asc ! (18)")) << console_.str();
    EXPECT_EQ(test::ReadFile(dir_.File("cut.asc")), whole.substr(0, kLimit));
  }
  omp_set_num_threads(threadsBefore);
  std::signal(SIGXFSZ, previousHandler);
}

TEST_F(GridFilesTest, WriterFailuresEndWithTheirCodes) {
  Matrix grid = GridOf(object_, geometry_, kValues);
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.WriteGrid("no/such/dir/g.asc", grid, true, true); }),
            error_code::kGridCreate);
  EXPECT_TRUE(Logged("error creating no/such/dir/g.asc for writing in text mode."));
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.WriteGrid("no/such/dir/g.bin", grid, false, true); }),
            error_code::kGridCreate);
  EXPECT_TRUE(Logged("error creating no/such/dir/g.bin for writing in binary mode."));
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full not available";
  // A small file fails only when the stream is flushed at the close.
  EXPECT_EQ(test::ErrorCodeOf([&] { object_.WriteGrid("/dev/full", grid, true, true); }), error_code::kGridWriteClose);
  EXPECT_TRUE(Logged("error closing /dev/full"));
  // A large one fails while its values are written.
  geometry_ = Geometry{2000, 200, 0, 0, 1, -9999};
  GridTestObject big(log_, registry_, geometry_);
  // 400000 doubles are 3.2 million bytes, far more than a stream buffers. The device's refusal
  // therefore arrives during the writing and gives the write code instead of the close code.
  Matrix large = big.matrix(1, 200, 1, 2000);
  EXPECT_EQ(test::ErrorCodeOf([&] { big.WriteGrid("/dev/full", large, false, true); }), error_code::kWrite);
  EXPECT_TRUE(Logged("write error /dev/full ! (18)"));
}

}  // namespace
}  // namespace tavrin
