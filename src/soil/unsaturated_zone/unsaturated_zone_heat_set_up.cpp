#include <cmath>
#include <filesystem>
#include <span>
#include <string>

#include "framework/fatal_error.h"
#include "framework/formatted_text.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "soil/heat/soil_heat_initial_profile.h"
#include "soil/heat/soil_heat_properties.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "soil/unsaturated_zone/unsaturated_zone_heat.h"

// The set-up that heat transfer adds to the construction of the
// unsaturated zone: the grids it needs and registers, the temperature
// stack with its first state, the thaw-depth outputs and the thermal
// defaults and tables of the soil table.

namespace tavrin::soil {

namespace {

constexpr char kLowerBoundaryName[] = "T_Lower_Boundary_Condition";
constexpr char kLowerHeatFluxName[] = "HeatFlux_Lower_Boundary_Condition";
constexpr int kThawDepthDecimals = 5;
constexpr double kNotGiven = -1.0;         // a thermal value the soil table does not give
constexpr double kAbsoluteZero = -273.15;  // [deg C]
constexpr int kLowBoundBaseLine = 5;
constexpr int kLapseRateLine = 6;

bool IsTemperature(double value) { return std::isfinite(value) && value >= kAbsoluteZero; }

std::string AbsoluteZero() { return "absolute zero (" + Formatted("%g", kAbsoluteZero) + " deg C)"; }

bool StartsFromGrids(int readgrid) { return readgrid == 1 || readgrid == 3; }

std::span<double> LevelsOf(Matrix3D& stack, int row, int column, int n) {
  return {stack[row][column], static_cast<std::size_t>(n) + 1};
}

// Soil entries made without the thermal columns get them as "not given".
void EnsureThermalColumns(SoilTableEntry& soil) {
  const std::size_t size = static_cast<std::size_t>(soil.LayerCount) + 1;
  for (LayerValues* values : {&soil.DryHeatCapacity, &soil.DryDensity, &soil.DryThermalConduct}) {
    if (values->size() < size) values->resize(size, kNotGiven);
  }
}

}  // namespace

// A boundary grid of another module is taken as it is; inside the basin
// every cell needs a value, since nodata would act as one of -9999.
template <class Valid>
void UnsaturatedZoneHeat::RequireBoundaryValues(const Matrix& grid, const char* name, const char* rule,
                                                Valid valid) const {
  const unsatzonmodellklasse& m = module_;
  const auto cell =
      m.FirstFailingCell(*m.soilZoneGrid_, [&](int i, int j) { return grid[i][j] != m.nodata_ && valid(grid[i][j]); });
  if (cell.row == 0) return;
  const std::string& fileName = (*m.gridRegistry_)[m.FindGrid(name)].fileName;
  FailWith(m.log_, error_code::kGridNotRegistered, "FATAL: grid ", std::string_view(name), " (", fileName,
           "): ", std::string_view(rule), " inside the basin; row ", cell.row, ", column ", cell.column, " holds ",
           grid[cell.row][cell.column]);
}

void UnsaturatedZoneHeat::LookUpGrids() {
  if (!On()) return;
  airTemperature_ = module_.Required("temperature");
  lowerBoundary_ = module_.Optional(kLowerBoundaryName);
  lowerHeatFlux_ = module_.Optional(kLowerHeatFluxName);
  if (lowerBoundary_ != nullptr) {
    const std::string rule = "the temperature below the soil must be at or above " + AbsoluteZero();
    RequireBoundaryValues(*lowerBoundary_, kLowerBoundaryName, rule.c_str(), IsTemperature);
  }
  if (lowerHeatFlux_ != nullptr) {
    RequireBoundaryValues(*lowerHeatFlux_, kLowerHeatFluxName, "the heat flux from below must be a finite number",
                          [](double value) { return std::isfinite(value); });
  }
}

void UnsaturatedZoneHeat::CreateStatistic(StatisticsTable& table, int capacity) {
  if (!On()) return;
  module_.CreateStatistic(unsatzonmodellklasse::kThawDepth, settings_.thawDepthStatistic, "soil thaw depth [m] ",
                          kThawDepthDecimals, table, capacity);
}

// After the geodetic heights: the lower boundary (when no other module
// registered one) and the temperature stack.
void UnsaturatedZoneHeat::RegisterStateGrids() {
  if (!On()) return;
  if (lowerBoundary_ == nullptr) CreateLowerBoundaryGrid();
  CreateTemperatureStack();
}

// The temperature below the column falls with the surface elevation by the
// lapse rate; the grid is written at once under its own name into the
// working directory.
void UnsaturatedZoneHeat::CreateLowerBoundaryGrid() {
  unsatzonmodellklasse& m = module_;
  const heat::HeatSettings& v = settings_.values;
  OwnGrid& own = ownLowerBoundary_;
  own.grid = m.DomainGrid(0.0);
  m.ForEachDomainCell(
      [&](int i, int j) { own.grid[i][j] = v.lapseRate * m.own_.geodeticHeads.stack[i][j][0] + v.lowBoundBase; });
  if (const auto c = m.FirstFailingCell(*m.soilZoneGrid_, [&](int i, int j) { return IsTemperature(own.grid[i][j]); });
      c.row != 0) {
    if (m.log_ != nullptr) {
      *m.log_ << "FATAL: [heat_transfer] lines " << kLowBoundBaseLine << " and " << kLapseRateLine
              << ": dTModLowBoundBase " << v.lowBoundBase << " and dTModLapseRate " << v.lapseRate
              << " give a temperature below the soil of " << own.grid[c.row][c.column] << " deg C at row " << c.row
              << ", column " << c.column << "; it must be at or above " << AbsoluteZero() << kEndEntry;
    }
    m.ControlFileError(" dTModLowBoundBase ", m.moduleName_);
  }
  m.Register(own, NamedOutput{kLowerBoundaryName, 0}, kLowerBoundaryName);
  lowerBoundary_ = &own.grid;
  const std::string path = (std::filesystem::current_path() / kLowerBoundaryName).string();
  m.WriteGrid(path, own.grid, m.writeAsciiGrids_, m.writeDoubleGrids_);
}

// Read with the other state stacks, or 0 until the first step (or the
// pre-spin-up) sets the temperatures.
void UnsaturatedZoneHeat::CreateTemperatureStack() {
  unsatzonmodellklasse& m = module_;
  OwnStack& t = temperature_;
  const NamedOutput& output = settings_.temperatureStack;
  t.stack = m.d3_matrix(1, m.nrows_, 1, m.ncols_, m.nlayers_);
  for (int i = 1; i <= m.nrows_; ++i) {
    for (int j = 1; j <= m.ncols_; ++j) {
      for (int k = 0; k <= m.nlayers_; ++k) t.stack[i][j][k] = 0.0;
    }
  }
  if (StartsFromGrids(m.settings_.readgrid)) {
    m.CheckStackLevels(output.fileName, m.ReadStack(output.fileName, t.stack));
    RequireStoredTemperatures(output.fileName);
  } else {
    temperatureNotInitialised_ = true;
  }
  m.RegisterStack(t, output, "Soil_Temperature_Stack");
}

// Every layer of a stored state needs a temperature; nodata would act as
// one of -9999 deg C.
void UnsaturatedZoneHeat::RequireStoredTemperatures(const std::string& fileName) const {
  const unsatzonmodellklasse& m = module_;
  const auto c = m.FirstFailingLevel(*m.soilZoneGrid_, temperature_.stack, 1, m.nlayers_,
                                     [](double value, int, int, int) { return IsTemperature(value); });
  if (c.row == 0) return;
  FailWith(m.log_, error_code::kUnsatzonStackLevels, "FATAL: stack ", fileName, ": row ", c.row, ", column ", c.column,
           ", layer ", c.level, " holds ", temperature_.stack[c.row][c.column][c.level],
           "; the soil temperature of a warm start must be at or above ", AbsoluteZero(),
           " in every layer inside the basin");
}

// frozenSoilInGroundwater exists for the groundwater model only; it starts
// with the whole profile depth.
void UnsaturatedZoneHeat::RegisterFluxGrids() {
  if (!On()) return;
  unsatzonmodellklasse& m = module_;
  if (m.in_.gwKx != nullptr && m.in_.gwKy != nullptr) {
    OwnGrid& frozen = frozenSoilInGroundwater_;
    frozen.grid = m.DomainGrid(0.0);
    m.ForEachDomainCell([&](int i, int j) {
      const double* hgeo = m.own_.geodeticHeads.stack[i][j];
      frozen.grid[i][j] = hgeo[0] - hgeo[m.nlayers_];
    });
    m.Register(frozen, NamedOutput{}, "frozenSoilInGroundwater");
  }
  m.Register(thawDepth_, settings_.thawDepthGrid, "ThawDepthTMod");
}

void UnsaturatedZoneHeat::CreateTemperatureFile() {
  unsatzonmodellklasse& m = module_;
  if (!On() || !m.ControlPointInRegion()) return;
  std::string header =
      "temper[" + std::to_string(m.settings_.controlRow) + "][" + std::to_string(m.settings_.controlColumn) + "]";
  for (int k = 1; k <= m.nlayers_; ++k) header += "[" + std::to_string(k) + "]\t";
  m.OpenSinglePointFile(
      temperatureFile_, settings_.temperatureFile, m.nlayers_ + 1, header,
      "FATAL: error opening file for soil temperatures (single point details) \n-> check disk space or user rights");
}

// The thermal values a soil type does not give take the section's, and
// every layer gets its liquid-fraction tables. The soil table belongs to
// the configuration, which hands it out read-only; these entries are the
// ones the construction of this module completes for every later user.
void UnsaturatedZoneHeat::SetUpSoilThermalTables() {
  if (!On()) return;
  auto& soils = const_cast<std::vector<SoilTableEntry>&>(*module_.soilTable_);
  const int types = soils.empty() ? 0 : soils[0].code;
  conductivity_.assign(static_cast<std::size_t>(types) + 1, heat::ConductivityFactors{});
  for (int s = 1; s <= types && s < static_cast<int>(soils.size()); ++s) {
    SoilTableEntry& soil = soils[static_cast<std::size_t>(s)];
    EnsureThermalColumns(soil);
    heat::ApplyThermalDefaults(soil, settings_.values);
    conductivity_[static_cast<std::size_t>(s)] = heat::MakeConductivityFactors(soil, settings_.values);
  }
}

void UnsaturatedZoneHeat::InitialiseFirstStepTemperatures() {
  unsatzonmodellklasse& m = module_;
  if (m.switch_ == 0 || !On() || !temperatureNotInitialised_) return;
  const int n = m.nlayers_;
  for (int i = 1; i <= m.nrows_; ++i) {
    for (int j = 1; j <= m.ncols_; ++j) {
      std::span<double> t = LevelsOf(temperature_.stack, i, j, n);
      if ((*m.soilZoneGrid_)[i][j] == m.nodata_) {
        for (int k = 1; k <= n; ++k) t[k] = m.nodata_;
        continue;
      }
      heat::FirstStepProfile(LevelsOf(m.own_.geodeticHeads.stack, i, j, n), (*lowerBoundary_)[i][j],
                             (*airTemperature_)[i][j], t, n);
    }
  }
  temperatureNotInitialised_ = false;
}

void UnsaturatedZoneHeat::Release() {
  unsatzonmodellklasse& m = module_;
  ReleaseDegreeDays();
  if (temperature_.record > 0) m.ReleaseGrid(temperature_.record);
  temperature_.record = 0;
  m.free_matrix(temperature_.grid);
  m.free_vector(temperature_.stack);
  for (OwnGrid* g : {&ownLowerBoundary_, &frozenSoilInGroundwater_, &thawDepth_}) {
    if (g->record > 0) m.ReleaseGrid(g->record);
    g->record = 0;
    m.free_matrix(g->grid);
  }
  lowerBoundary_ = nullptr;
}

}  // namespace tavrin::soil
