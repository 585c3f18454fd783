#include "application/region_weights.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/parallel_rows.h"

namespace tavrin {

namespace {

constexpr char kTransitionDistanceLabel[] = "transition distance (if or if not using a region grid) ";

struct CellPosition {
  int row = 0;
  int column = 0;
};

double DistanceInCells(CellPosition from, CellPosition to) {
  const double dr = from.row - to.row;
  const double dc = from.column - to.column;
  return std::sqrt(dr * dr + dc * dc);
}

// Whole cells of a radius, limited to the grid's extent so that a wide
// transition distance never overflows an int.
int WholeCells(double radius, int limit) { return static_cast<int>(std::min(std::floor(radius), double(limit))); }

// What the disc search around a cell found. w1 is the distance (whole
// cells) to the nearest cell of foreign region 2, w2 and w3 the distances
// kept for foreign regions 2 and 3; each starts at m.
struct ForeignRegions {
  double w1 = 0.0;
  double w2 = 0.0;
  double w3 = 0.0;
  double region2 = 0.0;  // 0: none found
  double region3 = 0.0;
  CellPosition nearest2;
  CellPosition nearest3;
};

struct CellWeights {
  double own = 1.0;
  double second = 0.0;
  double third = 0.0;
};

// The own weight from the distance to the nearest foreign cell:
// x = w1 / (2m) + 0.5, limited to 0.5..1 (1 at m cells and beyond, 0.5 at
// the border).
double OwnWeightByDistance(double w1, double m) {
  const double x = w1 / (2.0 * m) + 0.5;
  if (x > 1.0) return 1.0;
  if (x < 0.5) return 0.5;
  return x;
}

// Weights of the own region and two foreign regions whose nearest cells lie
// E and F cells away (reals): inverse distances 1/(m - min(E, F)),
// 1/(E + m), 1/(F + m), each less a threshold t = (0.9 - c) / (2m) with
// c = 0.5 cos(s / m * pi/2), s the smallest of the three denominators, then
// normalised to a sum of 1.
CellWeights CosineBlendWeights(double e, double f, double m) {
  double a = m - std::min(e, f);
  double own = 0.0;
  if (a <= 0.0) {
    own = 1.0;
    a = 1.0;
  } else {
    own = 1.0 / a;
  }
  const double r2 = 1.0 / (e + m);
  const double r3 = 1.0 / (f + m);
  const double s = std::min({a, e + m, f + m});
  const double c = 0.5 * std::cos(s / m * 1.5707963);
  const double t = (0.9 - c) / (2.0 * m);
  const double h1 = std::max(0.0, own - t);
  const double h2 = std::max(0.0, r2 - t);
  const double h3 = std::max(0.0, r3 - t);
  const double sum = h1 + h2 + h3;
  CellWeights weights;
  weights.own = h1 / sum;
  weights.second = h2 / sum;
  if (weights.own + weights.second > 1.0) weights.second = 1.0 - weights.own;
  weights.third = 1.0 - weights.own - weights.second;
  return weights;
}

class RegionWeightGenerator {
 public:
  RegionWeightGenerator(const Matrix& zoneGrid, RegionWeightGrids grids, int ncols, int nrows, double nodata, double m,
                        int regionCount)
      : zone_(zoneGrid),
        grids_(grids),
        ncols_(ncols),
        nrows_(nrows),
        nodata_(nodata),
        m_(m),
        regionCount_(regionCount) {}

  // Every grid to nodata wherever the zone grid has no valid cell, also
  // outside the row spans, which the cell loop does not visit. A valid cell
  // is one whose value differs from nodata, as for the zone ranking, so that
  // a positive nodata value does not void every zone code below it.
  void MaskOutsideZones() {
    Matrix& regions = *grids_.regions;
    for (int i = 1; i <= nrows_; ++i) {
      for (int j = 1; j <= ncols_; ++j) {
        if (zone_[i][j] != nodata_) continue;
        regions[i][j] = nodata_;
        SetOutputs(i, j, CellWeights{nodata_, nodata_, nodata_}, nodata_, nodata_);
      }
    }
  }

  // Reads only the region grid, writes only the cell's own weight and
  // foreign-region cells: rows may run in parallel. The region grid already
  // holds nodata where the zone grid has no valid cell.
  void ComputeCell(int i, int j) const {
    if (zone_[i][j] == nodata_) return;
    const ForeignRegions found = regionCount_ >= 2 ? SearchForeignRegions(i, j) : ForeignRegions{};
    SetOutputs(i, j, WeightsOf(found, CellPosition{i, j}), found.region2, found.region3);
  }

