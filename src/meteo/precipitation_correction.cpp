// Correction of precipitation for the gauge losses, on the station values
// of the precipitation interpolator or on the precipitation grid.

#include "meteo/precipitation_correction.h"

#include <algorithm>
#include <exception>

#include "framework/fatal_error.h"
#include "framework/grid_registry.h"
#include "framework/parallel_rows.h"
#include "meteo/regression_line_correction.h"

namespace tavrin {

precicorrclass::precicorrclass(DiagnosticLog* log, const SubModelSettings& settings,
                               const std::vector<std::unique_ptr<meteointerpol>>& interpolators, int)
    : modelobject(log, settings.controlFileName, 0, settings.writeAsciiGrids, settings.writeDoubleGrids,
                  settings.initialStateDirectory, settings.defaultOutputDirectory, settings.partitionTables,
                  settings.spinUp, settings.hrus),
      interpolators_(interpolators) {
  try {
    Construct(settings);
  } catch (const ModelError&) {
    throw;
  } catch (const std::exception& failure) {
    FailWith(log_, error_code::kInterpolatorSetup,
             "FATAL: precipitation correction not built: ", std::string_view(failure.what()));
  }
}

void precicorrclass::Construct(const SubModelSettings& settings) {
  moduleName_ = "precipitation_correction";
  TakeSharedSettings(settings);
  ReadSection();
  if (doIt_ != 0) SetUp();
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

meteointerpol* precicorrclass::Interpolator(std::string_view name) const {
  for (const auto& interpolator : interpolators_) {
    if (interpolator->variableName == name) return interpolator.get();
  }
  return nullptr;
}

const Matrix* precicorrclass::GridOrNull(const char* name) const {
  const int index = FindGrid(name);
  return index != 0 ? (*gridRegistry_)[index].grid : nullptr;
}

// A variable that is not interpolated may still be a registered grid; then
// only the grid correction can use it.
void precicorrclass::SetUp() {
  zoneGrid_ = (*gridRegistry_)[GridRegistry::kZoneGridRecord].grid;
  precipitation_ = Interpolator("precipitation");
  if (precipitation_ == nullptr) gridsOnly_ = true;
  precipitationGrid_ = (*gridRegistry_)[GetGridIndex("precipitation")].grid;

  temperature_ = Interpolator("temperature");
  temperatureGrid_ = GridOrNull("temperature");
  if (temperature_ == nullptr && temperatureGrid_ != nullptr) gridsOnly_ = true;
  wind_ = Interpolator("wind_speed");
  windGrid_ = GridOrNull("wind_speed");
  if (wind_ == nullptr && windGrid_ != nullptr) gridsOnly_ = true;

  if (gridsOnly_) {
    *log_ << "WARNING: precipitation correction: precipitation, temperature or wind speed is a grid of its own, not "
             "interpolated from stations: the station values stay uncorrected, only the grid after regional "
             "superposition is corrected"
          << kEndEntry;
  }
}

double precicorrclass::Corrected(double precipitation, double temperature, double windSpeed) const {
  if (temperature > thresholdTemperature_) return precipitation * (rainSlope_ * windSpeed + rainConstant_);
  return precipitation * (snowSlope_ * windSpeed + snowConstant_);
}

// An invalid temperature counts as rain.
double precicorrclass::TemperatureAt(std::span<double> work, double x, double y, double z) const {
  if (temperature_ == nullptr) return thresholdTemperature_ + 1.0;
  const double t = temperature_->ValueAtPoint(work, x, y, z);
  return t < -temperature_->Settings().nodataValue ? thresholdTemperature_ + 1.0 : t;
}

// An invalid wind speed counts as calm.
double precicorrclass::WindSpeedAt(std::span<double> work, double x, double y, double z) const {
  if (wind_ == nullptr) return 0.0;
  const double u = wind_->ValueAtPoint(work, x, y, z);
  return u < -wind_->Settings().nodataValue ? 0.0 : u;
}

void precicorrclass::PreciCorrStations() {
  if (doIt_ == 0 || gridsOnly_ || precipitation_ == nullptr) return;
  std::size_t scratch = 1;
  for (const meteointerpol* interpolator : {precipitation_, temperature_, wind_}) {
    if (interpolator != nullptr) scratch = std::max(scratch, interpolator->ScratchSize());
  }
  std::vector<double> work(scratch, 0.0);
  if (!precipitation_->UsesRegressionOnly()) CorrectStationValues(work);
  if (precipitation_->UsesRegression()) CorrectRegression(work);
}

// The lines are refitted to corrected precipitation sampled along the
// elevation at the centre of the grid; an invalid set stays as it is.
void precicorrclass::CorrectRegression(std::span<double> work) {
  ElevationRegressionSet& set = precipitation_->RegressionSet();
  if (!set.IsValid(precipitation_->Settings().nodataValue)) return;
  const double x = xllcorner_ + ncols_ * cellsize_ * 0.5;
  const double y = yllcorner_ + nrows_ * cellsize_ * 0.5;
  set = CorrectRegressionLines(set, maxElevation_, [&](double p, double z) {
    return Corrected(p, TemperatureAt(work, x, y, z), WindSpeedAt(work, x, y, z));
  });
}

// The all-equal flag follows the corrected values: equal gauge values
// corrected by different factors are no longer equal.
void precicorrclass::CorrectStationValues(std::span<double> work) {
  StationFile& file = precipitation_->Stations(0);
  StationSet& stations = file.Stations();
  const double bound = precipitation_->Settings().nodataValue;
  for (int k = 1; k <= stations.count; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    const double t = TemperatureAt(work, stations.x[i], stations.y[i], stations.altitude[i]);
    const double u = WindSpeedAt(work, stations.x[i], stations.y[i], stations.altitude[i]);
    if (stations.value[i] >= -bound) stations.value[i] = Corrected(stations.value[i], t, u);
  }
  stations.allEqual = AllValidValuesEqual(stations, bound);
}

void precicorrclass::PreciCorrGrid() {
  if (doIt_ == 0 || interpolators_.empty()) return;
  const meteointerpol& bound = precipitation_ != nullptr ? *precipitation_ : *interpolators_.back();
  const double precipitationBound = bound.Settings().nodataValue;
  ForEachRowInParallel(1, nrows_, [&](int row) { CorrectRow(row, precipitationBound); }, RowWork::kFewOperations);
}

// Cells outside the zone grid and nodata cells stay as they are; a nodata
// temperature counts as rain and a nodata wind speed as calm, as on the
// stations.
void precicorrclass::CorrectRow(int row, double precipitationBound) const {
  const RowSpan span = SpanOfRow(row);
  Matrix& grid = *precipitationGrid_;
  for (int column = span.first; column <= span.last; ++column) {
    const double p = grid[row][column];
    if ((*zoneGrid_)[row][column] == nodata_ || p == nodata_ || p < -precipitationBound) continue;
    double t = thresholdTemperature_ + 1.0;
    if (temperatureGrid_ != nullptr && (*temperatureGrid_)[row][column] != nodata_) {
      t = (*temperatureGrid_)[row][column];
    }
    double u = 0.0;
    if (windGrid_ != nullptr && (*windGrid_)[row][column] != nodata_) u = (*windGrid_)[row][column];
    grid[row][column] = Corrected(p, t, u);
  }
}

}  // namespace tavrin
