#include "meteo/radiation_correction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/parallel_rows.h"
#include "meteo/sub_interval_daylight.h"
#include "meteo/terrain_shading.h"

namespace tavrin {

namespace {

constexpr char kModuleName[] = "radiation_correction";

constexpr double kLongStepMinutes = 720.0;     // above: temperature_night is a grid of its own
constexpr double kLowestSunElevation = 0.017;  // [rad]; a lower sun gives no direct radiation
constexpr double kMaxSlopeGain = 5.0;          // the slope receives at most 5 times the horizontal value
constexpr double kOvercastSunshine = 0.1;      // sunshine duration below this: overcast
constexpr double kDefaultSunshineWeight = 0.5;
constexpr double kLowestLogFactor = 0.2;   // factors up to this use the fixed temperature drop
constexpr double kLowFactorDrop = 1.6094;  // -ln(0.2)
constexpr double kLit = 0.5;               // Shadow below this: lit
// The slope of a cell whose tilt is not computed yet (unequal to every slope).
constexpr double kNoSlope = std::numeric_limits<double>::quiet_NaN();
constexpr double kHoursPerDay = 24.0;
constexpr int kShadowHourFactor = 10;  // the Shadow output of sub-interval k is dated 10 hour + k
constexpr double kRadiansPerDegree = kModelPi / 180.0;

}  // namespace

expokorrklasse::expokorrklasse(DiagnosticLog* log, StatisticsTable& /*statistics*/, int /*capacity*/,
                               const SubModelSettings& settings)
    : teilmodellklasse(log, kModuleName, settings, 0, true) {
  // Without zones the base read nothing: nothing to correct.
  if (gridRegistry_ == nullptr || zoneGrid_ == nullptr) {
    switch_ = 0;
    return;
  }
  if (switch_ != 0) {
    if (log_ != nullptr) {
      *log_ << "file "
            << "expokorr"
            << ", compiled at " << __DATE__ << ", " << __TIME__ << kEndEntry;
    }
    ReadSection();
    controlFile_.Close();
    FindInputGrids();
    PrepareSlopeTilts();
  }
  const int temperature = FindGrid("temperature") != 0 ? FindGrid("temperature") : FindGrid("temperature_14");
  if (temperature != 0) {
    temperatureIndex_ = temperature;
    temperature_ = (*gridRegistry_)[temperature].grid;
  }
  RegisterOwnGrids();
}

void expokorrklasse::ReadSection() {
  std::string rest;
  int method = 0;
  ReadValue(controlFile_, method, "methode of correction for ", rest);
  method_ = (method >= 1 && method <= 4) ? static_cast<Method>(method) : Method::kShadowsAndTemperature;
  ReadValue(controlFile_, temperatureOutputName_, "name of the TKORR-Grid for", rest);
  ReadValue(controlFile_, temperatureWriteCode_, "Writegrid EXKORR for ", rest);
  ReadValue(controlFile_, spreadFactor_, "spreizfaktor for Tkorr for ", rest);
  ReadValue(controlFile_, correctionOutputName_, "name of the EXKORR-Grids for", rest);
  ReadValue(controlFile_, correctionWriteCode_, "Writegrid EXKORR for ", rest);
  ReadValue(controlFile_, shadowOutputName_, "name of the SHAPE-Grid for", rest);
  ReadValue(controlFile_, shadowWriteCode_, "Writegrid SHAPE for ", rest);
  ReadValue(controlFile_, interval_, "number if timesteps for ", rest);
  ReadValue(controlFile_, subIntervals_, "number of splittings for ", rest);
  // Every computed step divides its time step into these sub-intervals.
  if (subIntervals_ < 1) {
    FailWith(log_, error_code::kControlFile, "FATAL: error in control file, number of splittings for ", moduleName_,
             ": ", subIntervals_, "; the time step must be split into at least 1 interval!");
  }
  if (const int largest = LargestSplitting(timeStep_); subIntervals_ > largest) {
    FailWith(log_, error_code::kControlFile, "FATAL: error in control file, number of splittings for ", moduleName_,
             ": ", subIntervals_, "; a sub-interval of the time step of ", timeStep_,
             " minutes must last at least one second, so at most ", largest, " splittings!");
  }
}

void expokorrklasse::FindInputGrids() {
  elevation_ = (*gridRegistry_)[GetGridIndex("[elevation_model]")].grid;
  slopeAspect_ = (*gridRegistry_)[GetGridIndex("slope_aspect")].grid;
  slopeAngle_ = (*gridRegistry_)[GetGridIndex("slope_angle")].grid;
  if (spinUp_ != 0) {
    GetGridIndex("HydrologicResponseUnits");
    GetGridIndex("MasterHydrologicResponseUnits");
  }
  if (const int sunshine = FindGrid("sunshine_duration"); sunshine != 0) sunshine_ = (*gridRegistry_)[sunshine].grid;
}

int expokorrklasse::FreeRecords(int count) {
  const int first = gridRegistry_->FirstFreeRecord();
  if (first + count - 1 >= GridRegistry::kLastRecord) {
    FailWith(log_, error_code::kNoFreeGrid, "FATAL: no free grid left", GridRegistry::kLastRecord);
  }
  return first;
}

Matrix expokorrklasse::NewZoneGrid() {
  Matrix grid = matrix(1, nrows_, 1, ncols_);
  const Matrix& zones = *zoneGrid_;
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) grid[i][j] = zones[i][j] == nodata_ ? nodata_ : 0.0;
  }
  return grid;
}

