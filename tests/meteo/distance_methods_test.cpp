/*
 * Checks how station values are carried to a cell, by inverse distance weighting or from the
 * nearest station with or without a lapse correction, and how monthly scenario changes become a
 * value for one day. Stations pass from a plain list through SetOf into arrays counted from 1.
 * RotateStations then prepares the turned frame that the anisotropic weighting reads, and the
 * weighting settings and a scratch array go into each call. The row forms are held to the per-cell
 * functions bit for bit, so the hand-computed results of the per-cell tests carry over to them.
 * Expected numbers are mostly worked out by hand beside their cases.
 */
#include "meteo/distance_methods.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

constexpr double kN = 9999.0;         // nodata bound of the tests
// One below the bound, so -10000 here. A station value of exactly -9999 is still valid, while
// anything smaller is not.
constexpr double kMissing = -kN - 1;  // the no-value marker

struct Station {
  double x = 0.0;
  double y = 0.0;
  double value = 0.0;
  double altitude = 0.0;
};

// Slot 0 of each array is padding: the list's element k - 1 goes to slot k, because the functions
// under test count stations from 1 to count. An empty list still gives arrays of one element with
// count 0.
StationSet SetOf(const std::vector<Station>& list) {
  StationSet s;
  s.count = static_cast<int>(list.size());
  s.x = s.y = s.value = s.altitude = std::vector<double>(list.size() + 1, 0.0);
  for (std::size_t k = 1; k <= list.size(); ++k) {
    s.x[k] = list[k - 1].x;
    s.y[k] = list[k - 1].y;
    s.value[k] = list[k - 1].value;
    s.altitude[k] = list[k - 1].altitude;
  }
  return s;
}

// The fill of -1 can be neither a weight nor a squared distance, so a slot that still holds it was
// not written. The extra element matches the station numbering from 1.
std::vector<double> ScratchFor(const StationSet& s) { return std::vector<double>(s.count + 1, -1.0); }

// ---------------------------------------------------------------------------
// Weight codes

TEST(DistanceWeighting, WeightCodeIsTheFloorOfAThousandTimesTheExponent) {
  // The code cuts the exponent to three decimals: 2.0005 gives 2000.5 and so 2000, the same code
  // as 2, while 1.99999 gives 1999 and falls out of the inverse square rule. Rounding to the
  // nearest integer would instead give 2000 for 1.99999.
  struct Case {
    double power;
    int code;
  } const cases[] = {{2.0, 2000},    {2.0005, 2000}, {2.001, 2001}, {1.99999, 1999}, {1.0, 1000},
                     {1.0009, 1000}, {0.9999, 999},  {3.0, 3000},   {0.5, 500}};
  for (const Case& c : cases) {
    EXPECT_EQ(MakeDistanceWeighting(kN, c.power, 100.0, 1.0).weightCode, c.code) << "p = " << c.power;
  }
}

// 250 * 250 is exact in a double, so the square can be compared with plain equality.
TEST(DistanceWeighting, KeepsTheRadiusAndItsSquare) {
  const DistanceWeighting w = MakeDistanceWeighting(kN, 2.0, 250.0, 0.5);
  EXPECT_EQ(w.maxDistance, 250.0);
  EXPECT_EQ(w.maxDistanceSquared, 62500.0);
  EXPECT_EQ(w.anisotropyRatio, 0.5);
  EXPECT_EQ(w.nodataBound, kN);
}

// Converting NaN or a double outside the range of int to int is undefined behaviour in C++, so
// these exponents need a code chosen without that cast. Which code it is stays open here; it must
// only differ from the two codes that select the special rules.
TEST(DistanceWeighting, AnExponentBeyondTheIntegerRangeTakesThePowerRule) {
  for (double p : {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300}) {
    const int code = MakeDistanceWeighting(kN, p, 100.0, 1.0).weightCode;
    EXPECT_NE(code, kInverseSquareWeight);
    EXPECT_NE(code, kInverseDistanceWeight);
  }
}

// ---------------------------------------------------------------------------
// Inverse distance weighting

struct IdwCase {
  const char* name;
  double power;
  double maxDistance;
  std::vector<Station> stations;
  double x, y;
  // The sum of weight times value divided by the sum of weights. A factor common to all weights
  // cancels, so 1/625 and 1/5625 may be written as 9 and 1: (10*9 + 20*1) / 10 = 11.
  double expected;
};

