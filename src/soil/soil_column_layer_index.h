#pragma once

#include <cmath>

// Private copy of the groundwater_level mapping until the module object's
// own helper (soil/groundwater_level.h) is merged; must be replaced by it.

namespace tavrin::soil_column {

// Layer holding the water table from a cell's groundwater_level value: the
// integer part, 0 (no layer marked) meaning the bottom layer n, any other
// value clamped to 1..n.
inline int GroundwaterLayerIndex(double groundwaterLevel, int n) {
  if (!(std::fabs(groundwaterLevel) < 1e9)) return n;
  const int g = static_cast<int>(groundwaterLevel);
  if (g == 0) return n;
  if (g < 1) return 1;
  return g > n ? n : g;
}

}  // namespace tavrin::soil_column
