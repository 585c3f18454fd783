#pragma once

#include <vector>

// The regions of the regression region grid, ranked once at initialisation
// and handed to the regional superposition of interpolated fields.

namespace tavrin {

inline constexpr int kMaxRegions = 30;
inline constexpr int kMaxRegionCode = 32767;

// One region: the mean row and column of its cells (the int pair is the
// real pair truncated toward zero) and its number of cells.
struct RegionEntry {
  int centroidRow = 0;
  int centroidColumn = 0;
  double centroidRowReal = 0.0;
  double centroidColumnReal = 0.0;
  double cellCount = 0.0;
};

struct RegionTable {
  int regionCount = 0;               // 1..kMaxRegions
  int largestCode = 0;               // 1..kMaxRegionCode
  std::vector<int> codeToPosition;   // 0..largestCode: position 1..count, 0 for a code that does not occur
  std::vector<RegionEntry> entries;  // 0..count, entries 1..count in ascending order of code; entry 0 unused
};

}  // namespace tavrin
