#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "soil/heat/soil_heat_implicit.h"

// The implicit step's solve gives, bit for bit, the plain elimination of its
// system: each row formed as the header writes it (A, U, S, F and the
// macropore term, D = 1 - A - U + S + F + w k, R = T_old + S T_s + F E +
// w k T_w), then m = A_j / D_j-1, D_j -= m U_j-1, R_j -= m R_j-1 and
// T_j = (R_j - U_j T_j+1) / D_j. The column's water follows thresholds (the
// heat step count, the frozen conductivities) that turn a change in the
// last bit of a temperature into a different water balance within days, so
// a faster form of the solve must keep these bits, in both of its paths:
// the whole system, and the right-hand side on the matrix of the step before.

namespace tavrin::heat {
namespace {

constexpr double kWaterCapacity = 4187000.0;  // [J/(m3 K)]

struct PlainColumn {
  std::vector<double> lambda, capacity, dz, old, flux, macropore;
};

std::vector<double> PlainSolve(const PlainColumn& c, double step, double surfaceT, double lowerT, double inflowT,
                               bool withWater) {
  const int n = static_cast<int>(c.lambda.size()) - 1;
  const double phi = 2.0 * step;
  std::vector<double> a(n + 1), d(n + 1), u(n + 1), r(n + 1), t(n + 1, 0.0);
  for (int j = 1; j <= n; ++j) {
    const double lc = c.dz[j] * c.capacity[j];
    double aj = j > 1 ? -phi * c.lambda[j - 1] / ((c.dz[j - 1] + c.dz[j]) * lc) : 0.0;
    double uj = j < n ? -phi * c.lambda[j] / ((c.dz[j] + c.dz[j + 1]) * lc) : 0.0;
    double s = j == 1 ? phi * c.lambda[1] / (c.dz[1] * lc) : 0.0;
    double f = j == n ? phi * c.lambda[n] / (c.dz[n] * lc) : 0.0;
    double mixing = 0.0;
    double mixingHeat = 0.0;
    if (withWater) {
      const double k = kWaterCapacity * step / lc;
      const double fromAbove = c.flux[j - 1];  // entering from above when negative
      const double fromBelow = c.flux[j];      // entering from below when positive
      if (fromAbove < 0.0 && j == 1) s -= fromAbove * k;
      if (fromAbove < 0.0 && j > 1) aj += fromAbove * k;
      if (fromBelow > 0.0 && j == n) f += fromBelow * k;
      if (fromBelow > 0.0 && j < n) uj -= fromBelow * k;
      mixing = c.macropore[j] * k;
      mixingHeat = mixing * (j == n ? lowerT : inflowT);
    }
    a[j] = aj;
    u[j] = uj;
    d[j] = 1.0 - aj - uj + s + f + mixing;
    r[j] = c.old[j] + s * surfaceT + f * lowerT + mixingHeat;
  }
  for (int j = 2; j <= n; ++j) {
    const double m = a[j] / d[j - 1];
    d[j] -= m * u[j - 1];
    r[j] -= m * r[j - 1];
  }
  t[n] = r[n] / d[n];
  for (int j = n - 1; j >= 1; --j) t[j] = (r[j] - u[j] * t[j + 1]) / d[j];
  return t;
}

// A column of n layers with uneven thicknesses, conductivities and
// capacities, water moving both ways across its boundaries and macropores.
PlainColumn MakeColumn(int n) {
  PlainColumn c;
  for (std::vector<double>* v : {&c.lambda, &c.capacity, &c.dz, &c.old, &c.macropore}) v->assign(n + 1, 0.0);
  c.flux.assign(n + 1, 0.0);
  for (int j = 1; j <= n; ++j) {
    c.dz[j] = j <= 3 ? 0.05 : j <= 7 ? 0.1 : 0.2;
    c.lambda[j] = 0.6 + 0.37 * ((j * 7) % 5);
    c.capacity[j] = 1.9e6 + 2.3e5 * ((j * 3) % 4) + 4.1e7 * (j % 4 == 1);  // a freezing layer's latent term
    c.old[j] = -3.1 + 0.83 * j;
    c.macropore[j] = j % 3 == 0 ? 3e-7 : 0.0;
  }
  c.macropore[n] = 2e-7;
  for (int j = 0; j <= n; ++j) c.flux[j] = (j % 2 == 0 ? -2.5e-7 : 1.5e-7) * (1.0 + 0.1 * j);
  return c;
}

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

TEST(SoilHeatElimination, SolveGivesThePlainEliminationBitForBit) {
  for (const int n : {1, 2, 3, 12}) {
    for (const bool withWater : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (withWater ? " layers, with water" : " layers, conduction"));
      PlainColumn c = MakeColumn(n);
      std::vector<std::vector<double>> arrays(7, std::vector<double>(n + 1, 0.0));
      const TridiagonalSystem system{arrays[0], arrays[1], arrays[2], arrays[3], arrays[4], arrays[5], arrays[6]};
      const HeatCarryingWater water{c.flux, c.macropore, 1.5};
      const double step = 864.0;
      std::vector<double> solved(n + 1, 0.0);
      ImplicitBoundary edges{-7.25, 8.5};
      SolveHeatEquationImplicit(c.lambda, c.capacity, c.dz, step, edges, c.old, system, solved,
                                withWater ? &water : nullptr, n, nullptr, false);
      std::vector<double> plain = PlainSolve(c, step, edges.surfaceTemperature, edges.lowerTemperature, 1.5, withWater);
      for (int j = 1; j <= n; ++j) EXPECT_TRUE(SameBits(solved[j], plain[j])) << "whole system, layer " << j;
      // The next step on the same matrix: other old temperatures and boundary.
      c.old = solved;
      edges = {-9.5, 8.25};
      SolveHeatEquationImplicit(c.lambda, c.capacity, c.dz, step, edges, c.old, system, solved,
                                withWater ? &water : nullptr, n, nullptr, true);
      plain = PlainSolve(c, step, edges.surfaceTemperature, edges.lowerTemperature, 1.5, withWater);
      for (int j = 1; j <= n; ++j) EXPECT_TRUE(SameBits(solved[j], plain[j])) << "same matrix, layer " << j;
      for (int j = 1; j <= n; ++j) EXPECT_NE(solved[j], c.old[j]) << "layer " << j << " did not change";
    }
  }
}

// The elimination and the substitution called apart (as the heat steps
// call them, to work on each layer as the substitution leaves it) hand
// every layer's final temperature to the callback, from the deepest layer
// up, and give the bits of the plain elimination. The system's arrays
// first serve a shorter column, whose last row leaves its lower coupling
// behind in what becomes an interior row of the longer one.
TEST(SoilHeatElimination, HalvesOnArraysOfAShorterColumnGiveThePlainEliminationLayerByLayer) {
  const int n = 12;
  std::vector<std::vector<double>> arrays(7, std::vector<double>(n + 1, 0.0));
  const TridiagonalSystem system{arrays[0], arrays[1], arrays[2], arrays[3], arrays[4], arrays[5], arrays[6]};
  const double step = 864.0;
  for (const bool withWater : {false, true}) {
    SCOPED_TRACE(withWater ? "with water" : "conduction");
    const PlainColumn shorter = MakeColumn(3);
    std::vector<double> shortSolved(4, 0.0);
    const HeatCarryingWater shortWater{shorter.flux, shorter.macropore, 1.5};
    SolveHeatEquationImplicit(shorter.lambda, shorter.capacity, shorter.dz, step, {-7.25, 8.5}, shorter.old, system,
                              shortSolved, withWater ? &shortWater : nullptr, 3, nullptr, false);
    ASSERT_NE(system.lower[3], 0.0);  // the stale coupling the longer column must not read

    PlainColumn c = MakeColumn(n);
    const HeatCarryingWater water{c.flux, c.macropore, 1.5};
    for (const bool sameMatrix : {false, true}) {
      SCOPED_TRACE(sameMatrix ? "same matrix" : "whole system");
      const ImplicitBoundary edges = sameMatrix ? ImplicitBoundary{-9.5, 8.25} : ImplicitBoundary{-7.25, 8.5};
      EliminateHeatSystem(c.lambda, c.capacity, c.dz, step, edges, c.old, system, withWater ? &water : nullptr, n,
                          sameMatrix);
      std::vector<double> solved(n + 1, 0.0);
      std::vector<int> order;
      std::vector<double> handed(n + 1, 0.0);
      SubstituteHeatSystem(system, solved, n, [&](int j, double t) {
        order.push_back(j);
        handed[j] = t;
      });
      const std::vector<double> plain =
          PlainSolve(c, step, edges.surfaceTemperature, edges.lowerTemperature, 1.5, withWater);
      ASSERT_EQ(order.size(), std::size_t{n});
      for (int k = 0; k < n; ++k) EXPECT_EQ(order[k], n - k);
      for (int j = 1; j <= n; ++j) {
        EXPECT_TRUE(SameBits(solved[j], plain[j])) << "layer " << j;
        EXPECT_TRUE(SameBits(handed[j], plain[j])) << "handed, layer " << j;
      }
      c.old = solved;
    }
  }
}

}  // namespace
}  // namespace tavrin::heat
