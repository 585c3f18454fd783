#include "meteo/terrain_shading.h"

#include <omp.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "framework/parallel_rows.h"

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

// Follows one ray and tells mark(row, column, shaded) about every cell it
// reaches; the rays read only the elevation and the zones.
class RayTracer {
 public:
  RayTracer(const ShadingTerrain& terrain, const RayDirection& direction, const LineStepping& line)
      : t_(terrain), direction_(direction), line_(line) {}

  template <class Mark>
  void Trace(int row, int column, Mark&& mark) const {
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
        mark(row, column, true);
      } else {
        mark(row, column, false);
        z = elevation[row][column];
      }
    }
  }

 private:
  const ShadingTerrain& t_;
  RayDirection direction_;
  LineStepping line_;
};

// The rays of a sun position in the order in which they are traced: one
// from every row of the sun-facing edge column, from the edge away from
// the sun towards the sun-facing edge row, then one from every column of
// the sun-facing edge row, from the far side towards the sun-facing edge
// column. Later rays overwrite what earlier ones marked.
struct RayStarts {
  explicit RayStarts(const ShadingTerrain& t, const RayDirection& direction)
      : sideRays(t.nrows - 1),
        count(t.nrows - 1 + t.ncols),
        sunRow(direction.rowStep > 0 ? 1 : t.nrows),
        sunColumn(direction.columnStep < 0 ? t.ncols : 1),
        firstRow(direction.rowStep > 0 ? t.nrows : 1),
        rowOrder(direction.rowStep > 0 ? -1 : +1),
        firstColumn(direction.columnStep < 0 ? 1 : t.ncols),
        columnOrder(direction.columnStep < 0 ? +1 : -1) {}

  // Row and column where the ray of the number (0 .. count - 1) starts.
  void Start(int ray, int& row, int& column) const {
    if (ray < sideRays) {
      row = firstRow + ray * rowOrder;
      column = sunColumn;
    } else {
      row = sunRow;
      column = firstColumn + (ray - sideRays) * columnOrder;
    }
  }

  int sideRays;
  int count;
  int sunRow;
  int sunColumn;
  int firstRow;
  int rowOrder;
  int firstColumn;
  int columnOrder;
};

constexpr std::int32_t kNoRay = -1;

}  // namespace

void MarkTerrainShadows(const ShadingTerrain& terrain, double sunAzimuth, double sunElevation, Matrix& shadow) {
  if (terrain.nrows < 1 || terrain.ncols < 1) return;
  const RayDirection direction = AwayFromSun(sunAzimuth);
  const RayTracer tracer(terrain, direction, LineFor(terrain, sunAzimuth, sunElevation));
  const RayStarts rays(terrain, direction);
  for (int ray = 0; ray < rays.count; ++ray) {
    int row = 0;
    int column = 0;
    rays.Start(ray, row, column);
    tracer.Trace(row, column, [&](int i, int j, bool shaded) { shadow[i][j] = shaded ? kShaded : kLit; });
  }
}

// Every cell keeps the mark of the last ray (in tracing order) that reached
// it, as in MarkTerrainShadows: the rays run on all threads and each cell
// records the largest 2 * ray + shaded it was given (an atomic maximum),
// so that the largest ray number wins whatever the threads' order. A pass
// over the rows then writes the marks and clears the record.
void TerrainShadowTracer::Mark(const ShadingTerrain& terrain, double sunAzimuth, double sunElevation,
                               Matrix& shadow) {
  if (terrain.nrows < 1 || terrain.ncols < 1) return;
  // One thread traces the rays in their order at once.
  if (!RowLoopsUseThreads() || omp_get_max_threads() < 2) {
    MarkTerrainShadows(terrain, sunAzimuth, sunElevation, shadow);
    return;
  }
  const std::size_t ncols = static_cast<std::size_t>(terrain.ncols);
  const std::size_t cells = static_cast<std::size_t>(terrain.nrows) * ncols;
  if (lastMark_.size() != cells) lastMark_.assign(cells, kNoRay);
  const RayDirection direction = AwayFromSun(sunAzimuth);
  const RayTracer tracer(terrain, direction, LineFor(terrain, sunAzimuth, sunElevation));
  const RayStarts rays(terrain, direction);
  ForEachRowInParallel(0, rays.count - 1, [&](int ray) {
    int row = 0;
    int column = 0;
    rays.Start(ray, row, column);
    tracer.Trace(row, column, [&](int i, int j, bool shaded) {
      const std::int32_t mark = 2 * ray + (shaded ? 1 : 0);
      const std::size_t cell = static_cast<std::size_t>(i - 1) * ncols + static_cast<std::size_t>(j - 1);
      std::atomic_ref<std::int32_t> last(lastMark_[cell]);
      std::int32_t seen = last.load(std::memory_order_relaxed);
      while (seen < mark && !last.compare_exchange_weak(seen, mark, std::memory_order_relaxed)) {
      }
    });
  });
  ForEachRowInParallel(1, terrain.nrows, [&](int i) {
    std::int32_t* const marks = &lastMark_[static_cast<std::size_t>(i - 1) * ncols];
    for (int j = 1; j <= terrain.ncols; ++j) {
      std::int32_t& mark = marks[j - 1];
      if (mark == kNoRay) continue;
      shadow[i][j] = (mark & 1) != 0 ? kShaded : kLit;
      mark = kNoRay;
    }
  });
}

}  // namespace tavrin
