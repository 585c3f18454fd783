#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "surface_routing_fixture.h"

// Surface routing against the kinematic wave: a plane and the tilted-V
// catchment, with a soil double that gives every call's rain and the water
// left on the surface back as direct runoff; and the water balance of
// every call.

namespace tavrin::test {
namespace {

constexpr double kRain = 3e-6;  // [m/s], 10.8 mm/h
constexpr double kN = 0.015;    // Manning's n; k_St = 1/n

class SurfaceRoutingFlow : public SurfaceRoutingFixture {
 protected:
  // The rain of one call of 60 s on the cell and what the surface holds.
  void RainCall(bool raining) {
    const double rain = raining ? kRain * 60.0 * 1000.0 : 0.0;  // [mm]
    Call([&](int i, int j) { return Storage(i, j) + rain; });
  }
  // The water delivered to the river cells in the last call [m^3/s].
  double Outflow(double cellsize) const {
    double mm = 0.0;
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) mm += (*direct_)[i][j];
    return mm / 1000.0 * cellsize * cellsize / 60.0;
  }
};

// Woolhiser and Liggett (1967): on a plane of length L under rain i the
// outflow per metre rises as alpha (i t)^(5/3) until tc = (L / (alpha
// i^(2/3)))^(3/5), then stays at i L; alpha = sqrt(S) / n.
TEST_F(SurfaceRoutingFlow, KinematicWaveOnAPlane) {
  constexpr int kCells = 40;
  constexpr double kCs = 20.0;
  constexpr double kSlope = 0.05;
  SetUpGrid(
      1, kCells + 1, kCs, [](int, int) { return 1.0; }, [&](int, int j) { return kSlope * kCs * (kCells + 1 - j); },
      [&](int, int j) { return j == kCells + 1; }, 1.0 / kN);
  SurfaceRoutingCase c;
  c.method = 2;
  c.maximum = 30.0;
  c.minimum = 1.0;
  Build(c);
  const double alpha = std::sqrt(kSlope) / kN;
  EXPECT_NEAR(alpha, 14.907, 1e-3);
  const double L = kCells * kCs;
  const double tc = std::pow(L / (alpha * std::pow(kRain, 2.0 / 3.0)), 0.6);
  EXPECT_NEAR(tc, 1766.0, 1.0);
  const double onRiver = kRain * kCs;  // rain on the river cell per metre [m^2/s]
  for (int call = 1; call <= 50; ++call) {
    RainCall(true);
    const double t = 60.0 * call;
    const double q = Outflow(kCs) / kCs - onRiver;
    if (t <= 0.85 * tc) {
      EXPECT_NEAR(q, alpha * std::pow(kRain * t, 5.0 / 3.0), 0.03 * alpha * std::pow(kRain * t, 5.0 / 3.0)) << t;
    }
    if (t >= 2400.0) {
      EXPECT_NEAR(q, kRain * L, 0.005 * kRain * L) << t;
    }
  }
}

// Di Giammarco, Todini and Lamberti (1996): two planes of 800 x 1000 m
// falling 0.05 toward a channel of 20 m and 0.02 along it, rain for 90 min.
// Every plane cell drains straight across, so each row of cells carries the
// same water: a strip of 5 of the 50 rows delivers a tenth of the catchment's.
TEST_F(SurfaceRoutingFlow, TiltedVCatchment) {
  constexpr double kCs = 20.0;
  constexpr int kRowsOfTheCatchment = 50;  // 1000 m along the channel
  constexpr int kRows = 5;
  constexpr double kShare = static_cast<double>(kRows) / kRowsOfTheCatchment;
  constexpr int kColumns = 81;
  constexpr int kChannel = 41;
  SetUpGrid(
      kRows, kColumns, kCs, [](int, int) { return 1.0; },
      [&](int i, int j) { return 0.05 * kCs * std::abs(j - kChannel) + 0.02 * kCs * (kRows - i) + 10.0; },
      [&](int, int j) { return j == kChannel; }, 1.0 / kN);
  SurfaceRoutingCase c;
  c.method = 2;
  Build(c);
  const double alpha = std::sqrt(0.05) / kN;
  for (int call = 1; call <= 90; ++call) {
    RainCall(call <= 90);
    if (call == 20) {
      const double expected = 2000.0 * alpha * std::pow(kRain * 1200.0, 5.0 / 3.0) + kRain * 20000.0;
      EXPECT_NEAR(expected, 2.581, 0.001);
      EXPECT_NEAR(Outflow(kCs) / kShare, expected, 0.01 * expected);
    }
  }
  EXPECT_NEAR(Outflow(kCs) / kShare, 4.860, 0.005 * 4.860);
}

// Bounds that do not resolve the flow: one sub time step of 600 s moves
// the water of a call by one cell only.
TEST_F(SurfaceRoutingFlow, ABoundOfTheWholeCallDeliversAFractionOfTheWave) {
  constexpr int kCells = 40;
  constexpr double kCs = 20.0;
  SetUpGrid(
      1, kCells + 1, kCs, [](int, int) { return 1.0; }, [&](int, int j) { return 0.05 * kCs * (kCells + 1 - j); },
      [&](int, int j) { return j == kCells + 1; }, 1.0 / kN);
  SurfaceRoutingCase c;
  c.stepMinutes = 10;
  c.maximum = 600.0;
  c.minimum = 600.0;
  Build(c);
  const double rain = kRain * 600.0 * 1000.0;
  Call([&](int i, int j) { return Storage(i, j) + rain; });
  const double q = Outflow(kCs) * 60.0 / 600.0 / kCs - kRain * kCs;
  const double kinematic = std::sqrt(0.05) / kN * std::pow(kRain * 600.0, 5.0 / 3.0);
  EXPECT_LT(q, 0.25 * kinematic);
  EXPECT_EQ(model_->LastCallBalance().subTimeSteps, 1);
}

// Every call keeps its water: what it found and kept equals what stays on
// the surface and what reached the rivers, whatever the method and the sub
// time steps (recomputing every step or reusing discharges), with the water
// of a call kept for the next one (silting-up on) or not.
struct BalanceCase {
  int method;
  double maximum;
  int subSteps;
  bool keepBetweenCalls;
};

class SurfaceRoutingBalance : public SurfaceRoutingFixture, public ::testing::WithParamInterface<BalanceCase> {};

TEST_P(SurfaceRoutingBalance, EveryCallClosesItsWaterBalance) {
  const BalanceCase k = GetParam();
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-0.3, 0.3);
  SetUpGrid(
      12, 14, 10.0, [](int i, int j) { return (i == 1 && j == 1) ? kNodata : 1.0; },
      [&](int i, int j) { return 0.1 * j + 0.05 * i + noise(random); }, [](int i, int) { return i == 12; }, 20.0);
  if (k.keepBetweenCalls) Grid("DirectRunoffSiltingUp", 0.0);
  SurfaceRoutingCase c;
  c.method = k.method;
  c.stepMinutes = 20;
  c.subSteps = k.subSteps;
  c.maximum = k.maximum;
  c.minimum = 5.0;
  Build(c);
  for (int call = 0; call < 4; ++call) {
    Call([&](int i, int j) { return call == 0 ? 5.0 + 0.5 * (i + j) : 0.3 * ((i * j) % 3); });
    const surfaceroutingclass::CallBalance& b = model_->LastCallBalance();
    EXPECT_NEAR(b.carried + b.input, b.stored + b.delivered, 1e-10 * (b.carried + b.input)) << call;
    EXPECT_GT(b.delivered, 0.0);
    if (!k.keepBetweenCalls) {
      EXPECT_EQ(b.carried, 0.0);
    } else if (call > 0) {
      EXPECT_GT(b.carried, 0.0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MethodsAndSubTimeSteps, SurfaceRoutingBalance,
                         ::testing::Values(BalanceCase{1, 60, 1, false}, BalanceCase{2, 60, 1, false},
                                           BalanceCase{3, 60, 1, false}, BalanceCase{4, 60, 1, false},
                                           BalanceCase{5, 60, 1, false}, BalanceCase{1, 600, 1, false},
                                           BalanceCase{3, 600, 2, true}, BalanceCase{1, 300, 2, false},
                                           BalanceCase{2, 30, 2, true}));

// A cell never sends more than it holds, even on stale discharges: 10 mm on
// one 10 m cell falling 0.1 to a river cell, 29 sub time steps of which the
// first three reuse the first discharge, deliver exactly the 10 mm.
TEST_F(SurfaceRoutingFlow, AnOverdrawnCellSendsWhatItHolds) {
  SetUpGrid(
      1, 2, 10.0, [](int, int) { return 1.0; }, [](int, int j) { return j == 1 ? 1.0 : 0.0; },
      [](int, int j) { return j == 2; }, 65.3);
  SurfaceRoutingCase c;
  c.method = 2;
  c.stepMinutes = 10;
  c.maximum = 60.0;
  c.minimum = 1.0;
  c.velocityTolerance = 1e-6;
  Build(c);
  Call([](int, int j) { return j == 1 ? 10.0 : 0.0; });
  const surfaceroutingclass::CallBalance& b = model_->LastCallBalance();
  EXPECT_EQ(b.subTimeSteps, 29);
  EXPECT_NEAR((*direct_)[1][2], 10.0, 1e-9);
  EXPECT_NEAR(Storage(1, 1), 0.0, 1e-9);
}

}  // namespace
}  // namespace tavrin::test