TEST(IDW, MatchesHandComputedMeans) {
  const std::vector<Station> pair = {{0, 0, 10}, {100, 0, 20}};
  const IdwCase cases[] = {
      // d = 25 and 75: weights 1/625 and 1/5625, (10*9 + 20) / 10
      {"p = 2", 2.0, 1000.0, pair, 25, 0, 11.0},
      // weights 1/25 and 1/75: (10*3 + 20) / 4
      {"p = 1", 1.0, 1000.0, pair, 25, 0, 12.5},
      // weights 1/25^3 and 1/75^3: (10*27 + 20) / 28
      {"p = 3", 3.0, 1000.0, pair, 25, 0, 290.0 / 28.0},
      // weights 25^-0.5 and 75^-0.5: (10*sqrt3 + 20) / (sqrt3 + 1)
      {"p = 0.5", 0.5, 1000.0, pair, 25, 0, (10.0 * std::sqrt(3.0) + 20.0) / (std::sqrt(3.0) + 1.0)},
      // a code just above 2000 is the general power rule: 3^2.0005 : 1
      {"p = 2.001", 2.001, 1000.0, pair, 25, 0, (10.0 * std::pow(3.0, 2.001) + 20.0) / (std::pow(3.0, 2.001) + 1.0)},
      // exponent 2.0005 is weighted as 2 exactly (the power rule would give
      // 3^2.0005 : 1, about 10.9996)
      {"p = 2.0005", 2.0005, 1000.0, pair, 25, 0, 11.0},
      {"p = 1.0005", 1.0005, 1000.0, pair, 25, 0, 12.5},
      // on station 1: weight 1 (one map unit) against 1/25 of station 2 at
      // (3,4): (10 + 20/25) / (1 + 1/25)
      {"on a station, p = 2", 2.0, 1000.0, {{0, 0, 10}, {3, 4, 20}}, 0, 0, 270.0 / 26.0},
      // (10 + 20/5) / (1 + 1/5)
      {"on a station, p = 1", 1.0, 1000.0, {{0, 0, 10}, {3, 4, 20}}, 0, 0, 14.0 / 1.2},
      // (10 + 20/125) / (1 + 1/125)
      {"on a station, p = 3", 3.0, 1000.0, {{0, 0, 10}, {3, 4, 20}}, 0, 0, 1270.0 / 126.0},
      // a single station counts fully wherever the cell lies within D
      {"one station", 2.0, 1000.0, {{40, 30, 7.5}}, 0, 0, 7.5},
  };
  for (const IdwCase& c : cases) {
    const StationSet s = SetOf(c.stations);
    std::vector<double> scratch = ScratchFor(s);
    // The tolerance leaves room for the rounding of the powers and of the expected fractions. The
    // exact result for exponent 2 has a test of its own.
    EXPECT_NEAR(IDW(s, MakeDistanceWeighting(kN, c.power, c.maxDistance, 1.0), scratch, c.x, c.y), c.expected, 1e-12)
        << c.name;
  }
}

// After the call, slot k of the scratch holds the weight of station k, here 1/25^2 and 1/75^2. The
// mean is compared without tolerance, so a change in the order or form of the arithmetic can break
// this test even when it is mathematically equal.
TEST(IDW, ExponentTwoIsExactAndKeepsTheWeightsInTheScratch) {
  const StationSet s = SetOf({{0, 0, 10}, {100, 0, 20}});
  std::vector<double> scratch = ScratchFor(s);
  EXPECT_EQ(IDW(s, MakeDistanceWeighting(kN, 2.0, 1000.0, 1.0), scratch, 25, 0), 11.0);
  EXPECT_DOUBLE_EQ(scratch[1], 1.0 / 625.0);
  EXPECT_DOUBLE_EQ(scratch[2], 1.0 / 5625.0);
}

// At distance 0 the weight 1/d^p would divide by zero, so the station takes weight 1, as if it
// were one unit away. The other station, 5 away, still adds 1/25, which moves the result to
// 270/26, about 10.38, instead of 10.
TEST(IDW, AStationOnTheCellWeighsOneNotTheStationValue) {
  const StationSet s = SetOf({{0, 0, 10}, {3, 4, 20}});
  std::vector<double> scratch = ScratchFor(s);
  const double value = IDW(s, MakeDistanceWeighting(kN, 2.0, 1000.0, 1.0), scratch, 0, 0);
  EXPECT_NE(value, 10.0);
  EXPECT_EQ(scratch[1], 1.0);
}

TEST(IDW, StationsBeyondTheRadiusCountNothingAndOnTheRadiusFully) {
  // Stations 1 and 2 lie exactly D = 50 from the cell, station 3 just
  // beyond it with a value that would show.
  const StationSet s = SetOf({{0, 0, 10}, {100, 0, 20}, {50, 50.0001, 1000}});
  // These exponents reach the inverse square rule (2.0 and 2.0005 share code 2000), the inverse
  // distance rule and the general power rule, so the edge of the radius has to be treated alike in
  // all three.
  for (double p : {2.0, 2.0005, 1.0, 3.0}) {
    std::vector<double> scratch = ScratchFor(s);
    // Two stations at the same distance have equal weights under every exponent, so the mean is
    // (10 + 20) / 2 = 15. Were station 3 counted, its 1000 would pull the result far above that.
    EXPECT_DOUBLE_EQ(IDW(s, MakeDistanceWeighting(kN, p, 50.0, 1.0), scratch, 50, 0), 15.0) << "p = " << p;
    EXPECT_EQ(scratch[3], 0.0) << "p = " << p;
  }
}

TEST(IDW, InvalidStationsAreLeftOut) {
  // An invalid station next to the cell is left out; a value of exactly -N
  // is valid.
  const StationSet s = SetOf({{0, 0, 10}, {26, 0, -kN - 0.5}, {100, 0, 20}, {25, 0, -kN}});
  std::vector<double> scratch = ScratchFor(s);
  const double value = IDW(s, MakeDistanceWeighting(kN, 2.0, 1000.0, 1.0), scratch, 25, 0);
  EXPECT_EQ(scratch[2], 0.0);
  EXPECT_EQ(scratch[4], 1.0);
  EXPECT_NEAR(value, (10.0 / 625 + 20.0 / 5625 - kN) / (1.0 / 625 + 1.0 / 5625 + 1.0), 1e-9);
}

