/*
 * Tests the reader of regression records, each a date and eleven parameters, in its text and its
 * binary form. Helpers turn short record specs into file content, the fixture writes that to a
 * temporary directory, and the reader is driven through it. A seek comes first and makes the start
 * record current; each later call for the next record then moves on by one or sets the end flag.
 * Failures are checked by their numeric code and by the text the diagnostic log sends to a string
 * stream. Files are built so that parameter k equals the first one plus k, which shows up any
 * field read from the wrong place.
 */
#include "meteo/regression_file.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;

// Starts with the lower-case "jr", one character and "mo" that make the reader take the file as
// text.
constexpr char kHeader[] = "jr mo dy hh a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy\n";

// A record whose parameters are first, first + 1, ..., first + 10.
struct RecordSpec {
  std::int64_t year, month, day, hour;
  double first;
};

// Puts a tab between month and day and blanks elsewhere, so each text test also covers mixed
// separators.
std::string TextRecord(const RecordSpec& r) {
  std::ostringstream line;
  line << r.year << ' ' << r.month << '\t' << r.day << ' ' << r.hour;
  for (int k = 0; k < kRegressionParameterCount; ++k) line << ' ' << r.first + k;
  line << '\n';
  return line.str();
}

std::string TextFile(const std::vector<RecordSpec>& records, const std::string& header = kHeader) {
  std::string text = header;
  for (const RecordSpec& r : records) text += TextRecord(r);
  return text;
}

// Little-endian bytes, one by one, as a writer on any machine would put them.
void AppendWord(std::string& bytes, std::uint64_t word) {
  // Shifting by 8 * k sends the lowest byte first whatever the byte order of the host: 2000 is
  // 0x07D0 and becomes D0 07 followed by six zero bytes.
  for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<char>((word >> (8 * k)) & 0xFF));
}

// Gives 4 * 8 bytes of date and 11 * 8 bytes of parameters, 120 in all. The parameters therefore
// start at offset 32, and tests that cut or patch a record count on this layout.
std::string BinaryRecord(const RecordSpec& r) {
  std::string bytes;
  // The cast to unsigned keeps the two's complement pattern, so a negative part comes out as it
  // would in a signed 64-bit field.
  for (std::int64_t part : {r.year, r.month, r.day, r.hour}) AppendWord(bytes, static_cast<std::uint64_t>(part));
  for (int k = 0; k < kRegressionParameterCount; ++k) AppendWord(bytes, std::bit_cast<std::uint64_t>(r.first + k));
  return bytes;
}

// Binary content has no header; the first record starts at byte 0.
std::string BinaryFile(const std::vector<RecordSpec>& records) {
  std::string bytes;
  for (const RecordSpec& r : records) bytes += BinaryRecord(r);
  return bytes;
}

// Lists the parameters in file order, a1 first and cy last, so that one comparison with Sequence()
// covers the fields and their order.
std::vector<double> ParameterList(const ElevationRegressionSet& p) {
  return {p.a1, p.b1, p.h1, p.a2, p.b2, p.h2, p.a3, p.b3, p.c0, p.cx, p.cy};
}

// The expected values can be compared exactly, because the small whole numbers and quarters used
// here have exact double values and survive printing as text.
std::vector<double> Sequence(double first) {
  std::vector<double> values;
  for (int k = 0; k < kRegressionParameterCount; ++k) values.push_back(first + k);
  return values;
}

// ModelDate is filled from hour to year, the reverse of the order in the files. Tests go through
// this helper so that they can write year first.
ModelDate Date(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  return ModelDate{hour, day, month, year};
}

void ExpectDate(const ModelDate& date, std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  EXPECT_EQ(date.year, year);
  EXPECT_EQ(date.month, month);
  EXPECT_EQ(date.day, day);
  EXPECT_EQ(date.hour, hour);
}

// Lies behind the dates of the test records, the latest being in 2898, so with this key the end of
// the data comes from the file and not from the end date.
constexpr std::int64_t kFarEnd = DateKey(9999, 1, 1, 0);

