// The section [ExternalCoupling]: its values, lists and write codes, and
// the messages of a section that cannot be read.

#include "application/coupling_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "application/external_coupling.h"
#include "support/control_file_reader_test.h"

namespace tavrin {
namespace {

// Geometry handed to the reader, which sizes the sum grids of the write list by it.
constexpr int kRows = 3;
constexpr int kColumns = 4;

// Follows the message of a list or mode that cannot be read.
const std::string kPossibleReason =
    "\npossible reason: parameter missing or a linefeed \nbefore the end of the parameter block\n";

// The values are read by their order, so the pieces must stay in this sequence. The lists bring
// their own line ends, while modeLine gets its line end here. The section [other] in front shows
// that the reader looks for its own heading.
std::string Section(const std::string& modeLine, const std::string& readList, const std::string& writeList,
                    const std::string& statList) {
  return "[other]\n1\n[ExternalCoupling]\n1 Coupling mode\nsem.txt name of the semaphore file\n"
         "250 wait interval\n" +
         modeLine + "\n60 the external model's timestep\n" + readList + writeList + statList +
         "inform.txt semaphore file name\nready semaphore content\n";
}

// The entry has a file and a name, but the text ends before its write code.
const std::string kShortWriteEntry = "[ExternalCoupling]\n1\nsem.txt\n250\nI\n60\n0\n1\na.asc a\n";
// Both counts before it are 0, so the reader reaches the statistics list, whose entry again lacks
// the write code.
const std::string kShortStatisticEntry = "[ExternalCoupling]\n1\nsem.txt\n250\nI\n60\n0\n0\n1\na.txt entity\n";

class CouplingSection : public test::TableReaderTest {
 protected:
  // The word "defaults" is the name that the error messages carry at their end.
  CouplingSettings Read(const std::string& text) {
    test::TableReaderObject reader = Open(text);
    return ReadCouplingSection(reader, reader.File(), &log_, "defaults", kRows, kColumns);
  }
};

// Entries are read word by word: ext/rain.asc has its name on the next line, and two write entries
// share one line. Text after the last value, such as "rest", is skipped.
TEST_F(CouplingSection, ReadsEveryValueAndTheListsFreeFormat) {
  const CouplingSettings s = Read(Section(
      "D daily", "2 number external grids (to read)\next/gw.asc GWTableExtern 1 1\n  ext/rain.asc\nrain 0 0 rest\n",
      "3 grids to write\nout/sum.asc temperature Sum out/mean.asc temperature Mean\nout/t.asc temperature "
      "SumTotal_DM\n",
      "1 statistics\nout/et.txt real_evapotranspiration Mean\n"));
  EXPECT_EQ(s.couplingValue, 1);
  EXPECT_EQ(s.semaphoreFile, "sem.txt");
  EXPECT_EQ(s.waitInterval, 250);
  EXPECT_EQ(s.mode, 'D');
  EXPECT_EQ(s.externalTimeStep, 60);
  ASSERT_EQ(s.readGrids.size(), 2u);
  EXPECT_EQ(s.readGrids[1].fileName, "ext/rain.asc");
  EXPECT_EQ(s.readGrids[1].internalName, "rain");
  EXPECT_EQ(s.readGrids[0].fillCode, 1);
  EXPECT_EQ(s.readGrids[0].renameCode, 1);
  ASSERT_EQ(s.writeGrids.size(), 3u);
  EXPECT_EQ(s.writeGrids[0].kind, WriteKind::Sum);
  EXPECT_EQ(s.writeGrids[1].kind, WriteKind::Mean);
  EXPECT_EQ(s.writeGrids[2].kind, WriteKind::SumTotal);
  // The full code is kept beside the kind, because its suffix still decides which dated copies are
  // written.
  EXPECT_EQ(s.writeGrids[2].writeCode, "SumTotal_DM");
  // Sum grids of the model geometry for the summing codes.
  EXPECT_EQ(s.writeGrids[0].sum.RowBound(), kRows);
  EXPECT_EQ(s.writeGrids[0].sum.ColumnBound(), kColumns);
  EXPECT_EQ(s.writeGrids[2].sum.RowBound(), kRows);
  ASSERT_EQ(s.statistics.size(), 1u);
  EXPECT_EQ(s.statistics[0].entityName, "real_evapotranspiration");
  EXPECT_EQ(s.statistics[0].kind, WriteKind::Mean);
  EXPECT_EQ(s.informFile, "inform.txt");
  EXPECT_EQ(s.informContent, "ready");
}

TEST_F(CouplingSection, WithoutTheSectionOrWithModeZeroNothingElseIsRead) {
  EXPECT_EQ(Read("[other]\n1\n").couplingValue, 0);
  // Mode 0 followed by values that could not be read.
  const CouplingSettings s = Read("[ExternalCoupling]\n0 Coupling mode\n???\n");
  EXPECT_EQ(s.couplingValue, 0);
  EXPECT_EQ(s.mode, 'I');
  EXPECT_EQ(s.waitInterval, 100);
  EXPECT_EQ(Console(), "");
}

TEST_F(CouplingSection, AValueOtherThanOneReadsTheSectionButDoesNotCouple) {
  std::string text = Section("M", "0\n", "0\n", "0\n");
  // Replaces the one character in front of the label, turning the coupling value into 2.
  text.replace(text.find("1 Coupling mode"), 1, "2");
  CouplingSettings s = Read(text);
  EXPECT_EQ(s.couplingValue, 2);
  EXPECT_EQ(s.mode, 'M');
  EXPECT_EQ(s.informFile, "inform.txt");
  test::TempDir dir;
  std::ostringstream console;
  DiagnosticLog log(dir.File("diag.xml"), 4, console);
  GridRegistry registry;
  test::TableReaderObject owner(log, dir.Write("c.ctl", ""));
  // The settings are moved away here, so the checks on them have to come first. Although the
  // section was read completely, the value 2 does not couple the run.
  EXPECT_FALSE(ExternalCoupling(owner, &log, registry, std::move(s), CouplingGeometry{}).IsCoupled());
}

TEST_F(CouplingSection, UnreadableSectionsEndWithTheirMessage) {
  // Three counts of 0, one each for the read grids, the write grids and the statistics.
  const std::string noLists = "0\n0\n0\n";
  const struct {
    std::string text;
    int code;
    std::string message;
  } cases[] = {
      {Section(" D blank first", "0\n", "0\n", "0\n"), 10,
       "-----------------error------------\nerror reading Coupling Mode (I, H, D, M or Y) for external gw table grid "
       "defaults" +
           kPossibleReason},
      {Section("d", "0\n", "0\n", "0\n"), 10, ""},
      {"[ExternalCoupling]\n1\nsem.txt\n250\nI\n60\n2 grids\na.asc a 1 1 b.asc b 1\n", 10,
       "-----------------error------------\nerror reading external (read) grid name/entity/fill code/rename code "
       "defaults" +
           kPossibleReason},
      {Section("I", "1\na.asc a x 1\n", "0\n", "0\n"), 10, ""},
      {kShortWriteEntry, 10, ""},
      {kShortStatisticEntry, 10, ""},
      // The count's line is skipped: its entries begin on the next line.
      {Section("I", "1 a.asc a 1 1\n", "0\n", "0\n"), 10, ""},
      {"[ExternalCoupling]\n1\nsem.txt\nlong\n", 17, ""},
  };
  for (const auto& c : cases) {
    ExpectFailure([&](const std::string& text) { Read(text); }, c.text, c.code, c.message);
  }
  // The write lists name themselves.
  console_.str("");
  // The code was compared above, so it is dropped here and just the message is checked.
  test::ErrorCodeOf([&] { Read(kShortWriteEntry); });
  EXPECT_NE(Console().find("error reading external (write) grid name/entity/Writecodedefaults\npossible"),
            std::string::npos)
      << Console();
  console_.str("");
  test::ErrorCodeOf([&] { Read(kShortStatisticEntry); });
  EXPECT_NE(Console().find("error reading external (write) Statfile name/entity/writecodedefaults\npossible"),
            std::string::npos)
      << Console();
  console_.str("");
  test::ErrorCodeOf([&] { Read("[ExternalCoupling]\n1\nsem.txt\nlong\n"); });
  EXPECT_NE(Console().find("wait interval for scanning for external grids "), std::string::npos) << Console();
}

// Sum and Mean must match as whole words and in case; "sum" and "Mean2" fall back to Current.
// After SumTotal_ the letters D, M and Y each switch on one dated copy, so SumTotal_MY gives month
// and year without day.
TEST(CouplingWriteCodes, SummingKindsAndDatedCopies) {
  const struct {
    const char* code;
    WriteKind kind;
    bool day, month, year;
  } cases[] = {
      {"Sum", WriteKind::Sum, false, false, false},
      {"Mean", WriteKind::Mean, false, false, false},
      {"SumTotal", WriteKind::SumTotal, false, false, false},
      {"SumTotal_D", WriteKind::SumTotal, true, false, false},
      {"SumTotal_DM", WriteKind::SumTotal, true, true, false},
      {"SumTotal_DMY", WriteKind::SumTotal, true, true, true},
      {"SumTotal_MY", WriteKind::SumTotal, false, true, true},
      {"SumTotal_Y", WriteKind::SumTotal, false, false, true},
      {"sum", WriteKind::Current, false, false, false},
      {"Mean2", WriteKind::Current, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WriteKindOf(c.code), c.kind) << c.code;
    const DatedCopies copies = DatedCopiesOf(c.code);
    EXPECT_EQ(copies.day, c.day) << c.code;
    EXPECT_EQ(copies.month, c.month) << c.code;
    EXPECT_EQ(copies.year, c.year) << c.code;
  }
}

}  // namespace
}  // namespace tavrin
