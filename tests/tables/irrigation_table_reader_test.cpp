/*
 * Checks the irrigation part of a control file from raw text to the finished rule table, including
 * the errors that end a run. Each test writes its text to a temporary file, opens it through a
 * small configuration object and calls the reader, then compares the settings or the error code
 * and console text. The fixture's log writes into a string stream, so a successful read can be
 * checked for silence and a failed one for its exact message. Tables and schedules are numbered
 * from 1.
 */
#include "tables/irrigation_table_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// The configuration object's part that the reader needs: its control file,
// its logger, its name and its month table.
class Defaults : public modelobject {
 public:
  // Month lengths are indexed by month number, so element 2 is February. A control file that does
  // not open is recorded as a test failure, but construction goes on.
  Defaults(DiagnosticLog& log, const std::string& controlFile, int februaryDays)
      : modelobject(&log, controlFile, 0, false, false, "", "", nullptr, 0, nullptr) {
    // This name ends up in the reader's messages: the unreadable switch case below expects
    // "defaults" in its console text.
    moduleName_ = "defaults";
    monthLengths_[2] = februaryDays;
    EXPECT_TRUE(controlFile_.Open(controlFile));
  }
  // Variant 2 reads the irrigation sections; variant 1 is used below to show that they are
  // skipped.
  IrrigationSettings Read(int modelVariant = 2) {
    return ReadIrrigationTable(*this, log_, controlFile_, monthLengths_, modelVariant);
  }
};

// The help text that follows every rule error.
const std::string kRuleHelp =
    "there are 4 possible ways to define irrigation rules:\n"
    "two schedule variants:\n"
    "1.: \"starting from MM DD with XX mm to MM DD with YY mm every ZZ day\"\n"
    "2.: \"starting from MM DD with XX mm AA times every ZZ days\"\n"
    " where MM and DD are Month and day, XX is the first irrigation amount \n"
    " per irrigation event in mm/day, ZZ is the time step (e.g. every 4 days..),\n"
    " YY is the last irrigation amount in mm/day (it is linearly interpolated)\n"
    " and AA is a repeat counter (only in the secound format).\n"
    " The model recognises both formats by the different formats by analysing the\n"
    " key-words \"starting from\", \"to\" and \"times\"\n"
    " note: there may be defined multiple irrigation schemes in one row,\n"
    " but they have to be of the same type (1. or 2.) \n"
    " and they have to be seperated by a semicolon (;)\n"
    " 3.: irrigation control by demand (1): suction (psi) for start and end of irrigation must be provided\n"
    " 4.: irrigation control by demand (2): ratio between ETR and ETP for irrigation start must be provided\n";

class IrrigationTableReading : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::ostringstream console_;
  // Must stay declared after dir_ and console_: members are initialised in declaration order, and
  // this initialiser uses both.
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};

  // Every call writes the same file name, so finish reading from one object before opening the
  // next. The returned object keeps using the fixture's log and must not outlive it.
  Defaults Open(const std::string& text, int februaryDays = 28) {
    return Defaults(log_, dir_.Write("run.ctl_0.$$$", text), februaryDays);
  }
};

// An entry starts with code, name, method and origin; the method decides what follows. Method 1
// has two suctions, a count and that many month, day and amount triples, which may run over
// several lines. Method 2 has two suctions and a worded rule, method 3 the suctions alone, and
// method 4 a single ratio.
const char kFourMethods[] =
    "[irrigation]\n"
    "1 flow control parameter for irrigation\n"
    "60 time interval\n"
    "[irrigation_table]\n"
    "4\n"
    "10 vineyard 1 2 5.5 1.5 3\n"
    "   5 1 10\n"
    "   6 15 12.5   2 29 3\n"
    "20 orchard 2 1 20 3.45 starting from 5 1 with 10 mm to 5 31 with 20 mm every 10 day\n"
    "30 maize 3 2 8 2.5\n"
    "40 potato 4 1 0.7\n";

