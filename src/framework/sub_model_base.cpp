#include "framework/sub_model_base.h"

#include <cmath>
#include <limits>
#include <utility>

#include <omp.h>

#include "framework/fatal_error.h"
#include "framework/grid_registry.h"
#include "framework/run_signals.h"

namespace tavrin {

namespace {

constexpr int kTimeLineNameWidth = 20;
constexpr int kZoneGridRecord = GridRegistry::kZoneGridRecord;
// The time step is handed out in whole minutes as an int.
constexpr double kLargestTimeStep = static_cast<double>(std::numeric_limits<int>::max());

}  // namespace

teilmodellklasse::teilmodellklasse(DiagnosticLog* log, std::string sectionName, const SubModelSettings& settings,
                                   int subSteps, bool sectionRequired, StepSplit split)
    : modelobject(log, settings.controlFileName, 0, settings.writeAsciiGrids, settings.writeDoubleGrids,
                  settings.initialStateDirectory, settings.defaultOutputDirectory, settings.partitionTables,
                  settings.spinUp, settings.hrus),
      solar_(log, SolarSite{}, monthLengths_, kEquationOfTimeTable) {
  // Without the zones there is nothing a module could compute: it keeps
  // cleared settings, reads nothing and stays inactive.
  if (settings.zones == nullptr) return;
  TakeSettings(settings);
  subSteps_ = subSteps;
  moduleName_ = std::move(sectionName);

  if (log_ != nullptr) *log_ << "DEBUG: initializing module " << moduleName_ << kEndEntry;
  if (!ReadSwitchAndTimeStep(sectionRequired)) {
    switch_ = 0;
    controlFile_.Close();
    return;
  }
  CheckTimeStep(split);
  CheckSubSteps();
  CheckLogInterval();
  timeStepEndShift_ = minToIntEnd_ / kMinutesPerHour;
  CheckTimeStepEndShift(moduleName_);
  stepsPerDay_ = kMinutesPerDay / timeStep_;
  solar_ = SolarGeometry(log_, SolarSite{latitude_, longitude_, referenceMeridian_}, monthLengths_, equationOfTime_);
  solar_.SetTimeStep(timeStep_, timeStepEndShift_);

  // An active module's constructor reads on from here.
  if (switch_ == 0) controlFile_.Close();
}

void teilmodellklasse::TakeSettings(const SubModelSettings& s) {
  latitude_ = s.latitude;
  longitude_ = s.longitude;
  referenceMeridian_ = s.referenceMeridian;
  timeShift_ = s.timeShift;
  TakeSharedSettings(s);
  outputListCount_ = outputListCodes_[0];
  zones_ = s.zones;
  landuseTable_ = s.landuseTable;
  soilTable_ = s.soilTable;
  multilayerLanduseTable_ = s.multilayerLanduseTable;
  if (gridRegistry_ != nullptr) zoneGrid_ = (*gridRegistry_)[kZoneGridRecord].grid;
}

bool teilmodellklasse::ReadSwitchAndTimeStep(bool sectionRequired) {
  if (!controlFile_.Open(controlFileName_)) {
    FailWith(log_, error_code::kFileOpen, "FATAL: error opening ", controlFileName_);
  }
  const std::string section = "[" + moduleName_ + "]";
  // A missing required section has ended the run in FindSection; a missing
  // optional one is no error.
  if (!FindSection(section, sectionRequired)) {
    if (log_ != nullptr) *log_ << "INFO: no section " << section << ": " << moduleName_ << " stays off" << kEndEntry;
    return false;
  }
  std::string rest;
  ReadValue(controlFile_, switch_, "flow control parameter for ", rest);
  ReadValue(controlFile_, timeStep_, "time interval for ", rest);
  return true;
}

// Every step count, sub-step and solar share divides by the time step, and
// GetTimeStep hands it out as an int.
void teilmodellklasse::CheckTimeStep(StepSplit split) {
  if (!(timeStep_ > 0.0 && timeStep_ <= kLargestTimeStep)) {
    FailWith(log_, error_code::kControlFile, "FATAL: error in control file, time interval for ", moduleName_, ": ",
             timeStep_, " minutes; the time step must be above 0 and at most ", kLargestTimeStep, " minutes!");
  }
  // An inactive module splits nothing.
  if (switch_ != 0 && split == StepSplit::kDayAndNight && timeStep_ > kLongestDayAndNightStep) {
    FailWith(log_, error_code::kControlFile, "FATAL: error in control file, time interval for ", moduleName_, ": ",
             timeStep_, " minutes; ", moduleName_,
             " splits its step into a day and a night part, which serves steps of at most ", kLongestDayAndNightStep,
             " minutes!");
  }
}

int teilmodellklasse::LargestSplitting(double timeStepMinutes) {
  const double seconds = std::floor(timeStepMinutes * kSecondsPerMinute);
  if (!(seconds >= 1.0)) return 1;
  return seconds >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                          : static_cast<int>(seconds);
}

void teilmodellklasse::CheckSubSteps() {
  const int largest = LargestSplitting(timeStep_);
  if (subSteps_ <= largest) return;
  FailWith(log_, error_code::kControlFile, "FATAL: error in control file, [soil_surface_groundwater_substeps]: ",
           subSteps_, " sub-steps for ", moduleName_, " with a time step of ", timeStep_,
           " minutes; a sub-step must last at least one second, so at most ", largest, " sub-steps!");
}

// The time line is written when the hour is a multiple of the interval.
void teilmodellklasse::CheckLogInterval() {
  if (logInterval_ > 0) return;
  FailWith(log_, error_code::kControlFile, "FATAL: error in control file, [output_interval]: the interval ",
           logInterval_, " hours of the time line for ", moduleName_, " must be above 0!");
}

void teilmodellklasse::CheckTimeStepEndShift(const std::string& sectionName) {
  // A shift that is not a number fails as well.
  if (timeStepEndShift_ <= timeStep_ / kMinutesPerHour + kShiftTolerance) return;
  FailWith(log_, error_code::kTimeStepEndShift, "FATAL: \n-------- error --------\n\nthe time step ", timeStep_,
           " minutes as given in the section for the module ", sectionName, " \nis shorter than the parameter ",
           "min_to_int_end with ", minToIntEnd_,
           " minutes\nfrom the [program_output]-section which gives the shift from \nthe hour entry of meteo-data "
           "to the time step end\nthis parameter (the 4-th in the section [program_output])\nshould be set to 0 if "
           "the hour markes the end of the time step\ne.g. like in \"1984 01 01 24\" for daily time steps -> "
           "parameter set to 0\nand it should set to the variable $time, if the hour marks the time step start\n"
           "e.g. like in \"1984 01 01 00\" for daily time steps -> parameter set to 1440 or $time\n\n-------- error "
           "--------");
}

void teilmodellklasse::ReportFPE(int i1, int i2, int i3, int i4, double a1, double a2, double a3, double a4,
                                 double a5) {
  if (FloatingPointErrorFlag() != kFloatingPointErrorRaised) {
    SetFloatingPointErrorFlag(kNoFloatingPointError);
    return;
  }
  if (log_ != nullptr) {
    *log_ << "INFO: fpe in i1: " << i1 << ", i2: " << i2 << ", i3: " << i3 << ", i4: " << i4 << "\na1: " << a1
          << " a2: " << a2 << " a3: " << a3 << " a4: " << a4 << " a5: " << a5 << " " << kEndEntry;
  }
  SetFloatingPointErrorFlag(kFloatingPointErrorReported);
}

// --- time step --------------------------------------------------------------

void teilmodellklasse::RunTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  currentDate_ = date;
  solar_.SetCurrentDate(date);
  // The logger is not shared between threads.
  if (log_ != nullptr && TimeLineDue(date) && omp_in_parallel() == 0) WriteTimeLine(date);
}

