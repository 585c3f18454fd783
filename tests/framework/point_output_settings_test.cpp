// The section [special_output]: its files, entities and points, the file
// header written at construction and the errors of the section.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/point_output.h"
#include "framework/point_output_entity.h"
#include "framework/point_output_fixture.h"
#include "framework/point_output_parsers.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::FileBlock;
using test::PointOutputTest;
using test::ReadFile;

// A valid entity in column 1, row 3. Cases that use it fail because of the text around it and not
// because of the point.
const std::string kOnePoint = "ID = temperature; Symbol = T; Xcoords = 1050; Ycoords = 2050;";

// Wraps the keys of one entity in an otherwise valid section, so that an error can come from these
// keys alone.
std::string OneFile(const std::string& entityKeys) { return "numfiles = 1;\n" + FileBlock("out.txt", entityKeys); }

TEST_F(PointOutputTest, SectionErrorsEndTheRunWithTheirCodeAndMessage) {
  // Code 104 stands for text that cannot be read, 1006 for unequal x and y counts, 1007 for levels
  // or a file that cannot be created, and 1008 for points outside the grid. The grid covers x
  // above 1000 up to 1400 and y from 2000 to below 2300, so x 1000 and y 2300 fail although they
  // lie on its edges. Points are counted from 0: in "1100 1000" the first is valid and the message
  // names point 1.
  const struct {
    const char* what;
    std::string body;
    // The code alone does not tell the cases apart, as many share 104 or 1007; the message text
    // identifies the check that fired.
    int code;
    std::string message;  // a part of the console text
  } cases[] = {
      {"numfiles missing", "files = 1;\n", 104, "key numfiles not found"},
      {"numfiles not a number", "numfiles = one;\n", 104, "numfiles = one: not a number"},
      {"numfiles below 0", "numfiles = -1;\n", 104, "numfiles = -1: below 0"},
      {"header missing", "numfiles = 1;\n" + FileBlock("out.txt", kOnePoint, ""), 104, "key header not found"},
      {"filename missing", "numfiles = 1;\nfile {\n header = h;\n entity { " + kOnePoint + " }\n}\n", 104,
       "key filename not found"},
      {"ID missing", OneFile("Symbol = T; Xcoords = 1050; Ycoords = 2050;"), 104, "key ID not found"},
      {"Symbol missing", OneFile("ID = temperature; Xcoords = 1050; Ycoords = 2050;"), 104, "key Symbol not found"},
      {"ID without a value", OneFile("ID = ; Symbol = T; Xcoords = 1050; Ycoords = 2050;"), 104,
       "no value for the key ID"},
      {"x not a number", OneFile("ID = temperature; Symbol = T; Xcoords = 1050 east; Ycoords = 2050 2050;"), 104,
       "Xcoords = east: not a number"},
      {"level not a number", OneFile("ID = soil_moisture; Symbol = W; Xcoords = 1050; Ycoords = 2050; Level = 1.5;"),
       104, "Level = 1.5: not a number"},
      {"control file ends in the block",
       "numfiles = 1;\nfile 1 {\n header = h; filename = out.txt;\n entity { " + kOnePoint + " }\n", 104,
       "the control file ends inside the section"},
      {"second file missing", "numfiles = 2;\n" + FileBlock("out.txt", kOnePoint), 104,
       "the control file ends inside the section"},
      {"entity without braces",
       "numfiles = 1;\nfile 1 {\n header = h; filename = out.txt;\n entity { " + kOnePoint + " }\n} entity\n", 104,
       "a block without its \"{\" and \"}\""},
      {"X and Y counts differ", OneFile("ID = temperature; Symbol = T; Xcoords = 1050, 1150; Ycoords = 2050;"), 1006,
       "Error in section [special_output]: count of X coordinates dos not match the number of Y coordinates for "
       "entity temperature\n"},
      {"level count differs",
       OneFile("ID = soil_moisture; Symbol = W; Xcoords = 1050 1150; Ycoords = 2050 2050; Level = 1;"), 1007,
       "Error in section [special_output]: number of levels dos not match the number of X and Y coordinates for "
       "entity soil_moisture. EIther each point has a level or none has.\n"},
      {"level below 0", OneFile("ID = temperature; Symbol = T; Xcoords = 1050; Ycoords = 2050; Level = -1;"), 1007,
       "Error in section [special_output]: level -1, defined as point 0 for entity temperature, is below 0.\n"},
      {"level beyond the stack",
       OneFile("ID = soil_moisture; Symbol = W; Xcoords = 1050 1150; Ycoords = 2050 2050; Level = 2 3;"), 1007,
       "Error in section [special_output]: level 3, defined as point 1 for entity soil_moisture, is beyond the "
       "stack, which holds the levels 0 to 2.\n"},
      {"x on the left edge", OneFile("ID = temperature; Symbol = T; Xcoords = 1100 1000; Ycoords = 2050 2050;"), 1008,
       "Error in section [special_output]: x-coordinate 1000, defined as point 1 for entity temperature, is located "
       "outside the actual grid.\n"},
      {"x beyond the right edge", OneFile("ID = temperature; Symbol = T; Xcoords = 1400.5; Ycoords = 2050;"), 1008,
       "x-coordinate 1400.5, defined as point 0"},
      {"x far outside", OneFile("ID = temperature; Symbol = T; Xcoords = 1e300; Ycoords = 2050;"), 1008,
       "x-coordinate 1e+300, defined as point 0"},
      {"y on the upper edge", OneFile("ID = temperature; Symbol = T; Xcoords = 1050; Ycoords = 2300;"), 1008,
       "Error in section [special_output]: y-coordinate 2300, defined as point 0 for entity temperature, is located "
       "outside the actual grid.\n"},
      {"y below the grid", OneFile("ID = temperature; Symbol = T; Xcoords = 1050; Ycoords = 1999.9;"), 1008,
       "y-coordinate 1999.9, defined as point 0"},
      {"file not created", "numfiles = 1;\n" + FileBlock("no_such_folder/out.txt", kOnePoint), 1007,
       "error opening file for special output of file\n" + dir_.File("no_such_folder/out.txt") +
           "\n-> check file name, disk space or user rights\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The console text is emptied for each case; otherwise a message left by an earlier case could
    // satisfy the search.
    console_.str("");
    WriteSection(c.body);
    // The error has to come from the constructor, since nothing is called on the object
    // afterwards.
    EXPECT_EQ(ErrorCodeOf([&] { Build(); }), c.code);
    EXPECT_NE(Console().find(c.message), std::string::npos) << Console();
  }
}

// The header of a file that cannot take it (a full disk) is not reported
// as written.
TEST_F(PointOutputTest, HeaderThatCannotBeWrittenEndsTheRun) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  // The absolute name is used without the output directory in front. The device can be opened, so
  // the failure appears when the header is written, yet it ends with the same code and message as
  // a file that cannot be opened. A failed flush of rows ends with 65 instead.
  WriteSection("numfiles = 1;\n" + FileBlock("/dev/full", kOnePoint));
  EXPECT_EQ(ErrorCodeOf([&] { Build(); }), 1007);
  EXPECT_NE(Console().find("error opening file for special output of file\n/dev/full\n"), std::string::npos);
}

