#include "meteo/distance_methods.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace tavrin {
namespace {

// Weight code of an exponent. An exponent whose code does not fit an int
// (or is no number) takes the general power rule, as every code but 2000
// and 1000 does.
int WeightCodeOf(double power) {
  const double code = std::floor(1000.0 * power);
  constexpr double kLowest = std::numeric_limits<int>::min();
  constexpr double kHighest = std::numeric_limits<int>::max();
  if (!(code >= kLowest && code <= kHighest)) return 0;
  return static_cast<int>(code);
}

// Number of stations whose arrays hold an element; guards the loops
// against a set whose arrays are shorter than its count.
std::size_t StationsIn(const StationSet& stations, const std::vector<double>& frameX,
                       const std::vector<double>& frameY) {
  if (stations.count <= 0) return 0;
  std::size_t n = static_cast<std::size_t>(stations.count);
  for (const std::vector<double>* array : {&stations.value, &frameX, &frameY}) {
    n = std::min(n, array->empty() ? 0 : array->size() - 1);
  }
  return n;
}

// Start of the nearest-station searches [map units^2]: no radius applies.
constexpr double kFartherThanAnyStation = 1e20;
// Inversion heights at or below this mean a single lapse rate [m].
constexpr double kNoInversion = -9998.0;

// Squared distance of station k from (x, y) in plain map coordinates.
double SquaredDistance(const StationSet& stations, std::size_t k, double x, double y) {
  const double dx = stations.x[k] - x;
  const double dy = stations.y[k] - y;
  return dx * dx + dy * dy;
}

// Station weights of the three weight codes, from the squared distance d2
// [map units^2]; 0 beyond the radius D. A station on the cell counts as one
// map unit away.
//   code 2000: w = 1 / d2          (compared as d2 <= D^2, no root taken)
//   code 1000: w = 1 / d           (d = sqrt(d2) <= D)
//   otherwise: w = d^-p            (d <= D)
// The first two are written as selects so that the weight loop has no
// branch; a squared distance of 0 becomes 1 by adding 1 (adding 0 to any
// other leaves it as it is), since a select of the value itself would turn
// the division into a branch.
inline double OneWhereZero(double d2) { return d2 == 0.0 ? 1.0 : 0.0; }

struct InverseSquare {
  double maxDistanceSquared;
  double operator()(double d2) const {
    d2 += OneWhereZero(d2);
    const double w = 1.0 / d2;
    return d2 <= maxDistanceSquared ? w : 0.0;
  }
};
struct InverseDistance {
  double maxDistance;
  double operator()(double d2) const {
    d2 += OneWhereZero(d2);
    const double d = std::sqrt(d2);
    const double w = 1.0 / d;
    return d <= maxDistance ? w : 0.0;
  }
};
struct InversePower {
  double maxDistance;
  double power;
  double operator()(double d2) const {
    if (!(d2 > 0.0)) d2 = 1.0;
    const double d = std::sqrt(d2);
    return d <= maxDistance ? std::pow(d, -power) : 0.0;
  }
};

// The station arrays of one weighting in the frame it works in.
struct WeightingFrame {
  const double* value;
  const double* x;
  const double* y;
  double lowestValid;  // -N
  double axisScale;    // ratio along x in the rotated frame, else 1
};

// Pass 1: the weights of stations first..last into weights[0..last-first];
// invalid stations weigh 0.
template <class Weight>
void StationWeights(const WeightingFrame& f, Weight weight, double x, double y, std::size_t first, std::size_t last,
                    double* weights) {
  for (std::size_t k = first; k <= last; ++k) {
    const double dx = f.axisScale * (f.x[k] - x);
    const double dy = f.y[k] - y;
    const double w = weight(dx * dx + dy * dy);
    weights[k - first] = f.value[k] >= f.lowestValid ? w : 0.0;
  }
}

struct WeightSums {
  double weights = 0.0;   // W
  double weighted = 0.0;  // sum of w_k v_k over w_k > 0
};

// Pass 2: adds the stations first..last in station order.
void AddWeighted(const WeightingFrame& f, const double* weights, std::size_t first, std::size_t last,
                 WeightSums& sums) {
  for (std::size_t k = first; k <= last; ++k) {
    const double w = weights[k - first];
    sums.weights += w;
    sums.weighted += w > 0.0 ? w * f.value[k] : 0.0;
  }
}

// Weighted mean sum(w_k v_k) / sum(w_k) over the valid stations, -N - 1
// when every weight is 0. The weights go into the caller's scratch; a
// scratch too short for the set is replaced by a small block on the stack,
// stations taken block by block in the same order.
template <class Weight>
double WeightedMean(const StationSet& stations, const std::vector<double>& frameX, const std::vector<double>& frameY,
                    double nodataBound, double axisScale, Weight weight, std::span<double> scratch, double x,
                    double y) {
  const std::size_t n = StationsIn(stations, frameX, frameY);
  const WeightingFrame frame{stations.value.data(), frameX.data(), frameY.data(), -nodataBound, axisScale};
  WeightSums sums;
  if (scratch.size() > n) {
    StationWeights(frame, weight, x, y, 1, n, scratch.data() + 1);
    AddWeighted(frame, scratch.data() + 1, 1, n, sums);
  } else {
    constexpr std::size_t kBlock = 64;
    std::array<double, kBlock> block{};
    for (std::size_t first = 1; first <= n; first += kBlock) {
      const std::size_t last = std::min(n, first + kBlock - 1);
      StationWeights(frame, weight, x, y, first, last, block.data());
      AddWeighted(frame, block.data(), first, last, sums);
    }
  }
  if (sums.weights == 0.0) return -nodataBound - 1.0;
  return sums.weighted / sums.weights;
}

// Calls use(weight) with the weight function of the weighting's code.
template <class Use>
decltype(auto) WithWeightOf(const DistanceWeighting& weighting, Use&& use) {
  switch (weighting.weightCode) {
    case kInverseSquareWeight:
      return use(InverseSquare{weighting.maxDistanceSquared});
    case kInverseDistanceWeight:
      return use(InverseDistance{weighting.maxDistance});
    default:
      return use(InversePower{weighting.maxDistance, weighting.power});
  }
}

double DistanceWeightedMean(const StationSet& stations, const std::vector<double>& frameX,
                            const std::vector<double>& frameY, const DistanceWeighting& weighting, double axisScale,
                            std::span<double> scratch, double x, double y) {
  return WithWeightOf(weighting, [&](auto weight) {
    return WeightedMean(stations, frameX, frameY, weighting.nodataBound, axisScale, weight, scratch, x, y);
  });
}

// The closed-form weights run on several cells at once; the power rule
// calls the library function cell by cell.
template <class Weight>
inline constexpr bool kVectorWeight = true;
template <>
inline constexpr bool kVectorWeight<InversePower> = false;

// The closed-form weights without their radius test and without the
// special case of a station on the cell, for a row whose every cell lies
// within the radius of every station: 1/d2 is then positive and finite
// wherever d2 > 0, so w > 0 and the select of the weighted sum keeps w v.
// A station on a cell gives an infinite weight, which the caller finds and
// computes again with the per-cell form.
inline double WeightWithinRadius(InverseSquare, double d2) { return 1.0 / d2; }
inline double WeightWithinRadius(InverseDistance, double d2) { return 1.0 / std::sqrt(d2); }

// Whether the radius admits a cell at the squared distance d2.
inline bool AdmitsSquaredDistance(InverseSquare weight, double d2) { return d2 <= weight.maxDistanceSquared; }
inline bool AdmitsSquaredDistance(InverseDistance weight, double d2) { return std::sqrt(d2) <= weight.maxDistance; }

// Squared distances below this bound give weights of at least 1e-300, far
// from an underflow to 0 [map units^2].
constexpr double kLargestPlainSquaredDistance = 1e300;

// Smallest and largest of values[0..count-1]; a value that is no number
// is passed over (its cell's sums become no number and are computed again).
struct Range {
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -std::numeric_limits<double>::infinity();
  void Add(double value) {
    lowest = value < lowest ? value : lowest;
    highest = value > highest ? value : highest;
  }
};

// Whether every valid station lies within the radius of every cell of the
// row. The bound is formed with the operations of the distance itself on
// the farthest coordinates; rounding keeps the order of its operands, so no
// computed distance exceeds it.
template <class Weight>
bool RowWithinRadius(const WeightingFrame& f, std::size_t n, Weight weight, const CellRow& cells) {
  if constexpr (!kVectorWeight<Weight>) {
    return false;
  } else {
    Range stationX, stationY, cellX, cellY;
    for (std::size_t k = 1; k <= n; ++k) {
      if (!(f.value[k] >= f.lowestValid)) continue;
      if (!(std::isfinite(f.x[k]) && std::isfinite(f.y[k]))) return false;
      stationX.Add(f.x[k]);
      stationY.Add(f.y[k]);
    }
    for (std::size_t c = 0; c < cells.count; ++c) {
      cellX.Add(cells.x[c]);
      cellY.Add(cells.y[c]);
    }
    if (!(stationX.lowest <= stationX.highest && cellX.lowest <= cellX.highest)) return false;
    const double farX = f.axisScale * std::max(stationX.highest - cellX.lowest, cellX.highest - stationX.lowest);
    const double farY = std::max(stationY.highest - cellY.lowest, cellY.highest - stationY.lowest);
    const double bound = farX * farX + farY * farY;
    return bound <= kLargestPlainSquaredDistance && AdmitsSquaredDistance(weight, bound);
  }
}

// Cells of a row computed together, their sums held in registers while the
// stations pass.
constexpr std::size_t kCellBlock = 16;

// The sums of kCellBlock cells from cx, cy, every station in order:
//   W = sum of w_k,   S = sum of w_k v_k.
template <class Weight>
[[gnu::always_inline]] inline void BlockWithinRadius(const WeightingFrame& f, std::size_t n, Weight weight,
                                                     const double* cx, const double* cy, double* blockWeights,
                                                     double* blockValues) {
  double w[kCellBlock] = {};
  double s[kCellBlock] = {};
  for (std::size_t k = 1; k <= n; ++k) {
    const double v = f.value[k];
    if (!(v >= f.lowestValid)) continue;
    const double stationX = f.x[k];
    const double stationY = f.y[k];
#pragma omp simd
    for (std::size_t l = 0; l < kCellBlock; ++l) {
      const double dx = f.axisScale * (stationX - cx[l]);
      const double dy = stationY - cy[l];
      const double wk = WeightWithinRadius(weight, dx * dx + dy * dy);
      w[l] += wk;
      s[l] += wk * v;
    }
  }
  for (std::size_t l = 0; l < kCellBlock; ++l) {
    blockWeights[l] = w[l];
    blockValues[l] = s[l];
  }
}

// The row within the radius block by block; a short last block repeats its
// last cell. A cell whose weight sum is not finite (a station on it, a
// coordinate that is no number) takes the per-cell form.
template <class Weight>
[[gnu::always_inline]] inline void WeightedMeanRowWithinRadius(const StationSet& stations,
                                                               const std::vector<double>& frameX,
                                                               const std::vector<double>& frameY,
                                                               const WeightingFrame& f, std::size_t n,
                                                               double nodataBound, Weight weight, const CellRow& cells,
                                                               double* weights, double* values) {
  const double missing = -nodataBound - 1.0;
  for (std::size_t first = 0; first < cells.count; first += kCellBlock) {
    const std::size_t size = std::min(kCellBlock, cells.count - first);
    double cx[kCellBlock];
    double cy[kCellBlock];
    for (std::size_t l = 0; l < kCellBlock; ++l) {
      cx[l] = cells.x[first + std::min(l, size - 1)];
      cy[l] = cells.y[first + std::min(l, size - 1)];
    }
    double w[kCellBlock];
    double s[kCellBlock];
    BlockWithinRadius(f, n, weight, cx, cy, w, s);
    for (std::size_t l = 0; l < size; ++l) {
      weights[first + l] = w[l];
      if (!(w[l] < std::numeric_limits<double>::infinity())) {
        values[first + l] = WeightedMean(stations, frameX, frameY, nodataBound, f.axisScale, weight, {}, cx[l], cy[l]);
      } else {
        values[first + l] = w[l] == 0.0 ? missing : s[l] / w[l];
      }
    }
  }
}

// Sums of the weighting over a row of cells, stations in the outer loop and
// the cells in the inner one, so that every cell adds its stations in
// station order, as one cell on its own does:
//   W = sum of w_k,   S = sum of w_k v_k over w_k > 0.
// An invalid station weighs 0 and adds +0 to both sums, which leaves them
// as they are; it is passed over.
template <class Weight>
[[gnu::always_inline]] inline void WeightedMeanRow(const StationSet& stations, const std::vector<double>& frameX,
                                                   const std::vector<double>& frameY, double nodataBound,
                                                   double axisScale, Weight weight, const CellRow& cells,
                                                   double* weights, double* values) {
  const std::size_t count = cells.count;
  const double* const x = cells.x;
  const double* const y = cells.y;
  const std::size_t n = StationsIn(stations, frameX, frameY);
  const WeightingFrame frame{stations.value.data(), frameX.data(), frameY.data(), -nodataBound, axisScale};
  if constexpr (kVectorWeight<Weight>) {
    if (RowWithinRadius(frame, n, weight, cells)) {
      WeightedMeanRowWithinRadius(stations, frameX, frameY, frame, n, nodataBound, weight, cells, weights, values);
      return;
    }
  }
  for (std::size_t c = 0; c < count; ++c) weights[c] = values[c] = 0.0;
  for (std::size_t k = 1; k <= n; ++k) {
    const double v = stations.value[k];
    if (!(v >= -nodataBound)) continue;
    const double stationX = frameX[k];
    const double stationY = frameY[k];
    auto addStation = [&](std::size_t c) {
      const double dx = axisScale * (stationX - x[c]);
      const double dy = stationY - y[c];
      const double w = weight(dx * dx + dy * dy);
      weights[c] += w;
      values[c] += w > 0.0 ? w * v : 0.0;
    };
    if constexpr (kVectorWeight<Weight>) {
#pragma omp simd
      for (std::size_t c = 0; c < count; ++c) addStation(c);
    } else {
      for (std::size_t c = 0; c < count; ++c) addStation(c);
    }
  }
  const double missing = -nodataBound - 1.0;
  for (std::size_t c = 0; c < count; ++c) values[c] = weights[c] == 0.0 ? missing : values[c] / weights[c];
}

// The same row compiled for AVX2 (without FMA, which the file's options
// would not contract anyway), taken where the processor has it.
template <class Weight>
[[gnu::target("avx2")]] void WeightedMeanRowWide(const StationSet& stations, const std::vector<double>& frameX,
                                                 const std::vector<double>& frameY, double nodataBound,
                                                 double axisScale, Weight weight, const CellRow& cells,
                                                 double* weights, double* values) {
  WeightedMeanRow(stations, frameX, frameY, nodataBound, axisScale, weight, cells, weights, values);
}

template <class Weight>
void WeightedMeanRowBaseline(const StationSet& stations, const std::vector<double>& frameX,
                             const std::vector<double>& frameY, double nodataBound, double axisScale, Weight weight,
                             const CellRow& cells, double* weights, double* values) {
  WeightedMeanRow(stations, frameX, frameY, nodataBound, axisScale, weight, cells, weights, values);
}

bool HasWideVectors() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}

