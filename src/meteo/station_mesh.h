#pragma once

#include "framework/diagnostic_log.h"
#include "meteo/station_set.h"

// The analysis of stations that form a regular, possibly tilted mesh (the
// nodes of an atmospheric model, say): the direction of the mesh, its mean
// spacing along the rotated axes, and the search for a neighbouring node in
// a box around a point. The look-up and spline methods rest on it.

namespace tavrin {

// Direction of a station mesh, in place of the anisotropy settings.
struct MeshOrientation {
  double slope = 0.0;  // direction of the mesh rows [deg], -45..45
  double ratio = 1.0;  // anisotropy b/a: 0.995 turns the rotated frame on
};

// Mean spacing of the mesh in the rotated frame.
struct MeshSpacing {
  double horizontal = -9999.0;  // A: mean distance to the next station east [m]; -9999 when none has one
  double vertical = -9999.0;    // B: mean distance to the next station north [m]; -9999 when none has one
  double boxFactor = 0.25;      // s: half width of a search box, in spacings
};

// The four neighbours of a mesh node.
enum class MeshDirection { kWest, kEast, kSouth, kNorth };

// The mesh direction from the plain coordinates of the stations: every
// station is linked to its nearest station (a link already counted from the
// other end is taken only when it is more than 1 % shorter in squared
// distance than every other candidate), the link directions are counted in
// 18 sectors of 10 degrees over the half circle, and the mean direction of
// the fullest sector (of equal counts the lower sector) folded into -45..45
// degrees is the slope. A slope within 0.001 degrees of 0, or no link at
// all, gives slope 0 and ratio 1; any other slope the ratio 0.995.
MeshOrientation DetectMeshOrientation(const StationSet& stations);

// The mean distance from each station to its nearest station east (links
// closer to the x axis than to the y axis) and north (links closer to the y
// axis), in the rotated frame. Logs the search and both means.
MeshSpacing AverageStationDistance(DiagnosticLog* log, const StationSet& stations);

// The first station k (in number order) strictly inside the box
// x + dx1 < X'_k < x + dx2, y + dy1 < Y'_k < y + dy2 of the rotated frame;
// 0 when there is none.
int StationInBox(const StationSet& stations, double x, double y, double dx1, double dx2, double dy1, double dy2);

// The neighbour of station `station` in the given direction: the station in
// the box one spacing away, (1 - s) to (1 + s) spacings along the direction
// and -s to s spacings across it. 0 when there is none or when `station` is 0.
int NeighbourInBox(const StationSet& stations, const MeshSpacing& spacing, int station, MeshDirection direction);

// The number of stations whose coordinate arrays hold an element for them
// (the count, limited to what the arrays hold).
int StationsWithCoordinates(const StationSet& stations);

}  // namespace tavrin