TEST(IDW, NoValueWithoutAValidStationWithinTheRadius) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<Station> stations;
  } cases[] = {
      {"no station", {}},
      {"all invalid", {{0, 0, kMissing}, {10, 0, -1e9}}},
      {"all beyond D", {{0, 0, 10}, {300, 0, 20}}},
      {"not a number", {{20, 0, nan}}},
  };
  for (const auto& c : cases) {
    const StationSet s = SetOf(c.stations);
    std::vector<double> scratch = ScratchFor(s);
    for (double p : {2.0, 1.0, 2.5}) {
      const DistanceWeighting w = MakeDistanceWeighting(kN, p, 100.0, 1.0);
      EXPECT_EQ(IDW(s, w, scratch, 150, 0), kMissing) << c.name << ", p = " << p;
      EXPECT_EQ(IDWAnisotropic(s, w, scratch, 150, 0), kMissing) << c.name << ", p = " << p;
    }
  }
}

// The scratch has only slot 0, which belongs to no station. The results must still be right, 11
// for the mean and 10 for the nearest station, and slot 0 must keep its -1, so the functions may
// not rely on the caller's array being long enough.
TEST(IDW, AShortScratchIsNeverWrittenBeyondItsEnd) {
  const StationSet s = SetOf({{0, 0, 10}, {100, 0, 20}});
  std::vector<double> scratch(1, -1.0);
  EXPECT_EQ(IDW(s, MakeDistanceWeighting(kN, 2.0, 1000.0, 1.0), scratch, 25, 0), 11.0);
  EXPECT_EQ(NearestStation(s, kN, scratch, 25, 0), 10.0);
  EXPECT_EQ(scratch[0], -1.0);
}

TEST(IDW, WithoutScratchTheResultIsBitForBitTheSame) {
  // More stations than one block of the stack buffer, some invalid, some
  // beyond the radius.
  std::vector<Station> list;
  for (int k = 0; k < 150; ++k) {
    const double value = k % 7 == 0 ? kMissing : 0.37 * k - 11.0;
    // The remainders scatter the stations over the area in a fixed pattern, so a failure can be
    // repeated without a random seed.
    list.push_back({std::fmod(k * 317.0, 1000.0), std::fmod(k * 211.0, 900.0), value});
  }
  StationSet s = SetOf(list);
  // With the ratio below 1 the rotated frame is filled, so IDWAnisotropic works on coordinates
  // other than those of IDW.
  RotateStations(s, -50.0, -20.0, 0.4, 0.6);
  for (double p : {2.0, 1.0, 1.3}) {
    const DistanceWeighting w = MakeDistanceWeighting(kN, p, 600.0, 0.6);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {431.5, 222.25}, {999.0, 880.0}}) {
      std::vector<double> full = ScratchFor(s);
      std::vector<double> none;
      // Equality without tolerance requires both paths to add up the stations in the same order,
      // since floating-point sums change in their last bits when the terms are regrouped.
      EXPECT_EQ(IDW(s, w, none, x, y), IDW(s, w, full, x, y)) << p;
      EXPECT_EQ(IDWAnisotropic(s, w, none, x, y), IDWAnisotropic(s, w, full, x, y)) << p;
    }
  }
}