class RegressionFileTest : public ::testing::Test {
 protected:
  std::string Console() const { return console_.str(); }

  // Writes the file and positions the reader on the start date.
  void Open(const std::string& content, const ModelDate& start) {
    name_ = dir_.Write("regress.dat", content);
    file_.SeekRegressionStartDate(name_, start);
  }

  // The dates the reader hands out until the end of the data.
  std::vector<std::int64_t> KeysToTheEnd(std::int64_t endKey = kFarEnd, bool stopAtEndDate = true) {
    // The record that is current on entry is not listed; the list starts with the one the next
    // call delivers.
    std::vector<std::int64_t> keys;
    // The limit keeps a reader that fails to report the end from hanging the test; the files used
    // with this helper hold far fewer than 100 records.
    for (int guard = 0; guard < 100; ++guard) {
      file_.NextRegressionRecord(endKey, stopAtEndDate, endOfData_);
      if (endOfData_ != 0) break;
      keys.push_back(DateKey(file_.Date()));
    }
    return keys;
  }

  // The order of these members matters: log_ is built from dir_ and console_, and file_ holds a
  // pointer to log_. Members are constructed from top to bottom and destroyed in reverse, so each
  // one outlives its users.
  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  RegressionFile file_{&log_, "temperature"};
  std::string name_;
  // Stays 0 while records are delivered and becomes 1 at the end of the data. Tests that read on
  // after the end set it back to 0 themselves.
  short endOfData_ = 0;
};

TEST_F(RegressionFileTest, TextFileStartsOnTheStartRecordAndStepsThroughTheRecords) {
  // Anything after the eleventh number is ignored, however long the line.
  std::string longRecord = TextRecord({2000, 1, 1, 1, 40.0});
  // Inserting at size() - 1 puts the surplus before the newline, so it belongs to the same line.
  longRecord.insert(longRecord.size() - 1, " 99 " + std::string(6000, 'x'));
  Open(TextFile({{1999, 12, 31, 23, 1.0}, {2000, 1, 1, 0, 20.0}}) + longRecord + TextRecord({2000, 1, 1, 2, 60.0}),
       Date(2000, 1, 1, 0));
  EXPECT_TRUE(file_.TextMode());
  ExpectDate(file_.Date(), 2000, 1, 1, 0);
  EXPECT_EQ(ParameterList(file_.Parameters()), Sequence(20.0));

  file_.NextRegressionRecord(kFarEnd, true, endOfData_);
  ASSERT_EQ(endOfData_, 0);
  ExpectDate(file_.Date(), 2000, 1, 1, 1);
  EXPECT_EQ(ParameterList(file_.Parameters()), Sequence(40.0));
  file_.NextRegressionRecord(kFarEnd, true, endOfData_);
  ExpectDate(file_.Date(), 2000, 1, 1, 2);
  EXPECT_EQ(ParameterList(file_.Parameters()), Sequence(60.0));
  // One progress dot: the start record begins a month of data.
  EXPECT_NE(Console().find("looking for starting date 1.1.2000 for temperature in " + name_ + "\n.\n"),
            std::string::npos)
      << Console();
}

TEST_F(RegressionFileTest, HeaderPatternDecidesTheForm) {
  struct Case {
    std::string header;
    bool text;
  };
  // A tab, a blank and an "x" all pass between "jr" and "mo", while capitals do not match.
  const Case cases[] = {{"jr\tmo dy hh\n", true}, {"jr mo dy hh\n", true}, {"jrxmo\n", true}, {"JR MO DY HH\n", false}};
  for (const Case& c : cases) {
    RegressionFile file(&log_, "temperature");
    const std::string name = dir_.Write("form.dat", TextFile({{2000, 1, 1, 0, 5.0}}, c.header));
    // The form is settled before the search for the date, so TextMode() can be checked even when
    // the seek ends with an error. A call without an error counts as code 0.
    const int code = ErrorCodeOf([&] { file.SeekRegressionStartDate(name, Date(2000, 1, 1, 0)); });
    EXPECT_EQ(file.TextMode(), c.text) << c.header;
    // Read as binary, the text holds no record of the start date.
    EXPECT_EQ(code, c.text ? 0 : 51) << c.header;
  }
}