void expokorrklasse::RegisterOwnGrids() {
  if (switch_ != 0) {
    const int first = FreeRecords(3);
    correction_ = NewZoneGrid();
    shadow_ = NewZoneGrid();
    ieffMax_ = NewZoneGrid();
    RegisterGrid(first, correctionOutputName_, &correction_, nullptr, 1, "radiation_correction", correctionWriteCode_);
    correctionIndex_ = first;
    RegisterGrid(first + 1, shadowOutputName_, &shadow_, nullptr, 1, "Shadow", shadowWriteCode_);
    shadowIndex_ = first + 1;
    RegisterGrid(first + 2, "Ieff_max", &ieffMax_, nullptr, 1, "Ieff_max", 0);
    ieffMaxIndex_ = first + 2;
    stepCounter_ = interval_;
    if (ModifiesTemperature() && temperature_ != nullptr) {
      const int record = FreeRecords(1);
      correctedTemperature_ = NewZoneGrid();
      RegisterGrid(record, temperatureOutputName_, &correctedTemperature_, nullptr, 1, "corr_temperature",
                   temperatureWriteCode_);
      correctedTemperatureIndex_ = record;
    }
    temperatureOutputName_.clear();
    correctionOutputName_.clear();
    shadowOutputName_.clear();
  }
  if (temperature_ == nullptr) return;
  if (timeStep_ > kLongStepMinutes) {
    const int record = FreeRecords(1);
    ownNightTemperature_ = NewZoneGrid();
    RegisterGrid(record, "$$temperature_night$$", &ownNightTemperature_, nullptr, 1, "temperature_night", 0);
    nightTemperatureIndex_ = record;
    nightTemperature_ = &ownNightTemperature_;
  } else {
    nightTemperatureIndex_ = temperatureIndex_;
    nightTemperature_ = temperature_;
  }
}

Matrix* expokorrklasse::GetRadiationCorrectionGrid() { return switch_ == 1 ? &correction_ : nullptr; }

bool expokorrklasse::TracesShadows() const {
  return method_ == Method::kShadowsOnly || method_ == Method::kShadowsAndTemperature;
}

bool expokorrklasse::ModifiesTemperature() const {
  return method_ == Method::kShadowsAndTemperature || method_ == Method::kSlopeAndTemperature;
}

// A row without an entry counts whole; a span is kept inside the grid.
RowSpan expokorrklasse::ColumnsOfRow(int row) const {
  RowSpan span{1, ncols_};
  if (static_cast<std::size_t>(row) < rowSpans_.size()) span = rowSpans_[static_cast<std::size_t>(row)];
  return RowSpan{std::max(span.first, 1), std::min(span.last, ncols_)};
}

// Without a region grid every cell belongs to this, the only instance.
expokorrklasse::ActiveCellsOfRow expokorrklasse::ActiveCellsOf(int row) const {
  return ActiveCellsOfRow{(*zoneGrid_)[row], regionGrid_ != nullptr ? (*regionGrid_)[row] : nullptr, nodata_,
                          instanceNumber_};
}

inline bool expokorrklasse::IsActiveCell(int row, int column) const { return ActiveCellsOf(row)(column); }