// The row forms give every cell of a row exactly the per-cell value: a row
// of odd length (a tail beyond whole vectors), cells on stations, stations
// invalid and beyond the radius, ties between stations.
TEST(RowForms, GiveEveryCellThePerCellValueBitForBit) {
  std::vector<Station> list;
  for (int k = 0; k < 53; ++k) {
    const double value = k % 9 == 0 ? kMissing : 0.37 * k - 11.0;
    list.push_back({std::fmod(k * 317.0, 1000.0), std::fmod(k * 211.0, 900.0), value, 300.0 + 17.0 * k});
  }
  list.push_back({100.0, 300.0, 5.5, 800.0});  // the same distance as the next from cell x = 100, y = 200
  list.push_back({100.0, 100.0, 6.5, 900.0});
  StationSet s = SetOf(list);
  RotateStations(s, -50.0, -20.0, 0.4, 0.6);
  constexpr std::size_t kCells = 37;
  std::vector<double> x(kCells), y(kCells), z(kCells);
  for (std::size_t c = 0; c < kCells; ++c) {
    x[c] = 100.0 + 25.5 * static_cast<double>(c);
    y[c] = 200.0 - 3.25 * static_cast<double>(c);
    z[c] = 400.0 + 41.0 * static_cast<double>(c);
  }
  // Station 2 of the set is valid, so this cell has distance 0 to it in the plain frame and takes
  // the weight of 1 within a row of otherwise ordinary cells.
  x[3] = list[1].x;  // a cell on a station
  y[3] = list[1].y;
  const CellRow row{x.data(), y.data(), kCells};
  // The work array of the row forms has one element per cell, whereas the scratch of the per-cell
  // forms has one per station.
  std::vector<double> work(kCells), values(kCells);
  std::vector<double> scratch = ScratchFor(s);
  // Comparing the bits is stricter than comparing doubles: 0.0 and -0.0 count as different, and
  // equal NaN patterns count as equal. The lambda reads values by reference, so it has to run
  // right after the row call it checks, before the next call overwrites them.
  auto expectSame = [&](const char* form, double p, auto perCell) {
    for (std::size_t c = 0; c < kCells; ++c) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(values[c]), std::bit_cast<std::uint64_t>(perCell(c)))
          << form << ", p = " << p << ", cell " << c;
    }
  };
  for (RowVectors vectors : {RowVectors::kWidest, RowVectors::kBaseline}) {
    for (double p : {2.0, 1.0, 1.3}) {
      const DistanceWeighting w = MakeDistanceWeighting(kN, p, 600.0, 0.6);
      IDWRow(s, w, row, work.data(), values.data(), vectors);
      // The same coordinates go to the plain and the anisotropic form. The latter takes them as
      // points of the rotated frame already, which is enough here because only the agreement of
      // both forms is tested.
      expectSame("IDW", p, [&](std::size_t c) { return IDW(s, w, scratch, x[c], y[c]); });
      IDWAnisotropicRow(s, w, row, work.data(), values.data(), vectors);
      expectSame("IDWAnisotropic", p, [&](std::size_t c) { return IDWAnisotropic(s, w, scratch, x[c], y[c]); });
    }
  }
  NearestStationRow(s, kN, row, work.data(), values.data());
  expectSame("NearestStation", 0, [&](std::size_t c) { return NearestStation(s, kN, scratch, x[c], y[c]); });
  LapseSettings lapse;
  lapse.lapseRate = -0.0065;
  // Cell elevations run from 400 to 1876 and station altitudes from 300 to 1184, so cells and
  // stations fall on both sides of this height.
  lapse.inversionHeight = 900.0;
  lapse.upperLapseRate = 0.002;
  NearestStationLapseRow(s, kN, row, z.data(), lapse, work.data(), values.data());
  expectSame("NearestStationLapse", 0,
             [&](std::size_t c) { return NearestStationLapse(s, kN, x[c], y[c], z[c], lapse); });
}

// A row that lies within the radius of every station takes the weights
// without their radius test; it still gives every cell the per-cell value:
// whole blocks of cells and a short last one, a cell on a station, a cell
// whose coordinate is no number, invalid stations.
TEST(RowForms, RowWithinTheRadiusGivesThePerCellValueBitForBit) {
  std::vector<Station> list;
  for (int k = 0; k < 23; ++k) {
    const double value = k % 7 == 3 ? kMissing : 1.75 * k - 9.0;
    list.push_back({std::fmod(k * 317.0, 1000.0), std::fmod(k * 211.0, 900.0), value, 0.0});
  }
  StationSet s = SetOf(list);
  RotateStations(s, -50.0, -20.0, 0.4, 0.6);
  constexpr std::size_t kCells = 37;
  std::vector<double> x(kCells), y(kCells);
  for (std::size_t c = 0; c < kCells; ++c) {
    x[c] = 10.0 + 26.5 * static_cast<double>(c);
    y[c] = 450.0 + 7.25 * static_cast<double>(c);
  }
  x[20] = list[2].x;  // a cell on a valid station
  y[20] = list[2].y;
  // Every distance from this cell is NaN, and an ordered comparison with NaN is false, so no
  // station counts as within the radius. A row that leaves out the radius test has to reproduce
  // that result.
  x[35] = std::numeric_limits<double>::quiet_NaN();
  const CellRow row{x.data(), y.data(), kCells};
  std::vector<double> work(kCells), values(kCells);
  std::vector<double> scratch = ScratchFor(s);
  for (RowVectors vectors : {RowVectors::kWidest, RowVectors::kBaseline}) {
    const int wide = vectors == RowVectors::kWidest ? 1 : 0;
    for (double p : {2.0, 1.0}) {
      // The radius of 1e6 far exceeds all coordinates, which stay within a few thousand units, so
      // no finite cell has a station outside it.
      const DistanceWeighting w = MakeDistanceWeighting(kN, p, 1e6, 0.6);
      IDWRow(s, w, row, work.data(), values.data(), vectors);
      for (std::size_t c = 0; c < kCells; ++c) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(values[c]),
                  std::bit_cast<std::uint64_t>(IDW(s, w, scratch, x[c], y[c])))
            << "IDW, p = " << p << ", cell " << c << ", widest " << wide;
      }
      IDWAnisotropicRow(s, w, row, work.data(), values.data(), vectors);
      for (std::size_t c = 0; c < kCells; ++c) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(values[c]),
                  std::bit_cast<std::uint64_t>(IDWAnisotropic(s, w, scratch, x[c], y[c])))
            << "IDWAnisotropic, p = " << p << ", cell " << c << ", widest " << wide;
      }
    }
    // At this point values holds the anisotropic row for p = 1. Agreement with the per-cell form
    // alone would also be met if both returned NaN, so the marker is checked by itself.
    EXPECT_EQ(values[35], kMissing);
  }
}

// ---------------------------------------------------------------------------
// Anisotropic weighting in the rotated frame

