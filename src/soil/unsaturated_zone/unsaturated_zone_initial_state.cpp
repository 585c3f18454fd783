/*
 * Builds the state of water with which the soil columns enter the first step. CreateInitialState
 * drives it: it allocates the grids, then either reads a stored state and checks it, or computes
 * an equilibrium profile cell by cell from a groundwater depth or a cold start. The irrigation and
 * drainage grids come last because they are derived from the water contents and elevations set
 * before. The methods share their results through own_, and input that cannot be used is rejected
 * through FailWith with the file or cell named.
 */
#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "soil/column/groundwater_level.h"
#include "soil/column/initial_soil_state.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "tables/dynamic_phenology.h"
#include "tables/landuse_table_entry.h"

namespace tavrin {

namespace {

constexpr int kNoFill = 0;
constexpr double kRootDepthOfWholeProfile = 9999.0;  // [m]: roots through the whole profile
constexpr double kShallowestIntegral = 1e-8;         // [m]
constexpr int kThresholdLayer = 2;                   // irrigation thresholds are taken at this layer

enum class StartMode { kCold, kFromGrids, kFromGroundwaterDepth };

StartMode ModeOf(int readgrid) {
  if (readgrid == 1 || readgrid == 3) return StartMode::kFromGrids;
  if (readgrid == 2) return StartMode::kFromGroundwaterDepth;
  return StartMode::kCold;
}

// A view of n + 1 values, so index k is layer k and writes go straight into the stack. For
// elevations, index 0 is the top of the profile.
std::span<double> Levels(Matrix3D& stack, int row, int column, int n) {
  return {stack[row][column], static_cast<std::size_t>(n) + 1};
}

}  // namespace

const SoilTableEntry& unsatzonmodellklasse::SoilOfCell(int row, int column) const {
  const double type = (*in_.soilTypes)[row][column];
  // Entry 0 of the soil table is no soil: its code holds the number of types.
  const int count = soilTable_->empty() ? 0 : (*soilTable_)[0].code;
  // Written as a negated range so that NaN, for which both comparisons are false, is rejected too.
  // With 12 types, 1 and 12 pass while 0, 13 and nodata of -9999 fail.
  if (!(type >= 1.0 && type <= static_cast<double>(count))) {
    FailWith(log_, error_code::kUnsatzonNotAnErrorCode, "FATAL: ", moduleName_, ": the soil type ", type,
             " of the cell (", row, ", ", column, ") is not a type of the soil table");
  }
  // The cast drops a fraction: a type of 3.7 uses entry 3.
  return (*soilTable_)[static_cast<std::size_t>(type)];
}

// The profile of every domain cell, from the state grids, from a
// groundwater depth or from scratch (readgrid 1/3, 2, else).
void unsatzonmodellklasse::CreateInitialState() {
  const StartMode mode = ModeOf(settings_.readgrid);
  AllocateStateGrids();
  if (mode == StartMode::kFromGrids) {
    // The elevations have to be recomputed after the read, which fills the same stack with the
    // stored ones and would otherwise undo the result.
    ReadStateGrids();
    RecomputeGeodeticHeights();
  } else {
    const soil::NamedOutput& depth = settings_.grids[soil::kGwStandGrid];
    // The depth has to be in the grid before ComputeProfiles, which takes the groundwater table of
    // each cell from it and then replaces it.
    if (mode == StartMode::kFromGroundwaterDepth)
      ReadGrid(depth.fileName, own_.groundwaterDistance.grid, kNoFill, false, true, 0.0, true);
    // Only this mode reads the ponding here; a cold start sets it to 0 in ComputeProfileOfCell,
    // and a warm start has read it in ReadStateGrids.
    if (settings_.pond == 1 && mode == StartMode::kFromGroundwaterDepth) {
      ReadGrid(settings_.grids[soil::kPondGrid].fileName, own_.ponding.grid, kNoFill, false, true, 0.0, true);
    }
    ComputeProfiles(mode == StartMode::kCold);
  }
  // The downward fluxes are not among the stored stacks, so they start at 0 in every mode.
  ForEachDomainCell([&](int i, int j) {
    for (int k = 1; k <= nlayers_; ++k) own_.qDown.stack[i][j][k] = 0.0;
  });
  if (IrrigationConfigured()) {
    InitialiseRootZone();
    InitialiseIrrigationThresholds();
  }
  if (settings_.drainage == 1) InitialiseDrainLayers();
}

// Stacks hold nodata outside the domain, grids 0 inside and nodata outside.
void unsatzonmodellklasse::AllocateStateGrids() {
  OwnGrids& o = own_;
  // Inside the domain the levels are left alone here; the read or the computed profile fills them.
  for (OwnStack* s : {&o.geodeticHeads, &o.theta, &o.hydraulicHeads, &o.qDown}) {
    s->stack = d3_matrix(1, nrows_, 1, ncols_, nlayers_);
    for (int i = 1; i <= nrows_; ++i) {
      for (int j = 1; j <= ncols_; ++j) {
        if (IsDomainCell(i, j)) continue;
        for (int k = 0; k <= nlayers_; ++k) s->stack[i][j][k] = nodata_;
      }
    }
  }
  for (OwnGrid* g : {&o.groundwaterDistance, &o.baseflow, &o.groundwaterLevel, &o.thetaInGwLevel}) {
    g->grid = DomainGrid(0.0);
  }
  if (settings_.pond == 1) o.ponding.grid = DomainGrid(0.0);
}

void unsatzonmodellklasse::ReadStateGrids() {
  using namespace soil;
  const auto& g = settings_.grids;
  OwnGrids& o = own_;
  // The geodetic stack must exist with the right number of levels although
  // RecomputeGeodeticHeights replaces its values afterwards.
  for (auto [stack, line] : {std::pair{&o.theta, kThetaStack}, std::pair{&o.geodeticHeads, kGeodeticHeadStack},
                             std::pair{&o.hydraulicHeads, kHydraulicHeadStack}}) {
    const std::string& name = g[line].fileName;
    CheckStackLevels(name, ReadStack(name, stack->stack));
  }
  auto read = [&](OwnGrid& own, GridLine line) {
    ReadGrid(g[line].fileName, own.grid, kNoFill, false, true, 0.0, true);
  };
  read(o.groundwaterDistance, kGwStandGrid);
  read(o.groundwaterLevel, kGwLevelGrid);
  CheckGroundwaterLevels(g[kGwLevelGrid].fileName);
  read(o.thetaInGwLevel, kGwThetaGrid);
  read(o.baseflow, kDeltaGwGrid);
  if (settings_.pond == 1) read(o.ponding, kPondGrid);
  CheckWaterContents(g[kThetaStack].fileName);
  // The baseflow of the start enters the first sub-step as a flux.
  const double nodata = nodata_;
  RequireCellValues(*soilZoneGrid_, o.baseflow.grid, "grid", g[kDeltaGwGrid].fileName,
                    "the baseflow of the start must be a value", error_code::kGridRead,
                    [nodata](double v) { return v != nodata; });
}

// A warm start continues from water contents the soil can hold: from 0 to
// saturation in every layer (up to the rounding of a written stack).
void unsatzonmodellklasse::CheckWaterContents(const std::string& fileName) const {
  // The margin applies to the upper limit only. With a saturated content of 0.4 the limit is 0.4 *
  // 1.00001 = 0.400004, so a stored 0.400003 passes and 0.40001 is rejected; a value just below 0
  // is rejected as well.
  constexpr double kWrittenRounding = 1e-5;  // relative
  const auto saturated = [&](int i, int j, int k) { return SoilOfCell(i, j).theta_sat[static_cast<std::size_t>(k)]; };
  const FailingCell c =
      FirstFailingLevel(*soilZoneGrid_, own_.theta.stack, 1, nlayers_, [&](double theta, int i, int j, int k) {
        return theta >= 0.0 && theta <= saturated(i, j, k) * (1.0 + kWrittenRounding);
      });
  // Rows count from 1, so row 0 means that no level failed.
  if (c.row == 0) return;
  FailWith(log_, error_code::kUnsatzonStackLevels, "FATAL: error in the stack ", fileName, " for ", moduleName_,
           ": the water content of layer ", c.level, " must lie within 0 and the saturated content ",
           saturated(c.row, c.column, c.level), ", read ", own_.theta.stack[c.row][c.column][c.level], " in row ",
           c.row, ", col ", c.column);
}

void unsatzonmodellklasse::CheckStackLevels(const std::string& fileName, int levels) const {
  if (levels == nlayers_) return;
  FailWith(log_, error_code::kUnsatzonStackLevels, "FATAL: wrong number of levels in stack ", fileName, " (there are ",
           levels, " level, it must be ", nlayers_);
}

// A level that is no layer of the profile would index beyond the column.
void unsatzonmodellklasse::CheckGroundwaterLevels(const std::string& fileName) const {
  ForEachDomainCell([&](int i, int j) {
    const double level = own_.groundwaterLevel.grid[i][j];
    if (soil::IsStorableGroundwaterLevel(level, nlayers_)) return;
    FailWith(log_, error_code::kUnsatzonStackLevels, "FATAL: ", moduleName_, ": the groundwater level ", level, " in ",
             fileName, " at row ", i, ", column ", j, " is no layer 0..", nlayers_);
  });
}

// The elevations always follow the current elevation model and soil table.
void unsatzonmodellklasse::RecomputeGeodeticHeights() {
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) {
      std::span<double> hgeo = Levels(own_.geodeticHeads.stack, i, j, nlayers_);
      if (!IsDomainCell(i, j)) {
        for (int k = 1; k <= nlayers_; ++k) hgeo[k] = nodata_;
        continue;
      }
      // The same function as in ComputeProfileOfCell, so warm and computed starts share one
      // definition of the elevations.
      soil::GeodeticHeights(SoilOfCell(i, j), nlayers_, (*in_.elevation)[i][j], hgeo);
    }
  }
}