TEST_F(PointOutputTest, HeaderNamesEveryPointByCellAndByCoordinates) {
  // The section mixes the accepted forms: words before a brace, several keys on a line, a list
  // running over two lines, and commas, blanks or tabs between numbers.
  WriteSection(
      "numfiles = 1;\n"
      "first file {\n"
      "  header = soil and air;   filename = points.txt;\n"
      "  entity { ID = temperature; Symbol = T; Xcoords = 1100, 1400\t1001; Ycoords = 2000 2299.5 2100; }\n"
      "  entity {\n"
      "    ID = soil_moisture; Symbol = W;\n"
      "    Xcoords = 1250.25\n"
      "              1350;\n"
      "    Ycoords = 2150, 2250;\n"
      "    Level = 0, 2;\n"
      "  }\n"
      "}\n");
  const auto output = Build();
  ASSERT_EQ(output->FileCount(), 1);
  const SpecialOutputFile& file = output->Files()[0];
  EXPECT_EQ(file.FileName(), dir_.File("points.txt"));
  // A word value ends at the first blank, so "soil and air" is kept as "soil".
  EXPECT_EQ(file.Header(), "soil");
  // The count runs over all entities of the file: three temperature points and two moisture
  // points.
  EXPECT_EQ(file.PointCount(), 5);
  ASSERT_EQ(file.Entities().size(), 2u);
  // A right cell edge belongs to the cell, a lower edge to the row above it.
  EXPECT_EQ(file.Entities()[0].columns, (std::vector<int>{1, 4, 1}));
  // Rows are counted from the top while y grows upwards. 2000 is the lower edge of row 3, 2299.5
  // lies in row 1, and 2100 is the lower edge of row 2 and not part of row 3.
  EXPECT_EQ(file.Entities()[0].rows, (std::vector<int>{3, 1, 2}));
  // x 1250.25 lies between 1200 and 1300, which is column 3, and x 1350 lies in column 4.
  EXPECT_EQ(file.Entities()[1].columns, (std::vector<int>{3, 4}));
  EXPECT_EQ(file.Entities()[1].rows, (std::vector<int>{2, 1}));
  // The record index is the position in the registry whose internal name equals the ID: the
  // fixture registers temperature as 2 and soil_moisture as 3.
  EXPECT_EQ(file.Entities()[0].recordIndex, 2);
  EXPECT_EQ(file.Entities()[1].recordIndex, 3);
  // Column stands before row in the labels, matching x before y in the third line. The temperature
  // entity has no Level key, so its labels carry no level part.
  EXPECT_EQ(ReadFile(dir_.File("points.txt")),
            "YY\tMM\tDD\tHH\tT/1/3\tT/4/1\tT/1/2\tW/3/2/0\tW/4/1/2\n"
            "soil\n"
            "YY\tMM\tDD\tHH\tT/1100/2000\tT/1400/2299.5\tT/1001/2100\tW/1250.25/2150/0\tW/1350/2250/2\n");
  EXPECT_NE(Console().find("file teilmod, compiled at "), std::string::npos);
}

