// The temperature pre-spin-up: the temperature interpolation alone steps
// through the period so that the unsaturated zone can accumulate freezing
// and thawing degree days and set the initial soil temperatures from them;
// the interpolation is then rewound for the run proper.

#include <string_view>

#include "application/modell_application.h"
#include "framework/fatal_error.h"
#include "framework/unit_conversions.h"

namespace tavrin {

namespace {

constexpr std::string_view kTemperatureVariable = "temperature";
constexpr double kHoursPerDay = 24.0;

}  // namespace

// The last step of a simulated day: its end, the hour of the record plus
// the shift to the end of the step, falls on midnight.
bool ModellApplication::EndsSimulatedDay(std::int64_t hour) const {
  return static_cast<double>(hour) + export_.minToIntEnd / kMinutesPerHour == kHoursPerDay;
}

void ModellApplication::PreSpinUp() {
  if (interpolators_.empty() || interpolators_.front()->variableName != kTemperatureVariable) {
    FailWith(log_, error_code::kPreSpinUpNeedsTemperature,
             "FATAL: temperature interpolation not found. This is required for pre-SpinUp! (no regions should be "
             "used for pre-SpinUp)");
  }
  meteointerpol& temperature = *interpolators_.front();
  // The end flag marks the end of the temperature record here; the run
  // proper starts with it cleared.
  endFlag_ = 0;
  while (endFlag_ == 0) {
    PreSpinUpStep(temperature);
    if (temperature.EndOfData() != 0) endFlag_ = 1;
  }
  *log_ << "INFO: pre-SpinUp reached end of defined time range. Soil-temperatures are going to be set now."
        << kEndEntry;
  unsaturatedZone_->InitSoilTemperatureFromSpinUp();
  endFlag_ = 0;
  temperature.RewindInputs();
  temperature.ReadNextTimeStep();
}

void ModellApplication::PreSpinUpStep(meteointerpol& temperature) {
  ServeCtrlC();
  ModelDate& d = currentDate_;
  temperature.GetActualDate(d.hour, d.day, d.month, d.year);
  if (UsesElevationRegression(temperature)) temperature.ElevationRegression(0);
  if (EndsSimulatedDay(d.hour)) {
    *log_ << "temperature pre-SpinUp " << d.day << "." << d.month << "." << d.year << " " << d.hour << ". h "
          << kEndEntry;
  }
  temperature.RunTimeStep(d);
  temperature.WriteResultGrid();
  unsaturatedZone_->FreezingDegreeDaysStep(d);
  temperature.ReadNextTimeStep();
}

}  // namespace tavrin
