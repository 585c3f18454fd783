/*
 * Checks how the interpolation section of a control file becomes an InterpolationSettings, and how
 * such settings are turned into a one-line description. A section test builds a list of lines,
 * changes the row under test and passes the list to the fixture, which writes it to a temporary
 * file, opens it through a model object and runs the reader. Results are judged by the settings
 * returned, by the error code and console text, or by what is still unread in the control file.
 * The order of lines matters throughout, because the reader takes them by position and not by key.
 * The description tests need no file and fill the settings by hand.
 */
#include "meteo/interpolation_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/model_object.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// The interpolator's side of the reader: a model object named after its
// variable, with the control file open.
class Interpolator : public modelobject {
 public:
  // The control file must already be written when this runs, because it is opened here. A failed
  // open is recorded as a test failure but does not stop construction, so the reader would still
  // be called afterwards.
  Interpolator(DiagnosticLog& log, const std::string& controlFile, const std::string& variable)
      : modelobject(&log, controlFile, 0, false, false, "", "", nullptr, 0, nullptr) {
    moduleName_ = variable;
    EXPECT_TRUE(controlFile_.Open(controlFile));
  }
  // Hands out the same open file that the reader consumed, so a test can read on and see exactly
  // where the reader stopped.
  ControlFile& File() { return controlFile_; }
};

// Positions of the lines of a method-1 section.
enum Line : std::size_t {
  // These are indices into Method1Lines(), so both must change together. They stay valid after
  // MethodLines() only if two lines replace two: with the three lines of method 6 the result grid
  // moves from index 3 to 4, and the rows after it shift as well.
  kMethod = 0,
  kStationFile = 1,
  kRegressionFile = 2,
  kResultGrid = 3,
  kWriteCode = 4,
  kScaling = 5,
  kStatistic = 6,
  kNodata = 7,
  kWeight = 8,
  kFraction = 9,
  kMaxDistance = 10,
  kSlope = 11,
  kRatio = 12,
  kLowerLimit = 13,
  kLowerReplacement = 14,
  kUpperLimit = 15,
  kUpperReplacement = 16,
  kSzenUse = 17,
};

// The baseline section that the reader accepts as it stands. Tests copy it and spoil or replace
// single rows, so an error can be traced to the row changed. The words after a value are labels
// which the reader passes over.
std::vector<std::string> Method1Lines() {
  return {"1 method",
          "temp.dat AdditionalColumns=2 station file",
          "regr.dat regression file",
          "temp.grd result grid",
          "5 write code",
          "1.5 scaling factor",
          "temp.stat 2001 statistics",
          "9999 nodata",
          "2 idw weight",
          "0.3 fraction",
          "50000 maximum distance",
          "30 slope",
          "0.5 ratio",
          "-40 lower limit",
          "-41 replacement below",
          "40 upper limit",
          "41 replacement above",
          "0 SzenUse"};
}

// The method-1 lines with the row-2 and row-3 lines replaced (from the
// station-file line on) for another method.
std::vector<std::string> MethodLines(int method, const std::vector<std::string>& stationAndParameterLines) {
  // The range from kStationFile up to, but not including, kResultGrid covers the station-file and
  // regression-file lines. Two lines go out and any number may come in, for example three for
  // method 6, which makes 19 lines instead of 18. The method line sits before the range, so its
  // index still holds after the insertion.
  std::vector<std::string> lines = Method1Lines();
  lines.erase(lines.begin() + kStationFile, lines.begin() + kResultGrid);
  lines.insert(lines.begin() + kStationFile, stationAndParameterLines.begin(), stationAndParameterLines.end());
  lines[kMethod] = std::to_string(method) + " method";
  return lines;
}

// The method-1 lines with the scenario change on: SzenMeth and, for a
// table, its row count (the rows follow as the text after the section).
std::vector<std::string> ScenarioLines(const std::string& szenMeth, const std::string& szenNum = "") {
  // SzenUse is the last baseline row, so the appended lines directly follow it. An empty szenNum
  // leaves the count line out altogether, as the grid methods need, whereas "0" still writes a
  // line with a count of zero.
  std::vector<std::string> lines = Method1Lines();
  lines[kSzenUse] = "1 SzenUse";
  lines.push_back(szenMeth + " SzenMeth");
  if (!szenNum.empty()) lines.push_back(szenNum + " SzenNum");
  return lines;
}

