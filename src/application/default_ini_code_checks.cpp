// The code grids checked against their tables and renumbered to table
// positions, and the land-use layer grids of a multilayer land use.

#include "application/code_checks.h"
#include "application/default_ini.h"

namespace tavrin {

// Checks one registered code grid against the codes of its table. The view dereferences
// record.grid, so the record must already hold a matrix, and renumbering through the view changes
// that registered matrix itself.
void defaultini::CheckCodeGrid(CodeGrid kind, int index, std::span<const int> codes) {
  GridRecord& record = (*gridRegistry_)[index];
  const CodeGridView view{*record.grid, ZoneGridData(), ncols_, nrows_, nodata_, record.fileName, record.internalName};
  CheckAndRenumberCodes(log_, kind, view, codes);
}

// An index of 0 means that no such grid is registered and leaves everything as it is. Without a
// multilayer table the cells hold land-use codes. With one they hold multilayer codes, and it is
// the layer entries of that table that refer to the land-use table, so both levels are checked.
void defaultini::CheckLanduseCodes(int index) {
  if (index == 0) return;
  if (multilayerTable_.empty()) {
    CheckCodeGrid(CodeGrid::kLanduse, index, TableCodes(landuseTable_));
    return;
  }
  CheckCodeGrid(CodeGrid::kMultilayerLanduse, index, TableCodes(multilayerTable_));
  CheckAndRenumberLayerCodes(log_, multilayerTable_, TableCodes(landuseTable_), nodata_);
}

void defaultini::MakeLanduseLayers() {
  const int landuse = FindGrid("landuse");
  // One slot more than there are layers lets the layer number serve as index: with 3 layers, slot
  // 0 is the land-use grid itself and slots 1 to 3 are landuse1 to landuse3. Without a land-use
  // grid all slots stay null.
  landuseLayers_.assign(static_cast<std::size_t>(landuseLayerCount_) + 1, nullptr);
  if (landuse == 0) return;
  landuseLayers_[0] = (*gridRegistry_)[landuse].grid;
  for (int layer = 1; layer <= landuseLayerCount_; ++layer) {
    const std::string name = "landuse" + std::to_string(layer);
    const int index = FreeRecordOrFail("FATAL: no free grid found in memory (at position ", ")\n");
    Matrix* grid = RegisterDerivedGrid(index, name, name);
    FillLanduseLayer(multilayerTable_, layer, *landuseLayers_[0], ZoneGridData(), ncols_, nrows_, nodata_, *grid);
    landuseLayers_[static_cast<std::size_t>(layer)] = grid;
  }
}

void defaultini::check_irrig_Codes(int index) {
  if (index == 0) return;
  CheckCodeGrid(CodeGrid::kIrrigation, index, TableCodes(irrigationTable_));
  irrigationCodes_ = (*gridRegistry_)[index].grid;
}

void defaultini::check_SOIL_Codes(int index) {
  if (index == 0) return;
  CheckCodeGrid(CodeGrid::kSoil, index, TableCodes(soilTable_));
  soilTypes_ = (*gridRegistry_)[index].grid;
}

void defaultini::check_ice_firn_grid() {
  int index = 1;
  // The search ends at the first unnamed record, so it relies on the registry being filled without
  // gaps. If the grid is missing, this is only logged and iceFirn_ keeps its value.
  for (; index <= GridRegistry::kLastUsableRecord && (*gridRegistry_)[index].IsNamed(); ++index) {
    if ((*gridRegistry_)[index].internalName == "ice_firn") {
      iceFirn_ = (*gridRegistry_)[index].grid;
      return;
    }
  }
  *log_ << "INFO: ice-grid not found in memory (at position " << index << ")" << kEndEntry;
}

// A reloaded code grid holds codes again: it is checked and renumbered
// like the grid read at initialisation, and the land-use layers follow.
void defaultini::RenumberReloadedCodes(int index) {
  const std::string& name = (*gridRegistry_)[index].fileName;
  if (name == "landuse") {
    CheckLanduseCodes(index);
    // The layer grids are derived from the land-use grid and would go stale after a reload. They
    // are refilled in place, which needs no new registry records; a size above 1 shows that
    // MakeLanduseLayers has set up layer slots.
    if (!multilayerTable_.empty() && landuseLayers_.size() > 1) RebuildLanduseLayers(*(*gridRegistry_)[index].grid);
  } else if (name == "soil_types") {
    check_SOIL_Codes(index);
  } else if (name == "irrigation_codes" && irrigationSwitch_ != 0) {
    check_irrig_Codes(index);
  }
}

}  // namespace tavrin