TEST_F(RegressionFileTest, YearsUpToNineHundredNinetyNineGetNineteenHundredAdded) {
  Open(TextFile({{98, 3, 1, 0, 1.0}, {998, 3, 1, 1, 2.0}, {1000, 3, 1, 2, 3.0}}), Date(1998, 3, 1, 0));
  ExpectDate(file_.Date(), 1998, 3, 1, 0);
  // 98 becomes 1998 and 998 becomes 2898, but 1000 stays as it is. The dates then run backwards,
  // and the reader still delivers them in file order.
  EXPECT_EQ(KeysToTheEnd(), (std::vector<std::int64_t>{DateKey(2898, 3, 1, 1), DateKey(1000, 3, 1, 2)}));
}

TEST_F(RegressionFileTest, MissingStartDateEndsWithCode51AndProgressDots) {
  // Three records in two months: 1 January and 1 February give a dot each, 2 January gives none,
  // hence the two dots expected below.
  const std::string content = TextFile({{2000, 1, 1, 0, 1.0}, {2000, 1, 2, 0, 1.0}, {2000, 2, 1, 0, 1.0}});
  name_ = dir_.Write("regress.dat", content);
  EXPECT_EQ(ErrorCodeOf([&] { file_.SeekRegressionStartDate(name_, Date(2001, 5, 6, 7)); }), 51);
  EXPECT_NE(Console().find("in " + name_ + "\n..\n\nEOF reached: " + name_ + ", date 6.5.2001, 7. h not found!\n"),
            std::string::npos)
      << Console();
}

TEST_F(RegressionFileTest, StartDateBehindTheEndRecordIsNotInTheData) {
  // A record with a zero date is the end record. The search stops there, although the wanted date
  // follows it.
  name_ = dir_.Write("regress.dat", TextFile({{2000, 1, 1, 0, 1.0}, {0, 0, 0, 0, 0.0}, {2000, 1, 1, 1, 1.0}}));
  EXPECT_EQ(ErrorCodeOf([&] { file_.SeekRegressionStartDate(name_, Date(2000, 1, 1, 1)); }), 51);
}

TEST_F(RegressionFileTest, EndRecordEndsTheDataAndKeepsTheLastRecordCurrent) {
  // The end record needs no parameters.
  Open(TextFile({{2000, 1, 1, 0, 1.0}, {2000, 1, 1, 1, 2.0}}) + "0 0 0 0\n" + TextRecord({2000, 1, 1, 2, 3.0}),
       Date(2000, 1, 1, 0));
  // The start record is already current after Open(), and the record behind the zeros is not
  // reached, which leaves one key.
  EXPECT_EQ(KeysToTheEnd(), (std::vector<std::int64_t>{DateKey(2000, 1, 1, 1)}));
  EXPECT_EQ(endOfData_, 1);
  ExpectDate(file_.Date(), 2000, 1, 1, 1);
  EXPECT_EQ(ParameterList(file_.Parameters()), Sequence(2.0));
}

