/*
 * Turns small control texts into SpinUpSettings and checks what comes out. A test hands its text
 * to Read, which opens a table reader on it and passes the reader and its file to
 * ReadSpinUpSection. Successful reads are compared field by field, some with an empty Console() to
 * show that nothing was reported, while unreadable values go through ExpectFailure with an exit
 * code and the expected message.
 */
#include "application/spin_up_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/control_file_reader_test.h"

namespace tavrin {
namespace {

class SpinUpSection : public test::TableReaderTest {
 protected:
  SpinUpSettings Read(const std::string& text) {
    test::TableReaderObject reader = Open(text);
    return ReadSpinUpSection(reader, reader.File());
  }
};

TEST_F(SpinUpSection, AbsentSectionMeansNoSpinUp) {
  // A missing section is no error: the numbers are 0, the grid list is empty and no message is
  // written.
  const SpinUpSettings settings = Read("[model_time]\n0 start\n");
  EXPECT_FALSE(settings.sectionPresent);
  EXPECT_EQ(settings.spinUp, 0);
  EXPECT_EQ(settings.doTemperaturePreSpinUp, 0);
  EXPECT_EQ(settings.repeatCount, 0);
  EXPECT_TRUE(settings.grids.empty());
  EXPECT_EQ(Console(), "");
}

TEST_F(SpinUpSection, ValuesAndGridLines) {
  // The section is found behind another one, blank lines between values are skipped, and words
  // after a value do not count: "dem 100 linear classes of 100 m" gives the method "linear".
  const SpinUpSettings settings = Read(
      "[model_time]\n5 x\n"
      "[SpinUp]\n"
      "1 SpinUp switch\n"
      "\n"
      "2 doTemperaturePreSpinUp\n"
      "3 repeatCnt\n"
      "2 numGrids\n"
      "dem 100 linear classes of 100 m\n"
      "\n"
      "slope 0.5 sqrt\n"
      "[next]\n");
  EXPECT_TRUE(settings.sectionPresent);
  EXPECT_EQ(settings.spinUp, 1);
  EXPECT_EQ(settings.doTemperaturePreSpinUp, 2);
  EXPECT_EQ(settings.repeatCount, 3);
  ASSERT_EQ(settings.grids.size(), 2u);
  EXPECT_EQ(settings.grids[0].gridName, "dem");
  EXPECT_EQ(settings.grids[0].classWidth, 100.0);
  EXPECT_EQ(settings.grids[0].method, "linear");
  EXPECT_EQ(settings.grids[1].gridName, "slope");
  EXPECT_EQ(settings.grids[1].classWidth, 0.5);
  EXPECT_EQ(settings.grids[1].method, "sqrt");
  EXPECT_EQ(Console(), "");
}

TEST_F(SpinUpSection, NoGridsMeansTheStandardGrid) {
  const SpinUpSettings settings = Read("[SpinUp]\n0\n0\n1\n0 numGrids\n");
  EXPECT_TRUE(settings.sectionPresent);
  EXPECT_EQ(settings.repeatCount, 1);
  EXPECT_TRUE(settings.grids.empty());
}

TEST_F(SpinUpSection, EachUnreadableValueEndsTheRun) {
  // Precedes the message when the next word is no number, and shows that word. It is empty where
  // the text has ended, and absent for -1, which is readable but refused as a count.
  const std::string nextWord = "--> In .\n  Next line in Tavrin control file: \n";
  struct Case {
    std::string section;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"[SpinUp]\nx\n", nextWord + "x\nerror in control file, SpinUp-switch not found; not found!\n"},
      {"[SpinUp]\n1\nabc\n", nextWord + "abc\nerror in control file, doTemperaturePreSpinUp not found; not found!\n"},
      {"[SpinUp]\n1\n0\n", nextWord + "\nerror in control file, repeatCnt not found; not found!\n"},
      {"[SpinUp]\n1\n0\n3\nn\n", nextWord + "n\nerror in control file, numGrids not found; not found!\n"},
      {"[SpinUp]\n1\n0\n3\n-1\n", "error in control file, numGrids not found; not found!\n"},
      {"[SpinUp]\n1\n0\n3\n1\ndem x sqrt\n", "error in control file,  error reading HRU defintions ; not found!\n"},
      {"[SpinUp]\n1\n0\n3\n1\ndem 10\n", "error in control file,  error reading HRU defintions ; not found!\n"},
      {"[SpinUp]\n1\n0\n3\n2\ndem 10 linear\n", "error in control file,  error reading HRU defintions ; not found!\n"},
  };
  for (const Case& c : cases) ExpectFailure([&](const std::string& t) { Read(t); }, c.section, 17, c.message);
}

}  // namespace
}  // namespace tavrin