void DistanceWeightedRow(const StationSet& stations, const std::vector<double>& frameX,
                         const std::vector<double>& frameY, const DistanceWeighting& weighting, double axisScale,
                         const CellRow& cells, double* weights, double* values, RowVectors vectors) {
  const bool wide = vectors == RowVectors::kWidest && HasWideVectors();
  WithWeightOf(weighting, [&](auto weight) {
    if (kVectorWeight<decltype(weight)> && wide) {
      WeightedMeanRowWide(stations, frameX, frameY, weighting.nodataBound, axisScale, weight, cells, weights, values);
    } else {
      WeightedMeanRowBaseline(stations, frameX, frameY, weighting.nodataBound, axisScale, weight, cells, weights,
                              values);
    }
  });
}

}  // namespace

DistanceWeighting MakeDistanceWeighting(double nodataBound, double power, double maxDistance, double anisotropyRatio) {
  DistanceWeighting weighting;
  weighting.nodataBound = nodataBound;
  weighting.power = power;
  weighting.weightCode = WeightCodeOf(power);
  weighting.maxDistance = maxDistance;
  weighting.maxDistanceSquared = maxDistance * maxDistance;
  weighting.anisotropyRatio = anisotropyRatio;
  return weighting;
}

double IDW(const StationSet& stations, const DistanceWeighting& weighting, std::span<double> scratch, double x,
           double y) {
  return DistanceWeightedMean(stations, stations.x, stations.y, weighting, 1.0, scratch, x, y);
}