TEST(IDWAnisotropic, RatioOneGivesThePlainWeighting) {
  StationSet s = SetOf({{120, 40, 3.5}, {-35, 260, 11.25}, {410, 310, -2}, {75, 75, 8}, {300, -20, kMissing}});
  RotateStations(s, 0.0, 0.0, 0.3, 1.0);
  // At ratio 1 no rotated frame is kept and the slope of 0.3 has no effect. IDWAnisotropic then
  // works on the plain coordinates, which is why the cells below are passed without being rotated.
  ASSERT_TRUE(s.rotatedX.empty());
  for (double p : {2.0, 1.0, 1.7}) {
    const DistanceWeighting w = MakeDistanceWeighting(kN, p, 350.0, 1.0);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {75.0, 75.0}, {200.0, 150.0}, {-400.0, 10.0}}) {
      std::vector<double> scratch = ScratchFor(s);
      EXPECT_EQ(IDWAnisotropic(s, w, scratch, x, y), IDW(s, w, scratch, x, y)) << p << " at " << x << "," << y;
    }
  }
}

TEST(IDWAnisotropic, ShortensDistancesAlongTheLongAxis) {
  // Station A 100 east and B 100 north of the cell at the corner; p = 2.
  // Slope 0, ratio 0.5: d2(A) = (0.5*100)^2 = 2500, d2(B) = 10000, so A
  // weighs 4 times B: (4*10 + 20) / 5 = 12 (15 without anisotropy).
  // Slope 90 degrees: the long axis runs north, B weighs 4 times A:
  // (10 + 4*20) / 5 = 18.
  const struct {
    double slopeDegrees;
    double expected;
  } cases[] = {{0.0, 12.0}, {90.0, 18.0}};
  for (const auto& c : cases) {
    StationSet s = SetOf({{100, 0, 10}, {0, 100, 20}});
    const double slope = c.slopeDegrees * kDegreesToRadians;
    RotateStations(s, 0.0, 0.0, slope, 0.5);
    // The cell must be turned about the same corner and by the same slope as the stations, or the
    // distances mix two frames. At 90 degrees B moves to (100, 0) and the ratio halves its x
    // distance, so d2(B) = 2500 against d2(A) = 10000.
    const RotatedPoint cell = RotatePoint(0.0, 0.0, 0.0, 0.0, slope);
    std::vector<double> scratch = ScratchFor(s);
    EXPECT_NEAR(IDWAnisotropic(s, MakeDistanceWeighting(kN, 2.0, 1000.0, 0.5), scratch, cell.x, cell.y), c.expected,
                1e-9)
        << c.slopeDegrees;
  }
}

TEST(IDWAnisotropic, TheRadiusHoldsForTheShortenedDistance) {
  // A at 100 east lies 50 away in the scaled frame, within D = 60; B at 100
  // north stays beyond it.
  StationSet s = SetOf({{100, 0, 10}, {0, 100, 20}});
  // Slope 0 leaves the coordinates as they are, but the ratio below 1 still scales x distances. A
  // then has 50^2 = 2500, within 60^2 = 3600, and B has 10000, beyond it.
  RotateStations(s, 0.0, 0.0, 0.0, 0.5);
  std::vector<double> scratch = ScratchFor(s);
  EXPECT_DOUBLE_EQ(IDWAnisotropic(s, MakeDistanceWeighting(kN, 2.0, 60.0, 0.5), scratch, 0, 0), 10.0);
  EXPECT_EQ(scratch[2], 0.0);
}

// ---------------------------------------------------------------------------
// Nearest station

TEST(NearestStation, TakesTheNearestValidStationWithoutRadius) {
  // Station 3 is the closest to x = 3 but has no value, so station 1 wins with 9 against 49.
  // Station 4 answers for a cell some 141000 units away, as no radius applies.
  const StationSet s = SetOf({{0, 0, 1}, {10, 0, 2}, {4, 0, kMissing}, {1e6, 1e6, 3}});
  std::vector<double> scratch = ScratchFor(s);
  EXPECT_EQ(NearestStation(s, kN, scratch, 3, 0), 1.0);
  // Here the scratch receives squared distances and not weights. An invalid station's slot is left
  // as it was, whereas IDW writes 0 for a station it leaves out, so a caller must not read such a
  // slot as a distance.
  EXPECT_EQ(scratch[1], 9.0);
  EXPECT_EQ(scratch[2], 49.0);
  EXPECT_EQ(scratch[3], -1.0);  // invalid: untouched
  EXPECT_EQ(NearestStation(s, kN, scratch, 9e5, 9e5), 3.0);
}

// The later station replaces the best one on an equal distance, so the order of the stations
// decides ties. From (5, 0) all three have d2 = 25 and the third wins; from (4, 0) they have 16,
// 36 and 26, and the first wins.
TEST(NearestStation, TiesGoToTheLaterStation) {
  const StationSet s = SetOf({{0, 0, 1}, {10, 0, 2}, {5, 5, 3}});
  std::vector<double> scratch = ScratchFor(s);
  EXPECT_EQ(NearestStation(s, kN, scratch, 5, 0), 3.0);  // all three 5 away
  EXPECT_EQ(NearestStation(s, kN, scratch, 4, 0), 1.0);  // the later ones farther
  EXPECT_EQ(NearestStation(s, kN, scratch, 7, -1), 2.0);
}