// The function of every caller sets or copies a cell: light work.
template <class CellFunction>
void expokorrklasse::ForEachActiveCell(CellFunction&& function) {
  ForEachRowInParallel(
      1, nrows_,
      [&](int i) {
        const RowSpan span = ColumnsOfRow(i);
        for (int j = span.first; j <= span.last; ++j) {
          if (IsActiveCell(i, j)) function(i, j);
        }
      },
      RowWork::kLight);
}

void expokorrklasse::RefreshNightTemperature() {
  if (temperature_ == nullptr || nightTemperature_ != &ownNightTemperature_) return;
  const Matrix& t = *temperature_;
  ForEachActiveCell([&](int i, int j) { ownNightTemperature_[i][j] = t[i][j]; });
}

void expokorrklasse::RunTimeStep(const ModelDate& date) {
  if (gridRegistry_ == nullptr || zoneGrid_ == nullptr) return;
  if (!regionsLookedUp_) {
    if (const int regions = FindGrid("MPIRegions"); regions != 0) regionGrid_ = (*gridRegistry_)[regions].grid;
    regionsLookedUp_ = true;
  }
  RefreshNightTemperature();
  if (switch_ == 0) return;
  if (stepCounter_ < interval_) {
    ++stepCounter_;
    return;
  }
  stepCounter_ = 1;
  teilmodellklasse::RunTimeStep(date);
  ComputeStep(date);
}

// The sun in the middle of the daylit part of the sub-interval [a, b].
expokorrklasse::SunOfSubInterval expokorrklasse::SunDuring(double a, double b, double sunrise, double sunset) const {
  const SubIntervalDaylight light = DaylightOfSubInterval(a, b, sunrise, sunset);
  SunOfSubInterval sun;
  if (light.night) return sun;
  const double h = b - a;
  const double t = (a + b) / 2.0;
  sun.night = false;
  SunAzimuth(static_cast<int>(currentDate_.day), static_cast<int>(currentDate_.month), sun.azimuth, sun.elevation,
             latitude_, longitude_, t - light.nightShare * h / 2.0 + light.beforeSunrise);
  sun.zenith = kPi / 2.0 - sun.elevation;
  sun.cosZenith = std::cos(sun.zenith);
  if (sun.elevation > kLowestSunElevation) {
    sun.beamEnergy = DirectBeamEnergy(sun.cosZenith, h, light.dayShare);
    sun.horizontal = sun.beamEnergy * sun.cosZenith;
  }
  return sun;
}

void expokorrklasse::ComputeStep(const ModelDate& date) {
  const int day = static_cast<int>(date.day);
  const int month = static_cast<int>(date.month);
  double sunrise = 0.0;
  double sunset = 0.0;
  SunriseSunset(day, month, sunrise, sunset, latitude_, longitude_);
  sunrise = std::fmod(sunrise + kHoursPerDay, kHoursPerDay);
  sunset = std::fmod(sunset + kHoursPerDay, kHoursPerDay);

  // The step's grids start in one pass: the corrected temperature as the
  // temperature, the sums at 0 and the shadow grid clear for the first
  // sub-interval. Ieff_max takes every active cell's sum at the end of the
  // step.
  const bool copiesTemperature = correctedTemperatureIndex_ != -1;
  const bool clearsShadow = subIntervals_ > 0;
  ForEachRowInParallel(1, nrows_, [&](int i) {
    const RowSpan span = ColumnsOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      const bool active = IsActiveCell(i, j);
      if (copiesTemperature) correctedTemperature_[i][j] = active ? (*temperature_)[i][j] : nodata_;
      if (!active) continue;
      correction_[i][j] = 0.0;
      if (clearsShadow) shadow_[i][j] = 0.0;
    }
  }, RowWork::kFewOperations);

  // Clock hours of the step's end and the sub-intervals' length, in floating point.
  const double stepEnd = static_cast<double>(date.hour) + timeStepEndShift_ + timeShift_;
  const double stepHours = timeStep_ / kMinutesPerHour;
  const double h = stepHours / subIntervals_;
  const double firstMidpoint = stepEnd - (1.0 - 0.5 / subIntervals_) * stepHours;
  const ShadingTerrain terrain{elevation_, zoneGrid_, nrows_, ncols_, cellsize_, nodata_};
  double horizontalSum = 0.0;
  // Every sub-interval sees the shadows of its own sun on a cleared grid.
  // The marks of a sub-interval cover every cell but those of the two
  // sun-facing edges, so that after marks only these edges are cleared
  // before the next marks, and the whole grid before a sub-interval
  // without them.
  bool marked = false;
  bool tiltsChecked = false;
  for (int k = 0; k < subIntervals_; ++k) {
    const double t = firstMidpoint + k * h;
    const SunOfSubInterval sun = SunDuring(t - h / 2.0, t + h / 2.0, sunrise, sunset);
    horizontalSum += sun.horizontal;
    if (!sun.night && TracesShadows() && spinUp_ == 0) {
      if (marked) ClearSunFacingEdges(terrain, sun.azimuth);
      shadowTracer_.Mark(terrain, sun.azimuth, sun.elevation, shadow_);
      marked = true;
    } else if (marked) {
      ForEachActiveCell([&](int i, int j) { shadow_[i][j] = 0.0; });
      marked = false;
    }
    // At night every cell would add +0 to its sum, which leaves it as it is.
    if (!sun.night) {
      SlopeRadiationRows(sun, !tiltsChecked);
      tiltsChecked = true;
    }
    currentDate_.hour = kShadowHourFactor * date.hour + k;
    WriteGridOutput(shadowIndex_, 1, k + 1 < subIntervals_ ? StepUpdates::kMoreFollow : StepUpdates::kLast);
  }
  CorrectionFactorRows(horizontalSum);
  currentDate_.hour = date.hour;
  WriteGridOutput(correctionIndex_, 1);
  if (correctedTemperatureIndex_ != -1) WriteGridOutput(correctedTemperatureIndex_, 1);
}

