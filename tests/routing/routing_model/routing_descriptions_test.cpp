// The routing descriptions as text: the tokens, the entries a description
// gives, and the two passes over the lines of the control file.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "framework/model_error.h"
#include "routing/routing_model/routing_descriptions.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

using routing::CountToken;
using routing::ParseDescription;
using routing::RoutingDescription;

// Each reach value equals its place in the reading order, so a value that lands in the wrong field
// shows up as a wrong number. The leading blank matters: it ends the code or member list the text
// is appended to, as in "SUMTRIB 2&3" followed by " kh=1".
constexpr char kReach[] = " kh=1 kv=2 B=3 Bv=4 T=5 M=6 Mv=7 I=8 L=9 AE=10";

// Parses descriptions against a small zone table and keeps the log's console output in a string,
// so that a test can check both the error code and the message. The log is built from the
// directory and the stream, so both must stay declared before it.
class RoutingDescriptionsTest : public ::testing::Test {
 protected:
  RoutingDescriptionsTest() {
    // Subbasins 1..20 except 19; 99 is no subbasin.
    zones_.zoneCount = 19;
    zones_.largestCode = 20;
    // The table is indexed by the subbasin code itself, hence 21 places for codes up to 20. A
    // place left at 0 marks a code without a subbasin.
    zones_.codeToPosition.assign(21, 0);
    int position = 0;
    for (int code = 1; code <= 20; ++code) {
      // Positions run on without a gap where a code is left out: code 18 has position 18 and code
      // 20 has position 19, which agrees with the zone count.
      if (code != 19) zones_.codeToPosition[static_cast<std::size_t>(code)] = ++position;
    }
  }
  // The default of 3 inflows is the number for the entire basin. It is the upper limit for a ZL
  // code, which the case "ZL 4" in the fault table exceeds by one.
  RoutingDescription Parse(const std::string& text, int inflows = 3) {
    return ParseDescription(text, 1, zones_, inflows, &log_);
  }
  // Gives 0 for a text that parses without an error. The parsed description is dropped, and the
  // message stays in the log for the caller to search.
  int ParseCode(const std::string& text, int inflows = 3) {
    return ErrorCodeOf([&] { Parse(text, inflows); });
  }
  std::string Log() const { return console_.str(); }

  TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  ZoneTable zones_;
};

TEST(CountToken, CountsEveryOccurrenceAlsoOverlappingAndInsideWords) {
  struct Case {
    const char* text;
    const char* token;
    int count;
  };
  // The search goes on one character after the last hit, not behind it, so "AAA" holds "AA" at 0
  // and at 1. Words are not respected either: "TOOLS OLD" counts once inside each word. Only the
  // case of the letters has to match.
  for (const Case& c :
       {Case{"OL 1 OL 2", "OL", 2}, Case{"TOOLS OLD", "OL", 2}, Case{"AAA", "AA", 2}, Case{"12&13&17", "&", 2},
        Case{"", "OL", 0}, Case{"ol Ol oL", "OL", 0}, Case{"SUMTRIBSUMTRIB", "SUMTRIB", 2}}) {
    EXPECT_EQ(CountToken(c.text, c.token), c.count) << c.text << " / " << c.token;
  }
}

TEST_F(RoutingDescriptionsTest, NumbersTheEntriesOlFirstThenSumtribThenZlWhateverTheirOrderInTheText) {
  // The ZL block stands first in the text but gets the last number: the two OL blocks take 1 and
  // 2, the SUMTRIB block 3 and the ZL block 4. Code that looks up an entry by number depends on
  // this order, not on the order of writing.
  const RoutingDescription d = Parse(std::string("TG 4 A=15.66 F=1 ZL 2 =constant 1.5") + kReach + " SUMTRIB 2&3" +
                                     kReach + " OL 5" + kReach + " OL 6" + kReach);
  EXPECT_EQ(d.tgCode, 4);
  EXPECT_DOUBLE_EQ(d.tgArea, 15.66);
  EXPECT_DOUBLE_EQ(d.tgAreaFactor, 1.0);
  ASSERT_EQ(d.tributaries.size(), 2u);
  ASSERT_EQ(d.groups.size(), 1u);
  ASSERT_EQ(d.inflows.size(), 1u);
  EXPECT_EQ(d.tributaries[0].number, 1);
  EXPECT_EQ(d.tributaries[0].code, 5);
  EXPECT_EQ(d.tributaries[1].number, 2);
  EXPECT_EQ(d.tributaries[1].code, 6);
  EXPECT_EQ(d.groups[0].number, 3);
  EXPECT_EQ(d.groups[0].code, 2);
  // The first code after SUMTRIB is the group's own code and is not repeated among the members, so
  // "2&3" leaves only 3 here and the member count is 1.
  EXPECT_EQ(d.groups[0].members, std::vector<int>{3});
  EXPECT_EQ(d.inflows[0].number, 4);
  EXPECT_EQ(d.inflows[0].code, 2);
  EXPECT_EQ(d.inflows[0].mode, routing::InflowMode::kConstant);
  EXPECT_DOUBLE_EQ(d.inflows[0].constant, 1.5);
  // The ten values in reading order.
  const routing::ReachParameters& r = d.tributaries[1].reach;
  const double values[] = {r.kh,    r.kv,     r.width, r.floodplainWidth, r.depth, r.manning, r.floodplainManning,
                           r.slope, r.length, r.area};
  // The second OL block is checked because its values can only be right if the search for them
  // starts at its own block; the expected value at index v is v + 1, from kh = 1 to AE = 10.
  for (int v = 0; v < 10; ++v) EXPECT_EQ(values[v], v + 1.0) << v;
  EXPECT_EQ(d.counts.tributaries, 2);
  EXPECT_EQ(d.counts.groups, 1);
  EXPECT_EQ(d.counts.members, 1);
  EXPECT_EQ(d.counts.inflows, 1);
}