TEST(NearestStation, NoValidStationGivesNoValue) {
  const StationSet s = SetOf({{0, 0, kMissing}, {10, 0, -1e9}});
  std::vector<double> scratch = ScratchFor(s);
  EXPECT_EQ(NearestStation(s, kN, scratch, 5, 0), kMissing);
  EXPECT_EQ(NearestStation(SetOf({}), kN, scratch, 5, 0), kMissing);
}

// ---------------------------------------------------------------------------
// Nearest station with lapse rate

TEST(NearestStationLapse, CorrectsByTheLapseRatesBelowAndAboveTheInversion) {
  // gamma = -0.01 below H = 1000 m, gamma_u = 0.02 above it, station value 10.
  const struct {
    const char* name;
    // The correction follows the height from station to cell in up to two parts, split at the
    // inversion: for 500 to 1300 m, 500 m at the lower rate and 300 m at the upper one, 10 - 5 + 6
    // = 11. If -9998 were taken as a real height, both ends would lie above it and the second case
    // would give 10 + 0.02*1000 = 30 instead of 0.
    double inversion, stationAltitude, cellElevation, expected;
  } cases[] = {
      {"no inversion: 10 - 0.01*1000", -9999.0, 500, 1500, 0.0},
      {"inversion -9998 counts as none", -9998.0, 500, 1500, 0.0},
      {"both below: 10 - 0.01*300", 1000.0, 500, 800, 7.0},
      {"station below, cell above: 10 - 0.01*500 + 0.02*300", 1000.0, 500, 1300, 11.0},
      {"station above, cell below: 10 + 0.02*(-500) - 0.01*(-200)", 1000.0, 1500, 800, 2.0},
      {"both above: 10 + 0.02*300", 1000.0, 1200, 1500, 16.0},
  };
  for (const auto& c : cases) {
    const StationSet s = SetOf({{0, 0, 10, c.stationAltitude}});
    const LapseSettings lapse{-0.01, c.inversion, 0.02, false};
    EXPECT_NEAR(NearestStationLapse(s, kN, 3, 4, c.cellElevation, lapse), c.expected, 1e-12) << c.name;
  }
}

// The tie rule is the reverse of NearestStation, which gives a tie to the later station. The two
// searches therefore cannot be swapped for one another without changing results. Zero lapse rates
// make the returned number the bare station value.
TEST(NearestStationLapse, TiesGoToTheEarlierStationAndInvalidStationsAreSkipped) {
  const LapseSettings none{0.0, -9999.0, -9999.0, false};
  const StationSet tie = SetOf({{0, 0, 1}, {10, 0, 2}});
  EXPECT_EQ(NearestStationLapse(tie, kN, 5, 0, 0, none), 1.0);
  const StationSet invalidFirst = SetOf({{4, 0, kMissing}, {0, 0, 1}, {10, 0, 2}});
  EXPECT_EQ(NearestStationLapse(invalidFirst, kN, 5, 0, 0, none), 1.0);
  EXPECT_EQ(NearestStationLapse(SetOf({{0, 0, kMissing}}), kN, 5, 0, 0, none), kMissing);
}

TEST(NearestStationLapse, PTypeKeepsZeroPrecipitationAtEveryElevation) {
  const StationSet dry = SetOf({{0, 0, 0.0, 500}});
  const StationSet wet = SetOf({{0, 0, 5.0, 500}});
  const LapseSettings pType{-0.01, 1000.0, 0.02, true};
  const LapseSettings plain{-0.01, 1000.0, 0.02, false};
  for (double z : {0.0, 500.0, 900.0, 2000.0}) {
    EXPECT_EQ(NearestStationLapse(dry, kN, 0, 0, z, pType), 0.0) << z;
  }
  // The climb of 300 m at -0.01 gives -3 for either station. Without the flag a dry station would
  // turn negative; with it only the value 0 is kept, and the wet station is corrected as usual, 5
  // - 3 = 2.
  EXPECT_NEAR(NearestStationLapse(dry, kN, 0, 0, 800, plain), -3.0, 1e-12);
  EXPECT_NEAR(NearestStationLapse(wet, kN, 0, 0, 800, pType), 2.0, 1e-12);
}

// ---------------------------------------------------------------------------
// Rotation

TEST(RotatePoint, RotatesAboutTheCornerByMinusTheSlope) {
  // Turning by minus the slope brings an axis that points along the slope onto the x axis, which
  // is the axis the anisotropy ratio shortens. With dx = dy = 10 and 45 degrees, the point lands
  // sqrt(200) east of the corner at the corner's own y. Offsets are taken from the corner and
  // added back, so the corner maps to itself.
  const double quarter = 90.0 * kDegreesToRadians;
  const double eighth = 45.0 * kDegreesToRadians;
  const struct {
    const char* name;
    double x, y, xll, yll, slope, expectedX, expectedY;
  } cases[] = {
      {"slope 0 keeps the point", 30, 40, 10, 20, 0.0, 30, 40},
      {"east turns south", 100, 0, 0, 0, quarter, 0, -100},
      {"north turns east (dx == 0)", 0, 100, 0, 0, quarter, 100, 0},
      {"south turns west (dx == 0)", 0, -100, 0, 0, quarter, -100, 0},
      {"the corner stays", 5, 7, 5, 7, quarter, 5, 7},
      {"north-east at 45 degrees turns east", 20, 30, 10, 20, eighth, 10 + std::sqrt(200.0), 20},
      {"minus 45 degrees", 110, 20, 10, 20, -eighth, 10 + 100 / std::sqrt(2.0), 20 + 100 / std::sqrt(2.0)},
  };
  for (const auto& c : cases) {
    const RotatedPoint p = RotatePoint(c.x, c.y, c.xll, c.yll, c.slope);
    EXPECT_NEAR(p.x, c.expectedX, 1e-9) << c.name;
    EXPECT_NEAR(p.y, c.expectedY, 1e-9) << c.name;
  }
}

