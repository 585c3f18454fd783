/*
 * Checks the reader of dated grid lists: each test writes a small list into a temporary directory,
 * seeks a start date in it and compares the records, error codes and console text that follow.
 * Seeking has to come first; it makes the start record current and leaves the file closed, and the
 * first step to the next record opens it again by name. Stepping then continues until the last
 * line, an end record or the given end date closes the list. A second fixture goes one stage
 * further and reads the grids named by the records into a matrix.
 */
#include "meteo/grid_list.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/grid_registry.h"
#include "framework/grid_test_object.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;

// Lines 1 to 5 of a list with one numeric column (cell size, x, y).
constexpr char kHeader[] =
    "grids of temperature\n"
    "YY MM DD HH 100\n"
    "YY MM DD HH 3456789.5\n"
    "YY MM DD HH 5262820.25\n"
    "YY MM DD HH grid\n";

// Takes the parts in the order of the list columns; ModelDate itself is filled from the hour up to
// the year, so a bare initializer would be easy to write the wrong way round.
ModelDate Date(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  return ModelDate{hour, day, month, year};
}

// Later than the dates in these lists, so with this end key it is the list's own content that ends
// the data.
constexpr std::int64_t kFarEnd = DateKey(2100, 1, 1, 0);

// Holds the date as its key, so that a whole run through a list can be compared as one vector.
struct Step {
  std::int64_t key;
  std::string grid;
  bool operator==(const Step&) const = default;
};

// The test framework uses this to print a step as key and name when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Step& step) { return out << step.key << ' ' << step.grid; }

class GridListTest : public ::testing::Test {
 protected:
  std::string Console() const { return console_.str(); }

  // After this call the start record is current, so a test can ask for its name and date without
  // stepping. The literal 1 is the single numeric column of kHeader; additionalColumns counts the
  // columns between the hour and the grid name.
  void Open(const std::string& records, const ModelDate& start, int additionalColumns = 0) {
    name_ = dir_.Write("grids.lst", kHeader + records);
    list_.SeekGridListStartDate(name_, additionalColumns, 1, start);
  }

  // The records the list hands out until the end of the data.
  std::vector<Step> StepsToTheEnd(std::int64_t endKey = kFarEnd) {
    // After a seek the start record is not among these steps, because stepping moves on before it
    // is stored; after a rewind it is the first of them.
    std::vector<Step> steps;
    // The limit of 100 calls lets a list that never reports its end fail the comparison instead of
    // hanging the test.
    for (int guard = 0; guard < 100; ++guard) {
      list_.NextGridName(endKey, endOfData_);
      // At the end the list still gives the name of its last record, so storing before this check
      // would add that record twice. The flag stays set afterwards; a test that runs through the
      // list again resets it.
      if (endOfData_ != 0) break;
      steps.push_back({DateKey(list_.Date()), list_.GridName()});
    }
    return steps;
  }

  // The order of these members matters: the log writes into dir_ and console_, and the list
  // reports to the log, so each must be constructed before, and destroyed after, what uses it.
  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  GridList list_{&log_, "temperature"};
  std::string name_;
  short endOfData_ = 0;
};

TEST_F(GridListTest, StartRecordIsCurrentAndTheRecordsFollowStepByStep) {
  Open(
      "1999 12 31 23 grid_a.asc\n2000 1 1 0 grid_b.asc rest of the line\n2000 1 1 1 grid_c.asc\n"
      "00 1 1 2 grid_d.asc\n",
      Date(2000, 1, 1, 0));
  EXPECT_EQ(list_.GridName(), "grid_b.asc");
  EXPECT_EQ(DateKey(list_.Date()), DateKey(2000, 1, 1, 0));
  // The seek has closed the file again; the call of NextGridName below opens it and goes on behind
  // the start record.
  EXPECT_FALSE(list_.IsOpen());
  // The found record starts a month of data: its dot ends the search entry.
  EXPECT_NE(Console().find("looking for starting date 1.1.2000 for temperature in " + name_ + "\n.\n"),
            std::string::npos)
      << Console();

  list_.NextGridName(kFarEnd, endOfData_);
  EXPECT_TRUE(list_.IsOpen());
  EXPECT_EQ(list_.GridName(), "grid_c.asc");
  EXPECT_EQ(DateKey(list_.Date()), DateKey(2000, 1, 1, 1));
  // The year 00 counts as 1900, so this record is dated long before the one in front of it and is
  // handed out all the same.
  EXPECT_EQ(StepsToTheEnd(), (std::vector<Step>{{DateKey(1900, 1, 1, 2), "grid_d.asc"}}));
  EXPECT_FALSE(list_.IsOpen());
}

