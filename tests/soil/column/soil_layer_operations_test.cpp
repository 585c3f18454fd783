#include "soil/column/soil_layer_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "soil_column_fixture.h"
#include "support/retention_probe_contents.h"
#include "tables/soil_hydraulics.h"

namespace tavrin::soil_column {
namespace {

using testing::Column;
using testing::LayerArrays;
using testing::VanGenuchtenSoil;

TEST(LayerDarcyFlux, FollowsDarcysLawBetweenMidpoints) {
  // K 1e-5 m/s, head difference 1 m over (0.2 + 0.2) / 2 m: 5e-5 m/s downward.
  EXPECT_DOUBLE_EQ(LayerDarcyFlux(1e-5, 1.0, 0.0, 0.2, 0.2), -5e-5);
  EXPECT_DOUBLE_EQ(LayerDarcyFlux(1e-5, 0.0, 1.0, 0.2, 0.2), 5e-5);
}

// A soil whose tables fall linearly in theta from 0.40 to 0.11, with the
// relative conductivity 1e-9 at point 20 and 0 at point 30.
SoilTableEntry StepSoil(int n) {
  SoilTableEntry soil = testing::UniformSoil(n, 0.2, 0.40, 0.10, 1e-5);
  std::array<double, 31> theta{};
  std::array<double, 31> kRel{};
  for (int i = 1; i <= 30; ++i) {
    theta[static_cast<std::size_t>(i)] = 0.40 - 0.01 * (i - 1);
    kRel[static_cast<std::size_t>(i)] = std::pow(10.0, -(i - 1) * 9.0 / 19.0);
  }
  kRel[30] = 0.0;
  for (int layer = 0; layer <= n; ++layer) soil.BuildRetentionTablesFromValues(layer, theta, kRel);
  return soil;
}

TEST(ComputeLayerFluxes, InterfaceConductivityFromBothContentsInTheUpperLayersTable) {
  const double dt = 1.0;  // short enough that no flux overshoots
  const double kr30 = StepSoil(4).GetKRel(1, 0.30, 1.0);
  const struct {
    const char* name;
    double theta1, theta2;
    int groundwaterLayer;
    double expectedK;
    double liquid2 = 1.0;  // liquid fraction of layer 2
  } cases[] = {
      // Relative conductivities 1e-9 and 1 with maxratio 1000: 0.001 and 1; above a wetter table layer the
      // harmonic mean, which keeps a dry layer from drawing the table layer's water up at its conductivity.
      {"ratio limited, harmonic", 0.21, 0.40, 2, 2.0 * 0.001 * 1.0 / 1.001 * 1e-5},
      // Above a table layer drier than itself the larger one, as well above the table: the harmonic mean
      // would let the table layer's dryness close it to the water above.
      {"drier table layer, maximum", 0.40, 0.21, 2, 1e-5},
      // A wetter table layer whose water is frozen (relative conductivity 1e-9 at its liquid share 0.21,
      // limited to kr(0.30) / 1000): the harmonic mean.
      {"frozen table layer, harmonic", 0.30, 0.40, 2, 2.0 * kr30 * (kr30 / 1000.0) / (kr30 * 1.001) * 1e-5, 0.21},
      // Well above the table the larger of the two.
      {"ratio limited, maximum", 0.40, 0.21, 4, 1e-5},
      // Both at zero relative conductivity: no flow.
      {"both zero", 0.11, 0.11, 2, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Column column(StepSoil(4));
    column.theta[1] = c.theta1;
    column.theta[2] = c.theta2;
    column.theta[3] = column.theta[4] = 0.40;
    for (int k = 1; k <= 4; ++k) column.h[k] = column.Mid(k) - column.soil.GetSuction(k, column.theta[k]);
    LayerArrays a(column);
    const std::vector<double> liquid = {1.0, 1.0, c.liquid2, 1.0, 1.0};
    a.c.f = liquid.data();
    LayerFluxCell cell;
    cell.groundwaterLayer = c.groundwaterLayer;
    double q0 = 0.0;
    LayerFluxTotals totals;
    ComputeLayerFluxes(a.c, cell, q0, dt, totals);
    EXPECT_NEAR(column.q[1], LayerDarcyFlux(c.expectedK, column.h[1], column.h[2], 0.2, 0.2), 1e-18);
  }
}

TEST(ComputeLayerFluxes, TableInLayerOneLimitsHeadsAndFluxesToTheActiveRange) {
  Column column(VanGenuchtenSoil(6, 0.2, 0.45, 0.05, 1e-5, 2.0, 1.5));
  for (int k = 1; k <= 6; ++k) column.theta[k] = 0.3;
  const double sentinel = 12345.0;
  for (int k = 0; k <= 6; ++k) column.h[k] = column.q[k] = sentinel;
  LayerArrays a(column);
  ComputeHydraulicHeads(a.c, 0, 1, 1, column.z[0] - 0.1);
  for (int k = 1; k <= 3; ++k) EXPECT_NE(column.h[k], sentinel) << k;
  for (int k = 4; k <= 6; ++k) EXPECT_EQ(column.h[k], sentinel) << k;
  LayerFluxCell cell;
  cell.groundwaterLayer = 1;
  double q0 = 0.0;
  LayerFluxTotals totals;
  for (int k = 4; k <= 6; ++k) column.h[k] = column.h[3];
  ComputeLayerFluxes(a.c, cell, q0, 60.0, totals);
  EXPECT_NE(column.q[1], sentinel);
  EXPECT_NE(column.q[2], sentinel);
  for (int k = 3; k <= 6; ++k) EXPECT_EQ(column.q[k], sentinel) << k;
}

TEST(ComputeHydraulicHeads, IntervalsKeptFromCallToCallChangeNoBit) {
  // Random columns, liquid fractions and tables, the heads of iteration 0
  // and of a later one computed with the layers' lookup intervals kept from
  // case to case (as a column's scratch keeps them from cell to cell) and
  // without: heads, start suctions and the mean suction agree bit for bit.
  constexpr int kLayers = 6;
  const SoilTableEntry soil = VanGenuchtenSoil(kLayers, 0.1, 0.55, 0.05, 1e-3, 0.93, 1.98);
  std::mt19937_64 random(56);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<int> intervals(kLayers + 1, 0);
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (int trial = 0; trial < 2000; ++trial) {
    Column kept(soil);
    for (int k = 1; k <= kLayers; ++k) kept.theta[k] = 0.05 + 0.5 * (unit(random) < 0.1 ? 1.0 : unit(random));
    Column fresh(soil);
    fresh.theta = kept.theta;
    LayerArrays a(kept);
    LayerArrays b(fresh);
    std::vector<double> liquid(kLayers + 1, 1.0);
    for (int k = 1; k <= kLayers; ++k) liquid[static_cast<std::size_t>(k)] = unit(random) < 0.2 ? unit(random) : 1.0;
    a.c.f = b.c.f = liquid.data();
    a.c.headIntervals = intervals.data();
    const int table = 1 + static_cast<int>(unit(random) * kLayers);
    const double groundwaterTable = kept.z[table] + 0.05;
    for (const int iteration : {0, 3}) {
      for (int k = 1; k <= kLayers; ++k) a.m[k] = b.m[k] = std::clamp(kept.theta[k] + 0.01 * (unit(random) - 0.5), 0.0, 0.6);
      const double meanA = ComputeHydraulicHeads(a.c, iteration, 1, table, groundwaterTable);
      const double meanB = ComputeHydraulicHeads(b.c, iteration, 1, table, groundwaterTable);
      ASSERT_EQ(bits(meanA), bits(meanB)) << trial;
      for (int k = 1; k <= kLayers; ++k) {
        ASSERT_EQ(bits(kept.h[k]), bits(fresh.h[k])) << trial << " " << k;
        ASSERT_EQ(bits(a.psi[k]), bits(b.psi[k])) << trial << " " << k;
      }
    }
  }
}

// Six layers in three horizons (a loam, a clay with other tables, the loam
// again), so that some neighbours share their tables and some do not.
SoilTableEntry ThreeHorizonSoil(double ksat) {
  constexpr int kLayers = 6;
  SoilTableEntry soil = VanGenuchtenSoil(kLayers, 0.1, 0.43, 0.078, ksat, 3.6, 1.56);
  for (const int layer : {3, 4}) {
    soil.theta_sat[layer] = 0.38;
    soil.theta_res[layer] = 0.068;
    soil.alpha[layer] = 0.8;
    soil.Par_n[layer] = 1.09;
    soil.Par_m[layer] = 1.0 - 1.0 / 1.09;
    soil.BuildRetentionTables(layer);
  }
  return soil;
}

// ThreeHorizonSoil with a saturated conductivity that halves from layer to
// layer, so that every interface drains laterally above the table.
SoilTableEntry ThreeHorizonSoilFallingKsat() {
  SoilTableEntry soil = ThreeHorizonSoil(2.9e-5);
  for (int k = 1; k <= soil.LayerCount; ++k) soil.ksat[static_cast<std::size_t>(k)] = 2.9e-5 / (1 << (k - 1));
  return soil;
}

// Contents of layers 1..layers anywhere between theta_r and theta_s, a
// fifth of them saturated, at heads in equilibrium with them.
void DrawContents(Column& column, int layers, std::mt19937_64& random, std::uniform_real_distribution<double>& unit) {
  const SoilTableEntry& soil = column.soil;
  for (int k = 1; k <= layers; ++k) {
    const double share = unit(random) < 0.2 ? 1.0 : unit(random);
    column.theta[k] = soil.theta_res[k] + (soil.theta_sat[k] - soil.theta_res[k]) * share;
    column.h[k] = column.Mid(k) - soil.GetSuction(k, column.theta[k]);
  }
}

// The conductivity lookup from a remembered interval gives GetKRel's value
// bit for bit whatever the interval (right, wrong, none, out of range or
// left by the case before), at and next to the table values, at the ends,
// below a smaller thetaMax and for a content that is no number; after a
// search it remembers the interval the search found.
TEST(SoilRetentionLookups, KRelNearAnIntervalIsTheKRel) {
  auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  // Van Genuchten tables of two horizons, a table that falls linearly with a
  // relative conductivity of 0 at its end, and a Gardner soil.
  const SoilTableEntry soils[] = {ThreeHorizonSoilFallingKsat(), StepSoil(3),
                                  testing::GardnerSoil(2, 0.1, 0.45, 0.05, 1e-5, 1.5)};
  std::mt19937_64 random(5501);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const SoilTableEntry& soil : soils) {
    for (int layer = 1; layer <= soil.LayerCount; ++layer) {
      SCOPED_TRACE(layer);
      const std::vector<double>& table = soil.ThetaTable[layer];
      for (const double theta : tavrin::test::ContentsAtAndAroundTable(table)) {
        for (const double thetaMax : {1.0, theta, 0.6 * theta, unit(random)}) {
          const double expected = soil.GetKRel(layer, theta, thetaMax);
          for (int hint = -1; hint <= 31; ++hint) {
            int interval = hint;
            ASSERT_EQ(bits(soil.GetKRelNear(layer, theta, thetaMax, interval)), bits(expected))
                << theta << " " << thetaMax << " " << hint;
          }
        }
        if (theta >= table[30] && theta < table[1]) {
          int interval = 0;
          soil.GetKRelNear(layer, theta, 1.0, interval);
          int j = 29;
          while (j > 1 && !(table[j] > theta)) --j;
          EXPECT_EQ(interval, j) << theta;
        }
      }
      // Contents that wander as an iteration's do, one interval kept throughout.
      int kept = 0;
      double theta = soil.theta_res[layer] + 0.5 * (soil.theta_sat[layer] - soil.theta_res[layer]);
      for (int step = 0; step < 20000; ++step) {
        theta = unit(random) < 0.01 ? unit(random) * 0.5 : theta + 0.004 * (unit(random) - 0.5);
        const double thetaMax = unit(random) < 0.2 ? unit(random) * 0.5 : 1.0;
        ASSERT_EQ(bits(soil.GetKRelNear(layer, theta, thetaMax, kept)), bits(soil.GetKRel(layer, theta, thetaMax)))
            << step << " " << theta << " " << thetaMax;
      }
    }
  }
}

TEST(ComputeLayerFluxes, ConductivityIntervalsKeptFromCallToCallChangeNoBit) {
  // Random columns of three horizons with a clay layer or none, a drain,
  // interflow, liquid fractions and tables at any layer: the fluxes, the
  // lateral outflows and the drainage computed with the interfaces'
  // conductivity intervals kept from case to case (as a column's scratch
  // keeps them from cell to cell) and without agree bit for bit.
  constexpr int kLayers = 6;
  const SoilTableEntry soil = ThreeHorizonSoilFallingKsat();
  ASSERT_FALSE(soil.SameKRelAsAbove(3));
  ASSERT_TRUE(soil.SameKRelAsAbove(4));
  std::mt19937_64 random(5502);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<int> intervals(3 * (kLayers + 1), 0);
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  int lateral = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    Column kept(soil);
    DrawContents(kept, kLayers, random, unit);
    Column fresh(soil);
    fresh.theta = kept.theta;
    fresh.h = kept.h;
    LayerArrays a(kept);
    LayerArrays b(fresh);
    for (int k = 1; k <= kLayers; ++k) {
      a.m[k] = b.m[k] = std::clamp(kept.theta[k] + 0.02 * (unit(random) - 0.5), 0.0, 0.5);
    }
    std::vector<double> liquid(kLayers + 1, 1.0);
    for (int k = 1; k <= kLayers; ++k) liquid[static_cast<std::size_t>(k)] = unit(random) < 0.2 ? unit(random) : 1.0;
    a.c.f = b.c.f = liquid.data();
    a.c.kRelIntervals = intervals.data();
    LayerFluxCell cell;
    cell.groundwaterLayer = 1 + static_cast<int>(unit(random) * kLayers);
    cell.clayLayer = unit(random) < 0.3 ? 1 + static_cast<int>(unit(random) * kLayers) : 0;
    cell.clayKsat = 1e-8;
    cell.drainageLevel = 1 + static_cast<int>(unit(random) * kLayers);
    cell.drainageDistance = 10.0;
    cell.cellSize = 100.0;
    cell.flowDensity = 0.01;
    cell.tanBeta = 0.2;
    const double dt = unit(random) < 0.5 ? 60.0 : 3600.0;
    double q0A = 1e-6 * unit(random);
    double q0B = q0A;
    LayerFluxTotals totalsA;
    LayerFluxTotals totalsB;
    ComputeLayerFluxes(a.c, cell, q0A, dt, totalsA);
    ComputeLayerFluxes(b.c, cell, q0B, dt, totalsB);
    ASSERT_EQ(bits(totalsA.drainage), bits(totalsB.drainage)) << trial;
    for (int k = 0; k <= kLayers; ++k) {
      ASSERT_EQ(bits(kept.q[k]), bits(fresh.q[k])) << trial << " " << k;
      ASSERT_EQ(bits(a.L[k]), bits(b.L[k])) << trial << " " << k;
      if (a.L[k] > 0.0) ++lateral;
    }
  }
  EXPECT_GT(lateral, 300);  // the lateral outflow's lookup is compared often enough
}

TEST(ComputeLayerFluxes, FrozenFirstLayerLimitsTheSurfaceInputToTheReducedConductivity) {
  Column column(VanGenuchtenSoil(4, 0.2, 0.45, 0.05, 1e-5, 2.0, 1.5));
  for (int k = 1; k <= 4; ++k) {
    column.theta[k] = 0.3;
    column.h[k] = column.Mid(k) - column.soil.GetSuction(k, 0.3);
  }
  LayerArrays a(column);
  LayerFluxCell cell;
  cell.groundwaterLayer = 4;
  cell.permafrost = true;
  cell.thawDepth = 0.1;
  cell.reducedKsat = 1e-9;
  double q0 = 1e-6;
  LayerFluxTotals totals;
  ComputeLayerFluxes(a.c, cell, q0, 60.0, totals);
  EXPECT_DOUBLE_EQ(column.q[0], -1e-9);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(a.work[static_cast<std::size_t>(k)], 1e-9);
}

TEST(LimitFluxOvershoot, BisectsAFluxThatWouldReverseTheHeadDifference) {
  Column column(VanGenuchtenSoil(3, 0.1, 0.45, 0.05, 1e-5, 2.0, 1.5));
  column.theta[1] = 0.40;
  column.theta[2] = 0.15;
  column.theta[3] = 0.15;
  for (int k = 1; k <= 3; ++k) column.h[k] = column.Mid(k) - column.soil.GetSuction(k, column.theta[k]);
  LayerArrays a(column);
  const double dt = 3600.0;
  const double drained = -2e-5;  // would move 0.72 of content from layer 1 into layer 2 within the step
  const double q = LimitFluxOvershoot(a.c, 1, 0.0, drained, 0.0, dt);
  EXPECT_LT(q, 0.0);
  EXPECT_GT(q, drained);
  const double theta1 = q * dt / 0.1 + 0.40;
  const double theta2 = -q * dt / 0.1 + 0.15;
  const double h1 = column.Mid(1) - column.soil.GetSuction(1, theta1);
  const double h2 = column.Mid(2) - column.soil.GetSuction(1, theta2);
  EXPECT_LE(h2, h1 + 0.001);
  EXPECT_GE(h2, h1 - 0.001);  // no reversal, and stopped where the heads meet
}

TEST(LimitFluxOvershoot, KeepsAFluxThatDoesNotReverseTheHeads) {
  Column column(VanGenuchtenSoil(3, 0.1, 0.45, 0.05, 1e-5, 2.0, 1.5));
  column.theta[1] = 0.40;
  column.theta[2] = column.theta[3] = 0.15;
  for (int k = 1; k <= 3; ++k) column.h[k] = column.Mid(k) - column.soil.GetSuction(k, column.theta[k]);
  LayerArrays a(column);
  EXPECT_DOUBLE_EQ(LimitFluxOvershoot(a.c, 1, 0.0, -1e-8, 0.0, 3600.0), -1e-8);
}

// The limiter trial by trial, as the algorithm states it; `reversedThroughout`
// tells whether every one of the 51 trials still reversed the heads.
double LimitTrialByTrial(LayerColumn& c, int j, double qAbove, double qj, double qBelow, double dt,
                         bool& reversedThroughout, int* leadingReversed = nullptr) {
  const SoilTableEntry& soil = *c.soil;
  const double dzj = c.z[j - 1] - c.z[j];
  const double dzb = c.z[j] - c.z[j + 1];
  auto theta1 = [&] { return (qj - c.L[j] - qAbove) * dt / dzj + c.theta_o[j]; };
  auto theta2 = [&] { return (qBelow - c.L[j + 1] - qj) * dt / dzb + c.theta_o[j + 1]; };
  reversedThroughout = false;
  if (theta1() > c.theta_s[j] && qj > 0.0) {
    const double r = std::fabs((c.theta_s[j] - c.theta_o[j]) * dzj / dt) / qj;
    qj = r < 1.0 ? r * qj : 0.0;
  }
  const double mid1 = (c.z[j - 1] + c.z[j]) / 2.0;
  const double mid2 = (c.z[j] + c.z[j + 1]) / 2.0;
  auto overshoot = [&](double& h1, double& h2) {
    h1 = mid1 - soil.GetSuction(j, theta1());
    h2 = mid2 - soil.GetSuction(j, theta2());
    return (c.h[j] > c.h[j + 1] && h2 > h1 + 0.001) || (c.h[j] < c.h[j + 1] && h2 < h1 - 0.001);
  };
  double h1 = 0.0;
  double h2 = 0.0;
  if (!overshoot(h1, h2)) return qj;
  const double q0 = qj;
  const double l0 = c.L[j];
  double sign = -1.0;
  double step = 0.5;
  bool flag = true;
  int reversed = 0;
  if (leadingReversed != nullptr) *leadingReversed = 0;
  for (int trial = 1; trial <= 51; ++trial) {
    qj += q0 * sign * step;
    c.L[j] += l0 * sign * step;
    if (overshoot(h1, h2)) {
      if (leadingReversed != nullptr && *leadingReversed == trial - 1) *leadingReversed = trial;
      ++reversed;
      if (!flag) {
        sign = -sign;
        flag = true;
      }
    } else {
      if (std::fabs(h2 - h1) <= 0.001) return qj;
      if (flag) {
        sign = -sign;
        flag = false;
      }
    }
    step /= 2.0;
  }
  reversedThroughout = reversed == 51;
  return qj;
}

TEST(LimitFluxOvershoot, GivesTheTrialByTrialResultBitForBit) {
  // Random states of two loam layers and a clay table (steep suctions),
  // wet to dry, with fluxes of either sign from 1e-10 to 1e-3 m/s and
  // lateral outflow; the limited flux and lateral outflow must equal the
  // trial-by-trial bisection exactly, also where every trial reverses.
  // A thin, highly conductive top soil (0.1 m, 1e-3 m/s) with the short
  // inner steps it makes joins them, where a bisection runs most of its
  // trials inside one interval of the retention table.
  const SoilTableEntry soils[] = {VanGenuchtenSoil(3, 0.1, 0.43, 0.078, 2.9e-6, 3.6, 1.56),
                                  VanGenuchtenSoil(3, 0.05, 0.38, 0.068, 5.6e-7, 0.8, 1.09),
                                  VanGenuchtenSoil(3, 0.1, 0.55, 0.05, 1e-3, 0.93, 1.98)};
  constexpr double kSteps[] = {60.0, 300.0, 3600.0, 86400.0};
  std::mt19937_64 random(33);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto flux = [&] { return (unit(random) < 0.5 ? -1.0 : 1.0) * std::pow(10.0, -10.0 + 7.0 * unit(random)); };
  int reversedThroughout = 0;
  int bisected = 0;
  int sameWay = 0;
  // The intervals of the last lookups, kept from case to case as a column's
  // scratch keeps them from cell to cell: stale ones must not change a bit.
  std::vector<int> intervals(8, 0);
  for (int trial = 0; trial < 30000; ++trial) {
    Column column(soils[trial % 3]);
    for (int k = 1; k <= 3; ++k) {
      column.theta[k] = column.soil.theta_res[k] + (column.soil.theta_sat[k] - column.soil.theta_res[k]) * unit(random);
      column.h[k] = column.Mid(k) - column.soil.GetSuction(k, column.theta[k]);
    }
    LayerArrays a(column);
    const double dt = kSteps[static_cast<std::size_t>(4.0 * unit(random))];
    const double qAbove = unit(random) < 0.3 ? 0.0 : flux();
    const double qBelow = unit(random) < 0.3 ? 0.0 : flux();
    const double qj = flux();
    const double lateral = unit(random) < 0.5 ? 0.0 : std::fabs(qj) * 2.0 * unit(random);
    a.L[1] = lateral;
    a.L[2] = unit(random) < 0.5 ? 0.0 : std::fabs(flux());
    a.c.suctionIntervals = intervals.data();
    const double limited = LimitFluxOvershoot(a.c, 1, qAbove, qj, qBelow, dt);
    a.c.suctionIntervals = nullptr;
    const double limitedLateral = a.L[1];
    a.L[1] = lateral;
    bool throughout = false;
    const double expected = LimitTrialByTrial(a.c, 1, qAbove, qj, qBelow, dt, throughout);
    ASSERT_EQ(limited, expected) << trial;
    ASSERT_EQ(limitedLateral, a.L[1]) << trial;
    if (expected != qj) ++bisected;
    if (throughout) ++reversedThroughout;
    // A lateral outflow larger than the flux it moves with: both contents
    // move the same way with the share.
    if (throughout && ((qj > 0.0 && qj - lateral < 0.0) || (qj < 0.0 && qj - lateral > 0.0))) ++sameWay;
  }
  // Both kinds of bisection occur often enough to be compared, and so do
  // bisections reversed throughout with both contents moving the same way.
  EXPECT_GT(reversedThroughout, 500);
  EXPECT_GT(bisected - reversedThroughout, 500);
  EXPECT_GT(sameWay, 200);
}

// The content of the layer at which the table gives the suction `target`
// or the nearest one below it (the suction falls with the content).
double ContentAtSuction(const SoilTableEntry& soil, int layer, double target) {
  double wet = soil.theta_sat[layer];
  double dry = soil.theta_res[layer];
  for (int i = 0; i < 200; ++i) {
    const double mid = (wet + dry) / 2.0;
    (soil.GetSuction(layer, mid) > target ? dry : wet) = mid;
  }
  return wet;
}

TEST(LimitFluxOvershoot, HeadsThatStayReversedByAHairAtZeroFluxGiveTheTrialByTrialResult) {
  // A nearly saturated layer drained into a saturated one below it: the
  // more of the flux a trial keeps, the more the heads reverse, and at no
  // flux at all they still differ by the tolerance plus or minus a hair
  // (1e-14 to 1e-6 m), down to the rounding of the heads. So the trials
  // either reverse all the way down or begin with a long run of reversing
  // ones before they meet the heads. Both must end exactly where the
  // trial-by-trial bisection ends, whether the limiter takes a shortcut
  // or not.
  const SoilTableEntry soil = VanGenuchtenSoil(3, 0.1, 0.43, 0.078, 2.9e-6, 3.6, 1.56);
  std::mt19937_64 random(4711);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int throughoutByAHair = 0;  // every trial reversed, by less than 1e-6 m at the last one
  int longRuns = 0;           // at least 20 reversing trials before the heads met
  for (int trial = 0; trial < 4000; ++trial) {
    Column column(soil);
    const double hair = (unit(random) < 0.5 ? -1.0 : 1.0) * std::pow(10.0, -14.0 + 8.0 * unit(random));
    // Heads after the step at no flux: H2 - H1 = mid2 - mid1 + s1 = tolerance + hair.
    const double suction = 0.001 + hair + (column.Mid(1) - column.Mid(2));
    column.theta[1] = ContentAtSuction(soil, 1, suction);
    column.theta[2] = soil.theta_sat[2];
    column.theta[3] = soil.theta_sat[3];
    column.h[1] = column.Mid(1);  // falling heads at the iteration's mean contents
    column.h[2] = column.Mid(2) - 0.5;
    column.h[3] = column.Mid(3) - 0.5;
    LayerArrays a(column);
    const double dt = 60.0 * (1.0 + 59.0 * unit(random));
    const double qj = -std::pow(10.0, -7.0 + 4.0 * unit(random));
    const double lateral = unit(random) < 0.5 ? 0.0 : -qj * 0.5 * unit(random);
    a.L[1] = lateral;
    const double limited = LimitFluxOvershoot(a.c, 1, 0.0, qj, 0.0, dt);
    const double limitedLateral = a.L[1];
    a.L[1] = lateral;
    bool throughout = false;
    int leading = 0;
    const double expected = LimitTrialByTrial(a.c, 1, 0.0, qj, 0.0, dt, throughout, &leading);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(limited), std::bit_cast<std::uint64_t>(expected)) << trial;
    ASSERT_EQ(limitedLateral, a.L[1]) << trial;
    if (throughout && std::fabs(hair) < 1e-6) ++throughoutByAHair;
    if (!throughout && leading >= 20) ++longRuns;
  }
  EXPECT_GT(throughoutByAHair, 500);
  EXPECT_GT(longRuns, 500);
}

