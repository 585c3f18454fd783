/*
 * Lays out one layer's tables for fast lookup: the falling water contents are copied into fixed
 * arrays, and each pair of neighbouring points becomes one ready interval.
 */
#include "tables/retention_lookup.h"

#include <algorithm>

namespace tavrin {

namespace {

void FillIntervals(const std::vector<double>& p, const std::vector<double>& q,
                   std::array<RetentionInterval, kRetentionTablePoints>& intervals) {
  // Interval 29 joins points 29 and 30 and is the last; element 0 stays zero.
  for (int j = 1; j < kRetentionTablePoints; ++j) {
    intervals[static_cast<std::size_t>(j)] = {p[j + 1], q[j + 1], q[j] - q[j + 1], p[j] - p[j + 1]};
  }
}

}  // namespace

RetentionLookup::RetentionLookup(const std::vector<double>& thetaBySuctionTable,
                                 const std::vector<double>& suctionTable, const std::vector<double>& thetaTable,
                                 const std::vector<double>& kRelTable)
    : kRelLast(kRelTable[kRetentionTablePoints]), bySuctionIndex(thetaBySuctionTable), thetaIndex(thetaTable) {
  // Reads 31 points whatever the vector holds, so RebuildLookups checks the sizes first.
  std::copy_n(thetaBySuctionTable.begin(), thetaBySuction.size(), thetaBySuction.begin());
  std::copy_n(thetaTable.begin(), theta.size(), theta.begin());
  FillIntervals(thetaBySuctionTable, suctionTable, suctionIntervals);
  FillIntervals(thetaTable, kRelTable, kRelIntervals);
}

}  // namespace tavrin
