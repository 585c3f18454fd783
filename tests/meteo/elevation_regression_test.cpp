#include "meteo/elevation_regression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

constexpr double kN = 9999.0;           // nodata bound of the station values
constexpr double kMissing = -kN - 1.0;  // no-value marker

struct Station {
  double z, x, y, v;  // altitude [m], plain map coordinates, current value
};

StationSet MakeStations(const std::vector<Station>& list) {
  StationSet set;
  set.count = static_cast<int>(list.size());
  set.altitude = set.x = set.y = set.value = std::vector<double>(list.size() + 1, 0.0);
  for (std::size_t k = 0; k < list.size(); ++k) {
    set.altitude[k + 1] = list[k].z;
    set.x[k + 1] = list[k].x;
    set.y[k + 1] = list[k].y;
    set.value[k + 1] = list[k].v;
  }
  return set;
}

using Coefficients = std::array<double, 11>;  // a1, b1, h1, a2, b2, h2, a3, b3, c0, cx, cy

Coefficients InRecordOrder(const ElevationRegressionSet& s) {
  return {s.a1, s.b1, s.h1, s.a2, s.b2, s.h2, s.a3, s.b3, s.c0, s.cx, s.cy};
}

void ExpectCoefficients(const ElevationRegressionSet& actual, const Coefficients& expected) {
  static constexpr const char* kNames[] = {"a1", "b1", "h1", "a2", "b2", "h2", "a3", "b3", "c0", "cx", "cy"};
  const Coefficients got = InRecordOrder(actual);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(got[i], expected[i], 1e-10 + 1e-9 * std::abs(expected[i])) << kNames[i];
  }
}

struct FitCase {
  const char* name;
  ElevationRegressionSettings settings;  // L, U, tolerance, overlap, cluster range, upper lapse rate
  std::vector<Station> stations;
  Coefficients expected;
};

// Two groups at L = 1000 m whose lines cross far below L - tolerance.
const std::vector<Station> kThreeLineStations{{200.0, 1000.0, 2000.0, 8.850000000000001},
                                              {500.0, 3000.0, 1000.0, 6.9},
                                              {800.0, 2000.0, 4000.0, 5.28},
                                              {1200.0, 5000.0, 3000.0, 5.96},
                                              {1800.0, 4000.0, 5000.0, 3.12},
                                              {2400.0, 6000.0, 2500.0, -0.06}};

