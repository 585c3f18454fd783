#include "soil/heat/soil_heat_implicit.h"

namespace tavrin::heat {

namespace {

constexpr double kWaterHeatCapacity = 4187000.0;  // volumetric, fixed for the heat the water carries [J/(m3 K)]

// Temperature of the macropore water that enters layer j: the deepest layer
// takes the temperature below the column.
double MacroporeTemperature(const HeatCarryingWater& water, const ImplicitBoundary& boundary, int j, int n) {
  return j == n ? boundary.lowerTemperature : water.inflowTemperature;
}

// Where a row lies: only the first row couples to the surface and only the
// last to the temperature below (a column of one layer does both). The
// rows are formed for their place, each with the terms of the general row,
// so that every place gives the bits the general row would.
struct RowPlace {
  bool top;
  bool bottom;
};

// Right-hand side of row j from the old temperature and the row's
// boundary and macropore coefficients, in the order the assembly forms it
// (a coefficient a row does not have is 0).
template <RowPlace kPlace, bool kWater>
double RowRhs(const TridiagonalSystem& system, const ImplicitBoundary& boundary, const HeatCarryingWater* water,
              double oldTemperature, int j, int n) {
  const double surface = kPlace.top ? system.surface[j] : 0.0;
  const double lower = kPlace.bottom ? system.lower[j] : 0.0;
  double mixingHeat = 0.0;
  if constexpr (kWater) mixingHeat = system.mixing[j] * MacroporeTemperature(*water, boundary, j, n);
  return oldTemperature + surface * boundary.surfaceTemperature + lower * boundary.lowerTemperature + mixingHeat;
}

// The last row's upper coefficient, diagonal and right-hand side after
// elimination, handed to the next row.
struct EliminatedRow {
  double upper = 0.0;
  double diagonal = 1.0;
  double rhs = 0.0;
};

struct SystemInputs {
  std::span<const double> lambda, capacity, dz;
  double step;
  const ImplicitBoundary& boundary;
  std::span<const double> oldTemperature;
  const HeatCarryingWater* water;
  int n;
};

// Assembles row j and eliminates it with the row above (Thomas algorithm
// without pivoting, the matrix is diagonally dominant).
template <RowPlace kPlace, bool kWater>
void AssembleRow(const SystemInputs& in, const TridiagonalSystem& system, int j, EliminatedRow& above) {
  const std::span<const double> lambda = in.lambda;
  const std::span<const double> dz = in.dz;
  const int n = in.n;
  const double phi = 2.0 * in.step;
  const double layerCapacity = dz[j] * in.capacity[j];
  double a = kPlace.top ? 0.0 : -phi * lambda[j - 1] / ((dz[j - 1] + dz[j]) * layerCapacity);
  double u = kPlace.bottom ? 0.0 : -phi * lambda[j] / ((dz[j] + dz[j + 1]) * layerCapacity);
  double s = kPlace.top ? phi * lambda[1] / (dz[1] * layerCapacity) : 0.0;
  double f = kPlace.bottom ? phi * lambda[n] / (dz[n] * layerCapacity) : 0.0;
  double mixing = 0.0;
  if constexpr (kWater) {
    const double k = kWaterHeatCapacity * in.step / layerCapacity;
    const double qTop = in.water->flux[j - 1];
    const double qBottom = in.water->flux[j];
    if (qTop < 0.0) {
      if (kPlace.top) {
        s -= qTop * k;
      } else {
        a += qTop * k;
      }
    }
    if (qBottom > 0.0) {
      if (kPlace.bottom) {
        f += qBottom * k;
      } else {
        u -= qBottom * k;
      }
    }
    mixing = in.water->macropore[j] * k;
  }
  // only the rows that have them read them back
  if (kPlace.top) system.surface[j] = s;
  if (kPlace.bottom) system.lower[j] = f;
  if constexpr (kWater) system.mixing[j] = mixing;
  double diagonal = 1.0 - a - u + s + f + mixing;
  double rhs = RowRhs<kPlace, kWater>(system, in.boundary, in.water, in.oldTemperature[j], j, n);
  if (!kPlace.top) {
    const double m = a / above.diagonal;
    system.multiplier[j] = m;
    diagonal -= m * above.upper;
    rhs -= m * above.rhs;
  }
  system.upper[j] = above.upper = u;
  system.diagonal[j] = above.diagonal = diagonal;
  system.rhs[j] = above.rhs = rhs;
}

// The right-hand side of row j with the matrix of the system as the last
// assembly left it.
template <RowPlace kPlace, bool kWater>
void EliminateRhs(const SystemInputs& in, const TridiagonalSystem& system, int j, EliminatedRow& above) {
  double rhs = RowRhs<kPlace, kWater>(system, in.boundary, in.water, in.oldTemperature[j], j, in.n);
  if (!kPlace.top) rhs -= system.multiplier[j] * above.rhs;
  system.rhs[j] = above.rhs = rhs;
}

// The rows in order, each formed for its place: the whole system
// (kAssemble) or only its right-hand side.
template <bool kAssemble, bool kWater>
void Eliminate(const SystemInputs& in, const TridiagonalSystem& system) {
  constexpr RowPlace kOnly{true, true}, kTop{true, false}, kInterior{false, false}, kBottom{false, true};
  const auto row = [&]<RowPlace kPlace>(int j, EliminatedRow& above) {
    if constexpr (kAssemble) {
      AssembleRow<kPlace, kWater>(in, system, j, above);
    } else {
      EliminateRhs<kPlace, kWater>(in, system, j, above);
    }
  };
  EliminatedRow above;
  const int n = in.n;
  if (n == 1) {
    row.template operator()<kOnly>(1, above);
  } else {
    row.template operator()<kTop>(1, above);
    for (int j = 2; j < n; ++j) row.template operator()<kInterior>(j, above);
    row.template operator()<kBottom>(n, above);
  }
}

// The terms of the step from the new temperatures, in the physical form of
// each flux (conduction to the boundaries, upwind heat of the water).
HeatBalance StepBalance(std::span<const double> lambda, std::span<const double> capacity, std::span<const double> dz,
                        double step, const ImplicitBoundary& boundary, std::span<const double> oldTemperature,
                        std::span<const double> t, const HeatCarryingWater* water, int n) {
  HeatBalance terms;
  for (int j = 1; j <= n; ++j) terms.stored += capacity[j] * dz[j] * (t[j] - oldTemperature[j]);
  terms.surface = 2.0 * lambda[1] / dz[1] * (boundary.surfaceTemperature - t[1]) * step;
  terms.bottom = 2.0 * lambda[n] / dz[n] * (boundary.lowerTemperature - t[n]) * step;
  if (water == nullptr) return terms;
  const std::span<const double> q = water->flux;
  double carried = 0.0;  // [K m/s]
  if (q[0] < 0.0) carried += -q[0] * (boundary.surfaceTemperature - t[1]);
  for (int j = 1; j < n; ++j) {
    if (q[j] > 0.0) carried += q[j] * (t[j + 1] - t[j]);
    if (q[j] < 0.0) carried += -q[j] * (t[j] - t[j + 1]);
  }
  if (q[n] > 0.0) carried += q[n] * (boundary.lowerTemperature - t[n]);
  for (int j = 1; j <= n; ++j) carried += water->macropore[j] * (MacroporeTemperature(*water, boundary, j, n) - t[j]);
  terms.convected = kWaterHeatCapacity * carried * step;
  return terms;
}

}  // namespace

void EliminateHeatSystem(std::span<const double> lambda, std::span<const double> capacity, std::span<const double> dz,
                         double step, const ImplicitBoundary& boundary, std::span<const double> oldTemperature,
                         const TridiagonalSystem& system, const HeatCarryingWater* water, int n, bool sameMatrix) {
  const SystemInputs in{lambda, capacity, dz, step, boundary, oldTemperature, water, n};
  if (sameMatrix) {
    water != nullptr ? Eliminate<false, true>(in, system) : Eliminate<false, false>(in, system);
  } else {
    water != nullptr ? Eliminate<true, true>(in, system) : Eliminate<true, false>(in, system);
  }
}

void SolveHeatEquationImplicit(std::span<const double> lambda, std::span<const double> capacity,
                               std::span<const double> dz, double step, const ImplicitBoundary& boundary,
                               std::span<const double> oldTemperature, const TridiagonalSystem& system,
                               std::span<double> newTemperature, const HeatCarryingWater* water, int n,
                               HeatBalance* balance, bool sameMatrix) {
  EliminateHeatSystem(lambda, capacity, dz, step, boundary, oldTemperature, system, water, n, sameMatrix);
  SubstituteHeatSystem(system, newTemperature, n, [](int, double) {});
  if (balance != nullptr) {
    balance->Add(StepBalance(lambda, capacity, dz, step, boundary, oldTemperature, newTemperature, water, n));
  }
}

}  // namespace tavrin::heat