bool expokorrklasse::SlopeTiltsReady() const {
  return slopeTilts_.size() == static_cast<std::size_t>(std::max(nrows_, 0)) * static_cast<std::size_t>(ncols_);
}

// The tilts of the domain's slopes as the model is set up, so that the
// first step neither maps the array's pages nor takes every cell's cosine
// and sine; a slope that changes later is taken again where it is used.
void expokorrklasse::PrepareSlopeTilts() {
  if (slopeAngle_ == nullptr || zoneGrid_ == nullptr) return;
  slopeTilts_ = RowLayoutArray<SlopeTilt>(1, nrows_, static_cast<std::size_t>(ncols_),
                                          SlopeTilt{kNoSlope, SolarGeometry::Tilt(0.0)});
  ForEachRowInParallel(1, nrows_, [&](int i) {
    const RowSpan span = ColumnsOfRow(i);
    SlopeTilt* const rowTilts = slopeTilts_.Row(i);
    for (int j = span.first; j <= span.last; ++j) {
      if ((*zoneGrid_)[i][j] == nodata_) continue;
      const double slope = (*slopeAngle_)[i][j];
      rowTilts[j - 1] = SlopeTilt{slope, SolarGeometry::Tilt(slope * kRadiansPerDegree)};
    }
  });
}

void expokorrklasse::ClearSunFacingEdges(const ShadingTerrain& terrain, double sunAzimuth) {
  const SunFacingEdges edges = SunFacingEdgesOf(terrain, sunAzimuth);
  const RowSpan span = ColumnsOfRow(edges.row);
  for (int j = span.first; j <= span.last; ++j) {
    if (IsActiveCell(edges.row, j)) shadow_[edges.row][j] = 0.0;
  }
  for (int i = 1; i <= nrows_; ++i) {
    const RowSpan columns = ColumnsOfRow(i);
    if (edges.column >= columns.first && edges.column <= columns.last && IsActiveCell(i, edges.column)) {
      shadow_[i][edges.column] = 0.0;
    }
  }
}