double IDWAnisotropic(const StationSet& stations, const DistanceWeighting& weighting, std::span<double> scratch,
                      double x, double y) {
  return DistanceWeightedMean(stations, stations.FrameX(), stations.FrameY(), weighting, weighting.anisotropyRatio,
                              scratch, x, y);
}

void IDWRow(const StationSet& stations, const DistanceWeighting& weighting, const CellRow& cells, double* weights,
            double* values, RowVectors vectors) {
  DistanceWeightedRow(stations, stations.x, stations.y, weighting, 1.0, cells, weights, values, vectors);
}

void IDWAnisotropicRow(const StationSet& stations, const DistanceWeighting& weighting, const CellRow& cells,
                       double* weights, double* values, RowVectors vectors) {
  DistanceWeightedRow(stations, stations.FrameX(), stations.FrameY(), weighting, weighting.anisotropyRatio, cells,
                      weights, values, vectors);
}

namespace {

enum class Ties { kLaterStation, kEarlierStation };

// Number of the valid station nearest to (x, y) among 1..n, 0 when there is
// none (or every valid station lies beyond 1e10 map units); seen(k, d2) is
// told the squared distance of every valid station.
template <Ties ties, class Seen>
std::size_t NearestValidStation(const StationSet& stations, std::size_t n, double nodataBound, double x, double y,
                                Seen seen) {
  double best = kFartherThanAnyStation;
  std::size_t nearest = 0;
  for (std::size_t k = 1; k <= n; ++k) {
    if (!(stations.value[k] >= -nodataBound)) continue;
    const double d2 = SquaredDistance(stations, k, x, y);
    seen(k, d2);
    const bool nearer = ties == Ties::kLaterStation ? best >= d2 : d2 < best;
    if (nearer) {
      nearest = k;
      best = d2;
    }
  }
  return nearest;
}

// For every cell of the row the number of the valid station nearest to it
// among 1..n (0 when there is none, or every valid station lies beyond 1e10
// map units), stations in the outer loop; best gets the squared distances.
// The cells go in blocks whose bests stay in registers while the stations
// pass; a short last block repeats its last cell.
template <Ties ties>
void NearestValidStationRow(const StationSet& stations, std::size_t n, double nodataBound, const CellRow& cells,
                            double* best, double* nearest) {
  constexpr std::size_t kBlock = 16;
  auto nearer = [](double best, double d2) { return ties == Ties::kLaterStation ? best >= d2 : d2 < best; };
  for (std::size_t first = 0; first < cells.count; first += kBlock) {
    const std::size_t size = std::min(kBlock, cells.count - first);
    double cx[kBlock];
    double cy[kBlock];
    double b[kBlock];
    double k[kBlock];
    for (std::size_t l = 0; l < kBlock; ++l) {
      cx[l] = cells.x[first + std::min(l, size - 1)];
      cy[l] = cells.y[first + std::min(l, size - 1)];
      b[l] = kFartherThanAnyStation;
      k[l] = 0.0;
    }
    for (std::size_t station = 1; station <= n; ++station) {
      if (!(stations.value[station] >= -nodataBound)) continue;
      const double stationX = stations.x[station];
      const double stationY = stations.y[station];
      const double number = static_cast<double>(station);
#pragma omp simd
      for (std::size_t l = 0; l < kBlock; ++l) {
        const double dx = stationX - cx[l];
        const double dy = stationY - cy[l];
        const double d2 = dx * dx + dy * dy;
        const bool closer = nearer(b[l], d2);
        k[l] = closer ? number : k[l];
        b[l] = closer ? d2 : b[l];
      }
    }
    for (std::size_t l = 0; l < size; ++l) {
      best[first + l] = b[l];
      nearest[first + l] = k[l];
    }
  }
}

std::size_t StationNumber(double nearest) { return static_cast<std::size_t>(nearest); }

}  // namespace

