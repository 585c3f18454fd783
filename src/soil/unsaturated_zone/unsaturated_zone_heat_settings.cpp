#include "soil/unsaturated_zone/unsaturated_zone_heat_settings.h"

#include <string>

#include "framework/string_helpers.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {

constexpr char kShortestStepLabel[] = " dTModShortestStep ";
constexpr char kLongestStepLabel[] = " dTModLongestStep ";

}  // namespace

// The optional section [heat_transfer]: its switch, and behind a switch
// above 0 every one of its lines 2..29 (lines 3 and 4 are read and have no
// effect). The heat kernels read nothing of the control file themselves.
void unsatzonmodellklasse::ReadHeatTransferSection() {
  ReopenControlFile();
  if (FindSection("[heat_transfer]", false)) {
    std::string rest;
    ReadValue(controlFile_, settings_.heatTransfer, "", rest);
    if (settings_.heatTransfer > 0) ReadHeatTransferLines(rest);
  }
  CloseControlFile();
}

void unsatzonmodellklasse::ReadHeatTransferLines(std::string& rest) {
  heat::HeatSettings& v = heat_.settings.values;
  ReadValue(controlFile_, v.method, " method of heat transfer modelling ", rest);
  int ignored = 0;
  ReadValue(controlFile_, ignored, "", rest);
  ReadValue(controlFile_, ignored, "", rest);
  const struct {
    double* value;
    const char* label;
  } constants[] = {
      {&v.lowBoundBase, " dTModLowBoundBase "},
      {&v.lapseRate, " dTModLapseRate "},
      {&v.cDrySoil, " dTModCDrySoil "},
      {&v.rhoDrySoil, " dTModRhoDrySoil "},
      {&v.lamDrySoil, " dTModLamDrySoil "},
      {&v.kMin, " dTModKmin "},
      {&v.lamWater, " dTModLamWat "},
      {&v.lamIce, " dTModLamIce "},
      {&v.cWater, " dTModCWater "},
      {&v.cIce20, " dTModCIce20 "},
      {&v.cIce0, " dTModCIce0 "},
      {&v.latentHeat, " dTModLatHeat "},
      {&v.rhoWater, " dTModRhoWater "},
      {&v.capacityFactor, " dTModFactor "},
      {&v.seForStat, " dTModSEForStat "},
      {&v.shortestStep, kShortestStepLabel},
      {&v.longestStep, kLongestStepLabel},
      {&v.nFactorFreezing, " dTModNFactorFreezing "},
      {&v.nFactorThawing, " dTModNFactorThawing "},
  };
  for (const auto& c : constants) ReadValue(controlFile_, *c.value, c.label, rest);
  CheckHeatStepBounds();

  soil::HeatTransferSettings& s = heat_.settings;
  ReadValue(controlFile_, s.temperatureFile, "Name of the temperature-file in ", rest);
  MakePath(outputDirectory_, s.temperatureFile);
  ReadTwoValues(controlFile_, s.thawDepthStatistic.fileName, s.thawDepthStatistic.writeCode,
                "name of the temperstatfiles in ", rest);
  ReadValue(controlFile_, s.temperatureStack.fileName, "name of the temper-stacks in ", rest);
  ReadValue(controlFile_, s.temperatureStack.writeCode, "Writecode temper in ", rest);
  ReadValue(controlFile_, s.thawDepthGrid.fileName, "name of the thawdepth-grid (heat-tr.mod.) in ", rest);
  ReadValue(controlFile_, s.thawDepthGrid.writeCode, "Writecode thawdepth (heat-tr.mod.) in ", rest);
}

// The probe of the heat step count divides the model step until a heat step
// is no longer than the longest and no shorter than the shortest step: a
// bound of 0 or below would never end it.
void unsatzonmodellklasse::CheckHeatStepBounds() {
  const heat::HeatSettings& v = heat_.settings.values;
  const struct {
    double value;
    const char* label;
  } bounds[] = {{v.shortestStep, kShortestStepLabel}, {v.longestStep, kLongestStepLabel}};
  for (const auto& b : bounds) {
    if (b.value > 0.0) continue;
    if (log_ != nullptr) *log_ << "FATAL: the heat step bounds of [heat_transfer] must be above 0 s" << kEndEntry;
    ControlFileError(b.label, moduleName_);
  }
}

}  // namespace tavrin