// Adds the sub-interval's direct radiation on each cell's inclined surface:
//     cos i = cos s cos Z + sin s sin Z cos(a_sun - a_slope),
// s the slope, a the aspect; 0 facing away or in the shadow, the
// horizontal cos Z when overcast, at most 5 cos Z. The slopes cannot
// change between the sub-intervals of a step: the first of them takes the
// tilt of every slope that changed.
void expokorrklasse::SlopeRadiationRows(const SunOfSubInterval& sun, bool checkTilts) {
  const double cosZ = sun.cosZenith;
  const double limit = kMaxSlopeGain * cosZ;
  const SolarGeometry::Tilt sunTilt(sun.zenith);
  // What a cell facing away or in the shadow adds; where that is 0 its sum
  // stays as it is (the sums start at +0 and never turn -0).
  const double darkShare = std::min(0.0, limit) * sun.beamEnergy;
  const bool darkAddsNothing = darkShare == 0.0;
  if (!SlopeTiltsReady()) PrepareSlopeTilts();
  const double azimuth = sun.azimuth;
  const double beam = sun.beamEnergy;
  ForEachRowInParallel(1, nrows_, [&](int i) {
    const RowSpan span = ColumnsOfRow(i);
    const ActiveCellsOfRow active = ActiveCellsOf(i);
    SlopeTilt* const rowTilts = slopeTilts_.Row(i);
    const double* const slopes = (*slopeAngle_)[i];
    const double* const aspects = (*slopeAspect_)[i];
    const double* const shadows = shadow_[i];
    const double* const sunshine = sunshine_ != nullptr ? (*sunshine_)[i] : nullptr;
    double* const sums = correction_[i];
    for (int j = span.first; j <= span.last; ++j) {
      if (!active(j)) continue;
      SlopeTilt& slope = rowTilts[j - 1];
      if (checkTilts && slope.slope != slopes[j]) {
        slope.slope = slopes[j];
        slope.tilt = SolarGeometry::Tilt(slope.slope * kRadiansPerDegree);
      }
      if (!(shadows[j] < kLit)) {
        if (!darkAddsNothing) sums[j] += darkShare;
        continue;
      }
      const bool overcast = sunshine != nullptr && sunshine[j] < kOvercastSunshine;
      double c = 0.0;
      if (overcast && SolarGeometry::IncidenceCosineIsPositive(slope.tilt, sunTilt)) {
        c = cosZ;
      } else {
        c = SolarGeometry::IncidenceCosine(slope.tilt, sunTilt, azimuth - aspects[j] * kRadiansPerDegree);
        if (c <= 0.0) {
          c = 0.0;
        } else if (overcast) {
          c = cosZ;
        }
      }
      if (c == 0.0 && darkAddsNothing) continue;
      sums[j] += std::min(c, limit) * beam;
    }
  });
}

// Factor f = inclined sum / horizontal sum; the modified temperature is
//     T + ln(f) * spread * g         for f > 0.2,
//     T - 1.6094 * spread * g        otherwise (nothing without any sun),
// g the sunshine duration of the cell (0.5 without that grid).
void expokorrklasse::CorrectionFactorRows(double horizontalSum) {
  const bool modify = correctedTemperatureIndex_ != -1 && temperature_ != nullptr;
  const double dropWeight = horizontalSum > 0.0 ? 1.0 : 0.0;
  ForEachRowInParallel(1, nrows_, [&](int i) {
    const RowSpan span = ColumnsOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      if (!IsActiveCell(i, j)) continue;
      const double sum = correction_[i][j];
      ieffMax_[i][j] = sum;
      const double f = horizontalSum > 0.0 ? sum / horizontalSum : 0.0;
      correction_[i][j] = f;
      if (!modify) continue;
      const double g = sunshine_ != nullptr ? (*sunshine_)[i][j] : kDefaultSunshineWeight;
      const double t = (*temperature_)[i][j];
      correctedTemperature_[i][j] = f > kLowestLogFactor ? t + std::log(f) * spreadFactor_ * g
                                                         : t - kLowFactorDrop * spreadFactor_ * g * dropWeight;
    }
  }, RowWork::kFewOperations);
}

void expokorrklasse::ReleaseMemory() {
  if (nightTemperature_ == &ownNightTemperature_) {
    ReleaseGrid(nightTemperatureIndex_);
    ownNightTemperature_ = Matrix();
  }
  nightTemperature_ = nullptr;
  nightTemperatureIndex_ = -1;
  if (correctedTemperatureIndex_ != -1) {
    ReleaseGrid(correctedTemperatureIndex_);
    correctedTemperature_ = Matrix();
    correctedTemperatureIndex_ = -1;
  }
  for (int* index : {&shadowIndex_, &correctionIndex_, &ieffMaxIndex_}) {
    if (*index != -1) ReleaseGrid(*index);
    *index = -1;
  }
  shadow_ = Matrix();
  shadowTracer_ = TerrainShadowTracer();
  slopeTilts_ = RowLayoutArray<SlopeTilt>();
  correction_ = Matrix();
  ieffMax_ = Matrix();
  teilmodellklasse::ReleaseMemory();
}

}  // namespace tavrin
