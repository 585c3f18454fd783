/*
 * Runs the parts of the soil column one at a time on small columns whose results can be worked out
 * by hand: root uptake, macropores, depth integral, river, bottom and external table exchange. A
 * test builds a column from a soil table, sets its water contents and passes the layer view with
 * in/out arguments and output arrays to one function. It then checks both what came back and what
 * was written. Layers count from 1 at the surface, so the arrays hold n + 1 elements. Several
 * tests close a water balance, so a change must keep the booked flux and the moved water equal.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "soil/column/bottom_exchange.h"
#include "soil/column/depth_integral.h"
#include "soil/column/external_groundwater_table.h"
#include "soil/column/macropores.h"
#include "soil/column/river_exchange.h"
#include "soil/column/root_uptake.h"
#include "soil_column_fixture.h"

namespace tavrin::soil_column {
namespace {

using testing::Column;
using testing::LayerArrays;
using testing::VanGenuchtenSoil;

SoilTableEntry Loam(int n, double dz) { return VanGenuchtenSoil(n, dz, 0.45, 0.05, 1e-5, 2.0, 1.5); }

// Owns the output buffers of one uptake call. The pointers from Arrays() hold only while this
// object lives and its vectors keep their size.
struct Uptake {
  explicit Uptake(int n)
      : fraction(static_cast<std::size_t>(n) + 1), transpiration(fraction.size()), evaporation(fraction.size()),
        weights(fraction.size()), extraction(fraction.size()) {}
  // The braces fill RootUptakeArrays by position, and all five pointers have the same type, so a
  // swapped order would compile and mix up the outputs.
  RootUptakeArrays Arrays() {
    return {fraction.data(), transpiration.data(), evaporation.data(), weights.data(), extraction.data()};
  }
  // fraction must stay first: members are initialised in the order of declaration, and the other
  // four take their size from it.
  std::vector<double> fraction, transpiration, evaporation, weights, extraction;
};

// R is an in/out argument: a root depth of 0.05 m inside the first 0.2 m layer comes back as that
// layer's full thickness. The layer then carries the whole weight and gives the whole demand of
// 1e-7.
TEST(ExtractTranspiration, ShallowRootsTakeTheFirstLayerWithWeightOne) {
  Column column(Loam(4, 0.2));
  for (int k = 1; k <= 4; ++k) column.theta[k] = 0.35;
  LayerArrays a(column);
  Uptake u(4);
  RootUptakeParameters p;
  p.hReduDry = 10.0;
  double R = 0.05;
  ExtractTranspiration(a.c, p, 0.0, 3600.0, 0.0, R, 1.0, 1e-7, column.theta.data(), 4, u.Arrays());
  EXPECT_DOUBLE_EQ(R, 0.2);
  EXPECT_NEAR(u.weights[1], 1.0, 1e-12);
  EXPECT_NEAR(u.transpiration[1], 1e-7, 1e-19);
}

TEST(ExtractTranspiration, DryLayerPassesItsWeightDownToAtMostThreeTimesTheNext) {
  // Roots to 0.4 m over 0.2 m layers, RootDist 0: weights 0.75 and 0.25.
  // A dry first layer passes 0.75: layer 2 takes up to 3 * 0.25, the rest
  // (0.25) becomes soil evaporation demand.
  Column column(Loam(4, 0.2));
  // Exactly the residual content, so the layer has no water to give and its weight must end at 0.
  column.theta[1] = 0.05;
  for (int k = 2; k <= 4; ++k) column.theta[k] = 0.35;
  LayerArrays a(column);
  Uptake u(4);
  RootUptakeParameters p;
  p.hReduDry = 10.0;
  double R = 0.4;
  const double Tp = 1e-7;
  // Roots to 0.4 m fill exactly two 0.2 m layers, yet the call returns 3; the result is therefore
  // not the number of layers that hold roots.
  const int rooted = ExtractTranspiration(a.c, p, 0.0, 3600.0, 0.1, R, 1.0, Tp, column.theta.data(), 4, u.Arrays());
  EXPECT_EQ(rooted, 3);
  EXPECT_NEAR(u.weights[1], 0.0, 1e-12);
  EXPECT_NEAR(u.weights[2], 0.75, 1e-9);
  EXPECT_NEAR(u.transpiration[2], 0.75 * Tp, 1e-16);
  // The unmet quarter is demanded from the soil surface, reduced by the
  // relative dryness rho of the top layer: (1 - rho^2) * 0.25 * Tp.
  const double rho = (0.45 - 0.05) / 0.45;
  // In numbers: rho = 0.4 / 0.45 = 0.889, 1 - rho^2 = 0.210, so about 5.25e-9 of the unmet 2.5e-8
  // is demanded.
  EXPECT_NEAR(u.evaporation[1], (1.0 - rho * rho) * 0.25 * Tp, 1e-20);
}

// The output arrays have four elements here, so a loop that followed the evaporation depth instead
// of the layer count would write past their end. Root depth, cover and transpiration demand are 0,
// which leaves evaporation as the only part of the total in extraction[0].
TEST(ExtractTranspiration, SoilEvaporationStopsAtTheBottomLayer) {
  Column column(Loam(3, 0.05));
  for (int k = 1; k <= 3; ++k) column.theta[k] = 0.30;
  LayerArrays a(column);
  Uptake u(3);
  RootUptakeParameters p;
  p.hReduDry = 10.0;
  double R = 0.0;
  // EvapMaxDepth of 5 m below a 0.15 m column: layers 1..3 only.
  ExtractTranspiration(a.c, p, 1e-3, 3600.0, 5.0, R, 0.0, 0.0, column.theta.data(), 3, u.Arrays());
  double total = 0.0;
  for (int k = 1; k <= 3; ++k) total += u.evaporation[k];
  EXPECT_NEAR(u.extraction[0], total, 1e-18);
  EXPECT_GT(u.evaporation[3], 0.0);
}

TEST(ExtractTranspiration, FromAProfileBuiltOnceEqualsThePlainUptakeBitForBit) {
  // Random root depths (none, within and below the column), shapes, dry and
  // wet limits (among them dry limits at or below theta_r, which take the
  // fallback), covers, demands and tables; layers of unequal thickness. One
  // profile serves several inner steps of new contents, as in a sub-step:
  // every output agrees bit for bit with the uptake that computes its
  // weights and dry limits itself.
  constexpr int kLayers = 7;
  SoilTableEntry soil = Loam(kLayers, 0.1);
  const double thickness[kLayers + 1] = {0.0, 0.05, 0.05, 0.1, 0.15, 0.2, 0.3, 0.5};
  // The thicknesses sum to 1.35 m. They are set before the column is built from this table.
  for (int k = 1; k <= kLayers; ++k) soil.thickness[static_cast<std::size_t>(k)] = thickness[k];
  Column column(soil);
  LayerArrays a(column);
  // The seed is fixed, but the standard does not prescribe how uniform_real_distribution turns the
  // generator's output into numbers, so the cases drawn can differ between standard libraries.
  std::mt19937_64 random(5504);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Comparing the bit patterns is stricter than ==: it tells 0.0 from -0.0 and lets a NaN equal
  // the same NaN.
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  std::vector<double> fraction(kLayers + 1), weights(kLayers + 1), dryLimits(kLayers + 1);
  int stressed = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    RootUptakeParameters p;
    p.rootDist = 4.0 * unit(random) - 1.0;
    // Spread evenly over the powers of ten from 0.1 to 1000, so that small and large dry limits
    // are drawn equally often.
    p.hReduDry = std::pow(10.0, -1.0 + 4.0 * unit(random));
    p.tReduWet = 0.8 + 0.25 * unit(random);
    p.limitReduWet = unit(random);
    // One trial in ten has no roots; the others reach down to 1.6 m, which is below the column's
    // 1.35 m.
    const double R = unit(random) < 0.1 ? 0.0 : 1.6 * unit(random);
    RootProfile profile;
    profile.fraction = fraction.data();
    profile.weights = weights.data();
    profile.dryLimits = dryLimits.data();
    // The profile takes no water contents, which is why it stays valid while the steps below draw
    // new ones. It does depend on p and R, so each trial builds it again in the same buffers.
    BuildRootProfile(a.c, p, R, profile);
    for (int step = 0; step < 4; ++step) {
      // Contents run from the residual 0.05 to 0.46, slightly above saturation, so both ends of
      // the stress range are met.
      for (int k = 1; k <= kLayers; ++k) column.theta[k] = 0.05 + 0.41 * unit(random);
      const double e = unit(random) < 0.5 ? 0.0 : 1e-7 * unit(random);
      const double V = unit(random);
      const double Tp = 1e-7 * unit(random);
      const int table = 1 + static_cast<int>(unit(random) * kLayers);
      // New buffers start at zero in every step, so elements that neither call writes compare
      // equal and nothing is left over from the step before.
      Uptake plain(kLayers);
      Uptake kept(kLayers);
      // The call can change the root depth, so each variant gets its own copy and R stays what the
      // profile was built with.
      double plainR = R;
      double keptR = R;
      const int plainRooted = ExtractTranspiration(a.c, p, e, 3600.0, 0.1, plainR, V, Tp, column.theta.data(), table,
                                                   plain.Arrays());
      const int keptRooted = ExtractTranspiration(a.c, p, profile, e, 3600.0, 0.1, keptR, V, Tp,
                                                  column.theta.data(), table, kept.Arrays());
      ASSERT_EQ(plainRooted, keptRooted) << trial;
      ASSERT_EQ(bits(plainR), bits(keptR)) << trial;
      for (int k = 0; k <= kLayers; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        ASSERT_EQ(bits(plain.transpiration[i]), bits(kept.transpiration[i])) << trial << " " << k;
        ASSERT_EQ(bits(plain.evaporation[i]), bits(kept.evaporation[i])) << trial << " " << k;
        ASSERT_EQ(bits(plain.weights[i]), bits(kept.weights[i])) << trial << " " << k;
        ASSERT_EQ(bits(plain.fraction[i]), bits(kept.fraction[i])) << trial << " " << k;
        ASSERT_EQ(bits(plain.extraction[i]), bits(kept.extraction[i])) << trial << " " << k;
      }
      if (plain.extraction[0] > e) ++stressed;  // demand passed on to the soil surface
    }
  }
  // Out of 3000 * 4 = 12000 comparisons; the bound is loose because the count depends on the
  // numbers drawn.
  EXPECT_GT(stressed, 1000);  // stressed layers are compared often enough
}

TEST(MacroporeInfiltration, InputJustAboveTheThresholdReachesOnlyTheDeepestMacroporeLayer) {
  SoilTableEntry soil = Loam(10, 0.1);
  soil.PMacroThresh = 1e-6;
  soil.MacroCapacity = 1e-5;
  soil.MacroDepth = 0.5;
  soil.CapacityRedu = 0.5;
  Column column(soil);
  for (int k = 1; k <= 10; ++k) column.theta[k] = 0.30;
  LayerArrays a(column);
  std::vector<double> capacity(11, 0.0), inflow(11, 0.0);
  const std::vector<double> before = column.theta;
  // Only the 1e-9 above the threshold may enter the macropores, far less than their capacity of
  // 1e-5; q0 comes back as the threshold itself.
  double q0 = 1e-6 + 1e-9;
  // One hour times 1000, which turns a rate in m/s into mm: 1e-9 * 3.6e6 = 0.0036 mm taken.
  const double dtm = 3.6e6;
  const double taken = MacroporeInfiltration(a.c, q0, dtm, column.theta.data(), capacity.data(), inflow.data());
  EXPECT_NEAR(taken, 1e-9 * dtm, 1e-12);
  EXPECT_NEAR(q0, 1e-6, 1e-20);
  // 0.0036 mm in a layer of 100 mm raises the content by 3.6e-5. The receiving layer is 4: layer
  // 5, whose lower edge lies at the macropore depth of 0.5 m, must stay as it was.
  EXPECT_NEAR(column.theta[4] - before[4], 1e-9 * dtm / (1000.0 * 0.1), 1e-15);
  for (int k : {1, 2, 3, 5}) EXPECT_EQ(column.theta[k], before[k]) << k;
}

TEST(MacroporeInfiltration, ShallowMacroporesAreOff) {
  SoilTableEntry soil = Loam(4, 0.2);
  soil.PMacroThresh = 1e-6;
  soil.MacroCapacity = 1e-5;
  soil.MacroDepth = 0.09;  // less than half the first layer
  Column column(soil);
  LayerArrays a(column);
  std::vector<double> capacity(5, 0.0), inflow(5, 0.0);
  // Five times the threshold, so the input would enter if the depth did not switch the macropores
  // off.
  double q0 = 5e-6;
  EXPECT_EQ(MacroporeInfiltration(a.c, q0, 3.6e6, column.theta.data(), capacity.data(), inflow.data()), 0.0);
  EXPECT_EQ(q0, 5e-6);
}

// The relative mean weighs each layer's content over saturation by the thickness inside the depth:
// to 0.2 m, (0.1 * 0.3 / 0.4 + 0.1 * 0.2 / 0.4) / 0.2 = 0.625. A depth beyond the 0.6 m column
// gives the whole integral, and a depth of zero or less gives nodata.
TEST(DepthIntegral, IntegratesTheProfileAndItsRelativeMean) {
  SoilTableEntry soil = Loam(3, 0.1);
  soil.thickness = {0.0, 0.1, 0.2, 0.3};
  soil.theta_sat = {0.4, 0.4, 0.4, 0.4};
  Column column(soil);
  column.theta = {0.0, 0.3, 0.2, 0.1};
  LayerArrays a(column);
  const double* x = column.theta.data();
  const struct {
    DepthIntegralMode mode;
    double depth, expected;
  } cases[] = {
      {DepthIntegralMode::kIntegral, kWholeColumn, 0.1},  // 0.03 + 0.04 + 0.03, less 1e-8 m of the last layer
      {DepthIntegralMode::kIntegral, 0.2, 0.05},
      {DepthIntegralMode::kIntegral, 50.0, 0.1},
      {DepthIntegralMode::kMeanRelative, 0.2, 0.625},
      {DepthIntegralMode::kIntegral, 0.0, kNodata},
      {DepthIntegralMode::kIntegral, -1.0, kNodata},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "depth " << c.depth);
    EXPECT_NEAR(DepthIntegral(a.c, x, c.mode, 0.0, c.depth), c.expected, 1e-8);
  }
}

// A nearly saturated 2 m column beside a river whose bed lies 1 m below the surface. column is
// declared before arrays because arrays is built from it.
struct RiverFixture {
  RiverFixture() : column(Loam(10, 0.2)), arrays(column) {
    for (int k = 1; k <= 10; ++k) column.theta[k] = 0.44;
    // The arrays were built before the loop set the contents, so they are loaded again; tests that
    // change theta later do the same.
    arrays.Reload(column);
    river.interaction = 2;
    river.depth = 1.0;
    river.width = 5.0;
    river.kolmation = 1e-6;
    river.cellSize = 100.0;
    river.linked = true;
  }
  Column column;
  LayerArrays arrays;
  RiverCell river;
  RiverTotals totals;
};

TEST(RiverSoilExchange, ExfiltrationByConductanceOfTheRiverBed) {
  // kappa 1e-6 1/s, table 0.5 m above the bed, width 5 m, cell 100 m:
  // QEX = 1e-6 * 0.5 * 5 / 100 = 2.5e-8 m/s (McDonald and Harbaugh 1988).
  RiverFixture f;
  // Measured from the surface, negative downwards: 0.5 m below it is 0.5 m above the bed, and lies
  // in layer 3 (0.4 to 0.6 m), the layer passed below.
  f.river.groundwaterDistance = -0.5;
  RiverSoilExchange(f.arrays.c, f.river, 3, 60.0, f.totals);
  EXPECT_DOUBLE_EQ(f.totals.qex, 2.5e-8);
  EXPECT_EQ(f.totals.qin, 0.0);
  double sum = 0.0;
  for (int k = 1; k <= 10; ++k) sum += f.arrays.EX[static_cast<std::size_t>(k)];
  EXPECT_NEAR(sum, f.totals.qex, 1e-22);
}

TEST(RiverSoilExchange, ExfiltrationIsLimitedByTheDrainableWater) {
  RiverFixture f;
  f.river.groundwaterDistance = -0.5;
  // The bed alone would now let out 1e-2 * 0.5 * 5 / 100 = 2.5e-4 m/s, or 0.9 m in the hour, more
  // than the 0.88 m of water the whole column holds. The limit must therefore act, and the layer
  // values must add up to the limited flux.
  f.river.kolmation = 1e-2;
  RiverSoilExchange(f.arrays.c, f.river, 3, 3600.0, f.totals);
  double sum = 0.0;
  for (int k = 1; k <= 10; ++k) sum += f.arrays.EX[static_cast<std::size_t>(k)];
  EXPECT_LT(f.totals.qex, 1e-2 * 0.5 * 5.0 / 100.0);
  EXPECT_NEAR(sum, f.totals.qex, 1e-18);
}

// The table lies 0.5 m below the bed, so the gradient points from river to soil, and each case but
// the first changes one condition. The river's water level follows from flow / (width * speed), so
// the still river checks that a speed of 0 still gives a finite inflow within the remaining
// discharge.
TEST(RiverSoilExchange, InfiltrationCases) {
  const struct {
    const char* name;
    int interaction;
    double kolmation, remaining, speed;
    bool expectInflow;
  } cases[] = {
      {"both ways", 2, 1e-6, 1.0, 1.0, true},
      {"exfiltration only", 1, 1e-6, 1.0, 1.0, false},
      {"sealed bed", 2, 0.0, 1.0, 1.0, false},
      {"no flow left", 2, 1e-6, 0.0, 1.0, false},
      {"still river", 2, 1e-6, 1.0, 0.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RiverFixture f;
    for (int k = 1; k <= 10; ++k) f.column.theta[k] = 0.30;
    f.arrays.Reload(f.column);
    f.arrays.EX[2] = f.arrays.IN[2] = 7.0;  // stale values are cleared
    f.river.interaction = c.interaction;
    f.river.kolmation = c.kolmation;
    f.river.remaining = c.remaining;
    f.river.flow = 2.0;
    f.river.speed = c.speed;
    f.river.groundwaterDistance = -1.5;
    for (int k = 1; k <= 10; ++k) f.column.h[k] = f.column.z[0] - 1.5;
    RiverSoilExchange(f.arrays.c, f.river, 7, 60.0, f.totals);
    EXPECT_EQ(f.arrays.EX[2], 0.0);
    // Also catches a stale IN[2]: a leftover 7.0 would make the sum miss qin.
    double sum = 0.0;
    for (int k = 1; k <= 10; ++k) sum += f.arrays.IN[static_cast<std::size_t>(k)];
    EXPECT_NEAR(sum, f.totals.qin, 1e-20);
    EXPECT_EQ(f.totals.qin > 0.0, c.expectInflow);
    // qin is a rate per cell area; times the 100 m by 100 m cell it becomes m3/s, the unit of the
    // remaining discharge.
    EXPECT_LE(f.totals.qin * 100.0 * 100.0, c.remaining + 1e-15);
  }
}

TEST(RiverSoilExchange, InfiltrationIsCappedByTheRemainingDischarge) {
  RiverFixture f;
  for (int k = 1; k <= 10; ++k) f.column.theta[k] = 0.30;
  f.arrays.Reload(f.column);
  // Flow 2 over width 5 and speed 0.5 gives the 0.8 m of water used in the unlimited value below.
  f.river.flow = 2.0;
  f.river.speed = 0.5;
  f.river.remaining = 1e-5;
  f.river.groundwaterDistance = -1.5;
  RiverSoilExchange(f.arrays.c, f.river, 7, 60.0, f.totals);
  // Unlimited: (Zb + 0.8 m - Zgw) * 1e-6 * 5 * 100 = 6.5e-4 m3/s.
  EXPECT_DOUBLE_EQ(f.totals.qin, 1e-5 / (100.0 * 100.0));
}

// The groundwater model's release that the column cannot give: a positive
// baseflow above the water that layers G..n hold above their content at
// 3.45 m suction drains them to that content, the table layer becomes the
// last, and the baseflow falls to what the column gave; what it asked beyond
// that is dropped. A release the column can give leaves it exactly.
TEST(ExchangeAtBottom, ReleaseBeyondTheDrainableWaterIsCutToWhatTheColumnGives) {
  Column column(Loam(6, 0.2));
  column.Equilibrium(4);  // layers 4..6 saturated: G = 3
  const double dt = 3600.0;
  double drainable = 0.0;  // [m] in layers 3..6
  for (int k = 3; k <= 6; ++k) {
    drainable += (column.theta[static_cast<std::size_t>(k)] - column.soil.GetTheta(k, 3.45)) * 0.2;
  }
  // Half the drainable water can be given in full; three times as much must be cut. Each share
  // gets a new column, since the exchange changes the contents.
  for (const double share : {0.5, 3.0}) {
    SCOPED_TRACE(share);
    Column c(Loam(6, 0.2));
    c.Equilibrium(4);
    LayerArrays a(c);
    std::vector<double> Bin(7, 0.0), Bout(7, 0.0);
    const double before = c.Water();
    const double asked = share * drainable / dt;
    double baseflow = asked;
    const int G = ExchangeAtBottom(a.c, baseflow, dt, c.theta.data(), Bin.data(), Bout.data());
    double withdrawn = 0.0;
    for (int k = 1; k <= 6; ++k) withdrawn += Bout[static_cast<std::size_t>(k)];
    EXPECT_NEAR(withdrawn, baseflow, 1e-18);
    // Water() is in mm, hence the factor 1000. The balance uses baseflow as the call left it, not
    // the amount asked for.
    EXPECT_NEAR(before - c.Water(), 1000.0 * baseflow * dt, 1e-9);
    if (share < 1.0) {
      EXPECT_DOUBLE_EQ(baseflow, asked);
      EXPECT_LT(G, 6);
    } else {
      EXPECT_NEAR(baseflow, drainable / dt, 1e-15);
      EXPECT_EQ(G, 6);
      for (int k = 3; k <= 6; ++k) {
        EXPECT_NEAR(c.theta[static_cast<std::size_t>(k)], c.soil.GetTheta(k, 3.45), 1e-15) << k;
      }
    }
  }
  // With nothing to drain, both shares would ask for 0 and the checks above would show little.
  EXPECT_GT(drainable, 0.0);
}

// The cell points into this object's own column, so the function changes the column directly. A
// copy of the fixture would still point at the vectors of the first one.
struct ExternalFixture {
  explicit ExternalFixture(int firstSaturated) : column(Loam(6, 0.2)) {
    column.Equilibrium(firstSaturated);
    cell.z = column.z.data();
    cell.theta = column.theta.data();
    // The table belongs to the layer just above the first saturated one.
    cell.groundwaterLevel = firstSaturated - 1;
    cell.groundwaterDistance = column.state.groundwaterDistance;
  }
  Column column;
  ExternalTableCell cell;
};

TEST(ApplyExternalGWTable, MovesExactlyTheWaterItBooks) {
  const struct {
    const char* name;
    double table;  // relative to the surface [m]
    int layer;
  } cases[] = {
      {"lowering into the next layer", -0.70, 4},
      {"lowering across layers", -1.10, 6},
      {"raising within the layer", -0.45, 3},
      {"raising across layers", -0.10, 1},
      {"raising above the surface", 0.30, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExternalFixture f(4);  // table at 0.6 m, in layer 3
    const double before = f.column.Water();
    // The function takes the table as an elevation, whereas groundwaterDistance, checked below,
    // counts from the surface z[0].
    f.cell.externalTable = f.column.z[0] + c.table;
    ApplyExternalGWTableCell(f.column.soil, 6, f.cell);
    // balance is in mm and positive when raising the table adds water to the column.
    EXPECT_NEAR(f.column.Water() - before, f.cell.balance, 1e-9);
    // With 0.2 m layers, -0.70 m falls in layer 4 (0.6 to 0.8 m) and -1.10 m in layer 6; a table
    // above the surface stays in layer 1 but keeps its positive distance.
    EXPECT_EQ(f.cell.groundwaterLevel, c.layer);
    EXPECT_NEAR(f.cell.groundwaterDistance, c.table, 1e-12);
    EXPECT_EQ(f.cell.baseflow, 0.0);
    for (int k = 1; k <= 6; ++k) EXPECT_LE(f.column.theta[k], 0.45 + 1e-15) << k;
  }
}

TEST(ApplyExternalGWTable, TableBelowTheColumnIsClippedToItsBottom) {
  ExternalFixture f(4);
  f.cell.externalTable = f.column.z[6] - 2.0;
  ApplyExternalGWTableCell(f.column.soil, 6, f.cell);
  // The clipped elevation is written back to the cell, so the caller's table changes: six layers
  // of 0.2 m end at 1.2 m.
  EXPECT_EQ(f.cell.externalTable, f.column.z[6]);
  EXPECT_NEAR(f.cell.groundwaterDistance, -1.2, 1e-12);
  EXPECT_EQ(f.cell.groundwaterLevel, 6);
}

TEST(ApplyExternalGWTable, NodataTableLeavesTheColumn) {
  ExternalFixture f(4);
  const std::vector<double> before = f.column.theta;
  f.cell.externalTable = kNodata;
  // A value from before, to show that the call resets the balance even when it moves no water.
  f.cell.balance = 3.0;
  ApplyExternalGWTableCell(f.column.soil, 6, f.cell);
  EXPECT_EQ(f.cell.balance, 0.0);
  EXPECT_EQ(f.column.theta, before);
}

TEST(DrainablePoreVolume, CountsTheLayersFromTheTableToTheLastButOne) {
  const SoilTableEntry soil = Loam(6, 0.2);
  // Water in mm that one layer gives between saturation and its content at 3.45 m suction. With
  // the table in layer 4 of 6, layers 4 and 5 count; in layer 6 none does.
  const double perLayer = 1000.0 * 0.2 * (0.45 - soil.GetTheta(1, 3.45));
  EXPECT_EQ(DrainablePoreVolume(soil, 6.0, 6), 0.0);
  EXPECT_NEAR(DrainablePoreVolume(soil, 4.0, 6), 2.0 * perLayer, 1e-9);
  EXPECT_NEAR(DrainablePoreVolume(soil, 0.0, 6), 0.0, 1e-12);  // no layer marked: the bottom layer
}

}  // namespace
}  // namespace tavrin::soil_column
