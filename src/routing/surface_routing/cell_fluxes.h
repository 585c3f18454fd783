#pragma once

#include <span>

#include "framework/matrix.h"
#include "framework/model_object.h"
#include "routing/surface_routing/cell_neighbourhood.h"
#include "routing/surface_routing/strickler_coefficient.h"
#include "routing/surface_routing/surface_routing_settings.h"

// Flow velocities and discharges of one cell of surface routing toward its
// eight neighbours, and the shortest travel time over the grid that sets
// the sub time step. No registry, no I/O, no allocation.
//
// Manning-Strickler toward neighbour i with weight w_i:
//   v = k h^0.66667 sqrt(I),  I = (h(c) - h(i)) / L_i
// with h(c) the cell's elevation plus its depth d (every method) and h(i)
// the neighbour's water surface, L_i = cs (N, E, S, W) or 1.4142135 cs.
// The flow depth is that of the discharge q0 = cs^2 w_i d / dt_max the
// weight allows, h = q0 / v / cs, so v and h are iterated to a fixed point
// (v from the mean of the last two velocities, starting from the last sub
// time step's velocity or 0.1 m/s). Where the shear stress
//   tau = (k / k_St)^1.5 h 9815 I   [N/m^2]
// reaches the critical one and cf > 1, the flow concentrates into 1/cf of
// the cell width (h times cf). A flow depth above the water the cell holds
// is cut to cf d and v iterated again at that depth. Flow depths below
// 0.0001 m carry nothing. Discharge v cs h / cf; the cell's total is cut to
// cs^2 d / dt_max (the velocities stay). Method 5 takes
//   v = min(10 d^0.66667 sqrt(I), L_i / (20 dt_min)),  discharge v cs d.
//
// Velocities and discharges are kept as they are (and only fluxes level 0
// refreshed) when all eight weights are unchanged, k != 0, k != r and the
// method is not 5.

namespace tavrin {

struct CellFluxInput {
  double cellSize = 0.0;             // cs [m]
  double criticalShearStress = 0.0;  // [N/m^2]
  int subTimeStep = 0;               // k, counted from 0
  double refresh = 0.0;              // r, the sub time step at which every cell recomputes
};

// Velocity levels 1..8 [m/s] (level 0 the main direction of the flow
// directions, read), fluxes levels 1..8 [m^3/s] and level 0 (the discharge
// toward the main direction, kept when there is none), from the weights
// (levels 1..8, level 0 the unchanged count).
void CellFlux(const CellNeighbourhood& cell, const CellFluxInput& input, const SurfaceRoughness& surface,
              const SurfaceRoutingSettings& settings, ConstStackCell weights, StackCell velocity, StackCell fluxes);

// The reuse rule: all eight weights unchanged, k != 0, k != r and a method
// other than 5. CellFlux then reads nothing of the neighbourhood and only
// refreshes fluxes level 0 (RefreshMainFlux).
inline bool ReusesFluxes(ConstStackCell weights, int subTimeStep, double refresh, int method) {
  constexpr int kUnchangedAll = 8;
  return weights[0] >= kUnchangedAll && subTimeStep != 0 && subTimeStep != refresh &&
         method != kSimplifiedVelocityMethod;
}

// Fluxes level 0: the discharge toward the main direction (velocity level
// 0), kept when there is none.
inline void RefreshMainFlux(ConstStackCell velocity, StackCell fluxes) {
  const int main = static_cast<int>(velocity[0]);
  if (main >= 1 && main <= kDirections) StoreIfChanged(fluxes[0], fluxes[main]);
}

// What CellFlux writes for a cell without water (depth d <= 0): no
// velocity and no discharge toward any direction, fluxes level 0 then
// refreshed as CellFlux does. It reads nothing of the neighbourhood.
inline void DryCellFlux(StackCell velocity, StackCell fluxes) {
  for (int i = 1; i <= kDirections; ++i) {
    StoreIfChanged(velocity[i], 0.0);
    StoreIfChanged(fluxes[i], 0.0);
  }
  StoreIfChanged(fluxes[0], 0.0);
  RefreshMainFlux(velocity, fluxes);
}

// No water moving anywhere.
inline constexpr double kNoTravelTime = 1e36;  // [s]

// The shortest time cs / v [s] in which water crosses the cell toward a
// direction with weight above 0.0001 and velocity above 0.00001 m/s (cs
// also on the diagonals); kNoTravelTime when there is none.
double CellTravelTime(ConstStackCell weights, ConstStackCell velocity, double cellSize);

// The cells of a grid that surface routing computes: inside the row's
// column span, zone value not nodata and, where a region grid is given,
// its value the instance number.
struct ComputedCells {
  int rows = 0;
  int cols = 0;
  double nodata = -9999.0;
  const Matrix* zone = nullptr;
  const Matrix* region = nullptr;  // may be null
  double instance = 0.0;
  std::span<const RowSpan> rowSpans;  // entries 1..rows; empty: whole rows

  RowSpan Columns(int row) const;
  bool Computed(int row, int column) const {
    return (*zone)[row][column] != nodata && (region == nullptr || (*region)[row][column] == instance);
  }
};

// The smallest CellTravelTime over the computed cells [s].
double SmallestTravelTime(const ComputedCells& cells, const Matrix3D& weights, const Matrix3D& velocity,
                          double cellSize);

}  // namespace tavrin
