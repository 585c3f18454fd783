#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/diagnostic_log.h"

// One entity of a point output file: a registered grid (or stack) and the
// points at which its values are written.

namespace tavrin {

class GridRegistry;
class modelobject;

namespace error_code {
inline constexpr int kSpecialOutputSyntax = 104;            // a key missing or not readable, a block not closed
inline constexpr int kSpecialOutputCoordinateCount = 1006;  // X and Y coordinates differ in number
inline constexpr int kSpecialOutputLevels = 1007;       // levels do not fit the points or the stack; file not created
inline constexpr int kSpecialOutputOutsideGrid = 1008;  // a point outside the grid
}  // namespace error_code

// The geometry of the model grid and what the entities of a run share.
struct PointOutputContext {
  DiagnosticLog* log = nullptr;
  const modelobject* owner = nullptr;      // finds the registered grids
  const GridRegistry* registry = nullptr;  // the records found
  double xllcorner = 0.0;
  double yllcorner = 0.0;
  double cellsize = 0.0;
  int ncols = 0;
  int nrows = 0;
  int subSteps = 1;             // of [soil_surface_groundwater_substeps]
  std::string outputDirectory;  // completes relative file names (ends with its separator)
  int instanceNumber = 0;
};

struct SpecialOutputEntity {
  std::string ID;               // internal name of the registered grid
  std::string Symbol;           // column label of the file header
  std::vector<double> Xcoords;  // model coordinates of the points
  std::vector<double> Ycoords;
  std::vector<int> Level;    // stack level per point, or empty
  std::vector<int> columns;  // grid column of each point, 1..ncols
  std::vector<int> rows;     // grid row of each point, 1..nrows
  int pointCount = 0;
  int recordIndex = 0;      // registry record of ID, 0 when none is registered
  bool accumulate = false;  // a flux summed over the sub-steps of a step

  bool HasLevels() const { return !Level.empty(); }
};

// Reads the keys ID, Symbol, Xcoords, Ycoords and (optionally) Level of the
// entity text and places the points on the grid. Fails with 1006 (counts
// of X and Y differ), 1007 (levels that do not fit the points, a level
// below 0 or beyond the registered stack), 1008 (a point outside the grid)
// or SpecialOutputSyntaxError.
SpecialOutputEntity ReadSpecialOutputEntity(std::string_view text, const PointOutputContext& context);

// Whether the internal name is that of a flux that is summed over sub-steps.
bool NamesAccumulatedFlux(std::string_view internalName);

}  // namespace tavrin