TEST_F(IrrigationTableReading, ReadsEveryMethod) {
  Defaults defaults = Open(kFourMethods);
  const IrrigationSettings settings = defaults.Read();
  EXPECT_EQ(settings.irrigationSwitch, 1);
  const IrrigationTable& table = settings.table;
  // Four entries give five elements, because element 0 is not an entry; the rule count leaves it
  // out.
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(IrrigationRuleCount(table), 4);

  const IrrigationRule& dated = table[1];
  EXPECT_EQ(dated.code, 10);
  EXPECT_EQ(dated.name, "vineyard");
  EXPECT_EQ(dated.method, irrigation_method::kDatedTable);
  EXPECT_EQ(dated.origin, 2);
  EXPECT_EQ(dated.psi_dry, 5.5);
  EXPECT_EQ(dated.psi_wet, 1.5);
  EXPECT_EQ(dated.min_etr_etp, 0.0);
  ASSERT_EQ(dated.ScheduleCount(), 3);
  EXPECT_EQ(dated.schedule[2].month, 6);
  EXPECT_EQ(dated.schedule[2].day, 15);
  EXPECT_EQ(dated.schedule[2].amount, 12.5);
  EXPECT_EQ(dated.schedule[3].month, 2);  // February 29 applies in leap years
  EXPECT_EQ(dated.schedule[3].day, 29);

  const IrrigationRule& worded = table[2];
  EXPECT_EQ(worded.method, irrigation_method::kScheduleRules);
  EXPECT_EQ(worded.origin, 1);
  EXPECT_EQ(worded.psi_dry, 20.0);
  EXPECT_EQ(worded.psi_wet, 3.45);
  ASSERT_EQ(worded.ScheduleCount(), 4);
  // From 1 to 31 May every 10 days gives events on days 1, 11, 21 and 31. Four events have three
  // gaps, so the amount rises by (20 - 10) / 3 per event, from 10 to 20. Element 0 only fills the
  // unused place.
  const int days[] = {0, 1, 11, 21, 31};
  const double amounts[] = {0, 10.0, 10.0 + 10.0 / 3.0, 10.0 + 20.0 / 3.0, 20.0};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(worded.schedule[k].month, 5);
    EXPECT_EQ(worded.schedule[k].day, days[k]);
    // The thirds have no exact binary form, so the interpolated amounts are compared with a
    // tolerance.
    EXPECT_NEAR(worded.schedule[k].amount, amounts[k], 1e-12);
  }

  const IrrigationRule& suction = table[3];
  EXPECT_EQ(suction.method, irrigation_method::kSuctionDemand);
  EXPECT_EQ(suction.psi_dry, 8.0);
  EXPECT_EQ(suction.psi_wet, 2.5);
  EXPECT_EQ(suction.min_etr_etp, 0.0);
  EXPECT_EQ(suction.ScheduleCount(), 0);
  // Without a schedule the list lacks even element 0, so the schedule count has to give 0 for an
  // empty list instead of size minus one.
  EXPECT_TRUE(suction.schedule.empty());

  const IrrigationRule& ratio = table[4];
  EXPECT_EQ(ratio.code, 40);
  EXPECT_EQ(ratio.method, irrigation_method::kEvapotranspirationDemand);
  EXPECT_EQ(ratio.min_etr_etp, 0.7);
  // The potato entry gives no suctions, so these are preset values. They are not left over from
  // the entry before it, which has 8 and 2.5.
  EXPECT_EQ(ratio.psi_dry, 20.0);
  EXPECT_EQ(ratio.psi_wet, 3.45);
  EXPECT_EQ(ratio.ScheduleCount(), 0);
  EXPECT_EQ(console_.str(), "");
}

TEST_F(IrrigationTableReading, SwitchOffOrEarlierVariantReadsNoTable) {
  Defaults off = Open("[irrigation]\n0\n");  // no [irrigation_table] needed
  const IrrigationSettings settings = off.Read();
  EXPECT_EQ(settings.irrigationSwitch, 0);
  EXPECT_TRUE(settings.table.empty());
  EXPECT_EQ(IrrigationRuleCount(settings.table), 0);

  // This text has no section at all. The early variant therefore has to return before searching
  // for [irrigation], since a missing section ends the run with code 17.
  Defaults early = Open("nothing here\n");
  EXPECT_EQ(early.Read(1).irrigationSwitch, 0);
  EXPECT_EQ(console_.str(), "");
}

