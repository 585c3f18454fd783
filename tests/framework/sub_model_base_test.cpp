/*
 * Builds a TestSubModel from a control file that the test writes and checks what the base class
 * takes from it: switch, time step, shared grids, sub-steps and the interval of the time line.
 * Settings have to be complete before Build, because the constructor reads the file and reports
 * bad input through an error code. Later tests call RunTimeStep, which stores the date that the
 * time line and the daylight share work with. Log text is read from console_, which tests empty
 * before the output they want to examine.
 */
#include "framework/sub_model_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "framework/run_signals.h"
#include "framework/sub_model_fixture.h"
#include "support/error_code.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::SubModelBaseTest;
using test::TestSubModel;

TEST_F(SubModelBaseTest, ActiveModuleReadsSwitchAndTimeStepAndLeavesTheFileAfterThem) {
  WriteSection("1   # switch\n60  # time step\n42  # the module's own parameter\n");
  TestSubModel module = Build();
  EXPECT_EQ(module.IsActive(), 1);
  EXPECT_EQ(module.GetTimeStep(), 60);
  EXPECT_DOUBLE_EQ(module.StepsPerDay(), 24.0);
  EXPECT_EQ(module.GetNumberOfSubsteps(), 1);
  EXPECT_EQ(module.ModuleName(), "snow_model");
  ASSERT_TRUE(module.ControlFileOpen());
  int next = 0;
  // The base must stop right behind the time step, because a derived module goes on reading its
  // own parameters from this position.
  EXPECT_EQ(module.File().Read(next), 1);
  EXPECT_EQ(next, 42);
  EXPECT_NE(Console().find("initializing module snow_model\n"), std::string::npos);
  EXPECT_EQ(module.EndDateKey(), DateKey(1990, 12, 31, 24));
}

TEST_F(SubModelBaseTest, TimeStepIsHandedOutInWholeMinutes) {
  WriteSection("1\n59.9\n");
  TestSubModel module = Build();
  EXPECT_EQ(module.GetTimeStep(), 59);
  // GetTimeStep drops the fraction, but the steps per day still come from the 59.9 minutes read,
  // about 24.04 and not 1440 / 59.
  EXPECT_DOUBLE_EQ(module.StepsPerDay(), 1440.0 / 59.9);
}

TEST_F(SubModelBaseTest, InactiveModuleClosesItsFileAndItsTimeStepDoesNothing) {
  WriteSection("0\n1440\n");
  TestSubModel module = Build();
  EXPECT_EQ(module.IsActive(), 0);
  EXPECT_FALSE(module.ControlFileOpen());
  console_.str("");
  module.RunTimeStep(ModelDate{24, 1, 1, 1990});
  // The year is still 0, so an inactive module does not even store the date.
  EXPECT_EQ(module.CurrentDate().year, 0);
  EXPECT_EQ(Console(), "");
}

TEST_F(SubModelBaseTest, WithoutZonesNothingIsReadAndTheModuleIsInactive) {
  // Without zones the constructor must not try the control file, as opening a missing one would
  // end the run with code 28.
  settings_.zones = nullptr;  // and no control file exists
  TestSubModel module = Build();
  EXPECT_EQ(module.IsActive(), 0);
  EXPECT_EQ(Console(), "");
  module.RunTimeStep(ModelDate{24, 1, 1, 1990});
  EXPECT_EQ(module.CurrentDate().day, 0);
}

TEST_F(SubModelBaseTest, KeepsTheSharedGridsAndTheOutputListWithItsCount) {
  Matrix zoneGrid;
  Matrix weights;
  // The base finds both grids by their internal names and keeps pointers to them, not copies, as
  // the address comparisons below show.
  registry_[1].grid = &zoneGrid;
  registry_[1].internalName = "[zone_grid]";
  registry_[2].grid = &weights;
  registry_[2].internalName = "RelCellArea";
  settings_.outputListCount = 2;
  settings_.outputListCodes = {0, 7, 9};
  WriteSection("1\n1440\n");
  TestSubModel module = Build();
  EXPECT_EQ(module.ZoneGridSeen(), &zoneGrid);
  EXPECT_EQ(module.CellWeights(), &weights);
  // Element 0 is a slot for the count: the 0 in the settings is replaced by outputListCount, and
  // the codes start at 1.
  EXPECT_EQ(module.OutputList(), (std::vector<int>{2, 7, 9}));
  // Two rows give three spans, since element 0 is unused and rows count from 1.
  ASSERT_EQ(module.Spans().size(), 3u);
  EXPECT_EQ(module.Spans()[2].last, 2);
}