// Expected sets from tests/meteo/elevation_regression_reference.py (run once
// with python3): the stations of each line are chosen by hand from the
// grouping rules, each line is Python's statistics.linear_regression of
// those stations, the residual plane an exact solution of its normal
// equations in fractions.
const FitCase kLeastSquaresCases[] = {
    {"single line",
     {200.0, 1500.0, 100.0, 0, 50.0, -9999.0},
     {{400.0, 1000.0, 2000.0, 9.45},
      {800.0, 3000.0, 1000.0, 6.7},
      {1200.0, 2000.0, 4000.0, 4.35},
      {1600.0, 5000.0, 3000.0, 1.4},
      {2000.0, 4000.0, 5000.0, -0.95}},
     {12.02, 0.0, 0.0, 12.02, -0.006525, 200.0, 12.02, -0.006525, 12.029230769230766, -7.296703296703201e-05,
      6.989010989010983e-05}},
    {"three lines",
     {1000.0, 2000.0, 100.0, 0, 50.0, -9999.0},
     kThreeLineStations,
     {9.985000000000001, -0.005950000000000002, 1000.0, 6.066666666666666, -0.0020316666666666673, 2000.0,
      12.036666666666665, -0.005016666666666667, 9.373511627906977, 0.00018701993355481756, 0.00015580066445182713}},
    {"three lines, upper lapse rate",
     {1000.0, 2000.0, 100.0, 0, 50.0, -0.004},
     kThreeLineStations,
     {9.985000000000001, -0.005950000000000002, 1000.0, 6.066666666666666, -0.0020316666666666673, 2000.0,
      10.003333333333332, -0.004, 9.439713178294573, 0.0001262225913621266, 0.00018282170542635647}},
    {"crossing within tolerance",
     {1000.0, 2000.0, 100.0, 0, 50.0, -9999.0},
     {{200.0, 1000.0, 2000.0, 13.43},
      {500.0, 3000.0, 1000.0, 10.95},
      {800.0, 2000.0, 4000.0, 8.62},
      {1200.0, 5000.0, 3000.0, 6.24},
      {1500.0, 4000.0, 5000.0, 4.98},
      {1800.0, 6000.0, 2500.0, 3.77}},
     {15.008333333333333, 0.0, 0.0, 15.008333333333333, -0.008016666666666667, 983.7606837606836, 11.171666666666667,
      -0.004116666666666667, 15.001065891472866, -3.5299003322256125e-06, 6.727574750830702e-06}},
    {"crossing at 950",
     {1000.0, 2000.0, 100.0, 0, 50.0, -9999.0},
     {{200.0, 1000.0, 2000.0, 13.4},
      {500.0, 3000.0, 1000.0, 11.0},
      {800.0, 2000.0, 4000.0, 8.6},
      {1200.0, 5000.0, 3000.0, 6.3999999999999995},
      {1500.0, 4000.0, 5000.0, 5.199999999999999},
      {1800.0, 6000.0, 2500.0, 3.999999999999999}},
     {15.0, 0.0, 0.0, 15.0, -0.008000000000000002, 949.9999999999995, 11.200000000000001, -0.004000000000000001, 15.0,
      -2.596667805103356e-19, 5.665457029316413e-19}},
    {"crossing at 850",
     {1000.0, 2000.0, 100.0, 0, 50.0, -9999.0},
     {{200.0, 1000.0, 2000.0, 13.4},
      {500.0, 3000.0, 1000.0, 11.0},
      {800.0, 2000.0, 4000.0, 8.6},
      {1200.0, 5000.0, 3000.0, 6.8},
      {1500.0, 4000.0, 5000.0, 5.6},
      {1800.0, 6000.0, 2500.0, 4.3999999999999995}},
     {15.0, -0.008000000000000002, 1000.0, 10.399999999999997, -0.0033999999999999985, 2000.0, 11.600000000000001,
      -0.004000000000000001, 14.788604651162789, 6.189368770764118e-05, 4.963455149501771e-05}},
    {"empty upper group",
     {1000.0, 2000.0, 100.0, 0, 50.0, -9999.0},
     {{300.0, 1000.0, 2000.0, 8.1},
      {600.0, 3000.0, 1000.0, 6.0},
      {900.0, 2000.0, 4000.0, 4.4},
      {1000.0, 5000.0, 3000.0, 3.5}},
     {9.956666666666667, 0.0, 0.0, 9.956666666666667, -0.006366666666666666, 1000.0, 9.956666666666667,
      -0.006366666666666666, 9.903486590038312, -5.739463601532505e-05, 8.440613026819904e-05}},
    {"upper group of one altitude",
     {1000.0, 2000.0, 100.0, 0, 0.0, -9999.0},
     {{300.0, 1000.0, 2000.0, 8.1},
      {600.0, 3000.0, 1000.0, 6.0},
      {900.0, 2000.0, 4000.0, 4.4},
      {1500.0, 5000.0, 3000.0, 1.0},
      {1500.0, 4000.0, 5000.0, 2.0},
      {1500.0, 6000.0, 2500.0, 0.5}},
     {9.866666666666667, 0.0, 0.0, 9.866666666666667, -0.006166666666666666, 1000.0, 9.866666666666667,
      -0.006166666666666666, 9.172093023255815, 9.302325581394847e-06, 0.00032126245847176056}},
    {"overlap",
     {1000.0, 2000.0, 100.0, 1, 50.0, -9999.0},
     {{200.0, 1000.0, 2000.0, 9.0},
      {500.0, 3000.0, 1000.0, 7.5},
      {800.0, 2000.0, 4000.0, 5.2},
      {1200.0, 5000.0, 3000.0, 3.9},
      {1600.0, 4000.0, 5000.0, 2.1},
      {2000.0, 6000.0, 2500.0, 0.2}},
     {9.963013698630137, 0.0, 0.0, 9.963013698630137, -0.005278538812785388, 1143.2260795935645, 8.73, -0.0042,
      10.046059785494316, 3.801051290219825e-05, -7.987029536249017e-05}},
    {"single upper station",
     {1000.0, 2000.0, 100.0, 0, 50.0, -9999.0},
     {{200.0, 1000.0, 2000.0, 9.0},
      {500.0, 3000.0, 1000.0, 7.5},
      {800.0, 2000.0, 4000.0, 5.2},
      {1500.0, 5000.0, 3000.0, 1.0}},
     {10.4, 0.0, 0.0, 10.4, -0.006333333333333333, 1200.000000000002, 10.0, -0.006, 10.536398467432948,
      5.210727969348667e-05, -0.00011187739463601424}},
    {"single lower station",
     {1000.0, 2000.0, 100.0, 0, 50.0, -9999.0},
     {{600.0, 1000.0, 2000.0, 7.0},
      {1200.0, 3000.0, 1000.0, 3.0},
      {1600.0, 2000.0, 4000.0, 2.2},
      {2000.0, 5000.0, 3000.0, 0.1}},
     {11.0, 0.0, 0.0, 11.0, -0.006666666666666667, 1128.767123287671, 7.566666666666667, -0.003625, 10.840613026819925,
      -0.00010957854406130318, 0.00018429118773946357}},
    {"lower cluster",
     {1000.0, 2000.0, 100.0, 0, 50.0, -9999.0},
     {{500.0, 1000.0, 2000.0, 6.0},
      {510.0, 3000.0, 1000.0, 6.3},
      {520.0, 2000.0, 4000.0, 5.7},
      {1200.0, 5000.0, 3000.0, 3.0},
      {1600.0, 4000.0, 5000.0, 1.1},
      {2000.0, 6000.0, 2500.0, -0.9}},
     {8.090306122448979, 0.0, 0.0, 8.090306122448979, -0.004098639455782312, 1000.0000000000007, 8.866666666666667,
      -0.004875, 8.229629409903497, 2.4323400456527975e-05, -7.695606481795432e-05}},
};