// The exact comparisons hold because the angle used for dx == 0 and the slope are the same double.
// A quarter turn differing in a late digit would leave a small nonzero y.
TEST(RotatePoint, OnTheVerticalTheQuarterTurnIsTheSystemsConstant) {
  // theta = 1.570796326795 and slope the same: cos(0) = 1 and sin(0) = 0.
  const RotatedPoint p = RotatePoint(0, 100, 0, 0, kQuarterTurn);
  EXPECT_EQ(p.x, 100.0);
  EXPECT_EQ(p.y, 0.0);
}

TEST(RotateStations, FillsTheRotatedFrameBelowRatioOneAndClearsItAtOne) {
  StationSet s = SetOf({{100, 0, 1}, {0, 100, 2}});
  RotateStations(s, 0.0, 0.0, 90.0 * kDegreesToRadians, 0.5);
  // Two stations and the unused slot 0 make three elements.
  ASSERT_EQ(s.rotatedX.size(), 3u);
  ASSERT_EQ(s.rotatedY.size(), 3u);
  EXPECT_NEAR(s.rotatedX[1], 0.0, 1e-9);
  EXPECT_NEAR(s.rotatedY[1], -100.0, 1e-9);
  EXPECT_NEAR(s.rotatedX[2], 100.0, 1e-9);
  EXPECT_NEAR(s.rotatedY[2], 0.0, 1e-9);
  // Comparing addresses shows that FrameX hands out the stored array itself and not a copy, and
  // which of the two arrays it picks.
  EXPECT_EQ(&s.FrameX(), &s.rotatedX);

  // The second call has to remove what the first one stored, so that a set can be reused with
  // other settings and FrameX and FrameY go back to the plain coordinates.
  RotateStations(s, 0.0, 0.0, 0.3, 1.0);
  EXPECT_TRUE(s.rotatedX.empty());
  EXPECT_TRUE(s.rotatedY.empty());
  EXPECT_EQ(&s.FrameX(), &s.x);
  EXPECT_EQ(&s.FrameY(), &s.y);
}

// ---------------------------------------------------------------------------
// Anisotropy parameters

TEST(CheckAnisotropyParameters, AcceptsTheLimits) {
  test::TempDir dir;
  std::ostringstream console;
  DiagnosticLog log(dir.File("diag.xml"), 4, console);
  // The limits are tested with converted degrees, so the conversion has to hit the constant
  // exactly. If it came out one last digit higher, a bound at kQuarterTurn would turn away a slope
  // of exactly 90 degrees.
  EXPECT_EQ(90.0 * kDegreesToRadians, kQuarterTurn);
  for (double slope : {90.0 * kDegreesToRadians, -90.0 * kDegreesToRadians, 0.0}) {
    for (double ratio : {1.0, 1e-9, 0.5}) {
      EXPECT_EQ(test::ErrorCodeOf([&] { CheckAnisotropyParameters(&log, slope, ratio); }), 0) << slope << " " << ratio;
    }
  }
  EXPECT_EQ(console.str(), "");
}

// A bad value must stop with code 54 and print one message. NaN needs care: a check of the form
// "slope > limit" is false for it and would let it through, so the test has to be one that NaN
// fails. With both values out of range, only the slope message appears.
TEST(CheckAnisotropyParameters, RejectsSlopesAndRatiosOutOfRangeWithCode54) {
  const std::string slopeMessage = "anisotropy slope has to range from -90 to +90 degree \n\n";
  const std::string ratioMessage = "ratio of anisotropy has to range from +1 to >0 liegen\n";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double slope, ratio;
    // A reference is enough, as both message strings live until the end of the test.
    const std::string& message;
  } cases[] = {
      {90.0001 * kDegreesToRadians, 0.5, slopeMessage},
      {-90.0001 * kDegreesToRadians, 0.5, slopeMessage},
      {nan, 0.5, slopeMessage},
      {91.0 * kDegreesToRadians, 0.0, slopeMessage},  // the slope is checked first
      {0.0, 0.0, ratioMessage},
      {0.0, -0.5, ratioMessage},
      {0.0, 1.0001, ratioMessage},
      {0.0, nan, ratioMessage},
  };
  for (const auto& c : cases) {
    // Each case gets its own log and console, so the text compared below comes from that case
    // alone.
    test::TempDir dir;
    std::ostringstream console;
    DiagnosticLog log(dir.File("diag.xml"), 4, console);
    EXPECT_EQ(test::ErrorCodeOf([&] { CheckAnisotropyParameters(&log, c.slope, c.ratio); }), 54)
        << c.slope << " " << c.ratio;
    EXPECT_EQ(console.str(), c.message) << c.slope << " " << c.ratio;
  }
}

