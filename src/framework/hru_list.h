#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The hydrologic response units of spin-up: groups of cells with equal
// classified properties, each computed at one master cell.

namespace tavrin {

struct HruRecord {
  std::uint64_t id = 0;  // 1, 2, ... in the order of creation; 0 for the placeholder
  std::string key;       // the classification key that defines the unit
  int row = 0;           // master cell: the first cell of the unit met by the scan
  int column = 0;

  bool operator==(const HruRecord&) const = default;
};

struct HruList {
  std::vector<HruRecord> units;  // element 0 the placeholder; element k the unit with id k
};

}  // namespace tavrin