TEST_F(RegressionFileTest, EndOfTheFileWithoutEndRecordEndsTheData) {
  struct Case {
    std::string name;
    std::string tail;
  };
  // An incomplete line with nothing after it ends the data quietly; the same kind of defect with a
  // record behind it is an error with code 19.
  const Case cases[] = {{"last line ends with a newline", ""},
                        {"blank lines follow", "\n  \n\t\r\n"},
                        {"truncated last line", "2000 1 1 3 4.0 5.0"}};
  for (const Case& c : cases) {
    RegressionFile file(&log_, "temperature");
    const std::string name =
        dir_.Write("tail.dat", TextFile({{2000, 1, 1, 0, 1.0}, {2000, 1, 1, 1, 2.0}, {2000, 1, 1, 2, 3.0}}) + c.tail);
    file.SeekRegressionStartDate(name, Date(2000, 1, 1, 0));
    short end = 0;
    std::vector<std::int64_t> keys;
    // Three calls are enough, two records and the end; the bound of five stops a reader that
    // misses the end.
    for (int k = 0; k < 5 && end == 0; ++k) {
      file.NextRegressionRecord(kFarEnd, true, end);
      if (end == 0) keys.push_back(DateKey(file.Date()));
    }
    EXPECT_EQ(keys, (std::vector<std::int64_t>{DateKey(2000, 1, 1, 1), DateKey(2000, 1, 1, 2)})) << c.name;
    EXPECT_EQ(end, 1) << c.name;
  }
}

TEST_F(RegressionFileTest, LastLineWithoutNewlineIsARecord) {
  std::string content = TextFile({{2000, 1, 1, 0, 1.0}, {2000, 1, 1, 1, 2.0}});
  // Without its newline the last line still holds all fifteen numbers, so it counts as a record.
  content.pop_back();
  Open(content, Date(2000, 1, 1, 0));
  EXPECT_EQ(KeysToTheEnd(), (std::vector<std::int64_t>{DateKey(2000, 1, 1, 1)}));
}

TEST_F(RegressionFileTest, UnreadableRecordInsideTheFileEndsWithCode19) {
  struct Case {
    std::string line;
  };
  const Case cases[] = {{"2000 1 1 1 1 2 3 4 5 6 7 8 9 10\n"},        // ten parameters
                        {"2000 1 1 1 1 2 3 4 5 n.a. 7 8 9 10 11\n"},  // not a number
                        {"2000 1 x 1 1 2 3 4 5 6 7 8 9 10 11\n"},    // bad date
                        {"2000 1 1 1 1 2 3 nan 5 6 7 8 9 10 11\n"},   // not finite
                        {"2000 1 1 1 1 2 3 4 5 6 7 8 9 10 -inf\n"},
                        {"2000 1 1 1 1e999 2 3 4 5 6 7 8 9 10 11\n"}};  // beyond the reals
  for (const Case& c : cases) {
    RegressionFile file(&log_, "temperature");
    // The good record after the bad line matters: it keeps the bad line from being taken for a
    // truncated end of the file.
    const std::string name =
        dir_.Write("bad.dat", TextFile({{2000, 1, 1, 0, 1.0}}) + c.line + TextRecord({2000, 1, 1, 2, 3.0}));
    // The seek succeeds because it stops at the start record; the bad line is met by the next
    // call.
    file.SeekRegressionStartDate(name, Date(2000, 1, 1, 0));
    // Drops the progress text of the seek, since the whole console output is compared below.
    console_.str("");
    short end = 0;
    EXPECT_EQ(ErrorCodeOf([&] { file.NextRegressionRecord(kFarEnd, true, end); }), 19) << c.line;
    std::string shown = c.line;
    shown.pop_back();
    EXPECT_EQ(Console(), "error reading regression file " + name + ": the line \"" + shown +
                             "\" does not hold year, month, day, hour and eleven parameters\n");
  }
}

TEST_F(RegressionFileTest, EndDateEndsTheDataUnlessTheStationFileDoes) {
  const std::string content = TextFile({{2000, 1, 1, 0, 1.0}, {2000, 1, 1, 1, 2.0}, {2000, 1, 1, 2, 3.0}});
  Open(content, Date(2000, 1, 1, 0));
  const std::int64_t endKey = DateKey(2000, 1, 1, 1);
  // The end date is inclusive: the record at hour 1 equals the key and is delivered, the one at
  // hour 2 is not.
  EXPECT_EQ(KeysToTheEnd(endKey, true), (std::vector<std::int64_t>{endKey}));

  RegressionFile combined(&log_, "temperature");
  combined.SeekRegressionStartDate(name_, Date(2000, 1, 1, 0));
  short end = 0;
  // With the flag false the key does not end the data: the first call gives hour 1, the second
  // goes past the key to hour 2.
  combined.NextRegressionRecord(endKey, false, end);
  combined.NextRegressionRecord(endKey, false, end);
  EXPECT_EQ(end, 0);
  ExpectDate(combined.Date(), 2000, 1, 1, 2);
}

