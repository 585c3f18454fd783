#pragma once

#include <algorithm>
#include <cmath>

// The grid "groundwater_level" holds the layer of a cell's groundwater
// surface as a real. The initial scan marks the upper end of the saturated
// layers above the bottom layer and leaves 0 where it marks none: the table
// then lies in the bottom layer n. Files may hold such a 0, so the stored
// value stays as it is; every place that takes the level as a layer index
// goes through this one mapping instead.

namespace tavrin::soil {

// The layer 1..n that a stored level stands for: its integer part, where 0
// (no layer marked) is the bottom layer n and other values are clamped to
// 1..n (a value that is no number counts as 1). n >= 1.
inline int GroundwaterLayerIndex(double storedLevel, int layerCount) {
  const int n = std::max(1, layerCount);
  if (!std::isfinite(storedLevel)) return 1;
  const double whole = std::trunc(storedLevel);
  if (whole == 0.0) return n;
  if (whole < 1.0) return 1;
  if (whole >= static_cast<double>(n)) return n;
  return static_cast<int>(whole);
}

// True when a level read from a file can be stored: a number whose integer
// part lies in 0..n.
inline bool IsStorableGroundwaterLevel(double level, int layerCount) {
  if (!std::isfinite(level)) return false;
  const double whole = std::trunc(level);
  return whole >= 0.0 && whole <= static_cast<double>(layerCount);
}

}  // namespace tavrin::soil
