#pragma once

#include <span>

#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "framework/matrix.h"
#include "framework/model_object.h"

// The weights with which the regional superposition blends the fields of a
// cell's own region and of up to two neighbouring (foreign) regions.

namespace tavrin {

// A transition distance of 0 or below is replaced by this one, far below a
// cell: no foreign cell is found and every cell keeps its own region.
inline constexpr double kSmallestTransitionDistance = 0.01;

// The grids GenerateRegionWeights works on, all nrows x ncols. regions2 and
// weights2 are null with fewer than 2 regions, regions3 and weights3 with
// fewer than 3.
struct RegionWeightGrids {
  Matrix* regions;   // region code of every cell; set to nodata outside the zone grid's valid cells
  Matrix* weights1;  // weight of the cell's own region
  Matrix* regions2;  // code of the nearest foreign region, 0 when none
  Matrix* weights2;
  Matrix* regions3;  // code of the second foreign region, 0 when none
  Matrix* weights3;
};

// Fills the weight and foreign-region grids over the row spans (index =
// row, 1..nrows) of the zone grid. m = transition distance / cell size is
// the transition width in cells: a cell whose nearest foreign cell lies L
// whole cells away keeps the own weight L / (2m) + 0.5 (limited to
// 0.5..1); with three or more regions two foreign regions share the rest
// by their distances. Cells outside the zones get nodata in every grid. Logs
// "generating region weight grids" and one "." per row.
void GenerateRegionWeights(DiagnosticLog* log, const Matrix& zoneGrid, std::span<const RowSpan> rowSpans, int ncols,
                           int nrows, double nodata, double cellsize, int regionCount, double transitionDistance,
                           RegionWeightGrids grids);

// Reads the transition distance (in the unit of the cell size) from the
// required section [region_transition_distance] of the owner's open control
// file; a value of 0 or below becomes kSmallestTransitionDistance. A missing
// section or an unreadable or non-finite value is a control-file error (17).
double ReadTransitionDistance(modelobject& owner, ControlFile& file);

}  // namespace tavrin
