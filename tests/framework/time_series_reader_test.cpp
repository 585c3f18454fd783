/*
 * Tests the reader of dated tables, which skips header lines, takes the number of value columns
 * from the first data row and then reads rows in fills as large as a byte budget allows. NextRow
 * steps through the buffer and refills it when it leaves the last row; State tells whether more
 * rows may follow, the last fill is in, a row was unreadable or the data has ended. The tests
 * write small tables, walk through them and compare the rows seen. The last two use station files
 * of the shared data set and are skipped without them.
 */
#include "framework/time_series_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::TempDir;

// One row as the caller sees it: the four date fields, then the values.
using Row = std::vector<double>;

// Puts date and values into one vector, so that a whole row compares in one step. Off a row the
// date fields are expected as 0 and the values as -9999.
Row CurrentRow(const TimeSeriesReader& reader) {
  int year = 0, month = 0, day = 0, hour = 0;
  reader.GetDate(year, month, day, hour);
  Row row{double(year), double(month), double(day), double(hour)};
  for (int column = 0; column < reader.ColumnCount(); ++column) row.push_back(reader.GetValue(column));
  return row;
}

// The cursor may also stand at -1 or one past the last row, and the buffer may be empty; none of
// these is a row.
bool OnRow(const TimeSeriesReader& reader) {
  return reader.CurrentRow() >= 0 && reader.CurrentRow() < reader.RowsInBuffer();
}

struct Walk {
  std::vector<Row> rows;            // every row visited, in order
  std::vector<std::int64_t> fills;  // rows delivered by each fill
  bool readError = false;           // state 5 was seen on the way
};

// Steps through the table the way its users do, until the end of the data.
Walk WalkToEnd(TimeSeriesReader& reader) {
  Walk walk;
  // Opening the table made the first fill, so it is noted before any step is taken.
  walk.fills.push_back(reader.RowsInBuffer());
  // The step limit turns a reader that never ends into a failed check instead of a hanging test.
  for (int step = 0; step < 100000 && reader.State() != TimeSeriesState::kEndOfData; ++step) {
    // A read error does not end the walk: rows read before the bad one are still in the buffer and
    // are visited first, and the end of data follows at the next refill.
    if (reader.State() == TimeSeriesState::kReadError) walk.readError = true;
    if (OnRow(reader)) walk.rows.push_back(CurrentRow(reader));
    // This has to be worked out before NextRow moves the cursor. With 3 rows in the buffer it
    // holds from row 2 on; with none it holds already at -1.
    const bool refills = reader.CurrentRow() >= reader.RowsInBuffer() - 1;
    reader.NextRow();
    // A refill that meets the end of the data delivers no rows and is not counted as a fill.
    if (refills && reader.State() != TimeSeriesState::kEndOfData) walk.fills.push_back(reader.RowsInBuffer());
  }
  EXPECT_EQ(reader.State(), TimeSeriesState::kEndOfData) << "the walk did not end";
  return walk;
}

TEST(TimeSeriesReader, OpenCountsHeaderLinesAndValueColumns) {
  TempDir dir;
  const std::string file = dir.Write("q.txt", "observed discharge\nyear month day hour q1 q2\n1990 1 1 0 5.0 6.0\n");
  TimeSeriesReader reader;
  // On success Open returns the number of header lines, here 2. The budget is far larger than the
  // one row, so the first fill is also the last.
  EXPECT_EQ(reader.Open(file, 0, 1000000), 2);
  EXPECT_EQ(reader.State(), TimeSeriesState::kLastBuffer);
  EXPECT_EQ(reader.FileName(), file);
  EXPECT_EQ(reader.ColumnCount(), 2);
  EXPECT_EQ(reader.CurrentRow(), 0);
  EXPECT_EQ(CurrentRow(reader), (Row{1990, 1, 1, 0, 5.0, 6.0}));
  // Columns run from 0 to ColumnCount() - 1; an index outside them gives the nodata value and no
  // error.
  EXPECT_EQ(reader.GetValue(2), -9999.0);
  EXPECT_EQ(reader.GetValue(-1), -9999.0);
  EXPECT_EQ(reader.Open(file, 0, 1000000), 0) << "a second Open changes nothing";
  EXPECT_EQ(reader.GetValue(1), 6.0);
}

