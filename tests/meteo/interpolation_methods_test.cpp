/*
 * Runs whole interpolators on tiny grids and compares cells and single points with formulas
 * evaluated in the test. The fixtures first lay out the cells by functions of row and column; a
 * build helper then writes the input files and the control file and builds the interpolator, so
 * the files must exist before the build. The first record is current after building, hence a test
 * runs a step first and then alternates between reading the next record and running it. Later
 * steps write into the same result, which is how tests see whether a step without valid input
 * keeps the earlier values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "meteo/distance_methods.h"
#include "meteo/interpolator_fixture.h"
#include "support/error_code.h"

// The methods beyond the distance methods, driven as the application drives
// an interpolator: regression files (2, 3), the bilinear look-up on a station
// mesh (5, 6), the splines on the mesh (7, 8) and the list of ready-made
// grids (9), each with its cell values and its value at a point. Expected
// values come from the formulas written out here: the regression layers, the
// bilinear mean of the corners, a linear field that a natural spline
// reproduces exactly.

namespace tavrin::test {
namespace {

// The record strings below follow this order after the date: intercept and gradient of each line
// with the bounds h1 and h2 between them, then the three plane coefficients.
constexpr char kRegressionHeader[] = "jr mo dy hh a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy\n";
// Lines 10 - 0.01 z below 500 m, 8 - 0.006 z to 1500 m, 2.5 - 0.0023 z
// above; without a plane (c0 below -N).
constexpr char kLayersOnly[] = "10 -0.01 500 8 -0.006 1500 2.5 -0.0023 -1000 0 0";
// The same lines with the plane 5 + 0.01 x - 0.02 y.
constexpr char kWithPlane[] = "10 -0.01 500 8 -0.006 1500 2.5 -0.0023 5 0.01 -0.02";

// Both bounds belong to the middle line. At 500 m the lower two lines meet at 5, but at 1500 m the
// middle one gives -1 and the upper one -0.95, so the choice at that bound shows in the result.
double Layers(double z) {
  if (z > 1500) return 2.5 - 0.0023 * z;
  if (z >= 500) return 8 - 0.006 * z;
  return 10 - 0.01 * z;
}

// The plane takes the place of the lowest intercept, and the other layers keep their offset from
// it; the sum equals the plane plus Layers(z) - 10. At (25, 0) and 300 m the plane gives 5.25, the
// offset is 0 and the gradient part is -3, together 2.25.
double LayersWithPlane(double x, double y, double z) {
  const double a = z > 1500 ? 2.5 : (z >= 500 ? 8.0 : 10.0);
  return 5 + 0.01 * x - 0.02 * y + (a - 10.0) + (Layers(z) - a);
}

// Cells of a row 1 at y = 0 with x = 25, 50, 0 and elevations 300, 1000,
// 2000; row 2 at y = 200 (the last cell outside the zones).
class RegressionMethods : public InterpolatorTest {
 protected:
  // Row 0 and column 0 of the arrays are fillers, because the functions are called with indices
  // from 1. The last function leaves cell (2, 3) out of the zones.
  void SetUp() override {
    const double xs[3][4] = {{0, 0, 0, 0}, {0, 25, 50, 0}, {0, 25, 50, 75}};
    const double zs[4] = {0, 300, 1000, 2000};
    Prepare(
        2, 3, [=](int r, int c) { return xs[r][c]; }, [](int r, int) { return r == 1 ? 0.0 : 200.0; },
        [=](int, int c) { return zs[c]; }, [](int r, int c) { return !(r == 2 && c == 3); });
  }
  // Method 3 also needs a station file, which the test has to write before calling this. The
  // records go in without an end record, so the data end with the last line of the file.
  meteointerpol& BuildRegression(int method, const std::vector<std::string>& records) {
    InterpolatorSection section;
    section.method = method;
    section.thirdLine = "lines.reg";
    std::string text = kRegressionHeader;
    for (const std::string& record : records) text += record + "\n";
    dir_.Write("lines.reg", text);
    WriteControlFile(section);
    return Build();
  }
};

TEST_F(RegressionMethods, RegressionFileGivesTheLayersAndThePlaneOfEachStep) {
  meteointerpol& interpolator =
      BuildRegression(2, {std::string("2001 1 1 0 ") + kLayersOnly, std::string("2001 1 2 0 ") + kWithPlane});
  interpolator.RunTimeStep(start_);
  EXPECT_DOUBLE_EQ(Result(1, 1), Layers(300));
  EXPECT_DOUBLE_EQ(Result(1, 2), Layers(1000));
  EXPECT_DOUBLE_EQ(Result(1, 3), Layers(2000));
  // A cell outside the zones gets the nodata value of the grid, not a regression value.
  EXPECT_EQ(Result(2, 3), -9999.0);

  interpolator.ReadNextTimeStep();
  // The date reads hour, day, month, year: 2 January 2001.
  EXPECT_EQ(Date(), (ModelDate{0, 2, 1, 2001}));
  interpolator.RunTimeStep(Date());
  EXPECT_NEAR(Result(1, 1), LayersWithPlane(25, 0, 300), 1e-12);
  EXPECT_NEAR(Result(1, 3), LayersWithPlane(0, 0, 2000), 1e-12);
  EXPECT_NEAR(Result(2, 2), LayersWithPlane(50, 200, 1000), 1e-12);
  std::vector<double> work(interpolator.ScratchSize());
  // The point has its own position and elevation and need not match a cell: the plane gives 5.2
  // and Layers(1200) is 0.8, so the value is 5.2 + 0.8 - 10 = -4.
  EXPECT_NEAR(interpolator.ValueAtPoint(work, 40, 10, 1200), LayersWithPlane(40, 10, 1200), 1e-12);

  interpolator.ReadNextTimeStep();
  EXPECT_EQ(interpolator.EndOfData(), 1) << "a file without end record ends after its last record";
  // Rewinding alone does not make the start record current; the read after it does, and it returns
  // that record rather than the second one.
  interpolator.RewindInputs();
  interpolator.ReadNextTimeStep();
  EXPECT_EQ(Date(), start_) << "the start record again";
  interpolator.RunTimeStep(start_);
  EXPECT_DOUBLE_EQ(Result(1, 1), Layers(300));
}

TEST_F(RegressionMethods, RegressionFileAloneEndsAtTheStopDate) {
  meteointerpol& interpolator =
      BuildRegression(2, {std::string("2001 1 1 0 ") + kLayersOnly, std::string("2001 1 2 0 ") + kLayersOnly,
                          std::string("2001 1 3 0 ") + kLayersOnly});
  interpolator.ReadNextTimeStep();
  // The stop date is set while 2 January is current. The next read then ends the data and leaves
  // the date there, although the file goes on to 3 January.
  interpolator.SetStopDate();
  interpolator.ReadNextTimeStep();
  EXPECT_EQ(interpolator.EndOfData(), 1);
  EXPECT_EQ(Date(), (ModelDate{0, 2, 1, 2001}));
}

TEST_F(RegressionMethods, AnInvalidSetKeepsThePreviousValues) {
  // The intercept of -1000 lies below the bound of -999, so the second set is invalid and the cell
  // keeps Layers(1000) = 2 from the first step.
  meteointerpol& interpolator =
      BuildRegression(2, {std::string("2001 1 1 0 ") + kLayersOnly, "2001 1 2 0 -1000 0 0 0 0 0 0 0 -1000 0 0"});
  interpolator.RunTimeStep(start_);
  interpolator.ReadNextTimeStep();
  interpolator.RunTimeStep(Date());
  EXPECT_DOUBLE_EQ(Result(1, 2), Layers(1000));
}

// Stations (0,0) at 500 m and (100,0) at 1500 m; fraction 0.3.
class RegressionWithStations : public RegressionMethods {
 protected:
  // Applies the distance weighting to the stations as the interpolator holds them at that moment,
  // so it has to be called within the step whose result it checks. The 150 is the distance limit:
  // both stations are more than 200 m from the cells of row 2.
  double Weighted(meteointerpol& interpolator, double x, double y) {
    std::vector<double> scratch(interpolator.ScratchSize());
    return IDW(interpolator.Stations(0).Stations(), MakeDistanceWeighting(999, 2.0, 150, 1.0), scratch, x, y);
  }
};

TEST_F(RegressionWithStations, MixesTheRegressionWithTheDistanceWeighting) {
  // Three kinds of station values in turn: different ones, two equal ones and two without a value.
  // The regression records carry the same dates, as method 3 requires.
  WriteTwoStations({"2001 1 1 0 10 20", "2001 1 2 0 5 5", "2001 1 3 0 -1000 -1000"});
  meteointerpol& interpolator =
      BuildRegression(3, {std::string("2001 1 1 0 ") + kLayersOnly, std::string("2001 1 2 0 ") + kLayersOnly,
                          "2001 1 3 0 -1000 0 0 0 0 0 0 0 -1000 0 0"});
  interpolator.RunTimeStep(start_);
  EXPECT_NEAR(Result(1, 1), 0.7 * Layers(300) + 0.3 * Weighted(interpolator, 25, 0), 1e-12);
  EXPECT_NEAR(Result(2, 1), Layers(300), 1e-12) << "no station in reach: the regression alone";
  std::vector<double> work(interpolator.ScratchSize());
  EXPECT_NEAR(interpolator.ValueAtPoint(work, 25, 0, 300), Result(1, 1), 1e-12);

  interpolator.ReadNextTimeStep();
  interpolator.RunTimeStep(Date());
  // All stations equal: the common value stands in for the distance
  // weighting, the regression still counts.
  EXPECT_NEAR(Result(1, 2), 0.7 * Layers(1000) + 0.3 * 5.0, 1e-12);
  // This cell is about 206 m from both stations, beyond the limit of 150, and still receives the
  // common value: 0.7 * 2 + 0.3 * 5 = 2.9. On the first day a cell out of reach had the regression
  // alone.
  EXPECT_NEAR(Result(2, 2), 0.7 * Layers(1000) + 0.3 * 5.0, 1e-12);

  // Taken before the third record is read, since the result is written in place.
  const double kept = Result(1, 3);
  interpolator.ReadNextTimeStep();
  interpolator.RunTimeStep(Date());
  EXPECT_EQ(Result(1, 3), kept) << "neither part valid: the previous value stays";
}

TEST_F(RegressionWithStations, RegressionDateMustBeTheStationDate) {
  // The first records agree, so the build succeeds; the second ones are a day apart, and the error
  // appears on reading them.
  WriteTwoStations({"2001 1 1 0 10 20", "2001 1 2 0 5 5"});
  meteointerpol& interpolator =
      BuildRegression(3, {std::string("2001 1 1 0 ") + kLayersOnly, std::string("2001 1 3 0 ") + kLayersOnly});
  EXPECT_EQ(ErrorCodeOf([&] { interpolator.ReadNextTimeStep(); }), 52);
  EXPECT_NE(Console().find("error in date column of temperature for IDW*Regress \n\nDate from station/regress file "
                           "stations.dat:\n2.1.2001 0 h\n\nbut date from regres file lines.reg:\n3.1.2001 0 h\n"),
            std::string::npos)
      << Console();
}

// A 5 x 5 grid of 50 m cells whose centres lie 25 .. 225 m; the stations
// form a 3 x 3 mesh on the cells at 25, 125 and 225 m, numbered row by row
// from the south-west.
class MeshMethods : public InterpolatorTest {
 protected:
  static constexpr double kNodes[3] = {25, 125, 225};
  void SetUp() override {
    // Row 1 is the northern one: row 5 lies at y = 25 and row 1 at y = 225. The nodes at 25, 125
    // and 225 m are therefore columns 1, 3, 5 and rows 5, 3, 1.
    Prepare(
        5, 5, [](int, int c) { return 50.0 * c - 25.0; }, [](int r, int) { return 50.0 * (5 - r) + 25.0; },
        [](int, int c) { return 1000.0 + 100.0 * c; }, [](int, int) { return true; }, 50.0);
  }
  // These three repeat the functions given to Prepare above; a change to one side has to be made
  // on the other as well.
  static double CellX(int column) { return 50.0 * column - 25.0; }
  static double CellY(int row) { return 50.0 * (5 - row) + 25.0; }
  static double Elevation(int column) { return 1000.0 + 100.0 * column; }
  // A station file of the mesh with one record per value function.
  static std::string MeshFile(const std::vector<std::function<double(double, double)>>& days,
                              double thirdY = kNodes[0]) {
    std::vector<double> altitude, x, y;
    for (double yn : kNodes) {
      for (double xn : kNodes) {
        altitude.push_back(700.0);
        x.push_back(xn);
        // x already holds the new station here, so size 3 means the third one, at (225, 25). Only
        // its y is replaced by thirdY, which lets a test make a single station differ between two
        // files.
        y.push_back(x.size() == 3 ? thirdY : yn);
      }
    }
    std::vector<std::string> records;
    int day = 1;
    for (const auto& value : days) {
      std::ostringstream line;
      // With 17 digits a double survives the way through the text unchanged; with fewer, the
      // tolerance of 1e-12 could not be kept.
      line.precision(17);
      // The records are dated one day apart from 1 January 2001, in the order of the value
      // functions.
      line << "2001 1 " << day++ << " 0";
      for (double yn : kNodes) {
        for (double xn : kNodes) line << ' ' << value(xn, yn);
      }
      records.push_back(line.str());
    }
    return StationFileText(altitude, x, y, records);
  }
  // With file1 empty the interpolator gets one station file. Otherwise the two names go into the
  // control file on lines of their own, the intercepts first and the gradients second.
  meteointerpol& BuildMesh(int method, const std::string& file0, const std::string& file1 = "") {
    InterpolatorSection section;
    section.method = method;
    // Large enough to reach every node from every cell, as the mesh diagonal is about 283 m.
    // Weighted below passes the same 1000 and must follow a change here.
    section.maxDistance = 1000;
    dir_.Write("stations.dat", file0);
    if (!file1.empty()) {
      dir_.Write("gradients.dat", file1);
      section.stationLine = "stations.dat\ngradients.dat";
    }
    WriteControlFile(section);
    return Build();
  }
  // The argument file picks the station file, 0 for the first and 1 for the second.
  double Weighted(meteointerpol& interpolator, int file, double x, double y) {
    std::vector<double> scratch(interpolator.ScratchSize());
    return IDW(interpolator.Stations(file).Stations(), MakeDistanceWeighting(999, 2.0, 1000, 1.0), scratch, x, y);
  }
};

// Node values without a pattern, so that only the bilinear formula gives them.
double Scattered(double x, double y) { return std::fmod(x * 0.37 + y * y * 0.011, 17.0) - 4.0; }
double Linear(double x, double y) { return 1.0 + 0.02 * x + 0.03 * y; }
// Station values of the second file, a change per metre of elevation. The function is linear, so
// the bilinear mean gives it back exactly: at (75, 75) it is 0.001 + 0.00075 - 0.00015 = 0.0016.
double Gradient(double x, double y) { return 0.001 + 0.00001 * x - 0.000002 * y; }

// The bilinear value between the nodes around (x, y).
double Bilinear(const std::function<double(double, double)>& v, double x, double y) {
  // Picks the south-western node of the square. At x = 75 it is 25 with u = 0.5; at x = 125 it is
  // already 125 with u = 0, which yields the node itself. The formula holds from 25 to 225 m only,
  // and 100 is the node spacing.
  const double x0 = x < 125 ? 25 : 125, y0 = y < 125 ? 25 : 125;
  const double u = (x - x0) / 100, t = (y - y0) / 100;
  return (1 - u) * (1 - t) * v(x0, y0) + u * (1 - t) * v(x0 + 100, y0) + (1 - u) * t * v(x0, y0 + 100) +
         u * t * v(x0 + 100, y0 + 100);
}

TEST_F(MeshMethods, LookupReproducesNodesAndAveragesTheFourCornersBetweenThem) {
  meteointerpol& interpolator = BuildMesh(5, MeshFile({Scattered}));
  interpolator.RunTimeStep(start_);
  EXPECT_NEAR(Result(5, 1), Scattered(25, 25), 1e-12) << "a node";
  EXPECT_NEAR(Result(3, 3), Scattered(125, 125), 1e-12) << "a node";
  const double centre = (Scattered(25, 25) + Scattered(125, 25) + Scattered(25, 125) + Scattered(125, 125)) / 4;
  EXPECT_NEAR(Result(4, 2), centre, 1e-12) << "the centre of a mesh square";
  // Row 1 and column 5 are left out: they lie on the outermost nodes and have no further corners
  // to the north or east.
  for (int row = 2; row <= 5; ++row) {
    for (int column = 1; column <= 4; ++column) {
      EXPECT_NEAR(Result(row, column), Bilinear(Scattered, CellX(column), CellY(row)), 1e-12) << row << "," << column;
    }
  }
  // The east column has no corners east of it: the distance weighting.
  EXPECT_NEAR(Result(3, 5), Weighted(interpolator, 0, 225, 125), 1e-12);
  std::vector<double> work(interpolator.ScratchSize());
  EXPECT_NEAR(interpolator.ValueAtPoint(work, 75, 75, 0), centre, 1e-12);
}

TEST_F(MeshMethods, LookupOfTwoFilesCombinesInterceptAndGradientWithTheElevation) {
  meteointerpol& interpolator = BuildMesh(6, MeshFile({Scattered, Linear}), MeshFile({Gradient, Gradient}));
  interpolator.RunTimeStep(start_);
  for (int row = 2; row <= 5; ++row) {
    for (int column = 1; column <= 4; ++column) {
      const double x = CellX(column), y = CellY(row);
      // Intercept and gradient are interpolated separately and only then combined with the
      // elevation of the cell. In column 2 at y = 75 the gradient part is 0.0016 * 1200 = 1.92.
      EXPECT_NEAR(Result(row, column), Bilinear(Scattered, x, y) + Bilinear(Gradient, x, y) * Elevation(column), 1e-9)
          << row << "," << column;
    }
  }
  std::vector<double> work(interpolator.ScratchSize());
  // At 3000 m the same gradient adds 4.8; the elevation of the surrounding cell, 1200 m, plays no
  // part.
  EXPECT_NEAR(interpolator.ValueAtPoint(work, 75, 75, 3000),
              Bilinear(Scattered, 75, 75) + Bilinear(Gradient, 75, 75) * 3000, 1e-9)
      << "the point's own elevation";
}

// Equal station values of the first file must not drop the gradient of the
// second, whether it varies or is equal as well.
TEST_F(MeshMethods, AllEqualInterceptsKeepTheGradientOfTheSecondFile) {
  // Every intercept is 2, the case in which a common value can stand in for the interpolation of
  // the first file.
  const auto two = [](double, double) { return 2.0; };
  const auto equalGradient = [](double, double) { return 0.003; };
  struct Case {
    int method;
    std::function<double(double, double)> gradient;
    double expected;  // at cell (4, 1): x = 25, y = 75
  };
  // Elevation(1) is 1100 m. The varying gradient is 0.0011 at this cell and gives 2 + 1.21 = 3.21,
  // the equal one gives 2 + 3.3 = 5.3. Method 8 is run with the equal gradient, whose value does
  // not depend on where the spline is sampled.
  for (const Case& c :
       {Case{6, Gradient, 2.0 + Bilinear(Gradient, 25, 75) * Elevation(1)},
        Case{6, equalGradient, 2.0 + 0.003 * Elevation(1)}, Case{8, equalGradient, 2.0 + 0.003 * Elevation(1)}}) {
    meteointerpol& interpolator = BuildMesh(c.method, MeshFile({two}), MeshFile({c.gradient}));
    interpolator.RunTimeStep(start_);
    EXPECT_NEAR(Result(4, 1), c.expected, 1e-9) << c.method;
    // The loop builds another interpolator in the same fixture, so this one gives its memory back
    // first.
    interpolator.ReleaseMemory();
  }
}

TEST_F(MeshMethods, AGradientWithoutAnyValueMakesTheCellMissing) {
  // The gradients of -5000 lie below the bound of -999 and count as no value, while the first file
  // is complete.
  meteointerpol& interpolator = BuildMesh(6, MeshFile({Scattered}), MeshFile({[](double, double) { return -5000.0; }}));
  interpolator.RunTimeStep(start_);
  EXPECT_EQ(Result(4, 2), -1000.0) << "the no-value marker -N-1, not the intercept alone";
}

TEST_F(MeshMethods, SplinesOfALinearFieldAreExactAndFallBackBeyondTheMesh) {
  meteointerpol& interpolator = BuildMesh(7, MeshFile({Linear}));
  interpolator.RunTimeStep(start_);
  // Internal column k is sampled at x0 + (k + 1) h: a cell at X takes the
  // value 100 m (two cells) east of it, the last mesh column gives none.
  for (int row = 2; row <= 5; ++row) {
    for (int column = 1; column <= 2; ++column) {
      // Column 1 at x = 25 takes the value of x = 125, column 2 that of x = 175. For cell (5, 1)
      // this is 1 + 2.5 + 0.75 = 4.25 instead of the 2.25 at its own place.
      EXPECT_NEAR(Result(row, column), Linear(CellX(column) + 100, CellY(row)), 1e-9) << row << "," << column;
    }
    // Two cells east of these columns are 225, 275 and 325 m, the last mesh column or beyond it,
    // so the distance weighting at the cell's own position takes over.
    for (int column = 3; column <= 5; ++column) {
      EXPECT_NEAR(Result(row, column), Weighted(interpolator, 0, CellX(column), CellY(row)), 1e-9)
          << row << "," << column;
    }
  }
  std::vector<double> work(interpolator.ScratchSize());
  // The point lies outside the mesh, in the north-western cell, whose centre is the station at
  // (25, 225): 1 + 0.5 + 6.75 = 8.25.
  EXPECT_DOUBLE_EQ(interpolator.ValueAtPoint(work, 10, 240, 0), Linear(25, 225)) << "the station nearest its cell";
}

TEST_F(MeshMethods, SplinesOfTwoFilesCombineWithTheElevationAndFallBackOnBoth) {
  const auto constant = [](double, double) { return 0.002; };
  meteointerpol& interpolator = BuildMesh(8, MeshFile({Linear}), MeshFile({constant}));
  interpolator.RunTimeStep(start_);
  // The shift by 100 m applies here too: Linear(125, 75) = 5.75, and with 0.002 * 1100 the cell
  // gets 7.95.
  EXPECT_NEAR(Result(4, 1), Linear(125, 75) + 0.002 * Elevation(1), 1e-9);
  // Column 4 has no spline value, so both files fall back to the weighting, and the two results
  // are combined with the elevation of 1400 m.
  EXPECT_NEAR(Result(4, 4), Weighted(interpolator, 0, 175, 75) + Weighted(interpolator, 1, 175, 75) * Elevation(4),
              1e-9);
  std::vector<double> work(interpolator.ScratchSize());
  // The nearest station gives 8.25 and the gradient 0.002 * 500 = 1, together 9.25.
  EXPECT_NEAR(interpolator.ValueAtPoint(work, 10, 240, 500), Linear(25, 225) + 0.002 * 500, 1e-12)
      << "both files and the point's elevation";
}

TEST_F(MeshMethods, AStepWithoutValuesKeepsTheSplineResults) {
  // On the second day all stations are without a value. The result then stays as it was, unlike
  // the missing gradients of method 6 above, which turn the cell into the marker.
  meteointerpol& interpolator = BuildMesh(7, MeshFile({Linear, [](double, double) { return -5000.0; }}));
  interpolator.RunTimeStep(start_);
  const double first = Result(4, 1);
  interpolator.ReadNextTimeStep();
  interpolator.RunTimeStep(Date());
  EXPECT_EQ(Result(4, 1), first);
}

TEST_F(MeshMethods, TheTwoFilesMustHoldTheSameStations) {
  struct Case {
    int method;
    std::string second;
    std::string message;
  };
  // The first case moves station 3 of the second file from y = 25 to y = 30, the second one gives
  // that file two stations instead of nine. Both are found while the interpolator is built, before
  // any step is run.
  const std::vector<Case> cases = {
      {6, MeshFile({Gradient}, 30.0),
       "Altitude and/or coordinates of station 3 are different in\nmeteorological station files gradients.dat\nH: "
       "700,\tX: 225\tY: 30\nand\nstations.dat\nH: 700,\tX: 225\tY: 25\n"},
      {8, StationFileText({700, 700}, {25, 125}, {25, 25}, {"2001 1 1 0 1 2"}),
       "meteorological station files gradients.dat \nand stations.dat contain a different number of stations \n(2 "
       "and 9, resp.)\nthese data has to be identical in both files for interpolation method 6\n"},
  };
  for (const Case& c : cases) {
    // Without this the text of the first case would still be there when the second one is
    // searched.
    console_.str("");
    dir_.Write("stations.dat", MeshFile({Linear}));
    dir_.Write("gradients.dat", c.second);
    InterpolatorSection section;
    section.method = c.method;
    section.stationLine = "stations.dat\ngradients.dat";
    WriteControlFile(section);
    EXPECT_EQ(BuildError(), 73) << c.method;
    EXPECT_NE(Console().find("------- Error 73 in Interpolation input data ---------\n" + c.message), std::string::npos)
        << Console();
  }
}

// Method 9 on the default grid of two rows of three 25 m cells.
class ListedGrids : public InterpolatorTest {
 protected:
  void SetUp() override { PrepareDefault(); }
  // The first row holds first to first + 2, the second one first + 3, first + 4 and a nodata cell,
  // so cell (2, 2) is first + 4 and cell (2, 3) is missing.
  static std::string Grid(double first) {
    std::ostringstream text;
    text << "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 25\nnodata_value -9999\n";
    text << first << ' ' << first + 1 << ' ' << first + 2 << '\n' << first + 3 << ' ' << first + 4 << " -9999\n";
    return text.str();
  }
  meteointerpol& BuildList(const std::vector<std::string>& records) {
    dir_.Write("g1.asc", Grid(10));
    dir_.Write("g2.asc", Grid(20));
    // A grid list has the layout of a station file with one column: the altitude line carries the
    // cell size of 25, the coordinate lines the corner (0, 0), both as in the grids. In the
    // records a grid name stands in place of the value.
    dir_.Write("grids.lst", StationFileText({25}, {0}, {0}, records));
    InterpolatorSection section;
    section.method = 9;
    section.stationLine = "grids.lst";
    section.thirdLine = "8.916787e-5 0.0767528404 127 6.0e-6 0.098";
    // Doubles every valid cell, so the expected values below show that the grids pass through the
    // post-processing as well.
    section.scalingFactor = 2.0;
    WriteControlFile(section);
    return Build();
  }
};

TEST_F(ListedGrids, EachStepReadsItsGridAndTheRepeatMarkerTheLastOne) {
  meteointerpol& interpolator = BuildList({"2001 1 1 0 g1.asc", "2001 1 2 0 -9999", "2001 1 3 0 g2.asc"});
  const std::vector<double> expected = {10, 10, 20};
  // The current record is run before the next one is read. The second step has the repeat marker
  // and must give the 10 of g1.asc again, scaled once and not twice.
  for (std::size_t step = 0; step < expected.size(); ++step) {
    interpolator.RunTimeStep(Date());
    EXPECT_DOUBLE_EQ(Result(1, 1), 2 * expected[step]) << "post-processed, step " << step;
    EXPECT_DOUBLE_EQ(Result(2, 2), 2 * (expected[step] + 4)) << step;
    // The nodata cell is left out of the scaling; doubled it would be -19998.
    EXPECT_EQ(Result(2, 3), -9999.0) << step;
    interpolator.ReadNextTimeStep();
  }
  EXPECT_EQ(interpolator.EndOfData(), 1) << "the list ended before the end date";
  std::vector<double> work(interpolator.ScratchSize());
  EXPECT_LT(interpolator.ValueAtPoint(work, 30, 10, 0), -999.0) << "a list has no station values";
}

TEST_F(ListedGrids, RepeatMarkerWithoutEarlierGridEndsTheFirstStep) {
  // The build accepts the marker as first record although a named grid follows only a day later;
  // the error comes when the first step needs a file.
  meteointerpol& interpolator = BuildList({"2001 1 1 0 -9999", "2001 1 2 0 g1.asc"});
  EXPECT_EQ(ErrorCodeOf([&] { interpolator.RunTimeStep(start_); }), 1050);
}

}  // namespace
}  // namespace tavrin::test
