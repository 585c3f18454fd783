#include "soil/heat/soil_heat_implicit.h"

namespace tavrin::heat {

namespace {

constexpr double kWaterHeatCapacity = 4187000.0;  // volumetric, fixed for the heat the water carries [J/(m3 K)]

// Temperature of the macropore water that enters layer j: the deepest layer
// takes the temperature below the column.
double MacroporeTemperature(const HeatCarryingWater& water, const ImplicitBoundary& boundary, int j, int n) {
  return j == n ? boundary.lowerTemperature : water.inflowTemperature;
}

// Right-hand side of row j from the old temperature and the row's
// boundary and macropore coefficients, in the order the assembly forms it.
double RowRhs(const TridiagonalSystem& system, const ImplicitBoundary& boundary, const HeatCarryingWater* water,
              double oldTemperature, int j, int n) {
  const double mixingHeat = water != nullptr ? system.mixing[j] * MacroporeTemperature(*water, boundary, j, n) : 0.0;
  return oldTemperature + system.surface[j] * boundary.surfaceTemperature +
         system.lower[j] * boundary.lowerTemperature + mixingHeat;
}

// Substitutes back from row n up.
void SubstituteBack(const TridiagonalSystem& system, std::span<double> solution, double lastRhs, int n) {
  double below = lastRhs / system.diagonal[n];
  solution[n] = below;
  for (int j = n - 1; j >= 1; --j) {
    below = (system.rhs[j] - system.upper[j] * below) / system.diagonal[j];
    solution[j] = below;
  }
}

// Assembles the rows in order and eliminates each with the one above as it
// is made (Thomas algorithm without pivoting, the matrix is diagonally
// dominant), the row above kept at hand; then substitutes back.
void AssembleAndSolve(std::span<const double> lambda, std::span<const double> capacity, std::span<const double> dz,
                      double step, const ImplicitBoundary& boundary, std::span<const double> oldTemperature,
                      const TridiagonalSystem& system, std::span<double> solution, const HeatCarryingWater* water,
                      int n) {
  const double phi = 2.0 * step;
  double upperAbove = 0.0;
  double diagonalAbove = 1.0;
  double rhsAbove = 0.0;
  for (int j = 1; j <= n; ++j) {
    const double layerCapacity = dz[j] * capacity[j];
    double a = j > 1 ? -phi * lambda[j - 1] / ((dz[j - 1] + dz[j]) * layerCapacity) : 0.0;
    double u = j < n ? -phi * lambda[j] / ((dz[j] + dz[j + 1]) * layerCapacity) : 0.0;
    double s = j == 1 ? phi * lambda[1] / (dz[1] * layerCapacity) : 0.0;
    double f = j == n ? phi * lambda[n] / (dz[n] * layerCapacity) : 0.0;
    double mixing = 0.0;
    if (water != nullptr) {
      const double k = kWaterHeatCapacity * step / layerCapacity;
      const double qTop = water->flux[j - 1];
      const double qBottom = water->flux[j];
      if (qTop < 0.0) {
        if (j == 1) {
          s -= qTop * k;
        } else {
          a += qTop * k;
        }
      }
      if (qBottom > 0.0) {
        if (j == n) {
          f += qBottom * k;
        } else {
          u -= qBottom * k;
        }
      }
      mixing = water->macropore[j] * k;
    }
    system.surface[j] = s;
    system.lower[j] = f;
    system.mixing[j] = mixing;
    double diagonal = 1.0 - a - u + s + f + mixing;
    double rhs = RowRhs(system, boundary, water, oldTemperature[j], j, n);
    if (j > 1) {
      const double m = a / diagonalAbove;
      system.multiplier[j] = m;
      diagonal -= m * upperAbove;
      rhs -= m * rhsAbove;
    }
    system.upper[j] = upperAbove = u;
    system.diagonal[j] = diagonalAbove = diagonal;
    system.rhs[j] = rhsAbove = rhs;
  }
  SubstituteBack(system, solution, rhsAbove, n);
}

// The same solve with the matrix of the system as the last assembly left
// it: only the right-hand side is formed and eliminated.
void SolveEliminated(const ImplicitBoundary& boundary, std::span<const double> oldTemperature,
                     const TridiagonalSystem& system, std::span<double> solution, const HeatCarryingWater* water,
                     int n) {
  double rhsAbove = 0.0;
  for (int j = 1; j <= n; ++j) {
    double rhs = RowRhs(system, boundary, water, oldTemperature[j], j, n);
    if (j > 1) rhs -= system.multiplier[j] * rhsAbove;
    system.rhs[j] = rhsAbove = rhs;
  }
  SubstituteBack(system, solution, rhsAbove, n);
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

void SolveHeatEquationImplicit(std::span<const double> lambda, std::span<const double> capacity,
                               std::span<const double> dz, double step, const ImplicitBoundary& boundary,
                               std::span<const double> oldTemperature, const TridiagonalSystem& system,
                               std::span<double> newTemperature, const HeatCarryingWater* water, int n,
                               HeatBalance* balance, bool sameMatrix) {
  if (sameMatrix) {
    SolveEliminated(boundary, oldTemperature, system, newTemperature, water, n);
  } else {
    AssembleAndSolve(lambda, capacity, dz, step, boundary, oldTemperature, system, newTemperature, water, n);
  }
  if (balance != nullptr) {
    balance->Add(StepBalance(lambda, capacity, dz, step, boundary, oldTemperature, newTemperature, water, n));
  }
}

}  // namespace tavrin::heat
