// One relaxed Gauss-Seidel sweep over a layer, in the plain row-by-row order
// on any number of threads (a wavefront over tiles), and the oscillation
// count after the sweeps.
//
// A cell's new head waits for its western neighbour's, so a row alone is one
// long chain of divisions. A tile therefore runs a few rows at once, each
// row a column behind the row above: cell (r, c) is taken together with
// (r + 1, c - 1), (r + 2, c - 2) ..., which share no neighbour, and each
// still sees its northern and western neighbours new and its southern and
// eastern ones old, as in the row-by-row order. The threads' tiles cut a
// band at steps of this skew, not at columns, so a band runs its rows
// together from the western edge of the grid to the eastern one whatever
// its tiles.

#include <algorithm>
#include <cmath>

#include "soil/groundwater/groundwater_flow.h"

namespace tavrin {

namespace {

// Rows of a tile swept together.
constexpr int kRowsInStep = 8;

using groundwater::SweepRecord;
using groundwater::SweepRole;
using groundwater::SweepSums;

// What a sweep over one row reads and writes. Outside the grid a cell's own
// head stands in for its neighbour's: the first and last rows take their
// own row as the row beyond, with the weights (0, 1) of a current head.
struct SweepRow {
  double* head = nullptr;
  const double* headNorth = nullptr;
  const double* headSouth = nullptr;
  const SweepRecord* records = nullptr;
  const SweepRecord* recordsNorth = nullptr;  // row 0: zero conductances
  const SweepRole* roles = nullptr;
  const groundwater::SweepEdges* edges = nullptr;  // cells of their own sizes only
  // Time-weighted sweeps only: the start terms, (1 - alpha) h° of the rows,
  // and the weight of the current heads of the rows north and south.
  const double* startTerms = nullptr;
  double* weighted = nullptr;
  const double* weightedNorth = nullptr;
  const double* weightedSouth = nullptr;
  double alphaNorth = 1.0;
  double alphaSouth = 1.0;
  double* sweepHead = nullptr;  // adaptive factor only
  double* startHead = nullptr;
  double* previousStartHead = nullptr;
};

struct SweepConstants {
  int columns = 0;
  double alpha = 1.0;
  double omega = 1.0;
};

// The sums of a tile, kept in registers while its cells are swept.
struct SweepAccumulator {
  double largestChange = 0.0;
  double largestConfinedChange = 0.0;
  groundwater::RelaxationFactorSum factors;
  long long factorCount = 0;
};

// The kinds of sweep: time-weighted (alpha < 1), adaptive factor, cells of
// their own sizes.
template <bool kTimeWeighted, bool kAdaptive, bool kOwnCellSizes>
struct SweepKind {
  static constexpr bool timeWeighted = kTimeWeighted;
  static constexpr bool adaptive = kAdaptive;
  static constexpr bool ownCellSizes = kOwnCellSizes;
};

template <class Kind>
[[gnu::always_inline]] inline void SweepCellAt(const SweepRow& v, int c, const SweepConstants& k,
                                               SweepAccumulator& sums) {
  const SweepRole role = v.roles[c];
  if (role == SweepRole::kPassive) return;
  const SweepRecord& record = v.records[c];
  if (role == SweepRole::kFixedHead) {
    const double fixed = record.constant;
    v.head[c] = fixed;
    v.startHead[c] = fixed;
    v.previousStartHead[c] = fixed;
    if constexpr (Kind::timeWeighted) v.weighted[c] = (1.0 - k.alpha) * fixed;
    return;
  }
  groundwater::SweepCoefficients terms;
  terms.constant = record.constant;
  terms.diagonal = record.diagonal;
  terms.east = record.east;
  terms.south = record.south;
  if constexpr (Kind::ownCellSizes) {
    terms.west = v.edges[c].west;
    terms.north = v.edges[c].north;
  } else {
    terms.west = v.records[c - 1].east;
    terms.north = v.recordsNorth[c].south;
  }
  const double before = v.head[c];
  double balanced = 0.0;
  if constexpr (Kind::timeWeighted) {
    terms.startTerm = v.startTerms[c];
    const double north = v.weightedNorth[c] + v.alphaNorth * v.headNorth[c];
    const double south = v.weightedSouth[c] + v.alphaSouth * v.headSouth[c];
    const double east = c < k.columns ? v.weighted[c + 1] + k.alpha * v.head[c + 1] : before;
    const double west = c > 1 ? v.weighted[c - 1] + k.alpha * v.head[c - 1] : before;
    balanced = groundwater::BalancedHead(terms, north, south, east, west);
  } else {
    const double east = c < k.columns ? v.head[c + 1] : before;
    const double west = c > 1 ? v.head[c - 1] : before;
    balanced = groundwater::BalancedHeadImplicit(terms, v.headNorth[c], v.headSouth[c], east, west);
  }
  const double change = std::fabs(balanced - before);
  if (role == SweepRole::kFreeConfined) {
    sums.largestConfinedChange = std::max(sums.largestConfinedChange, change);
  } else {
    sums.largestChange = std::max(sums.largestChange, change);
  }
  if constexpr (!Kind::adaptive) {
    v.head[c] = groundwater::RelaxedHead(before, balanced, k.omega);
  } else {
    const double factor = groundwater::AdaptiveFactor(before, balanced, v.sweepHead[c]);
    v.head[c] = before + factor * (balanced - before);
    v.sweepHead[c] = before;
    sums.factors.Add(factor);
    ++sums.factorCount;
  }
}

// The steps first..last of kCount rows swept skewed over the columns
// 1..columns: at step s row i takes column s - i, so the rows take the
// steps 1..columns + kCount - 1. A step where every row has a column runs
// unrolled; only the steps at the western and eastern edges of the grid
// take fewer rows. The sums stay in registers (a sum in memory would chain
// every cell to the one before).
template <int kCount, class Kind>
void SweepRowsSkewed(const SweepRow* rows, int first, int last, const SweepConstants& k, SweepAccumulator& sums) {
  SweepAccumulator local = sums;
  const int columns = k.columns;
  first = std::max(first, 1);
  last = std::min(last, columns + kCount - 1);
  for (int step = first; step <= last;) {
    if (step >= kCount && step <= columns) {
      const int steadyLast = std::min(last, columns);
      for (; step <= steadyLast; ++step) {
#pragma GCC unroll 8
        for (int i = 0; i < kCount; ++i) SweepCellAt<Kind>(rows[i], step - i, k, local);
      }
    } else {
      const int to = std::min(kCount - 1, step - 1);
      for (int i = std::max(0, step - columns); i <= to; ++i) SweepCellAt<Kind>(rows[i], step - i, k, local);
      ++step;
    }
  }
  sums = local;
}

template <class Kind>
void SweepRowsSkewed(const SweepRow* rows, int count, int first, int last, const SweepConstants& k,
                     SweepAccumulator& sums) {
  switch (count) {
    case 1: return SweepRowsSkewed<1, Kind>(rows, first, last, k, sums);
    case 2: return SweepRowsSkewed<2, Kind>(rows, first, last, k, sums);
    case 3: return SweepRowsSkewed<3, Kind>(rows, first, last, k, sums);
    case 4: return SweepRowsSkewed<4, Kind>(rows, first, last, k, sums);
    case 5: return SweepRowsSkewed<5, Kind>(rows, first, last, k, sums);
    case 6: return SweepRowsSkewed<6, Kind>(rows, first, last, k, sums);
    case 7: return SweepRowsSkewed<7, Kind>(rows, first, last, k, sums);
    default: return SweepRowsSkewed<kRowsInStep, Kind>(rows, first, last, k, sums);
  }
}

}  // namespace

template <class Kind>
void gwflowclass::SweepTileAs(int n, const GridTile& tile, groundwater::SweepSums& sums) {
  GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
  SweepConstants k;
  k.columns = ncols_;
  k.alpha = settings_.alpha;
  k.omega = settings_.sorParameter;
  SweepRow rows[kRowsInStep];
  SweepAccumulator accumulator;
  // The tile's columns are steps of the whole band, row i of the band a
  // column behind row i - 1; a group of rows further down the band runs the
  // same steps its offset later.
  for (int r0 = tile.firstRow; r0 <= tile.lastRow; r0 += kRowsInStep) {
    const int offset = r0 - tile.firstRow;
    const int count = std::min(kRowsInStep, tile.lastRow - r0 + 1);
    for (int i = 0; i < count; ++i) {
      const int r = r0 + i;
      const int north = r > 1 ? r - 1 : r;
      const int south = r < nrows_ ? r + 1 : r;
      SweepRow& v = rows[i];
      v.head = l.head[r];
      v.headNorth = l.head[north];
      v.headSouth = l.head[south];
      v.records = sweepRecords_.Records(r);
      v.recordsNorth = sweepRecords_.Records(r - 1);
      v.roles = sweepRecords_.Roles(r);
      if constexpr (Kind::ownCellSizes) v.edges = sweepRecords_.Edges(r);
      if constexpr (Kind::timeWeighted) {
        v.startTerms = sweepRecords_.StartTerms(r);
        v.weighted = weightedStartHeads_[r];
        v.weightedNorth = north != r ? weightedStartHeads_[north] : zeroRow_.data();
        v.weightedSouth = south != r ? weightedStartHeads_[south] : zeroRow_.data();
        v.alphaNorth = north != r ? k.alpha : 1.0;
        v.alphaSouth = south != r ? k.alpha : 1.0;
      }
      if constexpr (Kind::adaptive) v.sweepHead = l.sweepHead[r];
      v.startHead = l.startHead[r];
      v.previousStartHead = l.previousStartHead[r];
    }
    SweepRowsSkewed<Kind>(rows, count, tile.firstColumn - offset, tile.lastColumn - offset, k, accumulator);
  }
  sums.largestChange = accumulator.largestChange;
  sums.largestConfinedChange = accumulator.largestConfinedChange;
  sums.factors = accumulator.factors;
  sums.factorCount = accumulator.factorCount;
}

void gwflowclass::SweepTile(int n, const GridTile& tile, groundwater::SweepSums& sums) {
  const bool adaptive = settings_.adaptive;
  const bool own = cellSizeX_ != nullptr;
  if (TimeWeighted()) {
    if (own) {
      adaptive ? SweepTileAs<SweepKind<true, true, true>>(n, tile, sums)
               : SweepTileAs<SweepKind<true, false, true>>(n, tile, sums);
    } else {
      adaptive ? SweepTileAs<SweepKind<true, true, false>>(n, tile, sums)
               : SweepTileAs<SweepKind<true, false, false>>(n, tile, sums);
    }
  } else if (own) {
    adaptive ? SweepTileAs<SweepKind<false, true, true>>(n, tile, sums)
             : SweepTileAs<SweepKind<false, false, true>>(n, tile, sums);
  } else {
    adaptive ? SweepTileAs<SweepKind<false, true, false>>(n, tile, sums)
             : SweepTileAs<SweepKind<false, false, false>>(n, tile, sums);
  }
}

// One thread takes each band as one tile. With several, a band follows the
// band above about two tiles behind (its tile and the skew beyond), so a
// thread's next band, `threads` bands further down, is under way about
// 2 x threads tiles after its own band started: a band of a little more
// than that many tiles keeps the thread from waiting there. A tile
// narrower than the skew would wait for several tiles above.
int gwflowclass::SweepTileColumns() const {
  if (sweepTileColumns_ > 0) return sweepTileColumns_;
  const int threads = RowLoopsUseThreads() ? omp_get_max_threads() : 1;
  const int steps = ncols_ + sweepTileRows_ - 1;
  if (threads <= 1) return std::max(1, steps);
  return std::max(sweepTileRows_, steps / (2 * (threads + 1)));
}

double gwflowclass::SORSweep(int n) {
  int sweeps = 0;
  return SweepLayer(n, 1, 0.0, sweeps);
}

double gwflowclass::SweepLayer(int n, int maxSweeps, double bound, int& sweeps) {
  GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
  if (preparedSweepLayer_ != n) PrepareSweep(n);
  // Tiles are numbered by the steps of a band's skewed rows.
  const int lead = sweepTileRows_ - 1;
  const TileLayout layout{1, 1, nrows_, ncols_ + lead, sweepTileRows_, SweepTileColumns(), lead};
  tileSums_.assign(static_cast<std::size_t>(layout.Count()), groundwater::SweepSums{});
  double largest = 0.0;
  // After each sweep, on the calling thread: the maximum and the exact sums
  // do not depend on the order of the tiles; a fifth of a confined cell's
  // change counts, and the largest of those fifths is the fifth of the
  // largest.
  const auto sweepDone = [&] {
    largest = 0.0;
    for (const groundwater::SweepSums& sums : tileSums_) {
      largest = std::max(largest, sums.largestChange);
      largest = std::max(largest, sums.largestConfinedChange / groundwater::kConfinedChangeDivisor);
      l.factorSum.Add(sums.factors);
      l.factorCount += static_cast<double>(sums.factorCount);
    }
    l.largestChange = largest;
    ++sweeps;
    return --maxSweeps > 0 && !(largest <= bound);
  };
  ForEachTileInWavefrontSweeps(
      layout,
      [this, n](const GridTile& tile) {
        groundwater::SweepSums sums;
        SweepTile(n, tile, sums);
        tileSums_[static_cast<std::size_t>(tile.index)] = sums;
      },
      sweepDone);
  return largest;
}

long long gwflowclass::CountOscillations(int n) {
  GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
  const double bound = settings_.maxerrorAllowed;
  l.oscillations = 0;
  l.oscillationSum = 0.0;
  l.oscillationMaximum = 0.0;
  for (int r = 1; r <= nrows_; ++r) {
    for (int c = 1; c <= ncols_; ++c) {
      if (!IsDomainCell(r, c) || !IsInRegion(r, c)) continue;
      const double before = l.startHead[r][c] - l.previousStartHead[r][c];
      const double now = l.head[r][c] - l.startHead[r][c];
      if ((before > bound && now < -bound) || (before < -bound && now > bound)) {
        ++l.oscillations;
        l.oscillationSum += std::fabs(now);
        l.oscillationMaximum = std::max(l.oscillationMaximum, std::fabs(now));
      }
    }
  }
  return l.oscillations;
}

}  // namespace tavrin