TEST(ElevationRegressionFit, MatchesIndependentLeastSquares) {
  for (const FitCase& c : kLeastSquaresCases) {
    SCOPED_TRACE(c.name);
    ExpectCoefficients(ElevationRegression(MakeStations(c.stations), c.settings, kN), c.expected);
  }
}

constexpr ElevationRegressionSettings kStandard{1000.0, 2000.0, 100.0, 0, 50.0, -9999.0};
constexpr ElevationRegressionSettings kWithUpperLapseRate{1000.0, 2000.0, 100.0, 0, 50.0, -0.0065};
constexpr ElevationRegressionSettings kNoClusters{1000.0, 2000.0, 100.0, 0, 0.0, -9999.0};
constexpr double M = kMissing;

// Four stations at 500 m with v = 5 + 0.001 x - 0.002 y.
const std::vector<Station> kOneAltitudeOnAPlane{
    {500, 1000, 2000, 2.0}, {500, 3000, 1000, 6.0}, {500, 2000, 4000, -1.0}, {500, 5000, 3000, 4.0}};

// Small sets whose result follows by hand from the rules.
const FitCase kHandCases[] = {
    {"no valid station",
     kStandard,
     {{500, 0, 0, M}, {1500, 10, 0, M}, {2500, 0, 10, M}},
     {M, M, M, M, M, M, M, M, M, M, M}},
    // The value everywhere up to L = h2, and above it as well.
    {"one valid station", kStandard, {{600, 0, 0, 7.0}, {1500, 10, 0, M}}, {7, 0, 0, 7, 0, 1000, 7, 0, M, M, M}},
    // From L on the lapse rate: a3 = 7 + 0.0065 * 1000.
    {"one valid station, upper lapse rate",
     kWithUpperLapseRate,
     {{600, 0, 0, 7.0}, {1500, 10, 0, M}},
     {7, 0, 0, 7, 0, 1000, 13.5, -0.0065, M, M, M}},
    // Each group takes the other station: one line through (600, 8) and
    // (1400, 4), v = 11 - 0.005 z from 0 m on, constant below.
    {"two stations far apart",
     kStandard,
     {{600, 0, 0, 8.0}, {1400, 10, 0, 4.0}},
     {11, 0, 0, 11, -0.005, 1000, 11, -0.005, M, M, M}},
    // Both groups take both stations, collapse to their mean (995 m, 4)
    // and are one point: the mean everywhere.
    {"two stations closer than the cluster range",
     kStandard,
     {{980, 0, 0, 5.0}, {1010, 10, 0, 3.0}},
     {4, 0, 0, 4, 0, 1000, 4, 0, M, M, M}},
    // Stations without value next to L keep the groups apart: two single
    // points 30 m apart, the upper one is dropped.
    {"two single points closer than the cluster range",
     kStandard,
     {{980, 0, 0, 5.0}, {990, 10, 0, M}, {1005, 0, 10, M}, {1010, 10, 10, 3.0}},
     {5, 0, 0, 5, 0, 1000, 5, 0, M, M, M}},
    // v = 10 - z/128 below, 8 - z/128 above: exact sums, equal gradients,
    // h2 = L; every residual is a1 = 10.
    {"parallel lines",
     kStandard,
     {{256, 1000, 2000, 8.0}, {512, 3000, 1000, 6.0}, {1280, 2000, 4000, -2.0}, {1536, 5000, 3000, -4.0}},
     {10, 0, 0, 10, -0.0078125, 1000, 8, -0.0078125, 10, 0, 0}},
    // v = 5 + 0.001 x - 0.002 y at one altitude: the group is its mean
    // 2.75 and the residuals carry the plane.
    {"one altitude, values on a plane",
     kStandard,
     kOneAltitudeOnAPlane,
     {2.75, 0, 0, 2.75, 0, 1000, 2.75, 0, 5, 0.001, -0.002}},
    // Without a cluster range the lower group has no gradient: no set.
    {"one altitude without cluster range", kNoClusters, kOneAltitudeOnAPlane, {M, M, M, M, M, M, M, M, M, M, M}},
    // The lines of "empty upper group" above, the stations on one straight
    // line of the map: the plane is undetermined and left out.
    {"stations on one map line",
     kStandard,
     {{300, 1000, 1000, 8.1}, {600, 2000, 2000, 6.0}, {900, 3000, 3000, 4.4}, {1000, 4000, 4000, 3.5}},
     {9.956666666666667, 0.0, 0.0, 9.956666666666667, -0.006366666666666666, 1000.0, 9.956666666666667,
      -0.006366666666666666, M, M, M}},
};