class InterpolationSection : public ::testing::Test {
 protected:
  // Declaration order matters here: log_ is initialised from dir_ and console_, so both must be
  // declared before it. Members are destroyed in reverse, so owner_, which was given a pointer to
  // log_, goes first.
  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  // Kept as a member rather than a local of Read(), so the control file stays open after the
  // reader has returned or thrown.
  std::unique_ptr<Interpolator> owner_;
  // Used both as the section name written by Read() and as the name the reader searches for.
  std::string variable_ = "temperature";

  // Reads the section made of the lines (and the text after them); throws
  // the reader's ModelError.
  InterpolationSettings Read(const std::vector<std::string>& lines, const std::string& after = "[next]\n2 y\n") {
    // The foreign section in front makes the reader search for its own header instead of starting
    // at the top, and the word after the bracket shows that a header line may carry more text.
    std::string text = "[other]\n1 x\n[" + variable_ + "] section\n";
    for (const std::string& line : lines) text += line + "\n";
    text += after;
    // owner_ is assigned before the reader runs, so it is set even when the reader throws. Calling
    // Read() again rewrites the same file name and replaces the earlier owner.
    owner_ = std::make_unique<Interpolator>(log_, dir_.Write("run.ctl_0.$$$", text), variable_);
    return ReadInterpolationSettings(*owner_, owner_->File(), variable_);
  }
  // Clearing the console first lets tests compare the whole text and not just look for a part of
  // it. The text after the section is empty by default, unlike in Read(), so the file ends with
  // the last line given. A result of 0 means that the reader threw no error.
  int CodeOf(const std::vector<std::string>& lines, const std::string& after = "") {
    console_.str("");
    return test::ErrorCodeOf([&] { Read(lines, after); });
  }
  // Searches all that was printed since the last CodeOf() call, because Read() alone does not
  // clear the console.
  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }
};

TEST_F(InterpolationSection, ReadsEveryValueOfADistanceWeightingSection) {
  const InterpolationSettings s = Read(Method1Lines());
  EXPECT_EQ(s.method, 1);
  ASSERT_EQ(s.StationFileCount(), 1);
  EXPECT_EQ(s.stationFiles[0].fileName, "temp.dat");
  // The whole line is kept beside the file name, which is only its first word.
  EXPECT_EQ(s.stationFiles[0].line, "temp.dat AdditionalColumns=2 station file");
  EXPECT_EQ(s.stationFiles[0].additionalColumns, 2);
  EXPECT_EQ(s.regressionFileName, "regr.dat");
  EXPECT_EQ(s.resultFileName, "temp.grd");
  EXPECT_EQ(s.gridWriteCode, 5);
  EXPECT_EQ(s.scalingFactor, 1.5);
  EXPECT_EQ(s.statisticFileName, "temp.stat");
  EXPECT_EQ(s.statisticCode, 2001);
  EXPECT_EQ(s.nodataValue, 9999.0);
  EXPECT_EQ(s.nodataInt, 9999);
  EXPECT_EQ(s.idwWeight, 2.0);
  EXPECT_EQ(s.idwFraction, 0.3);
  EXPECT_EQ(s.maxDistance, 50000.0);  // as read, even with p = 2
  EXPECT_EQ(s.anisotropySlope, 30.0);
  EXPECT_EQ(s.anisotropyRatio, 0.5);
  // The limit lines in file order: limit, replacement, limit, replacement.
  EXPECT_EQ(s.lowerLimit, -40.0);
  EXPECT_EQ(s.lowerReplacement, -41.0);
  EXPECT_EQ(s.upperLimit, 40.0);
  EXPECT_EQ(s.upperReplacement, 41.0);
  // With the scenario change off there are no SzenMeth and SzenNum rows in the section, so both
  // stay at 0 and the table stays empty.
  EXPECT_EQ(s.SzenUse, 0);
  EXPECT_EQ(s.SzenMeth, 0);
  EXPECT_EQ(s.SzenNum, 0);
  EXPECT_TRUE(s.scenarioTable.empty());
  EXPECT_FALSE(s.ScenarioFromGrids());
}

