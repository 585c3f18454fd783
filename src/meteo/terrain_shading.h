#pragma once

#include <vector>

#include "framework/matrix.h"

// Cells in the shadow that higher terrain casts for one position of the
// sun. Rays start on the two grid edges that face the sun and run away
// from it in a digital line (one cell along the major axis per step, one
// along the minor axis whenever the error term turns non-negative). Along
// a ray the shadow line sinks by dz per step,
//     dz = (cell size / |cos a|) tan b   (rows major, |cos a| > 1/sqrt 2)
//     dz = (cell size / |sin a|) tan b   (columns major),
// a the sun azimuth (clockwise from north), b its elevation [rad]; a cell
// below the line is shaded, a cell above it lifts the line to its own
// height. Rows run from 1 at the north edge to nrows at the south edge,
// columns from 1 at the west edge to ncols at the east edge.

namespace tavrin {

struct ShadingTerrain {
  const Matrix* elevation = nullptr;  // [m]
  const Matrix* zones = nullptr;      // cells with the nodata value are passed over
  int nrows = 0;
  int ncols = 0;
  double cellsize = 0.0;  // [m]
  double nodata = -9999.0;
};

// The row and the column of the two grid edges that face the sun, on
// which the rays start.
struct SunFacingEdges {
  int row = 1;
  int column = 1;
};
SunFacingEdges SunFacingEdgesOf(const ShadingTerrain& terrain, double sunAzimuth);

// Sets `shadow` to 1 at every shaded and 0 at every lit cell a ray reaches
// (the start cells of the rays keep their value); cells no ray reaches
// keep theirs. Later rays overwrite earlier ones. Every cell of the zones
// off the two sun-facing edges is reached, so that a grid whose edges
// are cleared holds after the marks what a grid cleared whole would.
void MarkTerrainShadows(const ShadingTerrain& terrain, double sunAzimuth, double sunElevation, Matrix& shadow);

// The same marks, with the rays traced on all threads (on the calling
// thread for a grid below the row loops' threshold). Keeps one shadow line
// per ray between the calls.
class TerrainShadowTracer {
 public:
  void Mark(const ShadingTerrain& terrain, double sunAzimuth, double sunElevation, Matrix& shadow);

 private:
  std::vector<double> lines_;  // the height of every ray's shadow line [m]
};

}  // namespace tavrin
