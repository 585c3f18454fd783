#include "meteo/distance_methods.h"

#include <algorithm>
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

// The closed-form weights run on several cells at once; the power rule
// calls the library function cell by cell.
template <class Weight>
inline constexpr bool kVectorWeight = true;
template <>
inline constexpr bool kVectorWeight<InversePower> = false;

// Sums of the weighting over a row of cells, stations in the outer loop and
// the cells in the inner one, so that every cell adds its stations in
// station order, as one cell on its own does:
//   W = sum of w_k,   S = sum of w_k v_k over w_k > 0.
// An invalid station weighs 0 and adds +0 to both sums, which leaves them
// as they are; it is passed over.
template <class Weight>
void WeightedMeanRow(const StationSet& stations, const std::vector<double>& frameX, const std::vector<double>& frameY,
                     double nodataBound, double axisScale, Weight weight, const CellRow& cells, double* weights,
                     double* values) {
  const std::size_t count = cells.count;
  const double* const x = cells.x;
  const double* const y = cells.y;
  for (std::size_t c = 0; c < count; ++c) weights[c] = values[c] = 0.0;
  const std::size_t n = StationsIn(stations, frameX, frameY);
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

void DistanceWeightedRow(const StationSet& stations, const std::vector<double>& frameX,
                         const std::vector<double>& frameY, const DistanceWeighting& weighting, double axisScale,
                         const CellRow& cells, double* weights, double* values) {
  const double n = weighting.nodataBound;
  switch (weighting.weightCode) {
    case kInverseSquareWeight:
      return WeightedMeanRow(stations, frameX, frameY, n, axisScale, InverseSquare{weighting.maxDistanceSquared}, cells,
                             weights, values);
    case kInverseDistanceWeight:
      return WeightedMeanRow(stations, frameX, frameY, n, axisScale, InverseDistance{weighting.maxDistance}, cells,
                             weights, values);
    default:
      return WeightedMeanRow(stations, frameX, frameY, n, axisScale,
                             InversePower{weighting.maxDistance, weighting.power}, cells, weights, values);
  }
}

// One cell as a row of one.
double DistanceWeightedMean(const StationSet& stations, const std::vector<double>& frameX,
                            const std::vector<double>& frameY, const DistanceWeighting& weighting, double axisScale,
                            double x, double y) {
  double weights = 0.0;
  double value = 0.0;
  DistanceWeightedRow(stations, frameX, frameY, weighting, axisScale, CellRow{&x, &y, 1}, &weights, &value);
  return value;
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

double IDW(const StationSet& stations, const DistanceWeighting& weighting, std::span<double>, double x, double y) {
  return DistanceWeightedMean(stations, stations.x, stations.y, weighting, 1.0, x, y);
}

double IDWAnisotropic(const StationSet& stations, const DistanceWeighting& weighting, std::span<double>, double x,
                      double y) {
  return DistanceWeightedMean(stations, stations.FrameX(), stations.FrameY(), weighting, weighting.anisotropyRatio, x,
                              y);
}

void IDWRow(const StationSet& stations, const DistanceWeighting& weighting, const CellRow& cells, double* weights,
            double* values) {
  DistanceWeightedRow(stations, stations.x, stations.y, weighting, 1.0, cells, weights, values);
}

void IDWAnisotropicRow(const StationSet& stations, const DistanceWeighting& weighting, const CellRow& cells,
                       double* weights, double* values) {
  DistanceWeightedRow(stations, stations.FrameX(), stations.FrameY(), weighting, weighting.anisotropyRatio, cells,
                      weights, values);
}

namespace {

enum class Ties { kLaterStation, kEarlierStation };

// For every cell of the row the number of the valid station nearest to it
// among 1..n (0 when there is none, or every valid station lies beyond 1e10
// map units), stations in the outer loop; best gets the squared distances.
template <Ties ties>
void NearestValidStationRow(const StationSet& stations, std::size_t n, double nodataBound, const CellRow& cells,
                            double* best, double* nearest) {
  const std::size_t count = cells.count;
  const double* const x = cells.x;
  const double* const y = cells.y;
  for (std::size_t c = 0; c < count; ++c) {
    best[c] = kFartherThanAnyStation;
    nearest[c] = 0.0;
  }
  for (std::size_t k = 1; k <= n; ++k) {
    if (!(stations.value[k] >= -nodataBound)) continue;
    const double stationX = stations.x[k];
    const double stationY = stations.y[k];
    const double number = static_cast<double>(k);
    auto squaredDistance = [&](std::size_t c) {
      const double dx = stationX - x[c];
      const double dy = stationY - y[c];
      return dx * dx + dy * dy;
    };
    auto nearer = [](double best, double d2) { return ties == Ties::kLaterStation ? best >= d2 : d2 < best; };
    // Two passes with one select each: two selects on one condition become
    // a branch, which the vectoriser cannot take.
#pragma omp simd
    for (std::size_t c = 0; c < count; ++c) nearest[c] = nearer(best[c], squaredDistance(c)) ? number : nearest[c];
#pragma omp simd
    for (std::size_t c = 0; c < count; ++c) {
      const double d2 = squaredDistance(c);
      best[c] = nearer(best[c], d2) ? d2 : best[c];
    }
  }
}

std::size_t StationNumber(double nearest) { return static_cast<std::size_t>(nearest); }

}  // namespace

// Thiessen polygons: the value of the valid station with the smallest
// squared distance.
void NearestStationRow(const StationSet& stations, double nodataBound, const CellRow& cells, double* distances,
                       double* values) {
  const std::size_t n = StationsIn(stations, stations.x, stations.y);
  NearestValidStationRow<Ties::kLaterStation>(stations, n, nodataBound, cells, distances, values);
  const double missing = -nodataBound - 1.0;
  for (std::size_t c = 0; c < cells.count; ++c) {
    const std::size_t k = StationNumber(values[c]);
    values[c] = k == 0 ? missing : stations.value[k];
  }
}

double NearestStation(const StationSet& stations, double nodataBound, std::span<double>, double x, double y) {
  double distance = 0.0;
  double value = 0.0;
  NearestStationRow(stations, nodataBound, CellRow{&x, &y, 1}, &distance, &value);
  return value;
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

void NearestStationLapseRow(const StationSet& stations, double nodataBound, const CellRow& cells,
                            const double* elevations, const LapseSettings& lapse, double* distances, double* values) {
  std::size_t n = StationsIn(stations, stations.x, stations.y);
  n = std::min(n, stations.altitude.empty() ? 0 : stations.altitude.size() - 1);
  NearestValidStationRow<Ties::kEarlierStation>(stations, n, nodataBound, cells, distances, values);
  const double missing = -nodataBound - 1.0;
  for (std::size_t c = 0; c < cells.count; ++c) {
    const std::size_t k = StationNumber(values[c]);
    values[c] = k == 0 ? missing : LapseCorrected(stations.value[k], stations.altitude[k], elevations[c], lapse);
  }
}

double NearestStationLapse(const StationSet& stations, double nodataBound, double x, double y, double z,
                           const LapseSettings& lapse) {
  double distance = 0.0;
  double value = 0.0;
  NearestStationLapseRow(stations, nodataBound, CellRow{&x, &y, 1}, &z, lapse, &distance, &value);
  return value;
}

}  // namespace tavrin