// The bound is kept twice, as a double and as an integer. The value 999.9 tells truncation from
// rounding: the integer has to be 999, not 1000.
TEST_F(InterpolationSection, FractionalNodataBoundIsTruncated) {
  std::vector<std::string> lines = Method1Lines();
  lines[kNodata] = "999.9 nodata";
  const InterpolationSettings s = Read(lines);
  EXPECT_EQ(s.nodataValue, 999.9);
  EXPECT_EQ(s.nodataInt, 999);
}

// Each value row unreadable in turn: the message names the row's label
// (rows 14 to 17 carry their labels in the order of older files).
TEST_F(InterpolationSection, UnreadableValueNamesItsLabel) {
  const struct {
    Line line;
    std::string label;
  } cases[] = {
      {kMethod,
       "1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] 5 [bilinear] 6 [BIGRES] 7 [bicubic spline] 8 "
       "[SPLINERES] 9 [ReadGrid] 10 [EDR from station data] 11 [IDW + EDR from station data] 12 [Thiessen "
       "combines with elevation gradient] for "},
      {kWriteCode, "grid write code for result grid in "},
      {kScaling, "scaling factor for "},
      {kStatistic, "name of the statistic result file in "},
      {kNodata, "nodata value in "},
      {kWeight, "idw-weight in "},
      {kFraction, "fraction of idw on weighted interpolation (method 3)"},
      {kMaxDistance, "maximum distance in "},
      {kSlope, "slope of the main axis of the anisotropy ellipse in "},
      {kRatio, "anisotropy b/a in "},
      {kLowerLimit, "lower limit of results in "},
      {kLowerReplacement, "upper limit of results in "},
      {kUpperLimit, "lower replacement for limit-exceeding results in "},
      {kUpperReplacement, "upper replacement for limit-exceeding results in "},
      {kSzenUse, "SzenUse in "},
  };
  for (const auto& c : cases) {
    // A fresh copy per case keeps the other rows readable, so the reader gets as far as the row
    // under test.
    std::vector<std::string> lines = Method1Lines();
    // The statistics row holds a file name followed by a code. Any word would pass as the name, so
    // the name is left intact and the code is made unreadable.
    lines[c.line] = c.line == kStatistic ? "temp.stat none" : "none of a number";
    EXPECT_EQ(CodeOf(lines), 17) << c.label;
    EXPECT_TRUE(Logged("error in control file, " + c.label + "; temperaturenot found!")) << console_.str();
  }
}

TEST_F(InterpolationSection, MissingSectionIsAControlFileError) {
  variable_ = "humidity";
  // Written by hand because Read() would create a section for variable_, and here the file must
  // hold only other sections.
  std::string text = "[other]\n1 x\n[temperature]\n1 method\n";
  owner_ = std::make_unique<Interpolator>(log_, dir_.Write("run.ctl_0.$$$", text), variable_);
  EXPECT_EQ(test::ErrorCodeOf([&] { ReadInterpolationSettings(*owner_, owner_->File(), variable_); }), 17);
  // When the header is missing the search runs to the end of the file, and the message shows (EOF)
  // where the other cases show the variable.
  EXPECT_TRUE(Logged("error in control file, [humidity]; (EOF)not found!")) << console_.str();
}

TEST_F(InterpolationSection, MethodOutsideTheTableEndsAfterItsLine) {
  // 0 and 13 are the nearest values on either side of the valid range 1 to 12.
  for (const int method : {0, 13, -1}) {
    std::vector<std::string> lines = Method1Lines();
    lines[kMethod] = std::to_string(method) + " method";
    EXPECT_EQ(CodeOf(lines), 53) << method;
    EXPECT_EQ(console_.str(),
              "error! interpolation method has to range from 1..12 (here: " + std::to_string(method) + ")\n\n");
    // The next unread line is the station-file line, which proves that the reader took the method
    // line and nothing beyond it before it threw.
    EXPECT_EQ(owner_->File().ReadRestOfLine(), lines[kStationFile] + "\n") << method;
  }
}

