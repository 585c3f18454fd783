/*
 * Feeds short control file texts to the readers of the run settings and checks the values they
 * return, the console text and the error code of a failing run. The fixtures open a text as a
 * table reader object, call a reader on it and hand back its result, so a test needs to state just
 * text and expectation. The model time tests build their section from a list of values; the output
 * control tests mostly start from a valid set of sections and replace one part. Each read opens
 * its text anew, so no read position carries over between cases.
 */
#include "application/run_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/control_file_reader_test.h"

namespace tavrin {
namespace {

// --- [model_time] ------------------------------------------------------------

struct ModelTimeResult {
  ModelTime time;
  // Indexed by the month number, 1 to 12; after a read, element 2 is February of the end year.
  calendar::MonthLengths monthLengths;
};

class ModelTimeReader : public test::TableReaderTest {
 protected:
  ModelTimeResult Read(const std::string& values) {
    test::TableReaderObject reader = Open(Section(values));
    // The table starts as that of a common year, so a February of 29 days in the result can only
    // come from ReadModelTime.
    ModelTimeResult result{{}, calendar::kCommonYearMonthLengths};
    ReadModelTime(reader, reader.File(), result.time, result.monthLengths);
    return result;
  }
  // One value per line, each with its description.
  static std::string Section(const std::string& values) {
    // Another section with a number of its own stands in front, so the reader has to find the
    // header and cannot simply take the first value of the text.
    std::string text = "[other]\n1 x\n[model_time]\n";
    std::size_t begin = 0;
    // Splits at single blanks. For "0 1 1" begin takes the values 0, 2 and 4; the last word has no
    // blank behind it and ends at the size 5, which sets begin to 6 and stops the loop. Two blanks
    // in a row would give a line without a value.
    while (begin < values.size()) {
      std::size_t end = values.find(' ', begin);
      if (end == std::string::npos) end = values.size();
      text += values.substr(begin, end - begin) + " value of the model time\n";
      begin = end + 1;
    }
    return text;
  }
};

// Expected values worked out by hand from the calendar (Gregorian leap years).
TEST_F(ModelTimeReader, CorrectsYearsMonthsAndDays) {
  // Years below 1000 gain 1900: 95 becomes 1995, 0 becomes 1900 and 999 becomes 2899, while 1000
  // stays as it is.
  const struct {
    std::string values;  // start hour day month year, end hour day month year
    // Hours pass unchanged, even 25 and -3. Months are held to 1 to 12 and days to 1 up to the
    // length of the corrected month, so day 32 of month 13 becomes 31 December and day 31 of month
    // 4 becomes 30.
    ModelTime expected;
    // 1900 is no leap year, being divisible by 100 but not by 400; 2000 is one. Hence 29 February
    // is cut to 28 in the first and kept in the second.
    int february;  // of the end year
  } cases[] = {
      {"1 1 1 95 24 31 12 2004", {1, 1, 1, 1995, 24, 31, 12, 2004}, 29},
      {"0 1 1 5 0 1 1 1000", {0, 1, 1, 1905, 0, 1, 1, 1000}, 28},
      {"0 1 1 999 0 1 1 0", {0, 1, 1, 2899, 0, 1, 1, 1900}, 28},
      {"0 31 2 2003 0 1 1 2004", {0, 28, 2, 2003, 0, 1, 1, 2004}, 29},
      {"0 30 2 2004 0 1 1 2005", {0, 29, 2, 2004, 0, 1, 1, 2005}, 28},
      {"0 1 1 1899 0 29 2 1900", {0, 1, 1, 1899, 0, 28, 2, 1900}, 28},
      {"0 1 1 1999 0 29 2 2000", {0, 1, 1, 1999, 0, 29, 2, 2000}, 29},
      {"25 0 0 2001 25 32 13 2001", {25, 1, 1, 2001, 25, 31, 12, 2001}, 28},
      {"-3 -5 -1 2001 0 31 4 2001", {-3, 1, 1, 2001, 0, 30, 4, 2001}, 28},
      // February of the start year is taken for the start day, the table
      // keeps February of the end year.
      {"0 29 2 2003 0 29 2 2004", {0, 28, 2, 2003, 0, 29, 2, 2004}, 29},
      {"0 29 2 2004 0 29 2 2003", {0, 29, 2, 2004, 0, 28, 2, 2003}, 28},
  };
  for (const auto& c : cases) {
    const ModelTimeResult result = Read(c.values);
    const ModelTime& t = result.time;
    const ModelTime& e = c.expected;
    // Comparing all eight numbers as one vector shows the complete time when a single field
    // differs.
    EXPECT_EQ((std::vector<std::int64_t>{t.startHour, t.startDay, t.startMonth, t.startYear, t.endHour, t.endDay,
                                         t.endMonth, t.endYear}),
              (std::vector<std::int64_t>{e.startHour, e.startDay, e.startMonth, e.startYear, e.endHour, e.endDay,
                                         e.endMonth, e.endYear}))
        << c.values;
    EXPECT_EQ(result.monthLengths[2], c.february) << c.values;
    EXPECT_EQ(result.monthLengths[4], 30) << c.values;
    EXPECT_EQ(result.monthLengths[12], 31) << c.values;
  }
  // Corrected values are not reported: the run goes on without a word on the console.
  EXPECT_EQ(Console(), "");
}

TEST_F(ModelTimeReader, UnreadableValueNamesItsLabel) {
  ExpectFailure(
      [&](const std::string& values) { Read(values); }, "0 1 1 2000 0 1 abc 2000", error_code::kControlFile,
      "--> In .\n  Next line in Tavrin control file: \nabc\nerror in control file, end month in ; not found!\n");
  // Only seven values are given, so the text ends before the end year and the line echoed in the
  // message is empty.
  ExpectFailure([&](const std::string& values) { Read(values); }, "0 1 1 2000 0 1 1", error_code::kControlFile,
                "--> In .\n  Next line in Tavrin control file: \n\nerror in control file, end year in ; not found!\n");
}

TEST_F(ModelTimeReader, MissingSectionEndsTheRun) {
  // The closing bracket is part of the header looked for, so a longer name with the same beginning
  // does not match.
  test::TableReaderObject reader = Open("[model_times]\n0\n");
  ModelTime time;
  calendar::MonthLengths lengths = calendar::kCommonYearMonthLengths;
  EXPECT_EQ(test::ErrorCodeOf([&] { ReadModelTime(reader, reader.File(), time, lengths); }), error_code::kControlFile);
  EXPECT_EQ(Console(), "error in control file, [model_time]; (EOF)not found!\n");
}

// --- output control ----------------------------------------------------------

struct OutputSections {
  // Four value lines come first, then the optional lines, of which there are none here. The empty
  // line at the end closes that optional block; a test that replaces this text has to bring its
  // own.
  std::string interval = "24 output interval\n1 warning\n0 unused\n0 min_to_int_end\n\n";
  // The first number is the count of the codes that follow, one on each line.
  std::string list = "2 codes\n3\n5\n";
  std::string coordinates = "47.5 lat\n8.25 lon\n15 meridian\n-1 shift\n";
  std::string count = "2\n";
  std::string names = "temperature  first\nprecipitation\n";

