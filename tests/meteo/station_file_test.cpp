/*
 * Writes small station files into a temporary directory and checks what StationFile makes of them:
 * the header, the records from a start date on, the buffer behind the reads, and the errors. The
 * calls build on each other: ReadStationDescription fixes the station count, SeekStartDate makes
 * the start record current, and NextStationRecord moves on one record at a time until it sets
 * endOfData. Rewind leads back to the start record, which the next NextStationRecord then
 * delivers. Results are read from Stations() and Date(), messages from a string stream that the
 * log writes to. Most checks compare whole arrays or whole console texts, so an extra value or
 * message fails too.
 */
#include "meteo/station_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/model_date.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::TempDir;

// Later than the records used here, so with this end key the data ends at the end record or the
// end of the file, not by date.
constexpr std::int64_t kNoEnd = DateKey(9999, 12, 31, 23);

// Hour, day, month, year as the model passes them.
ModelDate At(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  // The parameters run from year to hour, the fields from hour to year. The four share one type,
  // so a swapped pair would still compile.
  return ModelDate{hour, day, month, year};
}

// A vector can be compared and printed by the test macros in one go, so a failure shows the four
// parts of both dates.
std::vector<std::int64_t> PartsOf(const ModelDate& d) { return {d.year, d.month, d.day, d.hour}; }

// Lines 1 to 5 of a file of three stations without extra columns.
const std::string kThreeStations =
    "temperature of three stations\n"
    "YY MM DD HH 520 1240 2200\n"
    "YY MM DD HH 10 20 30\n"
    "YY MM DD HH 100 200 300\n"
    "YY MM DD HH low mid high\n";

// Fixture with a fresh directory, console and log for each test. The tests clear console_
// themselves where they compare the text of one step.
class StationFileTest : public ::testing::Test {
 protected:
  // The file gets the address of log_, so it must be used within the test's lifetime. The default
  // bound of 999 makes -1000 the mark of a missing value.
  StationFile Make(double bound = 999.0) { return StationFile(&log_, "temperature", bound); }
  std::string Console() const { return console_.str(); }

  // Keep this member order: log_ is built from dir_ and console_, and members are initialised in
  // the order of their declaration.
  TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
};

// ---------------------------------------------------------------- header

struct HeaderCase {
  std::string name;
  std::string header;
  int extraColumns;
  // Counted from 0 here, while the station arrays hold station 1 at index 1.
  std::vector<double> altitude, x, y;
};

TEST_F(StationFileTest, StationDescriptionGivesCountAltitudesAndCoordinates) {
  const std::vector<HeaderCase> cases = {
      {"four labels", kThreeStations, 0, {520, 1240, 2200}, {10, 20, 30}, {100, 200, 300}},
      {"five labels with one extra column",
       "text\nYY MM DD HH X 520 1240\nYY MM DD HH X 1.5 2.5\nYY MM DD HH X -3 4e2\nnames\n",
       1,
       {520, 1240},
       {1.5, 2.5},
       {-3, 400}},
      {"a non-number ends the count",
       "text\nYY MM DD HH 520 n.a. 2200\nYY MM DD HH 7 8 9\nYY MM DD HH 5 6 7\nnames\n",
       0,
       {520},
       {7},
       {5}},
      {"CRLF, tabs, trailing blanks and a long free-text line",
       std::string(20000, 'x') + "\r\nYY\tMM DD  HH 520\t1240  \r\nYY MM DD HH 1 2 \r\nYY MM DD HH 3 4\r\nnames\r\n",
       0,
       {520, 1240},
       {1, 2},
       {3, 4}},
      {"y coordinates continued on the next line",
       "text\nYY MM DD HH 520 1240 2200\nYY MM DD HH 10 20 30\nYY MM DD HH 100 200\n300\nnames\n",
       0,
       {520, 1240, 2200},
       {10, 20, 30},
       {100, 200, 300}},
      {"labels and numbers of lines 3 and 4 across any line breaks",
       "text\nYY MM DD HH X 520 1240\nYY MM DD\nHH X 1.5\n\n2.5 ignored words\nYY MM DD HH X\n-3\n4e2\nnames\n",
       1,
       {520, 1240},
       {1.5, 2.5},
       {-3, 400}},
      {"label words of any length",
       "text\n" + std::string(300, 'Y') + " MM DD HH 5\nYY MM DD " + std::string(300, 'H') + " 6\nYY MM DD HH 7\nn\n",
       0,
       {5},
       {6},
       {7}},
  };
  for (const HeaderCase& c : cases) {
    // The console text is compared as a whole below, so the messages of the case before must go.
    console_.str("");
    StationFile file = Make();
    file.ReadStationDescription(dir_.Write("stations.dat", c.header), c.extraColumns);
    const StationSet& s = file.Stations();
    const std::size_t n = c.altitude.size();
    ASSERT_EQ(s.count, static_cast<int>(n)) << c.name;
    // Skipping index 0 and running to end() also checks the length: the array must hold exactly n
    // + 1 elements.
    EXPECT_EQ(std::vector<double>(s.altitude.begin() + 1, s.altitude.end()), c.altitude) << c.name;
    EXPECT_EQ(std::vector<double>(s.x.begin() + 1, s.x.end()), c.x) << c.name;
    EXPECT_EQ(std::vector<double>(s.y.begin() + 1, s.y.end()), c.y) << c.name;
    // Index 0 is included here. Before a record is read, each element holds the missing mark for
    // the bound of 999.
    EXPECT_EQ(s.value, std::vector<double>(n + 1, -1000.0)) << c.name;
    EXPECT_EQ(file.AdditionalColumns(), c.extraColumns);
    EXPECT_EQ(Console(), "reading station description for temperature from " + dir_.File("stations.dat") + " ...\n (" +
                             std::to_string(n) + ") Stationen \n")
        << c.name;
  }
}

