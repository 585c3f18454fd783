/*
 * Checks how a rule section of the control file becomes a RuleTable. Each test hands a section as
 * text to the fixture, which writes it to a temporary control file, opens that and calls
 * ReadRuleSection. The results are compared entry by entry, with rows and periods counted from 1,
 * or as an error code and a logged message for malformed text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "routing/reservoirs/operating_rules.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

class RuleSectionsTest : public ::testing::Test {
 protected:
  // With abstraction set, a TargetCap line is expected between the table and the WeekDays line;
  // without it the caps stay at -1.
  routing::RuleTable Read(const std::string& text, bool abstraction, const std::string& header = "[rule_1]") {
    // A foreign section comes first, so the reader has to search for its header.
    dir_.Write("control.txt", "[other]\n1 2 3\n" + text);
    // A test may call Read several times on the same file object, so the previous file is closed
    // before the rewritten one is opened.
    file_.Close();
    EXPECT_TRUE(file_.Open(dir_.File("control.txt")));
    return routing::ReadRuleSection(file_, header, abstraction, &log_);
  }
  std::string Log() const { return console_.str(); }

  // The order of these members matters: log_ is built from dir_ and console_, so both must be
  // declared before it, and they also outlive it.
  TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  ControlFile file_;
};

TEST_F(RuleSectionsTest, AReservoirRuleWithPeriodsWeekdaysAndHours) {
  const routing::RuleTable t = Read(
      "[rule_1]\n3 1 91 182\n0 0 0 0\n100 1 2 3\n300 5 2 3\nWeekDays = 12345 67 1234567\nstart_hour = 8 0 0\n"
      "stop_hour = 18 24 24\n[next]\n",
      false);
  EXPECT_EQ(t.rows, 3);
  EXPECT_EQ(t.periods, 3);
  EXPECT_EQ(t.periodDay[2], 91);
  EXPECT_EQ(t.x[3], 300.0);
  EXPECT_EQ(t.y[1][3], 5.0);
  // Each slope belongs to the row at its lower end: (1 - 0) / 100 = 0.01, then (5 - 1) / 200 =
  // 0.02. The last row has no successor and keeps 0.
  EXPECT_DOUBLE_EQ(t.slope[1][1], 0.01);
  EXPECT_DOUBLE_EQ(t.slope[1][2], 0.02);
  EXPECT_EQ(t.slope[1][3], 0.0);
  EXPECT_EQ(t.slope[2][2], 0.0);
  EXPECT_EQ(t.weekdays[1], 12345);
  EXPECT_EQ(t.weekdays[2], 67);
  EXPECT_EQ(t.startHour[1], 8);
  EXPECT_EQ(t.stopHour[3], 24);
  EXPECT_EQ(t.targetCap[1], -1.0);
}

// A count line with the row count alone is one period from day 1; a key
// line without its key uses up its line and leaves -1.
TEST_F(RuleSectionsTest, MissingKeysAndOnePeriod) {
  // The lines are taken by position: "no caps here" stands in for TargetCap, "start_hour = 3" for
  // WeekDays and the blank line for start_hour.
  const routing::RuleTable t = Read("[rule_1]\n2\n0 0\n10 4\nno caps here\nstart_hour = 3\n\n", true);
  EXPECT_EQ(t.periods, 1);
  EXPECT_EQ(t.periodDay[1], 1);
  EXPECT_EQ(t.targetCap[1], -1.0);
  EXPECT_EQ(t.weekdays[1], -1);
  EXPECT_EQ(t.startHour[1], -1);  // the WeekDays line was "start_hour = 3"
  EXPECT_EQ(t.stopHour[1], -1);
  // One row with period days 1 and 200, hence two rates in the row and two values behind every
  // key.
  const routing::RuleTable capped =
      Read("[rule_1]\n1 1 200\n0 1 2\nTargetCap = 5 6\nWeekDays = 1 2\nstart_hour = 0 0\nstop_hour = 24 24\n", true);
  EXPECT_EQ(capped.targetCap[2], 6.0);
  EXPECT_EQ(capped.weekdays[2], 2);
  // A one-row table has no slope.
  EXPECT_EQ(capped.slope[1][1], 0.0);
  // At the end of the file the previous line is examined again.
  const routing::RuleTable last = Read("[rule_1]\n1\n0 7\nWeekDays = 5", false);
  EXPECT_EQ(last.weekdays[1], 5);
  EXPECT_EQ(last.startHour[1], -1);
}

TEST_F(RuleSectionsTest, MalformedSectionsEndTheRunNamingSectionAndLine) {
  struct Case {
    std::string text;
    int code;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"[rule_2]\n1\n0 1\n", 34, "section [rule_1] not found in control file"},
      {"[rule_1]\n\n0 1\n", 17, "line 1 of the section: too few numbers"},
      {"[rule_1]\n0\n0 1\n", 17, "line 1 of the section: the row count must be a whole number of at least 1"},
      {"[rule_1]\n2 1 1\n0 1 1\n1 1 1\n", 17, "line 1 of the section: the period days must increase strictly"},
      {"[rule_1]\n2 100 50\n0 1 1\n1 1 1\n", 17, "the period days must increase strictly"},
      {"[rule_1]\n2 1 50\n0 1 1\n1 1\n", 17, "line 3 of the section: too few numbers"},
      {"[rule_1]\n2\n0 1\n1 x\n", 17, "line 3 of the section: only numbers, blanks and tabs are allowed"},
      {"[rule_1]\n2\n5 1\n1 1\n", 17, "line 3 of the section: the table arguments must not decrease"},
      {"[rule_1]\n2\n0 1\n", 17, "line 3 of the section: the control file ends before this line"},
      {"[rule_1]\n1\n0 1\nWeekDays 12345\n", 17, "line 3 of the section: no \"=\" behind the key"},
      {"[rule_1]\n1 1 90\n0 1 1\nWeekDays = 12345\n", 17, "line 3 of the section: too few values behind \"=\""},
  };
  for (const Case& c : cases) {
    console_.str("");
    EXPECT_EQ(ErrorCodeOf([&] { Read(c.text, false); }), c.code) << c.text;
    EXPECT_NE(Log().find(c.message), std::string::npos) << c.text << "\n" << Log();
    if (c.code == 17) {
      EXPECT_NE(Log().find("section [rule_1]"), std::string::npos) << Log();
    }
  }
}

TEST_F(RuleSectionsTest, TheHeaderIsTheFirstWordOfALine) {
  // A header inside a line is no header; the one at the start of a line is.
  const routing::RuleTable t = Read("x [rule_1]\n[rule_1] reservoir\n1\n0 9\n", false);
  // Had the first line been taken as the header, "[rule_1] reservoir" would have been read as the
  // count line and the run ended.
  EXPECT_EQ(t.y[1][1], 9.0);
}

}  // namespace
}  // namespace tavrin::test