TEST_F(GridListTest, ExtraColumnsAreSkippedAndTwoDigitYearsAreNineteenHundreds) {
  Open("98 5 1 0 x1 grid_a.asc\n98 5 1 1 x2 grid_b.asc\n", Date(1998, 5, 1, 0), 1);
  EXPECT_EQ(list_.GridName(), "grid_a.asc");
  EXPECT_EQ(StepsToTheEnd(), (std::vector<Step>{{DateKey(1998, 5, 1, 1), "grid_b.asc"}}));
}

TEST_F(GridListTest, LongLinesAndNamesAreReadWhole) {
  const std::string longName = "grids/" + std::string(3000, 'g') + ".asc";
  // The second record has a name of 3010 characters and 6000 more behind it; the third one shows
  // that reading resumes at the right line.
  Open("2000 1 1 0 first.asc\n2000 1 1 1 " + longName + " " + std::string(6000, 'x') + "\n2000 1 1 2 last.asc\n",
       Date(2000, 1, 1, 0));
  EXPECT_EQ(StepsToTheEnd(),
            (std::vector<Step>{{DateKey(2000, 1, 1, 1), longName}, {DateKey(2000, 1, 1, 2), "last.asc"}}));
}

TEST_F(GridListTest, LastLineOrEndRecordEndsTheDataCleanly) {
  // Each tail follows three complete records and must lead to the same two steps and the same
  // quiet end.
  struct Case {
    std::string name;
    std::string tail;
  };
  // The incomplete last line counts as the end of the data here, whereas an incomplete line with a
  // record behind it is an error. The record after 0 0 0 0 must not be reached.
  const Case cases[] = {{"last line with newline", ""},
                        {"blank lines after the last line", "\n \t\n\r\n"},
                        {"end record", "0 0 0 0\n2000 1 1 3 later.asc\n"},
                        {"end record with a grid name", "0 0 0 0 -9999\n"},
                        {"truncated last line", "2000 1 1"}};
  for (const Case& c : cases) {
    GridList list(&log_, "temperature");
    const std::string name = dir_.Write(
        "tail.lst", std::string(kHeader) + "2000 1 1 0 a.asc\n2000 1 1 1 b.asc\n" + "2000 1 1 2 c.asc\n" + c.tail);
    list.SeekGridListStartDate(name, 0, 1, Date(2000, 1, 1, 0));
    short end = 0;
    std::vector<Step> steps;
    // Two calls give the records b and c and the third one sets end; the bound of 5 only stops a
    // list that misses its end.
    for (int k = 0; k < 5 && end == 0; ++k) {
      EXPECT_EQ(ErrorCodeOf([&] { list.NextGridName(kFarEnd, end); }), 0) << c.name;
      if (end == 0) steps.push_back({DateKey(list.Date()), list.GridName()});
    }
    EXPECT_EQ(steps, (std::vector<Step>{{DateKey(2000, 1, 1, 1), "b.asc"}, {DateKey(2000, 1, 1, 2), "c.asc"}}))
        << c.name;
    EXPECT_EQ(end, 1) << c.name;
    // Reaching the end leaves the last record current.
    EXPECT_EQ(list.GridName(), "c.asc") << c.name;
    EXPECT_FALSE(list.IsOpen()) << c.name;
  }
}