TEST_F(PointOutputTest, FilesAndEntitiesMayBeManyOrNone) {
  // Three blocks cover an entity that is not registered, a file without entities, and an absolute
  // file name. Files keep the order of the section, which the index checks below depend on.
  WriteSection(
      "numfiles = 3;\n"
      "{\n header = a; filename = a.txt;\n"
      " entity { ID = temperature; Symbol = T; Xcoords = 1050; Ycoords = 2050; }\n"
      " entity { ID = not_registered; Symbol = N; Xcoords = 1050; Ycoords = 2050; }\n"
      "}\n"
      "{ header = empty;\n filename = b.txt; }\n"
      "{\n header = c; filename = " +
      dir_.File("c.txt") + ";\n entity { ID = temperature; Symbol = T; Xcoords = 1150; Ycoords = 2150; }\n}\n");
  const auto output = Build();
  ASSERT_EQ(output->FileCount(), 3);
  EXPECT_EQ(output->Files()[0].Entities().size(), 2u);
  EXPECT_EQ(output->Files()[0].Entities()[1].recordIndex, 0);  // no error: written as nodata
  EXPECT_EQ(output->Files()[1].Entities().size(), 0u);
  // Without points a row still counts one value and the fixed part: 2097152 / (8 * (0 + 1) + 32) =
  // 52428.8, cut to 52428.
  EXPECT_EQ(output->Files()[1].Capacity(), 52428);
  // With no entities both label lines shrink to the four date columns, and the file is created all
  // the same.
  EXPECT_EQ(ReadFile(dir_.File("b.txt")), "YY\tMM\tDD\tHH\nempty\nYY\tMM\tDD\tHH\n");
  EXPECT_EQ(output->Files()[2].FileName(), dir_.File("c.txt"));  // an absolute name stays
  EXPECT_EQ(ReadFile(dir_.File("c.txt")), "YY\tMM\tDD\tHH\tT/2/2\nc\nYY\tMM\tDD\tHH\tT/1150/2150\n");
}

TEST_F(PointOutputTest, NoFilesAndNoSectionCreateNothing) {
  WriteSection("numfiles = 0;\n");
  EXPECT_EQ(Build()->FileCount(), 0);

  // The switch is 0, so the body must not be read: "numfiles = x" would otherwise end the run with
  // code 104.
  dir_.Write("run.ctl_0.$$$", "[special_output]\n0 flow control parameter\n1440 time interval\nnumfiles = x;\n");
  EXPECT_EQ(Build()->FileCount(), 0);

  // The control file now lacks the section altogether, which is no error but an inactive output.
  dir_.Write("run.ctl_0.$$$", "[other]\n0\n");
  const auto output = Build();
  EXPECT_EQ(output->IsActive(), 0);
  // Callers need not ask IsActive first: collecting and flushing on an inactive output must return
  // without an error and without a file.
  output->CollectSpecialOutput(ModelDate{24, 1, 1, 2001}, false, 0);
  output->FlushSpecialOutput();
  std::size_t files = 0;
  // The folder also holds the control file, whose extension is different, so just the .txt files
  // are counted.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
    files += entry.path().extension() == ".txt";
  EXPECT_EQ(files, 0u);
}