TEST(LimitLayerFluxes, EqualsTheLimiterInterfaceByInterfaceBitForBit) {
  // Six layers in three horizons (loam, clay, loam), so that some neighbours
  // share their tables and some do not; random contents, heads, fluxes and
  // lateral outflows, many of them bisected. The column's loop must give what
  // LimitFluxOvershoot gives interface by interface, fluxes and outflows.
  constexpr int kLayers = 6;
  const SoilTableEntry soil = ThreeHorizonSoil(2.9e-6);
  ASSERT_EQ(soil.LayerCount, kLayers);
  ASSERT_TRUE(soil.SameSuctionAsAbove(2));
  ASSERT_FALSE(soil.SameSuctionAsAbove(3));
  ASSERT_TRUE(soil.SameSuctionAsAbove(4));
  ASSERT_FALSE(soil.SameSuctionAsAbove(5));
  std::mt19937_64 random(3301);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto flux = [&] { return (unit(random) < 0.5 ? -1.0 : 1.0) * std::pow(10.0, -10.0 + 7.0 * unit(random)); };
  int changed = 0;
  std::vector<int> intervals(2 * (kLayers + 1), 0);  // kept from case to case
  for (int trial = 0; trial < 4000; ++trial) {
    Column column(soil);
    DrawContents(column, kLayers, random, unit);
    LayerArrays a(column);
    LayerArrays b(column);
    const double dt = unit(random) < 0.5 ? 3600.0 : 86400.0;
    std::array<double, kLayers + 1> q{};
    for (double& value : q) value = unit(random) < 0.2 ? 0.0 : flux();
    for (int k = 1; k <= kLayers; ++k) a.L[k] = b.L[k] = unit(random) < 0.5 ? 0.0 : std::fabs(flux());
    std::array<double, kLayers + 1> expected = q;
    std::copy(q.begin(), q.end(), a.c.q);
    a.c.suctionIntervals = intervals.data();
    LimitLayerFluxes(a.c, kLayers - 1, dt);
    b.c.q = expected.data();
    for (int j = 1; j < kLayers; ++j) {
      expected[j] = LimitFluxOvershoot(b.c, j, expected[j - 1], expected[j], expected[j + 1], dt);
    }
    for (int j = 0; j <= kLayers; ++j) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(a.c.q[j]), std::bit_cast<std::uint64_t>(expected[j])) << trial << " " << j;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(a.L[j]), std::bit_cast<std::uint64_t>(b.L[j])) << trial << " " << j;
      if (j > 0 && expected[j] != q[j]) ++changed;
    }
  }
  EXPECT_GT(changed, 1000);  // the limiter acts often enough to be compared
}