TEST_F(GridListTest, LastLineWithoutNewlineIsARecord) {
  // Only the newline is lacking, the record is complete, so it counts, unlike the truncated line
  // of the test before.
  Open("2000 1 1 0 a.asc\n2000 1 1 1 b.asc", Date(2000, 1, 1, 0));
  EXPECT_EQ(StepsToTheEnd(), (std::vector<Step>{{DateKey(2000, 1, 1, 1), "b.asc"}}));
}

TEST_F(GridListTest, UnreadableRecordInsideTheListEndsWithCode19) {
  struct Case {
    std::string line;
    int additionalColumns;
  };
  // In the last case the one additional column takes up the word "extra", which leaves no grid
  // name.
  const Case cases[] = {{"2000 1 1 x b.asc", 0}, {"2000 1 1 1", 0}, {"2000 1 1 1 extra", 1}};
  for (const Case& c : cases) {
    GridList list(&log_, "temperature");
    // The start record suits both column settings: with no additional column its name is x and
    // a.asc is the rest of the line, with one the x is skipped and a.asc is the name.
    const std::string name =
        dir_.Write("bad.lst", std::string(kHeader) + "2000 1 1 0 x a.asc\n" + c.line + "\n2000 1 1 2 x c.asc\n");
    list.SeekGridListStartDate(name, c.additionalColumns, 1, Date(2000, 1, 1, 0));
    // Drops the text of the seek, since the message below is compared as a whole.
    console_.str("");
    short end = 0;
    EXPECT_EQ(ErrorCodeOf([&] { list.NextGridName(kFarEnd, end); }), 19) << c.line;
    EXPECT_EQ(Console(), "error reading grid list " + name + ": the line \"" + c.line +
                             "\" does not hold year, month, day, hour and a grid name\n");
  }
}

// A link to /dev/zero is refused as a list that cannot be opened, and a
// line longer than 16 MiB ends with the record code, instead of a read
// without bound.
TEST_F(GridListTest, ADeviceOrAnEndlessLineIsRefused) {
  const std::string link = dir_.File("zero.lst");
  std::filesystem::create_symlink("/dev/zero", link);
  EXPECT_EQ(ErrorCodeOf([&] { list_.SeekGridListStartDate(link, 0, 1, Date(2000, 1, 1, 0)); }), 49);
  EXPECT_NE(Console().find("\nerror opening file " + link + "\n"), std::string::npos) << Console();

  // 17 MiB are 17825792 bytes, above the bound of 16777216. The first body has the long line among
  // the records, the second one within the header lines, so both ways of reading are covered.
  for (const std::string& body : {std::string(kHeader) + std::string(17u << 20, 'x') + "\n",
                                  std::string("grids\n") + std::string(17u << 20, ' ') + "\n"}) {
    const std::string name = dir_.Write("long.lst", body);
    console_.str("");
    GridList list(&log_, "temperature");
    EXPECT_EQ(ErrorCodeOf([&] { list.SeekGridListStartDate(name, 0, 1, Date(2000, 1, 1, 0)); }), 19);
    // A failure prints only the first 300 characters, so the long line cannot flood the report.
    EXPECT_NE(Console().find(name + ": a line longer than 16777216 bytes (16 MiB)"), std::string::npos)
        << Console().substr(0, 300);
  }
}

TEST_F(GridListTest, MissingStartDateEndsWithCode51AndProgressDotsInTheSameEntry) {
  // The three records lie in two months, January and February, which gives the two dots expected
  // below.
  name_ = dir_.Write("grids.lst", std::string(kHeader) + "2000 1 1 0 a.asc\n2000 2 1 0 b.asc\n2000 2 2 0 c.asc\n");
  EXPECT_EQ(ErrorCodeOf([&] { list_.SeekGridListStartDate(name_, 0, 1, Date(2001, 3, 4, 5)); }), 51);
  EXPECT_NE(Console().find("in " + name_ + "\n..\nfile " + name_ + " dosnt contain date 4.3.2001, hour 5(feof)!\n"),
            std::string::npos)
      << Console();
}