void unsatzonmodellklasse::ComputeProfiles(bool coldStart) {
  ForEachDomainCell([&](int i, int j) { ComputeProfileOfCell(i, j, coldStart); });
}

// Each step feeds the next: elevations give the layer and elevation of the groundwater table,
// these give the equilibrium water contents, these the hydraulic heads, and the scan then finds
// the groundwater surface in the finished profile.
void unsatzonmodellklasse::ComputeProfileOfCell(int row, int column, bool coldStart) {
  const int n = nlayers_;
  const SoilTableEntry& soil = SoilOfCell(row, column);
  std::span<double> hgeo = Levels(own_.geodeticHeads.stack, row, column, n);
  std::span<double> theta = Levels(own_.theta.stack, row, column, n);
  std::span<double> h = Levels(own_.hydraulicHeads.stack, row, column, n);
  soil::GeodeticHeights(soil, n, (*in_.elevation)[row][column], hgeo);
  // Distances are negative downwards, so a stored -2.5 becomes a depth of 2.5. In a cold start the
  // grid still holds the 0 of AllocateStateGrids, and the table layer comes from iniGwLevel
  // instead.
  const double depth = -own_.groundwaterDistance.grid[row][column];
  const int k0 =
      coldStart ? soil::ColdStartTableLayer(n, settings_.iniGwLevel) : soil::TableLayerOfDepth(hgeo, n, depth);
  soil::EquilibriumWaterContents(soil, n, hgeo, k0, soil::TableElevation(hgeo, n, k0, depth), theta);
  soil::HydraulicHeads(soil, n, hgeo, theta, h);
  own_.baseflow.grid[row][column] = 0.0;
  // A cold start scans from the bottom of the profile: with the top at 100 and the bottom at 90
  // the start is 90 - 100 = -10, in the sign of the distance grid.
  const double start = coldStart ? hgeo[n] - hgeo[0] : own_.groundwaterDistance.grid[row][column];
  const soil::GroundwaterSurface surface = soil::ScanGroundwaterSurface(soil, n, hgeo, theta, start, coldStart);
  // Overwrites the distance that was read, so depth and start must be taken before this line.
  own_.groundwaterDistance.grid[row][column] = surface.distance;
  own_.groundwaterLevel.grid[row][column] = surface.level;
  own_.thetaInGwLevel.grid[row][column] = surface.thetaAtLevel;
  if (coldStart && settings_.pond == 1) own_.ponding.grid[row][column] = 0.0;
}

