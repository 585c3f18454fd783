/*
 * Writes small control files, reads them back through a model object and checks the values, the
 * error codes and the exact console text. A read first moves to a section with FindSection and
 * then takes values one after another, so the order of the calls must follow the order of the
 * text. Failures surface as error codes caught by ErrorCodeOf: 17 for a missing section or an
 * unreadable value, 18 and 19 for write and read errors. The last test uses ControlFile alone,
 * without a model object around it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "framework/control_file.h"
#include "framework/model_object.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// A model object that reads a control file written by the test.
class Reader : public modelobject {
 public:
  Reader(DiagnosticLog& log, const std::string& controlFile)
      : modelobject(&log, controlFile, 0, false, false, "", "", nullptr, 0, nullptr) {
    // The module name ends up in the error messages, which the tests below compare in full.
    moduleName_ = "snow_model";
    EXPECT_TRUE(controlFile_.Open(controlFile));
  }
  ControlFile& File() { return controlFile_; }
};

// The log is built from the folder and the console stream, so both must be declared before it;
// members are initialized in the order of declaration.
class ControlFileAccess : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};

  Reader Open(const std::string& text) { return Reader(log_, dir_.Write("run.ctl_0.$$$", text)); }
};

// The label passed to ReadValue is not matched against the file: "time interval for " reads a line
// that says only "time interval". What follows the value on its line, line end included, comes
// back in rest.
TEST_F(ControlFileAccess, FindsTheFirstSectionAndReadsLabelledValues) {
  Reader r = Open(
      "[snow_model] first\n"
      "1 flow control parameter for snow\n"
      "\n"
      "   60.5   time interval\n"
      "[snow_model] second\n"
      "2\n"
      "map.asc 7 name and code\n");
  ASSERT_TRUE(r.FindSection("[snow_model]", true));
  int flag = 0;
  double interval = 0;
  std::string rest;
  EXPECT_EQ(r.ReadValue(r.File(), flag, "flow control parameter for ", rest), 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(rest, " flow control parameter for snow\n");
  EXPECT_EQ(r.ReadValue(r.File(), interval, "time interval for ", rest), 1);
  EXPECT_EQ(interval, 60.5);
  EXPECT_EQ(rest, "   time interval\n");
  std::string word;
  // Reading does not stop at a section's end: the next word is the second section's header, and
  // the rest of that line goes with it, so the 2 below is read next.
  r.ReadValue(r.File(), word, "a word", rest);
  EXPECT_EQ(word, "[snow_model]");
  r.ReadValue(r.File(), flag, "a flag", rest);
  std::string name;
  int code = 0;
  EXPECT_EQ(r.ReadTwoValues(r.File(), name, code, "name and code", rest), 2);
  EXPECT_EQ(name, "map.asc");
  EXPECT_EQ(code, 7);
  EXPECT_EQ(console_.str(), "");
}

TEST_F(ControlFileAccess, SectionSearchRules) {
  const struct {
    const char* text;
    const char* section;
    bool found;
  } cases[] = {
      {"[a]\n1\n", "[a]", true},   {"x [a]\n[a] is also a first word\n1\n", "[a]", true},
      {"[A]\n1\n", "[a]", false},                             // exact comparison
      {"[ab]\n1\n", "[a]", false}, {"1\n[a]", "[a]", false},  // last line without line end
      {"1\n[a]\n", "[a]", true},                              // last line with line end
      {"", "[a]", false},
  };
  for (const auto& c : cases) {
    Reader r = Open(c.text);
    // With false as second argument a missing section is only reported by the return value; with
    // true it ends the run, as the next test shows.
    EXPECT_EQ(r.FindSection(c.section, false), c.found) << c.text;
  }
}

TEST_F(ControlFileAccess, MissingRequiredSectionEndsWith17) {
  Reader r = Open("[other]\n1\n");
  EXPECT_EQ(test::ErrorCodeOf([&] { r.FindSection("[snow_model]", true); }), 17);
  EXPECT_EQ(console_.str(), "error in control file, [snow_model]; (EOF)not found!\n");
}

TEST_F(ControlFileAccess, UnreadableValueShowsTheNextWord) {
  const struct {
    const char* text;
    const char* nextWord;
  } cases[] = {
      {"[s]\nabc 1 flag\n", "abc"},
      {"[s]\n", ""},  // the value line is missing at the end
      {"[s]\n99999999999 too large\n", "99999999999"},
      {"[s]\n+-4 no number\n", "+-4"},
  };
  for (const auto& c : cases) {
    // All cases write to the same console stream, so each starts by emptying it.
    console_.str("");
    Reader r = Open(c.text);
    r.FindSection("[s]", true);
    int value = 0;
    std::string rest;
    EXPECT_EQ(test::ErrorCodeOf([&] { r.ReadValue(r.File(), value, "flow control parameter for ", rest); }), 17);
    // Only the next word is shown although the text announces a line: "abc", not "abc 1 flag". The
    // failed read has left the word whole, so even "+-4" appears with both signs.
    EXPECT_EQ(console_.str(), std::string("--> In .\n  Next line in Tavrin control file: \n") + c.nextWord +
                                  "\nerror in control file, flow control parameter for ; snow_modelnot found!\n")
        << c.text;
  }
}

// A real that is not finite or too large for its type ends the run as
// any unreadable value does; "nan" would otherwise reach grids and
// statistics, for instance as a scaling factor.
TEST_F(ControlFileAccess, NonFiniteAndOverflowingRealsEndWith17) {
  for (const char* word : {"nan", "-nan", "NaN", "inf", "-Inf", "infinity", "1e999", "-1e999", "0x1p99999"}) {
    console_.str("");
    Reader r = Open(std::string("[s]\n") + word + " scaling factor\n");
    r.FindSection("[s]", true);
    double value = 1.0;
    std::string rest;
    EXPECT_EQ(test::ErrorCodeOf([&] { r.ReadValue(r.File(), value, "scaling factor for ", rest); }), 17) << word;
    // A failed read leaves the caller's variable as it was.
    EXPECT_EQ(value, 1.0) << word;
    EXPECT_NE(console_.str().find(std::string("Next line in Tavrin control file: \n") + word + "\n"),
              std::string::npos)
        << console_.str();
  }
  // The same for a single-precision value beyond its range.
  Reader r = Open("[s]\n1e39\n");
  r.FindSection("[s]", true);
  float single = 0.0f;
  // 1e39 would fit a double but exceeds the largest float, about 3.4e38; the 0 is the number of
  // values read.
  EXPECT_EQ(r.File().Read(single), 0);
}

TEST_F(ControlFileAccess, UnreadablePairEndsWith17WithoutTheNextWord) {
  Reader r = Open("[s]\nmap.asc x\n");
  r.FindSection("[s]", true);
  std::string name;
  int code = 0;
  std::string rest;
  // The name can be read but "x" is no integer, so the pair is incomplete.
  EXPECT_EQ(test::ErrorCodeOf([&] { r.ReadTwoValues(r.File(), name, code, "grid and code ", rest); }), 17);
  EXPECT_EQ(console_.str(), "error in control file, grid and code ; snow_modelnot found!\n");
}

TEST_F(ControlFileAccess, WriteAndReadErrors) {
  Reader r = Open("");
  // The number in the call only appears in brackets in the message; the error code is 18 or 19
  // whatever it is.
  EXPECT_EQ(test::ErrorCodeOf([&] { r.WriteError("out/dem.asc", 3); }), 18);
  EXPECT_EQ(test::ErrorCodeOf([&] { r.ReadError("in/dem.asc", 4); }), 19);
  EXPECT_EQ(console_.str(), "write error out/dem.asc ! (3)\nread error in/dem.asc ! (4)\n");
}

// Read returns 1 for a value, 0 for text that does not convert and -1 at the end of the file. An
// integer stops at the first character that cannot belong to it, so "12abc" gives 12 and then the
// word "abc".
TEST(ControlFile, ConvertsLikeTheStreamFunctions) {
  test::TempDir dir;
  ControlFile f;
  ASSERT_TRUE(f.Open(dir.Write("c", " 12abc\n+3.5e2 -0x1p3 inf 7")));
  int i = 0;
  double d = 0;
  std::string word;
  EXPECT_EQ(f.Read(i), 1);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(f.Read(i), 0);  // "abc" is left for the next read
  EXPECT_EQ(f.Read(word), 1);
  EXPECT_EQ(word, "abc");
  EXPECT_EQ(f.Read(d), 1);
  EXPECT_EQ(d, 350.0);
  EXPECT_EQ(f.Read(d), 1);
  // Hexadecimal reals are accepted: -0x1p3 is -1 times 2 to the power 3.
  EXPECT_EQ(d, -8.0);
  EXPECT_EQ(f.Read(d), 0);  // "inf" is no value of a model
  EXPECT_EQ(d, -8.0);
  EXPECT_EQ(f.Read(word), 1);
  EXPECT_EQ(word, "inf");
  EXPECT_FALSE(f.AtEnd());
  EXPECT_EQ(f.Read(i), 1);
  EXPECT_TRUE(f.AtEnd());  // the last number ends at the end of the file
  EXPECT_EQ(f.Read(i), -1);
  EXPECT_FALSE(ControlFile().Open(dir.File("missing")));
}

}  // namespace
}  // namespace tavrin
