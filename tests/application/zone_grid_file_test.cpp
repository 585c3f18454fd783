/*
 * Checks ReadZoneGridFile on small grids in text, binary double and binary float form: the header
 * and cells it returns, and the code and console message bad input ends with. Write puts a test's
 * bytes into one file of a temporary folder, and Read runs the reader on it and yields the code.
 * Read has to come before ExpectGeometry, ExpectCells and Console, which look at what the last
 * read left in the fixture.
 */
#include "application/zone_grid_file.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/run_signals.h"
#include "support/allocation_failure.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;

// Bytes of a binary grid: the header numbers, then the cells, all as T.
template <class T>
std::string BinaryFile(const std::vector<double>& header, const std::vector<double>& cells) {
  std::vector<T> numbers;
  for (double v : header) numbers.push_back(static_cast<T>(v));
  for (double v : cells) numbers.push_back(static_cast<T>(v));
  // The length is passed explicitly because the numbers contain zero bytes, which would end a C
  // string early.
  return std::string(reinterpret_cast<const char*>(numbers.data()), numbers.size() * sizeof(T));
}

// A 3 x 2 grid header (ncols, nrows, corner, cell size, nodata) and six
// unused statistic slots.
const std::vector<double> kHeader = {3, 2, 3456789.5, 5262820.25, 100, -9999, 0, 0, 0, 0, 0, 0};
// Every value here is exact as a float too, so ExpectCells can compare for equality whichever form
// the file had.
const std::vector<double> kCells = {1, 2, 3, 4, -9999, 6.5};

class ZoneGridFileTest : public ::testing::Test {
 protected:
  // Reads the file, keeping header and grid; the code it ends with (0 when none).
  int Read(const std::string& name) {
    // Some tests call Read in a loop; without this the messages of earlier reads would add up and
    // the exact comparisons would fail.
    console_.str("");
    return ErrorCodeOf([&] { header_ = ReadZoneGridFile(&log_, name, grid_); });
  }
  std::string Write(const std::string& text) { return dir_.Write("zones.grd", text); }
  std::string Console() const { return console_.str(); }

  void ExpectGeometry(double xll, double yll) const {
    EXPECT_EQ(header_.ncols, 3);
    EXPECT_EQ(header_.nrows, 2);
    EXPECT_EQ(header_.xllcorner, xll);
    EXPECT_EQ(header_.yllcorner, yll);
    EXPECT_EQ(header_.cellsize, 100.0);
    EXPECT_EQ(header_.nodata, -9999.0);
  }
  void ExpectCells() const {
    // Ends the check before cells outside a grid of the wrong size are indexed.
    ASSERT_EQ(grid_.RowBound(), 2);
    ASSERT_EQ(grid_.ColumnBound(), 3);
    std::size_t k = 0;
    // Rows and columns count from 1 while kCells is flat and counts from 0: grid_[2][1] is
    // compared with kCells[3], which is 4.
    for (int i = 1; i <= 2; ++i) {
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(grid_[i][j], kCells[k++]) << i << "," << j;
    }
  }

  test::TempDir dir_;
  std::ostringstream console_;
  // Members are constructed in the order of declaration, and log_ uses dir_ and console_, so it
  // must stay below both.
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  GridHeader header_{};
  Matrix grid_;
};

TEST_F(ZoneGridFileTest, TextGridGivesItsHeaderAndCells) {
  // Only the order of the six values counts; the words are not looked at,
  // and CR line ends and runs of blanks are white space.
  const std::string name = Write(
      "ncols 3\r\nrows\t2\r\nx 3456789.5\r\ny 5262820.25\r\ncs   100\r\nnodata -9999\r\n"
      "1 2 3\r\n4 -9999 6.5");
  ASSERT_EQ(Read(name), 0) << Console();
  ExpectGeometry(3456789.5, 5262820.25);
  ExpectCells();
}

// Rounding would turn 3.9 into four columns, and the six cells would not fill a 4 x 2 grid.
TEST_F(ZoneGridFileTest, SizesAreTheIntegerPartsOfTheFirstTwoValues) {
  const std::string name = Write("ncols 3.9\nnrows 2.2\nx 0\ny 0\ncs 100\nnd -9999\n1 2 3\n4 -9999 6.5\n");
  ASSERT_EQ(Read(name), 0) << Console();
  EXPECT_EQ(header_.ncols, 3);
  EXPECT_EQ(header_.nrows, 2);
  ExpectCells();
}

TEST_F(ZoneGridFileTest, BinaryDoubleGridGivesItsHeaderAndCells) {
  ASSERT_EQ(Read(Write(BinaryFile<double>(kHeader, kCells))), 0) << Console();
  ExpectGeometry(3456789.5, 5262820.25);
  ExpectCells();
}

