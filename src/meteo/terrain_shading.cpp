#include "meteo/terrain_shading.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "framework/cache_lines.h"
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

// The grid as the rays of one sun position see it: the major offset P
// counts the steps from the sun-facing edge across the major axis, the
// minor offset q the cells from the sun-facing edge along it. Every ray
// follows the same digital line, shifted: after P steps it has made
// minorShift[P] minor steps; runStart[s] is the first step after which it
// has made s.
struct RayFrame {
  RayFrame(const ShadingTerrain& t, const RayDirection& direction, const LineStepping& line)
      : rowsMajor(line.rowsMajor),
        majorCount(line.rowsMajor ? t.nrows : t.ncols),
        minorCount(line.rowsMajor ? t.ncols : t.nrows),
        rowEdge(direction.rowStep > 0 ? 1 : t.nrows),
        rowStep(direction.rowStep),
        columnEdge(direction.columnStep < 0 ? t.ncols : 1),
        columnStep(direction.columnStep),
        minorShift(static_cast<std::size_t>(majorCount) + 1, 0) {
    long long error = -(line.majorLength / 2);
    runStart.push_back(0);
    for (int P = 1; P <= majorCount; ++P) {
      error += line.increment;
      const bool minorStep = error >= 0;
      if (minorStep) error -= line.majorLength;
      minorShift[P] = minorShift[P - 1] + (minorStep ? 1 : 0);
      if (minorStep) runStart.push_back(P);
    }
    runStart.push_back(majorCount + 1);
  }

  // The grid row and column of a major and a minor offset.
  int Row(int major, int minor) const { return rowEdge + (rowsMajor ? major : minor) * rowStep; }
  int Column(int major, int minor) const { return columnEdge + (rowsMajor ? minor : major) * columnStep; }

  bool rowsMajor;
  int majorCount;
  int minorCount;
  int rowEdge;
  int rowStep;
  int columnEdge;
  int columnStep;
  std::vector<int> minorShift;
  std::vector<int> runStart;
};

// The rays fall into two families. The front rays start on the sun-facing
// edge across the major axis, one from every minor offset b: after P steps
// each is at b + minorShift[P], so no two of them ever reach one cell. The
// side rays start on the sun-facing edge along the major axis, one from
// every major offset p > 0: after k steps at (p + k, minorShift[k]). In the
// order of tracing, a cell keeps the mark of the last ray that reached it;
// this is the front ray wherever one reaches the cell (q >= minorShift[P]),
// elsewhere the side ray that is there on the last step before its line
// makes a minor step (the one that started nearest the sun-facing corner).
// So every ray can run on its own: the front rays mark every cell they
// reach, the side rays only the cells of their last step at one minor
// offset, and no two rays write one cell. A bundle of rays is traced grid
// row after grid row, away from the sun, so that the cells it steps on in
// a row lie side by side; a ray's steps in a row follow its steps in the
// rows before.
class RayFamilies {
 public:
  RayFamilies(const ShadingTerrain& terrain, const RayFrame& frame, double drop, Matrix& shadow)
      : t_(terrain), f_(frame), drop_(drop), shadow_(shadow) {}

  // The front rays of the minor offsets first..last - 1; z holds their shadow lines.
  void TraceFrontRays(int first, int last, double* z) const {
    for (int b = first; b < last; ++b) z[b - first] = Elevation(0, b);
    if (f_.rowsMajor)
      FrontRaysAlongColumns(first, last, z);
    else
      FrontRaysAlongRows(first, last, z);
  }

  // The side rays of the major offsets first..last - 1 (first >= 1).
  void TraceSideRays(int first, int last, double* z) const {
    for (int p = first; p < last; ++p) z[p - first] = Elevation(p, 0);
    if (f_.rowsMajor)
      SideRaysAlongColumns(first, last, z);
    else
      SideRaysAlongRows(first, last, z);
  }

 private:
  // The three grids' cells of one grid row.
  struct TerrainRow {
    const double* elevation;
    const double* zones;
    double* shadow;
  };

  TerrainRow RowOf(int row) const { return TerrainRow{(*t_.elevation)[row], (*t_.zones)[row], shadow_[row]}; }
  double Elevation(int major, int minor) const {
    return (*t_.elevation)[f_.Row(major, minor)][f_.Column(major, minor)];
  }

