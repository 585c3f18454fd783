#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "tables/soil_hydraulics.h"

// Exact interval searches in the 30-point retention tables without a
// bisection. The cell loops call the lookups with values that jump from
// cell to cell; a bisection then costs a chain of five dependent loads or
// mispredicted branches, more than the interpolation itself. A small bucket
// index gives a start interval, which a step or two against the table
// itself corrects, so the result is exactly the bisection's.

namespace tavrin {

// Index over a table p[1..30] that does not rise with its index (water
// content by suction). The buckets are runs of the values' bit patterns,
// which rise with positive values: finer near small values, and found with
// integer operations alone. They cover up to ten octaves below p[1].
class FallingTableIndex {
 public:
  FallingTableIndex() { start_.fill(1); }
  explicit FallingTableIndex(const std::vector<double>& table);

  // Largest j in [1, 30) with p[j] > value, for p[1] > value >= p[30] (the
  // callers' end cases). p must be the table the index was built from.
  int LastAbove(const std::vector<double>& table, double value) const { return LastAbove(table.data(), value); }
  int LastAbove(const double* p, double value) const {
    const int s = start_[Bucket(value)];
    // A bucket rarely holds more than two table values: the answer is s
    // plus those of the next two that lie above the value, when s lies above
    // it and the third does not. All loads depend on s alone.
    const int j = s + (p[s + 1] > value ? 1 : 0) + (p[std::min(s + 2, kLastPoint)] > value ? 1 : 0);
    if (p[s] > value && !(p[std::min(s + 3, kLastPoint)] > value)) return std::min(j, kLastInterval);
    return p[s] > value ? LastAboveFrom(p, s, value) : LastAboveByScan(p, value);
  }

 private:
  static constexpr int kBuckets = 256;
  static constexpr int kLastInterval = 29;
  static constexpr int kLastPoint = 30;

  // A crowded bucket: the table falls, so the values above `value` are the
  // run p[1..j], and s lies in it.
  static int LastAboveFrom(const double* p, int s, double value) {
    int j = s;
    while (j < kLastInterval && p[j + 1] > value) ++j;
    return j;
  }

  // The same search over the whole table.
  static int LastAboveByScan(const double* p, double value) {
    int j = kLastInterval;
    while (j > 1 && !(p[j] > value)) --j;
    return j;
  }

  int Bucket(double value) const {
    const std::uint64_t key = std::bit_cast<std::uint64_t>(value) >> shift_;
    const std::uint64_t offset = key > lowKey_ ? key - lowKey_ : 0;
    return static_cast<int>(std::min<std::uint64_t>(offset, kBuckets - 1));
  }

  std::uint64_t lowKey_ = 0;  // key of bucket 0
  int shift_ = 63;            // bits of the pattern below the key
  std::array<std::uint8_t, kBuckets> start_{};
};

namespace retention_index_detail {

// Buckets of positive suctions by their bit pattern, which rises with the
// value: the exponent and three mantissa bits, eight buckets per octave
// (narrower than the ratio of any two neighbouring fixed suctions).
inline constexpr int kMantissaShift = 49;
inline constexpr std::uint64_t kFirstKey = std::bit_cast<std::uint64_t>(0.000244140625) >> kMantissaShift;  // 2^-12
inline constexpr std::uint64_t kEndKey = std::bit_cast<std::uint64_t>(256.0) >> kMantissaShift;
inline constexpr int kSuctionBuckets = static_cast<int>(kEndKey - kFirstKey);

// Largest j in [1, 30) whose fixed suction lies below the bucket's lowest
// value.
inline constexpr std::array<std::uint8_t, kSuctionBuckets> kSuctionStart = [] {
  std::array<std::uint8_t, kSuctionBuckets> start{};
  for (int b = 0; b < kSuctionBuckets; ++b) {
    const double lowest = std::bit_cast<double>((kFirstKey + b) << kMantissaShift);
    int j = 1;
    for (int i = 1; i < kRetentionTablePoints; ++i) {
      if (kFixedSuctions[i] < lowest) j = i;
    }
    start[b] = static_cast<std::uint8_t>(j);
  }
  return start;
}();

}  // namespace retention_index_detail

// Largest j in [1, 30) with SuctionTable[j] < suction, for 0 < suction <
// 150 m; the table holds the fixed suctions.
inline int FixedSuctionInterval(const std::vector<double>& suctionTable, double suction) {
  using namespace retention_index_detail;
  constexpr int kLastInterval = kRetentionTablePoints - 1;
  const std::uint64_t key = std::bit_cast<std::uint64_t>(suction) >> kMantissaShift;
  int bucket = 0;
  if (key >= kEndKey) {
    bucket = kSuctionBuckets - 1;
  } else if (key > kFirstKey) {
    bucket = static_cast<int>(key - kFirstKey);
  }
  const double* p = suctionTable.data();
  int j = kSuctionStart[bucket];
  j = std::min(j + (p[j + 1] < suction ? 1 : 0), kLastInterval);  // at most one fixed suction per bucket
  if (p[j] < suction && !(p[j + 1] < suction)) return j;
  j = kLastInterval;  // a table other than the fixed suctions
  while (j > 1 && !(p[j] < suction)) --j;
  return j;
}

}  // namespace tavrin