// ---------------------------------------------------------------- records

struct Expected {
  ModelDate date;
  // Values after the bound has been applied, so missing ones appear as the mark and not as the
  // text of the file.
  std::vector<double> values;  // stations 1..n
  short allEqual;              // as NextStationRecord sets it
};

// One file text with the start, end and bound to read it with. records must not be empty, because
// its first and last elements are used directly.
struct ReadCase {
  std::string name;
  std::string text;
  // Largest magnitude that still counts as a value. The mark for the others follows from it as
  // -(bound + 1): with 999, the values 999 and -999 stay and 1000 becomes -1000; with 9999, -9999
  // stays and 12000 becomes -10000.
  double bound;
  ModelDate start;
  // Inclusive: a record of exactly this date is still delivered, and the one after it ends the
  // data.
  std::int64_t endKey;
  int extraColumns;
  // The start record, then every record that NextStationRecord delivers;
  // the read after the last one ends the data.
  std::vector<Expected> records;
};

// Looks at the current record without moving the reader, so it can be repeated after a read that
// delivered nothing.
void ExpectCurrent(const StationFile& file, const Expected& e, const std::string& where) {
  EXPECT_EQ(PartsOf(file.Date()), PartsOf(e.date)) << where;
  const std::vector<double>& v = file.Stations().value;
  EXPECT_EQ(std::vector<double>(v.begin() + 1, v.end()), e.values) << where;
  EXPECT_EQ(file.Stations().allEqual, e.allEqual) << where;
}

// Reads the case from the start record to the end of its data.
void ReadThrough(StationFile& file, const ReadCase& c, const std::string& pass) {
  // Must start at 0, since a flag that is already set keeps the file from moving on.
  short endOfData = 0;
  // Starts at 1 because the caller has already made record 0 current. With a single record the
  // loop is skipped and the read below must end the data at once.
  for (std::size_t r = 1; r < c.records.size(); ++r) {
    file.NextStationRecord(c.endKey, endOfData);
    // A failure here leaves this helper but not the calling test, which goes on with its next
    // step.
    ASSERT_EQ(endOfData, 0) << c.name << pass << ", record " << r;
    ExpectCurrent(file, c.records[r], c.name + pass + ", record " + std::to_string(r));
  }
  file.NextStationRecord(c.endKey, endOfData);
  EXPECT_EQ(endOfData, 1) << c.name << pass << ": data not ended";
  // The read that ends the data must leave date, values and allEqual of the last record in place.
  ExpectCurrent(file, c.records.back(), c.name + pass + ": record changed at the end");
}

// 400 pieces of 20 characters, 8000 in all, each shaped like a full record of hour 9. A reader
// that cut long lines into chunks could take a piece of the tail for a record of its own.
const std::string kLongTail = [] {
  std::string tail;
  for (int i = 0; i < 400; ++i) tail += " 2000 1 1 9 55 55 55";
  return tail;
}();