// Thiessen polygons: the value of the valid station with the smallest
// squared distance; the squared distances are kept in the scratch when it
// has room for them.
double NearestStation(const StationSet& stations, double nodataBound, std::span<double> scratch, double x, double y) {
  const std::size_t n = StationsIn(stations, stations.x, stations.y);
  const bool keepDistances = scratch.size() > n;
  const std::size_t k =
      NearestValidStation<Ties::kLaterStation>(stations, n, nodataBound, x, y, [&](std::size_t station, double d2) {
        if (keepDistances) scratch[station] = d2;
      });
  return k == 0 ? -nodataBound - 1.0 : stations.value[k];
}

void NearestStationNumbersRow(const StationSet& stations, double nodataBound, const CellRow& cells, double* distances,
                              double* numbers) {
  const std::size_t n = StationsIn(stations, stations.x, stations.y);
  NearestValidStationRow<Ties::kLaterStation>(stations, n, nodataBound, cells, distances, numbers);
}

void NearestStationValuesRow(const StationSet& stations, double nodataBound, const double* numbers, std::size_t count,
                             double* values) {
  const double missing = -nodataBound - 1.0;
  for (std::size_t c = 0; c < count; ++c) {
    const std::size_t k = StationNumber(numbers[c]);
    values[c] = k == 0 ? missing : stations.value[k];
  }
}

