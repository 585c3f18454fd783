// The per-step work on the land-use parameter grids: the day's mean
// temperature and the vegetation-period step count in every step; the
// 7-day mean, the dynamic phenology and the parameters of every cell in the
// last step of a day. Nothing here allocates: the cell loops only read the
// table and write grid cells.

#include <cmath>
#include <iomanip>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/parallel_rows.h"
#include "tables/landuse_parameter_grids.h"

namespace tavrin {

namespace {

constexpr int kHoursPerDay = 24;
constexpr double kMinutesPerDay = 1440.0;
constexpr double kOwnInstance = 0.0;  // the region value of this instance's cells

}  // namespace

bool LanduseParameterGrids::OwnRegion(int row, int col) const {
  return regions_ == nullptr || (*regions_)[row][col] == kOwnInstance;
}

// The cells of each row's span in the own region, row by row in parallel;
// the function learns whether the cell lies inside the zone grid (a cell
// taken into account) or in a hole of it.
// A RowState made anew for every row goes with each cell of the row.
template <class RowState, class CellFunction>
void LanduseParameterGrids::ForEachSpanCellWithRowState(CellFunction&& fn) const {
  const std::vector<RowSpan>& spans = *s_.rowSpans;
  const Matrix& zone = *s_.zoneGrid;
  ForEachRowInParallel(1, s_.nrows, [&](int row) {
    if (static_cast<std::size_t>(row) >= spans.size()) return;
    const RowSpan span = spans[static_cast<std::size_t>(row)];
    RowState state;
    for (int col = span.first; col <= span.last; ++col) {
      if (OwnRegion(row, col)) fn(row, col, zone[row][col] > s_.nodata, state);
    }
  });
}

template <class CellFunction>
void LanduseParameterGrids::ForEachSpanCell(CellFunction&& fn) const {
  struct NoState {};
  ForEachSpanCellWithRowState<NoState>([&](int row, int col, bool inZone, NoState&) { fn(row, col, inZone); });
}

PhenologyDomain LanduseParameterGrids::Domain() const {
  return PhenologyDomain{s_.table, s_.layers, s_.layerCount, s_.nrows, s_.nodata, s_.zoneGrid, s_.rowSpans, meanTheta_};
}

void LanduseParameterGrids::FindTemperatureGrids() {
  const int index = s_.owner->FindGrid("temperature");
  if (index < 1 || index > GridRegistry::kLastUsableRecord || (*s_.registry)[index].grid == nullptr) {
    FailWith(s_.log, error_code::kGridNotRegistered, "FATAL: could not find grid with label \"", "temperature",
             "\". \nThis grid must be present (either by interpolating ",
             "or by reading or as standard grid) for using dynamic phenology");
  }
  temperature_ = (*s_.registry)[index].grid;
  const int theta = s_.owner->FindGrid("MeanThetaInRootZone");
  meanTheta_ = theta != 0 ? (*s_.registry)[theta].grid : nullptr;
}

// Each step adds its share of the day: minutes / 1440 of its temperature.
void LanduseParameterGrids::SumDailyTemperature(int row, int col, double share) {
  (*phenology_.temperatureAvg)[row][col] += share * (*temperature_)[row][col];
}

// Levels 1..7 hold the last seven daily means, newest first; the mean
// divides by the days seen so far until there are seven.
void LanduseParameterGrids::MoveSevenDayMean(int row, int col) {
  double* s = (*phenology_.movingAverageStack)[row][col];
  for (int level = kMovingAverageDays; level > 1; --level) s[level] = s[level - 1];
  s[1] = (*phenology_.temperatureAvg)[row][col];
  double sum = 0.0;
  for (int level = kMovingAverageDays; level >= 1; --level) sum += s[level];
  (*phenology_.movingAverage)[row][col] = sum / movingAverageDays_;
}

// Every step of the vegetation period of the balance counts; holes of the
// zone grid hold nodata.
void LanduseParameterGrids::CountVegetationSteps(int row, int col, bool inZone) {
  for (int layer = 1; layer <= s_.layerCount; ++layer) {
    double& duration = (*LayerGrid(LayerParameter::kVegetationDuration, layer))[row][col];
    if (!inZone) {
      duration = s_.nodata;
      continue;
    }
    const double start = (*LayerGrid(LayerParameter::kVegetationStart, layer))[row][col];
    const double stop = (*LayerGrid(LayerParameter::kVegetationStop, layer))[row][col];
    if (start >= 0 && stop <= 0) duration += 1;
  }
}

void LanduseParameterGrids::EvaluateCell(int layer, int row, int col, int day, int month, int year, int dayOfYear,
                                         LanduseDayValueMemo& memo) {
  using P = LayerParameter;
  const auto k = static_cast<std::size_t>(layer);
  auto cell = [&](P p) -> double& { return (*layerGrids_[static_cast<std::size_t>(p)][k])[row][col]; };
  const LanduseTableEntry* entry = EntryOfCell(*s_.table, (*(*s_.layers)[k])[row][col]);
  if (entry == nullptr) {
    if (layer == 1) (*albedo_)[row][col] = (*evaporationResistance_)[row][col] = s_.nodata;
    for (P p : {P::kRootDepth, P::kLeafAreaIndex, P::kVegetationCover, P::kInterceptionResistance, P::kCanopyResistance,
                P::kRoughnessLength, P::kVegetationStart, P::kVegetationStop})
      cell(p) = s_.nodata;
    return;
  }
  const LanduseTableEntry& e = *entry;
  DiagnosticLog* log = s_.log;
  const double altitude = (*s_.elevation)[row][col];
  const ModelDate date{0, day, month, year};
  const DayAmongFixpoints fixpoints = FindDayOfCell(e, layer, row, col, dayOfYear);
  const LanduseDayValues* values = memo.Find(&e, fixpoints);
  LanduseDayValues computed;
  if (values == nullptr) {
    if (layer == 1) ComputeSurfaceValues(e, row, col, date, SurfaceOrder::kAlbedoFirst, fixpoints, computed);
    ComputeLayerValues(e, layer, row, col, date, dayOfYear, fixpoints, computed);
    memo.Keep(&e, fixpoints, computed);
    values = &computed;
  }
  if (layer == 1) WriteSurfaceValues(e, row, col, *values);
  WriteLayerValues(e, layer, row, col, *values);

  // The vegetation period of the balance starts anew on the entry's reset
  // day and may be found again that same day.
  if (dayOfYear == e.JDVegetationResetForBalance) {
    cell(P::kVegetationStart) = -1;
    cell(P::kVegetationStop) = -1;
    cell(P::kVegetationDuration) = 0;
  }
  if (cell(P::kVegetationStart) <= 0)
    cell(P::kVegetationStart) = e.InVegetationPeriod(log, dayOfYear, layer, row, col, altitude, &fixpoints);
  if (cell(P::kVegetationStop) < 0)
    cell(P::kVegetationStop) = e.VegetationPeriodEnds(log, dayOfYear, layer, row, col, altitude, &fixpoints);

  LimitParameters(layer, row, col, ParameterLimits::kDaily);
}

// The grid output acts on the vegetation-period flags of every record on
// the balance days of the table's header.
void LanduseParameterGrids::RaiseBalanceFlags(int dayOfYear) {
  const LanduseTableEntry& header = (*s_.table)[0];
  const bool start = dayOfYear == header.JDVegetationResetForBalance;
  const bool end = dayOfYear == header.JDVegetationWriteForBalance;
  if (!start && !end) return;
  for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
    GridRecord& record = (*s_.registry)[index];
    if (!record.IsNamed()) break;
    if (start) record.vegetationPeriodStart = 1;
    if (end) record.vegetationPeriodEnd = 1;
  }
}