TEST_F(InterpolationSection, NodataBoundMustBePositiveAndFitAnInteger) {
  // The value 3e9 is a readable number but exceeds 2147483647, so it would not fit nodataInt.
  for (const std::string value : {"0", "-5", "3e9"}) {
    std::vector<std::string> lines = Method1Lines();
    lines[kNodata] = value + " nodata";
    EXPECT_EQ(CodeOf(lines), 17) << value;
    EXPECT_TRUE(Logged("nodata value in temperature has to be greater than 0 and at most 2147483647")) << value;
  }
  // "nan" is no number at all: the value is not readable.
  std::vector<std::string> nanLines = Method1Lines();
  nanLines[kNodata] = "nan nodata";
  EXPECT_EQ(CodeOf(nanLines), 17);
  EXPECT_TRUE(Logged("Next line in Tavrin control file: \nnan\n")) << console_.str();
  std::vector<std::string> lines = Method1Lines();
  // The largest allowed value itself is accepted, so the upper bound is inclusive.
  lines[kNodata] = "2147483647 nodata";
  EXPECT_EQ(Read(lines).nodataInt, 2147483647);
}

TEST_F(InterpolationSection, StationFileLines) {
  const std::string longName(3000, 'n');
  {
    // Without the AdditionalColumns key the count is 0.
    const InterpolationSettings s = Read(MethodLines(1, {"temp.dat", "regr.dat"}));
    EXPECT_EQ(s.stationFiles[0].fileName, "temp.dat");
    EXPECT_EQ(s.stationFiles[0].additionalColumns, 0);
  }
  {
    // Covers three things at once: leading white space is skipped, a name of 3000 characters is
    // not cut, and the key is found even with another word between it and the name.
    const InterpolationSettings s = Read(MethodLines(4, {"\t" + longName + " key AdditionalColumns=7", "regr.dat"}));
    EXPECT_EQ(s.stationFiles[0].fileName, longName);
    EXPECT_EQ(s.stationFiles[0].additionalColumns, 7);
  }
  // Methods 6 and 8 take two station files, gradients first and residuals second, before the
  // regression file. Each line has its own column count, so the 1 of the first must not carry over
  // to the second.
  for (const int method : {6, 8}) {
    const InterpolationSettings s =
        Read(MethodLines(method, {"gradients.dat AdditionalColumns=1", "residuals.dat", "regr.dat"}));
    ASSERT_EQ(s.StationFileCount(), 2) << method;
    EXPECT_EQ(s.stationFiles[0].fileName, "gradients.dat");
    EXPECT_EQ(s.stationFiles[0].additionalColumns, 1);
    EXPECT_EQ(s.stationFiles[1].fileName, "residuals.dat");
    EXPECT_EQ(s.stationFiles[1].additionalColumns, 0);
    EXPECT_EQ(s.regressionFileName, "regr.dat");
  }
}

TEST_F(InterpolationSection, UnreadableStationFileLine) {
  const struct {
    int method;
    std::vector<std::string> lines;
    // Also the number printed in the message: a blank second line for method 6 is reported as nr.
    // 1.
    int k;  // the line counted from 0
  } cases[] = {
      {1, {"", "regr.dat"}, 0},  // a blank line counts as the station-file line
      {1, {"  \t ", "regr.dat"}, 0},
      {1, {"temp.dat AdditionalColumns=x", "regr.dat"}, 0},
      {1, {"temp.dat AdditionalColumns=-1", "regr.dat"}, 0},
      {6, {"gradients.dat", "", "regr.dat"}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeOf(MethodLines(c.method, c.lines)), 49) << c.lines[0];
    EXPECT_EQ(console_.str(), "error reading station data file name nr. " + std::to_string(c.k) +
                                  " for interpolation of temperature\n");
  }
}

// A count of columns that no line can hold would overflow the label count
// of the station-file reader.
TEST_F(InterpolationSection, AdditionalColumnsBeyondWhatALineHoldsEndWith49) {
  // 8388608 is half of 16777216, which allows two bytes per column. The limit itself is still
  // accepted.
  EXPECT_EQ(Read(MethodLines(1, {"temp.dat AdditionalColumns=8388608", "regr.dat"})).stationFiles[0].additionalColumns,
            8388608);
  console_.str("");
  EXPECT_EQ(CodeOf(MethodLines(1, {"temp.dat AdditionalColumns=2147483647", "regr.dat"})), 49);
  EXPECT_EQ(console_.str(),
            "AdditionalColumns=2147483647 of station data file nr. 0 for interpolation of temperature is more than "
            "the 8388608 columns a line of 16777216 bytes can hold\n");
}

