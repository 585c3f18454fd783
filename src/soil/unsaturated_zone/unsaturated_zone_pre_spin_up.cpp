#include <array>
#include <span>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/parallel_rows.h"
#include "soil/heat/soil_heat_initial_profile.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "tables/dynamic_phenology.h"
#include "tables/landuse_table_entry.h"

// The pre-spin-up of the soil temperatures: the temperature record of the
// whole period is stepped once before the run, each step's air temperature
// is summed into daily and annual sums and the daily means into freezing
// and thawing degree days; afterwards every column gets the profile that
// the temperature at the top of permafrost (TTOP) gives.

namespace tavrin {

namespace {

constexpr std::array<const char*, 4> kDegreeDayGridNames = {"FreezingDegreeDays", "thawingDegreeDays",
                                                            "DailyTemperature", "AnnualTemperature"};
constexpr double kHoursPerDay = 24.0;
constexpr double kMinutesPerYear = 525600.0;
constexpr double kGeothermalFlux = 0.06;  // [W/m2] without a flux boundary

// n-factors of the land use, negative ones replaced by the section's.
double OrSetting(double landUse, double setting) { return landUse < 0.0 ? setting : landUse; }

}  // namespace

void unsatzonmodellklasse::RequireHeatTransferForPreSpinUp() const {
  if (switch_ != 0 && HeatTransferOn() && heat_.airTemperature != nullptr) return;
  FailWith(log_, error_code::kHeatTransferRequired,
           "FATAL: heat transfer model not active in unsatzon_model. This is required for pre-SpinUp!");
}

void unsatzonmodellklasse::FreezingDegreeDaysStep(const ModelDate& date) {
  RequireHeatTransferForPreSpinUp();
  if (!heat_.degreeDaysStarted) StartDegreeDays();
  ++heat_.stepsOfDay;
  ++heat_.steps;
  const bool dayEnds = static_cast<double>(date.hour) + timeStepEndShift_ == kHoursPerDay;
  const int stepsOfDay = heat_.stepsOfDay;
  std::array<Matrix*, kDegreeDayGridCount> g{};
  for (int k = 0; k < kDegreeDayGridCount; ++k) g[static_cast<std::size_t>(k)] = heat_.degreeDays[k].grid;
  const Matrix& air = *heat_.airTemperature;
  ForEachRowInParallel(1, nrows_, [&](int i) {
    const RowSpan span = SpanOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      if ((*soilZoneGrid_)[i][j] == nodata_) continue;
      if (regionGrid_ != nullptr && (*regionGrid_)[i][j] != static_cast<double>(instanceNumber_)) continue;
      heat::DegreeDays days{(*g[kDailySum])[i][j], (*g[kAnnualSum])[i][j], (*g[kFreezingDays])[i][j],
                            (*g[kThawingDays])[i][j]};
      heat::AddDegreeDayStep(days, air[i][j], dayEnds, stepsOfDay);
      (*g[kDailySum])[i][j] = days.daily;
      (*g[kAnnualSum])[i][j] = days.annual;
      (*g[kFreezingDays])[i][j] = days.freezing;
      (*g[kThawingDays])[i][j] = days.thawing;
    }
  });
  if (dayEnds) heat_.stepsOfDay = 0;
}

// The four accumulators: a grid already registered under the name is
// taken and reset on the domain; the others are made with 0 on the domain
// and nodata elsewhere and registered under their names.
void unsatzonmodellklasse::StartDegreeDays() {
  for (int k = 0; k < kDegreeDayGridCount; ++k) {
    DegreeDayGrid& d = heat_.degreeDays[static_cast<std::size_t>(k)];
    const char* name = kDegreeDayGridNames[static_cast<std::size_t>(k)];
    if (Matrix* registered = Optional(name); registered != nullptr) {
      d.grid = registered;
      ForEachDomainCell([&](int i, int j) { (*registered)[i][j] = 0.0; });
      continue;
    }
    const int record = gridRegistry_->FirstFreeRecord();
    if (record > GridRegistry::kLastUsableRecord) {
      FailWith(log_, error_code::kNoFreeGrid, "FATAL: no more free grids in memory, (max. ",
               GridRegistry::kLastRecord, ")!");
    }
    d.own = DomainGrid(0.0);
    d.grid = &d.own;
    d.record = record;
    modelobject::RegisterGrid(record, name, &d.own, nullptr, 1, name, 0);
  }
  heat_.degreeDaysStarted = true;
  heat_.stepsOfDay = 0;
  heat_.steps = 0;
}