TEST_F(StationFileTest, RecordsFromTheStartDateToTheEndOfTheData) {
  const ModelDate d1 = At(2000, 1, 1, 0), d2 = At(2000, 1, 1, 1), d3 = At(2000, 1, 1, 2);
  // Rules worth knowing before changing a case: a date of four zeros ends the data, but year 0
  // alone does not, as "0 5 1 0" is 1 May 1900. A line whose date holds a word is skipped, while a
  // missing or unreadable value only marks its station. allEqual looks at the valid values alone,
  // so {4, -1000, -1000} gives 1, and so does a record without any valid value.
  const std::vector<ReadCase> cases = {
      {"end record",
       kThreeStations + "1999 12 31 23 9 9 9\n2000 1 1 0 1 2 3\n2000 1 1 1 4 5 6\n2000 1 1 2 7 7 7\n0 0 0 0 0 0 0\n"
                        "2000 1 1 3 8 8 8\n",
       999,
       d1,
       kNoEnd,
       0,
       {{d1, {1, 2, 3}, 0}, {d2, {4, 5, 6}, 0}, {d3, {7, 7, 7}, 1}}},
      {"no end record, CRLF, blank lines, trailing blanks, no final newline",
       kThreeStations + "2000 1 1 0 1 2 3\r\n\r\n2000\t1 1 1 4 5 6   \r\n  \n2000 1 1 2 7 7 7",
       999,
       d1,
       kNoEnd,
       0,
       {{d1, {1, 2, 3}, 0}, {d2, {4, 5, 6}, 0}, {d3, {7, 7, 7}, 1}}},
      {"start date on the last record",
       kThreeStations + "1999 12 31 23 9 9 9\n2000 1 1 0 1 2 3\n",
       999,
       d1,
       kNoEnd,
       0,
       {{d1, {1, 2, 3}, 0}}},
      {"the record of the end date is the last one",
       kThreeStations + "2000 1 1 0 1 2 3\n2000 1 1 1 4 5 6\n2000 1 1 2 7 7 7\n",
       999,
       d1,
       DateKey(2000, 1, 1, 1),
       0,
       {{d1, {1, 2, 3}, 0}, {d2, {4, 5, 6}, 0}}},
      {"two-digit years",
       kThreeStations + "98 12 31 23 1 2 3\n0 5 1 0 4 5 6\n0 0 0 0 0 0 0\n",
       999,
       At(1998, 12, 31, 23),
       kNoEnd,
       0,
       {{At(1998, 12, 31, 23), {1, 2, 3}, 0}, {At(1900, 5, 1, 0), {4, 5, 6}, 0}}},
      {"N = 999: -9999 is missing",
       kThreeStations + "2000 1 1 0 -9999 999 -999\n2000 1 1 1 1000 -1000.5 5\n",
       999,
       d1,
       kNoEnd,
       0,
       {{d1, {-1000, 999, -999}, 0}, {d2, {-1000, -1000, 5}, 1}}},
      {"N = 9999: -9999 is a value",
       kThreeStations + "2000 1 1 0 -9999 1 1\n2000 1 1 1 -9999 12000 -9999\n",
       9999,
       d1,
       kNoEnd,
       0,
       {{d1, {-9999, 1, 1}, 0}, {d2, {-9999, -10000, -9999}, 1}}},
      {"all equal among the valid values",
       kThreeStations +
           "2000 1 1 0 0 0 0\n2000 1 1 1 0 -9999 0\n2000 1 1 2 0 0.5 -9999\n2000 1 1 3 -9999 -9999 -9999\n",
       999,
       d1,
       kNoEnd,
       0,
       {{d1, {0, 0, 0}, 1},
        {d2, {0, -1000, 0}, 1},
        {d3, {0, 0.5, -1000}, 0},
        {At(2000, 1, 1, 3), {-1000, -1000, -1000}, 1}}},
      {"NA, short lines and words that are no number",
       kThreeStations + "2000 1 1 0 NA 2 3\n2000 1 1 1 4\n2000 1 1 NA 9 9 9\n2000 1 1 2 nan n.a. 6e0\n",
       999,
       d1,
       kNoEnd,
       0,
       {{d1, {-1000, 2, 3}, 0}, {d2, {4, -1000, -1000}, 1}, {d3, {-1000, -1000, 6}, 1}}},
      {"one extra column",
       "text\nYY MM DD HH Q 520 1240 2200\nYY MM DD HH Q 1 2 3\nYY MM DD HH Q 1 2 3\nnames\n"
       "2000 1 1 0 1 2 3 4\n2000 1 1 1 " +
           std::string(500, 'q') + " 5 6 7\n",
       999,
       d1,
       kNoEnd,
       1,
       {{d1, {2, 3, 4}, 0}, {d2, {5, 6, 7}, 0}}},
      {"long record lines are read to their end",
       kThreeStations + "2000 1 1 0 1 2 3" + kLongTail + "\n2000 1 1 1 4 5 6" + kLongTail + "\n2000 1 1 2 7 7 7\n",
       999,
       d1,
       kNoEnd,
       0,
       {{d1, {1, 2, 3}, 0}, {d2, {4, 5, 6}, 0}, {d3, {7, 7, 7}, 1}}},
  };
  for (const ReadCase& c : cases) {
    StationFile file = Make(c.bound);
    // Each case writes the same file name, so the text of the case before is replaced.
    file.ReadStationDescription(dir_.Write("stations.dat", c.text), c.extraColumns);
    file.SeekStartDate(c.start);
    EXPECT_EQ(PartsOf(file.Date()), PartsOf(c.start)) << c.name;
    const std::vector<double>& v = file.Stations().value;
    EXPECT_EQ(std::vector<double>(v.begin() + 1, v.end()), c.records.front().values) << c.name << ", start record";
    // SeekStartDate leaves the flag at 0 even when the values are equal: the start record {0, 0,
    // 0} has 0 here and 1 once NextStationRecord delivers it after the rewind.
    EXPECT_EQ(file.Stations().allEqual, 0) << c.name << ", start record";
    ReadThrough(file, c, "");
    // A spin-up repetition starts on the start record again.
    file.Rewind(c.start);
    short endOfData = 0;
    // After Rewind the start record has to be fetched by a read, whereas SeekStartDate had made it
    // current by itself.
    file.NextStationRecord(c.endKey, endOfData);
    ASSERT_EQ(endOfData, 0) << c.name << ", after the rewind";
    ExpectCurrent(file, c.records.front(), c.name + ", start record after the rewind");
    // The second pass must match the first, so an end of data reached before the rewind may not
    // linger in the file object.
    ReadThrough(file, c, ", second pass");
  }
}

