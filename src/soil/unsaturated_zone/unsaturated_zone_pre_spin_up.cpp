/*
 * Builds starting soil temperatures from a pass over the air temperatures before the run.
 * FreezingDegreeDaysStep has to be called once for each time step in order of time; its first call
 * sets up the accumulators and zeroes the step counters. InitSoilTemperatureFromSpinUp then turns
 * the sums into a profile for each cell, writes the results and releases the accumulators, so a
 * further step would begin a new accumulation. The counters steps_ and stepsOfDay_ link the two
 * phases: they give the divisors for the means and the length of the period in years.
 */
#include <array>
#include <span>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/parallel_rows.h"
#include "soil/heat/soil_heat_initial_profile.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "soil/unsaturated_zone/unsaturated_zone_heat.h"
#include "tables/dynamic_phenology.h"
#include "tables/landuse_table_entry.h"

// The pre-spin-up of the soil temperatures: the temperature record of the
// whole period is stepped once before the run, each step's air temperature
// is summed into daily and annual sums and the daily means into freezing
// and thawing degree days; afterwards every column gets the profile that
// the temperature at the top of permafrost (TTOP) gives.

namespace tavrin::soil {

namespace {

// Indexed by the same constants as degreeDays_, so the order has to follow them. The names serve
// both for the registry and for the written grids.
constexpr std::array<const char*, 4> kDegreeDayGridNames = {"FreezingDegreeDays", "thawingDegreeDays",
                                                            "DailyTemperature", "AnnualTemperature"};
constexpr double kHoursPerDay = 24.0;
// 365 days of 1440 minutes; the time step is therefore taken in minutes.
constexpr double kMinutesPerYear = 525600.0;
constexpr double kGeothermalFlux = 0.06;  // [W/m2] without a flux boundary

// n-factors of the land use, negative ones replaced by the section's.
double OrSetting(double landUse, double setting) { return landUse < 0.0 ? setting : landUse; }

}  // namespace

// Both entry points call this first, which is what allows the step to dereference airTemperature_
// without a further test.
void UnsaturatedZoneHeat::RequireHeatTransferForPreSpinUp() const {
  if (module_.switch_ != 0 && On() && airTemperature_ != nullptr) return;
  FailWith(module_.log_, error_code::kHeatTransferRequired,
           "FATAL: heat transfer model not active in unsatzon_model. This is required for pre-SpinUp!");
}

void UnsaturatedZoneHeat::FreezingDegreeDaysStep(const ModelDate& date) {
  RequireHeatTransferForPreSpinUp();
  const unsatzonmodellklasse& m = module_;
  // Has to come before the counters are raised, because StartDegreeDays sets them to 0.
  if (!degreeDaysStarted_) StartDegreeDays();
  ++stepsOfDay_;
  ++steps_;
  // A step whose hour is 23 with a shift of 1 reaches 24 and closes the day.
  const bool dayEnds = static_cast<double>(date.hour) + m.timeStepEndShift_ == kHoursPerDay;
  const int stepsOfDay = stepsOfDay_;
  std::array<Matrix*, kDegreeDayGridCount> g{};
  for (int k = 0; k < kDegreeDayGridCount; ++k) g[static_cast<std::size_t>(k)] = degreeDays_[k].grid;
  const Matrix& air = *airTemperature_;
  // Each row writes only its own cells, and the shared counters are changed only outside the loop,
  // so the rows can run in parallel.
  ForEachRowInParallel(1, m.nrows_, [&](int i) {
    const RowSpan span = m.SpanOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      if ((*m.soilZoneGrid_)[i][j] == m.nodata_) continue;
      if (m.regionGrid_ != nullptr && (*m.regionGrid_)[i][j] != static_cast<double>(m.instanceNumber_)) continue;
      // The order here is daily, annual, freezing, thawing, which differs from the order of the
      // grid constants.
      heat::DegreeDays days{(*g[kDailySum])[i][j], (*g[kAnnualSum])[i][j], (*g[kFreezingDays])[i][j],
                            (*g[kThawingDays])[i][j]};
      heat::AddDegreeDayStep(days, air[i][j], dayEnds, stepsOfDay);
      (*g[kDailySum])[i][j] = days.daily;
      (*g[kAnnualSum])[i][j] = days.annual;
      (*g[kFreezingDays])[i][j] = days.freezing;
      (*g[kThawingDays])[i][j] = days.thawing;
    }
  });
  // Reset only after the loop, since the step that closes the day still needs the full count for
  // its daily mean.
  if (dayEnds) stepsOfDay_ = 0;
}

// The four accumulators: a grid already registered under the name is
// taken and reset on the domain; the others are made with 0 on the domain
// and nodata elsewhere and registered under their names.
void UnsaturatedZoneHeat::StartDegreeDays() {
  unsatzonmodellklasse& m = module_;
  for (int k = 0; k < kDegreeDayGridCount; ++k) {
    DegreeDayGrid& d = degreeDays_[static_cast<std::size_t>(k)];
    const char* name = kDegreeDayGridNames[static_cast<std::size_t>(k)];
    // A borrowed grid leaves the record at 0, which is how ReleaseDegreeDays tells it from an own
    // one.
    if (Matrix* registered = m.Optional(name); registered != nullptr) {
      d.grid = registered;
      m.ForEachDomainCell([&](int i, int j) { (*registered)[i][j] = 0.0; });
      continue;
    }
    const int record = m.gridRegistry_->FirstFreeRecord();
    if (record > GridRegistry::kLastUsableRecord) {
      FailWith(m.log_, error_code::kNoFreeGrid, "FATAL: no more free grids in memory, (max. ",
               GridRegistry::kLastRecord, ")!");
    }
    d.own = m.DomainGrid(0.0);
    // The registry gets the address of d.own as well, so the entries of degreeDays_ must not move
    // while the grid is registered.
    d.grid = &d.own;
    d.record = record;
    m.modelobject::RegisterGrid(record, name, &d.own, nullptr, 1, name, 0);
  }
  degreeDaysStarted_ = true;
  stepsOfDay_ = 0;
  steps_ = 0;
}