TEST_F(SubModelBaseTest, WithoutRelCellAreaEveryCellWeighsTheSame) {
  WriteSection("1\n1440\n");
  // A null pointer is how the base says that there are no weights, so code using them has to test
  // for it.
  EXPECT_EQ(Build().CellWeights(), nullptr);
}

TEST_F(SubModelBaseTest, MissingSectionEndsTheRunUnlessItIsOptional) {
  // The file opens and has a section, only not the one asked for, which separates this case from a
  // missing file.
  dir_.Write("run.ctl_0.$$$", "[other]\n1\n60\n");
  const std::string message = "error in control file, [snow_model]; (EOF)not found!\n";
  EXPECT_EQ(ErrorCodeOf([&] { Build(true); }), 17);
  EXPECT_NE(Console().find(message), std::string::npos);

  // A missing optional section is no error: an INFO line, no FATAL entry.
  console_.str("");
  TestSubModel optional = Build(false);
  EXPECT_EQ(optional.IsActive(), 0);
  EXPECT_FALSE(optional.ControlFileOpen());
  EXPECT_EQ(Console().find(message), std::string::npos) << Console();
  EXPECT_NE(Console().find("no section [snow_model]: snow_model stays off"), std::string::npos) << Console();
}

struct FailureCase {
  const char* what;
  std::string section;  // body of [snow_model]; empty: no control file at all
  int logInterval;
  double minToIntEnd;
  int code;
  std::string message;
};

TEST_F(SubModelBaseTest, FailuresEndTheRunWithTheirCodeAndMessage) {
  // The time step is checked even when the switch is 0, as the negative step shows. A shift of
  // 1440.001 minutes is already too long for a step of 1440, although the message prints both as
  // 1440.
  const std::vector<FailureCase> cases = {
      {"no control file", "", 1, 0.0, 28, "error opening " + dir_.File("missing.ctl")},
      {"switch unreadable", "on\n60\n", 1, 0.0, 17,
       "error in control file, flow control parameter for ; snow_modelnot found!"},
      {"time step unreadable", "1\nhourly\n", 1, 0.0, 17,
       "error in control file, time interval for ; snow_modelnot found!"},
      {"time step 0", "1\n0\n", 1, 0.0, 17, "time interval for snow_model: 0 minutes; the time step must be above 0"},
      {"negative time step", "0\n-60\n", 1, 0.0, 17, "time interval for snow_model: -60 minutes"},
      {"time step beyond an int", "1\n1e12\n", 1, 0.0, 17, "time interval for snow_model: 1e+12 minutes"},
      {"log interval 0", "1\n60\n", 0, 0.0, 17,
       "the interval 0 hours of the time line for snow_model must be above 0!"},
      {"negative log interval", "1\n60\n", -24, 0.0, 17, "the interval -24 hours of the time line"},
      {"shift beyond the step", "1\n1440\n", 24, 1440.001, 63,
       "the time step 1440 minutes as given in the section for the module snow_model \nis shorter than the "
       "parameter min_to_int_end with 1440 minutes\n"},
  };
  for (const FailureCase& c : cases) {
    if (c.section.empty()) {
      settings_.controlFileName = dir_.File("missing.ctl");
    } else {
      settings_.controlFileName = dir_.File("run.ctl_0.$$$");
      WriteSection(c.section);
    }
    // Both settings are assigned in each round, so a bad value from one case can't reach the next.
    settings_.logInterval = c.logInterval;
    settings_.minToIntEnd = c.minToIntEnd;
    console_.str("");
    EXPECT_EQ(ErrorCodeOf([&] { Build(); }), c.code) << c.what;
    EXPECT_NE(Console().find(c.message), std::string::npos) << c.what << ":\n" << Console();
  }
}