// ---------------------------------------------------------------- buffer

// 70000 stations: a record takes 560040 bytes, so three fit the buffer.
constexpr int kManyStations = 70000;

// Puts `ends` at stations 1 and n and `value` at the n - 2 stations between, so a shift at either
// end of a long record shows.
std::string ManyStationLine(const std::string& front, const std::string& value, const std::string& ends) {
  std::string line = front + " " + ends;
  // Runs from 2 to 69999, which is 69998 values; the two ends make 70000.
  for (int k = 2; k < kManyStations; ++k) line += " " + value;
  return line + " " + ends + "\n";
}

std::string ManyStationFile(int records) {
  std::string text = "many stations\n";
  text += ManyStationLine("YY MM DD HH", "100", "100");
  text += ManyStationLine("YY MM DD HH", "1", "1");
  text += ManyStationLine("YY MM DD HH", "2", "2");
  text += "names\n";
  // The record number serves as hour and as first and last value, which lets the test tell from
  // the date and from both ends of the array which record it holds.
  for (int r = 1; r <= records; ++r) text += ManyStationLine("2000 1 1 " + std::to_string(r), "1", std::to_string(r));
  return text;
}

TEST_F(StationFileTest, SmallBufferIsRefilledAndKeepsItsCapacityAfterARewind) {
  StationFile file = Make();
  file.ReadStationDescription(dir_.Write("many.dat", ManyStationFile(8)), 0);
  ASSERT_EQ(file.Stations().count, kManyStations);
  EXPECT_EQ(file.Stations().y[kManyStations], 2.0);
  const ModelDate start = At(2000, 1, 1, 1);
  file.SeekStartDate(start);
  // 2097152 / 560040 is 3.74, rounded down to 3 records.
  ASSERT_EQ(file.BufferCapacity(), 3u);
  // The search takes the start record without filling the buffer; the first fill comes with the
  // next read and begins at record 2.
  EXPECT_EQ(file.RecordsInBuffer(), 0u);
  EXPECT_EQ(file.Stations().value[kManyStations], 1.0);

  // Records 2..8 in fills of 3, 3 and 1 records, then an empty fill.
  const std::vector<std::size_t> recordsInBuffer = {3, 3, 3, 3, 3, 3, 1};
  short endOfData = 0;
  // A failed ASSERT inside returns from the lambda only, so the loop below still goes on to the
  // next record.
  auto expectRecord = [&](int r, std::size_t inBuffer) {
    file.NextStationRecord(kNoEnd, endOfData);
    ASSERT_EQ(endOfData, 0) << "record " << r;
    EXPECT_EQ(file.Date().hour, r);
    const std::vector<double>& v = file.Stations().value;
    EXPECT_EQ(v[1], r);
    EXPECT_EQ(v[2], 1.0);
    EXPECT_EQ(v[kManyStations], r);
    // The middle values are 1 in each record, so the ends match them in record 1 alone.
    EXPECT_EQ(file.Stations().allEqual, r == 1 ? 1 : 0);
    // This is the size of the current fill, not what is left of it: it stays 3 while records 2, 3
    // and 4 are taken out.
    EXPECT_EQ(file.RecordsInBuffer(), inBuffer) << "record " << r;
  };
  // Record 2 is the first one read after the search, hence index r - 2; record 8 lands on index 6,
  // the fill of a single record.
  for (int r = 2; r <= 8; ++r) expectRecord(r, recordsInBuffer[static_cast<std::size_t>(r - 2)]);
  file.NextStationRecord(kNoEnd, endOfData);
  EXPECT_EQ(endOfData, 1);
  // The empty fill brings the number of records to 0, but neither it nor the short fill before may
  // shrink the capacity.
  EXPECT_EQ(file.RecordsInBuffer(), 0u);
  EXPECT_EQ(file.BufferCapacity(), 3u);

  // The repetition refills at full capacity from the start record.
  file.Rewind(start);
  // The flag is still 1 from the end of the first pass and would stop the file again.
  endOfData = 0;
  // The first fill now begins at record 1 and holds 1 to 3, so record 4 already comes from a
  // second full fill.
  expectRecord(1, 3);
  expectRecord(2, 3);
  expectRecord(3, 3);
  expectRecord(4, 3);
}

