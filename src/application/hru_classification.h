#pragma once

#include <span>
#include <string>

#include "framework/diagnostic_log.h"
#include "framework/hru_list.h"
#include "framework/matrix.h"

// The hydrologic response units of spin-up: cells with equal classified
// properties form one unit, computed at its master cell (the first cell of
// the unit met by a column-major scan: columns outer, rows inner).

namespace tavrin {

namespace error_code {
inline constexpr int kTooManyHruClasses = 1031;  // a class above 9999
}  // namespace error_code

// A registered grid that classifies the units, with its [SpinUp] settings.
struct HruClassificationGrid {
  const Matrix* grid = nullptr;
  double classWidth = 0.0;  // must be finite and above 0
  std::string method;       // a word containing "sqrt" classifies sqrt(|value|)
  std::string name;         // the grid's name for the messages
};

// Classifies every cell of this instance's part of the domain whose first
// grid holds a value: the key is the class floor(v / width) of each grid in
// turn, "%04.0lf'" each, up to the first grid that holds nodata at the cell.
// hruGrid receives the unit id of every classified cell, masterGrid the id
// at each master cell, nodata elsewhere. Without mpiRegions every domain
// cell counts as instance 0. hrus is rebuilt: the placeholder, then the
// units in the order of the scan. A class width that is not a finite
// number above 0 ends the run with code 17, a class above 9999 with 1031.
void ClassifyHrus(DiagnosticLog* log, std::span<const HruClassificationGrid> grids, const Matrix& zoneGrid,
                  const Matrix* mpiRegions, int instanceNumber, int ncols, int nrows, double nodata, Matrix& hruGrid,
                  Matrix& masterGrid, HruList& hrus);

// Numbers the units of a user-supplied HRU grid: every distinct value
// (written "%0.lf"; nodata cells included) becomes a unit, in the order of the
// column-major scan. The grid's values are replaced by the unit ids, and
// masterGrid holds the id at each master cell, nodata elsewhere. hrus is
// rebuilt as above.
void NumberHruStandardGrid(Matrix& hruGrid, Matrix& masterGrid, int ncols, int nrows, double nodata, HruList& hrus);

}  // namespace tavrin