  // Rows major: the major offset P is the row.
  void FrontRaysAlongColumns(int first, int last, double* z) const {
    for (int P = 1; P < f_.majorCount; ++P) {
      const int shift = f_.minorShift[P];
      const int end = std::min(last, f_.minorCount - shift);
      if (end <= first) return;
      const TerrainRow row = RowOf(f_.Row(P, 0));
      for (int b = first; b < end; ++b) Step(row, f_.Column(P, b + shift), z[b - first], true);
    }
  }

  void SideRaysAlongColumns(int first, int last, double* z) const {
    const std::vector<int>& shift = f_.minorShift;
    int live = first;  // rays before it have left the grid across the minor axis
    for (int P = first + 1; P < f_.majorCount; ++P) {
      while (live < last && shift[P - live] >= f_.minorCount) ++live;
      if (live >= last) return;
      const TerrainRow row = RowOf(f_.Row(P, 0));
      const int end = std::min(last, P);
      for (int p = live; p < end; ++p) {
        const int k = P - p;
        Step(row, f_.Column(P, shift[k]), z[p - first], shift[k + 1] > shift[k]);
      }
    }
  }

  // Columns major: the minor offset is the row; a ray stays in a row for
  // the steps of one run.
  void FrontRaysAlongRows(int first, int last, double* z) const {
    const int lastShift = f_.minorShift[f_.majorCount - 1];
    const int rows = std::min(f_.minorCount, last + lastShift);
    for (int q = first; q < rows; ++q) {
      const TerrainRow row = RowOf(f_.Row(0, q));
      for (int b = std::max(first, q - lastShift); b < std::min(last, q + 1); ++b) {
        const int run = q - b;
        const int end = std::min(f_.majorCount, f_.runStart[run + 1]);
        for (int P = std::max(1, f_.runStart[run]); P < end; ++P) Step(row, f_.Column(P, q), z[b - first], true);
      }
    }
  }

  void SideRaysAlongRows(int first, int last, double* z) const {
    const int lastShift = f_.minorShift[f_.majorCount - 1];
    const int rows = std::min(f_.minorCount, lastShift + 1);
    for (int q = 0; q < rows; ++q) {
      const TerrainRow row = RowOf(f_.Row(0, q));
      const int runEnd = f_.runStart[q + 1];  // the ray's last step in the row marks
      for (int p = first; p < last; ++p) {
        const int end = std::min(runEnd, f_.majorCount - p);
        for (int k = std::max(1, f_.runStart[q]); k < end; ++k)
          Step(row, f_.Column(p + k, q), z[p - first], k == runEnd - 1);
      }
    }
  }

  // One step of a ray onto a cell of the row: the line sinks, a cell below
  // it is shaded, one above it lifts it.
  void Step(const TerrainRow& row, int column, double& z, bool marks) const {
    z -= drop_;
    if (row.zones[column] == t_.nodata) return;
    const double height = row.elevation[column];
    const bool shaded = z > height;
    if (!shaded) z = height;
    if (marks) row.shadow[column] = shaded ? kShaded : kLit;
  }

  const ShadingTerrain& t_;
  const RayFrame& f_;
  double drop_;
  Matrix& shadow_;
};

// A bundle of neighbouring rays of one family, traced by one thread.
struct RayBundle {
  bool front = true;
  int first = 0;
  int last = 0;
  long long work = 0;      // cells its rays step on
  std::size_t lines = 0;  // where its rays' shadow lines start among the tracer's
};

// The shadow lines of a bundle's rays, written at every step, start on a
// cache line of their own, so that bundles traced side by side on several
// threads never write one line: sharing the line at their common edge, two
// bundles handed it to and fro at every grid row (one sun on 1000 x 1000
// cells, 8 threads: 1.16-1.22 ms on lines of their own, 1.26-1.28 ms).
// Gives every bundle its place in a store of whole cache lines; returns the
// store's size, one cache line of room included to start it on a line.
std::size_t PlaceLines(std::vector<RayBundle>& bundles) {
  std::size_t next = 0;
  for (RayBundle& bundle : bundles) {
    bundle.lines = next;
    next += WholeCacheLinesOfDoubles(static_cast<std::size_t>(std::max(bundle.last - bundle.first, 0)));
  }
  return next + kDoublesPerCacheLine;
}

double* FirstOnCacheLine(double* store) {
  const auto address = reinterpret_cast<std::uintptr_t>(store);
  return store + (kCacheLineBytes - address % kCacheLineBytes) % kCacheLineBytes / sizeof(double);
}