TEST_F(ZoneGridFileTest, BinaryFloatGridGivesItsHeaderAndCellsAsDoubles) {
  ASSERT_EQ(Read(Write(BinaryFile<float>(kHeader, kCells))), 0) << Console();
  // Near 5.2 million neighbouring floats lie 0.5 apart, so the y corner 5262820.25 comes back as
  // 5262820. The x corner 3456789.5 is still exact.
  ExpectGeometry(static_cast<float>(3456789.5), static_cast<float>(5262820.25));
  ExpectCells();
}

TEST_F(ZoneGridFileTest, MissingFileEndsWithCode21) {
  const std::string name = dir_.File("absent.grd");
  EXPECT_EQ(Read(name), 21);
  EXPECT_EQ(Console(), "error opening " + name + "\n");
}

TEST_F(ZoneGridFileTest, UnrecognisedFormsEndWithCode22) {
  std::vector<double> doubleMarker = kHeader;
  // The nodata slot decides whether bytes count as a binary grid: with -9998 there, files of
  // doubles and of floats that are otherwise complete are not recognised.
  doubleMarker[5] = -9998;
  const std::vector<std::string> files = {
      "NCOLS 3\nnrows 2\nx 0\ny 0\ncs 100\nnodata -9999\n1 2 3\n4 -9999 6.5\n",  // the keyword in capitals
      BinaryFile<double>(doubleMarker, kCells),
      BinaryFile<float>(doubleMarker, kCells),
      "GIF89a",
      "",
  };
  for (const std::string& bytes : files) {
    const std::string name = Write(bytes);
    EXPECT_EQ(Read(name), 22) << bytes;
    EXPECT_EQ(Console(), "could not recognise file format (ascii, double or double) for " + name + "\n");
  }
}

TEST_F(ZoneGridFileTest, HeaderErrorsEndWithCode22AndTheirMessages) {
  // Both cuts keep the nodata slot at index 5, so the form is recognised and the failure comes
  // from reading the rest of the header. Six floats end right after that slot, which makes #7 the
  // first missing value.
  const std::vector<double> eightDoubles(kHeader.begin(), kHeader.begin() + 8);
  const std::vector<double> sixFloats(kHeader.begin(), kHeader.begin() + 6);
  struct Case {
    std::string bytes;
    std::string message;  // after the file name
  } cases[] = {
      {"ncols 3\nnrows two\n", "error reading "},
      {"ncols 3\nnrows 2\nx 0\ny 0\ncs 100\n", "error reading "},
      {"ncols 3\nnrows 2\nx 0\ny 0\ncs nan\nnd -9999\n1 2 3\n4 5 6\n", "error reading "},
      {BinaryFile<double>(eightDoubles, {}), "error reading double value from the header of "},
      {BinaryFile<float>(sixFloats, {}), "error reading double value #7 from the header of "},
  };
  for (const Case& c : cases) {
    const std::string name = Write(c.bytes);
    EXPECT_EQ(Read(name), 22) << c.message;
    EXPECT_EQ(Console(), c.message + name + "\n");
  }
}

TEST_F(ZoneGridFileTest, ShortRowsEndWithCode22AndTheMessageOfTheForm) {
  // One cell short: 12 header numbers and 5 cells are 136 bytes as doubles where 144 are needed,
  // or 68 bytes as floats where 72 are needed.
  const std::vector<double> fiveCells(kCells.begin(), kCells.begin() + 5);
  // A binary file's size shows before the cells are read that it cannot
  // hold them all; the message of the form then says so.
  const std::string tooFew = ": its header declares 3 columns and 2 rows, more values than the file holds";
  struct Case {
    std::string bytes;
    std::string message;  // before the file name
    std::string detail;   // after it
  } cases[] = {
      {"ncols 3\nnrows 2\nx 0\ny 0\ncs 100\nnd -9999\n1 2 3\n4 5\n", "error reading grid ", ""},
      {"ncols 3\nnrows 2\nx 0\ny 0\ncs 100\nnd -9999\n1 2 3\n4 five 6\n", "error reading grid ", ""},
      {BinaryFile<double>(kHeader, fiveCells), "error reading grid ", tooFew},
      {BinaryFile<float>(kHeader, fiveCells), "error reading double grid ", tooFew},
  };
  for (const Case& c : cases) {
    const std::string name = Write(c.bytes);
    EXPECT_EQ(Read(name), 22) << c.message;
    EXPECT_EQ(Console(), c.message + name + c.detail + "\n");
  }
}

