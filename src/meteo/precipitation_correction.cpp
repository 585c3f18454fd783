#include "meteo/precipitation_correction.h"

#include "framework/fatal_error.h"
#include "framework/module_availability.h"

namespace tavrin {

precicorrclass::precicorrclass(DiagnosticLog* log, const SubModelSettings& settings, int, int)
    : modelobject(log, settings.controlFileName, 0, settings.writeAsciiGrids, settings.writeDoubleGrids,
                  settings.initialStateDirectory, settings.defaultOutputDirectory, settings.partitionTables,
                  settings.spinUp, settings.hrus) {
  moduleName_ = "precipitation_correction";
  ReadSection();
  EndRunWhenSwitchedOn(log_, moduleName_, doIt_);
}

// All six values are read whatever the switch says.
void precicorrclass::ReadSection() {
  if (!controlFile_.Open(controlFileName_)) {
    FailWith(log_, error_code::kFileOpen, "FATAL: error opening ", controlFileName_);
  }
  FindSection("[precipitation_correction]", true);
  std::string rest;
  ReadValue(controlFile_, doIt_, "do_it fuer ", rest);
  ReadValue(controlFile_, thresholdTemperature_, "Grenztemperatur fuer ", rest);
  ReadValue(controlFile_, rainConstant_, "Konstante Regen fuer ", rest);
  ReadValue(controlFile_, rainSlope_, "Anstieg Regen fuer ", rest);
  ReadValue(controlFile_, snowConstant_, "Konstante Schnee fuer ", rest);
  ReadValue(controlFile_, snowSlope_, "Anstieg Schnee fuer ", rest);
  controlFile_.Close();
}

}  // namespace tavrin
