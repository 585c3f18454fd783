#include <filesystem>
#include <span>
#include <string>

#include "framework/fatal_error.h"
#include "framework/grid_registry.h"
#include "framework/module_availability.h"
#include "soil/heat/soil_heat_initial_profile.h"
#include "soil/heat/soil_heat_properties.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

// The set-up that heat transfer adds to the construction of the
// unsaturated zone: the grids it needs and registers, the temperature
// stack with its first state, the thaw-depth outputs and the thermal
// defaults and tables of the soil table.

namespace tavrin {

namespace {

constexpr char kLowerBoundaryName[] = "T_Lower_Boundary_Condition";
constexpr int kThawDepthDecimals = 5;
constexpr double kNotGiven = -1.0;  // a thermal value the soil table does not give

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

void unsatzonmodellklasse::LookUpHeatGrids() {
  if (!HeatTransferOn()) return;
  heat_.airTemperature = Required("temperature");
  heat_.lowerBoundary = Optional(kLowerBoundaryName);
  heat_.lowerHeatFlux = Optional("HeatFlux_Lower_Boundary_Condition");
}

void unsatzonmodellklasse::CreateHeatStatistic(StatisticsTable& table, int capacity) {
  if (!HeatTransferOn()) return;
  CreateStatistic(kThawDepth, heat_.settings.thawDepthStatistic, "soil thaw depth [m] ", kThawDepthDecimals, table,
                  capacity);
}

// After the geodetic heights: the lower boundary (when no other module
// registered one) and the temperature stack.
void unsatzonmodellklasse::RegisterHeatStateGrids() {
  if (!HeatTransferOn()) return;
  if (heat_.lowerBoundary == nullptr) CreateLowerBoundaryGrid();
  CreateTemperatureStack();
}

// The temperature below the column falls with the surface elevation by the
// lapse rate; the grid is written at once under its own name into the
// working directory.
void unsatzonmodellklasse::CreateLowerBoundaryGrid() {
  const heat::HeatSettings& v = heat_.settings.values;
  OwnGrid& own = heat_.ownLowerBoundary;
  own.grid = DomainGrid(0.0);
  ForEachDomainCell(
      [&](int i, int j) { own.grid[i][j] = v.lapseRate * own_.geodeticHeads.stack[i][j][0] + v.lowBoundBase; });
  Register(own, soil::NamedOutput{kLowerBoundaryName, 0}, kLowerBoundaryName);
  heat_.lowerBoundary = &own.grid;
  const std::string path = (std::filesystem::current_path() / kLowerBoundaryName).string();
  WriteGrid(path, own.grid, writeAsciiGrids_, writeDoubleGrids_);
}

// Read with the other state stacks, or 0 until the first step (or the
// pre-spin-up) sets the temperatures.
void unsatzonmodellklasse::CreateTemperatureStack() {
  OwnStack& t = heat_.temperature;
  const soil::NamedOutput& output = heat_.settings.temperatureStack;
  t.stack = d3_matrix(1, nrows_, 1, ncols_, nlayers_);
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) {
      for (int k = 0; k <= nlayers_; ++k) t.stack[i][j][k] = 0.0;
    }
  }
  if (StartsFromGrids(settings_.readgrid)) {
    CheckStackLevels(output.fileName, ReadStack(output.fileName, t.stack));
  } else {
    heat_.temperatureNotInitialised = true;
  }
  RegisterStack(t, output, "Soil_Temperature_Stack");
}

// frozenSoilInGroundwater exists for the groundwater model only; it starts
// with the whole profile depth.
void unsatzonmodellklasse::RegisterHeatFluxGrids() {
  if (!HeatTransferOn()) return;
  if (in_.gwKx != nullptr && in_.gwKy != nullptr) {
    OwnGrid& frozen = heat_.frozenSoilInGroundwater;
    frozen.grid = DomainGrid(0.0);
    ForEachDomainCell([&](int i, int j) {
      const double* hgeo = own_.geodeticHeads.stack[i][j];
      frozen.grid[i][j] = hgeo[0] - hgeo[nlayers_];
    });
    Register(frozen, soil::NamedOutput{}, "frozenSoilInGroundwater");
  }
  Register(heat_.thawDepth, heat_.settings.thawDepthGrid, "ThawDepthTMod");
}

void unsatzonmodellklasse::CreateTemperatureFile() {
  if (!HeatTransferOn() || !ControlPointInRegion()) return;
  std::string header = "temper[" + std::to_string(settings_.controlRow) + "][" +
                       std::to_string(settings_.controlColumn) + "]";
  for (int k = 1; k <= nlayers_; ++k) header += "[" + std::to_string(k) + "]\t";
  OpenSinglePointFile(
      heat_.temperatureFile, heat_.settings.temperatureFile, nlayers_ + 1, header,
      "FATAL: error opening file for soil temperatures (single point details) \n-> check disk space or user rights");
}

// The thermal values a soil type does not give take the section's, and
// every layer gets its liquid-fraction tables. The soil table belongs to
// the configuration, which hands it out read-only; these entries are the
// ones the construction of this module completes for every later user.
void unsatzonmodellklasse::SetUpSoilThermalTables() {
  if (!HeatTransferOn()) return;
  auto& soils = const_cast<std::vector<SoilTableEntry>&>(*soilTable_);
  const int types = soils.empty() ? 0 : soils[0].code;
  heat_.conductivity.assign(static_cast<std::size_t>(types) + 1, heat::ConductivityFactors{});
  for (int s = 1; s <= types && s < static_cast<int>(soils.size()); ++s) {
    SoilTableEntry& soil = soils[static_cast<std::size_t>(s)];
    EnsureThermalColumns(soil);
    heat::ApplyThermalDefaults(soil, heat_.settings.values);
    heat_.conductivity[static_cast<std::size_t>(s)] = heat::MakeConductivityFactors(soil, heat_.settings.values);
  }
}

void unsatzonmodellklasse::InitialiseFirstStepTemperatures() {
  if (switch_ == 0 || !HeatTransferOn() || !heat_.temperatureNotInitialised) return;
  const int n = nlayers_;
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) {
      std::span<double> t = LevelsOf(heat_.temperature.stack, i, j, n);
      if ((*soilZoneGrid_)[i][j] == nodata_) {
        for (int k = 1; k <= n; ++k) t[k] = nodata_;
        continue;
      }
      heat::FirstStepProfile(LevelsOf(own_.geodeticHeads.stack, i, j, n), (*heat_.lowerBoundary)[i][j],
                             (*heat_.airTemperature)[i][j], t, n);
    }
  }
  heat_.temperatureNotInitialised = false;
}

void unsatzonmodellklasse::ReleaseHeatGrids() {
  ReleaseDegreeDays();
  HeatState& h = heat_;
  if (h.temperature.record > 0) ReleaseGrid(h.temperature.record);
  h.temperature.record = 0;
  free_matrix(h.temperature.grid);
  free_vector(h.temperature.stack);
  for (OwnGrid* g : {&h.ownLowerBoundary, &h.frozenSoilInGroundwater, &h.thawDepth}) {
    if (g->record > 0) ReleaseGrid(g->record);
    g->record = 0;
    free_matrix(g->grid);
  }
  h.lowerBoundary = nullptr;
}

}  // namespace tavrin