TEST_F(GridListTest, StartDateBehindTheEndRecordIsNotInTheData) {
  // The wanted date does exist in the file, but behind the end record, where the search no longer
  // looks.
  name_ = dir_.Write("grids.lst", std::string(kHeader) + "2000 1 1 0 a.asc\n0 0 0 0\n2000 1 1 1 b.asc\n");
  EXPECT_EQ(ErrorCodeOf([&] { list_.SeekGridListStartDate(name_, 0, 1, Date(2000, 1, 1, 1)); }), 51);
}

TEST_F(GridListTest, EndDateEndsTheDataAfterItsRecord) {
  Open("2000 1 1 0 a.asc\n2000 1 1 1 b.asc\n2000 1 1 2 c.asc\n", Date(2000, 1, 1, 0));
  // The end date is inclusive: the record of hour 1 is still handed out, and the call after it
  // sets the flag and closes the file although hour 2 follows.
  EXPECT_EQ(StepsToTheEnd(DateKey(2000, 1, 1, 1)), (std::vector<Step>{{DateKey(2000, 1, 1, 1), "b.asc"}}));
  EXPECT_EQ(endOfData_, 1);
  EXPECT_FALSE(list_.IsOpen());
}

TEST_F(GridListTest, RewindAfterTheEndReadsFromTheStartRecordAgain) {
  Open("2000 1 1 0 a.asc\n2000 1 1 1 b.asc\n", Date(2000, 1, 1, 0));
  ASSERT_EQ(StepsToTheEnd().size(), 1U);
  // The second pass shows that a list which was rewound once and read to its end can be rewound
  // again.
  for (int repetition = 0; repetition < 2; ++repetition) {
    endOfData_ = 0;
    list_.Rewind(Date(2000, 1, 1, 0));
    // The date is back at the start before any further step is made.
    EXPECT_EQ(DateKey(list_.Date()), DateKey(2000, 1, 1, 0));
    EXPECT_EQ(StepsToTheEnd(),
              (std::vector<Step>{{DateKey(2000, 1, 1, 0), "a.asc"}, {DateKey(2000, 1, 1, 1), "b.asc"}}))
        << repetition;
  }
}

TEST_F(GridListTest, RewindInTheMiddleClosesTheList) {
  Open("2000 1 1 0 a.asc\n2000 1 1 1 b.asc\n2000 1 1 2 c.asc\n", Date(2000, 1, 1, 0));
  list_.NextGridName(kFarEnd, endOfData_);
  ASSERT_TRUE(list_.IsOpen());
  list_.Rewind(Date(2000, 1, 1, 0));
  EXPECT_FALSE(list_.IsOpen());
  // The first step after a rewind gives the start record itself, not the one behind it.
  list_.NextGridName(kFarEnd, endOfData_);
  EXPECT_EQ(list_.GridName(), "a.asc");
}

TEST_F(GridListTest, RepeatMarkerTakesTheLastNamedGrid) {
  // The start record names a grid, so the marker of hour 1 has one to fall back on; the marker of
  // hour 3 must take grid_0300, not the first name.
  Open("2000 1 1 0 grid_0100.asc\n2000 1 1 1 -9999\n2000 1 1 2 grid_0300.asc\n2000 1 1 3 -9999\n", Date(2000, 1, 1, 0));
  std::vector<std::string> files{list_.GridFileOfStep()};
  for (int k = 0; k < 3; ++k) {
    list_.NextGridName(kFarEnd, endOfData_);
    files.push_back(list_.GridFileOfStep());
  }
  EXPECT_EQ(files, (std::vector<std::string>{"grid_0100.asc", "grid_0100.asc", "grid_0300.asc", "grid_0300.asc"}));
  // GridName keeps the marker as it was read; only GridFileOfStep replaces it by a file.
  EXPECT_EQ(list_.GridName(), "-9999");
}

TEST_F(GridListTest, RepeatMarkerWithoutEarlierGridEndsWithCode1050) {
  // Seeking accepts a marker as the start record; the error comes when the file of the step is
  // asked for.
  Open("2000 1 1 0 -9999\n", Date(2000, 1, 1, 0));
  console_.str("");
  EXPECT_EQ(ErrorCodeOf([&] { list_.GridFileOfStep(); }), 1050);
  EXPECT_EQ(Console(),
            "interpolation method 9 (read from grid) no valid grid name was found (-9999 as input) and no last valid "
            "grid name present (i.e., simulation starts, when input list file contains -9999 only)\n");
}