TEST_F(RoutingDescriptionsTest, MembersFollowTheCodeDirectlyAndEndAtTheFirstBlankBracketOrK) {
  struct Case {
    const char* group;
    std::vector<int> members;
  };
  // In "12 &13" the blank after the code ends the list before it begins, so 13 is no member
  // although an "&" follows. In "12&13&17kh" the k has to end the last number, because a list may
  // run straight into the reach values.
  for (const Case& c : {Case{"SUMTRIB 12&13&17 ", {13, 17}}, Case{"SUMTRIB 12 &13 ", {}}, Case{"SUMTRIB 12&13(", {13}},
                        Case{"SUMTRIB 12&13&17kh", {13, 17}}, Case{"SUMTRIB 12 ", {}}}) {
    const RoutingDescription d = Parse(std::string("TG 1 A=1 F=1 ") + c.group + kReach);
    ASSERT_EQ(d.groups.size(), 1u) << c.group;
    EXPECT_EQ(d.groups[0].code, 12) << c.group;
    EXPECT_EQ(d.groups[0].members, c.members) << c.group;
  }
}

TEST_F(RoutingDescriptionsTest, ExternalInflowsKeepTheirFileStartRowAndColumn) {
  // Here blanks surround the "=", while other descriptions write "=constant" without one after it;
  // both forms have to parse.
  const RoutingDescription d = Parse(std::string("TG 1 A=1 F=1 ZL 3 = extern routing/inflow.txt 4 5") + kReach);
  ASSERT_EQ(d.inflows.size(), 1u);
  EXPECT_EQ(d.inflows[0].mode, routing::InflowMode::kExternal);
  EXPECT_EQ(d.inflows[0].fileName, "routing/inflow.txt");
  EXPECT_EQ(d.inflows[0].startRow, 4);
  EXPECT_EQ(d.inflows[0].column, 5);
  // The area comes from AE=10 behind the inflow's own numbers, which shows that the start row 4
  // and the column 5 are not taken for reach values.
  EXPECT_DOUBLE_EQ(d.inflows[0].reach.area, 10.0);
}

TEST_F(RoutingDescriptionsTest, ADescriptionWithoutEntriesRoutesItsSubbasinAlone) {
  const RoutingDescription d = Parse("TG 7 A=3 F=0.5");
  EXPECT_EQ(d.tgCode, 7);
  EXPECT_DOUBLE_EQ(d.tgAreaFactor, 0.5);
  EXPECT_TRUE(d.tributaries.empty() && d.groups.empty() && d.inflows.empty());
}

// Internal inflows, abstractions and reservoirs are counted; their blocks
// are the channel's to read.
TEST_F(RoutingDescriptionsTest, InternalInflowsAbstractionsAndReservoirsAreCounted) {
  // The AL block has a file, numbers and a unit but no reach values. It must not be parsed like an
  // OL or ZL block, which would fail for want of kh and the rest.
  const std::string text = "TG 1 A=1 F=1 ZL 1 =intern" + std::string(kReach) + " AL 2 = extern out.txt 0 1 2 mm";
  const RoutingDescription d = Parse(text);
  ASSERT_EQ(d.inflows.size(), 1u);
  EXPECT_EQ(d.inflows[0].mode, routing::InflowMode::kInternal);
  EXPECT_EQ(d.counts.abstractions, 1);
  // The text is kept unchanged, since the abstraction block is only counted at this point and its
  // content would otherwise be lost.
  EXPECT_EQ(d.text, text);
  EXPECT_EQ(Parse("TG 1 A=1 F=1 SP 1 file = r.txt").counts.reservoirs, 1);
}