TEST_F(IrrigationTableReading, EmptyTableAndAnyOtherSwitchValue) {
  Defaults defaults = Open("[irrigation]\n-1\n[irrigation_table]\n0\n");
  const IrrigationSettings settings = defaults.Read();
  EXPECT_EQ(settings.irrigationSwitch, -1);
  // A table that was read but has no entries still holds element 0, unlike the table of a
  // switched-off run, which has size 0.
  ASSERT_EQ(settings.table.size(), 1u);
  EXPECT_EQ(IrrigationRuleCount(settings.table), 0);
}

TEST_F(IrrigationTableReading, OtherMethodsReadTheirSuctionsOnly) {
  // Methods the irrigation module treats as no rule, and any origin, are kept.
  Defaults defaults = Open("[irrigation]\n1\n[irrigation_table]\n2\n5 fallow 0 3 8 2\n6 lawn 7 0 9 1\n");
  const IrrigationTable table = defaults.Read().table;
  ASSERT_EQ(IrrigationRuleCount(table), 2);
  EXPECT_EQ(table[1].method, 0);
  EXPECT_EQ(table[1].origin, 3);
  EXPECT_EQ(table[2].method, 7);
  EXPECT_EQ(table[2].psi_dry, 9.0);
  EXPECT_EQ(table[2].psi_wet, 1.0);
  EXPECT_EQ(table[2].ScheduleCount(), 0);
}

// A worded rule limits a day beyond the month's end: 30 February becomes the 28th or 29th,
// depending on the owner's month table. One day later is 1 March in both cases. In a dated table
// the same date is an error.
TEST_F(IrrigationTableReading, WordedRulesFollowTheOwnersFebruary) {
  const std::string text =
      "[irrigation]\n1\n[irrigation_table]\n1\n"
      "7 wheat 2 1 20 3 starting from 2 30 with 5 mm 2 times every 1 days\n";
  for (const int february : {28, 29}) {
    Defaults defaults = Open(text, february);
    // The rule is copied because the settings returned by Read are a temporary that ends with this
    // statement.
    const IrrigationRule rule = defaults.Read().table[1];
    ASSERT_EQ(rule.ScheduleCount(), 2);
    EXPECT_EQ(rule.schedule[1].month, 2);
    EXPECT_EQ(rule.schedule[1].day, february);
    EXPECT_EQ(rule.schedule[2].month, 3);
    EXPECT_EQ(rule.schedule[2].day, 1);
  }
}

TEST_F(IrrigationTableReading, NamesUpToFiftyCharacters) {
  // Exactly 50 characters is the longest name accepted; the failure cases below use 51.
  const std::string name50(50, 'n');
  Defaults defaults = Open("[irrigation]\n1\n[irrigation_table]\n1\n3 " + name50 + " 3 1 8 2\n");
  EXPECT_EQ(defaults.Read().table[1].name, name50);
}

