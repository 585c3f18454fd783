#include "tables/retention_index.h"

#include <cmath>
#include <limits>

#include "tables/soil_hydraulics.h"

namespace tavrin {

FallingTableIndex::FallingTableIndex(const std::vector<double>& table) {
  constexpr double kCoveredRange = 1024.0;  // ten octaves
  const double high = table[1];
  start_.fill(1);
  if (!(high > 0.0) || !std::isfinite(high)) return;  // one start for all values
  const double low =
      table[kRetentionTablePoints] > high / kCoveredRange ? table[kRetentionTablePoints] : high / kCoveredRange;
  const std::uint64_t highBits = std::bit_cast<std::uint64_t>(high);
  const std::uint64_t lowBits = std::bit_cast<std::uint64_t>(low);
  shift_ = 0;
  while ((highBits >> shift_) - (lowBits >> shift_) >= kBuckets - 1) ++shift_;
  lowKey_ = lowBits >> shift_;
  // Every value of bucket b lies below the first value of bucket b + 1; the
  // start is the last table value at or above that edge.
  for (int b = 0; b < kBuckets; ++b) {
    const double edge =
        b + 1 < kBuckets ? std::bit_cast<double>((lowKey_ + b + 1) << shift_) : std::numeric_limits<double>::infinity();
    int j = 1;
    for (int i = 1; i <= kLastInterval; ++i) {
      if (table[i] >= edge) j = i;
    }
    start_[b] = static_cast<std::uint8_t>(j);
  }
}

}  // namespace tavrin