// SB_1_grid: the mean water content of the root zone of land-use layer 1;
// MeanThetaInRootZone: the suction of layer 1 at that content.
void unsatzonmodellklasse::InitialiseRootZone() {
  const Matrix& roots = *in_.rootDepth[1];
  own_.sb1.grid = DomainGrid(0.0);
  own_.meanThetaInRootZone.grid = DomainGrid(0.0);
  ForEachDomainCell([&](int i, int j) {
    const SoilTableEntry& soil = SoilOfCell(i, j);
    const double* theta = own_.theta.stack[i][j];
    const double R = roots[i][j];
    // Cells without roots keep the water content of the top layer.
    double mean = theta[1];
    if (R > 0.0) {
      double T = 0.0;
      for (int k = 1; k <= nlayers_; ++k) T += soil.thickness[k];
      double Z = T - kShallowestIntegral;
      if (R <= Z && R != kRootDepthOfWholeProfile) Z = R;
      double integral = 1.0;
      if (Z > kShallowestIntegral) {
        integral = 0.0;
        double top = 0.0;
        for (int k = 1; k <= nlayers_ && top < Z; ++k) {
          // The last layer reached counts only down to Z. With layers of 0.3 m, contents of 0.2
          // and 0.3 and roots to 0.45 m, the sum is 0.2 * 0.3 + 0.3 * 0.15 = 0.105, and the mean
          // 0.105 / 0.45 is about 0.233.
          const double d = soil.thickness[k];
          integral += theta[k] * std::min(d, Z - top);
          top += d;
        }
      }
      mean = integral / R;
    }
    own_.sb1.grid[i][j] = mean;
    own_.meanThetaInRootZone.grid[i][j] = soil.GetSuction(1, mean);
  });
}

