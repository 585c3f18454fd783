/*
 * Packs the per-reach data of one channel into a single zeroed arena, one cache-aligned block per
 * table. Sizes are added up first, then each head is filled and two table columns are copied
 * behind it. The block's accessors compute addresses from the sizes in the head, so the size
 * calculation here and those accessors must change together.
 */
#include "routing/channel/reach_blocks.h"

#include <algorithm>
#include <memory>

namespace tavrin::routing {

ReachRows ReachBlock::Rows() const {
  const ReachHead& head = *head_;
  return {head.lookup, Delay(), FloodplainShare(), head.khFactor, head.kvFactor, head.nsub, head.blockLength};
}

// For 10 rows, 2 sub-channels and 4 sub-intervals this gives 3 + 9 + 11 = 23 doubles and 3 + 11 =
// 14 ints; the added ones hold element 0 of the 1-based arrays.
std::size_t ReachBlock::Bytes(int rows, int subchannels, int nsub) {
  const std::size_t s = static_cast<std::size_t>(subchannels);
  const std::size_t doubles = (s + 1) + (s * static_cast<std::size_t>(nsub) + 1) + (static_cast<std::size_t>(rows) + 1);
  const std::size_t ints = (s + 1) + (static_cast<std::size_t>(rows) + 1);
  const std::size_t bytes = sizeof(ReachHead) + doubles * sizeof(double) + ints * sizeof(int);
  return (bytes + kCacheLineBytes - 1) / kCacheLineBytes * kCacheLineBytes;
}

bool ReachBlocks::Make(std::span<const WaterlevelDischargeTable> tables) {
  Release();
  const std::size_t n = tables.empty() ? 0 : tables.size() - 1;
  offset_.assign(n + 2, 0);
  for (std::size_t k = 1; k <= n; ++k) {
    const WaterlevelDischargeTable& table = tables[k];
    offset_[k + 1] = offset_[k] + ReachBlock::Bytes(table.rows, table.subchannels, table.settings.nsub);
  }
  // The additional cache line leaves room to move the start up to a line boundary.
  arena_ = AllocateZeroed<std::byte>(offset_[n + 1] + kCacheLineBytes);
  if (!arena_) {
    offset_.clear();
    return false;
  }
  void* first = arena_.get();
  std::size_t space = offset_[n + 1] + kCacheLineBytes;
  base_ = static_cast<std::byte*>(std::align(kCacheLineBytes, offset_[n + 1], first, space));
  for (std::size_t k = 1; k <= n; ++k) {
    const WaterlevelDischargeTable& table = tables[k];
    ReachHead* head = std::construct_at(Head(static_cast<int>(k)));
    head->lookup = RowLookupOf(table);
    head->khFactor = table.khFactor;
    head->kvFactor = table.kvFactor;
    head->nsub = table.settings.nsub;
    head->blockLength = table.BlockLength();
    head->subchannels = table.subchannels;
    head->rows = table.rows;
    const ReachBlock block(head);
    const std::size_t rows = static_cast<std::size_t>(table.rows) + 1;
    // A column shorter than the rows leaves the rest at the arena's zero.
    std::copy_n(table.delta.begin(), std::min(rows, table.delta.size()), block.Delay());
    std::copy_n(table.floodplainShare.begin(), std::min(rows, table.floodplainShare.size()), block.FloodplainShare());
  }
  return true;
}

void ReachBlocks::Release() {
  arena_.reset();
  base_ = nullptr;
  offset_.clear();
}

}  // namespace tavrin::routing
