#pragma once

#include <functional>

#include "framework/diagnostic_log.h"
#include "framework/matrix.h"
#include "framework/memory_handling.h"
#include "meteo/station_set.h"

// The stations of a file arranged as a mesh (the nodes of an atmospheric
// model grid, say) for the bicubic splines. All coordinates are those of the
// rotated frame, in which the mesh rows and columns run along x and y.

namespace tavrin {

namespace error_code {
inline constexpr int kStationMesh = 70;  // the stations do not form a mesh of equal columns
}  // namespace error_code

// Box factor of the neighbour search: a neighbour lies within a quarter of
// the average spacing of its expected place.
inline constexpr double kMeshBoxFactor = 0.25;

// The first station (in number order) strictly inside the box
// x + dx1 .. x + dx2, y + dy1 .. y + dy2 of the rotated frame, else 0.
using StationInBoxFunction = std::function<int(double x, double y, double dx1, double dx2, double dy1, double dy2)>;

// Matrices [1..rows][1..columns]; mesh row 1 is the north, column 1 the west.
struct StationMesh {
  int rows = 0;          // stations per mesh column
  int columns = 0;       // mesh columns
  Matrix stationNumber;  // station number of the file the mesh was built from
  Matrix x;              // rotated coordinates of the stations
  Matrix y;
  Matrix value;             // station values of the current step
  Matrix secondDerivative;  // of the column splines

  bool Empty() const { return rows <= 0 || columns <= 0; }
};

// 1 when any of flags[1..n] is non-zero, else 0 (also 0 for n <= 0).
int AnyFlagSet(const int* flags, int n);

// Arranges the stations as mesh columns, west to east, each ordered north to
// south: a column starts at the remaining station with the smallest x and
// grows by the stations found south and then north of its ends, with the
// average spacings A (along x) and B (along y). Columns of unequal length end
// the run with code 70. A file without stations gives an empty mesh.
StationMesh StationsToMesh(memory_handling& owner, const StationSet& stations, double spacingX, double spacingY,
                           const StationInBoxFunction& stationInBox);

// value[r][c] := the current value of the station at mesh node (r, c) in the
// given file (file 1 of the two-file methods holds the same stations).
void LoadStationValues(StationMesh& mesh, const StationSet& stations);

}  // namespace tavrin
