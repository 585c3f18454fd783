// HRU mode: the soil is computed only at the master cell of each
// hydrologic response unit; every other cell of the unit takes the master's
// values of the soil's grids and stacks after the column loop.

#include "framework/hru_master.h"
#include "framework/parallel_rows.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {

// Looked up by name on each call of HruCopiedGrids. A name that is not found is skipped, so the
// list may hold grids that exist only in some configurations.
const char* const kCopiedGrids[] = {
    "ponding_storage",     "drainage_level",       "irrigation_amounts",  "PermafrostThawDepth", "Max_Pumping",
    "ThawDepthTMod",       "frozenSoilInGroundwater", "ETR2ETP"};
const char* const kCopiedResultGrids[] = {
    "groundwater_distance", "groundwater_level", "baseflow",  "drainage_flow",        "river_exfiltration",
    "river_infiltration",   "directflow",        "interflow", "macropore_infiltration", "groundwater_recharge",
    "Percolation",          "Capillar_Uprise",   "infiltration_excess", "total_infiltration", "Theta_in_GWLEVEL",
    "SB_1_grid",            "SB_2_grid",         "ROOTgrid",  "number_of_substeps"};
const char* const kCopiedStacks[] = {"Soil_Temperature_Stack", "theta", "geodetic_heads", "hydraulic_heads", "q_down"};

}  // namespace

// The grids of the list that exist, in its order.
std::vector<Matrix*> unsatzonmodellklasse::HruCopiedGrids() {
  std::vector<Matrix*> grids;
  auto add = [&](std::string_view name) {
    if (Matrix* grid = Optional(name); grid != nullptr) grids.push_back(grid);
  };
  for (const char* name : kCopiedGrids) add(name);
  add(in_.waterInputName);
  add("real_evaporation");
  // The silting-up grid goes by one of two names, chosen by the same flag that GatherInputs reads.
  if (in_.siltingUpRunoff != nullptr) add(in_.siltingUpIsDirectRunoff ? "DirectRunoffSiltingUp" : "SurfStorSiltingUp");
  for (Matrix* grid : in_.realTranspiration) grids.push_back(grid);
  for (const char* name : kCopiedResultGrids) {
    const std::string_view n(name);
    if ((n == "river_exfiltration" || n == "river_infiltration") && groundwaterFlag == 0) continue;
    add(n);
  }
  return grids;
}

std::vector<Matrix3D*> unsatzonmodellklasse::HruCopiedStacks() {
  std::vector<Matrix3D*> stacks;
  for (const char* name : kCopiedStacks) {
    const int index = FindGrid(name);
    // Index 0 stands for a name that was not found, and a registry entry may hold no stack, so
    // both are tested before the pointer is taken.
    if (index != 0 && (*gridRegistry_)[index].stack != nullptr) stacks.push_back((*gridRegistry_)[index].stack);
  }
  return stacks;
}

// Must run after the column loop, when the masters hold their new values. Cells with an entry in
// hruMasters are skipped, so a master cell is read here but not overwritten.
void unsatzonmodellklasse::RowPostPass(int row) {
  const RowSpan span = SpanOfRow(row);
  for (int j = span.first; j <= span.last; ++j) {
    if (!IsInstanceCell(row, j) || (*in_.hruMasters)[row][j] != nodata_) continue;
    const double unit = (*in_.hruUnits)[row][j];
    // Element 0 of the table is unused: with a size of 5, units 1 to 4 are known. A NaN fails the
    // comparisons and counts as unknown, so the cast below gets a valid index.
    const bool known = hrus_ != nullptr && unit >= 1.0 && unit < static_cast<double>(hrus_->units.size());
    if (!known) {
      // MasterOfCell is called only for its failure message. Its exception is swallowed and the
      // error is thrown below, outside the message section.
      InLoopFailureMessage([&] {
        try {
          MasterOfCell(hrus_, unit, row, j, "HydrologicResponseUnits", log_);
        } catch (const ModelError&) {
        }
      });
      throw ModelError{error_code::kResponseUnitOutsideTable};
    }
    const HruRecord& master = hrus_->units[static_cast<std::size_t>(unit)];
    for (Matrix* grid : hruGrids_) (*grid)[row][j] = (*grid)[master.row][master.column];
    for (Matrix3D* stack : hruStacks_) {
      double* cell = (*stack)[row][j];
      const double* from = (*stack)[master.row][master.column];
      // Runs to nlayers_ inclusive, as a stack cell has nlayers_ + 1 values and element 0 belongs
      // to the state too.
      for (int k = 0; k <= nlayers_; ++k) cell[k] = from[k];
    }
  }
}

}  // namespace tavrin