TEST(ElevationRegressionFit, HandComputedSets) {
  for (const FitCase& c : kHandCases) {
    SCOPED_TRACE(c.name);
    ExpectCoefficients(ElevationRegression(MakeStations(c.stations), c.settings, kN), c.expected);
  }
}

// Collinear map positions whose coordinates are not exact binary numbers:
// the determinant is rounding noise, not a plane.
TEST(ElevationRegressionFit, NearlySingularPlaneIsLeftOut) {
  std::vector<Station> list;
  for (int k = 1; k <= 5; ++k) {
    const double t = 0.37 * k;
    list.push_back({200.0 * k, 512345.1 + 700.3 * t, 5301234.7 + 98.76 * t, 10.0 - 0.8 * k + 0.1 * (k % 2)});
  }
  const ElevationRegressionSet set = ElevationRegression(MakeStations(list), kStandard, kN);
  EXPECT_TRUE(set.IsValid(kN));
  EXPECT_FALSE(set.PlaneIsValid(kN)) << set.c0 << " " << set.cx << " " << set.cy;
}

// The plane is fitted in the stations' plain coordinates even when rotated
// ones exist, and reproduces every station at its plain coordinates.
TEST(ElevationRegressionFit, PlaneIsFittedAndEvaluatedInPlainCoordinates) {
  StationSet stations = MakeStations(kOneAltitudeOnAPlane);
  // A quarter turn: the frame of an anisotropy ellipse along y.
  stations.rotatedX = {0.0, -2000, -1000, -4000, -3000};
  stations.rotatedY = {0.0, 1000, 3000, 2000, 5000};
  const ElevationRegressionSet set = ElevationRegression(stations, kStandard, kN);
  ASSERT_TRUE(set.PlaneIsValid(kN));
  for (int k = 1; k <= stations.count; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(RegressionValue(set, kN, stations.x[k], stations.y[k], 500.0), stations.value[k], 1e-9);
    // The rotated position is another place of the plane.
    EXPECT_GT(std::abs(RegressionValue(set, kN, stations.rotatedX[k], stations.rotatedY[k], 500.0) - stations.value[k]),
              0.5);
  }
}