TEST(TimeSeriesReader, ConstructorOpensTheTable) {
  TempDir dir;
  const TimeSeriesReader reader(dir.Write("q.txt", "h\n2001 12 31 23 -1.5\n"), 0, 100);
  // A constructor returns no code, so State is how a caller learns whether the table was opened.
  EXPECT_EQ(reader.State(), TimeSeriesState::kLastBuffer);
  EXPECT_EQ(CurrentRow(reader), (Row{2001, 12, 31, 23, -1.5}));
}

// Row n has the hour n and the first value n.5, so a test can tell from either which row it stands
// on.
std::string SevenRows() {
  std::string text = "header\n";
  for (int hour = 1; hour <= 7; ++hour)
    text += "2000 5 1 " + std::to_string(hour) + " " + std::to_string(hour) + ".5 0\n";
  return text;
}

// A budget of 100 bytes holds 100 / (8 * 2 + 16) = 3 rows of two values.
TEST(TimeSeriesReader, ReadsSevenRowsInFillsOfThreeThreeAndOne) {
  TempDir dir;
  TimeSeriesReader reader(dir.Write("q.txt", SevenRows()), 0, 100);
  EXPECT_EQ(reader.BufferCapacity(), 3);
  ASSERT_EQ(reader.State(), TimeSeriesState::kReading);
  // The cursor already stands on the first row after opening, so six calls of NextRow reach the
  // seventh.
  std::vector<int> hours{int(CurrentRow(reader)[3])};
  for (int call = 1; call <= 6; ++call) {
    reader.NextRow();
    ASSERT_NE(reader.State(), TimeSeriesState::kEndOfData) << "call " << call;
    hours.push_back(int(CurrentRow(reader)[3]));
    EXPECT_EQ(reader.GetValue(0), hours.back() + 0.5);
    // The third call leaves the first fill and loads hours 4 to 6. That fill is full, so more rows
    // may follow.
    if (call == 3) {
      EXPECT_EQ(reader.State(), TimeSeriesState::kReading);
    }
  }
  EXPECT_EQ(hours, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(reader.State(), TimeSeriesState::kLastBuffer);
  // Only one of three places was filled, which is how the reader knows that this fill is the last.
  EXPECT_EQ(reader.RowsInBuffer(), 1);
  reader.NextRow();
  EXPECT_EQ(reader.State(), TimeSeriesState::kEndOfData);
  EXPECT_EQ(CurrentRow(reader)[3], 7) << "the cursor stays on the last row";
  reader.NextRow();
  EXPECT_EQ(reader.State(), TimeSeriesState::kEndOfData);
}

TEST(TimeSeriesReader, ABufferFilledByTheLastRowEndsAtTheNextRefill) {
  TempDir dir;
  // The three rows take exactly the three places, so the reader has not met the end of the file
  // yet. It learns of it at the next refill, which finds nothing.
  TimeSeriesReader reader(dir.Write("q.txt", "1 1 1 1 1 1\n1 1 1 2 2 2\n1 1 1 3 3 3\n"), 0, 100);
  reader.NextRow();
  reader.NextRow();
  EXPECT_EQ(reader.State(), TimeSeriesState::kReading) << "the buffer was full";
  EXPECT_EQ(reader.GetValue(1), 3);
  reader.NextRow();
  EXPECT_EQ(reader.State(), TimeSeriesState::kEndOfData);
}

// Every form of table, each walked to its end through a buffer of 3 rows
// of two values (or of whatever the row width leaves).
struct TableCase {
  const char* name;
  std::string text;
  // The rows expected on the walk; where the table has an unreadable place, those completed before
  // it.
  std::vector<Row> rows;
  bool readError;
};

TEST(TimeSeriesReader, WalksEveryFormOfTableToItsEnd) {
  const std::vector<Row> three{{1990, 1, 1, 0, 1, 2}, {1990, 1, 1, 1, 3, 4}, {1990, 1, 1, 2, 5, 6}};
  const std::vector<Row> four{
      {1990, 1, 1, 0, 1, 2}, {1990, 1, 1, 1, 3, 4}, {1990, 1, 1, 2, 5, 6}, {1990, 1, 1, 3, 7, 8}};
  // There is no newline after the last 8, so each case can add the ending it is about.
  const std::string body = "1990 1 1 0 1 2\n1990 1 1 1 3 4\n1990 1 1 2 5 6\n1990 1 1 3 7 8";
  // Rows are read as a stream of numbers, and line ends count as blanks. A row one value short
  // therefore takes the 1990 of the next line as its second value, and the five numbers left over,
  // 1 1 2 5 6, are too few for a row of six: a read error. With 3 rows per fill, the fourth row of
  // body lies in the second fill, so a bad fifth row tests an error behind a good row of the same
  // fill.
  const TableCase cases[] = {
      {"final newline", body + "\n", four, false},
      {"no final newline", body, four, false},
      {"CRLF rows", "h\r\n1990 1 1 0 1 2\r\n1990 1 1 1 3 4\r\n1990 1 1 2 5 6\r\n1990 1 1 3 7 8\r\n", four, false},
      {"CRLF rows, no final newline", "h\r\n1990 1 1 0 1 2\r\n1990 1 1 1 3 4\r\n1990 1 1 2 5 6\r\n1990 1 1 3 7 8", four,
       false},
      {"trailing blank lines", body + "\n\n\n\n\n\n\n\n\n\n\n\n\n", four, false},
      {"trailing blanks, tabs and CRLF lines", body + "   \t  \r\n   \r\n\t\t\t\t\r\n\r\n", four, false},
      {"blank lines between rows", "1990 1 1 0 1 2\n\n\n\n\n\n\n\n\n\n\n\n1990 1 1 1 3 4\n1990 1 1 2 5 6\n", three,
       false},
      {"rows as a stream, not lines", "1990 1 1 0 1 2\n1990 1\n1 1 3 4 1990 1 1 2\t5\r\n6\n", three, false},
      {"leading plus and exponents", "1990 1 1 0 +1 2e0\n1990 +1 1 1 0.3e1 4.\n1990 1 1 2 5 .6e1\n", three, false},
      {"row one value short shifts the rest",
       "1990 1 1 0 1 2\n1990 1 1 1 3\n1990 1 1 2 5 6\n",
       {{1990, 1, 1, 0, 1, 2}, {1990, 1, 1, 1, 3, 1990}},
       true},
      {"NA marker", "1990 1 1 0 1 2\n1990 1 1 1 3 NA\n1990 1 1 2 5 6\n", {three[0]}, true},
      {"NA in the second fill", body + "\n1990 1 1 4 NA 2\n", four, true},
      {"error first in the second fill", "1990 1 1 0 1 2\n1990 1 1 1 3 4\n1990 1 1 2 5 6\nx\n", three, true},
      {"number glued to text", "1990 1 1 0 1 2\n1990 1 1 1 3 4;\n", {three[0]}, true},
      {"two numbers glued by a sign", "1990 1 1 0 1 2\n1990 1 1 1 3-4\n", {three[0]}, true},
      {"fractional hour", "1990 1 1 0 1 2\n1990 1 1 1.5 3 4\n", {three[0]}, true},
      {"year beyond an int", "1990 1 1 0 1 2\n99999999999 1 1 1 3 4\n", {three[0]}, true},
      {"value beyond a double", "1990 1 1 0 1 2\n1990 1 1 1 3 1e999\n", {three[0]}, true},
      {"short tail of text", body + "\nx", four, true},
      {"last row cut short", body + "\n1990 1 1 4 9", four, true},
  };
  for (const TableCase& c : cases) {
    TempDir dir;
    TimeSeriesReader reader(dir.Write("t.txt", c.text), 0, 100);
    // Each case has two values on its first data row, so the column count is 2 whatever follows.
    EXPECT_EQ(reader.ColumnCount(), 2) << c.name;
    const Walk walk = WalkToEnd(reader);
    EXPECT_EQ(walk.rows, c.rows) << c.name;
    EXPECT_EQ(walk.readError, c.readError) << c.name;
  }
}

TEST(TimeSeriesReader, AFailedRefillShowsNoRowOfTheEarlierFill) {
  TempDir dir;
  // The first three rows fill the buffer and the bad one is the first of the next fill, so that
  // the refill delivers no row at all.
  TimeSeriesReader reader(dir.Write("t.txt", "1 1 1 0 1 2\n1 1 1 1 3 4\n1 1 1 2 5 6\n1 1 1 3 NA 8\n"), 0, 100);
  reader.NextRow();
  reader.NextRow();
  reader.NextRow();
  EXPECT_EQ(reader.State(), TimeSeriesState::kReadError);
  EXPECT_EQ(reader.RowsInBuffer(), 0);
  EXPECT_EQ(CurrentRow(reader), (Row{0, 0, 0, 0, -9999, -9999})) << "off a row, nothing stale";
  // Row 1 existed in the earlier fill. The empty buffer has to refuse it, or the old values would
  // come back.
  reader.SetRow(1);
  EXPECT_EQ(reader.CurrentRow(), -1) << "there is no row 1 any more";
  reader.NextRow();
  EXPECT_EQ(reader.State(), TimeSeriesState::kEndOfData);
}

TEST(TimeSeriesReader, ReportsTablesThatCannotBeOpenedOrHaveNoData) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  // A missing file fails to open; the other tables open but yield no data row. Lines starting with
  // a blank or a sign count as header lines, so a table made only of them has no data.
  const struct {
    const char* name;
    std::string file;
    TimeSeriesState state;
  } cases[] = {
      {"missing file", dir.File("absent.txt"), TimeSeriesState::kOpenFailed},
      {"empty file", dir.Write("empty.txt", ""), TimeSeriesState::kReadError},
      {"header only", dir.Write("header.txt", "station\nyear month day hour q\n"), TimeSeriesState::kReadError},
      {"header without newline", dir.Write("cut.txt", "station"), TimeSeriesState::kReadError},
      {"rows that begin with blanks or signs", dir.Write("blank.txt", " 1990 1 1 0 5\n-1990 1 1 0 5\n"),
       TimeSeriesState::kReadError},
      {"a directory", dir.File("folder"), TimeSeriesState::kReadError},
  };
  for (const auto& c : cases) {
    TimeSeriesReader reader;
    // On failure Open returns the number of the state, on success a count of header lines. State
    // is what tells the two apart.
    EXPECT_EQ(reader.Open(c.file, 0, 1000), static_cast<int>(c.state)) << c.name;
    EXPECT_EQ(reader.State(), c.state) << c.name;
    EXPECT_EQ(reader.GetValue(0), -9999.0) << c.name;
    reader.NextRow();
    const TimeSeriesState after =
        c.state == TimeSeriesState::kOpenFailed ? TimeSeriesState::kOpenFailed : TimeSeriesState::kEndOfData;
    EXPECT_EQ(reader.State(), after) << c.name << ": a missing file stays known, an empty table ends";
    EXPECT_EQ(reader.RowsInBuffer(), 0) << c.name;
  }
}