TEST_F(StationFileTest, BufferHoldsAboutTwoMebibytesOfRecords) {
  // floor(2097152 / ((n + 1) * 8 + 32)): n = 3 gives 32768, n = 0 gives 52428.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {kThreeStations, 32768},
      {"text\nYY MM DD HH\nYY MM DD HH\nYY MM DD HH\nnames\n", 52428},
  };
  // A header without numbers is valid and gives zero stations. Its records then have no values to
  // store, but their dates still advance.
  for (const auto& [header, capacity] : cases) {
    StationFile file = Make();
    file.ReadStationDescription(dir_.Write("stations.dat", header + "2000 1 1 0 5 5 5\n2000 1 1 1 6 6 6\n"), 0);
    file.SeekStartDate(At(2000, 1, 1, 0));
    EXPECT_EQ(file.BufferCapacity(), capacity);
    short endOfData = 0;
    file.NextStationRecord(kNoEnd, endOfData);
    EXPECT_EQ(endOfData, 0);
    // Two records are in the file and the search has used up the first, so the fill finds one, far
    // below the capacity.
    EXPECT_EQ(file.RecordsInBuffer(), 1u);
    EXPECT_EQ(file.Date().hour, 1);
  }
}

TEST_F(StationFileTest, SharedEndOfDataStopsTheFile) {
  StationFile file = Make();
  file.ReadStationDescription(dir_.Write("stations.dat", kThreeStations + "2000 1 1 0 1 2 3\n2000 1 1 1 4 5 6\n"), 0);
  file.SeekStartDate(At(2000, 1, 1, 0));
  short endOfData = 1;  // another input of the interpolator ended
  file.NextStationRecord(kNoEnd, endOfData);
  // The start record is still current; had the file moved on, the hour would be 1 and the value 4.
  EXPECT_EQ(file.Date().hour, 0);
  EXPECT_EQ(file.Stations().value[1], 1.0);
}

