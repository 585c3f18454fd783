/*
 * Reads one module's lake settings from the control file. The lake grid is looked up first, and
 * without it the defaults return before the file is opened. Otherwise the values are read strictly
 * in line order, and ReadValue ends the run at a line it cannot read.
 */
#include "framework/lake_section.h"

#include <string>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/model_error.h"
#include "framework/model_object.h"

namespace tavrin {

LakeSection modelobject::ReadLakeSection(std::string_view section, const LakeSectionLines& lines) {
  LakeSection lake;
  if (FindGrid("lake_codes") == 0) {
    if (log_ != nullptr) {
      *log_ << "INFO: no LAKE-grid was found in " << moduleName_ << "\n"
            << "Lake modelling is switched off for " << moduleName_
            << std::string_view(lines.infoEndsWithNewline ? ".\n" : ".") << kEndEntry;
    }
    return lake;
  }
  lake.lakeGrid = true;
  if (!controlFile_.Open(controlFileName_)) {
    FailWith(log_, error_code::kFileOpen, "FATAL: error opening ", controlFileName_);
  }
  FindSection(section, true);
  std::string rest;
  ReadValue(controlFile_, lake.lakeSwitch, "flow control parameter for ", rest);
  // The switch line is still read in a spin-up and then overridden, so the module's checks and the
  // later values are skipped.
  if (spinUp_ != 0) lake.lakeSwitch = 0;
  if (lake.lakeSwitch != 0) {
    if (lines.beforeValues) lines.beforeValues();
    if (lines.valuesAfterSwitch >= 1) ReadValue(controlFile_, lake.method, "initialization method for ", rest);
    if (lines.valuesAfterSwitch >= 3) {
      ReadValue(controlFile_, lake.openWaterAlbedo, "Albedo_OpenWater for ", rest);
      ReadValue(controlFile_, lake.openWaterRoughness, "z0_OpenWater for ", rest);
    }
  }
  controlFile_.Close();
  return lake;
}

}  // namespace tavrin
