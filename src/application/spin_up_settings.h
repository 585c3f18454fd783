#pragma once

#include <string>
#include <vector>

#include "framework/control_file.h"
#include "framework/model_object.h"

// The settings of the optional control-file section [SpinUp]: whether and
// how often the simulated period is repeated, the temperature pre-spin-up,
// and the grids that classify the hydrologic response units.

namespace tavrin {

// One classification grid of a [SpinUp] line: name, class width, method.
struct HruGridDefinition {
  std::string gridName;
  double classWidth = 0.0;  // width of one class, in the unit of the grid
  std::string method;       // a word containing "sqrt" classifies the root of |value|
};

struct SpinUpSettings {
  bool sectionPresent = false;
  int spinUp = 0;                        // 0 off; positive: repeat the period
  int doTemperaturePreSpinUp = 0;        // positive: run the temperature pre-spin-up
  int repeatCount = 0;                   // runs through the period
  std::vector<HruGridDefinition> grids;  // none: the HRUs come from a standard grid
};

// Reads [SpinUp] from the owner's open control file (file); without the
// section every value is 0 and no grid is defined. An unreadable value, or
// a negative number of grids, ends the run through ControlFileError (17).
SpinUpSettings ReadSpinUpSection(modelobject& owner, ControlFile& file);

}  // namespace tavrin
