/*
 * Drives the interpolator through text files and a small grid: each fixture test writes a control
 * section and station records, builds the interpolator, steps it and reads cells back through
 * Result. A build already holds the first record, so RunTimeStep can follow at once;
 * ReadNextTimeStep has to come before the step of a later day. Grids that an interpolator is to
 * use are registered before it is built, and files are written before Build. The last two tests
 * create the fixture class by hand instead of letting the framework run it.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "meteo/distance_methods.h"
#include "meteo/interpolator_fixture.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

// The interpolator as the application drives it: construction from its
// section and station file, the step's cell loop with its post-processing,
// the statistics, and the stepping through the records. Expected values
// are computed by hand from the station positions.

namespace tavrin::test {
namespace {

// Expected in cells outside the zone grid. It differs from the marker -1000, which zone cells get
// when no station is within the radius.
constexpr double kNodata = -9999.0;

// Columns are year, month, day, hour and one value per station, while ModelDate lists hour, day,
// month, year: the last record is ModelDate{0, 3, 1, 2001}.
const std::vector<std::string> kThreeDays = {"2001\t1\t1\t0\t10\t20", "2001\t1\t2\t0\t12\t16", "2001\t1\t3\t0\t14\t14"};

class Interpolator : public InterpolatorTest {
 protected:
  // Writes both input files before it builds, since construction reads them. The returned
  // reference is valid until interpolator_ is reset.
  meteointerpol& BuildWith(const InterpolatorSection& section, const std::vector<std::string>& records = kThreeDays,
                           const std::string& extra = "") {
    // A test that has prepared its own grid, or registered further grids on it, keeps them;
    // preparing again here would replace that set-up.
    if (owner_ == nullptr) PrepareDefault();
    WriteControlFile(section, extra);
    WriteTwoStations(records);
    return Build();
  }
};

TEST_F(Interpolator, DistanceWeightingAgreesWithHandComputedCells) {
  // The default section means inverse distance weighting with exponent 2 and radius 150, as the
  // statistics header checked further down spells out.
  meteointerpol& interpolator = BuildWith(InterpolatorSection{});
  interpolator.SetSearchRadiusWarning(1);
  interpolator.RunTimeStep(start_);
  // Weights 1/d^2: at (25,0) 1/625 and 1/5625 (9 : 1); at (50,0) equal; a
  // cell on station 1 weights it 1 against 1/10000.
  EXPECT_DOUBLE_EQ(Result(1, 1), 11.0);
  // Both stations are 50 away, so the weights cancel: (10 + 20) / 2 = 15.
  EXPECT_DOUBLE_EQ(Result(1, 2), 15.0);
  // The distance is 0 here, where 1/d^2 would divide by zero. With the weight 1 for station 1 the
  // cell gets (10 + 20/10000) / (1 + 1/10000), about 10.001 and not exactly 10.
  EXPECT_DOUBLE_EQ(Result(1, 3), 100020.0 / 10001.0);
  // Row 2 lies 200 away, beyond the radius 150: the marker -N-1 and a warning each.
  EXPECT_DOUBLE_EQ(Result(2, 1), -1000.0);
  EXPECT_DOUBLE_EQ(Result(2, 2), -1000.0);
  EXPECT_EQ(Result(2, 3), kNodata) << "outside the zone grid";
  EXPECT_NE(Console().find("at x=25, y=200 no station within the specified search radius!"), std::string::npos)
      << Console();
  EXPECT_NE(Console().find("at x=50, y=200 no station within the specified search radius!"), std::string::npos);
}

TEST_F(Interpolator, OtherExponentsWeighByTheirPowerOfTheDistance) {
  struct Case {
    double power;
    double expected;  // at (25,0) with stations 10 at 25 and 20 at 75
  };
  // Exponent 1 weighs 3 : 1 and gives 12.5; exponent 3 weighs 27 : 1 and gives 290/28, about
  // 10.357. A true exponent of 2.0005 would give about 10.9995, so the exact comparison with 11
  // shows that it is treated as 2.
  for (const Case& c : {Case{1.0, (10.0 / 25 + 20.0 / 75) / (1.0 / 25 + 1.0 / 75)},
                        Case{3.0, (10.0 / 15625 + 20.0 / 421875) / (1.0 / 15625 + 1.0 / 421875)}, Case{2.0005, 11.0}}) {
    InterpolatorSection section;
    section.power = c.power;
    BuildWith(section).RunTimeStep(start_);
    // Comparing doubles with == works here because both sides come from the same literal.
    if (c.power == 2.0005) {
      EXPECT_DOUBLE_EQ(Result(1, 1), c.expected) << "an exponent just above 2 weighs as 2";
    } else {
      EXPECT_NEAR(Result(1, 1), c.expected, 1e-12) << c.power;
    }
    // Memory is released while the pointer is still set; the next round then builds a new
    // interpolator from rewritten files.
    interpolator_->ReleaseMemory();
    interpolator_.reset();
  }
}

TEST_F(Interpolator, AnisotropicWeightingShortensDistancesAlongTheMainAxis) {
  // Moves row 1 to y = 50. At y = 0 both stations lie along the main axis, all distances shrink by
  // the same factor, and the weights would stay 9 : 1 whatever the ratio.
  PrepareDefault(50.0);
  InterpolatorSection section;
  section.ratio = 0.5;
  meteointerpol& interpolator = BuildWith(section);
  // The rotated coordinates are registered under the variable's name during construction, before
  // any step has run; 0 would mean that no such grid was found.
  EXPECT_NE(interpolator.FindGrid("CoordXRot_temperature"), 0);
  EXPECT_NE(interpolator.FindGrid("CoordYRot_temperature"), 0);
  interpolator.RunTimeStep(start_);
  // At (25,50): d2 = 12.5^2 + 50^2 and 37.5^2 + 50^2, weights 25 : 17.
  EXPECT_NEAR(Result(1, 1), 590.0 / 42.0, 1e-9);
}

TEST_F(Interpolator, NearestStationMethodsTakeTiesAsTheirRulesSay) {
  InterpolatorSection nearest;
  nearest.method = 4;
  BuildWith(nearest).RunTimeStep(start_);
  EXPECT_EQ(Result(1, 1), 10.0);
  // The cell is 50 from either station. The lapse method below decides the same tie the other way,
  // so the two searches can't be swapped for one another.
  EXPECT_EQ(Result(1, 2), 20.0) << "a tie goes to the later station";
  EXPECT_EQ(Result(2, 1), 10.0) << "no radius applies";
  interpolator_.reset();

  InterpolatorSection lapse;
  lapse.method = 12;
  lapse.thirdLine = "-0.0065 lapse rate";
  BuildWith(lapse).RunTimeStep(start_);
  // Station 1 at 500 m, station 2 at 1500 m, every cell at 1000 m.
  EXPECT_DOUBLE_EQ(Result(1, 1), 10.0 - 0.0065 * 500);
  // The tie is visible in the value: station 1 gives 10 - 3.25 = 6.75, station 2 would give 20 +
  // 3.25 = 23.25.
  EXPECT_DOUBLE_EQ(Result(1, 2), 10.0 - 0.0065 * 500) << "a tie goes to the earlier station";
  EXPECT_DOUBLE_EQ(Result(2, 3), kNodata);
}

// The nearest station of each cell is searched again whenever a station
// goes missing or comes back, and kept while the stations stay valid: a
// station missing on the second day hands its cells to its neighbours, and
// takes them back on the third, for both nearest-station methods.
TEST_F(Interpolator, NearestStationsFollowTheStationsThatAreValidFromStepToStep) {
  // No cell is equally far from two stations, with or without the middle one, so the different tie
  // rules of the two methods don't matter and one table of expected values serves both.
  const std::vector<double> cellX = {10, 40, 60, 90, 140, 160, 190, 230};
  struct Day {
    ModelDate date;
    std::vector<double> expected;  // per cell, from the stations at x = 0, 100 and 200
  };
  const std::vector<Day> days = {
      Day{ModelDate{0, 1, 1, 2001}, {10, 10, 20, 20, 20, 30, 30, 30}},
      Day{ModelDate{0, 2, 1, 2001}, {11, 11, 20, 20, 20, 31, 31, 31}},  // the same stations, new values
      Day{ModelDate{0, 3, 1, 2001}, {12, 12, 12, 12, 32, 32, 32, 32}},  // the middle station missing
      Day{ModelDate{0, 4, 1, 2001}, {13, 13, 23, 23, 23, 33, 33, 33}},  // back again
  };
  for (const int method : {4, 12}) {
    Prepare(
        2, static_cast<int>(cellX.size()), [&](int, int j) { return cellX[static_cast<std::size_t>(j - 1)]; },
        [](int i, int) { return 5.0 * i; }, [](int, int) { return 1000.0; }, [](int, int) { return true; });
    InterpolatorSection section;
    section.method = method;
    if (method == 12) section.thirdLine = "-0.0065 lapse rate";
    WriteControlFile(section);
    // Stations and cells all lie at 1000 m, so the lapse correction of method 12 is zero and the
    // results are the plain station values.
    WriteStations(StationFileText(
        {1000, 1000, 1000}, {0, 100, 200}, {0, 0, 0},
        {"2001 1 1 0 10 20 30", "2001 1 2 0 11 20 31", "2001 1 3 0 12 -9999 32", "2001 1 4 0 13 23 33"}));
    // Set before Build so that the fourth record still lies within the run.
    settings_.endDate = days.back().date;
    meteointerpol& interpolator = Build();
    for (std::size_t d = 0; d < days.size(); ++d) {
      // Construction has already loaded the first day; reading before it would put the record one
      // day ahead of the date passed to RunTimeStep.
      if (d > 0) interpolator.ReadNextTimeStep();
      interpolator.RunTimeStep(days[d].date);
      for (int i = 1; i <= 2; ++i) {
        for (std::size_t c = 0; c < cellX.size(); ++c) {
          EXPECT_DOUBLE_EQ(Result(i, static_cast<int>(c) + 1), days[d].expected[c])
              << "method " << method << ", day " << d + 1 << ", cell x = " << cellX[c];
        }
      }
    }
    interpolator_->ReleaseMemory();
    interpolator_.reset();
  }
}

TEST_F(Interpolator, PostProcessingScalesLimitsAddsTheScenarioAndAppliesTheScalingGrid) {
  PrepareDefault();
  // grids_ owns the matrix and the registry refers to it. It is registered before BuildWith so
  // that construction can find it by the variable's name.
  Matrix& scaling = *grids_.emplace_back(std::make_unique<Matrix>(NewGrid([](int, int) { return 0.5; })));
  RegisterGrid("ScalingGrid_temperature", scaling);
  InterpolatorSection section;
  section.scalingFactor = 2.0;
  section.lowerLimit = 0;
  section.lowerReplacement = 0;
  section.upperLimit = 30;
  section.upperReplacement = 30;
  // The last line is a position, x and y, followed by twelve changes. They are all 1, so the
  // result doesn't depend on which of them is taken.
  section.scenario = "1 SzenUse\n1 SzenMeth\n1 SzenNum\n0 0 1 1 1 1 1 1 1 1 1 1 1 1";
  // The order is scaling, limits, scenario, scaling grid. Cell (1,2) gives (30 + 1) * 0.5 = 15.5;
  // limiting after the scenario would give 15. Cell (1,1) gives 11.5; adding the scenario after
  // the grid would give 12.
  BuildWith(section).RunTimeStep(start_);
  EXPECT_DOUBLE_EQ(Result(1, 1), (11.0 * 2 + 1) * 0.5);
  EXPECT_DOUBLE_EQ(Result(1, 2), (30.0 + 1) * 0.5) << "30 < 15 * 2: the upper replacement";
  EXPECT_DOUBLE_EQ(Result(2, 1), (0.0 + 1) * 0.5) << "the marker passes the limits";
  EXPECT_EQ(Result(2, 3), kNodata);
}

TEST_F(Interpolator, AStepWithoutStationDataKeepsThePreviousResultUnchanged) {
  InterpolatorSection section;
  section.scalingFactor = 2.0;
  // Day 2 has no valid station at all, day 3 has valid zeros: the first keeps the old grid, the
  // second overwrites it.
  meteointerpol& interpolator = BuildWith(section, {"2001 1 1 0 10 20", "2001 1 2 0 -9999 -9999", "2001 1 3 0 0 0"});
  interpolator.RunTimeStep(start_);
  EXPECT_DOUBLE_EQ(Result(1, 1), 22.0);
  interpolator.ReadNextTimeStep();
  interpolator.RunTimeStep(ModelDate{0, 2, 1, 2001});
  // Post-processing works on the result grid in place, so running it on a kept result would give
  // 44.
  EXPECT_DOUBLE_EQ(Result(1, 1), 22.0) << "not scaled a second time";
  // The marker -1000 was scaled by 2 in the first step, as no limits are set, and is kept like the
  // other cells.
  EXPECT_DOUBLE_EQ(Result(2, 1), -2000.0);
  interpolator.ReadNextTimeStep();
  interpolator.RunTimeStep(ModelDate{0, 3, 1, 2001});
  EXPECT_EQ(Result(1, 1), 0.0) << "all stations 0: every cell 0";
  EXPECT_EQ(Result(2, 1), 0.0) << "also beyond the radius";
}

TEST_F(Interpolator, StepsThroughTheRecordsToTheEndDateAndRewinds) {
  meteointerpol& interpolator = BuildWith(InterpolatorSection{});
  EXPECT_EQ(Date(), start_);
  interpolator.ReadNextTimeStep();
  EXPECT_EQ(Date(), (ModelDate{0, 2, 1, 2001}));
  EXPECT_EQ(interpolator.EndOfData(), 0);
  interpolator.ReadNextTimeStep();
  EXPECT_EQ(Date(), (ModelDate{0, 3, 1, 2001}));
  EXPECT_EQ(interpolator.EndOfData(), 0) << "the record of the end date is processed";
  interpolator.ReadNextTimeStep();
  EXPECT_EQ(interpolator.EndOfData(), 1);

  // Rewinding alone doesn't load a record: the start record is current again only after the next
  // ReadNextTimeStep.
  interpolator.RewindInputs();
  interpolator.ReadNextTimeStep();
  EXPECT_EQ(interpolator.EndOfData(), 0);
  EXPECT_EQ(Date(), start_);
  interpolator.RunTimeStep(start_);
  EXPECT_DOUBLE_EQ(Result(1, 1), 11.0) << "the values of the start record";

  // Called with the start record current, so the end of data comes from the stop date although the
  // file still has two more days.
  interpolator.SetStopDate();
  interpolator.ReadNextTimeStep();
  EXPECT_EQ(interpolator.EndOfData(), 1) << "the stop date ends the data";
}

TEST_F(Interpolator, ADateOtherThanTheRecordsEndsTheStep) {
  meteointerpol& interpolator = BuildWith(InterpolatorSection{});
  // The record is for hour 0 and the step asks for hour 1: a difference in the hour alone is
  // enough to end the run.
  EXPECT_EQ(ErrorCodeOf([&] { interpolator.RunTimeStep(ModelDate{1, 1, 1, 2001}); }), 52);
  EXPECT_NE(Console().find("error in date columns of temperature\n\nfirst Meteo data set (this is the set from which "
                           "data is get:\n1.1.2001 1. h\n\nbut in temperature:\n1.1.2001 0. h\n"),
            std::string::npos)
      << Console();
}

TEST_F(Interpolator, TheTimeLineAndTheStatisticsFollowTheirSettings) {
  meteointerpol& interpolator = BuildWith(InterpolatorSection{});
  interpolator.RunTimeStep(start_);
  interpolator.ReadNextTimeStep();
  interpolator.RunTimeStep(ModelDate{0, 2, 1, 2001});
  // Has to come before the file is read, so that the rows of the steps are in it.
  interpolator.FlushStatistics();
  EXPECT_NE(Console().find("temperature 1.1.2001 0. h \n"), std::string::npos) << Console();
  const std::string statistics = ReadFile("temperature.stat");
  // The mean over the five zone cells.
  const double first = (11.0 + 15.0 + 100020.0 / 10001.0 - 2000.0) / 5.0;
  char row[100];
  // The two cells with the marker count in the mean and the cell outside the zones doesn't:
  // (36.001 - 2000) / 5 gives -392.800.
  std::snprintf(row, sizeof row, "2001\t 1\t 1\t 0\t%.3f", first);
  EXPECT_NE(statistics.find(row), std::string::npos) << statistics;
  EXPECT_NE(statistics.find("temperature interpolated with idw from stations.dat, zones from zones.asc, weighting =  "
                            "2.0,  maxentf =      150"),
            std::string::npos)
      << statistics;
}

TEST_F(Interpolator, ResponseUnitCellsTakeTheirMastersValue) {
  PrepareDefault();
  settings_.spinUp = 1;
  // Units are counted from 1, so entry 0 is a filler.
  hrus_.units = {HruRecord{}, HruRecord{1, "a", 1, 1}};
  Matrix& units = *grids_.emplace_back(std::make_unique<Matrix>(NewGrid([](int, int) { return 1.0; })));
  Matrix& masters = *grids_.emplace_back(
      std::make_unique<Matrix>(NewGrid([](int r, int c) { return r == 1 && c == 1 ? 1.0 : kNodata; })));
  RegisterGrid("HydrologicResponseUnits", units);
  RegisterGrid("MasterHydrologicResponseUnits", masters);
  // Without the units, cell (1,2) would be 15 and cell (2,2) the marker -1000; both take the 11 of
  // cell (1,1). Cell (2,3) carries unit 1 as well but stays nodata, being outside the zones.
  BuildWith(InterpolatorSection{}).RunTimeStep(start_);
  EXPECT_DOUBLE_EQ(Result(1, 1), 11.0);
  EXPECT_DOUBLE_EQ(Result(1, 2), 11.0);
  EXPECT_DOUBLE_EQ(Result(2, 2), 11.0);
  EXPECT_EQ(Result(2, 3), kNodata);
}

TEST_F(Interpolator, TheValueAtAPointIsPostProcessedLikeACellWithoutTheScalingGrid) {
  PrepareDefault();
  Matrix& scaling = *grids_.emplace_back(std::make_unique<Matrix>(NewGrid([](int, int) { return 0.5; })));
  RegisterGrid("ScalingGrid_temperature", scaling);
  InterpolatorSection section;
  section.scalingFactor = 2.0;
  // Wide enough to reach both stations from x = 600, yet too small for the point at y = 2000.
  section.maxDistance = 1000;
  section.scenario = "1 SzenUse\n1 SzenMeth\n2 SzenNum\n0 0 1 1 1 1 1 1 1 1 1 1 1 1\n1000 0 3 3 3 3 3 3 3 3 3 3 3 3";
  meteointerpol& interpolator = BuildWith(section);
  // One element more than there are stations, which are counted from 1; the tests with four
  // stations pass five.
  std::vector<double> work(3, 0.0);
  // The scenario row nearest to the point, not to its cell, gives the change.
  EXPECT_DOUBLE_EQ(interpolator.ValueAtPoint(work, 25.0, 0.0, 700.0), 11.0 * 2 + 1);
  // The distances are 600 and 500, weights 25 : 36, so about 15.90 before scaling. The scenario
  // row at x = 1000 is 400 away and the one at 0 is 600 away, hence the change 3.
  EXPECT_DOUBLE_EQ(interpolator.ValueAtPoint(work, 600.0, 0.0, 700.0),
                   ((10.0 / 360000 + 20.0 / 250000) / (1.0 / 360000 + 1.0 / 250000)) * 2 + 3)
      << "a point beyond the grid";
  EXPECT_DOUBLE_EQ(interpolator.ValueAtPoint(work, 25.0, 2000.0, 700.0), -1000.0)
      << "no station within the radius: the marker, neither scaled nor changed";
}

TEST_F(Interpolator, TheLapseMethodAtAPointUsesThePointsElevation) {
  InterpolatorSection lapse;
  lapse.method = 12;
  // Lower rate, elevation of the inversion, upper rate.
  lapse.thirdLine = "-0.01 1000 0.005 inversion at 1000 m";
  meteointerpol& interpolator = BuildWith(lapse);
  std::vector<double> work(3, 0.0);
  // Station 1 at 500 m: -0.01 per m up to 1000 m, then +0.005 per m.
  EXPECT_DOUBLE_EQ(interpolator.ValueAtPoint(work, 10.0, 0.0, 800.0), 10.0 - 0.01 * 300);
  // The path is split at the inversion: 500 m at the lower rate and 400 m at the upper, 10 - 5 + 2
  // = 7.
  EXPECT_DOUBLE_EQ(interpolator.ValueAtPoint(work, 10.0, 0.0, 1400.0), 10.0 - 0.01 * 500 + 0.005 * 400);
  // Station 2 at 1500 m, above the inversion: the upper rate down to 1000 m, the lower one below.
  EXPECT_DOUBLE_EQ(interpolator.ValueAtPoint(work, 90.0, 0.0, 800.0), 20.0 + 0.005 * (1000 - 1500) - 0.01 * -200);
  EXPECT_DOUBLE_EQ(interpolator.ValueAtPoint(work, 90.0, 0.0, 1800.0), 20.0 + 0.005 * 300);
}

// Four stations on one line in elevation, 10 at 400 m falling by 0.005 per
// metre; the inversions above them all, so a single line holds.
const std::vector<std::string> kLineInElevation = {"2001 1 1 0 10 8 6 4", "2001 1 2 0 10 8 6 4"};

// Adds a build for the methods that need a fitted elevation regression before their first step.
class RegressionInterpolator : public Interpolator {
 protected:
  meteointerpol& BuildRegression(int method) {
    PrepareDefault();
    InterpolatorSection section;
    section.method = method;
    section.thirdLine = "2000 3000 50 0 0 inversions, tolerance, overlap, cluster range";
    WriteControlFile(section);
    WriteStations(StationFileText({400, 800, 1200, 1600}, {0, 100, 0, 100}, {0, 0, -50, -50}, kLineInElevation));
    meteointerpol& interpolator = Build();
    interpolator.SetSearchRadiusWarning(1);
    // Fits the line to the record that construction loaded; the steps and point values of the
    // tests evaluate this fit.
    interpolator.ElevationRegression(0);
    return interpolator;
  }
};

TEST_F(RegressionInterpolator, TheElevationRegressionGivesTheLineAtEveryCell) {
  meteointerpol& interpolator = BuildRegression(10);
  interpolator.RunTimeStep(start_);
  // Every cell at 1000 m: 10 - 0.005 * 600.
  for (int column = 1; column <= 3; ++column) EXPECT_NEAR(Result(1, column), 7.0, 1e-9) << column;
  EXPECT_NEAR(Result(2, 1), 7.0, 1e-9) << "no radius applies";
  EXPECT_EQ(Result(2, 3), kNodata);
  std::vector<double> work(5, 0.0);
  // The line is continued 400 m above the highest station: 10 - 8 = 2.
  EXPECT_NEAR(interpolator.ValueAtPoint(work, 40.0, 10.0, 2000.0), 10.0 - 0.005 * 1600, 1e-9);
}

TEST_F(RegressionInterpolator, WithDistanceWeightingTheRegressionAloneFillsCellsOutOfReach) {
  meteointerpol& interpolator = BuildRegression(11);
  interpolator.RunTimeStep(start_);
  std::vector<double> scratch(5, 0.0);
  // Uses the library's own weighting with the section's exponent 2 and radius 150, so this test
  // checks how the two parts are mixed and not the weights themselves.
  const double weighted =
      IDW(interpolator.Stations(0).Stations(), MakeDistanceWeighting(999, 2.0, 150, 1.0), scratch, 25.0, 0.0);
  EXPECT_NEAR(Result(1, 1), 0.7 * 7.0 + 0.3 * weighted, 1e-9) << "fraction 0.3 of the distance weighting";
  EXPECT_NEAR(Result(2, 1), 7.0, 1e-9) << "no station within the radius: the regression alone";
  EXPECT_NE(Console().find("\nat x=25, y=200 no station within the specified search radius!"), std::string::npos)
      << Console();
}

TEST_F(Interpolator, ConstructionFailuresEndWithTheirCodes) {
  PrepareDefault();
  InterpolatorSection regression;
  // This method takes the name of its regression file from the third line, and the file is
  // deliberately not written.
  regression.method = 3;
  regression.thirdLine = "absent.reg";
  WriteControlFile(regression);
  WriteTwoStations(kThreeDays);
  EXPECT_EQ(BuildError(), 49);
  EXPECT_NE(Console().find("error opening file absent.reg"), std::string::npos);

  InterpolatorSection anisotropy;
  // The station file from above is still in place, so the angle is what fails here; 30 degrees is
  // accepted in the thread test below.
  anisotropy.slope = 91;
  WriteControlFile(anisotropy);
  EXPECT_EQ(BuildError(), 54);
}

TEST(InterpolatorWithoutCellWeights, EndsBeforeReadingItsSection) {
  // Deriving locally gives access to the protected fixture members. TestBody is pure virtual in
  // the framework's base class and must be defined before an object can be created.
  class NoWeights : public InterpolatorTest {
   public:
    void TestBody() override {}
    int Run() {
      Prepare(
          1, 1, [](int, int) { return 0.0; }, [](int, int) { return 0.0; }, [](int, int) { return 0.0; },
          [](int, int) { return true; });
      // Cleared after Prepare, which fills the registry, and before the build. No control or
      // station file is written, so code 74 has to come from a check made before either is read.
      registry_[3] = GridRecord{};  // "RelCellArea"
      return BuildError();
    }
  } test;
  EXPECT_EQ(test.Run(), 74);
}

TEST(InterpolatorThreads, OneAndEightThreadsGiveIdenticalGrids) {
  // Each object has its own grids and files, so the two runs share nothing but the process-wide
  // thread setting.
  class Field : public InterpolatorTest {
   public:
    void TestBody() override {}
    std::vector<double> Run(int threads) {
      // The grid has 1200 cells, with gaps in the zones wherever row plus column is divisible by
      // 7, so the rows differ in the work they hold.
      Prepare(
          40, 30, [](int, int c) { return 10.0 * c; }, [](int r, int) { return 7.0 * r; },
          [](int r, int c) { return 800.0 + r + c; }, [](int r, int c) { return (r + c) % 7 != 0; });
      InterpolatorSection section;
      // Beyond the extent of the grid, so all four stations enter the sum in each zone cell and a
      // changed order of summation could show in the last bits.
      section.maxDistance = 1e6;
      section.ratio = 0.6;
      section.slope = 30;
      WriteControlFile(section);
      WriteStations(
          StationFileText({500, 900, 1300, 1700}, {0, 300, 120, 40}, {0, 20, 280, 190}, {"2001 1 1 0 1.5 -3 7.25 2"}));
      meteointerpol& interpolator = Build();
      // The thread number outlives this test, so it is put back after the step; building runs with
      // the old setting.
      const int saved = omp_get_max_threads();
      omp_set_num_threads(threads);
      interpolator.RunTimeStep(start_);
      omp_set_num_threads(saved);
      std::vector<double> cells;
      for (int r = 1; r <= 40; ++r) {
        for (int c = 1; c <= 30; ++c) cells.push_back(Result(r, c));
      }
      return cells;
    }
  };
  Field one;
  Field eight;
  // Compares the doubles exactly, without a tolerance: the result must not depend on how cells are
  // shared among threads.
  EXPECT_EQ(one.Run(1), eight.Run(8));
}

}  // namespace
}  // namespace tavrin::test
