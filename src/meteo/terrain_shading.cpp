#include "meteo/terrain_shading.h"

#include <cmath>
#include <cstdlib>

namespace tavrin {

namespace {

// Quadrant limits of the azimuth [rad].
constexpr double kEastAzimuth = 1.570796326795;
constexpr double kSouthAzimuth = 3.14159265359;
constexpr double kWestAzimuth = 4.712388980385;
// |cos a| above this: the sun stands nearer north or south than east or west.
constexpr double kRowsMajorCosine = 0.707106781;

constexpr double kShaded = 1.0;
constexpr double kLit = 0.0;

// Where the rays go: away from the sun.
struct RayDirection {
  int rowStep = 0;     // +1 south, -1 north
  int columnStep = 0;  // -1 west, +1 east
};

RayDirection AwayFromSun(double azimuth) {
  if (azimuth <= kEastAzimuth) return RayDirection{+1, -1};
  if (azimuth <= kSouthAzimuth) return RayDirection{-1, -1};
  if (azimuth <= kWestAzimuth) return RayDirection{-1, +1};
  return RayDirection{+1, +1};
}

// The digital line of every ray of one sun position.
struct LineStepping {
  bool rowsMajor = true;
  long long majorLength = 1;  // K: rows or columns of the grid
  long long increment = 0;    // error growth per step
  double drop = 0.0;          // dz: sinking of the shadow line per step [m]
};

LineStepping LineFor(const ShadingTerrain& t, double azimuth, double sunElevation) {
  const double c = std::cos(azimuth);
  const double s = std::sin(azimuth);
  const double rise = std::tan(sunElevation);
  if (std::fabs(c) > kRowsMajorCosine) {
    return LineStepping{true, t.nrows, static_cast<long long>(std::trunc(std::fabs(t.nrows * s / c))),
                        std::fabs(t.cellsize / c) * rise};
  }
  return LineStepping{false, t.ncols, static_cast<long long>(std::trunc(std::fabs(t.ncols * c / s))),
                      std::fabs(t.cellsize / s) * rise};
}

class RayTracer {
 public:
  RayTracer(const ShadingTerrain& terrain, const RayDirection& direction, const LineStepping& line, Matrix& shadow)
      : t_(terrain), direction_(direction), line_(line), shadow_(shadow) {}

  void Trace(int row, int column) const {
    const Matrix& elevation = *t_.elevation;
    const Matrix& zones = *t_.zones;
    double z = elevation[row][column];
    long long error = -(line_.majorLength / 2);
    for (;;) {
      int nextRow = row;
      int nextColumn = column;
      error += line_.increment;
      const bool minorStep = error >= 0;
      if (minorStep) error -= line_.majorLength;
      if (line_.rowsMajor) {
        nextRow += direction_.rowStep;
        if (minorStep) nextColumn += direction_.columnStep;
      } else {
        nextColumn += direction_.columnStep;
        if (minorStep) nextRow += direction_.rowStep;
      }
      if (nextRow < 1 || nextRow > t_.nrows || nextColumn < 1 || nextColumn > t_.ncols) return;
      row = nextRow;
      column = nextColumn;
      z -= line_.drop;
      if (zones[row][column] == t_.nodata) continue;
      if (z > elevation[row][column]) {
        shadow_[row][column] = kShaded;
      } else {
        shadow_[row][column] = kLit;
        z = elevation[row][column];
      }
    }
  }

 private:
  const ShadingTerrain& t_;
  RayDirection direction_;
  LineStepping line_;
  Matrix& shadow_;
};

}  // namespace

void MarkTerrainShadows(const ShadingTerrain& terrain, double sunAzimuth, double sunElevation, Matrix& shadow) {
  if (terrain.nrows < 1 || terrain.ncols < 1) return;
  const RayDirection direction = AwayFromSun(sunAzimuth);
  const RayTracer tracer(terrain, direction, LineFor(terrain, sunAzimuth, sunElevation), shadow);

  // The edges that face the sun.
  const int sunRow = direction.rowStep > 0 ? 1 : terrain.nrows;
  const int sunColumn = direction.columnStep < 0 ? terrain.ncols : 1;
  // Start rows from the edge away from the sun towards the sun-facing edge.
  const int firstRow = direction.rowStep > 0 ? terrain.nrows : 1;
  const int rowOrder = direction.rowStep > 0 ? -1 : +1;
  for (int row = firstRow;; row += rowOrder) {
    if (row != sunRow) {
      tracer.Trace(row, sunColumn);
      continue;
    }
    // The sun-facing edge row starts a ray in every column, from the far
    // side towards the sun-facing edge column.
    const int firstColumn = direction.columnStep < 0 ? 1 : terrain.ncols;
    const int columnOrder = direction.columnStep < 0 ? +1 : -1;
    for (int column = firstColumn;; column += columnOrder) {
      tracer.Trace(row, column);
      if (column == sunColumn) break;
    }
    break;
  }
}

}  // namespace tavrin
