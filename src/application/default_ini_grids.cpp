// The zone grid, the elevation model, the standard and the variable grids
// of the configuration object.

#include "application/default_ini.h"
#include "application/zone_grid_file.h"
#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/parallel_rows.h"
#include "framework/zone_ranking.h"

namespace tavrin {

namespace {
constexpr int kFirstUnitValue = 9999;  // larger than any hour, day or month: the first step starts a cycle
}  // namespace

// Fixes the registry layout that other methods rely on: record 1 is the zone grid, record 2 the
// elevation model, and standard grid k, counted from 1, sits in record k + 2. Grid 1 is therefore
// standardGrids_[0] in record 3. Only names and settings are stored here; the matrices follow
// later.
void defaultini::ReadStandardGrids() {
  StandardGridSections sections = ReadStandardGridSections(*this, controlFile_);
  GridRecord& zone = (*gridRegistry_)[1];
  zone.fileName = sections.zoneGridFile;
  zone.internalName = "[zone_grid]";
  GridRecord& elevation = (*gridRegistry_)[2];
  elevation.fileName = sections.elevationModelFile;
  elevation.internalName = "[elevation_model]";
  elevationModelFile_ = sections.elevationModelFile;

  standardGrids_ = std::move(sections.grids);
  standardGridCount_ = static_cast<int>(standardGrids_.size());
  for (int k = 1; k <= standardGridCount_; ++k) {
    const StandardGridDefinition& definition = standardGrids_[static_cast<std::size_t>(k - 1)];
    GridRecord& record = (*gridRegistry_)[k + 2];
    record.fileName = definition.fileName;
    record.internalName = definition.internalName;
    record.fillCode = definition.fillCode;
    record.readCode = definition.readCode;
    record.defaultValue = definition.defaultValue;
    record.outputName = definition.outputName;
    record.statisticFileName = definition.statFile;
    record.statisticCode = definition.statCode;
    record.reloadCycle = definition.reloadCycle;
    record.reloadUnit = definition.reloadUnit;
    record.reloadStep = definition.reloadStep;
    record.persistent = definition.persistent;
    record.persistSteps = definition.persistSteps;
    record.cycleCounter = 0;
    record.stepCounter = 0;
    // With this start value the first step of UpdatePeriodicGrids sees a smaller date part and
    // sets both counters to 1. A grid with reload cycle 1 and reload step 1 is thus reloaded in
    // the very first step.
    record.lastUnitValue = kFirstUnitValue;
    record.reloadActive = false;
    record.reloadAge = 0;
  }
}

// Searches the definitions and not the registry, because RegisterStandardGrid puts the internal
// name into the record's file name. The first match wins, and an unknown name gives an empty
// string.
std::string defaultini::StandardGridFileName(std::string_view internalName) const {
  for (const StandardGridDefinition& definition : standardGrids_) {
    if (definition.internalName == internalName) return definition.fileName;
  }
  return {};
}

// Needs the file name that ReadStandardGrids puts into record 1. It sets the dimensions, the
// corner, the cell size and the nodata value that the other grid methods work with, so it must
// come before them.
void defaultini::ReadGridHeader() {
  GridRecord& record = (*gridRegistry_)[1];
  Matrix grid;
  const GridHeader header = ReadZoneGridFile(log_, record.fileName, grid);
  ncols_ = header.ncols;
  nrows_ = header.nrows;
  // The cast comes before the multiplication, so the product is formed in long long. A grid of
  // 50000 by 50000 cells has 2500000000 of them, too many for a 32-bit int.
  SetRowLoopGridCells(static_cast<long long>(ncols_) * nrows_);
  xllcorner_ = header.xllcorner;
  yllcorner_ = header.yllcorner;
  cellsize_ = header.cellsize;
  nodata_ = header.nodata;
  record.grid = OwnGrid(std::move(grid));
}

void defaultini::RankZones(const Matrix* weights) {
  zones_ = RankZoneGrid(log_, ZoneGridData(), weights, ncols_, nrows_, nodata_, cellsize_, ZoneGridFile(), moduleName_);
  // Every later grid read fills its holes and loops over these spans.
  rowSpans_ = zones_.rowSpans;
  std::vector<std::pair<int, int>> columns;
  // All spans are copied in order, so a row has the same index in columns as in rowSpans_.
  for (const RowSpan& span : rowSpans_) columns.emplace_back(span.first, span.last);
  SetColumnsToTouch(nrows_, ncols_, std::move(columns));
}

// The elevation model keeps the registry's presets: read the file, fill
// code 0, default 0, write code 0, persistent.
void defaultini::ReadElevationAndStandardGrids() {
  StandardGridDefinition elevation;
  elevation.fileName = (*gridRegistry_)[2].fileName;
  elevation.internalName = (*gridRegistry_)[2].internalName;
  elevation.fillCode = 0;
  elevation.outputName = elevation.fileName;
  RegisterStandardGrid(2, elevation);
  for (int k = 1; k <= standardGridCount_; ++k)
    RegisterStandardGrid(k + 2, standardGrids_[static_cast<std::size_t>(k - 1)]);
}

// A read code of 1 or more reads the file. With a lower one no file is opened and the grid is
// built from the default value.
void defaultini::RegisterStandardGrid(int index, const StandardGridDefinition& definition) {
  Matrix grid;
  if (definition.readCode >= 1) {
    ReadGrid(definition.fileName, grid, definition.fillCode, true, true, definition.defaultValue, true);
  } else {
    grid = ZoneFilledGrid(definition.defaultValue);
  }
  GridRecord& record = (*gridRegistry_)[index];
  record.outputName = definition.outputName;
  Matrix* owned = OwnGrid(std::move(grid));
  // The internal name is also passed as file name. ReloadGrid builds the dated names from it, such
  // as soil_types_2003040512 for hour 12 on 5 April 2003, and RenumberReloadedCodes compares it to
  // recognise the code grids.
  RegisterGrid(index, definition.internalName, owned, nullptr, 1, definition.internalName, definition.writeCode);
  // UpdatePeriodicGrids copies these values back once a reloaded grid has reached its
  // persistSteps. For code grids the copy has to hold the original codes, since the restored grid
  // is renumbered again; it is therefore taken here, ahead of the code checks.
  if (!definition.persistent) record.initialGrid = CopyOfGrid(*owned);
}

void defaultini::ReadVariableGrids() {
  OpenControlFile("FATAL: error opening ", error_code::kFileOpen);
  const std::vector<VariableGridDefinition> grids = ReadVariableGridSection(*this, controlFile_);
  variableGridCount_ = static_cast<int>(grids.size());
  if (variableGridCount_ > 0) {
    // The variable grids occupy one unbroken block from this record on. StandardGridsTimeStep and
    // VariableGridsTimeStep find them by position alone, so nothing else may be registered in
    // between.
    firstVariableGrid_ = gridRegistry_->FirstFreeRecord();
    if (firstVariableGrid_ >= GridRegistry::kLastRecord) {
      CloseControlFile();
      FailWith(log_, error_code::kNoFreeGrid, "FATAL: no free grid found in memory (an Position ",
               GridRegistry::kLastRecord, ")\n");
    }
  }
  // The extra slot lets the flags be indexed by k from 1, while the definitions themselves are
  // counted from 0.
  readGridFlags_.assign(static_cast<std::size_t>(variableGridCount_) + 1, 0);
  for (int k = 1; k <= variableGridCount_; ++k) {
    const VariableGridDefinition& definition = grids[static_cast<std::size_t>(k - 1)];
    readGridFlags_[static_cast<std::size_t>(k)] = definition.readGrid;
    // With a first record of 12, the third variable grid goes to record 14.
    const int index = firstVariableGrid_ + k - 1;
    RegisterGrid(index, definition.fileName, nullptr, nullptr, 1, definition.internalName, definition.writeCode);
    Matrix grid;
    // Only the value 1 reads the file, unlike the read code of standard grids, where larger values
    // do so too. The default value of the definition is used just for grids that are not read.
    if (definition.readGrid == 1) {
      ReadGrid(definition.fileName, grid, definition.fillCode, true, true, 0.0, true);
    } else {
      grid = ZoneFilledGrid(definition.defaultValue);
    }
    (*gridRegistry_)[index].grid = OwnGrid(std::move(grid));
  }
  CloseControlFile();
}

}  // namespace tavrin