// Due every step for an interval of 1, otherwise when the hour plus the
// whole hours of the time-step-end shift is a multiple of the interval.
bool teilmodellklasse::TimeLineDue(const ModelDate& date) const {
  if (logInterval_ == 1) return true;
  if (logInterval_ <= 0) return false;
  const double hours = static_cast<double>(date.hour) + std::trunc(timeStepEndShift_);
  return std::fmod(hours, static_cast<double>(logInterval_)) == 0.0;
}

void teilmodellklasse::WriteTimeLine(const ModelDate& date) {
  *log_ << std::setw(kTimeLineNameWidth) << moduleName_ << " " << date.day << "." << date.month << "." << date.year
        << " " << date.hour << ". h "
        << "(time of meteo data)" << kEndEntry;
}

// --- solar geometry -------------------------------------------------------------

double teilmodellklasse::SolarDeclination(int day, int month) const { return solar_.SolarDeclination(day, month); }

double teilmodellklasse::EquationOfTime(int day, int month) const { return solar_.EquationOfTime(day, month); }

SunElevationResult teilmodellklasse::SunElevation(int day, int month, double latitude, double longitude,
                                                  double hour) const {
  return solar_.SunElevation(day, month, latitude, longitude, hour);
}

double teilmodellklasse::SunAzimuth(int day, int month, double& azimuth, double& elevation, double latitude,
                                    double longitude, double hour) const {
  return solar_.SunAzimuth(day, month, azimuth, elevation, latitude, longitude, hour);
}

double teilmodellklasse::IncidenceCosine(double azimuth1, double angle1, double azimuth2, double angle2) const {
  return SolarGeometry::IncidenceCosine(azimuth1, angle1, azimuth2, angle2);
}

void teilmodellklasse::SunriseSunset(int day, int month, double& sunrise, double& sunset, double latitude,
                                     double longitude) const {
  solar_.SunriseSunset(day, month, sunrise, sunset, latitude, longitude);
}

DaylightResult teilmodellklasse::DaylightShare() { return solar_.DaylightShare(); }

}  // namespace tavrin