// A sub-step of less than a second means nothing, and 2147483647 of them
// would never finish the first step.
TEST_F(SubModelBaseTest, SubStepsOfLessThanASecondEndTheRunWith17) {
  WriteSection("1\n60\n");
  // Sixty minutes are 3600 seconds, so 3600 sub-steps of one second are the most allowed and 3601
  // is the first count refused. Build always passes one sub-step, hence the direct constructor
  // call.
  EXPECT_EQ(TestSubModel(&log_, "snow_model", settings_, 3600, true).GetNumberOfSubsteps(), 3600);
  for (int subSteps : {3601, 2147483647}) {
    console_.str("");
    EXPECT_EQ(ErrorCodeOf([&] { TestSubModel(&log_, "snow_model", settings_, subSteps, true); }), 17) << subSteps;
    EXPECT_NE(Console().find("[soil_surface_groundwater_substeps]: " + std::to_string(subSteps) +
                             " sub-steps for snow_model with a time step of 60 minutes; a sub-step must last at "
                             "least one second, so at most 3600 sub-steps!"),
              std::string::npos)
        << Console();
  }
}

TEST_F(SubModelBaseTest, ShiftOfAWholeStepIsAccepted) {
  settings_.minToIntEnd = 1440.0;
  WriteSection("1\n1440\n");
  TestSubModel module = Build();
  // The setting is in minutes and the stored shift in hours: 1440 / 60 = 24. A shift equal to the
  // step is the upper limit and still valid.
  EXPECT_DOUBLE_EQ(module.Shift(), 24.0);
  EXPECT_DOUBLE_EQ(module.GetTimeStepEndShift(), 24.0);
}

// Hours of a day at which the module writes its time line.
std::vector<int> TimeLineHours(TestSubModel& module, std::ostringstream& console) {
  std::vector<int> hours;
  for (int hour = 0; hour <= 24; ++hour) {
    // Emptied each hour so that a line found below belongs to this hour and not to an earlier one.
    console.str("");
    module.RunTimeStep(ModelDate{hour, 1, 1, 1990});
    if (console.str().find("(time of meteo data)") != std::string::npos) hours.push_back(hour);
  }
  return hours;
}