// Rays per bundle on several threads: about one bundle of each family per
// thread. A bundle steps down a strip of the grid and meets three grids'
// rows on new pages at every step, so that the wider the strip, the more
// work per page met, and the fewer cache lines of the shadow grid that
// bundles traced at the same time on different threads share (one sun on
// 1000 x 1000 cells: 2.67 / 1.76 / 1.45 ms on 2 / 4 / 8 threads in these
// bundles, 4.87 / 3.00 / 1.81 ms in bundles of 64 rays, 3.59 ms on one
// thread); at least 64 rays, so that a small grid's strips stay wide.
constexpr int kFewestRaysPerBundle = 64;

int RaysPerBundle(const RayFrame& frame, int threads) {
  const int rays = std::max(frame.majorCount, frame.minorCount);
  return std::max((rays + threads - 1) / std::max(threads, 1), kFewestRaysPerBundle);
}

// The bundles of both families, those with the most work first, so that
// the threads, taking them one after the other, finish at about the same
// time. One thread traces each family in one bundle: its steps in a grid
// row then run along the whole row, where the bundles of several threads
// step down strips of the grid, a few cache lines on a new page in every
// row.
std::vector<RayBundle> BundlesOf(const RayFrame& frame, int raysPerBundle) {
  const std::vector<int>& shift = frame.minorShift;
  const int K = frame.majorCount;
  const int B = frame.minorCount;
  // Steps a front ray from the minor offset q takes before it leaves the grid.
  std::vector<int> stepsFrom(static_cast<std::size_t>(B), K - 1);
  for (int P = 1, q = B - 1; P < K && q >= 0; ++P)
    while (q >= 0 && q + shift[P] >= B) stepsFrom[static_cast<std::size_t>(q--)] = P - 1;
  std::vector<RayBundle> bundles;
  for (int first = 0; first < B; first += raysPerBundle) {
    RayBundle bundle{true, first, std::min(B, first + raysPerBundle), 0};
    for (int b = bundle.first; b < bundle.last; ++b) bundle.work += stepsFrom[static_cast<std::size_t>(b)];
    bundles.push_back(bundle);
  }
  for (int first = 1; first < K; first += raysPerBundle) {
    RayBundle bundle{false, first, std::min(K, first + raysPerBundle), 0};
    for (int p = bundle.first; p < bundle.last; ++p) bundle.work += std::min(K - 1 - p, stepsFrom[0]);
    bundles.push_back(bundle);
  }
  std::sort(bundles.begin(), bundles.end(), [](const RayBundle& a, const RayBundle& b) {
    if (a.work != b.work) return a.work > b.work;
    if (a.front != b.front) return a.front;
    return a.first < b.first;
  });
  return bundles;
}

}  // namespace

SunFacingEdges SunFacingEdgesOf(const ShadingTerrain& terrain, double sunAzimuth) {
  const RayStarts rays(terrain, AwayFromSun(sunAzimuth));
  return SunFacingEdges{rays.sunRow, rays.sunColumn};
}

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

void TerrainShadowTracer::Mark(const ShadingTerrain& terrain, double sunAzimuth, double sunElevation, Matrix& shadow) {
  if (terrain.nrows < 1 || terrain.ncols < 1) return;
  const RayDirection direction = AwayFromSun(sunAzimuth);
  const LineStepping line = LineFor(terrain, sunAzimuth, sunElevation);
  const RayFrame frame(terrain, direction, line);
  const RayFamilies families(terrain, frame, line.drop, shadow);
  // A few operations per cell in a few bundles: light work, which decides
  // both the bundles and whether the loop over them takes the threads.
  constexpr RowWork kTracing = RowWork::kLight;
  const int threads = omp_get_max_threads();
  const bool oneThread = !RowLoopsUseThreads(kTracing) || threads == 1;
  std::vector<RayBundle> bundles =
      BundlesOf(frame, oneThread ? std::max(frame.majorCount, frame.minorCount) : RaysPerBundle(frame, threads));
  // One shadow line per ray, each bundle's on cache lines of their own.
  lines_.resize(PlaceLines(bundles));
  double* const lines = FirstOnCacheLine(lines_.data());
  ForEachRowInParallel(0, static_cast<int>(bundles.size()) - 1, [&](int index) {
    const RayBundle& bundle = bundles[static_cast<std::size_t>(index)];
    if (bundle.front)
      families.TraceFrontRays(bundle.first, bundle.last, lines + bundle.lines);
    else
      families.TraceSideRays(bundle.first, bundle.last, lines + bundle.lines);
  }, kTracing);
}

}  // namespace tavrin
