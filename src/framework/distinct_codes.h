#pragma once

#include <cstddef>
#include <vector>

// The distinct codes met while scanning a code grid, found in constant time
// per cell, and their ranking in ascending order of code.

namespace tavrin {

class DistinctCodes {
 public:
  // Codes 0..largestAllowed may be added.
  explicit DistinctCodes(int largestAllowed) : occurs_(static_cast<std::size_t>(largestAllowed) + 1, 0) {}

  bool Contains(int code) const { return occurs_[static_cast<std::size_t>(code)] != 0; }
  void Add(int code) {
    if (Contains(code)) return;
    occurs_[static_cast<std::size_t>(code)] = 1;
    ++count_;
    if (code > largest_) largest_ = code;
  }
  int Count() const { return count_; }
  int Largest() const { return largest_; }

  // One entry per code 0..Largest(): its position 1..Count() in ascending
  // order of code, 0 for a code not met.
  std::vector<int> PositionsByCode() const {
    std::vector<int> positions(static_cast<std::size_t>(largest_) + 1, 0);
    int position = 0;
    for (std::size_t code = 0; code < positions.size(); ++code) {
      if (occurs_[code] != 0) positions[code] = ++position;
    }
    return positions;
  }

 private:
  std::vector<char> occurs_;
  int count_ = 0;
  int largest_ = 0;
};

}  // namespace tavrin