TEST_F(InterpolationSection, GifMappingOfReadyMadeGrids) {
  // For method 9 the five mapping numbers take the place of the regression-file line, which is why
  // regressionFileName has to stay empty while the result grid is still found on the line after
  // them.
  const InterpolationSettings s = Read(MethodLines(9, {"grids.lst", "8.9e-5 0.0767 127 6e-6 0.098 mapping"}));
  EXPECT_EQ(s.stationFiles[0].fileName, "grids.lst");
  EXPECT_EQ(s.gifF1, 8.9e-5);
  EXPECT_EQ(s.gifX1, 0.0767);
  EXPECT_EQ(s.gifThreshold, 127);
  EXPECT_EQ(s.gifF2, 6e-6);
  EXPECT_EQ(s.gifX2, 0.098);
  EXPECT_EQ(s.resultFileName, "temp.grd");
  EXPECT_TRUE(s.regressionFileName.empty());
}

TEST_F(InterpolationSection, ElevationRegressionParameters) {
  for (const int method : {10, 11}) {
    const InterpolationSettings five = Read(MethodLines(method, {"temp.dat", "500 1500 0.1 2 20000"}));
    EXPECT_EQ(five.lowerInversion, 500.0);
    EXPECT_EQ(five.upperInversion, 1500.0);
    EXPECT_EQ(five.tolerance, 0.1);
    EXPECT_EQ(five.overlap, 2);
    EXPECT_EQ(five.clusterRange, 20000.0);
    // -9999 marks the optional sixth number as not given. The check of resultFileName that follows
    // shows that the shorter line did not make the reader take a value from the next one.
    EXPECT_EQ(five.upperLapseRate, -9999.0);
    EXPECT_EQ(five.resultFileName, "temp.grd");
    const InterpolationSettings six = Read(MethodLines(method, {"temp.dat", "500 1500 0.1 2 20000 -0.0065"}));
    EXPECT_EQ(six.upperLapseRate, -0.0065);
  }
}

TEST_F(InterpolationSection, LapseRateParameters) {
  // The line holds either the lapse rate alone or the rate with inversion height and upper rate,
  // optionally followed by one word. Values not given read -9999. pType becomes 1 when the word
  // contains "P-type" anywhere, as in "is_P-type_value", and stays 0 for "T-type".
  const struct {
    std::string line;
    double inversionHeight, upperLapseRate;
    std::string option;
    int pType;
  } cases[] = {
      {"-0.0065", -9999.0, -9999.0, "", 0},
      {"-0.0065 1200 0.003", 1200.0, 0.003, "", 0},
      {"-0.0065 1200 0.003 P-type", 1200.0, 0.003, "P-type", 1},
      {"-0.0065 1200 0.003 is_P-type_value", 1200.0, 0.003, "is_P-type_value", 1},
      {"-0.0065 1200 0.003 T-type", 1200.0, 0.003, "T-type", 0},
  };
  for (const auto& c : cases) {
    const InterpolationSettings s = Read(MethodLines(12, {"temp.dat", c.line}));
    EXPECT_EQ(s.lapseRate, -0.0065) << c.line;
    EXPECT_EQ(s.inversionHeight, c.inversionHeight) << c.line;
    EXPECT_EQ(s.fixedUpperLapseRate, c.upperLapseRate) << c.line;
    EXPECT_EQ(s.lapseOption, c.option) << c.line;
    EXPECT_EQ(s.pType, c.pType) << c.line;
    EXPECT_EQ(s.resultFileName, "temp.grd") << c.line;
  }
}

