#pragma once

#include <string>
#include <vector>

#include "framework/control_file.h"
#include "framework/model_object.h"

// Readers of the grid lists of the configuration: the names of the zone
// grid and the elevation model, the standard grids and the variable grids.
// They only read the owner's open control file; the owner registers and
// reads the grids. A failure logs its entry and ends the run with code 17
// (12 for more standard grids than the registry can hold).

namespace tavrin {

// One line of [standard_grids]: "file internal fillcode keys..." (old form)
// or "file internal keys..." with a "fillcode" key (new form).
struct StandardGridDefinition {
  std::string fileName{};
  std::string internalName{};
  int fillCode = 0;
  int readCode = 1;  // 1 or more: read the file, otherwise fill with defaultValue
  double defaultValue = 0;
  int writeCode = 0;
  std::string outputName{};  // the file name by default
  std::string statFile{};    // empty = none
  int statCode = 0;
  int reloadCycle = -1;  // -1: no periodic reload
  std::string reloadUnit{};
  int reloadStep = -1;
  bool persistent = true;
  int persistSteps = 0;
};

struct StandardGridSections {
  std::string zoneGridFile;
  std::string elevationModelFile;
  std::vector<StandardGridDefinition> grids;  // grids[k - 1] is standard grid k
};

// Reads [zone_grid], [elevation_model] and [standard_grids] (all required).
StandardGridSections ReadStandardGridSections(modelobject& owner, ControlFile& file);

// One entry of [variable_grids]: a line of four values, then the write code
// and the readgrid flag on lines of their own.
struct VariableGridDefinition {
  std::string fileName, internalName;
  int fillCode = 0;
  double defaultValue = 0;
  int writeCode = 0;
  int readGrid = 0;  // 1: read the file, otherwise fill with defaultValue
};

// Reads [variable_grids] (required); element k - 1 is variable grid k.
std::vector<VariableGridDefinition> ReadVariableGridSection(modelobject& owner, ControlFile& file);

}  // namespace tavrin
