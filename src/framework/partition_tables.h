#pragma once

#include <cstdint>
#include <vector>

// The tables of the domain partition that every sub-model receives: how
// many valid cells each cooperating instance computes. The two lists are
// the exchange tables of a multi-instance run; a single instance leaves
// them empty.

namespace tavrin {

struct PartitionTables {
  std::vector<std::uint64_t> cellCounts;  // per instance 0..count-1: valid cells of its region
  std::vector<int> sendCells;             // empty in a single-instance run
  std::vector<int> receiveCells;          // empty in a single-instance run
};

}  // namespace tavrin