// Each fault with its code and the start of its message.
TEST_F(RoutingDescriptionsTest, FaultsOfADescriptionEndTheRunWithTheirCode) {
  const std::string tg = "TG 1 A=1 F=1 ";
  struct Case {
    std::string text;
    int code;
    const char* message;
  };
  // Code 99 lies beyond the table's largest code, while 19 lies inside it with position 0; both
  // must be refused alike. The long SUMTRIB has ten members, 3 to 12, one above the limit of 9.
  // Faults in subbasin codes and groups give 41, faults of inflows 42, and values that are absent,
  // unreadable or out of range 17.
  const std::vector<Case> cases = {
      {"TG 99 A=1 F=1", 41, "there is no subbasin with code 99"},
      {"TG 19 A=1 F=1", 41, "there is no subbasin with code 19"},
      {tg + "OL 99" + kReach, 41, "there cant be a tributary with code 99 for no subbasin"},
      {tg + "OL 1" + kReach, 41, "subbasin 1: code of tributary 1 (1) is equal to subbasin code!"},
      {tg + "SUMTRIB 2&1" + kReach, 41, "code of tributary 1 (1) is equal to subbasin code!"},
      {tg + "SUMTRIB 2&99" + kReach, 41, "there cant be a tributary with code 99 for no subbasin"},
      {tg + "SUMTRIB 2&3&4&5&6&7&8&9&10&11&12" + kReach, 41, "has more than 9 members"},
      {tg + "ZL 0 =constant 1" + kReach, 42, "the inflow code 0"},
      {tg + "ZL -2 =constant 1" + kReach, 42, "the inflow code -2"},
      {tg + "ZL 4 =constant 1" + kReach, 42, "there is/are only 3 inflow(s) for the entire basin"},
      {tg + "ZL 1 =weekly 1" + kReach, 42, "the modus \"weekly\" is not supported for inflow 1"},
      {"TG 1 A=1 F=0", 17, "the area factor 0 must be above 0"},
      {"TG 1 A=1 F=-1", 17, "the area factor -1 must be above 0"},
      {"TG 1 A=1", 17, "the area factor after \"=\" of TG element 0 not found"},
      {"TG 1 A=1 F=1 OL 2 kh=1 kv=2 B=3 Bv=4 T=5 M=6 Mv=7 I=8 L=9 AE", 17, "of OL element 1 not found"},
      {"TG 1 A=1 F=1 OL 2 kh=1 kv=2 B=3 Bv=4 T=x M=6 Mv=7 I=8 L=9 AE=10", 17, "of OL element 1 not found"},
      {"TG x A=1 F=1", 17, "the subbasin code of TG element 0 not found"},
      // A token inside a remark is parsed as one.
      {tg + "OL 2" + kReach + " OLD channel", 17, "the subbasin code of OL element 2 not found"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that a message left by an earlier one cannot satisfy the search.
    console_.str("");
    EXPECT_EQ(ParseCode(c.text), c.code) << c.text;
    EXPECT_NE(Log().find(c.message), std::string::npos) << c.text << "\n" << Log();
  }
}

// The lines of the control file from the reading position on.
class DescriptionPassesTest : public RoutingDescriptionsTest {
 protected:
  // Each call rewrites the same file and reopens the same object. References returned earlier
  // therefore see the new text, and a reader made on the old text must not be used after the next
  // call.
  ControlFile& Open(const std::string& text) {
    dir_.Write("lines.txt", text);
    file_.Open(dir_.File("lines.txt"));
    return file_;
  }
  ControlFile file_;
};

TEST_F(DescriptionPassesTest, TheFirstPassCountsDescriptionsAndTokensUpToTheFirstLineWithoutToken) {
  ControlFile& file =
      Open("TG 1 A=1 F=1\nOL 2 ...\nSUMTRIB 3&4&5 ...\nTG 6 A=1 F=1 ZL 1\n  remark\nTG 7 behind the end\n");
  // The line "  remark" holds no token and ends the list, so TG 7 behind it is not counted. That
  // leaves the descriptions TG 1 and TG 6. In "3&4&5" the 3 is the group's code, which gives two
  // members.
  const routing::DescriptionCount count = routing::CountDescriptions(file, &log_);
  EXPECT_EQ(count.descriptions, 2);
  EXPECT_EQ(count.start, 0u);
  EXPECT_EQ(count.counts.tributaries, 1);
  EXPECT_EQ(count.counts.groups, 1);
  EXPECT_EQ(count.counts.members, 2);
  EXPECT_EQ(count.counts.inflows, 1);
  // The total of 4 tributaries is made of 1 OL entry, 1 SUMTRIB group and its 2 members; the two
  // lines below it split the same 4 into 1 and 3.
  routing::LogDescriptionCounts(&log_, count);
  EXPECT_NE(Log().find("number inbetween areas (routings)    : 2\n"
                       "number tributaries  total      (OL)  : 4\n"
                       " - flowing into another at the end   : 1\n"
                       " - flowing into another at the start : 3\n"
                       "so the total of routingchannels is   : 2\n"
                       "number of inflows              (ZL)  : 1\n"
                       "number of abstractions         (AL)  : 0\n"
                       "number reservoirs              (SP)  : 0\n"),
            std::string::npos)
      << Log();
}

TEST_F(DescriptionPassesTest, TheSecondPassJoinsTheLinesOfEachDescriptionWithoutSeparator) {
  ControlFile& file = Open("header\nTG 1 A=1\n F=1\nOL 2 kh=1\n kv=2\nTG 3 A=2 F=1\nend\nTG 4\n");
  // Skips "header", so that the position handed to the reader is the start of the first
  // description. Starting at the header would meet a line without a token.
  file.ReadRestOfLine();
  routing::DescriptionReader reader(file, &log_, file.Position());
  ASSERT_TRUE(reader.HasNext());
  // " F=1" holds no token: it ends the list after the first line.
  EXPECT_EQ(reader.Next(), "TG 1 A=1");
  // TG 3 further down is not reached, because the list has already ended at " F=1".
  EXPECT_FALSE(reader.HasNext());
  EXPECT_EQ(reader.Read(), 1);

  ControlFile& second = Open("TG 1 A=1 OL\nOL 2 kh=1 SP\nTG 3 A=2 F=1\nend\n");
  routing::DescriptionReader joined(second, &log_, 0);
  // The end of one line meets the start of the next directly, so "OL" and "OL 2" become "OLOL 2".
  // A blank needed between two values has to be in the lines themselves. The line with TG 3 is not
  // joined, as a TG begins a new description.
  EXPECT_EQ(joined.Next(), "TG 1 A=1 OLOL 2 kh=1 SP");
  ASSERT_TRUE(joined.HasNext());
  EXPECT_EQ(joined.Next(), "TG 3 A=2 F=1");
  EXPECT_FALSE(joined.HasNext());
}

TEST_F(DescriptionPassesTest, EndsOfTheFileAndLongLinesEndTheRun) {
  // "TG 1 " has 5 characters, so 5 + 1194 = 1199 is refused with 40, while one character fewer is
  // accepted.
  const std::string longLine = "TG 1 " + std::string(1194, 'x');  // 1199 characters
  const std::string fits = "TG 1 " + std::string(1193, 'x');      // 1198 characters
  struct Case {
    std::string text;
    int code;
    const char* message;
  };
  // The list needs a line without a token behind it: with "OL 2" as the last line the end of the
  // file comes first and gives 38. For this reason the accepted long line is followed by "end".
  for (const Case& c : {Case{"TG 1 A=1 F=1\nOL 2\n", 38,
                             "error reading a routing description from control file! (eof "
                             "reached)."},
                        Case{"", 38, "(eof reached)"}, Case{longLine + "\nend\n", 40, "string is too long (max. 1200"},
                        Case{fits + "\nend\n", 0, ""}}) {
    console_.str("");
    ControlFile& file = Open(c.text);
    EXPECT_EQ(ErrorCodeOf([&] { routing::CountDescriptions(file, &log_); }), c.code) << c.text.substr(0, 20);
    EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
  }
  // The second pass alone: nothing at its start, the end right after a description line, fewer descriptions.
  ControlFile& empty = Open("TG 1\n");
  // "TG 1" and its line end take 5 characters, so position 5 is the end of the file and the
  // constructor itself fails, before any description is asked for.
  EXPECT_EQ(ErrorCodeOf([&] { routing::DescriptionReader(empty, &log_, 5); }), 38);
  EXPECT_NE(Log().find("rerror reading routing description \n2nd run, (1st run: o.k.)"), std::string::npos);
  ControlFile& open = Open("TG 1\nOL 2\n");
  routing::DescriptionReader reader(open, &log_, 0);
  // A description is complete only when the following line shows that it does not belong to it.
  // After "OL 2" there is no such line, so the first call already fails.
  EXPECT_EQ(ErrorCodeOf([&] { reader.Next(); }), 38);
  EXPECT_NE(Log().find("unexpected end of control file reached reading routing descriptions"), std::string::npos);
  ControlFile& one = Open("TG 1\nend\n");
  routing::DescriptionReader short_pass(one, &log_, 0);
  short_pass.Next();
  // One description has been read where two are expected. The check compares the second pass with
  // the count of the first, so it belongs after the last description has been read.
  EXPECT_EQ(ErrorCodeOf([&] { short_pass.ExpectDescriptions(2); }), 38);
  EXPECT_NE(Log().find("error searching the second time for routing descriptions\nthe first run was ok., but not "
                       "the second"),
            std::string::npos);
}

}  // namespace
}  // namespace tavrin::test