TEST_F(InterpolationSection, TooFewParametersOfAMethod) {
  const std::string gif =
      "error reading the required 5 GIF-Mapping parameters f1 (default=8.916787e-5), x1 (0.0767528404), threshold "
      "(127), f2 (default=6.00e-006), x2 (0.098) for interpolation of temperature";
  const std::string regression =
      "error reading the required 5 or 6 regression parameters <lower inversion> <upper inversion> <tolerance> "
      "<overlap> <clusterrange> [<lapse rate above upper inversion>] for interpolation of temperature";
  const std::string lapse =
      "error reading the required parameter \"lapse rate\" and/or optional parameters inversion_hight and fix upper "
      "lapse rate for interpolation of temperature";
  // The station-file line is good in all cases, so the error comes from the parameter line. A
  // value of the wrong kind counts like a missing one. For method 12 two numbers are refused,
  // because inversion height and upper lapse rate must come together.
  const struct {
    int method;
    std::string line;
    std::string message;
  } cases[] = {
      {9, "8.9e-5 0.0767 127 6e-6", gif}, {9, "8.9e-5 0.0767 x 6e-6 0.098", gif},
      {10, "500 1500 0.1 2", regression}, {11, "", regression},
      {12, "-0.0065 1200", lapse},        {12, "", lapse},
      {12, "lapse -0.0065", lapse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeOf(MethodLines(c.method, {"temp.dat", c.line})), 49) << c.method << " " << c.line;
    EXPECT_EQ(console_.str(), c.message + "\n") << c.method << " " << c.line;
  }
}

// SzenUse other than 1 ends the section: the next line is left unread.
TEST_F(InterpolationSection, ScenarioOffEndsTheSection) {
  std::vector<std::string> lines = Method1Lines();
  lines[kSzenUse] = "2 SzenUse";
  // The text after the section looks like a SzenMeth row, so a reader that went on would store 3.
  // SzenMeth staying 0 and the line still being unread show that it did not.
  const InterpolationSettings s = Read(lines, "3 not a SzenMeth\n");
  EXPECT_EQ(s.SzenUse, 2);
  EXPECT_EQ(s.SzenMeth, 0);
  EXPECT_TRUE(s.scenarioTable.empty());
  EXPECT_EQ(owner_->File().ReadRestOfLine(), "3 not a SzenMeth\n");
}

TEST_F(InterpolationSection, PercentScenarioTableBecomesFactors) {
  std::vector<std::string> lines = ScenarioLines("3", "2");
  // A row is 14 numbers: two coordinates and twelve changes. Words after the fourteenth number are
  // passed over, and the next row starts on the following line.
  lines.push_back("4500000 5300000 10 -20 0 0 0 0 0 0 0 0 0 250 first row");
  lines.push_back("4510000\n5310000 5 5 5 5 5 5 5 5 5 5 5 5");  // words across lines
  const InterpolationSettings s = Read(lines, "[next]\n");
  EXPECT_EQ(s.SzenMeth, 3);
  EXPECT_EQ(s.SzenNum, 2);
  // Rows and columns count from 1, so two rows need a table of size 3 whose row 0 holds no data.
  ASSERT_EQ(s.scenarioTable.size(), 3u);
  EXPECT_EQ(s.scenarioTable[1][1], 4500000.0);
  EXPECT_EQ(s.scenarioTable[1][2], 5300000.0);
  // With SzenMeth 3 a percentage p becomes the factor 1 + p / 100: 10 gives 1.1, -20 gives 0.8 and
  // 250 gives 3.5. The coordinates in columns 1 and 2 are not converted.
  EXPECT_DOUBLE_EQ(s.scenarioTable[1][3], 1.1);
  EXPECT_DOUBLE_EQ(s.scenarioTable[1][4], 0.8);
  EXPECT_DOUBLE_EQ(s.scenarioTable[1][5], 1.0);
  EXPECT_DOUBLE_EQ(s.scenarioTable[1][14], 3.5);
  EXPECT_EQ(s.scenarioTable[1][15], 0.0);
  EXPECT_EQ(s.scenarioTable[2][1], 4510000.0);
  EXPECT_EQ(s.scenarioTable[2][2], 5310000.0);
  EXPECT_DOUBLE_EQ(s.scenarioTable[2][3], 1.05);
}

TEST_F(InterpolationSection, AddedScenarioTableKeepsItsValues) {
  std::vector<std::string> lines = ScenarioLines("1", "1");
  lines.push_back("10 20 1 2 3 4 5 6 7 8 9 10 11 12");
  const InterpolationSettings s = Read(lines);
  ASSERT_EQ(s.scenarioTable.size(), 2u);
  for (int column = 1; column <= 14; ++column) {
    // Columns 1 and 2 are the coordinates 10 and 20. The changes start in column 3, so column 3
    // holds 1 and column 14 holds 12, unchanged because SzenMeth 1 adds them.
    const double expected = column == 1 ? 10.0 : column == 2 ? 20.0 : column - 2.0;
    EXPECT_EQ(s.scenarioTable[1][static_cast<std::size_t>(column)], expected) << column;
  }
}