void unsatzonmodellklasse::InitSoilTemperatureFromSpinUp() {
  RequireHeatTransferForPreSpinUp();
  if (!heat_.degreeDaysStarted || heat_.steps == 0) return;
  const double years = heat_.steps * timeStep_ / kMinutesPerYear;
  ForEachRowInParallel(1, nrows_, [&](int i) {
    const RowSpan span = SpanOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      if ((*soilZoneGrid_)[i][j] == nodata_) continue;
      if (regionGrid_ != nullptr && (*regionGrid_)[i][j] != static_cast<double>(instanceNumber_)) continue;
      SetCellTemperaturesFromDegreeDays(i, j, years);
    }
  });
  for (int k : {kFreezingDays, kThawingDays, kAnnualSum}) {
    WriteGrid(kDegreeDayGridNames[static_cast<std::size_t>(k)], *heat_.degreeDays[k].grid, writeAsciiGrids_,
              writeDoubleGrids_);
  }
  WriteStack("Soil_Temperature_Stack", heat_.temperature.stack, nlayers_, writeAsciiGrids_, writeDoubleGrids_);
  ReleaseDegreeDays();
  heat_.temperatureNotInitialised = false;
}

void unsatzonmodellklasse::SetCellTemperaturesFromDegreeDays(int row, int column, double years) {
  const heat::HeatSettings& v = heat_.settings.values;
  const std::array<Matrix*, kDegreeDayGridCount> g = {
      heat_.degreeDays[kFreezingDays].grid, heat_.degreeDays[kThawingDays].grid, heat_.degreeDays[kDailySum].grid,
      heat_.degreeDays[kAnnualSum].grid};
  double& annual = (*g[kAnnualSum])[row][column];
  annual /= heat_.steps;

  const LanduseTableEntry* landuse =
      landuseTable_ != nullptr ? EntryOfCell(*landuseTable_, (*in_.landuse[1])[row][column]) : nullptr;
  heat::PermafrostInput input;
  input.meanAnnualTemperature = annual;
  input.freezingDegreeDays = (*g[kFreezingDays])[row][column];
  input.thawingDegreeDays = (*g[kThawingDays])[row][column];
  input.years = years;
  input.nFreezing = OrSetting(landuse != nullptr ? landuse->GetNfFreezing() : -1.0, v.nFactorFreezing);
  input.nThawing = OrSetting(landuse != nullptr ? landuse->GetNfThawing() : -1.0, v.nFactorThawing);
  input.geothermalFlux = heat_.lowerHeatFlux != nullptr ? (*heat_.lowerHeatFlux)[row][column] : kGeothermalFlux;

  const SoilTableEntry& soil = SoilOfCell(row, column);
  const auto type = static_cast<std::size_t>((*in_.soilTypes)[row][column]);
  const std::size_t levels = static_cast<std::size_t>(nlayers_) + 1;
  const std::span<const double> theta(own_.theta.stack[row][column], levels);
  const std::span<const double> z(own_.geodeticHeads.stack[row][column], levels);
  heat::PermafrostProfile(soil, heat_.conductivity[type], theta, z, input,
                          std::span<double>(heat_.temperature.stack[row][column], levels));
}

// Own accumulators are freed and their records given back; borrowed ones
// stay with their owner.
void unsatzonmodellklasse::ReleaseDegreeDays() {
  for (DegreeDayGrid& d : heat_.degreeDays) {
    if (d.record > 0) ReleaseGrid(d.record);
    d.record = 0;
    free_matrix(d.own);
    d.grid = nullptr;
  }
  heat_.degreeDaysStarted = false;
}

}  // namespace tavrin
