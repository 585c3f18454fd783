#pragma once

#include <cstddef>
#include <vector>

#include "framework/zone_table.h"

// The zone helpers that the modules share for their statistics.

namespace tavrin {

// A statistics writer's own copy of the zone table: codes and area
// fractions, the accumulators zeroed; entries 0..zone count.
inline std::vector<ZoneEntry> ZeroedZoneCopy(const ZoneTable& table) {
  const std::size_t slots = static_cast<std::size_t>(table.zoneCount) + 1;
  std::vector<ZoneEntry> zones(slots, ZoneEntry{});
  for (std::size_t z = 0; z < slots && z < table.entries.size(); ++z) {
    zones[z].code = table.entries[z].code;
    zones[z].areaFraction = table.entries[z].areaFraction;
  }
  return zones;
}

// Zone position 1..n of a zone-grid value, 0 for a code outside the table.
inline int ZonePositionOfCode(const ZoneTable& table, double code) {
  if (!(code >= 0.0) || code >= static_cast<double>(table.codeToPosition.size())) return 0;
  return table.codeToPosition[static_cast<std::size_t>(code)];
}

}  // namespace tavrin