TEST_F(PointOutputTest, FluxesNamedInTheIdAccumulateOnlyWithSubsteps) {
  // Two conditions must hold for summing: a flux name in the ID and more than one sub-step. The
  // name alone decides, not the registry: gw_flow_x_2 has no record in the fixture and still
  // accumulates.
  const struct {
    const char* id;
    int subSteps;
    bool accumulate;
  } cases[] = {{"SurfaceRoutingQOut_m3", 4, true},
               {"SurfaceRoutingQOut_m3", 1, false},
               {"temperature", 4, false},
               {"gw_flow_x_2", 2, true},
               {"Baseflow", 2, false}};  // the names are case-sensitive
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " with " + std::to_string(c.subSteps));
    // The control file and out.txt are written anew for every case, and Build reads the section
    // again with the sub-step count of the case.
    WriteSection(OneFile("ID = " + std::string(c.id) + "; Symbol = Q; Xcoords = 1050; Ycoords = 2050;"));
    const auto output = Build(c.subSteps);
    ASSERT_EQ(output->FileCount(), 1);
    EXPECT_EQ(output->Files()[0].Entities()[0].accumulate, c.accumulate);
  }
}

// Names and paths beyond the old 1200-character buffers are kept whole.
TEST_F(PointOutputTest, NamesAndPathsOfAnyLength) {
  std::filesystem::path folder = dir_.Path();
  std::string relative;
  for (int k = 0; k < 7; ++k) {
    // Seven folder names of 200 letters plus a slash give 1407 characters. The length is spread
    // over folders because common file systems limit a single name to 255 bytes.
    relative += std::string(200, static_cast<char>('a' + k)) + "/";
  }
  std::filesystem::create_directories(folder / relative);
  const std::string symbol(1500, 'S');
  // Index 5 is free, as the fixture uses 1 to 4. The name of 300 letters must be found by full
  // comparison with the ID for the record index to be 5.
  registry_[5].grid = &flux_;
  registry_[5].internalName = std::string(300, 'g');
  WriteSection("numfiles = 1;\n" +
               FileBlock(relative + "points.txt", "ID = " + registry_[5].internalName + "; Symbol = " + symbol +
                                                      "; Xcoords = 1050; Ycoords = 2050;"));
  const auto output = Build();
  ASSERT_EQ(output->FileCount(), 1);
  const std::string name = (folder / relative / "points.txt").string();
  // Guards the test itself: the path must really be longer than 1400 characters, or the checks
  // below would prove nothing about long names.
  ASSERT_GT(name.size(), 1400u);
  EXPECT_EQ(output->Files()[0].FileName(), name);
  EXPECT_EQ(output->Files()[0].Entities()[0].recordIndex, 5);
  EXPECT_EQ(ReadFile(name),
            "YY\tMM\tDD\tHH\t" + symbol + "/1/3\npoint_values\nYY\tMM\tDD\tHH\t" + symbol + "/1050/2050\n");
}

TEST(PointOutputParsers, KeysAreSubstringsAndListsTakeTheLastOccurrence) {
  // A sign is accepted, and reading stops after the number, so the trailing word does no harm.
  EXPECT_EQ(ParseIntValue("numfiles= +12 files", "numfiles"), 12);
  EXPECT_EQ(ParseWordValue("theID = x; ID = y;", "ID"), "x");  // the first occurrence, inside a longer word
  // Lists differ from single words here: the last occurrence of the key wins. Adjacent commas act
  // as one separator and do not produce an empty or zero element.
  EXPECT_EQ(ParseRealList("Xcoords = 1; Xcoords = 2,,3 ;", "Xcoords"), (std::vector<double>{2, 3}));
  // A missing key gives an empty list instead of an error, which lets Level be optional. A key
  // without values gives the same result.
  EXPECT_EQ(ParseIntList("no levels here", "Level"), std::vector<int>{});
  EXPECT_EQ(ParseIntList("Level = ;", "Level"), std::vector<int>{});

  std::string text = "a { b } c { d } e";
  // The call consumes its argument: the text before the opening brace is dropped, the block is
  // returned with its closing brace but without the opening one, and the rest stays for the next
  // call.
  EXPECT_EQ(ExtractBraceBlock(text), " b }");
  EXPECT_EQ(text, " c { d } e");
  EXPECT_EQ(ExtractBraceBlock(text), " d }");
  EXPECT_EQ(text, " e");
  // When no block is left the call throws and leaves the text as it was, which the last line
  // checks.
  EXPECT_THROW(ExtractBraceBlock(text), SpecialOutputSyntaxError);
  EXPECT_EQ(text, " e");
}

}  // namespace
}  // namespace tavrin