 private:
  // Scans the disc of radius m cells around (i, j), rows and columns in
  // increasing order, for the nearest cells of up to two foreign regions.
  ForeignRegions SearchForeignRegions(int i, int j) const {
    const Matrix& regions = *grids_.regions;
    const double own = regions[i][j];
    ForeignRegions found{m_, m_, m_, 0.0, 0.0, {i, j}, {i, j}};
    const int reach = WholeCells(m_, nrows_);
    for (int k = std::max(1, i - reach); k <= std::min(nrows_, i + reach); ++k) {
      const int a = i - k;
      const int h = WholeCells(std::sqrt(m_ * m_ - double(a) * a), ncols_);
      for (int l = std::max(1, j - h); l <= std::min(ncols_, j + h); ++l) {
        const double g = regions[k][l];
        if (g == own || g == nodata_) continue;
        const double distance = std::floor(std::sqrt(double(j - l) * (j - l) + double(a) * a));
        Consider(found, g, distance, CellPosition{k, l});
      }
    }
    return found;
  }

  void Consider(ForeignRegions& found, double g, double distance, CellPosition cell) const {
    if (found.region2 == 0.0) found.region2 = g;
    if (g == found.region2) {
      if (found.w1 >= distance) {
        found.w1 = distance;
        found.w2 = distance;
        found.nearest2 = cell;
      }
      return;
    }
    if (regionCount_ < 3) return;
    if (found.region3 == 0.0) found.region3 = g;
    if (g == found.region3) {
      if (found.w3 >= distance) {
        found.w3 = distance;
        found.nearest3 = cell;
      }
      return;
    }
    // A fourth region replaces the farther of the two when it lies nearer.
    if (found.w3 > found.w2) {
      if (found.w3 > distance) {
        found.region3 = g;
        found.w3 = distance;
        found.nearest3 = cell;
      }
    } else if (found.w2 > distance) {
      found.region2 = g;
      found.w2 = distance;
      found.nearest2 = cell;
    }
  }

  CellWeights WeightsOf(const ForeignRegions& found, CellPosition cell) const {
    CellWeights weights;
    if (regionCount_ < 2) return weights;
    weights.own = OwnWeightByDistance(found.w1, m_);
    if (regionCount_ == 2 || found.region3 == 0.0) {
      weights.second = regionCount_ == 2 || found.region2 > 0.0 ? 1.0 - weights.own : 0.0;
      return weights;
    }
    return CosineBlendWeights(DistanceInCells(cell, found.nearest2), DistanceInCells(cell, found.nearest3), m_);
  }

  void SetOutputs(int i, int j, CellWeights weights, double region2, double region3) const {
    (*grids_.weights1)[i][j] = weights.own;
    if (regionCount_ >= 2) {
      SetIfPresent(grids_.regions2, i, j, region2);
      SetIfPresent(grids_.weights2, i, j, weights.second);
    }
    if (regionCount_ >= 3) {
      SetIfPresent(grids_.regions3, i, j, region3);
      SetIfPresent(grids_.weights3, i, j, weights.third);
    }
  }

  static void SetIfPresent(Matrix* grid, int i, int j, double value) {
    if (grid != nullptr) (*grid)[i][j] = value;
  }

  const Matrix& zone_;
  RegionWeightGrids grids_;
  int ncols_;
  int nrows_;
  double nodata_;
  double m_;
  int regionCount_;
};

}  // namespace

void GenerateRegionWeights(DiagnosticLog* log, const Matrix& zoneGrid, std::span<const RowSpan> rowSpans, int ncols,
                           int nrows, double nodata, double cellsize, int regionCount, double transitionDistance,
                           RegionWeightGrids grids) {
  if (log != nullptr) *log << "generating region weight grids" << kEndEntry;
  if (!(transitionDistance > 0.0)) transitionDistance = kSmallestTransitionDistance;
  RegionWeightGenerator generator(zoneGrid, grids, ncols, nrows, nodata, transitionDistance / cellsize, regionCount);
  generator.MaskOutsideZones();
  ForEachRowInParallel(1, nrows, [&](int i) {
    const std::size_t row = static_cast<std::size_t>(i);
    const RowSpan span = row < rowSpans.size() ? rowSpans[row] : RowSpan{};
    for (int j = std::max(1, span.first); j <= std::min(ncols, span.last); ++j) generator.ComputeCell(i, j);
    InLoopCriticalSection([&] {
      if (log != nullptr) *log << ".";
    });
  });
  if (log != nullptr && nrows > 0) *log << kEndEntry;
}

double ReadTransitionDistance(modelobject& owner, ControlFile& file) {
  owner.FindSection("[region_transition_distance]", true);
  double distance = 0.0;
  std::string rest;
  owner.ReadValue(file, distance, kTransitionDistanceLabel, rest);
  if (!std::isfinite(distance)) owner.ControlFileError(kTransitionDistanceLabel, owner.ModuleName());
  return distance > 0.0 ? distance : kSmallestTransitionDistance;
}

}  // namespace tavrin