  // The parts are joined without separators. Each one has to end with a line break, otherwise the
  // next header would be glued to its last line.
  std::string Text() const {
    return "[output_interval]\n" + interval + "[output_list]\n" + list + "[coordinates]\n" + coordinates +
           "[meteo_data_count]\n" + count + "[meteo_names]\n" + names;
  }
};

class OutputControlReader : public test::TableReaderTest {
 protected:
  OutputControl Read(const OutputSections& sections) { return Read(sections.Text()); }
  OutputControl Read(const std::string& text) {
    test::TableReaderObject reader = Open(text);
    return ReadOutputControlSections(reader, reader.File());
  }
  OutputControl WithInterval(const std::string& interval) {
    OutputSections sections;
    sections.interval = interval;
    return Read(sections);
  }
  void ExpectFailureOf(const OutputSections& sections, int code, const std::string& message) {
    ExpectFailure([&](const std::string& text) { Read(text); }, sections.Text(), code, message);
  }
};

TEST_F(OutputControlReader, ReadsEverySection) {
  const OutputControl control = Read(OutputSections());
  EXPECT_EQ(control.outputInterval, 24);
  EXPECT_EQ(control.searchRadiusWarning, 1);
  EXPECT_EQ(control.minToIntEnd, 0.0);
  EXPECT_FALSE(control.writeAsciiGrids);
  EXPECT_FALSE(control.writeDoubleGrids);
  EXPECT_FALSE(control.hasInitialStateDirectory);
  EXPECT_FALSE(control.hasDefaultOutputDirectory);
  // Element 0 is a filler, so the codes are counted from 1; the list of names below is built in
  // the same way with an empty string.
  EXPECT_EQ(control.outputList, (std::vector<int>{0, 3, 5}));
  EXPECT_EQ(control.latitude, 47.5);
  EXPECT_EQ(control.longitude, 8.25);
  EXPECT_EQ(control.referenceMeridian, 15.0);
  EXPECT_EQ(control.timeShift, -1.0);
  EXPECT_EQ(control.meteoCount, 2);
  EXPECT_EQ(control.meteoNames, (std::vector<std::string>{"", "temperature", "precipitation"}));
  EXPECT_EQ(Console(), "");
}

TEST_F(OutputControlReader, WarningFlagAndShiftAreHeldToTheirRange) {
  // A flag above 1 becomes 1, but -2 is kept; a negative shift becomes 0. The third line has no
  // effect, whether it holds 0 or 7. In "x 1" the whole line is used up, so the 60 two lines
  // further on still reaches the shift, and nan counts as unreadable.
  const struct {
    std::string interval;
    int warning;
    double shift;
  } cases[] = {
      {"2\n5\n0\n-60\n\n", 1, 0.0},
      {"4\n0\n7\n1440\n\n", 0, 1440.0},
      {"1\n-2\n0\n30.5\n\n", -2, 30.5},
      // Unreadable values are left as they were; each takes its own line.
      {"1\nx\ny\nz\n\n", 0, 0.0},
      {"1\nx 1\n0\n60\n\n", 0, 60.0},
      {"1\n1\n0\nnan\n\n", 1, 0.0},
  };
  for (const auto& c : cases) {
    const OutputControl control = WithInterval(c.interval);
    EXPECT_EQ(control.searchRadiusWarning, c.warning) << c.interval;
    EXPECT_EQ(control.minToIntEnd, c.shift) << c.interval;
    EXPECT_EQ(control.outputList, (std::vector<int>{0, 3, 5})) << c.interval;
  }
}

TEST_F(OutputControlReader, OptionalLinesSetSwitchesAndDirectories) {
  // The four required lines without the closing empty line, because the cases differ in where
  // their optional block ends.
  const std::string values = "24\n1\n0\n0\n";
  const struct {
    // Blanks around "=" do not matter, a directory ends at the next blank, and a line without a
    // known word is passed over. One line sets one item at most: WriteAsciiGrids is looked for
    // before WriteDoubleGrids, and DefaultOutputDirectory before InitialStateDirectory, which is
    // why the latter is not missed for its "=" in the fifth case.
    std::string block;
    bool ascii, doubles;
    std::string input, output;  // "-" where the directory is not given
  } cases[] = {
      {"WriteAsciiGrids = 1\nWriteDoubleGrids = 1\nInitialStateDirectory = in/\nDefaultOutputDirectory = out/\n\n",
       true, true, "in/", "out/"},
      {"  \tInitialStateDirectory=/data/in/ of the grids\nexplanatory text\nWriteDoubleGrids =0\n\n", false, false,
       "/data/in/", "-"},
      // The first word in the order of the test decides, whatever its place.
      {"use WriteDoubleGrids, not WriteAsciiGrids = 1\n\n", true, false, "-", "-"},
      {"DefaultOutputDirectory = out/ InitialStateDirectory\n\n", false, false, "out/", "-"},
      // An empty line (blanks, tabs or a CR before the line end) ends the block.
      {"\nWriteAsciiGrids = 1\n", false, false, "-", "-"},
      {"WriteDoubleGrids = 1\n \t \nWriteAsciiGrids = 1\n", false, true, "-", "-"},
      {"WriteDoubleGrids = 1\r\n\r\nWriteAsciiGrids = 1\r\n", false, true, "-", "-"},
  };
  for (const auto& c : cases) {
    const OutputControl control = WithInterval(values + c.block);
    EXPECT_EQ(control.writeAsciiGrids, c.ascii) << c.block;
    EXPECT_EQ(control.writeDoubleGrids, c.doubles) << c.block;
    EXPECT_EQ(control.hasInitialStateDirectory, c.input != "-") << c.block;
    EXPECT_EQ(control.initialStateDirectory, c.input == "-" ? "" : c.input) << c.block;
    EXPECT_EQ(control.hasDefaultOutputDirectory, c.output != "-") << c.block;
    EXPECT_EQ(control.defaultOutputDirectory, c.output == "-" ? "" : c.output) << c.block;
    // The names come from the last section, so this shows that lines left behind the empty line do
    // not disturb the sections that follow.
    EXPECT_EQ(control.meteoNames.size(), 3u) << c.block;
  }
}

TEST_F(OutputControlReader, WithoutAnEmptyLineTheWordsAreSearchedToTheEndOfTheFile) {
  OutputSections sections;
  sections.interval = "24\n1\n0\n0\n";
  // The switch stands behind the last section and is still found. The names are read correctly
  // afterwards, so the search must not leave the reader at the end of the file. With a count of 2
  // the added line is not taken for a name.
  sections.names += "WriteDoubleGrids = 1\n";
  const OutputControl control = Read(sections);
  EXPECT_TRUE(control.writeDoubleGrids);
  EXPECT_EQ(control.meteoNames, (std::vector<std::string>{"", "temperature", "precipitation"}));
}

TEST_F(OutputControlReader, DirectoriesUpTo1200Characters) {
  // With the slash added below this makes exactly 1200 characters, the longest directory accepted;
  // 1201 are refused in the table of failures.
  const std::string longest(1199, 'd');
  const OutputControl control = WithInterval("24\n1\n0\n0\nDefaultOutputDirectory = " + longest + "/\n\n");
  EXPECT_EQ(control.defaultOutputDirectory, longest + "/");
}

TEST_F(OutputControlReader, OutputListCountsAndOrder) {
  // A count of zero or below reads no codes and leaves only the filler. Codes themselves may be
  // zero or negative, as long as they rise: -4, 0, 12.
  const struct {
    std::string list;
    std::vector<int> expected;
  } cases[] = {
      {"0 no codes\n", {0}},
      {"-2\n", {0}},
      {"1\n7\n", {0, 7}},
      {"3\n-4 first\n0\n12\n", {0, -4, 0, 12}},
  };
  for (const auto& c : cases) {
    OutputSections sections;
    sections.list = c.list;
    EXPECT_EQ(Read(sections).outputList, c.expected) << c.list;
  }
}

TEST_F(OutputControlReader, MeteoNamesUpTo200Characters) {
  OutputSections sections;
  sections.count = "1\n";
  // Empty lines before a name are skipped, and the name ends at the first blank. 200 characters
  // are still accepted.
  sections.names = "\n\n" + std::string(200, 'n') + " rest\n";
  EXPECT_EQ(Read(sections).meteoNames, (std::vector<std::string>{"", std::string(200, 'n')}));
  // With a count of 0 the name left in the section is ignored.
  sections.count = "0\n";
  EXPECT_EQ(Read(sections).meteoNames, (std::vector<std::string>{""}));
}

TEST_F(OutputControlReader, FailuresEndWithTheirMessageAndCode) {
  // The codes have to rise strictly: the repeated 5 in 3, 5, 5 fails just like the falling pair 5,
  // 3. This is the one failure here with code 97 instead of 17.
  const std::string orderMessage =
      "\nError in control file: order of subbasin codes in output_list!\nif output should be written for a "
      "specified set of subbasins,\n(specified by a statcode of 5 for averaging in time or 6 for summing in "
      "time)\nthan the codes has to be arranged in ascendend order\n.look in [output_list]\n\n";
  const struct {
    // Pointer to the section text that the case replaces; the other sections keep their valid
    // defaults, so the failure can be put down to this one part.
    std::string OutputSections::*part;
    std::string text;
    int code;
    std::string message;
  } cases[] = {
      {&OutputSections::interval, "x output interval\n", 17, "error in control file, output control; not found!\n"},
      {&OutputSections::interval, "0\n1\n0\n0\n\n", 17,
       "error in control file, [output_interval]: the output interval must be 1 or more, read: 0\n"},
      {&OutputSections::interval, "-6\n1\n0\n0\n\n", 17,
       "error in control file, [output_interval]: the output interval must be 1 or more, read: -6\n"},
      {&OutputSections::interval, "1\n1\n0\n0\nWriteAsciiGrids = 2\n\n", 17,
       "error in control file, [output_interval]: WriteAsciiGrids needs the value 0 or 1 behind \"=\"\n"},
      {&OutputSections::interval, "1\n1\n0\n0\nWriteDoubleGrids yes\n\n", 17,
       "error in control file, [output_interval]: WriteDoubleGrids needs the value 0 or 1 behind \"=\"\n"},
      {&OutputSections::interval, "1\n1\n0\n0\nInitialStateDirectory = \n\n", 17,
       "error in control file, [output_interval]: InitialStateDirectory needs a directory behind \"=\"\n"},
      {&OutputSections::interval, "1\n1\n0\n0\nDefaultOutputDirectory = " + std::string(1201, 'd') + "\n\n", 17,
       "error in control file, [output_interval]: DefaultOutputDirectory longer than 1200 characters: " +
           std::string(1201, 'd') + "\n"},
      {&OutputSections::list, "3\n3\n5\n5\n", 97, orderMessage},
      {&OutputSections::list, "2\n5\n3\n", 97, orderMessage},
      {&OutputSections::list, "x\n", 17, "error in control file, number of subbasins in output list; not found!\n"},
      {&OutputSections::list, "3\n3\n5\n", 17, "error in control file, codes in output-list; not found!\n"},
      {&OutputSections::coordinates, "47\n8\nx\n0\n", 17, "error in control file, reference meridian; not found!\n"},
      {&OutputSections::coordinates, "inf\n8\n15\n0\n", 17, "error in control file, geographic latitude; not found!\n"},
      {&OutputSections::coordinates, "47\n8\n15\n", 17,
       "error in control file, time shift of data time to lokal time; not found!\n"},
      {&OutputSections::count, "two\n", 17, "error in control file, number of meteorological variables; not found!\n"},
      {&OutputSections::count, "3\n", 17,
       "error in control file, name 3 of 3 meteorological variables in [meteo_names]; not found!\n"},
      {&OutputSections::names, std::string(201, 'n') + "\nprecipitation\n", 17,
       "error in control file, name 1 in [meteo_names] longer than 200 characters: " + std::string(201, 'n') + "\n"},
  };
  for (const auto& c : cases) {
    OutputSections sections;
    // The dot binds tighter than ".*", so this reads as sections.*(c.part) and needs no brackets.
    sections.*c.part = c.text;
    ExpectFailureOf(sections, c.code, c.message);
  }
}

TEST_F(OutputControlReader, FewerNamesBeforeTheNextSectionEndTheRun) {
  OutputSections sections;
  sections.count = "3\n";
  // A header is not accepted as a name: although another line follows the two names, the third one
  // counts as missing.
  ExpectFailure([&](const std::string& text) { Read(text); }, sections.Text() + "[radiation_correction]\n0\n",
                error_code::kControlFile,
                "error in control file, name 3 of 3 meteorological variables in [meteo_names]; not found!\n");
}

TEST_F(OutputControlReader, EverySectionIsRequired) {
  const OutputSections sections;
  // The braces hold character pointers, so each turn builds a string of its own, which the
  // replacement and the message need.
  for (const std::string section :
       {"[output_interval]", "[output_list]", "[coordinates]", "[meteo_data_count]", "[meteo_names]"}) {
    std::string text = sections.Text();
    // Only the header is exchanged. The values below it stay in place, so the run can end only
    // because the section is not found.
    text.replace(text.find(section), section.size(), "[renamed]");
    ExpectFailure([&](const std::string& t) { Read(t); }, text, error_code::kControlFile,
                  "error in control file, " + section + "; (EOF)not found!\n");
  }
}

// --- [radiation_correction], [soil_surface_groundwater_substeps] ---------------

class SmallSectionReader : public test::TableReaderTest {
 protected:
  int Switch(const std::string& text) {
    test::TableReaderObject reader = Open(text);
    return ReadRadiationCorrectionSwitch(reader, reader.File());
  }
  int Substeps(const std::string& text) {
    test::TableReaderObject reader = Open(text);
    return ReadSubstepCountSection(reader, reader.File());
  }
};

TEST_F(SmallSectionReader, RadiationCorrectionSwitch) {
  EXPECT_EQ(Switch("[radiation_correction]\n1 flow control parameter for radiation correction\n2 more\n"), 1);
  // The empty line between header and value is skipped.
  EXPECT_EQ(Switch("[radiation_correction]\n\n0\n"), 0);
  ExpectFailure([&](const std::string& t) { Switch(t); }, "[radiation]\n1\n", error_code::kControlFile,
                "error in control file, [radiation_correction]; (EOF)not found!\n");
  ExpectFailure([&](const std::string& t) { Switch(t); }, "[radiation_correction]\non\n", error_code::kControlFile,
                "error in control file, switch of [radiation_correction]; not found!\n");
}

TEST_F(SmallSectionReader, SubstepCount) {
  // Unlike the other sections this one may be absent; the count is then 1.
  EXPECT_EQ(Substeps("[model_time]\n1\n"), 1);
  EXPECT_EQ(Substeps("[soil_surface_groundwater_substeps]\n4 sub-steps\n"), 4);
  ExpectFailure([&](const std::string& t) { Substeps(t); }, "[soil_surface_groundwater_substeps]\nfour\n",
                error_code::kControlFile,
                "error in control file, sub step counter from [soil_surface_groundwater_substeps] not found; not "
                "found!\n");
  ExpectFailure([&](const std::string& t) { Substeps(t); }, "[soil_surface_groundwater_substeps]\n0\n",
                error_code::kControlFile,
                "error in control file, [soil_surface_groundwater_substeps]: the number of sub-steps must be 1 or "
                "more, read: 0\n");  EXPECT_EQ(Substeps("[soil_surface_groundwater_substeps]\n86400\n"), 86400);
  // A day has 24 * 3600 = 86400 seconds, which sets the upper limit. The value used is the largest
  // 32-bit integer, so it is still read as a number and fails at the limit, not as unreadable.
  ExpectFailure([&](const std::string& t) { Substeps(t); }, "[soil_surface_groundwater_substeps]\n2147483647\n",
                error_code::kControlFile,
                "error in control file, [soil_surface_groundwater_substeps]: 2147483647 sub-steps; a sub-step of a "
                "daily time step must last at least one second, so at most 86400 sub-steps!\n");
}

}  // namespace
}  // namespace tavrin