TEST(CorrectFluxesForStorage, LayerOverfilledFromAboveStopsTheInflowByTheExcess) {
  Column column(VanGenuchtenSoil(3, 0.1, 0.45, 0.05, 1e-5, 2.0, 1.5));
  for (int k = 1; k <= 3; ++k) column.theta[k] = 0.40;
  LayerArrays a(column);
  for (int k = 0; k <= 3; ++k) column.q[k] = 0.0;
  column.q[0] = -1e-4;  // 0.36 m in an hour into a layer with 5 mm of room
  const double dt = 3600.0;
  RiverTotals totals;
  CorrectFluxesForStorage(a.c, 10, 3, 1, false, false, dt, totals);
  EXPECT_NEAR(column.q[0], -(0.45 - 0.40) * 0.1 / dt, 1e-18);
  EXPECT_NEAR(a.p[1], 0.45, 1e-12);
}

TEST(UpdateWaterContents, RelaxesTheIterationMeanFromIterationFour) {
  Column column(VanGenuchtenSoil(3, 0.1, 0.45, 0.05, 1e-5, 2.0, 1.5));
  for (int k = 1; k <= 3; ++k) column.theta[k] = 0.30;
  LayerArrays a(column);
  for (int k = 0; k <= 3; ++k) column.q[k] = 0.0;
  column.q[0] = -1e-6;  // new theta of layer 1: 0.30 + 1e-6 * 1000 / 0.1 = 0.31
  a.m[1] = 0.2;
  const double change4 = UpdateWaterContents(a.c, 4, 3, 1, 1000.0);
  EXPECT_NEAR(change4, 0.01, 1e-12);
  EXPECT_NEAR(a.m[1], (0.2 + 0.31) / 2.0, 1e-12);
  a.m[1] = 0.2;
  UpdateWaterContents(a.c, 5, 3, 1, 1000.0);
  EXPECT_NEAR(a.m[1], (2.0 * 0.2 + 0.31) / 3.0, 1e-12);
  UpdateWaterContents(a.c, 3, 3, 1, 1000.0);
  EXPECT_NEAR(a.m[1], 0.31, 1e-12);  // (old + new) / 2 up to iteration 3
}

}  // namespace
}  // namespace tavrin::soil_column
