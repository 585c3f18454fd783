#include "tables/soil_hydraulics.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/parallel_rows.h"
#include "support/retention_probe_contents.h"
#include "tables/soil_table_entry.h"

// Reference values come from an independent plain-python evaluation of the
// van Genuchten (1980) curve Se = (1 + (alpha h)^n)^-m and the Mualem
// (1976) conductivity Kr = Se^tau (1 - (1 - Se^(1/m))^m)^2, of their linear
// interpolation between the fixed suctions, and of the capacity and
// head-shift tables over 1000 intervals down to -10 m.

namespace tavrin {
namespace {

// Soil A: theta_s 0.45, theta_r 0.05, alpha 2/m, n 1.5, m 1/3.
// Soil B: theta_s 0.40, theta_r 0.08, alpha 0.8/m, n 2.2, m 1 - 1/2.2.
constexpr int kSoilA = 1;
constexpr int kSoilB = 2;

SoilTableEntry TwoLayerSoil(double scale) {
  SoilTableEntry entry(1);
  entry.LayerCount = 2;
  entry.theta_sat = {0.45, 0.45, 0.40};
  entry.theta_res = {0.05, 0.05, 0.08};
  entry.alpha = {2.0, 2.0, 0.8};
  entry.Par_n = {1.5, 1.5, 2.2};
  entry.Par_m = {1.0 / 3.0, 1.0 / 3.0, 1.0 - 1.0 / 2.2};
  entry.Par_tau = {0.5, 0.5, 0.5};
  BuildSoilLayerTables(entry);
  for (int layer = 1; layer <= entry.LayerCount; ++layer) entry.BuildCapacityTables(layer, scale);
  return entry;
}

void ExpectRelativelyNear(double actual, double expected, double relative) {
  EXPECT_NEAR(actual, expected, std::fabs(expected) * relative + 1e-15);
}

TEST(SoilRetentionTables, AgreeWithTheClosedFormsAtTheFixedSuctions) {
  const SoilTableEntry soil = TwoLayerSoil(1.0);
  const struct {
    int layer, index;
    double theta, kRel;
  } cases[] = {
      {kSoilA, 7, 0.44962358593379187, 0.7370387941085652},      // 0.01 m
      {kSoilA, 15, 0.4022124459080349, 0.09485764548374802},     // 0.3 m
      {kSoilA, 22, 0.1995756481539146, 0.00019249509929626955},  // 3.45 m
      {kSoilA, 28, 0.0782809386995868, 3.691303223188446e-09},   // 100 m
      {kSoilB, 7, 0.3999957469710616, 0.993911060331783},
      {kSoilB, 15, 0.39268648959218216, 0.670709854990087},
      {kSoilB, 22, 0.16952535438162558, 0.001542877892118201},
      {kSoilB, 28, 0.08166504734292813, 9.078536358517543e-11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "layer " << c.layer << " index " << c.index);
    ExpectRelativelyNear(soil.ThetaBySuction[c.layer][c.index], c.theta, 1e-13);
    ExpectRelativelyNear(soil.ThetaTable[c.layer][c.index], c.theta, 1e-13);
    ExpectRelativelyNear(soil.KRelTable[c.layer][c.index], c.kRel, 1e-11);
  }
  for (int layer = 0; layer <= soil.LayerCount; ++layer) {
    EXPECT_EQ(soil.SuctionTable[layer][30], 150.0);
    EXPECT_EQ(soil.SuctionTable[layer][22], 3.45);
    EXPECT_EQ(soil.ThetaTable[layer][0], soil.theta_sat[layer]);
    EXPECT_EQ(soil.ThetaTable[layer][1], soil.theta_sat[layer]);
    EXPECT_EQ(soil.KRelTable[layer][1], 1.0);  // suction 0 is saturation
  }
}

TEST(SoilRetentionTables, EndsOfTheTableForTheDocumentedSoil) {
  const SoilTableEntry soil = TwoLayerSoil(1.0);
  EXPECT_EQ(soil.ThetaBySuction[kSoilA][1], 0.45);
  EXPECT_EQ(soil.ThetaBySuction[kSoilA][30], 0.05);
  EXPECT_EQ(soil.KRelTable[kSoilA][30], 0.0);
  EXPECT_EQ(soil.GetSuction(kSoilA, 0.45), 0.0);
  EXPECT_EQ(soil.GetSuction(kSoilA, 0.04), 150.0);
  EXPECT_EQ(soil.GetTheta(kSoilA, 0.0), 0.45);
  EXPECT_EQ(soil.GetTheta(kSoilA, -1.0), 0.45);
  EXPECT_EQ(soil.GetTheta(kSoilA, 150.0), 0.05);
  EXPECT_EQ(soil.GetTheta(kSoilA, 1e6), 0.05);
  EXPECT_EQ(soil.GetKRel(kSoilA, 0.45, 1.0), 1.0);
  EXPECT_EQ(soil.GetKRel(kSoilA, 0.04, 1.0), 0.0);
}

TEST(SoilRetentionLookups, InterpolateLinearlyBetweenTheFixedSuctions) {
  const SoilTableEntry soil = TwoLayerSoil(1.0);
  // GetTheta: reference interpolation, and the closed form it approximates.
  const struct {
    int layer;
    double suction, theta, closedForm;
  } thetas[] = {
      {kSoilA, 0.004, 0.44989992856633865, 0.4499046399187578},
      {kSoilA, 0.25, 0.4116223605091778, 0.41160536138124865},
      {kSoilA, 5.0, 0.18044081643518772, 0.17518520858334874},
      {kSoilA, 60.0, 0.08705358111347536, 0.08650558260081329},
      {kSoilB, 0.004, 0.39999934181058366, 0.39999943345109235},
      {kSoilB, 0.25, 0.3948155524839282, 0.3950503632519219},
      {kSoilB, 5.0, 0.14757955210656235, 0.13911737663717053},
      {kSoilB, 60.0, 0.08323545997716607, 0.08307335759337701},
  };
  for (const auto& c : thetas) {
    SCOPED_TRACE(::testing::Message() << "layer " << c.layer << " suction " << c.suction);
    ExpectRelativelyNear(soil.GetTheta(c.layer, c.suction), c.theta, 1e-12);
    // The table resolution: within 0.01 of the closed form everywhere here.
    EXPECT_NEAR(soil.GetTheta(c.layer, c.suction), c.closedForm, 0.01);
  }
  const struct {
    int layer;
    double theta, suction, kRel;
  } suctions[] = {
      {kSoilA, 0.189, 4.3066709589886205, 0.00014998768874373443},
      {kSoilA, 0.3, 1.079241130590453, 0.007080290560500099},
      {kSoilA, 0.2, 3.4329579371824672, 0.0001979230956427211},
      {kSoilA, 0.1, 32.83683306202397, 1.945640441244424e-07},
      {kSoilB, 0.168, 3.557733554776722, 0.0014964366132353794},
      {kSoilB, 0.3, 1.2466046319511945, 0.0857994771729314},
      {kSoilB, 0.2, 2.608955816224628, 0.005436581117442454},
      {kSoilB, 0.1, 16.17520230132316, 1.6453414342362317e-05},
  };
  for (const auto& c : suctions) {
    SCOPED_TRACE(::testing::Message() << "layer " << c.layer << " theta " << c.theta);
    ExpectRelativelyNear(soil.GetSuction(c.layer, c.theta), c.suction, 1e-12);
    ExpectRelativelyNear(soil.GetKRel(c.layer, c.theta, 1.0), c.kRel, 1e-10);
  }
}

TEST(SoilRetentionLookups, FineSuctionsAndTheUpperBoundOfKRel) {
  const SoilTableEntry soil = TwoLayerSoil(1.0);
  const std::vector<double>& theta = soil.ThetaBySuction[kSoilA];
  // Below 1 mm the lower table suction is taken without interpolation.
  EXPECT_EQ(soil.GetTheta(kSoilA, 0.0003), theta[1]);
  EXPECT_EQ(soil.GetTheta(kSoilA, 0.0007), theta[2]);
  const double between = soil.GetTheta(kSoilA, 0.0015);
  EXPECT_NEAR(between, (theta[3] + theta[4]) / 2.0, 1e-15);
  EXPECT_NE(between, theta[3]);
  // GetKRel at a content above the bound uses the bound.
  EXPECT_EQ(soil.GetKRel(kSoilA, 0.40, 0.2), soil.GetKRel(kSoilA, 0.2, 0.40));
  EXPECT_LT(soil.GetKRel(kSoilA, 0.40, 0.2), soil.GetKRel(kSoilA, 0.40, 1.0));
}

TEST(SoilRetentionLookups, AreMonotoneAndBounded) {
  const SoilTableEntry soil = TwoLayerSoil(1.0);
  for (int layer = 1; layer <= 2; ++layer) {
    SCOPED_TRACE(layer);
    const double thetaS = soil.theta_sat[layer];
    const double thetaR = soil.theta_res[layer];
    double previousTheta = thetaS;
    for (double h = 0.0; h < 200.0; h = h * 1.05 + 1e-4) {
      const double theta = soil.GetTheta(layer, h);
      EXPECT_LE(theta, previousTheta);
      EXPECT_GE(theta, thetaR);
      previousTheta = theta;
    }
    double previousSuction = 0.0;
    double previousK = 1.0;
    for (double theta = thetaS + 0.01; theta > thetaR - 0.01; theta -= 0.0005) {
      const double suction = soil.GetSuction(layer, theta);
      const double k = soil.GetKRel(layer, theta, 1.0);
      EXPECT_GE(suction, previousSuction);
      EXPECT_LE(suction, 150.0);
      EXPECT_LE(k, previousK);
      EXPECT_GE(k, 0.0);
      previousSuction = suction;
      previousK = k;
    }
    // The two lookups invert each other at the table suctions.
    for (int i = 5; i < 30; ++i) {
      const double h = kFixedSuctions[i];
      EXPECT_NEAR(soil.GetSuction(layer, soil.GetTheta(layer, h)), h, 1e-9 * h);
    }
  }
}

TEST(SoilCapacityTables, AgreeWithTheClosedForms) {
  const struct {
    double scale;
    int layer, index;
    double se, capacity;
  } cases[] = {
      {1.0, kSoilA, 1, 0.9990589648344796, 0.1408897773002192},
      {1.0, kSoilA, 100, 0.6392340078652325, 0.2361318040011155},
      {1.0, kSoilA, 500, 0.31296302145837185, 0.03033696313775834},
      {1.0, kSoilA, 1000, 0.22277962220263964, 0.01101582049288189},
      {1.22, kSoilA, 100, 0.5923469045602052, 0.23461687022444797},
      {1.22, kSoilA, 1000, 0.20188727423275538, 0.010011301061698646},
      {1.0, kSoilB, 1, 0.9999867092845675, 0.002923902341593119},
      {1.0, kSoilB, 100, 0.7706943192898278, 0.3511386739262801},
      {1.22, kSoilB, 500, 0.1468115100186162, 0.03418916409062419},
      {1.22, kSoilB, 1000, 0.0647274842366085, 0.007715941148482518},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scale " << c.scale << " layer " << c.layer << " index " << c.index);
    const SoilTableEntry soil = TwoLayerSoil(c.scale);
    ExpectRelativelyNear(soil.SeTable[c.layer][c.index], c.se, 1e-12);
    ExpectRelativelyNear(soil.CapacityTable[c.layer][c.index], c.capacity, 1e-12);
  }
  // The capacity is the slope of the saturation curve: central differences
  // over one interval agree to the discretisation error.
  const SoilTableEntry soil = TwoLayerSoil(1.22);
  for (int layer = 1; layer <= 2; ++layer) {
    const std::vector<double>& se = soil.SeTable[layer];
    EXPECT_EQ(se[0], 1.0);
    EXPECT_EQ(soil.CapacityTable[layer][0], 0.0);
    for (int i = 20; i < 1000; i += 97) {
      const double slope = (se[i - 1] - se[i + 1]) / (2 * 0.01);
      EXPECT_NEAR(soil.CapacityTable[layer][i], slope, 2e-3 * slope);
    }
  }
}

TEST(SoilCapacityTables, HeadShiftByWaterContent) {
  const struct {
    double scale;
    int layer, index;
    double shift;
  } cases[] = {
      {1.0, kSoilA, 0, -9.724},  // H - 1.15 hc with hc = -0.24 m
      {1.0, kSoilA, 100, -3.3860148779428556},
      {1.0, kSoilA, 500, -0.723555894657409},
      {1.0, kSoilA, 900, -0.15158889219846405},
      {1.0, kSoilA, 1000, 0.0},
      {1.22, kSoilB, 0, -9.103},  // hc = -0.78 m
      {1.22, kSoilB, 100, -3.5856234368563533},
      {1.22, kSoilB, 500, -0.9833240152762316},
      {1.22, kSoilB, 900, -0.1982761139874013},
      {1.22, kSoilB, 1000, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scale " << c.scale << " layer " << c.layer << " index " << c.index);
    const SoilTableEntry soil = TwoLayerSoil(c.scale);
    EXPECT_NEAR(soil.HeadShiftTable[c.layer][c.index], c.shift, 1e-12);
  }
  const SoilTableEntry soil = TwoLayerSoil(1.0);
  for (int layer = 1; layer <= 2; ++layer) {
    for (int k = 0; k < 1000; ++k) {
      EXPECT_LE(soil.HeadShiftTable[layer][k], soil.HeadShiftTable[layer][k + 1] + 1e-12);
      EXPECT_LE(soil.HeadShiftTable[layer][k], 1e-12);
    }
  }
}

TEST(SoilSaturationAndCapacity, ShiftTheHeadByTheWaterContent) {
  const struct {
    double scale;
    int layer;
    double head, theta, saturation, capacity;
  } cases[] = {
      {1.0, kSoilA, -0.5, 0.3, 1.0, 0.0},  // the shift lifts the head above 0
      {1.0, kSoilA, -2.0, 0.2, 0.6484234410592875, 0.24518591859646197},
      {1.0, kSoilA, -7.5, 0.45, 0.2567341846249596, 0.016825982311547517},
      {1.0, kSoilA, -10.0, 0.25, 0.0, 0.012307837579247666},  // capacity still interpolates
      {1.22, kSoilA, -0.5, 0.3, 0.9677377588613636, 0.5021546000389383},
      {1.22, kSoilA, -2.0, 0.2, 0.559252810832161, 0.2001488445017161},
      {1.0, kSoilB, -2.0, 0.2, 0.969261748801268, 0.18748835306326275},
      {1.0, kSoilB, -7.5, 0.4, 0.11525615482327292, 0.018089827493219187},
      {1.22, kSoilB, -2.0, 0.2, 0.8451774686512983, 0.417265893834474},
      {1.22, kSoilB, -10.0, 0.25, 0.0, 0.009488969649739156},
      {1.0, kSoilA, 0.3, 0.3, 1.0, 0.0},  // a positive head is saturated
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scale " << c.scale << " layer " << c.layer << " head " << c.head);
    const SoilTableEntry soil = TwoLayerSoil(c.scale);
    const int other = 3 - c.layer;
    double head[3] = {0.0, 0.0, 0.0};
    double theta[3] = {0.0, 0.0, 0.0};
    head[c.layer] = c.head;
    theta[c.layer] = c.theta;
    head[other] = 1.0;  // saturated: 1 and 0
    double saturation[3] = {-1.0, -1.0, -1.0};
    double capacity[3] = {-1.0, -1.0, -1.0};
    soil.GetSaturation(saturation, head, theta);
    soil.GetCapacity(capacity, head, theta);
    EXPECT_NEAR(saturation[c.layer], c.saturation, 1e-12);
    EXPECT_NEAR(capacity[c.layer], c.capacity, 1e-12);
    EXPECT_EQ(saturation[other], 1.0);
    EXPECT_EQ(capacity[other], 0.0);
    EXPECT_EQ(saturation[0], -1.0);  // element 0 is no layer
    EXPECT_EQ(capacity[0], -1.0);
  }
}

TEST(SoilSaturationAndCapacity, EndsOfTheTables) {
  const SoilTableEntry soil = TwoLayerSoil(1.0);
  // At theta_s the shift is |HeadShiftTable[N]| = 0 for soil A, so the head
  // of -10 m reads the last capacity point (the closed form at -10 m).
  double head[3] = {0.0, -10.0, -10.0};
  double theta[3] = {0.0, 0.45, 0.40};
  double saturation[3] = {};
  double capacity[3] = {};
  soil.GetSaturation(saturation, head, theta);
  soil.GetCapacity(capacity, head, theta);
  EXPECT_EQ(saturation[1], 0.0);
  EXPECT_NEAR(capacity[1], 0.01101582049288189, 1e-14);
  // Below the table both are 0.
  head[1] = -10.5;
  soil.GetSaturation(saturation, head, theta);
  soil.GetCapacity(capacity, head, theta);
  EXPECT_EQ(saturation[1], 0.0);
  EXPECT_EQ(capacity[1], 0.0);
  // A water content at theta_r uses |HeadShiftTable[0]|: -0.05 m + 9.724 m > 0.
  head[1] = -0.05;
  theta[1] = 0.05;
  soil.GetSaturation(saturation, head, theta);
  EXPECT_EQ(saturation[1], 1.0);
  head[1] = -9.8;  // -9.8 + 9.724 = -0.076 m
  soil.GetSaturation(saturation, head, theta);
  const double t = (-9.8 + 9.724) / -0.01;
  const double expected = soil.SeTable[1][8] * (t - 7) + soil.SeTable[1][7] * (1 - (t - 7));
  EXPECT_NEAR(saturation[1], expected, 1e-9);
  // Without a head array nothing is written.
  double untouched[3] = {7.0, 7.0, 7.0};
  soil.GetSaturation(untouched, nullptr, theta);
  soil.GetCapacity(untouched, nullptr, theta);
  EXPECT_EQ(untouched[1], 7.0);
  EXPECT_EQ(untouched[2], 7.0);
}

TEST(SoilHeatCapacity, WaterIceAndDrySoil) {
  SoilTableEntry soil(1);
  soil.LayerCount = 3;
  soil.DryDensity = {0.0, 1500.0, 1600.0, 1700.0};
  soil.DryHeatCapacity = {0.0, 800.0, 850.0, 900.0};
  const double temperature[4] = {0.0, 5.0, -10.0, -30.0};
  const double liquid[4] = {0.0, 1.0, 0.4, 0.1};
  const double latent[4] = {0.0, 0.0, 1e5, 2e4};
  const double water[4] = {0.0, 0.3, 0.25, 0.2};
  double result[4] = {-1.0, 0.0, 0.0, 0.0};
  soil.GetHeatCapacity(temperature, result, liquid, latent, water, 1000.0, 4180.0, 2100.0, 1900.0);
  // Hand values: ice heat capacity 2100 at >= 0 deg C, 2000 at -10, 1900 below -20.
  EXPECT_NEAR(result[1], 0.3 * 1000 * 4180 + 1500 * 800, 1e-6);
  EXPECT_NEAR(result[2], 0.25 * 1000 * (0.4 * 4180 + 0.6 * 2000) + 1600 * 850 + 1e5, 1e-6);
  EXPECT_NEAR(result[3], 0.2 * 1000 * (0.1 * 4180 + 0.9 * 1900) + 1700 * 900 + 2e4, 1e-6);
  EXPECT_EQ(result[0], -1.0);
}

// Between 0 and -20 deg C the ice's heat capacity is the linear blend
//   ci = (T / -20) d20 + (T / 20 + 1) d0;
// it is formed with one division, and must give the bits of the blend with
// both, at every temperature of the range and at its ends.
TEST(SoilHeatCapacity, IceCapacityOfTheBlendBitForBit) {
  const double d0 = 2090.0;
  const double d20 = 1940.0;
  auto blend = [&](double t) { return (t / -20.0) * d20 + (t / 20.0 + 1.0) * d0; };
  std::vector<double> temperatures = {-20.0, -19.999999999999996, -1e-300, -4.9e-324, -0.1, -3.3, -7.77, -13.0};
  for (int i = 1; i < 40000; ++i) temperatures.push_back(-20.0 * i / 40000.0 - 1e-7 * (i % 13));
  int differing = 0;
  for (const double t : temperatures) {
    if (t < -20.0) continue;
    // m = 1 kg/m3, liquid fraction 0, no dry soil and no latent term: C = ci
    const double capacity = LayerHeatCapacity(t, 1.0, 0.0, 0.0, 0.0, 4187.0, d0, d20);
    if (std::bit_cast<std::uint64_t>(capacity) != std::bit_cast<std::uint64_t>(blend(t))) ++differing;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(LayerHeatCapacity(-20.0, 1.0, 0.0, 0.0, 0.0, 4187.0, d0, d20), d20);
  EXPECT_EQ(LayerHeatCapacity(-0.0, 1.0, 0.0, 0.0, 0.0, 4187.0, d0, d20), d0);
  EXPECT_EQ(LayerHeatCapacity(-25.0, 1.0, 0.0, 0.0, 0.0, 4187.0, d0, d20), d20);
}

// The interval searches equal a plain scan for the largest interval, as
// the documented bisection finds it, also for tables whose points crowd
// together (steep and flat curves) and at the table values themselves.
// Four layers of steep, flat and ordinary curves, whose table points crowd
// together in different places.
SoilTableEntry CrowdedTablesSoil() {
  SoilTableEntry soil(1);
  soil.LayerCount = 4;
  soil.theta_sat = {0.45, 0.45, 0.40, 0.30, 0.50};
  soil.theta_res = {0.05, 0.05, 0.08, 0.0, 0.499};
  soil.alpha = {2.0, 2.0, 0.8, 50.0, 0.01};
  soil.Par_n = {1.5, 1.5, 2.2, 8.0, 1.1};
  soil.Par_m = {1.0 / 3.0, 1.0 / 3.0, 1.0 - 1.0 / 2.2, 1.0 - 1.0 / 8.0, 1.0 - 1.0 / 1.1};
  soil.Par_tau = {0.5, 0.5, 0.5, 0.5, 0.5};
  BuildSoilLayerTables(soil);
  return soil;
}

TEST(SoilRetentionLookups, SearchesFindTheIntervalOfAPlainScan) {
  SoilTableEntry soil = CrowdedTablesSoil();
  auto interpolate = [](const std::vector<double>& p, const std::vector<double>& q, int j, double x) {
    return q[j + 1] + (q[j] - q[j + 1]) * (x - p[j + 1]) / (p[j] - p[j + 1]);
  };
  auto checkEveryLayer = [&] {
    for (int layer = 1; layer <= soil.LayerCount; ++layer) {
      SCOPED_TRACE(layer);
      const std::vector<double>& bySuction = soil.ThetaBySuction[layer];
      const std::vector<double>& thetaTable = soil.ThetaTable[layer];
      const std::vector<double>& suctions = soil.SuctionTable[layer];
      std::vector<double> thetas;
      for (int i = 1; i <= 30; ++i) {
        for (const double value : {bySuction[i], thetaTable[i]}) {
          thetas.insert(thetas.end(), {value, std::nextafter(value, 0.0), std::nextafter(value, 1.0)});
        }
      }
      for (int k = 0; k <= 4000; ++k) thetas.push_back(0.0 + 0.5 * k / 4000.0);
      for (const double theta : thetas) {
        int j = 29;
        while (j > 1 && !(bySuction[j] > theta)) --j;
        if (theta > bySuction[30] && theta < bySuction[1]) {
          ASSERT_EQ(soil.GetSuction(layer, theta), interpolate(bySuction, suctions, j, theta)) << theta;
        }
        j = 29;
        while (j > 1 && !(thetaTable[j] > theta)) --j;
        if (theta >= thetaTable[30] && theta < thetaTable[1]) {
          ASSERT_EQ(soil.GetKRel(layer, theta, 1.0), interpolate(thetaTable, soil.KRelTable[layer], j, theta)) << theta;
        }
      }
      std::vector<double> heads;
      for (int i = 2; i <= 30; ++i) {
        const double h = suctions[i];
        heads.insert(heads.end(), {h, std::nextafter(h, 0.0), std::nextafter(h, 1e9)});
      }
      for (int k = 0; k <= 4000; ++k) heads.push_back(std::pow(10.0, -5.0 + 7.5 * k / 4000.0));
      for (const double h : heads) {
        if (!(h > 0.0 && h < 150.0)) continue;
        int j = 29;
        while (j > 1 && !(suctions[j] < h)) --j;
        const double expected = suctions[j + 1] - suctions[j] < 0.001
                                    ? bySuction[j]
                                    : bySuction[j] + (bySuction[j + 1] - bySuction[j]) * (h - suctions[j]) /
                                                         (suctions[j + 1] - suctions[j]);
        ASSERT_EQ(soil.GetTheta(layer, h), expected) << h;
      }
    }
  };
  checkEveryLayer();
  // Layers with equal tables read one record; a layer built again reads its
  // new tables, and the others keep theirs.
  auto copyLayer = [&soil](int from, int to) {
    for (LayerValues* values :
         {&soil.theta_sat, &soil.theta_res, &soil.alpha, &soil.Par_n, &soil.Par_m, &soil.Par_tau}) {
      (*values)[static_cast<std::size_t>(to)] = (*values)[static_cast<std::size_t>(from)];
    }
    soil.BuildRetentionTables(to);
  };
  copyLayer(1, 3);
  ASSERT_NO_FATAL_FAILURE(checkEveryLayer());
  copyLayer(4, 1);
  ASSERT_NO_FATAL_FAILURE(checkEveryLayer());
  copyLayer(2, 4);
  checkEveryLayer();
}

// The suction lookup from a remembered interval gives GetSuction's value bit
// for bit whatever the interval (right, wrong, none or out of range), at and
// next to the table values, at the ends and for a content that is no number;
// after a search it remembers the interval the search found.
TEST(SoilRetentionLookups, SuctionNearAnIntervalIsTheSuction) {
  const SoilTableEntry soil = CrowdedTablesSoil();
  auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  for (int layer = 1; layer <= soil.LayerCount; ++layer) {
    SCOPED_TRACE(layer);
    const std::vector<double>& bySuction = soil.ThetaBySuction[layer];
    for (const double theta : test::ContentsAtAndAroundTable(bySuction)) {
      const double expected = soil.GetSuction(layer, theta);
      for (int hint = -1; hint <= 31; ++hint) {
        int interval = hint;
        ASSERT_EQ(bits(soil.GetSuctionNear(layer, theta, interval)), bits(expected)) << theta << " " << hint;
      }
      if (theta > bySuction[30] && theta < bySuction[1]) {
        int interval = 0;
        soil.GetSuctionNear(layer, theta, interval);
        int j = 29;
        while (j > 1 && !(bySuction[j] > theta)) --j;
        EXPECT_EQ(interval, j) << theta;
      }
    }
  }
}

// A layer reports the conductivity lookup of the layer above as its own only
// while both tables are equal, also after either is built again.
TEST(SoilRetentionLookups, SameKRelAsAboveFollowsTheTables) {
  SoilTableEntry soil(1);
  soil.LayerCount = 3;
  soil.theta_sat = {0.45, 0.45, 0.45, 0.40};
  soil.theta_res = {0.05, 0.05, 0.05, 0.08};
  soil.alpha = {2.0, 2.0, 2.0, 0.8};
  soil.Par_n = {1.5, 1.5, 1.5, 2.2};
  soil.Par_m = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1.0 - 1.0 / 2.2};
  soil.Par_tau = {0.5, 0.5, 0.5, 0.5};
  BuildSoilLayerTables(soil);
  EXPECT_FALSE(soil.SameKRelAsAbove(0));
  EXPECT_TRUE(soil.SameKRelAsAbove(1));
  EXPECT_TRUE(soil.SameKRelAsAbove(2));
  EXPECT_FALSE(soil.SameKRelAsAbove(3));
  EXPECT_FALSE(soil.SameKRelAsAbove(4));
  for (const double theta : {0.06, 0.2, 0.33, 0.449})
    EXPECT_EQ(soil.GetKRel(1, theta, 1.0), soil.GetKRel(2, theta, 1.0));

  soil.alpha[3] = 2.0;  // layer 3 becomes the horizon above
  soil.Par_n[3] = 1.5;
  soil.Par_m[3] = 1.0 / 3.0;
  soil.theta_sat[3] = 0.45;
  soil.theta_res[3] = 0.05;
  soil.BuildRetentionTables(3);
  EXPECT_TRUE(soil.SameKRelAsAbove(3));
  soil.Par_tau[2] = 1.0;  // only the conductivity of layer 2 changes
  soil.BuildRetentionTables(2);
  EXPECT_FALSE(soil.SameKRelAsAbove(2));
  EXPECT_FALSE(soil.SameKRelAsAbove(3));
  std::array<double, 31> theta{};
  std::array<double, 31> kRel{};
  for (int i = 1; i <= 30; ++i) {
    theta[static_cast<std::size_t>(i)] = soil.ThetaTable[1][static_cast<std::size_t>(i)];
    kRel[static_cast<std::size_t>(i)] = soil.KRelTable[1][static_cast<std::size_t>(i)];
  }
  soil.BuildRetentionTablesFromValues(2, theta, kRel);  // layer 1's curve, given as values
  EXPECT_TRUE(soil.SameKRelAsAbove(2));
  EXPECT_TRUE(soil.SameKRelAsAbove(3));
}

// The lookups keep no state: many threads give the serial results.
TEST(SoilHydraulics, ParallelCallsGiveTheSerialResults) {
  const SoilTableEntry soil = TwoLayerSoil(1.22);
  constexpr int kRows = 64;
  constexpr int kColumns = 200;
  auto compute = [&soil](int row, int column, double* out) {
    const int layer = 1 + (row + column) % 2;
    const double h = 0.001 * (row * kColumns + column);
    const double theta = soil.GetTheta(layer, h);
    out[0] = theta;
    out[1] = soil.GetSuction(layer, theta);
    out[2] = soil.GetKRel(layer, theta, 0.35);
    const double head[3] = {0.0, -h / 2.0, -h / 3.0};
    const double thetas[3] = {0.0, theta, theta};
    double se[3] = {};
    double capacity[3] = {};
    soil.GetSaturation(se, head, thetas);
    soil.GetCapacity(capacity, head, thetas);
    out[3] = se[1] + se[2];
    out[4] = capacity[1] + capacity[2];
  };
  std::vector<double> serial(kRows * kColumns * 5);
  std::vector<double> parallel(serial.size());
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) compute(row, column, &serial[(row * kColumns + column) * 5]);
  }
  ForEachRowInParallel(0, kRows - 1, [&](int row) {
    for (int column = 0; column < kColumns; ++column) compute(row, column, &parallel[(row * kColumns + column) * 5]);
  });
  EXPECT_EQ(serial, parallel);
}

}  // namespace
}  // namespace tavrin
