#include "routing/surface_routing/strickler_coefficient.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "routing/surface_routing/land_use_roughness.h"

namespace tavrin {
namespace {

SurfaceRoughness Surface(int cultivation, double kSt = 20.0) { return test::DefaultRoughness(cultivation, kSt); }

SurfaceRoutingSettings Settings(int anlIterationLimit = 50, double minimumCropFlowDepth = 0.001) {
  SurfaceRoutingSettings s;
  s.anlTolerance = 1e-4;
  s.anlIterationLimit = anlIterationLimit;
  s.minimumCropFlowDepth = minimumCropFlowDepth;
  return s;
}

struct StricklerCase {
  std::string name;
  SurfaceRoughness surface;
  SurfaceRoutingSettings settings;
  double v, h, s;
  double k;
};

// Stems of 5 mm (10 mm where noted) at 0.2 m by 0.15 m, k_St 20. The values
// of the stem rows were worked through the steps of the drag model one by
// one (drag coefficient, slope, wake length and width, blockage, Froude
// number, depth ratio) in double precision; the conserving rows are
// Re^c3 / (c1 (100 rc)^c2).
std::vector<StricklerCase> Cases() {
  auto stems = [](double diameter) {
    SurfaceRoughness s = Surface(2);
    s.stemDiameter = diameter;
    s.stemSpacingX = 0.2;
    s.stemSpacingY = 0.15;
    return s;
  };
  SurfaceRoughness conserving = Surface(1);
  conserving.residueCover = 0.3;
  conserving.roughHigh = {0.03, 0.5, 0.1};
  SurfaceRoughness noResidue = conserving;
  noResidue.residueCover = 0.0;
  SurfaceRoughness noC1 = conserving;
  noC1.roughLow[0] = 0.0;
  return {
      {"cultivation 3, slow and shallow", Surface(3), Settings(), 0.01, 1e-4, 0.1, 20.0},
      {"cultivation 3, fast and deep", Surface(3), Settings(), 5.0, 2.0, 1.0, 20.0},
      {"an unknown cultivation counts as 3", Surface(7, 33.0), Settings(), 0.3, 0.1, 0.1, 33.0},
      {"A_NL limit 0: A_NL = 50 D, c_b = 0.4", stems(0.005), Settings(0), 0.1, 0.02, 0.1, 17.424998521040422},
      {"Re_D below 800: C_D = 3.07 Re_D^-0.168", stems(0.005), Settings(), 0.1, 0.02, 0.1, 16.373940722301157},
      {"Re_D 800 to 8000: C_D = 1", stems(0.005), Settings(), 0.5, 0.1, 0.1, 15.833129086609613},
      {"Re_D 8000 to 10000: C_D = 1.2", stems(0.01), Settings(), 0.9, 0.4, 0.1, 6.378151592060444},
      {"Re_D from 10000: C_D = C_WR", stems(0.01), Settings(), 1.2, 0.6, 0.1, 5.4559951526914405},
      {"B^3 Fr above 0.666: Fr = 2 / (3 B^3)", stems(0.005), Settings(), 1.0, 0.02, 0.1, 19.577041293182926},
      {"Fr below 0.05: K = 799.9999999999999", stems(0.005), Settings(), 0.02, 0.05, 0.1, 2.9363516442188304},
      {"Fr below 0.05 and A_NL limit 0", stems(0.005), Settings(0), 0.02, 0.05, 0.1, 4.34959070021905},
      {"conserving, Re below 20000", conserving, Settings(), 0.1, 0.01, 0.1, 14.55851221384838},
      {"conserving, Re from 20000", conserving, Settings(), 0.5, 0.02, 0.1, 17.5599840483547},
      {"conserving without residue: k_St", noResidue, Settings(), 0.1, 0.01, 0.1, 20.0},
      {"conserving with c1 = 0: k_St", noC1, Settings(), 0.1, 0.01, 0.1, 20.0},
  };
}

TEST(StricklerCoefficientTest, CasesWorkedThroughByHand) {
  for (const StricklerCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(StricklerCoefficient(c.surface, c.settings, c.v, c.h, c.s), c.k, 1e-12 * c.k);
  }
}

// Without stems the plant drag is 0 and k = sqrt(8g / (h^0.3333 lambda_S))
// is k_St up to the rounding of the two divisions.
TEST(StricklerCoefficientTest, NonconservingWithoutStemsIsTheSurfaceCoefficient) {
  SurfaceRoughness thin = Surface(2);
  thin.stemDiameter = 0.0009;
  EXPECT_DOUBLE_EQ(StricklerCoefficient(thin, Settings(), 0.2, 0.05, 0.1), 20.0);
  SurfaceRoughness shallow = Surface(2);
  EXPECT_DOUBLE_EQ(StricklerCoefficient(shallow, Settings(50, 0.05), 0.2, 0.049, 0.1), 20.0);
}

struct CellFluxPass {
  double v, h, s;
};

// One cell's coefficient over many passes keeps the residue terms of both
// coefficient sets (and the stems' h^0.3333 of a fixed depth) from pass to
// pass; every pass must still give the direct evaluation bit for bit, in
// whatever order the passes cross the Reynolds limit of the coefficients.
TEST(StricklerCoefficientTest, OneCellOverManyPassesEqualsTheDirectEvaluationBitForBit) {
  std::vector<CellFluxPass> passes;
  for (double v : {1e-5, 0.003, 0.05, 0.4, 2.5}) {
    for (double h : {1e-9, 1e-4, 0.0011, 0.02, 0.3, 1.5}) passes.push_back({v, h, 0.1});
  }
  std::mt19937_64 random(55);
  std::uniform_real_distribution<double> exponent(-6.0, 0.5);
  for (int n = 0; n < 2000; ++n) passes.push_back({std::pow(10.0, exponent(random)), std::pow(10.0, exponent(random)), 0.2});

  std::vector<StricklerCase> surfaces = Cases();
  SurfaceRoughness residueAbove1 = Surface(1);
  residueAbove1.residueCover = 0.9;
  residueAbove1.roughLow = {0.05, 1.3, 0.2};
  residueAbove1.roughHigh = {0.0198, 0.712, 0.142};
  surfaces.push_back({"conserving, other coefficients", residueAbove1, Settings(), 0, 0, 0, 0});
  for (const StricklerCase& c : surfaces) {
    SCOPED_TRACE(c.name);
    CellStricklerCoefficient cell(c.surface, c.settings);
    int differing = 0;
    for (const CellFluxPass& p : passes) {
      const double direct = StricklerCoefficient(c.surface, c.settings, p.v, p.h, p.s);
      const double pass = cell(p.v, p.h, p.s);
      const double atDepth = cell.AtDepth(p.v, p.h, cell.FrictionDepthPower(p.h), p.s);
      if (std::bit_cast<std::uint64_t>(pass) != std::bit_cast<std::uint64_t>(direct) ||
          std::bit_cast<std::uint64_t>(atDepth) != std::bit_cast<std::uint64_t>(direct)) {
        ADD_FAILURE() << "v " << p.v << ", h " << p.h << ": " << pass << ", " << atDepth << " against " << direct;
        if (++differing == 5) break;
      }
    }
  }
}

std::int64_t UlpDistance(double a, double b) {
  std::int64_t ia = 0, ib = 0;
  std::memcpy(&ia, &a, sizeof a);
  std::memcpy(&ib, &b, sizeof b);
  return ia > ib ? ia - ib : ib - ia;
}

TEST(StricklerCoefficientTest, WithoutStemsAtMostTwoUlpFromTheSurfaceCoefficient) {
  std::mt19937_64 random(48);
  std::uniform_real_distribution<double> kSt(5.0, 100.0);
  std::uniform_real_distribution<double> depth(1e-4, 0.5);
  SurfaceRoughness s = Surface(2);
  s.stemDiameter = 0.0;
  int exact = 0;
  std::int64_t farthest = 0;
  constexpr int kCases = 100000;
  for (int n = 0; n < kCases; ++n) {
    s.kSt = kSt(random);
    const double k = StricklerCoefficient(s, Settings(), 0.1, depth(random), 0.1);
    const std::int64_t ulps = UlpDistance(k, s.kSt);
    farthest = std::max(farthest, ulps);
    exact += ulps == 0 ? 1 : 0;
  }
  EXPECT_LE(farthest, 2);
  EXPECT_GT(exact, kCases / 2) << exact << " exact";
}

}  // namespace
}  // namespace tavrin
