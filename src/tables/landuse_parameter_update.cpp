// The per-step work on the land-use parameter grids: the day's mean
// temperature and the vegetation-period step count in every step; the
// 7-day mean, the dynamic phenology and the parameters of every cell in the
// last step of a day. Nothing here allocates: the cell loops only read the
// table and write grid cells.

#include <cmath>
#include <iomanip>

#include <omp.h>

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
template <class CellFunction>
void LanduseParameterGrids::ForEachSpanCell(CellFunction&& fn) const {
  const std::vector<RowSpan>& spans = *s_.rowSpans;
  const Matrix& zone = *s_.zoneGrid;
  ForEachRowInParallel(1, s_.nrows, [&](int row) {
    if (static_cast<std::size_t>(row) >= spans.size()) return;
    const RowSpan span = spans[static_cast<std::size_t>(row)];
    for (int col = span.first; col <= span.last; ++col) {
      if (OwnRegion(row, col)) fn(row, col, zone[row][col] > s_.nodata);
    }
  });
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
void LanduseParameterGrids::CountVegetationStep(const LayerRow& r, int col, bool inZone) const {
  using P = LayerParameter;
  double& duration = r(P::kVegetationDuration, col);
  if (!inZone) {
    duration = s_.nodata;
    return;
  }
  if (r(P::kVegetationStart, col) >= 0 && r(P::kVegetationStop, col) <= 0) duration += 1;
}

// Room for the layer rows of every thread, made before the cell loops so
// that they allocate nothing.
void LanduseParameterGrids::ReserveLayerRows() {
  const auto perThread = static_cast<std::size_t>(s_.layerCount) + 1;
  const std::size_t needed = perThread * static_cast<std::size_t>(omp_get_max_threads());
  if (layerRows_.size() < needed) layerRows_.resize(needed);
}

LanduseParameterGrids::LayerRow* LanduseParameterGrids::LayerRowsOfThread(int row) {
  const auto perThread = static_cast<std::size_t>(s_.layerCount) + 1;
  LayerRow* rows = &layerRows_[perThread * static_cast<std::size_t>(omp_get_thread_num())];
  for (int layer = 1; layer <= s_.layerCount; ++layer) rows[layer] = LayerRowOf(layer, row);
  return rows;
}

void LanduseParameterGrids::CountVegetationStepsOfRow(int row) {
  const std::vector<RowSpan>& spans = *s_.rowSpans;
  if (static_cast<std::size_t>(row) >= spans.size()) return;
  const RowSpan span = spans[static_cast<std::size_t>(row)];
  const LayerRow* rows = LayerRowsOfThread(row);
  const SurfaceRow surface = SurfaceRowOf(row);
  for (int col = span.first; col <= span.last; ++col) {
    if (!OwnRegion(row, col)) continue;
    const bool inZone = surface.zone[col] > s_.nodata;
    for (int layer = 1; layer <= s_.layerCount; ++layer) CountVegetationStep(rows[layer], col, inZone);
  }
}

// A cell without land use in the layer holds nodata in the layer's grids,
// in layer 1 also in the albedo and the evaporation resistance.
void LanduseParameterGrids::ClearLayerOfCell(const LayerRow& r, const SurfaceRow& s, int layer, int col) const {
  using P = LayerParameter;
  if (layer == 1) s.albedo[col] = s.evaporationResistance[col] = s_.nodata;
  for (P p : {P::kRootDepth, P::kLeafAreaIndex, P::kVegetationCover, P::kInterceptionResistance, P::kCanopyResistance,
              P::kRoughnessLength, P::kVegetationStart, P::kVegetationStop})
    r(p, col) = s_.nodata;
}

// The vegetation period of the balance starts anew on the entry's reset
// day and may be found again that same day. A day found among the
// fixpoints carries both tests; otherwise they search on their own.
void LanduseParameterGrids::UpdateVegetationPeriod(const LanduseTableEntry& e, const LayerRow& r, int layer, int row,
                                                   int col, double altitude, int dayOfYear,
                                                   const LanduseDayOfCell& d) const {
  using P = LayerParameter;
  using V = LanduseDayValues;
  double& start = r(P::kVegetationStart, col);
  double& stop = r(P::kVegetationStop, col);
  if (dayOfYear == e.JDVegetationResetForBalance) {
    start = -1;
    stop = -1;
    r(P::kVegetationDuration, col) = 0;
  }
  const bool known = d.fixpoints.found;
  if (start <= 0)
    start = known ? d.values[V::kInVegetationPeriod]
                  : e.InVegetationPeriod(s_.log, dayOfYear, layer, row, col, altitude, &d.fixpoints);
  if (stop < 0)
    stop = known ? d.values[V::kVegetationPeriodEnds]
                 : e.VegetationPeriodEnds(s_.log, dayOfYear, layer, row, col, altitude, &d.fixpoints);
}

// The cell's place among its fixpoint days and the values of the day, from
// the row's memo where a cell before had them.
const LanduseDayOfCell& LanduseParameterGrids::DayOfCell(const LanduseTableEntry& e, int layer, int row, int col,
                                                         double altitude, const DayOfUpdate& day,
                                                         LanduseDayValueMemo& memo) const {
  return memo.DayOfCell(e, layer, row, col, altitude, day.dayOfYear, [&](LanduseDayOfCell& d) {
    if (layer == 1) ComputeSurfaceValues(e, row, col, day.date, SurfaceOrder::kAlbedoFirst, d.fixpoints, d.values);
    ComputeLayerValues(e, layer, row, col, day.date, day.dayOfYear, d.fixpoints, d.values);
    if (d.fixpoints.found) {
      // With the day found both tests only read it: nothing to report.
      using V = LanduseDayValues;
      d.values[V::kInVegetationPeriod] =
          e.InVegetationPeriod(s_.log, day.dayOfYear, layer, row, col, altitude, &d.fixpoints);
      d.values[V::kVegetationPeriodEnds] =
          e.VegetationPeriodEnds(s_.log, day.dayOfYear, layer, row, col, altitude, &d.fixpoints);
    }
  });
}

void LanduseParameterGrids::EvaluateCell(const LayerRow& r, const SurfaceRow& s, int layer, int row, int col,
                                         const DayOfUpdate& day, LanduseDayValueMemo& memo) {
  const LanduseTableEntry* entry = EntryOfCell(*s_.table, r.landuse[col]);
  if (entry == nullptr) {
    ClearLayerOfCell(r, s, layer, col);
    return;
  }
  const LanduseTableEntry& e = *entry;
  const double altitude = s.elevation[col];
  const LanduseDayOfCell& d = DayOfCell(e, layer, row, col, altitude, day, memo);
  if (layer == 1) WriteSurfaceValues(e, s, col, d.values);
  WriteLayerValues(e, r, col, d.values);
  UpdateVegetationPeriod(e, r, layer, row, col, altitude, day.dayOfYear, d);
  LimitParameters(r, col, ParameterLimits::kDaily, nullptr);
}

// The last step of a day for one row: every layer of a cell in turn, then
// the next cell; the cells of a row share a memo of the day's values.
void LanduseParameterGrids::EvaluateRow(int row, const DayOfUpdate& day) {
  const std::vector<RowSpan>& spans = *s_.rowSpans;
  if (static_cast<std::size_t>(row) >= spans.size()) return;
  const RowSpan span = spans[static_cast<std::size_t>(row)];
  const LayerRow* rows = LayerRowsOfThread(row);
  const SurfaceRow surface = SurfaceRowOf(row);
  double* temperatureAvg = dynamicPhenology_ ? (*phenology_.temperatureAvg)[row] : nullptr;
  LanduseDayValueMemo memo;
  for (int col = span.first; col <= span.last; ++col) {
    if (!OwnRegion(row, col)) continue;
    const bool inZone = surface.zone[col] > s_.nodata;
    for (int layer = 1; layer <= s_.layerCount; ++layer) {
      if (inZone) EvaluateCell(rows[layer], surface, layer, row, col, day, memo);
      CountVegetationStep(rows[layer], col, inZone);
    }
    if (inZone && temperatureAvg != nullptr) temperatureAvg[col] = 0.0;
  }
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
  ReserveLayerRows();
  if (!EndsDay(hour, s_.timeStepEndShiftHours)) {
    if (dynamicPhenology_) {
      ForEachSpanCell([&](int i, int j, bool inZone) {
        if (inZone) SumDailyTemperature(i, j, share);
      });
    }
    ForEachRowInParallel(1, s_.nrows, [&](int row) { CountVegetationStepsOfRow(row); });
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
  const DayOfUpdate dayOfUpdate{ModelDate{0, day, month, year}, dayOfYear};
  ForEachRowInParallel(1, s_.nrows, [&](int row) { EvaluateRow(row, dayOfUpdate); });
  RaiseBalanceFlags(dayOfYear);
}

}  // namespace tavrin