// An upper group of one altitude must not leave -N - 1 coefficients in the
// upper layer: above L the lower line goes on.
TEST(ElevationRegressionFit, UnfittableUpperGroupLeavesUsableUpperLayer) {
  const StationSet stations = MakeStations({{300, 1000, 2000, 8.1},
                                            {600, 3000, 1000, 6.0},
                                            {900, 2000, 4000, 4.4},
                                            {1500, 5000, 3000, 1.0},
                                            {1500, 4000, 5000, 2.0}});
  ElevationRegressionSet set = ElevationRegression(stations, kNoClusters, kN);
  set.c0 = kMissing;  // the layers alone
  // Python statistics.linear_regression of the three lower stations:
  // v = 9.866666666666667 - 0.006166666666666666 z.
  EXPECT_NEAR(RegressionValue(set, kN, 0, 0, 2500.0), 9.866666666666667 - 0.006166666666666666 * 2500.0, 1e-9);
}

// Settings of the regression from the section of the interpolator.
TEST(ElevationRegressionFit, SettingsFromTheSection) {
  InterpolationSettings section;
  section.lowerInversion = 800.0;
  section.upperInversion = 1600.0;
  section.tolerance = 50.0;
  section.overlap = 1;
  section.clusterRange = 20.0;
  section.upperLapseRate = -0.004;
  const ElevationRegressionSettings s = RegressionSettingsOf(section);
  EXPECT_EQ(s.lowerInversion, 800.0);
  EXPECT_EQ(s.upperInversion, 1600.0);
  EXPECT_EQ(s.tolerance, 50.0);
  EXPECT_EQ(s.overlap, 1);
  EXPECT_EQ(s.clusterRange, 20.0);
  EXPECT_EQ(s.upperLapseRate, -0.004);
}

