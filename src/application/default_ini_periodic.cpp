// Periodic reload of standard grids and the per-step output of the grids
// of the configuration object.

#include <cstdio>

#include "application/code_checks.h"
#include "application/default_ini.h"

namespace tavrin {

namespace {

// The date part whose change counts the steps of a reload cycle: hours
// count within a day ("H", "D"), days within a month ("M"), months within
// a year ("Y"); a unit without any of these letters watches nothing.
bool WatchedPart(const std::string& unit, std::int64_t hour, std::int64_t day, std::int64_t month, int& part) {
  if (unit.find('H') != std::string::npos || unit.find('D') != std::string::npos) {
    part = static_cast<int>(hour);
  } else if (unit.find('M') != std::string::npos) {
    part = static_cast<int>(day);
  } else if (unit.find('Y') != std::string::npos) {
    part = static_cast<int>(month);
  } else {
    return false;
  }
  return true;
}

std::string DatedReloadName(const std::string& base, std::int64_t year, std::int64_t month, std::int64_t day,
                            std::int64_t hour) {
  char suffix[96];
  std::snprintf(suffix, sizeof suffix, "_%04ld%02ld%02ld%02ld", static_cast<long>(year), static_cast<long>(month),
                static_cast<long>(day), static_cast<long>(hour));
  return base + suffix;
}

}  // namespace

void defaultini::UpdatePeriodicGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  for (int index = 3; index <= standardGridCount_ + 2; ++index) {
    GridRecord& record = (*gridRegistry_)[index];
    if (record.reloadCycle <= 0) continue;
    int part = 0;
    if (WatchedPart(record.reloadUnit, hour, day, month, part)) {
      if (part > record.lastUnitValue) {
        ++record.stepCounter;
      } else if (part < record.lastUnitValue) {
        record.stepCounter = 1;
        ++record.cycleCounter;
      }
      record.lastUnitValue = part;
    }
    if (record.cycleCounter == record.reloadCycle && record.stepCounter == record.reloadStep) {
      ReloadGrid(record, hour, day, month, year);
      RenumberReloadedCodes(index);
    } else if (record.reloadActive) {
      ++record.reloadAge;
      if (record.reloadAge == record.persistSteps) {
        Matrix& grid = *record.grid;
        for (int row = 1; row <= nrows_; ++row) {
          const RowSpan& span = zones_.rowSpans[static_cast<std::size_t>(row)];
          for (int column = span.first; column <= span.last; ++column) {
            grid[row][column] = record.initialGrid[row][column];
          }
        }
        record.reloadActive = false;
        RenumberReloadedCodes(index);
      }
    }
  }
}

void defaultini::ReloadGrid(GridRecord& record, std::int64_t hour, std::int64_t day, std::int64_t month,
                            std::int64_t year) {
  // The record's file-name field holds the grid's internal name.
  record.reloadFileName = DatedReloadName(record.fileName, year, month, day, hour);
  ReadGrid(record.reloadFileName, *record.grid, record.fillCode, false, true, 0.0, true);
  record.cycleCounter = 0;
  record.stepCounter = 0;
  if (!record.persistent) {
    record.reloadAge = 0;
    record.reloadActive = true;
  }
}

void defaultini::RebuildLanduseLayers(const Matrix& landuse) {
  for (int layer = 1; layer <= landuseLayerCount_ && layer < static_cast<int>(landuseLayers_.size()); ++layer) {
    FillLanduseLayer(multilayerTable_, layer, landuse, ZoneGridData(), ncols_, nrows_, nodata_,
                     *landuseLayers_[static_cast<std::size_t>(layer)]);
  }
}

// Every grid of the configuration object but the zone grid gets its output
// once per step: the variable grids through VariableGridsTimeStep, all
// others (the elevation model, the standard and the derived grids) here.
void defaultini::StandardGridsTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  currentDate_ = ModelDate{hour, day, month, year};
  const int firstVariable = firstVariableGrid_;
  const int lastVariable = firstVariableGrid_ + variableGridCount_ - 1;
  for (int index = 2; index <= LastOwnRecord() && index <= GridRegistry::kLastUsableRecord; ++index) {
    if (variableGridCount_ > 0 && index >= firstVariable && index <= lastVariable) continue;
    WriteGridOutput(index, 1);
  }
}

void defaultini::VariableGridsTimeStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  currentDate_ = ModelDate{hour, day, month, year};
  for (int k = 0; k < variableGridCount_; ++k) WriteGridOutput(firstVariableGrid_ + k, 1);
}

}  // namespace tavrin
