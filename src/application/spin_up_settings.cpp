/*
 * Reads the optional spin-up section in a fixed order: three settings, a count, then as many grid
 * lines as the count announces.
 */
#include "application/spin_up_settings.h"

namespace tavrin {

namespace {

// One "name width method" line; the rest of the line is skipped.
HruGridDefinition ReadGridDefinition(modelobject& owner, ControlFile& file) {
  HruGridDefinition grid;
  // The chain stops at the first value that cannot be read, so one check covers all three.
  const bool read = file.Read(grid.gridName) == 1 && file.Read(grid.classWidth) == 1 && file.Read(grid.method) == 1;
  if (!read) owner.ControlFileError(" error reading HRU defintions ", owner.ModuleName());
  file.ReadRestOfLine();
  return grid;
}

}  // namespace

SpinUpSettings ReadSpinUpSection(modelobject& owner, ControlFile& file) {
  SpinUpSettings settings;
  // An absent section is no error: the defaults go back with sectionPresent still false, which
  // tells it from a section whose values are 0.
  if (!owner.FindSection("[SpinUp]", false)) return settings;
  settings.sectionPresent = true;
  std::string rest;
  owner.ReadValue(file, settings.spinUp, "SpinUp-switch not found", rest);
  owner.ReadValue(file, settings.doTemperaturePreSpinUp, "doTemperaturePreSpinUp not found", rest);
  owner.ReadValue(file, settings.repeatCount, "repeatCnt not found", rest);
  int gridCount = 0;
  owner.ReadValue(file, gridCount, "numGrids not found", rest);
  // A negative count is no count of lines.
  if (gridCount < 0) owner.ControlFileError("numGrids not found", owner.ModuleName());
  // A count of 0 leaves the list empty.
  for (int l = 0; l < gridCount; ++l) settings.grids.push_back(ReadGridDefinition(owner, file));
  return settings;
}

}  // namespace tavrin
