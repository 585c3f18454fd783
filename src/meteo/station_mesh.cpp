#include "meteo/station_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "meteo/distance_methods.h"

namespace tavrin {

namespace {

constexpr double kHalfTurn = 3.14159265359;     // [rad], the value the link directions are folded with
constexpr int kSectorCount = 18;                // sectors of the half circle
constexpr double kSectorWidth = 10.0;           // [deg]
constexpr double kHalfSectorWidth = 5.0;        // [deg]
constexpr double kMutualLinkMargin = 1.01;      // a link counted from the other end must be this much shorter
constexpr double kFoldAbove = 45.0;             // [deg] mean directions above lose a quarter turn
constexpr double kQuarterTurnDegrees = 90.0;    // [deg]
constexpr double kSmallestSlope = 0.001;        // [deg] below, the mesh counts as parallel to the axes
constexpr double kMeshAnisotropyRatio = 0.995;  // turns the rotated frame on, nearly isotropic
constexpr double kNoDistance = -9999.0;         // [m]
constexpr double kNoDistanceBelow = -1000.0;    // [m] distances below are unset

std::size_t At(int k) { return static_cast<std::size_t>(k); }

double SquaredDistance(const StationSet& s, int i, int j) {
  const double dx = s.x[At(j)] - s.x[At(i)];
  const double dy = s.y[At(j)] - s.y[At(i)];
  return dx * dx + dy * dy;
}

// Per station the station it is linked to (0: none). A candidate improves
// while no admissible one is known or when it is closer than the best
// admissible one; a station whose own link already points back is not
// admissible, unless it is the last improving candidate and more than 1 %
// closer in squared distance than the best admissible one.
std::vector<int> NearestLinks(const StationSet& stations, int n) {
  std::vector<int> neighbour(At(n) + 1, 0);
  for (int i = 1; i <= n; ++i) {
    bool found = false;
    double bestAdmissible = 0.0;
    int best = 0;
    double lastImproving = 0.0;
    int lastImprovingStation = 0;
    for (int j = 1; j <= n; ++j) {
      if (j == i) continue;
      const double e = SquaredDistance(stations, i, j);
      if (found && !(e < bestAdmissible)) continue;
      lastImproving = e;
      lastImprovingStation = j;
      const bool admissible = !(j < i && neighbour[At(j)] == i);
      if (admissible) {
        bestAdmissible = e;
        best = j;
        found = true;
      }
    }
    if (!found) continue;  // no link direction: the station stays out of the count
    if (bestAdmissible > 0.0 && bestAdmissible > kMutualLinkMargin * lastImproving) best = lastImprovingStation;
    neighbour[At(i)] = best;
  }
  return neighbour;
}

// Direction of the link from station i to station j folded into the half
// circle -90..90 degrees.
double LinkDirectionDegrees(const StationSet& s, int i, int j) {
  double angle = std::atan2(s.y[At(j)] - s.y[At(i)], s.x[At(j)] - s.x[At(i)]);
  if (angle > kQuarterTurn) angle -= kHalfTurn;
  if (angle < -kQuarterTurn) angle += kHalfTurn;
  return angle * 180.0 / kHalfTurn;
}

// Sector k covers the directions 10 k - 5 up to 10 k + 5 degrees modulo 180.
// A direction that is not finite (from coordinates that are not) falls into
// sector 0 instead of indexing outside the sector counts.
int SectorOf(double degrees) {
  double turn = std::fmod(degrees + 365.0, 360.0);
  if (!(turn >= 0.0)) turn = std::isnan(turn) ? 0.0 : turn + 360.0;
  const int tenths = static_cast<int>(turn / kSectorWidth);
  return tenths % kSectorCount;
}

// The fullest sector; of equal counts the lower sector.
int DominantSector(const std::vector<double>& directions, const std::vector<bool>& linked) {
  std::array<int, kSectorCount> count{};
  for (std::size_t k = 1; k < directions.size(); ++k) {
    if (linked[k]) ++count[At(SectorOf(directions[k]))];
  }
  int dominant = 0;
  for (int sector = 1; sector < kSectorCount; ++sector) {
    if (count[At(sector)] > count[At(dominant)]) dominant = sector;
  }
  return dominant;
}

}  // namespace

int StationsWithCoordinates(const StationSet& stations) {
  const std::size_t held =
      std::min({stations.x.size(), stations.y.size(), stations.FrameX().size(), stations.FrameY().size()});
  if (held == 0 || stations.count <= 0) return 0;
  return static_cast<int>(std::min(At(stations.count), held - 1));
}

MeshOrientation DetectMeshOrientation(const StationSet& stations) {
  const int n = StationsWithCoordinates(stations);
  const std::vector<int> neighbour = NearestLinks(stations, n);

  std::vector<double> direction(At(n) + 1, 0.0);
  std::vector<bool> linked(At(n) + 1, false);
  for (int i = 1; i <= n; ++i) {
    if (neighbour[At(i)] == 0) continue;
    direction[At(i)] = LinkDirectionDegrees(stations, i, neighbour[At(i)]);
    linked[At(i)] = true;
  }
  const int sector = DominantSector(direction, linked);

  double sum = 0.0;
  int counted = 0;
  for (int i = 1; i <= n; ++i) {
    if (!linked[At(i)] || SectorOf(direction[At(i)]) != sector) continue;
    double e = std::fmod(direction[At(i)] + 360.0, 180.0);
    if (sector == 0 && e > kHalfSectorWidth) e -= 180.0;
    const double centre = kSectorWidth * sector;
    if (centre - kHalfSectorWidth <= e && e <= centre + kHalfSectorWidth) {
      sum += e;
      ++counted;
    }
  }
  if (counted > 0) {
    double mean = sum / counted;
    if (mean > kFoldAbove) mean -= kQuarterTurnDegrees;
    if (std::fabs(mean) > kSmallestSlope) return MeshOrientation{mean, kMeshAnisotropyRatio};
  }
  return MeshOrientation{};
}

MeshSpacing AverageStationDistance(DiagnosticLog* log, const StationSet& stations) {
  if (log != nullptr)
    *log << "calculating average horizontal and vertical distance to the next station..." << kEndEntry;
  const int n = StationsWithCoordinates(stations);
  const std::vector<double>& x = stations.FrameX();
  const std::vector<double>& y = stations.FrameY();

  double horizontalSum = 0.0, verticalSum = 0.0;
  int horizontalCount = 0, verticalCount = 0;
  for (int i = 1; i <= n; ++i) {
    double east = kNoDistance, north = kNoDistance;
    for (int j = 1; j <= n; ++j) {
      if (j == i) continue;
      const double dx = x[At(j)] - x[At(i)];
      const double dy = y[At(j)] - y[At(i)];
      const double d = std::sqrt(dx * dx + dy * dy);
      if (std::fabs(dy) > std::fabs(dx)) {
        if (dy > 0.0 && (d < north || north < kNoDistanceBelow)) north = d;
      } else if (dx > 0.0 && (d < east || east < kNoDistanceBelow)) {
        east = d;
      }
    }
    if (east > kNoDistanceBelow) {
      horizontalSum += east;
      ++horizontalCount;
    }
    if (north > kNoDistanceBelow) {
      verticalSum += north;
      ++verticalCount;
    }
  }

  MeshSpacing spacing;
  if (horizontalCount > 0) spacing.horizontal = horizontalSum / horizontalCount;
  if (verticalCount > 0) spacing.vertical = verticalSum / verticalCount;
  if (log != nullptr) {
    *log << "avg. horizontal distance: " << spacing.horizontal << " m" << kEndEntry;
    *log << "avg. vertical   distance: " << spacing.vertical << " m" << kEndEntry;
  }
  return spacing;
}

int StationInBox(const StationSet& stations, double x, double y, double dx1, double dx2, double dy1, double dy2) {
  const int n = StationsWithCoordinates(stations);
  const std::vector<double>& sx = stations.FrameX();
  const std::vector<double>& sy = stations.FrameY();
  for (int k = 1; k <= n; ++k) {
    if (x + dx1 < sx[At(k)] && sx[At(k)] < x + dx2 && y + dy1 < sy[At(k)] && sy[At(k)] < y + dy2) return k;
  }
  return 0;
}

int NeighbourInBox(const StationSet& stations, const MeshSpacing& spacing, int station, MeshDirection direction) {
  if (station <= 0 || station > StationsWithCoordinates(stations)) return 0;
  const double a = spacing.horizontal;
  const double b = spacing.vertical;
  const double s = spacing.boxFactor;
  const double x = stations.FrameX()[At(station)];
  const double y = stations.FrameY()[At(station)];
  switch (direction) {
    case MeshDirection::kWest:
      return StationInBox(stations, x, y, -(1 + s) * a, -(1 - s) * a, -s * b, s * b);
    case MeshDirection::kEast:
      return StationInBox(stations, x, y, (1 - s) * a, (1 + s) * a, -s * b, s * b);
    case MeshDirection::kSouth:
      return StationInBox(stations, x, y, -s * a, s * a, -(1 + s) * b, -(1 - s) * b);
    case MeshDirection::kNorth:
      return StationInBox(stations, x, y, -s * a, s * a, (1 - s) * b, (1 + s) * b);
  }
  return 0;
}

}  // namespace tavrin