TEST_F(SubModelBaseTest, TimeLineFollowsTheLogIntervalAndTheShift) {
  struct Case {
    int logInterval;
    double minToIntEnd;
    std::vector<int> hours;
  };
  // A line appears when the hour plus the shift is a multiple of the interval. With 24 hours and a
  // shift of 60 minutes only hour 23 qualifies, as 23 + 1 = 24, while hours 0 and 24 become 1 and
  // 25.
  const std::vector<Case> cases = {
      {1, 0.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
      {24, 0.0, {0, 24}},
      {24, 60.0, {23}},
      {6, 0.0, {0, 6, 12, 18, 24}},
  };
  WriteSection("1\n60\n");
  for (const Case& c : cases) {
    settings_.logInterval = c.logInterval;
    settings_.minToIntEnd = c.minToIntEnd;
    TestSubModel module = Build();
    EXPECT_EQ(TimeLineHours(module, console_), c.hours) << c.logInterval << " " << c.minToIntEnd;
  }
}

TEST_F(SubModelBaseTest, TimeLineNamesTheModuleInTwentyCharactersAndTheDate) {
  WriteSection("1\n1440\n");
  TestSubModel module = Build();
  console_.str("");
  module.RunTimeStep(ModelDate{24, 1, 1, 1990});
  // The name is set to the right in 20 places, here ten blanks and ten letters.
  EXPECT_EQ(Console(), "          snow_model 1.1.1990 24. h (time of meteo data)\n");
  EXPECT_EQ(module.CurrentDate().hour, 24);
  EXPECT_EQ(module.CurrentDate().year, 1990);
}

TEST_F(SubModelBaseTest, SolarOperationsAreThoseOfTheModuleSite) {
  WriteSection("1\n1440\n");
  TestSubModel module = Build();
  // The same latitude, longitude and reference meridian as in the fixture's settings, so results
  // can differ only if the module passes its site or arguments on wrongly.
  const SolarGeometry reference(nullptr, SolarSite{50.5, 12.0, 15.0}, calendar::kCommonYearMonthLengths);

  // Declination on 1 January: -23.4 cos(11 / 58.09155423) degrees.
  EXPECT_NEAR(module.SolarDeclination(1, 1), -23.4 * std::cos(11.0 / 58.09155423), 1e-12);
  // Equation of time on 1 December: 11.3 minutes.
  EXPECT_NEAR(module.EquationOfTime(1, 12), 11.3 / 60.0, 1e-12);
  EXPECT_DOUBLE_EQ(module.SunElevation(21, 6, 50.5, 12.0, 12.0).elevation,
                   reference.SunElevation(21, 6, 50.5, 12.0, 12.0).elevation);
  double azimuth = 0.0, elevation = 0.0, refAzimuth = 0.0, refElevation = 0.0;
  EXPECT_DOUBLE_EQ(module.SunAzimuth(21, 6, azimuth, elevation, 50.5, 12.0, 9.0),
                   reference.SunAzimuth(21, 6, refAzimuth, refElevation, 50.5, 12.0, 9.0));
  // The elevation comes back through a reference argument, so it is checked apart from the
  // returned value.
  EXPECT_DOUBLE_EQ(elevation, refElevation);
  // With the first two arguments 0 the third has no influence and the cosine of the fourth
  // remains.
  EXPECT_DOUBLE_EQ(module.IncidenceCosine(0.0, 0.0, 1.0, 0.5), std::cos(0.5));

  // Daylight of the stored date: a daily step at the module's latitude.
  module.RunTimeStep(ModelDate{24, 21, 6, 1990});
  double rise = 0.0, set = 0.0;
  module.SunriseSunset(21, 6, rise, set, 50.5, 12.0);
  const DaylightResult daylight = module.DaylightShare();
  EXPECT_EQ(daylight.nightFlag, 0);
  // The whole day is the step: its light share is the day length over 24 h.
  EXPECT_NEAR(daylight.dayShare, (set - rise) / 24.0, 1e-9);
  EXPECT_NEAR(module.SunState().sunriseHour, rise, 1e-9);
}

// The error flag lives outside the module and would carry over into later tests. The destructor
// clears it even when a check has failed.
class FloatingPointReportTest : public SubModelBaseTest {
 protected:
  ~FloatingPointReportTest() override { SetFloatingPointErrorFlag(0); }
};

TEST_F(FloatingPointReportTest, ReportsTheFirstErrorOnceAndThenRearms) {
  WriteSection("1\n60\n");
  TestSubModel module = Build();
  // Each call of ReportFPE moves the flag on by one state: raised prints the values and becomes
  // reported, reported prints nothing and becomes no error. From there a newly raised error can be
  // printed again.
  SetFloatingPointErrorFlag(teilmodellklasse::kFloatingPointErrorRaised);
  console_.str("");
  module.ReportFPE(3, 4, 5, 6, 1.5, 2.0, -3.25, 0.0, 1e-7);
  EXPECT_EQ(Console(), "fpe in i1: 3, i2: 4, i3: 5, i4: 6\na1: 1.5 a2: 2 a3: -3.25 a4: 0 a5: 1e-07 \n");
  EXPECT_EQ(FloatingPointErrorFlag(), teilmodellklasse::kFloatingPointErrorReported);

  console_.str("");
  module.ReportFPE(3, 4, 5, 6, 1.5, 2.0, -3.25, 0.0, 1e-7);
  EXPECT_EQ(Console(), "");
  EXPECT_EQ(FloatingPointErrorFlag(), teilmodellklasse::kNoFloatingPointError);
  // With no error pending the call stays silent.
  module.ReportFPE(0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(Console(), "");
}

}  // namespace
}  // namespace tavrin