bool LanduseParameterGrids::EndsDay(std::int64_t hour, double timeStepEndShiftHours) {
  return hour + static_cast<std::int64_t>(std::trunc(timeStepEndShiftHours)) == kHoursPerDay;
}

void LanduseParameterGrids::LogDayOfParameters(DiagnosticLog* log, std::int64_t hour, std::int64_t day,
                                               std::int64_t month, std::int64_t year) {
  if (log == nullptr) return;
  *log << "INFO: " << std::setw(20) << "actual parameters"
       << " " << day << "." << month << "." << year << " " << hour << ". h" << kEndEntry;
}

void LanduseParameterGrids::Update(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                                   int minutes) {
  if (!created_) return;
  if (regions_ == nullptr) {
    if (const int index = s_.owner->FindGrid("MPIRegions"); index != 0) regions_ = (*s_.registry)[index].grid;
  }
  if (dynamicPhenology_ && temperature_ == nullptr) FindTemperatureGrids();
  const double share = minutes / kMinutesPerDay;
  if (!EndsDay(hour, s_.timeStepEndShiftHours)) {
    ForEachSpanCell([&](int i, int j, bool inZone) {
      if (dynamicPhenology_ && inZone) SumDailyTemperature(i, j, share);
      CountVegetationSteps(i, j, inZone);
    });
    return;
  }

  // The last step of the day.
  LogDayOfParameters(s_.log, hour, day, month, year);
  if (dynamicPhenology_) {
    if (movingAverageDays_ < kMovingAverageDays) ++movingAverageDays_;
    ForEachSpanCell([&](int i, int j, bool inZone) {
      if (!inZone) return;
      SumDailyTemperature(i, j, share);
      MoveSevenDayMean(i, j);
    });
    s_.owner->WriteGridOutput(movingAverageIndex_, 1);
  }
  s_.owner->SetCurrentDate(ModelDate{hour, day, month, year});
  // One day of the year, Gregorian in the current year, for the phenology
  // and the parameters alike.
  const int d = static_cast<int>(day);
  const int m = static_cast<int>(month);
  const int y = static_cast<int>(year);
  const int dayOfYear = LanduseTableEntry::DayOfYear(d, m, y);
  if (dynamicPhenology_) DynamicPhenologyStep(Domain(), phenology_, dayOfYear);
  ForEachSpanCellWithRowState<LanduseDayValueMemo>([&](int i, int j, bool inZone, LanduseDayValueMemo& memo) {
    if (inZone) {
      for (int layer = 1; layer <= s_.layerCount; ++layer) EvaluateCell(layer, i, j, d, m, y, dayOfYear, memo);
      if (dynamicPhenology_) (*phenology_.temperatureAvg)[i][j] = 0.0;
    }
    CountVegetationSteps(i, j, inZone);
  });
  RaiseBalanceFlags(dayOfYear);
}

}  // namespace tavrin
