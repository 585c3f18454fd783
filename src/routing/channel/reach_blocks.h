#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "framework/allocation.h"
#include "framework/cache_lines.h"
#include "routing/channel/channel_storages.h"
#include "routing/channel/waterlevel_discharge_table.h"

// What the step reads and writes of the reaches of one channel, one block
// per reach, the blocks in entry order in one allocation, so that a step
// walks its memory front to back and each reach's part of it is a few
// neighbouring cache lines that can be fetched ahead:
//   head: the row lookup, the recession factors and the sizes;
//   state: per sub-channel c the flood-plain share of the outflow
//     (`qvzuq`), the storage outflows `Qaus` of the sub-intervals and the
//     last filled cascade position;
//   rows: copies of the delay and flood-plain share of every table row,
//     the two the step looks up (the table keeps every row for its file
//     and the records).
// The cascades stay with the routing model's arrays.

namespace tavrin::routing {

struct alignas(kCacheLineBytes) ReachHead {
  RowLookup lookup;
  double khFactor = 0.0;
  double kvFactor = 0.0;
  int nsub = 1;
  int blockLength = 0;
  int subchannels = 0;  // S
  int rows = 0;         // N + 1
};

// One reach's block; sub-channels c = 1..S, sub-intervals s = 1..nsub,
// rows 1..N + 1.
class ReachBlock {
 public:
  explicit ReachBlock(ReachHead* head) : head_(head) {}

  const ReachHead& Head() const { return *head_; }
  // qvzuq[c]: the flood-plain share of the last outflow.
  double* OutflowShare() const { return reinterpret_cast<double*>(head_ + 1); }
  // Qaus[c][s]: the storage outflow of sub-interval s in the last step [mm per step].
  double* Outflow(int c) const { return OutflowShare() + head_->subchannels + 1 + (c - 1) * head_->nsub; }
  int* LastFilled() const { return reinterpret_cast<int*>(Outflow(head_->subchannels + 1) + 1 + head_->rows + 1); }
  ReachRows Rows() const;
  // Cascade positions 1..CascadeLength() of the reach.
  int CascadeLength() const { return head_->blockLength * head_->subchannels + head_->nsub; }

  // Bytes of a block, whole cache lines.
  static std::size_t Bytes(int rows, int subchannels, int nsub);

 private:
  double* FloodplainShare() const { return Outflow(head_->subchannels + 1) + 1; }
  int* Delay() const { return LastFilled() + head_->subchannels + 1; }
  friend class ReachBlocks;
  ReachHead* head_;
};

class ReachBlocks {
 public:
  // One block for each table 1..n (tables[0] unused), its state zero;
  // false when memory is exhausted.
  bool Make(std::span<const WaterlevelDischargeTable> tables);
  ReachBlock operator[](int k) const { return ReachBlock(Head(k)); }
  // Asks for the block of reach k ahead of its use.
  void Prefetch(int k) const {
    const std::size_t offset = offset_[static_cast<std::size_t>(k)];
    PrefetchLines(base_ + offset, offset_[static_cast<std::size_t>(k) + 1] - offset);
  }
  void Release();

 private:
  ReachHead* Head(int k) const { return reinterpret_cast<ReachHead*>(base_ + offset_[static_cast<std::size_t>(k)]); }
  CallocPtr<std::byte> arena_;
  std::byte* base_ = nullptr;        // the first cache line in the arena
  std::vector<std::size_t> offset_;  // [k] byte offset of block k, k = 1..n; [n + 1] the end
};

}  // namespace tavrin::routing