void NearestStationRow(const StationSet& stations, double nodataBound, const CellRow& cells, double* distances,
                       double* values) {
  NearestStationNumbersRow(stations, nodataBound, cells, distances, values);
  NearestStationValuesRow(stations, nodataBound, values, cells.count, values);
}

namespace {

// Station value v carried from the station altitude zs to the cell
// elevation z [m] with the lapse rate gamma below the inversion height H and
// gamma_u above it:
//   no inversion (H <= -9998):  v + gamma (z - zs)
//   zs <= H, z <= H:            v + gamma (z - zs)
//   zs <= H < z:                v + gamma (H - zs) + gamma_u (z - H)
//   zs > H >= z:                v + gamma_u (H - zs) + gamma (z - H)
//   zs > H, z > H:              v + gamma_u (z - zs)
// With the P-type flag a value of 0 (no precipitation) stays 0.
double LapseCorrected(double v, double zs, double z, const LapseSettings& lapse) {
  if (lapse.pType && v == 0.0) return 0.0;
  const double h = lapse.inversionHeight;
  const double below = lapse.lapseRate;
  const double above = lapse.upperLapseRate;
  if (h <= kNoInversion) return v + below * (z - zs);
  if (zs <= h) {
    if (z <= h) return v + below * (z - zs);
    return v + below * (h - zs) + above * (z - h);
  }
  if (z <= h) return v + above * (h - zs) + below * (z - h);
  return v + above * (z - zs);
}

}  // namespace

