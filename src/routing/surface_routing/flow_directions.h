#pragma once

#include "routing/surface_routing/cell_neighbourhood.h"
#include "routing/surface_routing/surface_routing_settings.h"

// Slope, aspect and flow directions of one cell of surface routing. Each
// cell classifies itself, finds the steepest descent and the aspect of the
// water surface around it, and shares its outflow among its eight
// neighbours as flow weights. No registry, no I/O, no allocation.
//
// Gradients toward neighbour k: (h(c) - h(k)) / L_k with L_k = cs for N, E,
// S, W and 1.414 cs for the diagonals (the weights below take 1.4142135).

namespace tavrin {

enum class CellCase : int {
  kRiver = 1,     // sends no water
  kInterior = 2,  // away from the border, all eight neighbours in zones above 0
  kEdge = 3,      // every other cell; the flow directions may turn an interior cell into one
};

struct CellSlopeAspect {
  double slope = 0.0;   // largest gradient [-], negative in a pit; an angle [deg] for an edge cell with ties
  double aspect = 0.0;  // direction of steepest descent, clockwise from north [deg], 0 <= aspect < 360
  CellCase cellCase = CellCase::kRiver;
};

// The aspect [deg] of a plane with the central differences gx = (h(E) -
// h(W)) / 2cs and gy = (h(N) - h(S)) / 2cs:
//   180 - atan(gy / gx) 180/pi + 90 gx / |gx|   (gx != 0)
//   180 when gy > 0, else 0                     (gx = 0)
double CentralDifferenceAspect(double gx, double gy);

// Case, slope and aspect. The largest gradient and its direction (i - 1) 45
// deg, ties to the first in N ... NW. When two or more of NE ... NW share the
// largest gradient the aspect comes from the central differences of the
// four cardinal neighbours. An edge cell counts only the neighbours in
// zones above 0 (the others -9999) and in that tie takes its slope from the
// central differences too, atan(sqrt(gx^2 + gy^2)) in degrees; a missing
// cardinal neighbour mirrors the elevation of its opposite about h(c), or
// is h(c) when both are missing.
CellSlopeAspect SlopeAspect(const CellNeighbourhood& cell, double cellSize);

// Flow weights (levels 1..8 of the weights stack, summing to 1 or all 0),
// the count of weights unchanged within 0.01 since the previous sub time
// step (weights level 0; 0 at sub time step 0), the main direction
// (velocity level 0; 0 for none) and the water surface storage / 1000 +
// elevation (velocity level 9). A river cell changes nothing.
//
// Interior cells with a slope: the aspect's 45 deg sector d gives the main
// weight f = cos(delta), delta the deviation from its centre, and the side
// weights L, w from b = 45 - |delta| (methods 1 and 3 only, and only where
// the plan curvature is not above 0); neighbours higher than the cell lose
// their weight. Where nothing is left, and in every other case, the weights
// follow the drops h(c) - h(k) above 0.00001 (divided by 1.4142135 on the
// diagonals); methods 2, 4 and 5 keep only the largest of them.
void FlowDirections(const CellNeighbourhood& cell, int method, int subTimeStep, CellCase& cellCase, double slope,
                    double aspect, StackCell weights, StackCell velocity);

// Methods that count no water depths see only elevations, zones, river
// grids and the plan curvature, none of which a sub time step changes: from
// the second sub time step of a call on their weights and main direction
// come out as in the first, bit for bit, and only the unchanged count and
// the water surface are renewed (KeepFlowDirections, for cells that are no
// river cells).
inline bool DirectionsStayWithinCall(int method, int subTimeStep) {
  return subTimeStep > 0 && !CountsWaterDepths(method);
}

// What FlowDirections writes of a cell whose weights come out as they were:
// the unchanged count of the weights against themselves and the water
// surface of storage [mm] and elevation [m].
void KeepFlowDirections(double storage, double elevation, StackCell weights, StackCell velocity);

}  // namespace tavrin
