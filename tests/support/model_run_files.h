#pragma once

#include <string>

#include "support/temp_dir.h"

namespace tavrin::test {

// The section of a module with its switch and time step [min].
std::string ModuleSection(const std::string& name, int moduleSwitch, int minutes = 1440);

// A complete control file of a model run: a 5 x 4 zone grid of three zones,
// an elevation model, no meteorological variables, every section the
// configuration needs and every module section with its switch 0.
struct RunControlFile {
  std::string meteo = "[meteo_data_count]\n0\n[meteo_names]\n";
  std::string standardGrids = "[standard_grids]\n0\n";
  std::string spinUp;                 // the [SpinUp] section, none when empty
  std::string radiationSwitch = "0";  // of [radiation_correction]
  std::string switchedOnModule;       // a module section (of those written with switch 0) switched on
  std::string extra;                  // further sections, appended
  std::string minToIntEnd = "0";      // of [output_interval]: minutes from a record's hour to the end of its step

  std::string Text() const;
  // The [SpinUp] section classifying one unit per 1000 m of elevation.
  static std::string SpinUpSection(int spinUpSwitch, int repeatCount);
};

// Writes zones.asc, dem.asc and the control file into the directory.
void WriteRunFiles(const TempDir& dir, const RunControlFile& control, const std::string& name = "run.ctl");

}  // namespace tavrin::test
