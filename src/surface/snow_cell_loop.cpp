// Per-cell part of the snow step: albedo, the one or two calls of the cell
// physics, the melt through the pack's holding capacity, tracers, snow days
// and age; then the copy of each response unit's master to its other cells.

#include <algorithm>
#include <cmath>

#include "framework/hru_master.h"
#include "framework/parallel_rows.h"
#include "surface/domain_cells.h"
#include "surface/snow_methods.h"
#include "surface/snow_model.h"
#include "tables/dynamic_phenology.h"
#include "tables/landuse_day_values.h"
#include "tables/landuse_table_entry.h"

namespace tavrin {

namespace {
constexpr double kLongStepMinutes = 720.0;      // above: a night and a day part
constexpr double kAlbedoPackDepth = 2.5;        // a pack above this has the snow albedo at the start [mm]
constexpr double kSnowCoverDepth = 5.0;         // above: a snow day, the snow albedo at the end [mm]
constexpr double kFreshSnowPrecipitation = 1.0;  // [mm]
}  // namespace

bool schneemodellklasse::IsModelCell(int row, int column) const {
  if ((*zoneGrid_)[row][column] == nodata_) return false;
  return regionGrid_ == nullptr || (*regionGrid_)[row][column] == instanceNumber_;
}

bool schneemodellklasse::IsComputedCell(int row, int column) const {
  if (!IsModelCell(row, column)) return false;
  return spinUp_ == 0 || in_.hruMasters == nullptr || (*in_.hruMasters)[row][column] != nodata_;
}

double schneemodellklasse::PackAlbedo(double age, double temperature) const {
  return settings_.ALBsnowMin + (settings_.ALBsnowMax - settings_.ALBsnowMin) * snow::AlbedoAgeing(age, temperature);
}

// The land-use albedo of layer 1; a cell without a land-use entry keeps the
// albedo it has. The cells of a row at the same place among the same
// fixpoint days share one evaluation.
double schneemodellklasse::LanduseAlbedo(int row, int column, const ModelDate& date, double current,
                                         LanduseDayValueMemo& memo) const {
  if (landuseTable_ == nullptr) return current;
  const LanduseTableEntry* entry = EntryOfCell(*landuseTable_, (*in_.landuse[1])[row][column]);
  if (entry == nullptr) return current;
  const int day = static_cast<int>(date.day);
  const int month = static_cast<int>(date.month);
  const int year = static_cast<int>(date.year);
  const double altitude = (*in_.elevation)[row][column];
  const int dayOfYear = LanduseTableEntry::DayOfYear(day, month, year);
  const LanduseDayOfCell& d = memo.DayOfCell(*entry, 1, row, column, altitude, dayOfYear, [&](LanduseDayOfCell& c) {
    c.values[LanduseDayValues::kAlbedo] = entry->GetAlbedo(log_, day, month, year, 1, altitude, row, column, &c.fixpoints);
  });
  return d.values[LanduseDayValues::kAlbedo];
}

snow::SnowCellForcing schneemodellklasse::ForcingOfCell(int i, int j, double temperature) const {
  snow::SnowCellForcing f;
  f.precipitation = (*in_.precipitation)[i][j];
  f.airTemperature = temperature;
  // The degree-day methods melt without wind, only method 4 takes the vapour
  // pressure and only the energy balance the elevation: grids a method does
  // not use are not read.
  if (in_.windSpeed != nullptr && !snow::IsTemperatureIndex(parameters_.method)) f.windSpeed = (*in_.windSpeed)[i][j];
  if (in_.vaporPressure != nullptr && parameters_.method == 4) f.vaporPressure = (*in_.vaporPressure)[i][j];
  f.albedo = (*in_.albedo)[i][j];
  if (snow::IsEnergyBalance(parameters_.method)) f.elevation = (*in_.elevation)[i][j];
  f.rmf = rmf_;
  if (in_.radiationCorrection != nullptr) {
    f.hasRadiationCorrection = true;
    f.radiationCorrection = (*in_.radiationCorrection)[i][j];
  }
  if (snow::HasExtendedGrids(parameters_.method)) {
    f.airHumidity = (*in_.airHumidity)[i][j];
    f.cloudiness = (*in_.cloudiness)[i][j];
    f.globalRadiation = (*in_.globalRadiation)[i][j];
    f.depositionIndex = (*in_.depositionIndex)[i][j];
    if (in_.surfaceTemperature != nullptr) {
      f.hasSurfaceTemperatureGrid = true;
      f.surfaceTemperatureGrid = (*in_.surfaceTemperature)[i][j];
    }
  }
  f.lakeCell = lakeSwitch_ != 0 && in_.lakeCodes != nullptr && in_.ponding != nullptr &&
               (*in_.lakeCodes)[i][j] > 0.0 && (*in_.ponding)[i][j] > 0.0;
  return f;
}

void schneemodellklasse::CarryTracersIn(int i, int j, double precipitation, double water) {
  for (int n = 1; n <= tracerCount_; ++n) {
    TracerLink& link = tracerLinks_[static_cast<std::size_t>(n)];
    const TracerInfo& tracer = tracers_[static_cast<std::size_t>(n)];
    double& content = link.concstor[i][j];
    if (tracer.radioactive == 1) content *= link.decayFactor;
    if (!(precipitation > 0.0)) continue;
    const double input = (*tracerInputs_[static_cast<std::size_t>(n)].concentration)[i][j];
    content = tracer.evaporating == 1 ? MixConcentration(content, input, water, precipitation)
                                      : content + precipitation * input;
  }
}

void schneemodellklasse::CarryTracersOut(int i, int j, double outflow) {
  for (int n = 1; n <= tracerCount_; ++n) {
    TracerLink& link = tracerLinks_[static_cast<std::size_t>(n)];
    const TracerInfo& tracer = tracers_[static_cast<std::size_t>(n)];
    double& content = link.concstor[i][j];
    if (tracer.evaporating == 1) {
      link.concflux[i][j] = content;
      continue;
    }
    const double water = outflow + liquid_.grid[i][j] + solid_.grid[i][j];
    const double moved = water > 0.0 ? std::min(outflow * tracer.max_conc, content * outflow / water) : 0.0;
    content -= moved;
    link.concflux[i][j] = outflow > 0.0 ? moved / outflow : 0.0;
  }
}

// The one or two calls of the cell physics on a pack; a daily step runs a
// night and a day part, both of which split the step's own precipitation.
schneemodellklasse::SnowRoutineResult schneemodellklasse::RunSnowMethod(int i, int j, double temperature,
                                                                        snow::SnowCellState& s) const {
  struct Part {
    double temperature;
    double weight;
  };
  const bool daily = timeStep_ > kLongStepMinutes;
  const std::array<Part, 2> parts = {Part{daily ? (*in_.nightTemperature)[i][j] : temperature, daily ? nightShare_ : 1.0},
                                     Part{temperature, dayShare_}};
  SnowRoutineResult result;
  // The parts differ only in their air temperature.
  snow::SnowCellForcing f = ForcingOfCell(i, j, temperature);
  for (int k = 0; k < (daily ? 2 : 1); ++k) {
    const Part& part = parts[static_cast<std::size_t>(k)];
    f.airTemperature = part.temperature;
    const snow::PrecipitationSplit split = snow::SplitPrecipitation(parameters_, f);
    const snow::SnowCellResult r = snow::SnowModelCell(parameters_, f, split, part.weight, s);
    result.melt += r.melt;
    result.evaporation += r.evaporation;
    result.receivedSnowfall += split.snowShare * f.precipitation * part.weight;
    result.snowShare = split.snowShare;
  }
  return result;
}

void schneemodellklasse::ComputeCell(int i, int j, const ModelDate& date, LanduseDayValueMemo& memo) {
  const bool extended = snow::HasExtendedGrids(parameters_.method);
  double& solid = solid_.grid[i][j];
  double& liquid = liquid_.grid[i][j];
  double& outflow = outflow_.grid[i][j];
  double& meltOnly = meltOnly_.grid[i][j];
  double& albedo = (*in_.albedo)[i][j];
  double& age = snowAge_.grid[i][j];
  double& precipitation = (*in_.precipitation)[i][j];
  outflow = 0.0;
  meltOnly = 0.0;
  const double temperature = (*in_.temperature)[i][j];

  albedo = solid + liquid > kAlbedoPackDepth ? PackAlbedo(age, temperature) : LanduseAlbedo(i, j, date, albedo, memo);
  if (glacier_) {
    const double share = StartGlacierCell(i, j);
    if (share > 0.0) {
      ComputeGlacierCell(i, j, date, share, memo);
      return;
    }
  }
  CarryTracersIn(i, j, precipitation, solid + liquid);

  snow::SnowCellState s{solid, liquid, total_.grid[i][j], extended ? snowTemp_.grid[i][j] : nodata_,
                        extended ? surfTemp_.grid[i][j] : nodata_};
  const SnowRoutineResult r = RunSnowMethod(i, j, temperature, s);
  if (snow::AppliesDepositionIndex(parameters_.method)) {
    precipitation += (*in_.depositionIndex)[i][j] * r.receivedSnowfall;
  }
  if (snow::IsEnergyBalance(parameters_.method)) {
    Matrix& grid = in_.snowEvaporation != nullptr ? *in_.snowEvaporation : evaporationScratch_;
    grid[i][j] = r.evaporation;
  }

  // The melt moved is never negative, nor more than the solid storage.
  const double moved = std::max(0.0, std::min(r.melt, s.solid));
  s.liquid += moved;
  s.solid -= moved;
  const double capacity = settings_.CWH * s.solid;
  if (s.liquid > capacity) {
    outflow = s.liquid - capacity;
    if (moved > 0.0) meltOnly = outflow;
    s.liquid = capacity;
  }
  solid = s.solid;
  liquid = s.liquid;
  if (extended) {
    snowTemp_.grid[i][j] = s.snowTemperature;
    surfTemp_.grid[i][j] = s.surfaceTemperature;
  }
  snowFraction_.grid[i][j] = r.snowShare * precipitation;
  rainFraction_.grid[i][j] = (1.0 - r.snowShare) * precipitation;
  CarryTracersOut(i, j, outflow);
  FinishCell(i, j, date, temperature, memo);
}

// Snow days, snow age, the albedo at the end of the step, the total
// storage and the permafrost of the cell, from the glacier-free pack.
void schneemodellklasse::FinishCell(int i, int j, const ModelDate& date, double temperature,
                                    LanduseDayValueMemo& memo) {
  const double pack = solid_.grid[i][j] + liquid_.grid[i][j];
  double& age = snowAge_.grid[i][j];
  const double precipitation = (*in_.precipitation)[i][j];
  daysSnow_.grid[i][j] = pack > kSnowCoverDepth ? 1.0 / stepsPerDay_ : 0.0;
  const bool freshSnow = temperature <= parameters_.T0R + parameters_.transzone &&
                         precipitation > kFreshSnowPrecipitation && pack > kSnowCoverDepth;
  age = freshSnow ? 0.0 : age + 1.0 / stepsPerDay_;
  (*in_.albedo)[i][j] = pack > kSnowCoverDepth ? PackAlbedo(age, temperature)
                                               : LanduseAlbedo(i, j, date, (*in_.albedo)[i][j], memo);
  total_.grid[i][j] = pack;
  if (glacier_ && glacier_->Dynamic()) {
    glacier_->total.grid[i][j] = glacier_->solid.grid[i][j] + glacier_->liquid.grid[i][j];
  }
  if (permafrost_) AdvancePermafrostOfCell(i, j, pack);
}

void schneemodellklasse::ComputeRow(int row, const ModelDate& date) {
  const RowSpan span = snow::DomainColumns(&rowSpans_, row, ncols_);
  LanduseDayValueMemo memo;
  for (int j = span.first; j <= span.last; ++j) {
    if (IsComputedCell(row, j)) ComputeCell(row, j, date, memo);
  }
}

std::vector<schneemodellklasse::OwnGrid*> schneemodellklasse::CopiedGrids() {
  std::vector<OwnGrid*> grids = {&total_,        &solid_,        &liquid_,  &daysSnow_, &snowAge_,
                                 &snowFraction_, &rainFraction_, &outflow_, &meltOnly_};
  if (snow::HasExtendedGrids(parameters_.method)) {
    grids.insert(grids.end(), {&snowTemp_, &surfTemp_, &inputMass_, &mobileMass_, &deposition_});
  }
  if (glacier_) {
    GlacierModel& g = *glacier_;
    grids.insert(grids.end(), {&g.firnMelt, &g.iceMelt});
    if (g.Dynamic()) {
      grids.insert(grids.end(), {&g.massBalance, &g.oldMassBalance, &g.solid, &g.liquid, &g.total, &g.snowMelt,
                                 &g.surfTemp, &g.snowTemp, &g.evaporation});
    }
  }
  return grids;
}

void schneemodellklasse::CopyRowFromMasters(int row) {
  const std::vector<OwnGrid*> grids = CopiedGrids();
  const RowSpan span = snow::DomainColumns(&rowSpans_, row, ncols_);
  for (int j = span.first; j <= span.last; ++j) {
    if (!IsModelCell(row, j) || (*in_.hruMasters)[row][j] != nodata_) continue;
    const double unit = (*in_.hruUnits)[row][j];
    const bool known = hrus_ != nullptr && unit >= 1.0 && unit < static_cast<double>(hrus_->units.size());
    if (!known) {
      // Logs the FATAL entry once inside the loop's message section and ends the run with 76.
      bool failed = false;
      InLoopCriticalSection([&] {
        try {
          MasterOfCell(hrus_, unit, row, j, "HydrologicResponseUnits", log_);
        } catch (const ModelError&) {
          failed = true;
        }
      });
      if (failed) throw ModelError{error_code::kResponseUnitOutsideTable};
    }
    const HruRecord& master = hrus_->units[static_cast<std::size_t>(unit)];
    for (OwnGrid* grid : grids) grid->grid[row][j] = grid->grid[master.row][master.column];
    (*in_.albedo)[row][j] = (*in_.albedo)[master.row][master.column];
    if (glacier_ && glacier_->Dynamic()) CopyFirnLevelsFromMaster(row, j, master.row, master.column);
  }
}

}  // namespace tavrin
