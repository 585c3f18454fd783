/*
 * Feeds control file texts to the readers of the standard and the variable grid sections and
 * compares the resulting definitions, or the error code and exact console message of a failure.
 * Two fixtures wrap the readers: each opens a text as a control file and passes it to one reader,
 * and their helpers build the surrounding sections so that a case need only give its own lines.
 * The standard grid tests go from valid line forms through length limits and malformed lines to
 * missing sections and the largest count. The variable grid tests repeat that pattern for a form
 * with three lines per grid.
 */
#include "application/grid_list_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/grid_error_codes.h"
#include "support/control_file_reader_test.h"

namespace tavrin {
namespace {

// The count is independent of the lines, so a test can announce more or fewer grids than follow.
// The words after the zone file name and the count, and the blank line before dem.asc, are there
// on purpose: each valid read also proves that they are skipped.
std::string StandardGridsText(int count, const std::string& lines) {
  return "[zone_grid]\nzones.asc  name of the zone grid\n[elevation_model]\n\ndem.asc\n[standard_grids]\n" +
         std::to_string(count) + " number of standard grids\n" + lines;
}

class StandardGridReader : public test::TableReaderTest {
 protected:
  // Reads the zone grid, the elevation model and the standard grids in one call, so a text has to
  // contain all three sections even if a test looks at the grids alone.
  StandardGridSections Read(const std::string& text) {
    test::TableReaderObject reader = Open(text);
    return ReadStandardGridSections(reader, reader.File());
  }
  // The one grid of a section with that line.
  StandardGridDefinition ReadLine(const std::string& line) {
    const StandardGridSections sections = Read(StandardGridsText(1, line + "\n"));
    // An ASSERT cannot be used in a function that returns a value. The check therefore only
    // records the failure, and the next line returns a default definition instead of reaching into
    // an empty list.
    EXPECT_EQ(sections.grids.size(), 1u) << line;
    return sections.grids.empty() ? StandardGridDefinition() : sections.grids[0];
  }
  void ExpectLineFailure(const std::string& lines, int code, const std::string& message) {
    // The announced count is the number of line ends, so each grid line in a case has to finish
    // with a newline; without it the last grid would not be asked for and its error would not
    // appear.
    const int count = static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
    ExpectFailure([&](const std::string& text) { Read(text); }, StandardGridsText(count, lines), code, message);
  }
};

// The attributes of a definition in one comparable list.
std::vector<std::string> Attributes(const StandardGridDefinition& g) {
  // Turning the members into strings lets EXPECT_EQ compare whole definitions and print the values
  // that differ. A new member of the definition has to be added here too, or the tests will not
  // notice it. Doubles are compared with the six decimals of std::to_string.
  return {g.fileName,
          g.internalName,
          std::to_string(g.fillCode),
          std::to_string(g.readCode),
          std::to_string(g.defaultValue),
          std::to_string(g.writeCode),
          g.outputName,
          g.statFile,
          std::to_string(g.statCode),
          std::to_string(g.reloadCycle),
          g.reloadUnit,
          std::to_string(g.reloadStep),
          g.persistent ? "persistent" : "not persistent",
          std::to_string(g.persistSteps)};
}

TEST_F(StandardGridReader, ReadsNamesAndEveryGridInOrder) {
  // The blank line and the indentation between the two grids must not count as a grid. The section
  // that follows must not be drawn in either.
  const StandardGridSections sections =
      Read(StandardGridsText(2, "dem.asc elevation 0\n\n  lu.asc landuse fillcode = 1\n") + "[variable_grids]\n0\n");
  EXPECT_EQ(sections.zoneGridFile, "zones.asc");
  EXPECT_EQ(sections.elevationModelFile, "dem.asc");
  ASSERT_EQ(sections.grids.size(), 2u);
  EXPECT_EQ(sections.grids[0].internalName, "elevation");
  EXPECT_EQ(sections.grids[1].internalName, "landuse");
  EXPECT_EQ(Console(), "");
}

TEST_F(StandardGridReader, LineFormsAndKeys) {
  // Members left out of an expected definition keep the struct's defaults, so each case also
  // checks that a key missing from the line leaves its member alone. The output name is the
  // exception: without an outname key it is the file name, and hence it is spelled out nearly
  // everywhere. A fill code comes either from the third word, as in "dem.asc elevation 0", or from
  // a fillcode key.
  const struct {
    std::string line;
    StandardGridDefinition expected;
  } cases[] = {
      {"dem.asc elevation 0",
       {.fileName = "dem.asc", .internalName = "elevation", .fillCode = 0, .outputName = "dem.asc"}},
      {"lu.asc landuse fillcode = 1 writecode = 1 statfile = lu.stat statcode = 2001",
       {.fileName = "lu.asc",
        .internalName = "landuse",
        .fillCode = 1,
        .writeCode = 1,
        .outputName = "lu.asc",
        .statFile = "lu.stat",
        .statCode = 2001}},
      {"const.asc ponding_storage_top fillcode = 0 readcode = 0 defaultValue = 5",
       {.fileName = "const.asc",
        .internalName = "ponding_storage_top",
        .fillCode = 0,
        .readCode = 0,
        .defaultValue = 5,
        .outputName = "const.asc"}},
      {"lai.asc LAI_ext fillcode = 0 periodicity = 1 M 1 persistent = 0 3",
       {.fileName = "lai.asc",
        .internalName = "LAI_ext",
        .fillCode = 0,
        .outputName = "lai.asc",
        .reloadCycle = 1,
        .reloadUnit = "M",
        .reloadStep = 1,
        .persistent = false,
        .persistSteps = 3}},
      // Every key, in another order and spacing.
      {"s.asc soil_types persistent=1 7 statcode=-1 outname=soil_out.asc periodicity =2 Y 4 statfile= s.stat "
       "writecode=11 defaultValue=-2.5e1 readcode=3 fillcode=2",
       {.fileName = "s.asc",
        .internalName = "soil_types",
        .fillCode = 2,
        .readCode = 3,
        .defaultValue = -25,
        .writeCode = 11,
        .outputName = "soil_out.asc",
        .statFile = "s.stat",
        .statCode = -1,
        .reloadCycle = 2,
        .reloadUnit = "Y",
        .reloadStep = 4,
        .persistent = true,
        .persistSteps = 7}},
      // A fillcode key overrides the third word of the old form.
      {"old.asc old 2 fillcode = 1 writecode = 4",
       {.fileName = "old.asc", .internalName = "old", .fillCode = 1, .writeCode = 4, .outputName = "old.asc"}},
      // Persistence counts only together with a periodicity.
      {"p.asc p fillcode = 0 persistent = 0 3", {.fileName = "p.asc", .internalName = "p", .outputName = "p.asc"}},
      // Only the first occurrence of a key counts.
      {"w.asc w 1 writecode = 2 writecode = 3",
       {.fileName = "w.asc", .internalName = "w", .fillCode = 1, .writeCode = 2, .outputName = "w.asc"}},
  };
  // The line itself is printed with a mismatch, since the cases have no other name.
  for (const auto& c : cases) EXPECT_EQ(Attributes(ReadLine(c.line)), Attributes(c.expected)) << c.line;
  EXPECT_EQ(Console(), "");
}

TEST_F(StandardGridReader, CountBelowOneReadsNoGrid) {
  // A valid grid line follows the count 0, yet nothing is read: the count decides, not the lines
  // present.
  EXPECT_TRUE(Read(StandardGridsText(0, "dem.asc elevation 0\n")).grids.empty());
  EXPECT_TRUE(Read(StandardGridsText(-3, "")).grids.empty());
}

// The longest values still accepted: 100 characters for the internal name and 99 for the unit of
// the periodicity. One character more is refused, as the last two cases of the next test show.
TEST_F(StandardGridReader, NamesUpToTheirLimits) {
  const std::string name(100, 'n');
  const std::string unit(99, 'M');
  const StandardGridDefinition grid = ReadLine("a.asc " + name + " 0 periodicity = 1 " + unit + " 1");
  EXPECT_EQ(grid.internalName, name);
  EXPECT_EQ(grid.reloadUnit, unit);
}

TEST_F(StandardGridReader, MalformedLinesEndWithTheirMessage) {
  // A valid first grid, so that an error in the line after it has to be reported with the number
  // 2.
  const std::string line1 = "a.asc a 0\n";
  // The messages name the key and the number of the grid, counted from 1. A value fails if it is
  // missing, if its equals sign is missing, if it is not a number, if it is nan, or if it does not
  // fit, like the statcode 99999999999, which exceeds a 32-bit integer. Keys with several values,
  // such as periodicity and persistent, fail when one of them is absent. In the case with "5.asc"
  // the second file name starts with a digit so that a reader running past the line end would take
  // 5 as the fill code and miss the error.
  const struct {
    std::string lines;
    std::string message;
  } cases[] = {
      {line1 + "lu.asc landuse writecode = 1\n",
       "error in control file, \nerror reading the fillcode for standard grid 2 (found neither in old nor in new "
       "style standard grid definition) in\n; not found!\n"},
      {line1 + "only.asc\n", "error in control file, \nerror reading a grid name or identifier 2 in\n; not found!\n"},
      {"a.asc a 0 writecode = x\n",
       "error in control file, \nerror reading the value of writecode for standard grid 1 in\n; not found!\n"},
      {"a.asc a fillcode = \n",
       "error in control file, \nerror reading the value of fillcode for standard grid 1 in\n; not found!\n"},
      {"a.asc a 0 readcode 1\n",
       "error in control file, \nerror reading the value of readcode for standard grid 1 in\n; not found!\n"},
      {"a.asc a 0 defaultValue = nan\n",
       "error in control file, \nerror reading the value of defaultValue for standard grid 1 in\n; not found!\n"},
      // The fill code of the old form stands on the grid's own line.
      {"a.asc a\n5.asc b 0\n",
       "error in control file, \nerror reading the fillcode for standard grid 1 (found neither in old nor in new "
       "style standard grid definition) in\n; not found!\n"},
      {"a.asc a 0 defaultValue = high\n",
       "error in control file, \nerror reading the value of defaultValue for standard grid 1 in\n; not found!\n"},
      {"a.asc a 0 statcode = 99999999999\n",
       "error in control file, \nerror reading the value of statcode for standard grid 1 in\n; not found!\n"},
      {"a.asc a 0 outname =\n",
       "error in control file, \nerror reading the value of outname for standard grid 1 in\n; not found!\n"},
      {"a.asc a 0 periodicity = 1 M\n",
       "error in control file, \nerror reading the value of periodicity for standard grid 1 in\n; not found!\n"},
      {"a.asc a 0 periodicity = x M 1\n",
       "error in control file, \nerror reading the value of periodicity for standard grid 1 in\n; not found!\n"},
      {"a.asc a 0 periodicity = 1 M 1 persistent = 0\n",
       "error in control file, \nerror reading the value of persistent for standard grid 1 in\n; not found!\n"},
      {"a.asc " + std::string(101, 'n') + " 0\n",
       "error in control file, internal name of standard grid 1 longer than 100 characters: " + std::string(101, 'n') +
           "\n"},
      {"a.asc a 0 periodicity = 1 " + std::string(100, 'M') + " 1\n",
       "error in control file, periodicity of standard grid 1 longer than 99 characters: " + std::string(100, 'M') +
           "\n"},
  };
  for (const auto& c : cases) ExpectLineFailure(c.lines, error_code::kControlFile, c.message);
}

TEST_F(StandardGridReader, MissingSectionsAndValues) {
  const std::string full = StandardGridsText(1, "a.asc a 0\n");
  // One header at a time is replaced while the rest of the text stays valid, so the failure can
  // only come from the section named in the message.
  for (const std::string section : {"[zone_grid]", "[elevation_model]", "[standard_grids]"}) {
    std::string text = full;
    text.replace(text.find(section), section.size(), "[other]");
    ExpectFailure([&](const std::string& t) { Read(t); }, text, error_code::kControlFile,
                  "error in control file, " + section + "; (EOF)not found!\n");
  }
  // The header is the last line, so the reader meets the end of the text where the file name
  // should stand, and the echoed line in the message is empty.
  ExpectFailure([&](const std::string& t) { Read(t); }, "[zone_grid]\n", error_code::kControlFile,
                "--> In .\n  Next line in Tavrin control file: \n\nerror in control file,  Name for ; not found!\n");
  // A word in place of the count: the message repeats what was read, here "many".
  ExpectFailure([&](const std::string& t) { Read(t); },
                "[zone_grid]\nz.asc\n[elevation_model]\nd.asc\n[standard_grids]\nmany grids\n",
                error_code::kControlFile,
                "--> In .\n  Next line in Tavrin control file: \nmany\nerror in control file, couner/number of grids ; "
                "not found!\n");
}

// Numbers the grids from 1, as in "g1.asc grid1 0", so that no file or internal name occurs twice.
std::string GridLines(int count) {
  std::string lines;
  for (int k = 1; k <= count; ++k) lines += "g" + std::to_string(k) + ".asc grid" + std::to_string(k) + " 0\n";
  return lines;
}

TEST_F(StandardGridReader, AsManyGridsAsTheRegistryHoldsAndNoMore) {
  // 997 is the largest count accepted and 998 the first one refused, although the message speaks
  // of 1000.
  EXPECT_EQ(Read(StandardGridsText(997, GridLines(997))).grids.size(), 997u);
  // Refused before any line is read.
  ExpectFailure([&](const std::string& t) { Read(t); }, StandardGridsText(998, GridLines(998)), error_code::kNoFreeGrid,
                "no free grid in memory,(max. 1000)!\n");
  // No grid lines follow the count here. If the reader began with the lines, it would fail with
  // the control file code instead of kNoFreeGrid.
  ExpectFailure([&](const std::string& t) { Read(t); }, StandardGridsText(5000, ""), error_code::kNoFreeGrid,
                "no free grid in memory,(max. 1000)!\n");
}

// --- [variable_grids] ----------------------------------------------------------

class VariableGridReader : public test::TableReaderTest {
 protected:
  // Needs only the [variable_grids] section; other sections before it are passed over.
  std::vector<VariableGridDefinition> Read(const std::string& text) {
    test::TableReaderObject reader = Open(text);
    return ReadVariableGridSection(reader, reader.File());
  }
  // Puts the section header in front, so a case starts with the count line. The failures checked
  // here share the control file code and differ only in their message.
  void ExpectSectionFailure(const std::string& section, const std::string& message) {
    ExpectFailure([&](const std::string& t) { Read(t); }, "[variable_grids]\n" + section, error_code::kControlFile,
                  message);
  }
};

TEST_F(VariableGridReader, ReadsEveryGrid) {
  // A grid takes three lines: file, internal name, fill code and default value on the first, the
  // write code on the second, the read flag on the third. Words behind the values are ignored. The
  // second grid has a blank line and an indented 11 to show that neither disturbs the order of the
  // three.
  const std::vector<VariableGridDefinition> grids = Read(
      "[standard_grids]\n0\n[variable_grids]\n2 number of variable grids\n"
      "v1.asc var1 1 3.5 description\n0 writegrid\n1 readgrid\n"
      "v2.asc var2 2 -2\n\n 11\n0\n");
  ASSERT_EQ(grids.size(), 2u);
  EXPECT_EQ(grids[0].fileName, "v1.asc");
  EXPECT_EQ(grids[0].internalName, "var1");
  EXPECT_EQ(grids[0].fillCode, 1);
  EXPECT_EQ(grids[0].defaultValue, 3.5);
  EXPECT_EQ(grids[0].writeCode, 0);
  EXPECT_EQ(grids[0].readGrid, 1);
  EXPECT_EQ(grids[1].fileName, "v2.asc");
  EXPECT_EQ(grids[1].internalName, "var2");
  EXPECT_EQ(grids[1].fillCode, 2);
  EXPECT_EQ(grids[1].defaultValue, -2.0);
  EXPECT_EQ(grids[1].writeCode, 11);
  EXPECT_EQ(grids[1].readGrid, 0);
  EXPECT_EQ(Console(), "");
}

TEST_F(VariableGridReader, CountZeroReadsNothing) {
  // A complete grid follows, but with a count of 0 it is left unread; a negative count is treated
  // the same way.
  EXPECT_TRUE(Read("[variable_grids]\n0 grids\nv1.asc var1 1 3.5\n0\n1\n").empty());
  EXPECT_TRUE(Read("[variable_grids]\n-1\n").empty());
}

TEST_F(VariableGridReader, FailuresEndWithTheirMessage) {
  // One message serves for the whole first line of a grid: a fill code or default value that is
  // not a number, missing values and an infinite default all end with it. The number 2 in it comes
  // from the valid grid placed before the faulty one.
  const std::string lineMessage =
      "error in control file, \nfile for vargrid 2 or the identifier or the fillcode or the defaultvalue (which is "
      "new in version 7.7) in ; not found!\n";
  const std::string first = "v1.asc var1 1 3.5\n0\n1\n";
  ExpectSectionFailure("2\n" + first + "v2.asc var2 x 3\n0\n1\n", lineMessage);
  ExpectSectionFailure("2\n" + first + "v2.asc var2 1 default\n0\n1\n", lineMessage);
  ExpectSectionFailure("2\n" + first + "v2.asc\n", lineMessage);
  ExpectSectionFailure("2\n" + first + "v2.asc var2 1 inf\n0\n1\n", lineMessage);
  // The write code and the read flag stand on lines of their own and have their own messages,
  // which echo the line that was read but do not give the grid's number.
  ExpectSectionFailure("1\nv.asc v 0 1\nx\n1\n",
                       "--> In .\n  Next line in Tavrin control file: \nx\nerror in control file, Writegrid for a "
                       "variable grid ; not found!\n");
  // The text ends after the write code, so the echoed line is empty.
  ExpectSectionFailure("1\nv.asc v 0 1\n0\n",
                       "--> In .\n  Next line in Tavrin control file: \n\nerror in control file, Readgrid for a "
                       "variable grid ; not found!\n");
  ExpectSectionFailure("some\n",
                       "--> In .\n  Next line in Tavrin control file: \nsome\nerror in control file,  number of "
                       "variable grids ; not found!\n");
  // The limit of 100 characters is the same as for standard grids, and here the message does name
  // the grid.
  ExpectSectionFailure("1\nv.asc " + std::string(101, 'v') + " 0 1\n0\n1\n",
                       "error in control file, internal name of variable grid 1 longer than 100 characters: " +
                           std::string(101, 'v') + "\n");
  // Without the section header the reader searches to the end of the text, which the message marks
  // with (EOF).
  ExpectFailure([&](const std::string& t) { Read(t); }, "[standard_grids]\n0\n", error_code::kControlFile,
                "error in control file, [variable_grids]; (EOF)not found!\n");
}

}  // namespace
}  // namespace tavrin