// Per domain cell with an irrigation code above 0 (a position in the
// irrigation table): the water contents at the rule's suction thresholds
// in layer 2 (layer 1 of a one-layer soil); nodata elsewhere.
void unsatzonmodellklasse::InitialiseIrrigationThresholds() {
  own_.sbLow.grid = DomainGrid(nodata_);
  own_.sbHigh.grid = DomainGrid(nodata_);
  const int rules = IrrigationRuleCount(*irrigationTable_);
  const int layer = std::min(kThresholdLayer, nlayers_);
  ForEachDomainCell([&](int i, int j) {
    const double code = (*in_.irrigationCodes)[i][j];
    // The negated test also skips NaN. A code beyond the table is passed over without a message,
    // and both thresholds of the cell stay nodata.
    if (!(code > 0.0) || code > static_cast<double>(rules)) return;
    const IrrigationRule& rule = (*irrigationTable_)[static_cast<std::size_t>(code)];
    const SoilTableEntry& soil = SoilOfCell(i, j);
    own_.sbLow.grid[i][j] = soil.GetTheta(layer, rule.psi_dry);
    double wet = rule.psi_wet;
    // Under this method the wet threshold follows the crop: the suction of the land use in layer 1
    // replaces psi_wet, which stays in force when the cell has no land-use entry.
    if (rule.method == irrigation_method::kEvapotranspirationDemand) {
      const LanduseTableEntry* landuse =
          landuseTable_ != nullptr ? EntryOfCell(*landuseTable_, (*in_.landuse[1])[i][j]) : nullptr;
      if (landuse != nullptr) wet = landuse->GetHReduDry();
    }
    own_.sbHigh.grid[i][j] = soil.GetTheta(layer, wet);
  });
}

// The layer of the drains; drains below the profile lie in the last layer.
void unsatzonmodellklasse::InitialiseDrainLayers() {
  own_.drainageLevel.grid = matrix(1, nrows_, 1, ncols_);
  int beyond = 0;
  ForEachDomainCell([&](int i, int j) {
    // Set afresh for each cell, since DrainLayer reports through it whether the drain lies below
    // the profile.
    bool below = false;
    std::span<const double> hgeo = Levels(own_.geodeticHeads.stack, i, j, nlayers_);
    own_.drainageLevel.grid[i][j] = soil::DrainLayer(hgeo, nlayers_, (*in_.drainageDepth)[i][j], below);
    if (below) ++beyond;
  });
  // One warning gives the number of such cells instead of one message per cell, and the run goes
  // on.
  if (beyond > 0 && log_ != nullptr) {
    *log_ << "WARNING: " << moduleName_ << ": the drains of " << beyond
          << " cells lie below the soil profile; they drain its last layer" << kEndEntry;
  }
}

}  // namespace tavrin
