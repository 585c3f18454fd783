#pragma once

#include <string>

#include "framework/diagnostic_log.h"
#include "framework/matrix.h"

// The zone grid file: the grid whose header fixes the geometry of the whole
// run and whose cells mark the model domain.

namespace tavrin {

// The six header values of the zone grid; they become the model geometry.
struct GridHeader {
  int ncols;
  int nrows;
  double xllcorner;
  double yllcorner;
  double cellsize;
  double nodata;
};

// Reads the file (named as it stands, no directory put in front) in ASCII,
// binary double or binary float form into a new nrows x ncols grid and
// returns its header. Ends the run with code 21 when the file cannot be
// opened, 22 when its form, header or cells cannot be read, 23 when it
// cannot be closed. SIGINT is ignored while the file is read and set to its
// default action afterwards.
GridHeader ReadZoneGridFile(DiagnosticLog* log, const std::string& fileName, Matrix& grid);

}  // namespace tavrin