TEST(TimeSeriesReader, ALineBeginningWithABlankIsAHeaderLine) {
  TempDir dir;
  TimeSeriesReader reader;
  // A data row has to start with a digit in its very first place. The line with the leading blank
  // and the empty line are both header lines, which makes 2.
  EXPECT_EQ(reader.Open(dir.Write("t.txt", " 1990 1 1 0 5\n\n1990 1 1 1 6\n"), 0, 1000), 2);
  EXPECT_EQ(CurrentRow(reader), (Row{1990, 1, 1, 1, 6}));
}

TEST(TimeSeriesReader, AFirstDataRowWithoutAReadableDateRaises201) {
  // Each row starts with a digit and is thus taken as the first data row, but its date cannot be
  // read: text for the hour, no hour, slashes, a fractional hour, and 4294967296, which is 2^32
  // and would become 0 if cut to 32 bits. Unlike a bad later row, which only sets the read error
  // state, this ends in an error code.
  const char* rows[] = {"1990 1 1 x 5\n", "1990 1 1\n", "15/04/2013 00:00,735339.0,0.0\n", "1990 1 1 0.5 5\n",
                        "1990 1 1 4294967296 5\n"};
  for (const char* row : rows) {
    TempDir dir;
    const std::string file = dir.Write("t.txt", std::string("header\n") + row);
    TimeSeriesReader reader;
    EXPECT_EQ(ErrorCodeOf([&] { reader.Open(file, 0, 1000); }), error_code::kTableFirstRow) << row;
  }
}

