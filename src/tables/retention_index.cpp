#include "tables/retention_index.h"

#include "tables/soil_hydraulics.h"

namespace tavrin {

FallingTableIndex::FallingTableIndex(const std::vector<double>& table) {
  low_ = table[kRetentionTablePoints];
  const double high = table[1];
  scale_ = high > low_ ? kBuckets / (high - low_) : 0.0;
  for (int b = 0; b < kBuckets; ++b) {
    const double upperEdge = scale_ > 0.0 ? low_ + (b + 1) / scale_ : high;
    int j = 1;
    for (int i = 1; i <= kLastInterval; ++i) {
      if (table[i] > upperEdge) j = i;
    }
    start_[b] = static_cast<std::uint8_t>(j);
  }
}

}  // namespace tavrin
