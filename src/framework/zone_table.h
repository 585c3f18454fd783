#pragma once

#include <vector>

#include "framework/model_object.h"

// The zones of the zone grid (the sub-basins), ranked once at
// initialisation and handed to every module for its per-zone statistics and
// its row-wise cell loops.

namespace tavrin {

inline constexpr int kMaxZones = 16000;
inline constexpr int kMaxZoneCode = 32767;

// One zone of the table; entry 0 carries the total area. Statistics writers
// work on a copy of the entries and use three of the fields as their step
// accumulators (see StepWeight, WeightedValueSum, WeightedWeightSum).
struct ZoneEntry {
  double weightSum = 0.0;        // sum of the zone's cell weights (cell count without weight grid)
  double cellCount = 0.0;        // number of valid cells of the zone
  double code = 0.0;             // zone code as read from the grid
  double areaFraction = 0.0;     // weight sum / total weight; entry 0: total area [km2]
  double secondWeightSum = 0.0;  // equal to weightSum when the table is built
};
static_assert(sizeof(ZoneEntry) == 5 * sizeof(double), "a zone entry is five reals");

// The accumulators of a statistics writer in its copy of the zone entries.
inline double& StepWeight(ZoneEntry& entry) { return entry.weightSum; }
inline double& WeightedValueSum(ZoneEntry& entry) { return entry.cellCount; }
inline double& WeightedWeightSum(ZoneEntry& entry) { return entry.secondWeightSum; }

struct ZoneTable {
  int zoneCount = 0;                // n, 1..kMaxZones
  int largestCode = 0;              // 0..kMaxZoneCode
  std::vector<ZoneEntry> entries;   // 0..n, entries 1..n in ascending order of code
  std::vector<int> codeToPosition;  // 0..largestCode: position 1..n, 0 for a code that does not occur
  std::vector<RowSpan> rowSpans;    // 1..nrows (entry 0 unused); (0, -1) for a row without zone cells
};

}  // namespace tavrin