// ---------------------------------------------------------------- errors

TEST_F(StationFileTest, MissingStartDateEndsWithTheDotsOfTheSearch) {
  StationFile file = Make();
  // The last line has no newline, so the search has to cope with a record that ends with the file.
  const std::string name = dir_.Write("stations.dat", kThreeStations +
                                                          "1999 12 31 23 1 2 3\n2000 1 1 0 1 2 3\n2000 1 1 1 1 2 3\n"
                                                          "2000 2 1 24 1 2 3\n2000 2 2 0 1 2 3\n2000 3 1 0 1 2 3");
  file.ReadStationDescription(name, 0);
  // Drops the message of the header, leaving the text of the search alone for the comparison.
  console_.str("");
  EXPECT_EQ(ErrorCodeOf([&] { file.SeekStartDate(At(2001, 1, 1, 0)); }), error_code::kStartDateMissing);
  // The three dots come from the search itself: a file that cannot be opened gives the same line
  // without them. Six records yield three dots, so a dot does not stand for each record.
  EXPECT_EQ(Console(), "looking for starting date 1.1.2001 for temperature in " + name + "...\n\nfile " + name +
                           " dosnt contain date 1.1.2001, hour 0(feof)!\n");
}

// The station names and the records follow the line of the last y
// coordinate, however many lines the header took.
TEST_F(StationFileTest, RecordsFollowAHeaderThatRunsOverSeveralLines) {
  const std::string name =
      dir_.Write("stations.dat",
                 "text\nYY MM DD HH 520 1240\nYY MM DD HH 10\n20\nYY MM DD HH\n100 200\n2000 1 1 0 names\n"
                 "2000 1 1 0 5 6\n2000 1 1 1 7 8\n");
  StationFile file = Make();
  file.ReadStationDescription(name, 0);
  file.SeekStartDate(At(2000, 1, 1, 0));
  // Copies the values anew at each call, so it shows the record that is current at that moment.
  auto values = [&] { return std::vector<double>(file.Stations().value.begin() + 1, file.Stations().value.end()); };
  EXPECT_EQ(values(), (std::vector<double>{5, 6}));  // the names line, dated like a record, is skipped
  short endOfData = 0;
  file.NextStationRecord(kNoEnd, endOfData);
  EXPECT_EQ(PartsOf(file.Date()), (std::vector<std::int64_t>{2000, 1, 1, 1}));
  EXPECT_EQ(values(), (std::vector<double>{7, 8}));
}

TEST_F(StationFileTest, UnreadableFilesEndWithCode49NamingTheFile) {
  struct ErrorCase {
    std::string name;
    // Because an empty text stands for a missing file, the case of an empty file uses a single
    // newline.
    std::string text;  // none: the file does not exist
    int extraColumns;
    std::string message;
  };
  const std::string file = dir_.File("stations.dat");
  const std::vector<ErrorCase> cases = {
      {"no file", "", 0, "\nerror opening " + file},
      {"empty file", "\n", 0, "station file " + file + ": line 2 holds fewer than 4 label words"},
      {"line 2 without the extra column", "text\nYY MM DD HH\n", 1,
       "station file " + file + ": line 2 holds fewer than 5 label words"},
      {"line 3 short", "text\nYY MM DD HH 1 2 3\nYY MM DD HH 1 2\nYY MM DD HH 1 2 3\n", 0,
       "station file " + file + ": line 3 holds fewer than 3 station numbers"},
      {"line 4 with a word that is no number", "text\nYY MM DD HH 1 2\nYY MM DD HH 1 2\nYY MM DD HH 1 NA\n", 0,
       "station file " + file + ": line 4 holds fewer than 2 station numbers"},
      {"line 4 missing", "text\nYY MM DD HH 1 2\nYY MM DD HH 1 2\n", 0,
       "station file " + file + ": line 4 holds fewer than 4 label words"},
      {"the file ends inside the y coordinates", "text\nYY MM DD HH 1 2 3\nYY MM DD HH 1 2 3\nYY MM DD HH 1\n2\n", 0,
       "station file " + file + ": line 4 holds fewer than 3 station numbers"},
      {"a word that is no number where the y coordinates continue",
       "text\nYY MM DD HH 1 2 3\nYY MM DD HH 1 2 3\nYY MM DD HH 1 2\nnames\n2001 1 1 0 4 5 6\n", 0,
       "station file " + file + ": line 4 holds fewer than 3 station numbers"},
      // Numbers that are not finite would give NaN grids or drop a station.
      {"altitude nan", "text\nYY MM DD HH 1 nan 3\nYY MM DD HH 1 2 3\nYY MM DD HH 1 2 3\n", 0,
       "station file " + file + ": line 2: value nan is not a finite number"},
      {"x inf", "text\nYY MM DD HH 1 2\nYY MM DD HH inf 2\nYY MM DD HH 1 2\n", 0,
       "station file " + file + ": line 3: value inf is not a finite number"},
      {"y beyond the reals", "text\nYY MM DD HH 1 2\nYY MM DD HH 1 2\nYY MM DD HH 1 -1e999\n", 0,
       "station file " + file + ": line 4: value -1e999 is not a finite number"},
  };
  for (const ErrorCase& c : cases) {
    // Clears the file of the case before, so that the case without a file really finds none.
    // Removing a file that does not exist is no error.
    std::filesystem::remove(file);
    if (!c.text.empty()) dir_.Write("stations.dat", c.text);
    console_.str("");
    StationFile station = Make();
    EXPECT_EQ(ErrorCodeOf([&] { station.ReadStationDescription(file, c.extraColumns); }), error_code::kStationFile)
        << c.name;
    // A search, not a comparison, because other messages may stand around it. The newlines on both
    // sides make sure the message fills its lines completely.
    EXPECT_NE(Console().find("\n" + c.message + "\n"), std::string::npos) << c.name << ": " << Console();
  }
}