TEST_F(InterpolationSection, ScenarioRowCounts) {
  // A count of 0 is fine for the adding method 1 but refused for the multiplying methods 2 and 3,
  // while a negative count is refused even for method 0. Code 0 stands for a section read without
  // error, so no message is looked for.
  const struct {
    int method;
    std::string count;
    int code;
    std::string message;
  } cases[] = {
      {1, "0", 0, ""},  // adding nothing changes nothing
      {1, "-1", 17, "SzenNum in temperature must not be negative (here: -1)"},
      {2, "0", 17, "SzenNum in temperature has to be at least 1 for a multiplying scenario change (SzenMeth 2)"},
      {3, "0", 17, "SzenNum in temperature has to be at least 1 for a multiplying scenario change (SzenMeth 3)"},
      {0, "-3", 17, "SzenNum in temperature must not be negative (here: -3)"},
      {2, "x", 17, "error in control file, SzenNum in ; temperaturenot found!"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = ScenarioLines(std::to_string(c.method), c.count);
    EXPECT_EQ(CodeOf(lines, "[next]\n"), c.code) << c.method << " " << c.count;
    if (c.code != 0) {
      EXPECT_TRUE(Logged(c.message)) << console_.str();
    }
  }
}

TEST_F(InterpolationSection, UnreadableScenarioNumberNamesRowAndColumn) {
  // Two rows are announced in all cases, and the position counts from 1 in both directions. A
  // number must be readable as a whole: "1.5e" is refused although it starts with 1.5, and "nan"
  // is refused too.
  const struct {
    std::string rows;
    std::string where;
  } cases[] = {
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14\n1 2 3 x 5 6 7 8 9 10 11 12 13 14\n", "row 2, column 4"},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 1.5e\n", "row 1, column 14"},
      {"1 2 nan 4 5 6 7 8 9 10 11 12 13 14\n", "row 1, column 3"},
      {"1 2 3 4 5 6 7 8 9 10\n", "row 1, column 11"},  // the file ends
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = ScenarioLines("2", "2");
    EXPECT_EQ(CodeOf(lines, c.rows), 48) << c.where;
    // substr(4) drops the leading "row " of the case text, because the message has its own: "row
    // 2, column 4" leaves "2, column 4".
    EXPECT_EQ(console_.str(), "error! scenario-data row " + c.where.substr(4) + " in temperature: read error!\n");
  }
}

TEST_F(InterpolationSection, TooLargeScenarioRowCountEndsWithAReadError) {
  // Two billion rows are announced but one is present. The reader has to fail at the first number
  // missing from row 2, not by trying to reserve memory for the announced count, which would take
  // hundreds of gigabytes.
  std::vector<std::string> lines = ScenarioLines("2", "2000000000");
  EXPECT_EQ(CodeOf(lines, "1 2 3 4 5 6 7 8 9 10 11 12 13 14\n"), 48);
  EXPECT_TRUE(Logged("row 2, column 1")) << console_.str();
}

TEST_F(InterpolationSection, MonthlyScenarioGrids) {
  // The grid methods have no SzenNum line, so the twelve file names follow SzenMeth directly. They
  // are stored under the month numbers 1 to 12, and the scenario table stays empty.
  std::vector<std::string> lines = ScenarioLines("6");
  for (int month = 1; month <= 12; ++month) lines.push_back("scen_" + std::to_string(month) + ".asc month");
  const InterpolationSettings s = Read(lines, "7 after the section\n");
  EXPECT_TRUE(s.ScenarioFromGrids());
  EXPECT_EQ(s.scenarioGridFile[1], "scen_1.asc");
  EXPECT_EQ(s.scenarioGridFile[12], "scen_12.asc");
  EXPECT_TRUE(s.scenarioTable.empty());
  // The reader stops after the twelfth name and leaves the following line alone.
  EXPECT_EQ(owner_->File().ReadRestOfLine(), "7 after the section\n");
}

