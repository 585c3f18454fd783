#include "soil/unsaturated_zone/unsaturated_zone_heat_settings.h"

#include <string>

#include "framework/string_helpers.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "soil/unsaturated_zone/unsaturated_zone_heat.h"

namespace tavrin::soil {

namespace {

constexpr char kShortestStepLabel[] = " dTModShortestStep ";
constexpr char kLongestStepLabel[] = " dTModLongestStep ";

}  // namespace

// The optional section [heat_transfer]: its switch, and behind a switch
// above 0 every one of its lines 2..29 (lines 3 and 4 are read and have no
// effect). The heat kernels read nothing of the control file themselves.
void UnsaturatedZoneHeat::ReadSection() {
  unsatzonmodellklasse& m = module_;
  m.ReopenControlFile();
  if (m.FindSection("[heat_transfer]", false)) {
    std::string rest;
    m.ReadValue(m.controlFile_, m.settings_.heatTransfer, "", rest);
    on_ = m.settings_.heatTransfer > 0;
    if (on_) ReadLines(rest);
  }
  m.CloseControlFile();
}

void UnsaturatedZoneHeat::ReadLines(std::string& rest) {
  unsatzonmodellklasse& m = module_;
  heat::HeatSettings& v = settings_.values;
  m.ReadValue(m.controlFile_, v.method, " method of heat transfer modelling ", rest);
  int ignored = 0;
  m.ReadValue(m.controlFile_, ignored, "", rest);
  m.ReadValue(m.controlFile_, ignored, "", rest);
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
  for (const auto& c : constants) m.ReadValue(m.controlFile_, *c.value, c.label, rest);
  CheckStepBounds();

  HeatTransferSettings& s = settings_;
  m.ReadValue(m.controlFile_, s.temperatureFile, "Name of the temperature-file in ", rest);
  MakePath(m.outputDirectory_, s.temperatureFile);
  m.ReadTwoValues(m.controlFile_, s.thawDepthStatistic.fileName, s.thawDepthStatistic.writeCode,
                  "name of the temperstatfiles in ", rest);
  m.ReadValue(m.controlFile_, s.temperatureStack.fileName, "name of the temper-stacks in ", rest);
  m.ReadValue(m.controlFile_, s.temperatureStack.writeCode, "Writecode temper in ", rest);
  m.ReadValue(m.controlFile_, s.thawDepthGrid.fileName, "name of the thawdepth-grid (heat-tr.mod.) in ", rest);
  m.ReadValue(m.controlFile_, s.thawDepthGrid.writeCode, "Writecode thawdepth (heat-tr.mod.) in ", rest);
}

// The probe of the heat step count divides the model step until a heat step
// is no longer than the longest and no shorter than the shortest step: a
// bound of 0 or below would never end it.
void UnsaturatedZoneHeat::CheckStepBounds() {
  const heat::HeatSettings& v = settings_.values;
  const struct {
    double value;
    const char* label;
  } bounds[] = {{v.shortestStep, kShortestStepLabel}, {v.longestStep, kLongestStepLabel}};
  for (const auto& b : bounds) {
    if (b.value > 0.0) continue;
    if (module_.log_ != nullptr) {
      *module_.log_ << "FATAL: the heat step bounds of [heat_transfer] must be above 0 s" << kEndEntry;
    }
    module_.ControlFileError(b.label, module_.moduleName_);
  }
}

}  // namespace tavrin::soil