void UnsaturatedZoneHeat::InitSoilTemperatureFromSpinUp() {
  RequireHeatTransferForPreSpinUp();
  // Without a single step there is no mean to form, and steps_ would be a zero divisor. The
  // temperatures and temperatureNotInitialised_ then stay unchanged.
  if (!degreeDaysStarted_ || steps_ == 0) return;
  unsatzonmodellklasse& m = module_;
  // 8760 steps of 60 minutes give 525600 / 525600 = 1 year.
  const double years = steps_ * m.timeStep_ / kMinutesPerYear;
  ForEachRowInParallel(1, m.nrows_, [&](int i) {
    const RowSpan span = m.SpanOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      if ((*m.soilZoneGrid_)[i][j] == m.nodata_) continue;
      if (m.regionGrid_ != nullptr && (*m.regionGrid_)[i][j] != static_cast<double>(m.instanceNumber_)) continue;
      SetCellTemperaturesFromDegreeDays(i, j, years);
    }
  });
  // By now the annual grid holds the mean, not the sum. The daily sum is left out, and the writing
  // has to precede ReleaseDegreeDays, which clears the grid pointers.
  for (int k : {kFreezingDays, kThawingDays, kAnnualSum}) {
    m.WriteGrid(kDegreeDayGridNames[static_cast<std::size_t>(k)], *degreeDays_[k].grid, m.writeAsciiGrids_,
                m.writeDoubleGrids_);
  }
  m.WriteStack("Soil_Temperature_Stack", temperature_.stack, m.nlayers_, m.writeAsciiGrids_, m.writeDoubleGrids_);
  ReleaseDegreeDays();
  temperatureNotInitialised_ = false;
}

void UnsaturatedZoneHeat::SetCellTemperaturesFromDegreeDays(int row, int column, double years) {
  const unsatzonmodellklasse& m = module_;
  const heat::HeatSettings& v = settings_.values;
  const std::array<Matrix*, kDegreeDayGridCount> g = {degreeDays_[kFreezingDays].grid, degreeDays_[kThawingDays].grid,
                                                      degreeDays_[kDailySum].grid, degreeDays_[kAnnualSum].grid};
  double& annual = (*g[kAnnualSum])[row][column];
  // The mean replaces the sum in the grid itself, so this method may run only once per cell for
  // each accumulation.
  annual /= steps_;

  // The first land use layer supplies the n-factors. Without a table the pointer stays null, and
  // the -1 passed below makes OrSetting choose the section's values.
  const LanduseTableEntry* landuse =
      m.landuseTable_ != nullptr ? EntryOfCell(*m.landuseTable_, (*m.in_.landuse[1])[row][column]) : nullptr;
  heat::PermafrostInput input;
  input.meanAnnualTemperature = annual;
  input.freezingDegreeDays = (*g[kFreezingDays])[row][column];
  input.thawingDegreeDays = (*g[kThawingDays])[row][column];
  input.years = years;
  input.nFreezing = OrSetting(landuse != nullptr ? landuse->GetNfFreezing() : -1.0, v.nFactorFreezing);
  input.nThawing = OrSetting(landuse != nullptr ? landuse->GetNfThawing() : -1.0, v.nFactorThawing);
  input.geothermalFlux = lowerHeatFlux_ != nullptr ? (*lowerHeatFlux_)[row][column] : kGeothermalFlux;

  const SoilTableEntry& soil = m.SoilOfCell(row, column);
  const auto type = static_cast<std::size_t>((*m.in_.soilTypes)[row][column]);
  // One more than the number of layers, so that the spans keep the layer number as index.
  const std::size_t levels = static_cast<std::size_t>(m.nlayers_) + 1;
  const std::span<const double> theta(m.own_.theta.stack[row][column], levels);
  const std::span<const double> z(m.own_.geodeticHeads.stack[row][column], levels);
  heat::PermafrostProfile(soil, conductivity_[type], theta, z, input,
                          std::span<double>(temperature_.stack[row][column], levels));
}

// Own accumulators are freed and their records given back; borrowed ones
// stay with their owner.
void UnsaturatedZoneHeat::ReleaseDegreeDays() {
  for (DegreeDayGrid& d : degreeDays_) {
    // The record is given back before its matrix is freed, so that the registry does not hold a
    // pointer to freed memory.
    if (d.record > 0) module_.ReleaseGrid(d.record);
    d.record = 0;
    module_.free_matrix(d.own);
    d.grid = nullptr;
  }
  degreeDaysStarted_ = false;
}

}  // namespace tavrin::soil

namespace tavrin {

// Forwarded even when heat transfer is off; the call then ends in the failure raised by
// RequireHeatTransferForPreSpinUp.
void unsatzonmodellklasse::FreezingDegreeDaysStep(const ModelDate& date) { heat_.FreezingDegreeDaysStep(date); }

void unsatzonmodellklasse::InitSoilTemperatureFromSpinUp() { heat_.InitSoilTemperatureFromSpinUp(); }

}  // namespace tavrin