TEST_F(InterpolationSection, ElevenScenarioGridsNameTheTwelfthMonth) {
  std::vector<std::string> lines = ScenarioLines("5");
  for (int month = 1; month <= 11; ++month) lines.push_back("scen_" + std::to_string(month) + ".asc");
  // With nothing after the eleventh name the file ends where month 12 is expected, and that month
  // is the one reported.
  EXPECT_EQ(CodeOf(lines, ""), 17);
  EXPECT_EQ(console_.str(),
            "error in control file: scenario grid for month 12 in temperature not found!\nThere have to be exactly 12 "
            "filenames after the sceario application mode\nreferring to each of the 12 months if using scenario "
            "method 5.\nHowever, if methods 0..4 are used, NO FILENAMES are allowed there\n (for backwards "
            "compatibility reasons)\n");
}

// --- description line --------------------------------------------------------

InterpolationSettings DescribedSettings(int method) {
  // Only the fields that the descriptions print are set, besides the method. The two station files
  // have different column counts, 2 and 3, so a description that mixed them up would fail.
  InterpolationSettings s;
  s.method = method;
  s.stationFiles = {{"st0.dat", "", 2}, {"st1.dat", "", 3}};
  s.regressionFileName = "reg.dat";
  s.idwWeight = 2.0;
  s.idwFraction = 0.3;
  s.maxDistance = 50000.0;
  return s;
}

TEST(InterpolationDescription, LineOfEveryMethod) {
  const std::string tail = "zones from zone.asc, control file run.ctl";
  // Indexed by method number, so entry 0 is only a filler. The blanks in front of 2.0 and 50000
  // belong to the expected text. Methods 10 to 12 mention neither the zone grid nor additional
  // columns, although both are supplied.
  const std::string expected[] = {
      "",
      "T interpolated with idw from st0.dat, zones from zone.asc, weighting =  2.0,  maxentf =    50000, control file "
      "run.ctl, additional columns: 2",
      "T interpolated with regression from  reg.dat, zones from zone.asc, control file: run.ctl",
      "T interpolated with idw+regression from st0.dat, zones from zone.asc,weighting =  2.0, fraction distance: =  "
      "0.3 max distance =    50000, control file run.ctl, additional columns: 2",
      "T interpolated with Thiessen from st0.dat, " + tail + ", additional columns: 2",
      "T interpolated with bilinear interpolation from st0.dat, " + tail + ", additional columns: 2",
      "T interpolated with bilinear interpolation of gradients (st0.dat, add. col.: 2) and residuals (st1.dat, add. "
      "col.: 3), linearly combined, " +
          tail,
      "T interpolated with bicubic spline interpolation (st0.dat, add. col.: 2), " + tail,
      "T interpolated with bicubic spline interpolation of gradients (st0.dat, add. col.: 2) and residuals (st1.dat, "
      "add. col.: 3), linearly combined, " +
          tail,
      "T read in from grids containing already interpolated data (st0.dat, add. col.: 2) " + tail,
      "T interpolated with elevation dependent regression for values taken from st0.dat, control file run.ctl",
      "T interpolated with elevation dependent regression + idw, all values taken from st0.dat, control file run.ctl",
      "T interpolated with Thiessen plus elevation lapserate, all values taken from st0.dat, control file run.ctl",
  };
  for (int method = 1; method <= 12; ++method) {
    EXPECT_EQ(DescriptionLine(DescribedSettings(method), "T", "zone.asc", "run.ctl"),
              expected[static_cast<std::size_t>(method)])
        << method;
  }
}

// Names are data, never formats; long names are written whole.
TEST(InterpolationDescription, NamesAreWrittenAsTheyAre) {
  const std::string longName(5000, 'z');
  // The percent signs would be replaced or misread if the name were used as a format string, and
  // the 5000 characters would be cut by a shorter fixed buffer. Method 12 is a convenient choice
  // because its line ends with the control-file name.
  EXPECT_EQ(DescriptionLine(DescribedSettings(12), "t%s%d", "zone.asc", longName),
            "t%s%d interpolated with Thiessen plus elevation lapserate, all values taken from st0.dat, control file " +
                longName);
}

}  // namespace
}  // namespace tavrin
