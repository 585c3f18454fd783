#include "soil/unsaturated_zone/unsaturated_zone_heat_settings.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "framework/string_helpers.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "soil/unsaturated_zone/unsaturated_zone_heat.h"

namespace tavrin::soil {

namespace {

constexpr char kShortestStepLabel[] = " dTModShortestStep ";
constexpr char kLongestStepLabel[] = " dTModLongestStep ";
constexpr int kFirstConstantLine = 5;  // dTModLowBoundBase; lines 5..23 hold the constants in table order
constexpr int kShortestStepLine = 20;
constexpr int kLongestStepLine = 21;
// The heat steps one cell may take in one model step: the probe counts up to
// the step over the shorter heat step bound, and every count is a loop of
// heat steps per cell; a million of them is far beyond any step the soil
// water can follow.
constexpr double kMostHeatStepsPerStep = 1e6;

using Rule = HeatConstantRule;

bool Holds(Rule rule, double value) {
  if (!std::isfinite(value)) return false;
  switch (rule) {
    case Rule::kAny:
      return true;
    case Rule::kNotNegative:
      return value >= 0.0;
    case Rule::kPositive:
      return value > 0.0;
    case Rule::kAtLeastOneSecond:
      return value >= 1.0;
  }
  return false;
}

const char* Requirement(Rule rule) {
  switch (rule) {
    case Rule::kAny:
      return "must be a finite number";
    case Rule::kNotNegative:
      return "must not be negative";
    case Rule::kPositive:
      return "must be above 0";
    case Rule::kAtLeastOneSecond:
      return "must be at least 1 s";
  }
  return "";
}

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
    if (On()) ReadLines(rest);
  }
  m.CloseControlFile();
}

bool UnsaturatedZoneHeat::On() const { return module_.settings_.heatTransfer > 0; }

void UnsaturatedZoneHeat::ReadLines(std::string& rest) {
  unsatzonmodellklasse& m = module_;
  heat::HeatSettings& v = settings_.values;
  m.ReadValue(m.controlFile_, v.method, " method of heat transfer modelling ", rest);
  int ignored = 0;
  m.ReadValue(m.controlFile_, ignored, "", rest);
  m.ReadValue(m.controlFile_, ignored, "", rest);
  const Constant constants[] = {
      {&v.lowBoundBase, " dTModLowBoundBase ", Rule::kAny},
      {&v.lapseRate, " dTModLapseRate ", Rule::kAny},
      {&v.cDrySoil, " dTModCDrySoil ", Rule::kNotNegative},
      {&v.rhoDrySoil, " dTModRhoDrySoil ", Rule::kNotNegative},
      {&v.lamDrySoil, " dTModLamDrySoil ", Rule::kPositive},
      {&v.kMin, " dTModKmin ", Rule::kNotNegative},
      {&v.lamWater, " dTModLamWat ", Rule::kPositive},
      {&v.lamIce, " dTModLamIce ", Rule::kPositive},
      {&v.cWater, " dTModCWater ", Rule::kNotNegative},
      {&v.cIce20, " dTModCIce20 ", Rule::kNotNegative},
      {&v.cIce0, " dTModCIce0 ", Rule::kNotNegative},
      {&v.latentHeat, " dTModLatHeat ", Rule::kNotNegative},
      {&v.rhoWater, " dTModRhoWater ", Rule::kNotNegative},
      {&v.capacityFactor, " dTModFactor ", Rule::kPositive},
      {&v.seForStat, " dTModSEForStat ", Rule::kAny},
      {&v.shortestStep, kShortestStepLabel, Rule::kAtLeastOneSecond},
      {&v.longestStep, kLongestStepLabel, Rule::kAtLeastOneSecond},
      {&v.nFactorFreezing, " dTModNFactorFreezing ", Rule::kNotNegative},
      {&v.nFactorThawing, " dTModNFactorThawing ", Rule::kNotNegative},
  };
  for (const Constant& c : constants) m.ReadValue(m.controlFile_, *c.value, c.label, rest);
  CheckConstants(constants);
  CheckStepCount();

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

template <class... Pieces>
void UnsaturatedZoneHeat::ConstantError(int line, const char* label, const Pieces&... pieces) const {
  if (module_.log_ != nullptr) {
    DiagnosticLog& log = *module_.log_;
    log << "FATAL: [heat_transfer] line " << line << ":" << std::string_view(label);
    (log << ... << pieces);
    log << kEndEntry;
  }
  module_.ControlFileError(label, module_.moduleName_);
}

// A negative capacity, density or latent heat turns the stored heat
// around, a thermal conductivity of 0 or below cannot be raised to the
// powers of the mixing rule, and a table scale of 0
// divides by 0: each would give temperatures that are not finite or far
// beyond any soil's.
void UnsaturatedZoneHeat::CheckConstants(std::span<const Constant> constants) {
  for (std::size_t k = 0; k < constants.size(); ++k) {
    const Constant& c = constants[k];
    if (Holds(c.rule, *c.value)) continue;
    ConstantError(static_cast<int>(k) + kFirstConstantLine, c.label, std::string_view(Requirement(c.rule)),
                  ". Here: ", *c.value);
  }
}

// The probe of the heat step count divides the model step until a heat step
// is no longer than the longest and, while the top layer changes fast, no
// shorter than the shortest step: the step over the shorter bound is the
// most heat steps a cell can take in one model step.
void UnsaturatedZoneHeat::CheckStepCount() {
  const heat::HeatSettings& v = settings_.values;
  const double probeLength = unsatzonmodellklasse::kSecondsPerMinute * module_.timeStep_;
  const bool longestBinds = v.longestStep <= v.shortestStep;
  const double bound = longestBinds ? v.longestStep : v.shortestStep;
  const double most = std::ceil(probeLength / bound);
  if (most <= kMostHeatStepsPerStep) return;
  ConstantError(longestBinds ? kLongestStepLine : kShortestStepLine,
                longestBinds ? kLongestStepLabel : kShortestStepLabel, bound, " s divides the time step of ",
                module_.timeStep_, " minutes into up to ", most, " heat steps a cell; at most ", kMostHeatStepsPerStep,
                " are computed");
}

}  // namespace tavrin::soil
