#pragma once

#include "soil/column/soil_column_arrays.h"
#include "soil/column/soil_column_inputs.h"

// The water at the surface of one column in one inner step: the clay
// layer, the snow-runoff share, the pond or the silting-up storage (from
// which transpiration is served first), and after the iteration the split
// into infiltration, infiltration excess, direct runoff and the new pond.

namespace tavrin::soil_column {

// First layer whose bottom depth reaches the clay depth (at most n); 0
// without a clay layer.
int ClayLayer(const LayerColumn& c, bool hasClay, double clayDepth);

struct SurfaceOffer {
  double J = 0.0;                  // water offered for infiltration [m/s]
  double I = 0.0;                  // snow-runoff share [m/s]
  double Sr = 0.0;                 // silting-up runoff left for direct runoff [mm]
  double pondTranspiration = 0.0;  // transpiration served by the pond or the silting-up storage [mm]
};

// The input of the inner step [mm] and its snow-runoff share: with more
// than 10 mm of solid snow, SR_Anteil of the input runs off directly.
struct SnowRunoffSplit {
  double J = 0.0;  // offered for infiltration [mm]
  double I = 0.0;  // snow-runoff share [mm]
};
SnowRunoffSplit SplitSnowRunoff(const SoilColumnInputs& in, double input);

// Steps before the iteration. input and Sr in mm of the inner step; demand
// Dk and transpiration Tk [mm] per land-use layer, changed where the pond
// or the storage serves them; pond is ponding_storage [mm].
SurfaceOffer OfferSurfaceWater(const SoilColumnInputs& in, double input, double Sr, double mmPerRate,
                               bool pondActive, double* demand, double* transpiration, double& pond);

struct SurfaceSplit {
  double infiltration = 0.0;  // Fi [mm]
  double excess = 0.0;        // X [mm]
  double directRate = 0.0;    // QD [m/s]
  bool pondKeepsWater = false;  // the pond holds all surface water: no direct runoff
};

// After the iteration: a0 the solved surface flux, Bin0 the water from below
// that left at the surface [m/s], Fm the macropore infiltration [mm]. With
// the pond, the surface water W = (Bin0 + J + a0) dtm stays up to the
// maximum and the rest runs off.
SurfaceSplit SplitSurfaceWater(const SurfaceOffer& offer, double a0, double Bin0, double Fm, double mmPerRate,
                               bool pondActive, double maxPond, double& pond);

}  // namespace tavrin::soil_column