TEST_F(RegressionFileTest, RewindAfterTheEndDeliversTheStartRecordAgain) {
  Open(TextFile({{2000, 1, 1, 0, 1.0}, {2000, 1, 1, 1, 2.0}}), Date(2000, 1, 1, 0));
  ASSERT_EQ(KeysToTheEnd().size(), 1U);
  ASSERT_EQ(endOfData_, 1);

  endOfData_ = 0;
  file_.Rewind(Date(2000, 1, 1, 0));
  ExpectDate(file_.Date(), 2000, 1, 1, 0);
  // After a seek the next call gives the record behind the start record, here hour 1. After
  // Rewind() it gives the start record itself, so two keys come back where the first pass gave
  // one.
  EXPECT_EQ(KeysToTheEnd(), (std::vector<std::int64_t>{DateKey(2000, 1, 1, 0), DateKey(2000, 1, 1, 1)}));
  EXPECT_EQ(file_.BufferCapacity(), RegressionFile::kBufferRecords);
}

TEST_F(RegressionFileTest, RewindWhenTheStartRecordIsTheLastRefillsAtFullCapacity) {
  // The first fill finds no record after the start record; the buffer must
  // not shrink to nothing for the repetitions that follow.
  Open(TextFile({{2000, 1, 1, 0, 1.0}, {2000, 1, 1, 1, 2.0}}), Date(2000, 1, 1, 1));
  EXPECT_TRUE(KeysToTheEnd().empty());
  // The second round starts from the state that the first refill and its end of data left behind.
  for (int repetition = 0; repetition < 2; ++repetition) {
    endOfData_ = 0;
    file_.Rewind(Date(2000, 1, 1, 1));
    EXPECT_EQ(KeysToTheEnd(), (std::vector<std::int64_t>{DateKey(2000, 1, 1, 1)})) << repetition;
    EXPECT_EQ(ParameterList(file_.Parameters()), Sequence(2.0));
  }
}

TEST(RegressionBinaryDecoding, BytesAreLittleEndian) {
  // Zeroed, so the parameters from h1 to cx, which are not set below, must decode as 0.0.
  std::array<unsigned char, 120> bytes{};
  const unsigned char head[] = {
      0xD0, 0x07, 0,    0,    0,    0,    0,    0,     // year 2000
      0x0C, 0,    0,    0,    0,    0,    0,    0,     // month 12
      0x1F, 0,    0,    0,    0,    0,    0,    0,     // day 31
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // hour -1
      0,    0,    0,    0,    0,    0,    0xF0, 0x3F,  // a1 = 1.0
      0,    0,    0,    0,    0,    0,    0x04, 0xC0,  // b1 = -2.5
  };
  std::copy(std::begin(head), std::end(head), bytes.begin());
  // The last byte of the record is the top byte of cy, so a wrong record length or offset would
  // show here.
  bytes[119] = 0x40;  // cy = 2.0 (0x4000000000000000)
  const RegressionFile::Record record = DecodeBinaryRegressionRecord(bytes);
  // Eight FF bytes must come out as -1, which holds only if the date fields are read as signed.
  ExpectDate(record.date, 2000, 12, 31, -1);
  EXPECT_EQ(ParameterList(record.parameters),
            (std::vector<double>{1.0, -2.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0}));
}