TEST(ElevationRegressionSet, RecordOrderOfARegressionFile) {
  const std::array<double, 11> record{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const Coefficients got = InRecordOrder(ElevationRegressionSet::FromRecordOrder(record));
  EXPECT_EQ(got, record);
}

// Lower line 10 (constant) below h1 = 500, middle 12 - 0.004 z up to
// h2 = 1500, upper 9 - 0.002 z above; plane 11 + 0.001 x - 0.0005 y, which
// is 11 at (2000, 4000). Expected values by hand.
TEST(RegressionValue, LayersAndPlane) {
  struct Case {
    const char* name;
    double c0;
    double x, y, z;
    double expected;
  };
  const Case cases[] = {
      {"below h1", M, 2000, 4000, 200, 10},          {"at h1: middle layer", M, 2000, 4000, 500, 10},
      {"between", M, 2000, 4000, 1000, 8},           {"at h2: middle layer", M, 2000, 4000, 1500, 6},
      {"above h2", M, 2000, 4000, 2000, 5},          {"plane below h1", 11, 2000, 4000, 200, 11},
      {"plane between", 11, 2000, 4000, 1000, 9},    {"plane above h2", 11, 2000, 4000, 2000, 6},
      {"plane elsewhere", 11, 6000, 2000, 1000, 14}, {"plane at its bound -N", -kN, 0, 0, 200, -kN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ElevationRegressionSet set{10, 0, 500, 12, -0.004, 1500, 9, -0.002, c.c0, 0.001, -0.0005};
    EXPECT_NEAR(RegressionValue(set, kN, c.x, c.y, c.z), c.expected, 1e-9);
  }
}

TEST(RegressionValue, SetBelowTheBoundHasNoValue) {
  const ElevationRegressionSet atBound{-kN, 0, 0, -kN, 0, 1000, -kN, 0, M, M, M};
  EXPECT_DOUBLE_EQ(RegressionValue(atBound, kN, 0, 0, 200), -kN);
  ElevationRegressionSet below = atBound;
  below.a1 = -kN - 0.5;
  below.c0 = 11;  // a valid plane does not make up for it
  EXPECT_DOUBLE_EQ(RegressionValue(below, kN, 0, 0, 200), kMissing);
  EXPECT_DOUBLE_EQ(RegressionValue(ElevationRegressionSet::Missing(kN), kN, 0, 0, 2000), kMissing);
}

TEST(Determinant3, OfColumns) {
  struct Case {
    const char* name;
    Column3 p, q, r;
    double expected;
  };
  // Hand expansions along the first row of the matrix [p q r].
  const Case cases[] = {
      {"identity", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1},
      {"general", {2, 1, 1}, {0, 3, 1}, {1, 2, 4}, 18},
      {"two columns swapped", {0, 3, 1}, {2, 1, 1}, {1, 2, 4}, -18},
      {"triangular", {2, 0, 0}, {5, 3, 0}, {7, 1, 4}, 24},
      {"proportional columns", {1, 2, 3}, {2, 4, 6}, {0, 1, 5}, 0},
      {"one column zero", {1, 2, 3}, {0, 0, 0}, {4, 5, 6}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(Determinant3(c.p, c.q, c.r), c.expected);
  }
}

class RegressionBounds : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
};

TEST_F(RegressionBounds, EqualBoundsAboveZeroAreAControlFileError) {
  EXPECT_EQ(test::ErrorCodeOf([&] { CheckRegressionBounds(&log_, 1000.0, 1000.0, "temperature"); }), 17);
  EXPECT_NE(console_.str().find("error in control file, lower and upper inversion of the elevation regression must "
                                "differ (both 1000) for interpolation of temperature"),
            std::string::npos)
      << console_.str();
}

TEST_F(RegressionBounds, UsableBoundsPass) {
  // At or below 0 m the middle layer is never built from L and U.
  const std::array<std::array<double, 2>, 4> bounds{{{1000, 2000}, {0, 0}, {-50, -50}, {1500, 1000}}};
  for (const auto& b : bounds) {
    SCOPED_TRACE(b[0]);
    EXPECT_EQ(test::ErrorCodeOf([&] { CheckRegressionBounds(&log_, b[0], b[1], "temperature"); }), 0);
  }
  EXPECT_EQ(console_.str().find("FATAL"), std::string::npos);
  EXPECT_EQ(console_.str().find("inversion"), std::string::npos);
}

}  // namespace
}  // namespace tavrin