TEST_F(GridListTest, ListWithoutNumericColumnHasNoGeoreference) {
  name_ = dir_.Write("grids.lst", std::string(kHeader) + "2000 1 1 0 a.asc\n");
  // The third argument is 0 here, where the other tests pass 1.
  EXPECT_EQ(ErrorCodeOf([&] { list_.SeekGridListStartDate(name_, 0, 0, Date(2000, 1, 1, 0)); }), 49);
}

TEST_F(GridListTest, ListThatCannotBeOpened) {
  const std::string name = dir_.File("absent.lst");
  EXPECT_EQ(ErrorCodeOf([&] { list_.SeekGridListStartDate(name, 0, 1, Date(2000, 1, 1, 0)); }), 49);
  EXPECT_NE(Console().find("\nerror opening file " + name + "\n"), std::string::npos);

  Open("2000 1 1 0 a.asc\n2000 1 1 1 b.asc\n", Date(2000, 1, 1, 0));
  // The seek closed the file, so removing it now makes the reopening in the first step fail.
  std::filesystem::remove(name_);
  console_.str("");
  EXPECT_EQ(ErrorCodeOf([&] { list_.NextGridName(kFarEnd, endOfData_); }), 49);
  EXPECT_EQ(Console(), "\nerror opening file " + name_ + "\n");
}

class ListedGridTest : public test::GridObjectTest {
 protected:
  // Each of the three rows runs from value to value + 3. The corner and the cell size repeat those
  // of kHeader, so grid and list describe the same area.
  static std::string AsciiGrid(double value) {
    std::ostringstream text;
    text << "ncols 4\nnrows 3\nxllcorner 3456789.5\nyllcorner 5262820.25\ncellsize 100\nnodata_value -9999\n";
    for (int i = 0; i < 3; ++i) text << value << ' ' << value + 1 << ' ' << value + 2 << ' ' << value + 3 << '\n';
    return text.str();
  }
};

// Only its address is used, to recognize the handler after the grids have been read.
extern "C" void CountingHandler(int) {}

TEST_F(ListedGridTest, ListedGridsAreReadIntoTheResultAndCtrlCStaysArmed) {
  dir_.Write("g1.asc", AsciiGrid(10.0));
  dir_.Write("g2.asc", AsciiGrid(20.0));
  const std::string name =
      dir_.Write("grids.lst", std::string(kHeader) + "2000 1 1 0 g1.asc\n2000 1 1 1 -9999\n2000 1 1 2 g2.asc\n");
  GridList list(&log_, "temperature");
  list.SeekGridListStartDate(name, 0, 1, Date(2000, 1, 1, 0));
  // Rows and columns count from 1, so [3][4] below is the last cell.
  Matrix result = object_.matrix(1, geometry_.nrows, 1, geometry_.ncols);

  struct sigaction armed {};
  armed.sa_handler = CountingHandler;
  sigemptyset(&armed.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGINT, &armed, &previous), 0);

  std::vector<double> firstCells;
  short end = 0;
  for (int step = 0; step < 3; ++step) {
    // The grid is read for the current record before the list steps on, so the marker in the
    // second pass gives the 10.0 of g1.asc once more.
    ReadListedGrid(object_, list, result);
    firstCells.push_back(result[1][1]);
    EXPECT_EQ(result[3][4], result[1][1] + 3) << step;
    list.NextGridName(kFarEnd, end);
  }
  struct sigaction after {};
  // One call fetches the handler now in force and puts back the one from before the test, so the
  // process is restored before the comparison can fail.
  sigaction(SIGINT, &previous, &after);
  EXPECT_EQ(after.sa_handler, CountingHandler);
  EXPECT_EQ(firstCells, (std::vector<double>{10.0, 10.0, 20.0}));
}

}  // namespace
}  // namespace tavrin