TEST_F(RegressionFileTest, BinaryFileIsReadRecordByRecord) {
  // The year 99 becomes 1999, so the rule for short years holds for binary records too.
  Open(BinaryFile({{1999, 12, 31, 23, -1.5}, {2000, 1, 1, 0, 0.25}, {2000, 1, 1, 1, 100.0}, {99, 1, 1, 2, 7.0}}),
       Date(2000, 1, 1, 0));
  EXPECT_FALSE(file_.TextMode());
  EXPECT_EQ(ParameterList(file_.Parameters()), Sequence(0.25));
  file_.NextRegressionRecord(kFarEnd, true, endOfData_);
  EXPECT_EQ(ParameterList(file_.Parameters()), Sequence(100.0));
  file_.NextRegressionRecord(kFarEnd, true, endOfData_);
  ExpectDate(file_.Date(), 1999, 1, 1, 2);
  EXPECT_EQ(ParameterList(file_.Parameters()), Sequence(7.0));
  file_.NextRegressionRecord(kFarEnd, true, endOfData_);
  EXPECT_EQ(endOfData_, 1);
}

TEST_F(RegressionFileTest, BinaryShortLastRecordAndEndRecordEndTheData) {
  struct Case {
    std::string name;
    std::string tail;
  };
  // 60 bytes hold the date (32) and three and a half parameters (28). Such a remainder ends the
  // data without an error, and the record before it stays current.
  const Case cases[] = {{"short record", BinaryRecord({2000, 1, 1, 2, 3.0}).substr(0, 60)},
                        {"end record", BinaryRecord({0, 0, 0, 0, 0.0}) + BinaryRecord({2000, 1, 1, 2, 3.0})}};
  for (const Case& c : cases) {
    RegressionFile file(&log_, "temperature");
    const std::string name = dir_.Write("tail.bin", BinaryFile({{2000, 1, 1, 0, 1.0}, {2000, 1, 1, 1, 2.0}}) + c.tail);
    file.SeekRegressionStartDate(name, Date(2000, 1, 1, 0));
    short end = 0;
    file.NextRegressionRecord(kFarEnd, true, end);
    EXPECT_EQ(end, 0) << c.name;
    file.NextRegressionRecord(kFarEnd, true, end);
    EXPECT_EQ(end, 1) << c.name;
    ExpectDate(file.Date(), 2000, 1, 1, 1);
  }
}

TEST_F(RegressionFileTest, RecordsBeyondOneBufferAreRefilled) {
  // With the start record the file holds kBufferRecords + 4 records. After the seek, one full
  // buffer and a second fill of three remain.
  const int records = static_cast<int>(RegressionFile::kBufferRecords) + 3;
  std::vector<RecordSpec> specs;
  // Hours run from 0 to 23 and carry into the day: k = 25 is day 2, hour 1. The value k in a1
  // identifies each record, so one lost or repeated at the refill is noticed.
  for (int k = 0; k <= records; ++k) specs.push_back({2000, 1, 1 + k / 24, k % 24, static_cast<double>(k)});
  Open(BinaryFile(specs), Date(2000, 1, 1, 0));
  for (int k = 1; k <= records; ++k) {
    file_.NextRegressionRecord(kFarEnd, true, endOfData_);
    ASSERT_EQ(endOfData_, 0) << k;
    ASSERT_EQ(file_.Parameters().a1, static_cast<double>(k));
    ASSERT_EQ(file_.Date().day, 1 + k / 24);
    ASSERT_EQ(file_.Date().hour, k % 24);
  }
  // The count is that of the latest fill, not of the whole file.
  EXPECT_EQ(file_.RecordsInBuffer(), 3U);
  file_.NextRegressionRecord(kFarEnd, true, endOfData_);
  EXPECT_EQ(endOfData_, 1);
}