TEST_F(IrrigationTableReading, FailuresEndTheRunWithTheirCodeAndMessage) {
  const std::string head = "[irrigation]\n1\n[irrigation_table]\n";
  const std::string first = "10 vine 3 1 8 2\n";  // a good entry at position 1
  // Code 17 covers a missing section, an unreadable switch and a name that is too long; code 29
  // covers a bad entry count and values or rule texts that cannot be used. The "irrigation code"
  // in a message is the entry's position, not its code field: the orchard with code 20 is reported
  // as 2 when it follows the vine entry. The index in month[2] likewise counts triples from 1.
  const struct {
    std::string text;
    int code;
    std::string console;
  } cases[] = {
      {"[irrigation_table]\n0\n", 17, "error in control file, [irrigation]; (EOF)not found!\n"},
      {"[irrigation]\nyes\n", 17,
       "--> In .\n  Next line in Tavrin control file: \nyes\n"
       "error in control file, flow control parameter for ; defaultsnot found!\n"},
      {"[irrigation]\n1\n", 17, "error in control file, [irrigation_table]; (EOF)not found!\n"},
      {head + "many\n", 29, "the number of irrigation types in [irrigation_table] could not be read\n\n"},
      {head + "-2\n", 29, "the number of irrigation types in [irrigation_table] could not be read\n\n"},
      {head + "2\n" + first + "20 orchard two 1 8 2\n", 29,
       "for irrigation code 2: code, name, method, or origin could not be read correctly\n\n"},
      {head + "3\n" + first + "20 orchard 3 1 8 2\n", 29,  // fewer entries than counted
       "for irrigation code 3: code, name, method, or origin could not be read correctly\n\n"},
      {head + "1\n20 " + std::string(51, 'n') + " 3 1 8 2\n", 17,
       "for irrigation code 1: the name " + std::string(51, 'n') + " is longer than 50 characters\n\n"},
      {head + "2\n" + first + "20 orchard 4 1 low\n", 29,
       "for irrigation code 2: min(ETR/ETP) could not be read correctly\n\n"},
      {head + "1\n20 orchard 3 1 8 nan\n", 29,
       "for irrigation code 1: psi_dry or psi_wet could not be read correctly\n\n"},
      {head + "1\n20 orchard 1 1 8 2 x\n", 29, "for irrigation code 1: tabcnt could not be read correctly\n\n"},
      {head + "1\n20 orchard 1 1 8 2 -1\n", 29, "for irrigation code 1: tabcnt could not be read correctly\n\n"},
      {head + "1\n20 orchard 1 1 8 2 3 5 1 10 5 x 10\n", 29,
       "for irrigation code 1 month[2] or day[2] or amount[2] could not be read\n\n"},
      {head + "1\n20 orchard 1 1 8 2 2 5 1 10 13 1 10\n", 29,
       "for irrigation code 1 month[2] or day[2] or amount[2] could not be read\n\n"},
      {head + "1\n20 orchard 1 1 8 2 2 5 1 10 2 30 10\n", 29,
       "for irrigation code 1 month[2] or day[2] or amount[2] could not be read\n\n"},
      {head + "1\n20 orchard 1 1 8 2 2 5 1 10 4 1\n", 29,
       "for irrigation code 1 month[2] or day[2] or amount[2] could not be read\n\n"},
      {head + "2\n" + first + "20 orchard 2 1 8 2 from 5 1 with 10 mm 2 times every 7 days\n", 29,
       "irrigation description for irrigation type 2 is wrong " + kRuleHelp + "\n"},
      {head + "1\n20 orchard 2 1 8 2 starting from 5 1 with 10 mm every 7 days\n", 29,
       "none of the keywords \"to\" or \"times\" could be found!\n\n"
       "irrigation description for irrigation type 1 is wrong " +
           kRuleHelp + "\n"},
      {head + "1\n20 orchard 2 1 8 2 starting from 5 1 with 10 mm 0 times every 7 days\n", 29,
       "irrigation description for irrigation type 1 is wrong " + kRuleHelp + "\n"},
  };
  for (const auto& c : cases) {
    // All cases share one log and stream, so text from the case before would otherwise spoil the
    // exact comparison.
    console_.str("");
    Defaults defaults = Open(c.text);
    // A read that does not fail yields code 0, which matches no case; the control file text is
    // printed to identify the case.
    EXPECT_EQ(test::ErrorCodeOf([&] { defaults.Read(); }), c.code) << c.text;
    EXPECT_EQ(console_.str(), c.console) << c.text;
  }
}

TEST_F(IrrigationTableReading, RuleTextIsTheRestOfItsLineOnly) {
  // The rule text of type 1 has no interval; the next line's must not serve.
  Defaults defaults = Open(
      "[irrigation]\n1\n[irrigation_table]\n2\n"
      "1 a 2 1 8 2 starting from 5 1 with 10 mm 2 times\n"
      "2 b 2 1 8 2 starting from 6 1 with 10 mm 2 times every 7 days\n");
  // Entry 1 has a repeat count but no "every" part. A missing interval is an error and gets no
  // default, even though the entry on the next line is complete.
  EXPECT_EQ(test::ErrorCodeOf([&] { defaults.Read(); }), 29);
}

}  // namespace
}  // namespace tavrin
