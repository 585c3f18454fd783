// One time step of an interpolator: the date check, the time line, the
// scenario values of the day, the parallel cell loop with the
// post-processing of every computed cell, the copies of hydrologic
// response units and the zonal statistic.

#include <omp.h>

#include <iomanip>

#include "framework/fatal_error.h"
#include "framework/hru_master.h"
#include "framework/parallel_rows.h"
#include "meteo/meteo_interpolator.h"

namespace tavrin {

namespace {

constexpr int kTimeLineNameWidth = 20;
constexpr char kLine[] = "-----------------------------------------------------------------------------\n";

// Months of a date brought into 1..12.
int CalendarMonth(std::int64_t month) { return static_cast<int>(((month - 1) % 12 + 12) % 12 + 1); }

}  // namespace

void meteointerpol::RunTimeStep(const ModelDate& date) {
  CheckDateOfCall(date);
  if (!InParallelRegion()) WriteTimeLine(date);
  UpdateScenario(date);
  PrepareWholeGrid();
  if (regionGrid_ == nullptr) regionGrid_ = (*gridRegistry_)[GetGridIndex("MPIRegions")].grid;
  statistic_->ResetStep();
  InterpolateCells();
  AddStepToStatistic(date);
}

void meteointerpol::CheckDateOfCall(const ModelDate& date) const {
  if (date == currentDate_) return;
  const ModelDate& own = currentDate_;
  *log_ << "FATAL: " << kLine << "error in date columns of " << variableName
        << "\n\nfirst Meteo data set (this is the set from which data is get:\n"
        << date.day << "." << date.month << "." << date.year << " " << date.hour << ". h\n\nbut in " << variableName
        << ":\n"
        << own.day << "." << own.month << "." << own.year << " " << own.hour << ". h\n\n"
        << kLine << kEndEntry;
  throw ModelError{error_code::kInterpolationDate};
}

// Due every step for an interval of 1, otherwise when the hour plus the
// whole hours of the shift is a multiple of the interval; never for an
// interval below 1.
void meteointerpol::WriteTimeLine(const ModelDate& date) {
  if (timeLineInterval_ < 1) return;
  const std::int64_t hours = date.hour + static_cast<std::int64_t>(timeStepEndShift_);
  if (timeLineInterval_ != 1 && hours % timeLineInterval_ != 0) return;
  *log_ << std::setw(kTimeLineNameWidth) << variableName << " " << date.day << "." << date.month << "." << date.year
        << " " << date.hour << ". h ";
  if (settings_.SzenUse == 1) *log_ << "using scenarios!";
  *log_ << kEndEntry;
}

void meteointerpol::UpdateScenario(const ModelDate& date) {
  if (settings_.SzenUse != 1) return;
  const int month = CalendarMonth(date.month);
  if (settings_.ScenarioFromGrids()) {
    if (month == scenarioMonth_) return;
    ReleaseGrid(scenarioGridIndex_);
    ReadScenarioGrid(month);
    return;
  }
  RefreshScenarioDay(date);
}

void meteointerpol::RefreshScenarioDay(const ModelDate& date) {
  SetScenarioDayValues(settings_.scenarioTable, static_cast<int>(date.day), CalendarMonth(date.month), monthLengths_);
}

// The grid of the month is read with its holes filled (the read ignores
// Ctrl-C while it works and restores the handler afterwards).
void meteointerpol::ReadScenarioGrid(int month) {
  scenarioMonth_ = month;
  const std::string& fileName = settings_.scenarioGridFile[static_cast<std::size_t>(month)];
  ReadGrid(fileName, scenarioGrid_, 1, true, true, 0.0, true);
  RegisterGrid(scenarioGridIndex_, fileName, &scenarioGrid_, nullptr, 0, "scenariogrid_" + variableName, 0);
}

// Work that serves the whole grid is done once before the cell loop.
void meteointerpol::PrepareWholeGrid() {
  if (splines_ != nullptr) ComputeSplines();
  if (gridList_ != nullptr) ReadListedGrid(*this, *gridList_, resultGrid_);
}

bool meteointerpol::CommonStationValue(int file, double& value) const {
  const StationSet& stations = stationFiles_[static_cast<std::size_t>(file)]->Stations();
  const double lowest = -settings_.nodataValue;
  for (int k = 1; k <= stations.count; ++k) {
    if (stations.value[static_cast<std::size_t>(k)] >= lowest) {
      value = stations.value[static_cast<std::size_t>(k)];
      return true;
    }
  }
  return false;
}

// The record's stations are all equal when every file of the method has
// equal values; a second file that varies (the gradient of methods 6 and
// 8) needs the whole computation.
meteointerpol::CommonRecord meteointerpol::CommonValuesOfRecord() const {
  CommonRecord common;
  if (stationFiles_.empty()) return common;
  for (const auto& file : stationFiles_) {
    if (file->Stations().allEqual == 0) return common;
  }
  common.allEqual = true;
  common.valid = CommonStationValue(0, common.value[0]);
  if (stationFiles_.size() > 1) common.valid = CommonStationValue(1, common.value[1]) && common.valid;
  return common;
}

void meteointerpol::InterpolateCells() {
  const CommonRecord common = CommonValuesOfRecord();
  const std::size_t threads = static_cast<std::size_t>(omp_get_max_threads());
  if (scratch_.size() < threads * scratchStride_) scratch_.resize(threads * scratchStride_, 0.0);
  const bool searchesNearest = UsesNearestStation() && !UsesRegressionOnly() && !common.allEqual;
  if (searchesNearest) {
    nearestKnown_ = nearestStations_.Holds(stationFiles_.front()->Stations(), settings_.nodataValue, nrows_, ncols_);
  }
  // Without the response-unit copy a row's cells are final once the row is
  // interpolated, so the row is added to the statistic in the same loop.
  const bool countedInLoop = masterHruGrid_ == nullptr;
  statistic_->BeginRows(nrows_);
  ForEachRowInParallel(1, nrows_, [&](int row) {
    InterpolateRow(row, ThreadScratch(omp_get_thread_num()), common);
    if (countedInLoop) AddRowToStatistic(row);
  });
  if (searchesNearest) nearestStations_.Remember();
  if (!countedInLoop) {
    CopyCellsFromMasters();
    ForEachRowInParallel(1, nrows_, [&](int row) { AddRowToStatistic(row); }, RowWork::kFewOperations);
  }
}

bool meteointerpol::UsesNearestStation() const {
  const auto method = static_cast<InterpolationMethod>(settings_.method);
  return !stationFiles_.empty() && (method == InterpolationMethod::kNearestStation ||
                                    method == InterpolationMethod::kNearestStationWithLapseRate);
}

std::span<double> meteointerpol::ThreadScratch(int thread) {
  return std::span<double>(scratch_).subspan(static_cast<std::size_t>(thread) * scratchStride_, scratchCount_);
}

std::span<double> meteointerpol::ThreadRowWork(int thread) {
  return std::span<double>(scratch_).subspan(static_cast<std::size_t>(thread) * scratchStride_ + scratchCount_,
                                             2 * rowWorkCount_);
}

const double* meteointerpol::DistanceValuesOfRow(int row, const RowSpan& span, std::span<double> work) {
  const std::size_t count = static_cast<std::size_t>(span.last - span.first + 1);
  if (span.last < span.first || work.size() < 2 * count) return nullptr;
  double* const first = work.data();
  double* const values = work.data() + count;
  const StationSet& stations = stationFiles_.front()->Stations();
  const auto cellsOf = [&](const Matrix* x, const Matrix* y) {
    return CellRow{&(*x)[row][span.first], &(*y)[row][span.first], count};
  };
  const auto nearestNumbers = [&] {
    return nearestStations_.Numbers(static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(ncols_) +
                                    static_cast<std::size_t>(span.first - 1));
  };
  switch (static_cast<InterpolationMethod>(settings_.method)) {
    case InterpolationMethod::kNearestStation: {
      double* const numbers = nearestNumbers();
      if (!nearestKnown_)
        NearestStationNumbersRow(stations, settings_.nodataValue, cellsOf(coordX_, coordY_), first, numbers);
      NearestStationValuesRow(stations, settings_.nodataValue, numbers, count, values);
      return values;
    }
    case InterpolationMethod::kNearestStationWithLapseRate: {
      double* const numbers = nearestNumbers();
      if (!nearestKnown_)
        NearestStationLapseNumbersRow(stations, settings_.nodataValue, cellsOf(coordX_, coordY_), first, numbers);
      NearestStationLapseValuesRow(stations, settings_.nodataValue, numbers, &(*elevationGrid_)[row][span.first],
                                   lapse_, count, values);
      return values;
    }
    case InterpolationMethod::kBilinearLookup:
    case InterpolationMethod::kBilinearLookupWithElevation:
    case InterpolationMethod::kBicubicSpline:
    case InterpolationMethod::kBicubicSplinesWithElevation:
    case InterpolationMethod::kReadyMadeGrids:
      return nullptr;
    default:
      if (settings_.anisotropyRatio < 1.0) {
        IDWAnisotropicRow(stations, weighting_, cellsOf(distanceX_, distanceY_), first, values);
      } else {
        IDWRow(stations, weighting_, cellsOf(distanceX_, distanceY_), first, values);
      }
      return values;
  }
}

// A step whose stations are all missing leaves every computed cell as the
// previous step left it, post-processing included, so that scaling and
// scenario changes never compound from step to step.
void meteointerpol::InterpolateRow(int row, std::span<double> scratch, const CommonRecord& common) {
  const RowSpan span = SpanOfRow(row);
  const double* rowValues = nullptr;
  if (!UsesRegressionOnly() && !common.allEqual) {
    rowValues = DistanceValuesOfRow(row, span, ThreadRowWork(omp_get_thread_num()));
  }
  const ComputedCellsOfRow computed = ComputedCellsOf(row);
  for (int column = span.first; column <= span.last; ++column) {
    if (!computed(column)) {
      resultGrid_[row][column] = nodata_;
      continue;
    }
    double value = 0.0;
    if (UsesRegressionOnly()) {
      // An invalid regression leaves the cell as the previous step left it.
      if (!regression_.IsValid(settings_.nodataValue)) continue;
      value = RegressionAtCell(row, column);
    } else if (common.allEqual) {
      if (!CommonCellValue(row, column, common, value)) continue;
    } else {
      value = InterpolateCell(row, column, scratch, rowValues != nullptr ? &rowValues[column - span.first] : nullptr);
    }
    resultGrid_[row][column] = PostProcess(row, column, value);
  }
}

// Every station of the record has one value: the cell takes it, except
// that the lapse rate, the regression of method 3 and the gradient of
// methods 6 and 8 still act. Without a common value the cell keeps its
// previous value (method 3 takes its regression alone where it is valid).
bool meteointerpol::CommonCellValue(int row, int column, const CommonRecord& common, double& value) const {
  const double bound = -settings_.nodataValue;
  switch (static_cast<InterpolationMethod>(settings_.method)) {
    case InterpolationMethod::kNearestStationWithLapseRate:
      if (!common.valid) return false;
      value = NearestWithLapseRate(row, column);
      return true;
    case InterpolationMethod::kDistanceWeightingWithRegressionFile:
      value =
          RegressionWithDistanceWeighting(RegressionAtCell(row, column), common.valid ? common.value[0] : bound - 1.0);
      return value >= bound;
    case InterpolationMethod::kBilinearLookupWithElevation:
    case InterpolationMethod::kBicubicSplinesWithElevation:
      if (!common.valid) return false;
      value =
          CombineWithElevation(common.value[0], common.value[1], (*elevationGrid_)[row][column], settings_.nodataValue);
      return true;
    default:
      if (!common.valid) return false;
      value = common.value[0];
      return true;
  }
}

meteointerpol::ComputedCellsOfRow meteointerpol::ComputedCellsOf(int row) const {
  return ComputedCellsOfRow{(*zoneGrid_)[row], (*regionGrid_)[row],
                            masterHruGrid_ != nullptr ? (*masterHruGrid_)[row] : nullptr, nodata_,
                            static_cast<double>(instanceNumber_)};
}

double meteointerpol::InterpolateCell(int row, int column, std::span<double> scratch, const double* rowValue) const {
  const StationSet& stations = stationFiles_.front()->Stations();
  const double x = (*distanceX_)[row][column];
  const double y = (*distanceY_)[row][column];
  const auto weighted = [&] { return rowValue != nullptr ? *rowValue : WeightedByDistance(scratch, x, y); };
  switch (static_cast<InterpolationMethod>(settings_.method)) {
    case InterpolationMethod::kNearestStation:
      if (rowValue != nullptr) return *rowValue;
      return NearestStation(stations, settings_.nodataValue, scratch, (*coordX_)[row][column], (*coordY_)[row][column]);
    case InterpolationMethod::kNearestStationWithLapseRate:
      return rowValue != nullptr ? *rowValue : NearestWithLapseRate(row, column);
    case InterpolationMethod::kDistanceWeightingWithRegressionFile:
    case InterpolationMethod::kElevationRegressionWithDistanceWeighting: {
      const double value = weighted();
      if (searchRadiusWarning_ != 0 && value < -settings_.nodataValue) WarnNoStationInReach("WARNING: at x=", x, y);
      return RegressionWithDistanceWeighting(RegressionAtCell(row, column), value);
    }
    case InterpolationMethod::kBilinearLookup:
      return LookupValue(0, row, column, scratch, x, y);
    case InterpolationMethod::kBilinearLookupWithElevation:
      return CombineWithElevation(LookupValue(0, row, column, scratch, x, y),
                                  LookupValue(1, row, column, scratch, x, y), (*elevationGrid_)[row][column],
                                  settings_.nodataValue);
    case InterpolationMethod::kBicubicSpline:
      return SplineCellValue(splineGrids_[0][row][column], nodata_, [&] { return WeightedByDistance(scratch, x, y); });
    case InterpolationMethod::kBicubicSplinesWithElevation:
      return SplinesWithElevationCellValue(splineGrids_[0][row][column], splineGrids_[1][row][column],
                                           (*elevationGrid_)[row][column], nodata_, settings_.nodataValue,
                                           [&](int file) { return WeightedByDistance(file, scratch, x, y); });
    case InterpolationMethod::kReadyMadeGrids:
      return resultGrid_[row][column];  // read for the step before the loop
    default: {
      const double value = weighted();
      if (searchRadiusWarning_ != 0 && value < -settings_.nodataValue) WarnNoStationInReach("WARNING:  at x=", x, y);
      return value;
    }
  }
}

// The regression plane was fitted in plain map coordinates.
double meteointerpol::RegressionAtCell(int row, int column) const {
  return RegressionValue(regression_, settings_.nodataValue, (*coordX_)[row][column], (*coordY_)[row][column],
                         (*elevationGrid_)[row][column]);
}

// The corners chosen for file 0 serve both files; where they give no value
// the anisotropic distance weighting of the same file does.
double meteointerpol::LookupValue(int file, int row, int column, std::span<double> scratch, double x, double y) const {
  const StationSet& stations = stationFiles_[static_cast<std::size_t>(file)]->Stations();
  return BilinearLookup(stations, lookup_, row, column, settings_.nodataValue, x, y,
                        [&] { return IDWAnisotropic(stations, weighting_, scratch, x, y); });
}

bool meteointerpol::UsesRegressionOnly() const {
  return settings_.method == static_cast<int>(InterpolationMethod::kRegressionFile) ||
         settings_.method == static_cast<int>(InterpolationMethod::kElevationRegression);
}

bool meteointerpol::UsesRegression() const {
  return UsesRegressionOnly() ||
         settings_.method == static_cast<int>(InterpolationMethod::kDistanceWeightingWithRegressionFile) ||
         settings_.method == static_cast<int>(InterpolationMethod::kElevationRegressionWithDistanceWeighting);
}

// (1 - f) r + f w; a part without value leaves the other alone.
double meteointerpol::RegressionWithDistanceWeighting(double regression, double weighted) const {
  const double bound = -settings_.nodataValue;
  if (regression < bound) return weighted;
  if (weighted < bound) return regression;
  return (1.0 - settings_.idwFraction) * regression + settings_.idwFraction * weighted;
}

void meteointerpol::ElevationRegression(int) {
  const int method = settings_.method;
  if (method != static_cast<int>(InterpolationMethod::kElevationRegression) &&
      method != static_cast<int>(InterpolationMethod::kElevationRegressionWithDistanceWeighting)) {
    return;
  }
  regression_ = tavrin::ElevationRegression(stationFiles_.front()->Stations(), RegressionSettingsOf(settings_),
                                            settings_.nodataValue);
}

double meteointerpol::WeightedByDistance(std::span<double> scratch, double x, double y) const {
  return WeightedByDistance(0, scratch, x, y);
}

double meteointerpol::WeightedByDistance(int file, std::span<double> scratch, double x, double y) const {
  const StationSet& stations = stationFiles_[static_cast<std::size_t>(file)]->Stations();
  if (settings_.anisotropyRatio < 1.0) return IDWAnisotropic(stations, weighting_, scratch, x, y);
  return IDW(stations, weighting_, scratch, x, y);
}

double meteointerpol::NearestWithLapseRate(int row, int column) const {
  return NearestStationLapse(stationFiles_.front()->Stations(), settings_.nodataValue, (*coordX_)[row][column],
                             (*coordY_)[row][column], (*elevationGrid_)[row][column], lapse_);
}

void meteointerpol::WarnNoStationInReach(TextPiece prefix, double x, double y) const {
  InLoopCriticalSection([&] {
    *log_ << prefix << x << ", y=" << y << " "
          << "no station within the specified search radius!" << kEndEntry;
  });
}

double meteointerpol::PostProcess(int row, int column, double value) const {
  value = ScaleLimitAndChange(value, row, column, (*coordX_)[row][column], (*coordY_)[row][column]);
  if (scalingGrid_ != nullptr) value *= (*scalingGrid_)[row][column];
  return value;
}

double meteointerpol::ScaleLimitAndChange(double value, int row, int column, double x, double y) const {
  value *= settings_.scalingFactor;
  if (value < settings_.lowerLimit) {
    value = settings_.lowerReplacement;
  } else if (value > settings_.upperLimit) {
    value = settings_.upperReplacement;
  }
  if (settings_.SzenUse == 1) {
    const double change = ScenarioValue(row, column, x, y);
    const bool added = settings_.SzenMeth == kScenarioAddedFromTable || settings_.SzenMeth == kScenarioAddedFromGrids;
    value = added ? value + change : value * change;
  }
  return value;
}

// The table rows carry map coordinates, so the nearest row is found by the
// cell's map coordinates, also where the distance methods work in the
// rotated frame.
double meteointerpol::ScenarioValue(int row, int column, double x, double y) const {
  if (settings_.ScenarioFromGrids()) return scenarioGrid_[row][column];
  return ScenarioTableValue(settings_.scenarioTable, x, y);
}

void meteointerpol::AddRowToStatistic(int row) {
  const RowSpan span = SpanOfRow(row);
  zonalstatistic::RowAdder adder;
  adder.Start(*statistic_, row, span.first, span.last);
  adder.AddCells(span.first, span.last, [&](int column, auto add) {
    if (!CountsInStatistic(row, column)) return;
    add(zones_->codeToPosition[static_cast<std::size_t>((*zoneGrid_)[row][column])], resultGrid_[row][column], 1.0);
  });
}

void meteointerpol::AddStepToStatistic(const ModelDate& date) {
  statistic_->CombineRows();
  statistic_->CompleteStep(date.year, date.month, date.day, date.hour);
}

// On the calling thread: a cell naming a unit the list lacks ends the run
// with a message, which a parallel loop could not log safely.
void meteointerpol::CopyCellsFromMasters() {
  if (masterHruGrid_ == nullptr) return;
  for (int row = 1; row <= nrows_; ++row) {
    const RowSpan span = SpanOfRow(row);
    for (int column = span.first; column <= span.last; ++column) {
      if (CountsInStatistic(row, column) && (*masterHruGrid_)[row][column] == nodata_) CopyFromMaster(row, column);
    }
  }
}

bool meteointerpol::CountsInStatistic(int row, int column) const {
  return (*zoneGrid_)[row][column] != nodata_ && (*regionGrid_)[row][column] == static_cast<double>(instanceNumber_);
}

void meteointerpol::CopyFromMaster(int row, int column) {
  const HruRecord& master = MasterOfCell(hrus_, (*hruGrid_)[row][column], row, column, variableName, log_);
  resultGrid_[row][column] = resultGrid_[master.row][master.column];
}

void meteointerpol::WriteResultGrid() { WriteGridOutput(resultGridIndex_, 1); }

void meteointerpol::FlushStatistics() {
  if (statistic_ != nullptr) statistic_->WriteBuffer();
}

}  // namespace tavrin
