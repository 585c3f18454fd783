// Values of the snow, glacier and permafrost inputs that have no physical
// meaning: refused where they are read, before they can turn into
// negative or non-finite storages, runoff or statistics.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "framework/calendar.h"
#include "framework/fatal_error.h"
#include "framework/grid_registry.h"
#include "framework/parallel_rows.h"
#include "surface/domain_cells.h"
#include "surface/snow_model.h"

namespace tavrin {

namespace {

constexpr std::string_view kSnowSection = "[snow_model]";
constexpr std::string_view kIceFirnSection = "[ice_firn]";

bool NotNegative(double value) { return value >= 0.0; }
bool NotNegativeNorMinusZero(double value) { return value >= 0.0 && !std::signbit(value); }
bool Share(double value) { return value >= 0.0 && value <= 1.0; }

}  // namespace

template <class Value>
void schneemodellklasse::RequireValue(bool valid, int code, std::string_view section, int line, std::string_view rule,
                                      Value value) {
  if (valid) return;
  FailWith(log_, code, "FATAL: ", section, " line ", line, ": ", rule, ". Here: ", value);
}

// Lines 5 and 7 to 14 of the section.
void schneemodellklasse::CheckSnowParameters() {
  const int code = error_code::kSlideOrLongWave;
  RequireValue(NotNegative(settings_.CWH), code, kSnowSection, 5,
               "the liquid water holding capacity CWH must not be negative", settings_.CWH);
  RequireValue(NotNegative(parameters_.C0), code, kSnowSection, 7, "the degree-day factor C0 must not be negative",
               parameters_.C0);
  RequireValue(NotNegative(parameters_.C1), code, kSnowSection, 8, "the melt factor C1 must not be negative",
               parameters_.C1);
  RequireValue(NotNegative(parameters_.C2), code, kSnowSection, 9, "the wind melt factor C2 must not be negative",
               parameters_.C2);
  RequireValue(NotNegative(settings_.RMFMIN), code, kSnowSection, 11,
               "the radiation melt factor RMFMIN must not be negative", settings_.RMFMIN);
  RequireValue(NotNegative(settings_.RMFMAX), code, kSnowSection, 12,
               "the radiation melt factor RMFMAX must not be negative", settings_.RMFMAX);
  RequireValue(Share(settings_.ALBsnowMin), code, kSnowSection, 13, "the albedo ALBsnow_min must lie within 0..1",
               settings_.ALBsnowMin);
  RequireValue(Share(settings_.ALBsnowMax), code, kSnowSection, 14, "the albedo ALBsnow_max must lie within 0..1",
               settings_.ALBsnowMax);
}

// Lines 2 to 15 of [ice_firn]: melt and radiation factors, recession
// constants and initial outflows. A recession constant of -0 would make
// exp(-1 / k) infinite.
void schneemodellklasse::CheckIceFirnValues(const IceFirnValues& v) {
  const int code = error_code::kGlacierConfiguration;
  const GlacierModel& g = *glacier_;
  struct Line {
    int line;
    const char* rule;
    double value;
  };
  const Line factors[] = {
      {2, "the degree-day factor DDFice must not be negative", g.melt.DDFice},
      {3, "the degree-day factor DDFfirn must not be negative", g.melt.DDFfirn},
      {4, "the degree-day factor DDFsnow must not be negative", g.melt.DDFsnow},
      {5, "the melt factor MF must not be negative", g.melt.MF},
      {6, "the radiation coefficient Aice_min must not be negative", v.aiceMin},
      {7, "the radiation coefficient Aice_max must not be negative", v.aiceMax},
      {8, "the radiation coefficient Asnow_min must not be negative", v.asnowMin},
      {9, "the radiation coefficient Asnow_max must not be negative", v.asnowMax},
  };
  for (const Line& l : factors) RequireValue(NotNegative(l.value), code, kIceFirnSection, l.line, l.rule, l.value);
  const Line storages[] = {
      {10, "the recession constant kice_els must be 0 or above", g.kice},
      {11, "the recession constant kfirn_els must be 0 or above", g.kfirn},
      {12, "the recession constant ksnow_els must be 0 or above", g.ksnow},
      {13, "the initial outflow Qice_els must be 0 or above", v.initialIce},
      {14, "the initial outflow Qfirn_els must be 0 or above", v.initialFirn},
      {15, "the initial outflow Qsnow_els must be 0 or above", v.initialSnow},
  };
  for (const Line& l : storages) {
    RequireValue(NotNegativeNorMinusZero(l.value), code, kIceFirnSection, l.line, l.rule, l.value);
  }
}

// Lines 26 and 27 of [ice_firn]. The evaluation day must occur in its
// month (else the annual update never runs). More elevation bands than
// domain cells cannot each hold a cell, and an extra weight of band 0
// beyond the number of domain cells no longer changes what band 0 takes,
// while every unit of it costs another pass over the band: both bound the
// work of the annual update.
void schneemodellklasse::CheckDynamicGlacierLines() {
  const int code = error_code::kGlacierConfiguration;
  const snow::DynamicGlacierParameters& d = glacier_->dynamic;
  const bool month = d.evaluationMonth >= 1 && d.evaluationMonth <= 12;
  RequireValue(month, code, kIceFirnSection, 26, "GMBEvalMonth must lie within 1..12", d.evaluationMonth);
  const int longest = calendar::kLeapYearMonthLengths[static_cast<std::size_t>(d.evaluationMonth)];
  RequireValue(d.evaluationDay >= 1 && d.evaluationDay <= longest, code, kIceFirnSection, 26,
               "GMBEvalDay must be a day of the month GMBEvalMonth (1.." + std::to_string(longest) + ")",
               d.evaluationDay);
  const long long cells = DomainCellCount();
  RequireValue(d.numElevBands <= cells, code, kIceFirnSection, 27,
               "numElevBands must not exceed the number of domain cells (" + std::to_string(cells) + ")",
               d.numElevBands);
  RequireValue(
      d.extraWeightFactorBand0 >= 0 && d.extraWeightFactorBand0 <= cells, code, kIceFirnSection, 27,
      "extraWeightFactorBand0 must lie within 0 and the number of domain cells (" + std::to_string(cells) + ")",
      d.extraWeightFactorBand0);
}

// Line 25 of [ice_firn]: the firn of a cell at the start grows with its
// height above firn_base times deltafirnper100m and must stay finite.
void schneemodellklasse::RequireFiniteFirn(double firn, int row, int column) {
  if (std::isfinite(firn)) return;
  FailWith(log_, error_code::kGlacierConfiguration, "FATAL: ", kIceFirnSection,
           " line 25: deltafirnper100m gives a firn content that is not finite at row ", row, ", column ", column,
           ". Here: ", glacier_->dynamic.deltaFirnPer100m);
}

long long schneemodellklasse::DomainCellCount() const {
  long long cells = 0;
  for (int i = 1; i <= nrows_; ++i) {
    const RowSpan span = snow::DomainColumns(&rowSpans_, i, ncols_);
    for (int j = span.first; j <= span.last; ++j) cells += (*soilZoneGrid_)[i][j] != nodata_ ? 1 : 0;
  }
  return cells;
}

// The first domain cell (row by row) whose value fails the test ends the
// run; nodata cells are left to the grid's own rules.
template <class Valid>
void schneemodellklasse::RequireGridValues(const Matrix& grid, std::string_view internalName, std::string_view fileName,
                                           int code, std::string_view rule, Valid valid) {
  const GridCell cell = FirstInvalidCell(grid, valid);
  if (cell.row == 0) return;
  FailWith(log_, code, "FATAL: grid ", internalName, " (", fileName, "): ", rule, "; row ", cell.row, ", column ",
           cell.column, " holds ", grid[cell.row][cell.column]);
}

// Grids read or written every step are searched on all threads, and only
// the first failing row is gone through again, so that the cell named is
// the first row by row whatever the thread count; row 0 when none fails.
template <class Valid>
schneemodellklasse::GridCell schneemodellklasse::FirstInvalidCell(const Matrix& grid, Valid valid) const {
  const auto firstInvalidColumn = [&](int i) {
    const RowSpan span = snow::DomainColumns(&rowSpans_, i, ncols_);
    const double* zones = (*zoneGrid_)[i];
    const double* values = grid[i];
    for (int j = span.first; j <= span.last; ++j) {
      if (zones[j] != nodata_ && values[j] != nodata_ && !valid(values[j])) return j;
    }
    return 0;
  };
  std::atomic<int> firstRow{nrows_ + 1};
  ForEachRowInParallel(
      1, nrows_,
      [&](int i) {
        if (i > firstRow.load(std::memory_order_relaxed) || firstInvalidColumn(i) == 0) return;
        int seen = firstRow.load(std::memory_order_relaxed);
        while (i < seen && !firstRow.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
        }
      },
      RowWork::kFewOperations);
  const int i = firstRow.load();
  if (i > nrows_) return GridCell{};
  return GridCell{i, firstInvalidColumn(i)};
}

void schneemodellklasse::RequireStorageNotNegative(const OwnGrid& own, const GridOutput& output,
                                                   std::string_view internalName, int code) {
  RequireGridValues(own.grid, internalName, output.fileName, code, "a snow storage must not be negative", NotNegative);
}

void schneemodellklasse::CheckReadSnowStorages() {
  const int code = error_code::kSlideOrLongWave;
  RequireStorageNotNegative(solid_, solidOut_, "snowstorage_solid", code);
  RequireStorageNotNegative(liquid_, liquidOut_, "snowstorage_liquid", code);
  RequireStorageNotNegative(total_, totalOut_, "snow_storage_total", code);
}

void schneemodellklasse::CheckReadGlacierStorages() {
  const int code = error_code::kGlacierConfiguration;
  const GlacierModel& g = *glacier_;
  RequireStorageNotNegative(g.solid, g.solidOut, "SolidSnowStorage_onGlacier", code);
  RequireStorageNotNegative(g.liquid, g.liquidOut, "LiquidSnowStorage_onGlacier", code);
  RequireStorageNotNegative(g.total, g.totalOut, "TotalSnowStorage_onGlacier", code);
}

// The shares toward the four neighbours, read every step with slides.
void schneemodellklasse::CheckSlideShares() {
  for (std::size_t k = 0; k < in_.slideFractions.size(); ++k) {
    const std::string name = "slidefraction" + std::to_string(k + 1);
    RequireGridValues(*in_.slideFractions[k], name, (*gridRegistry_)[FindGrid(name)].fileName,
                      error_code::kSlideOrLongWave, "a slide share must lie within 0..1", Share);
  }
}

void schneemodellklasse::CheckThawDepth() {
  const std::string_view name = "PermafrostThawDepth";
  RequireGridValues(*permafrost_->thawDepth, name, (*gridRegistry_)[FindGrid(name)].fileName,
                    error_code::kGlacierConfiguration, "a thaw depth must not be negative", NotNegative);
  // The thaw depth grows with the coefficient times the root of the snow-free days.
  const std::string_view coefficient = "ThawCoeffPermaFrost";
  RequireGridValues(*permafrost_->thawCoefficient, coefficient, (*gridRegistry_)[FindGrid(coefficient)].fileName,
                    error_code::kGlacierConfiguration, "a thaw coefficient must not be negative", NotNegative);
}

// The glacier melt of a step stays finite for every factor of [ice_firn];
// one so large that its product with the air temperature, the radiation or
// the step overflows ends the run, naming its line and the first such cell.
// The grids are searched only when the statistics pass marked a row.
void schneemodellklasse::RequireFiniteGlacierMelt() {
  if (!glacier_) return;
  const auto finite = [](double v) { return std::isfinite(v); };
  const GlacierModel& g = *glacier_;
  if (std::find(g.nonFiniteMeltRows.begin(), g.nonFiniteMeltRows.end(), 1) == g.nonFiniteMeltRows.end()) return;
  for (const bool ice : {true, false}) {
    const GridCell cell = FirstInvalidCell(ice ? g.iceMelt.grid : g.firnMelt.grid, finite);
    if (cell.row == 0) continue;
    const FactorLine f = GlacierMeltFactor(ice, (*in_.temperature)[cell.row][cell.column]);
    FailWith(log_, error_code::kGlacierConfiguration, "FATAL: ", kIceFirnSection, " ", f.lines, ": ", f.name,
             " gives ", std::string_view(ice ? "an ice" : "a firn"), " melt that is not finite at row ", cell.row,
             ", column ", cell.column, ". Here: ", f.value);
  }
}

// The factor of the Glacier-Method that scales the melt: a degree-day
// factor, or of the radiation index the melt factor when its own term
// overflows, else the day's radiation coefficient.
schneemodellklasse::FactorLine schneemodellklasse::GlacierMeltFactor(bool ice, double T) const {
  const GlacierModel& g = *glacier_;
  const snow::GlacierMeltParameters& p = g.melt;
  if (!snow::GlacierMeltUsesRadiation(p.method)) {
    return ice ? FactorLine{"line 2", "the degree-day factor DDFice", p.DDFice}
               : FactorLine{"line 3", "the degree-day factor DDFfirn", p.DDFfirn};
  }
  if (!std::isfinite(p.MF / stepsPerDay_ * (T - p.T0))) return FactorLine{"line 5", "the melt factor MF", p.MF};
  return ice ? FactorLine{"lines 6 and 7", "the radiation coefficient Aice", g.today.Aice}
             : FactorLine{"lines 8 and 9", "the radiation coefficient Asnow", g.today.Asnow};
}

}  // namespace tavrin