TEST(TimeSeriesReader, ColumnsAreTheNumbersOnTheFirstDataRow) {
  // Counting stops at the line end or at the first text that is no number, so the remark adds no
  // column. A table of dates alone is valid and has 0 value columns.
  const struct {
    const char* text;
    std::int64_t columns;
  } cases[] = {
      {"1990 1 1 0\n1990 1 1 1\n", 0},
      {"1990 1 1 0 1 2 3 # a remark\n", 3},
      {"1990 1 1 0 1\t2\r\n", 2},
      {"1990 1 1 0 1 2 3", 3},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const TimeSeriesReader reader(dir.Write("t.txt", c.text), 0, 1000);
    EXPECT_EQ(reader.ColumnCount(), c.columns) << c.text;
  }
}

TEST(TimeSeriesReader, DateOnlyRowsReadToTheEnd) {
  TempDir dir;
  // Without values a row takes 8 * 0 + 16 = 16 bytes, so 32 bytes hold two and the third row needs
  // a second fill.
  TimeSeriesReader reader(dir.Write("t.txt", "1990 1 1 0\n1 1 1 1\n1 1 1 2"), 0, 32);  // 2 rows per fill
  const Walk walk = WalkToEnd(reader);
  EXPECT_EQ(walk.rows, (std::vector<Row>{{1990, 1, 1, 0}, {1, 1, 1, 1}, {1, 1, 1, 2}}));
  EXPECT_FALSE(walk.readError);
}

