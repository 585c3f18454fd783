#pragma once

#include <cstddef>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/hru_list.h"

// Cells of a hydrologic response unit take the values computed at its master
// cell. The unit number of a cell comes from a grid, that is from outside,
// so it is checked against the unit list before it indexes it.

namespace tavrin {

namespace error_code {
inline constexpr int kResponseUnitOutsideTable = 76;  // a cell names a response unit the unit list lacks
}  // namespace error_code

// The master record of the unit the cell names; a unit outside the list ends
// the run with code 76, naming the cell and the grid being copied.
inline const HruRecord& MasterOfCell(const HruList* units, double unit, int row, int column,
                                     std::string_view gridName, DiagnosticLog* log) {
  if (!(unit >= 1.0) || units == nullptr || !(unit < static_cast<double>(units->units.size()))) {
    FailWith(log, error_code::kResponseUnitOutsideTable, "FATAL: cell (", row, ", ", column, ") of ", gridName,
             " belongs to the hydrologic response unit ", unit, ", which the unit list does not hold");
  }
  return units->units[static_cast<std::size_t>(unit)];
}

}  // namespace tavrin
