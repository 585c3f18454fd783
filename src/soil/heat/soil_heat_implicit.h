#pragma once

#include <span>

#include "soil/heat/soil_heat_balance.h"

// Backward-Euler heat step of one column, conduction with optional heat
// carried by the soil water, as one tridiagonal system solved by
// elimination. No registry, no I/O, no allocation (the caller owns the
// system arrays).
//
// For every layer j = 1..n:  A_j T_j-1 + D_j T_j + U_j T_j+1 = R_j, with
// phi = 2 dt and
//   A_j = -phi lambda_j-1 / ((dz_j-1 + dz_j) dz_j Cv_j),   U_j = -phi lambda_j / ((dz_j + dz_j+1) dz_j Cv_j)
//   S = phi lambda_1 / (dz_1^2 Cv_1) couples layer 1 to the surface T_s = n T_air,
//   F = phi lambda_n / (dz_n^2 Cv_n) couples layer n to the lower temperature E,
//   D_j = 1 - A_j - U_j (+ S, + F),  R_j = T_old_j (+ S T_s, + F E).
// Convection in upwind form, with k_j = c_w dt / (dz_j Cv_j) (c_w = 4.187e6
// J/(m3 K)), q the water fluxes across the layer boundaries (positive
// upward, m/s) and w the macropore inflow of each layer (m/s): water that
// enters a layer brings the temperature of where it comes from,
//   from below, q[j] > 0:   U_j -= q[j] k_j       (layer n: F += q[n] k_n)
//   from above, q[j-1] < 0: A_j += q[j-1] k_j     (layer 1: S -= q[0] k_1)
//   macropores:             D_j += w_j k_j, R_j += w_j k_j T_w  (layer n: T_w = E)
// where D is formed from the modified A, U, S and F. The matrix then stays
// diagonally dominant with non-positive off-diagonals, so no new extrema
// arise (Patankar 1980, upwind differencing).

namespace tavrin::heat {

// The arrays of the system as elimination leaves them, n + 1 values each
// (index = layer); the lower diagonal is eliminated as each row is made.
// The multipliers of the elimination and the boundary and macropore
// coefficients of each row are kept, so that a step whose matrix is that of
// the step before (the same conductivities, capacities, thicknesses, step
// length and water) forms only its right-hand side.
struct TridiagonalSystem {
  std::span<double> diagonal;    // D
  std::span<double> upper;       // U
  std::span<double> rhs;         // R
  std::span<double> multiplier;  // A_j / D_j-1 of the elimination (j >= 2)
  std::span<double> surface;     // S of row 1 (the other rows have none; their values are not kept)
  std::span<double> lower;       // F of row n (likewise)
  std::span<double> mixing;      // w_j k_j of the row (with water only)
};

// The water that moves heat during the step (method 12 and above).
struct HeatCarryingWater {
  std::span<const double> flux;       // q [0..n], positive upward [m/s]
  std::span<const double> macropore;  // w [1..n], inflow into each layer [m/s]
  double inflowTemperature = 0.0;     // T_w of the macropore water [deg C]
};

// The boundary temperatures of the step.
struct ImplicitBoundary {
  double surfaceTemperature = 0.0;  // T_s = n T_air [deg C]
  double lowerTemperature = 0.0;    // E [deg C]
};

// Solves the step for newTemperature[1..n] from oldTemperature[1..n]; water
// null means conduction only. Adds the step's terms to the balance when one
// is given. With sameMatrix the system must hold the elimination of a call
// with the same lambda, capacity, dz, step and water (only the boundary
// temperatures and the old temperatures differ); its matrix is then taken
// as it is, and the result is the same, bit for bit, as that of a full
// solve.
void SolveHeatEquationImplicit(std::span<const double> lambda, std::span<const double> capacity,
                               std::span<const double> dz, double step, const ImplicitBoundary& boundary,
                               std::span<const double> oldTemperature, const TridiagonalSystem& system,
                               std::span<double> newTemperature, const HeatCarryingWater* water, int n,
                               HeatBalance* balance, bool sameMatrix = false);

// The two halves of SolveHeatEquationImplicit without the balance, for a
// caller that works on each layer's new temperature as it is made: the
// elimination of the system (the whole of it, or with sameMatrix its
// right-hand side), then the back substitution, which hands every layer's
// new temperature, from layer n up, to layerSolved(j, T_j). The work of the
// callback does not wait on the substitution's divisions and fills their
// latency. lambda and capacity may change in layerSolved: the substitution
// reads the system alone.
void EliminateHeatSystem(std::span<const double> lambda, std::span<const double> capacity, std::span<const double> dz,
                         double step, const ImplicitBoundary& boundary, std::span<const double> oldTemperature,
                         const TridiagonalSystem& system, const HeatCarryingWater* water, int n, bool sameMatrix);

template <class LayerSolved>
void SubstituteHeatSystem(const TridiagonalSystem& system, std::span<double> newTemperature, int n,
                          LayerSolved&& layerSolved) {
  double below = system.rhs[n] / system.diagonal[n];
  newTemperature[n] = below;
  layerSolved(n, below);
  for (int j = n - 1; j >= 1; --j) {
    below = (system.rhs[j] - system.upper[j] * below) / system.diagonal[j];
    newTemperature[j] = below;
    layerSolved(j, below);
  }
}

}  // namespace tavrin::heat