TEST_F(ZoneGridFileTest, NonFiniteCellsEndWithCode22) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::string> files = {
      "ncols 3\nnrows 2\nx 0\ny 0\ncs 100\nnd -9999\n1 2 3\n4 nan 6\n",
      "ncols 3\nnrows 2\nx 0\ny 0\ncs 100\nnd -9999\n1 inf 3\n4 5 6\n",
      BinaryFile<double>(kHeader, {1, 2, 3, 4, nan, 6}),
      BinaryFile<float>(kHeader, {1, 2, inf, 4, 5, 6}),
  };
  for (const std::string& bytes : files) {
    const std::string name = Write(bytes);
    EXPECT_EQ(Read(name), 22) << Console();
  }
  // Read empties the console each time, so this sees the message for the last file only: its
  // infinity is the third value of the first row.
  EXPECT_EQ(Console(),
            "error reading double grid " + dir_.File("zones.grd") + " (not a finite number in row 1, col 3)\n");
}

// Sizes no grid can have, or more cells than the file can hold, are refused
// before anything is allocated: with every allocation failing, the read
// still ends with the reader's code, not the allocator's.
TEST_F(ZoneGridFileTest, ImpossibleSizesAreRefusedWithoutAllocating) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Changes the two sizes only; the nodata slot stays at -9999, so the file is still recognised as
  // binary and the sizes are what gets refused.
  auto header = [](double ncols, double nrows) {
    std::vector<double> h = kHeader;
    h[0] = ncols;
    h[1] = nrows;
    return h;
  };
  // The products differ in scale: 40000 x 40000 is 1.6e9 cells, which a 32-bit int still holds,
  // while 100000 x 100000 is 1e10 and overflows it.
  struct Case {
    std::string bytes;
    std::string message;  // after the file name
  } cases[] = {
      {BinaryFile<double>(header(1e6, 1e6), kCells),
       ": its header declares 1000000 columns and 1000000 rows, more values than the file holds"},
      {BinaryFile<float>(header(4e4, 4e4), kCells),
       ": its header declares 40000 columns and 40000 rows, more values than the file holds"},
      {"ncols 100000\nnrows 100000\nx 0\ny 0\ncs 100\nnd -9999\n1 2 3\n",
       ": its header declares 100000 columns and 100000 rows, more values than the file holds"},
      {BinaryFile<double>(header(-3, 2), kCells), " (ncols -3, nrows 2)"},
      {BinaryFile<double>(header(3, 0.5), kCells), " (ncols 3, nrows 0.5)"},
      {BinaryFile<double>(header(1e300, 2), kCells), " (ncols 1e+300, nrows 2)"},
      {BinaryFile<double>(header(nan, 2), kCells), " (ncols nan, nrows 2)"},
      {"ncols 0\nnrows 2\nx 0\ny 0\ncs 100\nnd -9999\n", " (ncols 0, nrows 2)"},
  };
  for (const Case& c : cases) {
    const std::string name = Write(c.bytes);
    // Armed after the file is written, as building and writing it may allocate, and released at
    // the end of each turn before the next Write.
    test::ScopedAllocationFailure noAllocation(0);
    EXPECT_EQ(Read(name), 22) << c.message;
    EXPECT_NE(Console().find(name + c.message + "\n"), std::string::npos) << Console();
  }
}

TEST_F(ZoneGridFileTest, ACellSizeThatIsNotPositiveIsRefused) {
  for (const char* cellsize : {"0", "-100"}) {
    const std::string name =
        Write(std::string("ncols 3\nnrows 2\nx 0\ny 0\ncs ") + cellsize + "\nnd -9999\n1 2 3\n4 5 6\n");
    EXPECT_EQ(Read(name), 22) << cellsize;
    EXPECT_EQ(Console(), "invalid georeference in the header of " + name +
                             " (corners and nodata value must be finite numbers, the cell size a positive one)\n");
  }
}

// Outside the time loop Ctrl-C ends the run: after the read SIGINT has the
// action of the initialisation, whatever it had before.
TEST_F(ZoneGridFileTest, SigintHasTheInitialisationActionAfterTheRead) {
  struct sigaction ignore {};
  // An action the reader would not set itself: if it merely restored what it found, SIG_IGN would
  // show up in the last check.
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGINT, &ignore, &previous), 0);
  // The code is kept and checked later, so that no assertion can leave the test before SIGINT is
  // restored.
  const int code = Read(Write(BinaryFile<double>(kHeader, kCells)));
  struct sigaction after {};
  // One call puts back the action from before the test and fetches the one the read left, so later
  // tests in this process are not affected.
  sigaction(SIGINT, &previous, &after);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(after.sa_handler, &OnCtrlCDuringInit);
}

}  // namespace
}  // namespace tavrin
