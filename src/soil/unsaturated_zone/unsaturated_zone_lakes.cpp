#include <string>

#include "framework/fatal_error.h"
#include "framework/lake_section.h"
#include "framework/unit_conversions.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

// The soil under a lake is saturated with its table at the surface. Method
// 1 changes only the soil state; method 2 also flattens the lake: no drains,
// no slope, no irrigation, and the elevation model lowered by the lake's
// largest ponding depth.

namespace tavrin {

namespace {

constexpr int kKeepGrids = 1;
constexpr int kAdjustTerrain = 2;
constexpr double kPreparedPondKeepGrids = 1.0;      // [mm]
constexpr double kPreparedPondAdjustTerrain = 0.3;  // [mm]
constexpr double kNoDrains = -1.0;

}  // namespace

void unsatzonmodellklasse::ReadLakeParameters(const std::string& section) {
  if (switch_ == 0) return;
  in_.lakeCodes = Optional("lake_codes");
  LakeSectionLines lines;
  lines.valuesAfterSwitch = 1;
  lines.beforeValues = [&] {
    if (settings_.pond != 0) return;
    FailWith(log_, error_code::kUnsatzonLakeInitialization, "ERROR:\n\n=======================================\n",
             "!!!! ERROR !!!! \n\n", "Error in initialization method for ", section, ".\n", "pond_use must be set in ",
             moduleName_, "\n", "for using the ", section, "\n\n=======================================\n");
  };
  const LakeSection lake = ReadLakeSection(section, lines);
  if (!lake.lakeGrid) return;
  lakeSwitch_ = lake.lakeSwitch;
  if (lakeSwitch_ == 0) return;
  lakeMethod_ = lake.method;
  if (lakeMethod_ != kKeepGrids && lakeMethod_ != kAdjustTerrain) {
    FailWith(log_, error_code::kUnsatzonLakeInitialization, "FATAL: \n\n=======================================\n",
             "!!!! ERROR !!!! \n\n ", "Error in initialization method for ", section, ".\n",
             "Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN).\n",
             "In either case, theta_soil will be set to saturation,\n",
             "if the cell is marked as lake and POND is > 0. Also, the groudwater level\n", "will be set to 0.",
             "\n\n=======================================\n");
  }
  PrepareLakeCells();
}

// Lake cells: domain cells with a lake code of 0 or more.
void unsatzonmodellklasse::PrepareLakeCells() {
  const int readgrid = settings_.readgrid;
  const double threshold = lakeMethod_ == kKeepGrids ? kPreparedPondKeepGrids : kPreparedPondAdjustTerrain;
  const Matrix& lakes = *in_.lakeCodes;
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) {
      if (!IsDomainCell(i, j) || !(lakes[i][j] >= 0.0)) continue;
      const bool prepared = readgrid == 0 || (readgrid > 0 && own_.ponding.grid[i][j] > threshold);
      if (prepared) PrepareLakeCell(i, j);
      if (lakeMethod_ == kAdjustTerrain) (*in_.elevationModel)[i][j] -= (*in_.maxPonding)[i][j] / kMmPerM;
    }
  }
}

// Layers 1..n-1 saturated; the bottom layer keeps its content.
void unsatzonmodellklasse::PrepareLakeCell(int row, int column) {
  if (lakeMethod_ == kAdjustTerrain) {
    if (Optional("drainage_depth") != nullptr) {
      Matrix* drains = own_.drainageLevel.record > 0 ? &own_.drainageLevel.grid : Optional("drainage_level");
      if (drains != nullptr) (*drains)[row][column] = kNoDrains;
    }
    (*in_.slopeAngle)[row][column] = 0.0;
    if (IrrigationConfigured()) own_.irrigationAmounts.grid[row][column] = 0.0;
  }
  own_.groundwaterDistance.grid[row][column] = 0.0;
  own_.groundwaterLevel.grid[row][column] = 1.0;
  const SoilTableEntry& soil = SoilOfCell(row, column);
  for (int k = 1; k <= nlayers_ - 1; ++k) own_.theta.stack[row][column][k] = soil.theta_sat[k];
}

}  // namespace tavrin