// A link to a device is no station file, and a line of more than 16 MiB
// is no station line: both end with 49 instead of reading without bound.
TEST_F(StationFileTest, ADeviceOrAnEndlessLineEndsWithCode49) {
  const std::string link = dir_.File("zero.dat");
  // The device delivers zero bytes without end and without a newline, so neither an end of file
  // nor an end of line would stop a read.
  std::filesystem::create_symlink("/dev/zero", link);
  StationFile device = Make();
  EXPECT_EQ(ErrorCodeOf([&] { device.ReadStationDescription(link, 0); }), error_code::kStationFile);
  // The device is turned down at opening, with the same message as a missing file.
  EXPECT_NE(Console().find("\nerror opening " + link + "\n"), std::string::npos) << Console();

  const std::string name = dir_.Write("long.dat", "text\nYY MM DD HH 1 2 " + std::string(17u << 20, '5') + "\n");
  console_.str("");
  StationFile longLine = Make();
  EXPECT_EQ(ErrorCodeOf([&] { longLine.ReadStationDescription(name, 0); }), error_code::kStationFile);
  EXPECT_NE(Console().find("station file " + name + ": a line longer than 16777216 bytes (16 MiB)"), std::string::npos)
      << Console().substr(0, 400);
}

TEST_F(StationFileTest, FileRemovedBetweenReadsEndsWithCode49) {
  const std::string name = dir_.Write("stations.dat", kThreeStations + "2000 1 1 0 1 2 3\n2000 1 1 1 4 5 6\n");
  StationFile file = Make();
  file.ReadStationDescription(name, 0);
  file.SeekStartDate(At(2000, 1, 1, 0));
  // The buffer is still empty after the search, so the next read has to go to the disk. On POSIX a
  // stream kept open could go on reading a removed file; the errors below show that the file is
  // opened by name again.
  std::filesystem::remove(name);
  console_.str("");
  short endOfData = 0;
  EXPECT_EQ(ErrorCodeOf([&] { file.NextStationRecord(kNoEnd, endOfData); }), error_code::kStationFile);
  EXPECT_EQ(Console(), "\nerror opening file " + name + "\n");
  console_.str("");
  // The search announces itself before it opens the file, so its line comes ahead of the error,
  // while the read above reports the error alone.
  EXPECT_EQ(ErrorCodeOf([&] { file.SeekStartDate(At(2000, 1, 1, 0)); }), error_code::kStationFile);
  EXPECT_EQ(Console(),
            "looking for starting date 1.1.2000 for temperature in " + name + "\n\nerror opening file " + name + "\n");
}

}  // namespace
}  // namespace tavrin