// Rows far wider than the budget (and than one block of the file) are read
// whole, one row per fill; none is cut or split.
TEST(TimeSeriesReader, RowsWiderThanTheBufferAreReadWholeOneAtATime) {
  // One row needs 8 * 6000 + 16 = 48016 bytes against a budget of 1000. The capacity must not fall
  // to 0, since the reader could then never move on.
  constexpr int kColumns = 6000;
  std::string text = "wide table\n";
  for (int row = 0; row < 3; ++row) {
    text += "2010 6 1 " + std::to_string(row);
    // Column numbers stay below 100000, so each value occurs once in the table, and a row that is
    // shifted, cut or repeated shows up.
    for (int column = 0; column < kColumns; ++column) text += " " + std::to_string(row * 100000 + column);
    text += "\r\n";
  }
  TempDir dir;
  TimeSeriesReader reader(dir.Write("wide.txt", text), 0, 1000);
  EXPECT_EQ(reader.ColumnCount(), kColumns);
  EXPECT_EQ(reader.BufferCapacity(), 1);
  const Walk walk = WalkToEnd(reader);
  ASSERT_EQ(walk.rows.size(), 3u);
  EXPECT_EQ(walk.fills, (std::vector<std::int64_t>{1, 1, 1}));
  EXPECT_FALSE(walk.readError);
  for (int row = 0; row < 3; ++row) {
    ASSERT_EQ(walk.rows[row].size(), 4u + kColumns);
    EXPECT_EQ(walk.rows[row][3], row);
    for (int column = 0; column < kColumns; ++column) {
      // ASSERT stops at the first wrong value instead of reporting thousands of them.
      ASSERT_EQ(walk.rows[row][4 + column], row * 100000 + column) << row << " " << column;
    }
  }
}

TEST(TimeSeriesReader, ANumberLongerThanABlockIsReadWhole) {
  const std::string longFive = std::string(40000, '0') + "5";
  TempDir dir;
  // The long number stands once in the middle of the first row and once at the very end, where the
  // end of the file and not a blank closes it.
  TimeSeriesReader reader(dir.Write("t.txt", "1990 1 1 0 " + longFive + " 1\n1990 1 1 1 2 " + longFive), 0, 100);
  const Walk walk = WalkToEnd(reader);
  EXPECT_EQ(walk.rows, (std::vector<Row>{{1990, 1, 1, 0, 5, 1}, {1990, 1, 1, 1, 2, 5}}));
  EXPECT_FALSE(walk.readError);
}