// ---------------------------------------------------------------------------
// Scenario changes

// A table of one row per entry with the given monthly changes.
ScenarioTable TableOf(const std::vector<std::array<double, 12>>& months) {
  ScenarioTable table(months.size() + 1, ScenarioRow{});
  for (std::size_t j = 1; j <= months.size(); ++j) {
    // Row 0 is padding like slot 0 of the stations. Within a row, month m sits in column m + 2, so
    // January is in 3 and December in 14; columns 1 and 2 hold the coordinates and 15 the value
    // for the day.
    for (int m = 1; m <= 12; ++m) table[j][m + 2] = months[j - 1][m - 1];
  }
  return table;
}

// Up to day 15 the value runs from the previous month to the current one, divided by the previous
// month's length; the current month weighs (day + length - 16) / length, so 1 March gives 13/28.
// From day 16 it runs to the next month, divided by the current month's length, with weight (day -
// 15) / length, so 20 March gives 5/31. January and December wrap around the year, and a leap year
// matters on 1 March through February's 29 days.
TEST(SetScenarioDayValues, InterpolatesBetweenTheMiddlesOfTheMonths) {
  //                 Jan  Feb  Mar  Apr ...                          Dec
  const std::array<double, 12> changes = {62, 28, 56, 62, 0, 0, 0, 0, 0, 0, 0, 31};
  const struct {
    const char* name;
    int day, month;
    const calendar::MonthLengths& lengths;
    double expected;
  } cases[] = {
      {"1 March, 28-day February: 56*13/28 + 28*15/28", 1, 3, calendar::kCommonYearMonthLengths, 41.0},
      {"1 March, 29-day February: 56*14/29 + 28*15/29", 1, 3, calendar::kLeapYearMonthLengths, 1204.0 / 29.0},
      {"15 March: 56*27/28 + 28*1/28", 15, 3, calendar::kCommonYearMonthLengths, 55.0},
      {"16 March: 62*1/31 + 56*30/31", 16, 3, calendar::kCommonYearMonthLengths, (62.0 + 56.0 * 30) / 31},
      {"20 March: 62*5/31 + 56*26/31", 20, 3, calendar::kCommonYearMonthLengths, (62.0 * 5 + 56.0 * 26) / 31},
      {"1 January after December: 62*16/31 + 31*15/31", 1, 1, calendar::kCommonYearMonthLengths, 47.0},
      {"20 December before January: 62*5/31 + 31*26/31", 20, 12, calendar::kCommonYearMonthLengths, 36.0},
  };
  for (const auto& c : cases) {
    // The second row with doubled changes shows that each row is interpolated from its own months.
    std::array<double, 12> doubled = changes;
    for (double& v : doubled) v *= 2;
    ScenarioTable table = TableOf({changes, doubled});
    SetScenarioDayValues(table, c.day, c.month, c.lengths);
    EXPECT_NEAR(table[1][15], c.expected, 1e-12) << c.name;
    EXPECT_NEAR(table[2][15], 2 * c.expected, 1e-12) << c.name;
  }
}

// This table lacks even the padding row 0, so a row count taken as size minus one must not wrap
// around.
TEST(SetScenarioDayValues, AnEmptyTableStaysEmpty) {
  ScenarioTable table;
  SetScenarioDayValues(table, 1, 3, calendar::kCommonYearMonthLengths);
  EXPECT_TRUE(table.empty());
}

TEST(ScenarioTableValue, TakesTheDayValueOfTheNearestRow) {
  ScenarioTable table(3, ScenarioRow{});
  table[1][1] = 0;
  table[1][2] = 0;
  table[1][15] = 1.5;
  table[2][1] = 10;
  table[2][2] = 0;
  table[2][15] = 2.5;
  // From (1, 3) the squared distances are 10 and 90, so row 1 answers. From (5, 7) both are 74 and
  // the later row is taken, the same tie rule as in NearestStation.
  EXPECT_EQ(ScenarioTableValue(table, 1, 3), 1.5);
  EXPECT_EQ(ScenarioTableValue(table, 8, -3), 2.5);
  EXPECT_EQ(ScenarioTableValue(table, 5, 7), 2.5);  // tie: the later row
}

// A table holding only the padding row counts as having no rows. The search starts from a squared
// distance of 1e15, so a row farther than about 3.16e7 units is not found and the change is 0,
// even if it is the only row.
TEST(ScenarioTableValue, ZeroWithoutRowsOrFarFromEveryRow) {
  EXPECT_EQ(ScenarioTableValue(ScenarioTable{}, 0, 0), 0.0);
  EXPECT_EQ(ScenarioTableValue(ScenarioTable(1, ScenarioRow{}), 0, 0), 0.0);
  ScenarioTable one(2, ScenarioRow{});
  one[1][15] = 1.25;
  EXPECT_EQ(ScenarioTableValue(one, 1e7, 0), 1.25);   // d2 = 1e14
  EXPECT_EQ(ScenarioTableValue(one, 3e7, 4e7), 0.0);  // d2 = 2.5e15 > 1e15
}

}  // namespace
}  // namespace tavrin
