/*
 * Arranges scattered stations into a rectangular mesh for bicubic splines. Columns are peeled off
 * from west to east: each starts at the westernmost station still available, grows through box
 * searches to the south and then to the north, and takes its stations out of a pool shared by all
 * columns. Once the pool is empty and the columns prove equally long, the matrices receive station
 * numbers and coordinates. Values are loaded separately by station number, so they can change with
 * each step while the arrangement stays.
 */
#include "meteo/spline_mesh.h"

#include <cstddef>
#include <deque>
#include <vector>

#include "framework/fatal_error.h"

namespace tavrin {

int AnyFlagSet(const int* flags, int n) {
  for (int k = 1; k <= n; ++k) {
    if (flags[k] != 0) return 1;
  }
  return 0;
}

namespace {

using MeshColumn = std::deque<int>;

// The available station with the smallest x; ties go to the lower number.
int WesternmostAvailable(const std::vector<double>& x, const std::vector<int>& available, int count) {
  double smallest = 1e40;
  int station = 0;
  for (int k = 1; k <= count; ++k) {
    if (available[static_cast<std::size_t>(k)] != 0 && x[static_cast<std::size_t>(k)] < smallest) {
      smallest = x[static_cast<std::size_t>(k)];
      station = k;
    }
  }
  return station;
}

// One column through the westernmost remaining station: first the stations
// south of it, appended, then those north of it, put in front.
MeshColumn BuildColumn(const StationSet& stations, std::vector<int>& available, double spacingX, double spacingY,
                       const StationInBoxFunction& stationInBox) {
  const std::vector<double>& x = stations.FrameX();
  const std::vector<double>& y = stations.FrameY();
  const double s = kMeshBoxFactor;
  const auto take = [&](int k) { available[static_cast<std::size_t>(k)] = 0; };
  // A result of 0 means an empty box. A station already taken ends the growth as well, so no
  // station enters two columns and the search cannot run in circles.
  const auto isAvailable = [&](int k) { return k > 0 && available[static_cast<std::size_t>(k)] != 0; };

  const int start = WesternmostAvailable(x, available, stations.count);
  MeshColumn column{start};
  take(start);
  for (int last = start;;) {
    const auto p = static_cast<std::size_t>(last);
    // The box is centred one spacing south of the last station. With spacings of 10 along x and 20
    // along y and s = 0.25 it spans -2.5 to 2.5 in x and -25 to -15 in y.
    const int next = stationInBox(x[p], y[p], -s * spacingX, s * spacingX, -(1 + s) * spacingY, -(1 - s) * spacingY);
    if (!isAvailable(next)) break;
    column.push_back(next);
    take(next);
    last = next;
  }
  for (int first = start;;) {
    const auto p = static_cast<std::size_t>(first);
    // The mirrored box to the north, here 15 to 25 in y for a spacing of 20. The search sets out
    // from the start station again, not from the southern end.
    const int next = stationInBox(x[p], y[p], -s * spacingX, s * spacingX, (1 - s) * spacingY, (1 + s) * spacingY);
    if (!isAvailable(next)) break;
    column.push_front(next);
    take(next);
    first = next;
  }
  return column;
}

[[noreturn]] void FailUnequalColumns(DiagnosticLog* log) {
  FailWith(log, error_code::kStationMesh,
           "FATAL: Error converting the station coordinates into a grid:\n"
           "The actual version of Tavrin-ZOL accepts only station meshs\n"
           "with an equal number of more or less equally spaced stations\n"
           "in each column, whereas the total number of both, rows \n"
           "and columns, are each virtually unlimited\n");
}

}  // namespace

StationMesh StationsToMesh(memory_handling& owner, const StationSet& stations, double spacingX, double spacingY,
                           const StationInBoxFunction& stationInBox) {
  std::vector<int> available(static_cast<std::size_t>(stations.count) + 1, 0);
  for (int k = 1; k <= stations.count; ++k) available[static_cast<std::size_t>(k)] = 1;

  std::vector<MeshColumn> columns;
  while (AnyFlagSet(available.data(), stations.count) != 0) {
    columns.push_back(BuildColumn(stations, available, spacingX, spacingY, stationInBox));
  }
  for (const MeshColumn& column : columns) {
    // A station that fits no column starts one of its own, so a single stray station is enough to
    // fail here: lengths 4, 4, 4 pass, 4, 4, 1 do not.
    if (column.size() != columns.front().size()) FailUnequalColumns(owner.Log());
  }

  StationMesh mesh;
  mesh.columns = static_cast<int>(columns.size());
  mesh.rows = columns.empty() ? 0 : static_cast<int>(columns.front().size());
  mesh.stationNumber = owner.matrix(1, mesh.rows, 1, mesh.columns);
  mesh.x = owner.matrix(1, mesh.rows, 1, mesh.columns);
  mesh.y = owner.matrix(1, mesh.rows, 1, mesh.columns);
  // Only allocated here; LoadStationValues fills it before the values can be used.
  mesh.value = owner.matrix(1, mesh.rows, 1, mesh.columns);
  mesh.secondDerivative = owner.matrix(1, mesh.rows, 1, mesh.columns);
  const std::vector<double>& x = stations.FrameX();
  const std::vector<double>& y = stations.FrameY();
  for (int c = 1; c <= mesh.columns; ++c) {
    const MeshColumn& column = columns[static_cast<std::size_t>(c - 1)];
    for (int r = 1; r <= mesh.rows; ++r) {
      // The columns count from 0, the mesh from 1, and the first entry of a column is its
      // northernmost station.
      const int station = column[static_cast<std::size_t>(r - 1)];
      mesh.stationNumber[r][c] = station;
      mesh.x[r][c] = x[static_cast<std::size_t>(station)];
      mesh.y[r][c] = y[static_cast<std::size_t>(station)];
    }
  }
  return mesh;
}

void LoadStationValues(StationMesh& mesh, const StationSet& stations) {
  for (int r = 1; r <= mesh.rows; ++r) {
    for (int c = 1; c <= mesh.columns; ++c) {
      // The station set must number its stations like the one the mesh was built from, since only
      // the stored number links node and value.
      mesh.value[r][c] = stations.value[static_cast<std::size_t>(mesh.stationNumber[r][c])];
    }
  }
}

}  // namespace tavrin