// A binary record whose parameter is not finite would give NaN grids.
TEST_F(RegressionFileTest, BinaryParameterThatIsNotFiniteEndsWithCode19) {
  std::string bytes = BinaryFile({{2000, 1, 1, 0, 1.0}});
  std::string bad = BinaryRecord({2000, 1, 1, 1, 2.0});
  // Offset 4 * 8 + 3 * 8 = 56 is the fourth parameter, a2. It is overwritten with the eight bytes
  // of a NaN taken from the first parameter of another record, so the length stays 120 and the
  // other fields stay finite.
  bad.replace(4 * 8 + 3 * 8, 8, BinaryRecord({0, 0, 0, 0, std::nan("")}).substr(4 * 8, 8));
  const std::string name = dir_.Write("nan.bin", bytes + bad);
  RegressionFile file(&log_, "temperature");
  file.SeekRegressionStartDate(name, Date(2000, 1, 1, 0));
  short end = 0;
  EXPECT_EQ(ErrorCodeOf([&] { file.NextRegressionRecord(kFarEnd, true, end); }), 19);
  EXPECT_NE(Console().find("error reading regression file " + name +
                           ": the record of 1.1.2000, hour 1 holds a parameter that is not a finite number"),
            std::string::npos)
      << Console();
}

// A link to a device (/dev/zero, /dev/urandom) is refused as a file that
// cannot be opened: reading it would never end or never find the date. A
// line longer than 16 MiB ends with the record code.
TEST_F(RegressionFileTest, ADeviceOrAnEndlessLineIsRefused) {
  for (const char* device : {"/dev/zero", "/dev/urandom"}) {
    const std::string link = dir_.File("device.dat");
    // The second pass uses the same path, and create_symlink fails if something already exists
    // there.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(device, link);
    console_.str("");
    RegressionFile file(&log_, "temperature");
    EXPECT_EQ(ErrorCodeOf([&] { file.SeekRegressionStartDate(link, Date(2000, 1, 1, 0)); }), 49) << device;
    EXPECT_NE(Console().find("\nerror opening file " + link + "\n"), std::string::npos) << Console();
  }
  // 17 << 20 is 17825792 blanks, above the limit of 16777216 bytes. The limit is met during the
  // seek, before the start date at the end of the line counts.
  const std::string name = dir_.Write("long.dat", kHeader + std::string(17u << 20, ' ') + "2000 1 1 0\n");
  console_.str("");
  RegressionFile file(&log_, "temperature");
  EXPECT_EQ(ErrorCodeOf([&] { file.SeekRegressionStartDate(name, Date(2000, 1, 1, 0)); }), 19);
  EXPECT_NE(Console().find(name + ": a line longer than 16777216 bytes (16 MiB)"), std::string::npos)
      << Console().substr(0, 300);
}

TEST_F(RegressionFileTest, FileThatCannotBeOpened) {
  // File() gives a path in the temporary directory; nothing is written there.
  const std::string name = dir_.File("absent.dat");
  EXPECT_EQ(ErrorCodeOf([&] { file_.SeekRegressionStartDate(name, Date(2000, 1, 1, 0)); }), 49);
  EXPECT_NE(Console().find("\nerror opening file " + name + "\n"), std::string::npos);
}

TEST_F(RegressionFileTest, FileGoneBeforeAFillNamesItsForm) {
  struct Case {
    bool text;
    std::string message;
  };
  // The two forms word the message differently: text starts with a blank line, binary has none but
  // adds "in binary mode" after the name.
  const Case cases[] = {{true, "\nerror opening file "}, {false, "error opening regression file "}};
  for (const Case& c : cases) {
    RegressionFile file(&log_, "temperature");
    const std::vector<RecordSpec> specs = {{2000, 1, 1, 0, 1.0}, {2000, 1, 1, 1, 2.0}};
    const std::string name = dir_.Write("gone.dat", c.text ? TextFile(specs) : BinaryFile(specs));
    file.SeekRegressionStartDate(name, Date(2000, 1, 1, 0));
    // The seek has already succeeded. The next record needs a fill, which opens the file by name
    // again and so fails with code 49.
    std::filesystem::remove(name);
    console_.str("");
    short end = 0;
    EXPECT_EQ(ErrorCodeOf([&] { file.NextRegressionRecord(kFarEnd, true, end); }), 49);
    EXPECT_EQ(Console(), c.message + name + (c.text ? "" : " in binary mode") + "\n");
  }
}

}  // namespace
}  // namespace tavrin
