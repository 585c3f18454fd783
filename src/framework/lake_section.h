#pragma once

#include <functional>

// The section "[lake_model]" that the soil, evapotranspiration, snow and
// groundwater read, each the lines it needs: the flow control switch, then,
// with the switch on, the initialization method and the open water's albedo
// and roughness. Without a "lake_codes" grid nothing is read and the module
// models no lakes.

namespace tavrin {

inline constexpr char kLakeSectionName[] = "[lake_model]";

// The lines a module reads and what it checks between them.
struct LakeSectionLines {
  int valuesAfterSwitch = 0;           // 0 the switch only, 1 with the method, 3 with albedo and z0
  bool infoEndsWithNewline = false;    // the module's INFO without a lake grid ends with a line end
  std::function<void()> beforeValues;  // the module's checks once the switch is on, before the values
};

struct LakeSection {
  bool lakeGrid = false;            // "lake_codes" registered; without it nothing was read
  int lakeSwitch = 0;               // flow control parameter; 0 in a spin-up
  int method = 0;                   // initialization method (1 keep the grids, 2 adjust them); read with 1 value
  double openWaterAlbedo = 0.0;     // Albedo_OpenWater [-]; read with 3 values
  double openWaterRoughness = 0.0;  // z0_OpenWater [m]; read with 3 values
};

}  // namespace tavrin
