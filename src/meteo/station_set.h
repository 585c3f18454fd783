#pragma once

#include <vector>

// The stations of one station file with the values of its current record.
// Arrays are indexed by the station number 1..count; element 0 stays unused.

namespace tavrin {

struct StationSet {
  int count = 0;
  std::vector<double> altitude;  // [m]
  std::vector<double> x;         // map coordinates
  std::vector<double> y;
  std::vector<double> value;  // current record; -N - 1 where missing
  // Station coordinates in the rotated frame of the anisotropy ellipse;
  // filled only when the anisotropy ratio is below 1 (else empty: the plain
  // coordinates serve).
  std::vector<double> rotatedX;
  std::vector<double> rotatedY;
  // 1 when the valid values of the current record are all equal (or there
  // is no valid value at all).
  short allEqual = 0;

  const std::vector<double>& FrameX() const { return rotatedX.empty() ? x : rotatedX; }
  const std::vector<double>& FrameY() const { return rotatedY.empty() ? y : rotatedY; }
};

// 1 when the smallest and the largest valid value (v >= -N) of the current
// record are equal, which holds also when no value is valid; else 0.
inline short AllValidValuesEqual(const StationSet& stations, double nodataBound) {
  double smallest = -nodataBound - 1.0;
  double largest = -nodataBound - 1.0;
  bool first = true;
  for (int k = 1; k <= stations.count; ++k) {
    const double v = stations.value[static_cast<std::size_t>(k)];
    if (v < -nodataBound) continue;
    if (first || v < smallest) smallest = v;
    if (first || v > largest) largest = v;
    first = false;
  }
  return smallest == largest ? 1 : 0;
}

}  // namespace tavrin