void NearestStationLapseNumbersRow(const StationSet& stations, double nodataBound, const CellRow& cells,
                                   double* distances, double* numbers) {
  std::size_t n = StationsIn(stations, stations.x, stations.y);
  n = std::min(n, stations.altitude.empty() ? 0 : stations.altitude.size() - 1);
  NearestValidStationRow<Ties::kEarlierStation>(stations, n, nodataBound, cells, distances, numbers);
}

void NearestStationLapseValuesRow(const StationSet& stations, double nodataBound, const double* numbers,
                                  const double* elevations, const LapseSettings& lapse, std::size_t count,
                                  double* values) {
  const double missing = -nodataBound - 1.0;
  for (std::size_t c = 0; c < count; ++c) {
    const std::size_t k = StationNumber(numbers[c]);
    values[c] = k == 0 ? missing : LapseCorrected(stations.value[k], stations.altitude[k], elevations[c], lapse);
  }
}

void NearestStationLapseRow(const StationSet& stations, double nodataBound, const CellRow& cells,
                            const double* elevations, const LapseSettings& lapse, double* distances, double* values) {
  NearestStationLapseNumbersRow(stations, nodataBound, cells, distances, values);
  NearestStationLapseValuesRow(stations, nodataBound, values, elevations, lapse, cells.count, values);
}

double NearestStationLapse(const StationSet& stations, double nodataBound, double x, double y, double z,
                           const LapseSettings& lapse) {
  std::size_t n = StationsIn(stations, stations.x, stations.y);
  n = std::min(n, stations.altitude.empty() ? 0 : stations.altitude.size() - 1);
  const std::size_t k =
      NearestValidStation<Ties::kEarlierStation>(stations, n, nodataBound, x, y, [](std::size_t, double) {});
  return k == 0 ? -nodataBound - 1.0 : LapseCorrected(stations.value[k], stations.altitude[k], z, lapse);
}

}  // namespace tavrin