TEST(TimeSeriesReader, SetRowAndMoveRowStayWithinTheBuffer) {
  TempDir dir;
  TimeSeriesReader reader(dir.Write("q.txt", SevenRows()), 0, 100);  // 3 rows in the buffer
  reader.SetRow(2);
  EXPECT_EQ(reader.CurrentRow(), 2);
  // With 3 rows in the buffer the cursor may stand from -1, before the first row, to 3, just past
  // the last. 4 and -2 lie outside and leave it where it is.
  reader.SetRow(4);
  EXPECT_EQ(reader.CurrentRow(), 2) << "beyond the rows in the buffer";
  reader.SetRow(-2);
  EXPECT_EQ(reader.CurrentRow(), 2);
  // From row 2, three back is 2 - 3 = -1, the lowest place allowed.
  reader.MoveRow(-3);
  EXPECT_EQ(reader.CurrentRow(), -1);
  reader.NextRow();
  EXPECT_EQ(CurrentRow(reader)[3], 1) << "from -1 onto the first row";
  // Even the extreme offsets are refused like any other move out of range, and the cursor keeps
  // row 0.
  reader.MoveRow(std::numeric_limits<std::int64_t>::max());
  reader.MoveRow(std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(reader.CurrentRow(), 0);
  // Unlike 4 above, 3 is accepted as the place past the last row, from which NextRow goes on into
  // the next fill.
  reader.SetRow(3);
  EXPECT_EQ(reader.GetValue(0), -9999.0) << "one past the last row is no row";
  reader.NextRow();
  EXPECT_EQ(CurrentRow(reader)[3], 4) << "and the next step refills";
}

TEST(TimeSeriesReader, ReloadReadsTheNextRowsOnlyWhileMoreMayFollow) {
  TempDir dir;
  TimeSeriesReader reader(dir.Write("q.txt", SevenRows()), 0, 100);
  // Reload drops what is left in the buffer: the cursor goes from hour 1 straight to hour 4, and
  // hours 2 and 3 are never visited.
  reader.Reload();
  EXPECT_EQ(CurrentRow(reader)[3], 4);
  reader.Reload();
  EXPECT_EQ(CurrentRow(reader)[3], 7);
  EXPECT_EQ(reader.State(), TimeSeriesState::kLastBuffer);
  // In the state of the last buffer nothing more can follow, so this call keeps the buffer and the
  // row.
  reader.Reload();
  EXPECT_EQ(CurrentRow(reader)[3], 7);
}

TEST(TimeSeriesReader, AClosedReaderHasNoFurtherRow) {
  TempDir dir;
  TimeSeriesReader reader(dir.Write("q.txt", SevenRows()), 0, 100);
  // Four rows of the file are still unread at this point; after Close, NextRow must end the data
  // and not try to fetch them.
  reader.Close();
  EXPECT_EQ(reader.GetValue(0), -9999.0);
  reader.NextRow();
  EXPECT_EQ(reader.State(), TimeSeriesState::kEndOfData);
}

// The station files of the shared data set are comma-separated with dates
// written "DD/MM/YYYY hh:mm". Rewritten as a dated table they keep their line
// ends (LF header, CRLF rows), their missing final newline and their "NA"
// markers; the expected rows are parsed here, apart from the reader.
struct StationTable {
  std::string text;
  // Ends for good at the first NA, even if complete rows follow, because the reader does not get
  // past an unreadable value either.
  std::vector<Row> rowsBeforeFirstNa;
};

StationTable RewriteStationFile(const std::string& csv) {
  StationTable table;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  table.text = line + "\n";
  bool sawNa = false;
  bool first = true;
  while (std::getline(lines, line)) {
    // std::getline removes only the LF, so a CRLF row still ends in a CR. It is taken off for
    // parsing and put back when the row is written.
    const bool crlf = !line.empty() && line.back() == '\r';
    if (crlf) line.pop_back();
    // DD/MM/YYYY hh:mm,value,value,...
    Row row{std::stod(line.substr(6, 4)), std::stod(line.substr(3, 2)), std::stod(line.substr(0, 2)),
            std::stod(line.substr(11, 2))};
    // 15/04/2013 00:00 becomes 2013 04 15 00; the minutes are left out, as the table has no field
    // for them.
    std::string tableLine =
        line.substr(6, 4) + " " + line.substr(3, 2) + " " + line.substr(0, 2) + " " + line.substr(11, 2);
    // Date and time take 16 characters and a comma follows, so the values begin at position 17.
    std::istringstream fields(line.substr(17));
    std::string field;
    while (std::getline(fields, field, ',')) {
      tableLine += " " + field;
      // The marker goes into the table text but not into the expected row. The flag is never
      // reset, which keeps this row and the later ones out of the expected list.
      if (field == "NA") {
        sawNa = true;
      } else {
        row.push_back(std::strtod(field.c_str(), nullptr));
      }
    }
    if (!sawNa) table.rowsBeforeFirstNa.push_back(row);
    // The newline goes in front of each row but the first, which follows the header's own. A CR at
    // the end of one row thus joins the next LF to CRLF, and the last row stays without a newline.
    table.text += (first ? "" : "\n") + tableLine + (crlf ? "\r" : "");
    first = false;
  }
  return table;
}

std::string StationFile(int station) {
  // TAVRIN_SHARED_DIR has to be defined by the build as a string. The three fixed zeros suit
  // station numbers of one digit.
  return std::string(TAVRIN_SHARED_DIR) + "/data/upper-ammer/meteo/_meteo000" + std::to_string(station) + ".txt";
}

TEST(TimeSeriesReader, ReadsRealStationSeriesUpToTheirFirstMissingValue) {
  if (!std::filesystem::exists(StationFile(5))) GTEST_SKIP() << "shared station data absent: " << StationFile(5);
  // The counts follow from the calendar. Station 1 covers 16 + 31 + 30 + 31 = 108 days of 24
  // hours, which is 2592 rows; station 5 has 16 + 31 + 24 = 71 whole days and then the 15 hours
  // from 00:00 to 14:00.
  const struct {
    int station;
    std::size_t rows;  // hourly from 15/04/2013 00:00
    bool readError;
  } cases[] = {
      {1, 2592, false},         // to 31/07/2013 23:00, no gaps
      {5, 71 * 24 + 15, true},  // to 25/06/2013 14:00; the row of 15:00 has "NA"
  };
  for (const auto& c : cases) {
    const StationTable table = RewriteStationFile(test::ReadFile(StationFile(c.station)));
    ASSERT_EQ(table.rowsBeforeFirstNa.size(), c.rows) << "station " << c.station;
    EXPECT_NE(table.text.back(), '\n') << "no final newline, as in the station file";
    if (c.station == 5) {
      EXPECT_NE(table.text.find("\r\n"), std::string::npos) << "CRLF rows";
    }
    TempDir dir;
    const std::string file = dir.Write("station.txt", table.text);
    // The same rows must come out whether the table is read in large fills or in many small ones.
    for (const std::int64_t bytes : {1000000, 1000}) {
      TimeSeriesReader reader;
      EXPECT_EQ(reader.Open(file, 0, bytes), 1);
      // An expected row also has the four date fields, which are not value columns.
      EXPECT_EQ(reader.ColumnCount(), table.rowsBeforeFirstNa[0].size() - 4);
      const Walk walk = WalkToEnd(reader);
      EXPECT_EQ(walk.readError, c.readError) << "station " << c.station;
      EXPECT_EQ(walk.rows, table.rowsBeforeFirstNa) << "station " << c.station << ", budget " << bytes;
    }
  }
}

TEST(TimeSeriesReader, ARealCommaSeparatedStationFileIsNoDatedTable) {
  if (!std::filesystem::exists(StationFile(5))) GTEST_SKIP() << "shared station data absent: " << StationFile(5);
  TimeSeriesReader reader;
  // The first data row begins with a digit but has slashes in its date, so the file is refused on
  // opening and not read as wrong dates.
  EXPECT_EQ(ErrorCodeOf([&] { reader.Open(StationFile(5), 0, 1000000); }), error_code::kTableFirstRow);
}

}  // namespace
}  // namespace tavrin
