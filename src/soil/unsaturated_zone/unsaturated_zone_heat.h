#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/statistics_table.h"
#include "soil/column/soil_column_heat.h"
#include "soil/heat/soil_heat_properties.h"
#include "soil/unsaturated_zone/column_workspace.h"
#include "soil/unsaturated_zone/unsaturated_zone_heat_settings.h"
#include "soil/unsaturated_zone/unsaturated_zone_own_grids.h"

namespace tavrin {
class unsatzonmodellklasse;
}  // namespace tavrin

// The heat transfer of the unsaturated zone, a part of the module object:
// the section [heat_transfer], the grids it takes from other modules (air
// temperature, lower boundary, heat flux from below), the grids it owns and
// registers (Soil_Temperature_Stack, the lower boundary it makes when no
// other module gives one, ThawDepthTMod, frozenSoilInGroundwater), the
// temperature file of the control cell, the conductivity factors of every
// soil type, the first-step temperatures and the pre-spin-up of the
// degree days. The module calls it at the points of its construction and
// step; it uses the module's registry, control file and writers, and
// releases what it registered.

namespace tavrin::soil {

// What a constant of [heat_transfer] must satisfy besides being finite.
enum class HeatConstantRule {
  kAny,
  kNotNegative,       // capacities, densities, the latent heat, the frozen conductivity of water flow, n-factors
  kPositive,          // thermal conductivities (raised to powers) and the scale of the liquid-fraction tables
  kAtLeastOneSecond,  // the heat step bounds: the explicit step counts whole seconds
};

class UnsaturatedZoneHeat {
 public:
  explicit UnsaturatedZoneHeat(unsatzonmodellklasse& module) : module_(module) {}
  UnsaturatedZoneHeat(const UnsaturatedZoneHeat&) = delete;
  UnsaturatedZoneHeat& operator=(const UnsaturatedZoneHeat&) = delete;

  // The switch of [heat_transfer] is above 0.
  bool On() const;
  // The heat outputs run with a method above 0.
  bool OutputsOn() const;
  const HeatTransferSettings& Settings() const { return settings_; }
  bool TemperaturesNotInitialised() const { return temperatureNotInitialised_; }

  // Construction, in the module's order.
  void ReadSection();
  void LookUpGrids();
  void CreateStatistic(StatisticsTable& table, int capacity);
  // After the geodetic heights: the lower boundary and the temperature stack.
  void RegisterStateGrids();
  void RegisterFluxGrids();
  void CreateTemperatureFile();
  void SetUpSoilThermalTables();

  // Step 5 of BeginTimeStep: while no stored or pre-spun state set them, the
  // temperatures become linear in the layer middles between the air and the
  // lower boundary (nodata outside the domain).
  void InitialiseFirstStepTemperatures();

  // The cell loop: the thread's heat arrays once per sub-step, the cell's
  // heat boundary before its column and its thaw depth after it.
  void PrepareWorkspace(ColumnWorkspace& work) const;
  soil_column::ColumnHeat* PrepareCell(int row, int column, ColumnWorkspace& work);
  void ScatterCell(int row, int column, const soil_column::ColumnHeat& heat);
  double ThawDepth(int row, int column) const { return thawDepth_.grid[row][column]; }

  // Outputs: the control cell's temperatures after every sub-step, the
  // buffer written with the other single-point files, the thaw-depth
  // statistic's row and the grids at the end of the step.
  void AppendTemperatureRecord();
  SinglePointBuffer& TemperatureFile() { return temperatureFile_; }
  void CompleteStatistic(const ModelDate& date);
  void WriteOutputs();

  // The pre-spin-up (1040 without heat transfer, 12 without room for the
  // accumulators).
  void FreezingDegreeDaysStep(const ModelDate& date);
  void InitSoilTemperatureFromSpinUp();

  // Gives back every registry record and grid of the heat transfer.
  void Release();

 private:
  // One of the four accumulators of the pre-spin-up; record 0 when it was
  // registered before under its name and is only borrowed.
  struct DegreeDayGrid {
    Matrix own;
    Matrix* grid = nullptr;
    int record = 0;
  };
  enum DegreeDayGridName : int { kFreezingDays, kThawingDays, kDailySum, kAnnualSum, kDegreeDayGridCount };

  // A constant of the section, its label and what it must satisfy.
  struct Constant {
    double* value;
    const char* label;
    HeatConstantRule rule;
  };
  void ReadLines(std::string& rest);
  void CheckConstants(std::span<const Constant> constants);
  void CheckStepCount();
  // The FATAL entry of line `line` of the section, then code 17 with its label.
  template <class... Pieces>
  [[noreturn]] void ConstantError(int line, const char* label, const Pieces&... pieces) const;
  template <class Valid>
  void RequireBoundaryValues(const Matrix& grid, const char* name, const char* rule, Valid valid) const;
  void CreateLowerBoundaryGrid();
  void CreateTemperatureStack();
  void RequireStoredTemperatures(const std::string& fileName) const;
  void RequireHeatTransferForPreSpinUp() const;
  void StartDegreeDays();
  void ReleaseDegreeDays();
  void SetCellTemperaturesFromDegreeDays(int row, int column, double years);

  unsatzonmodellklasse& module_;
  HeatTransferSettings settings_;
  const Matrix* airTemperature_ = nullptr;  // "temperature"
  const Matrix* lowerBoundary_ = nullptr;   // "T_Lower_Boundary_Condition", registered or own
  const Matrix* lowerHeatFlux_ = nullptr;   // "HeatFlux_Lower_Boundary_Condition"; null: temperature boundary
  OwnGrid ownLowerBoundary_;
  OwnStack temperature_;             // "Soil_Temperature_Stack" [deg C]
  OwnGrid frozenSoilInGroundwater_;  // [m]
  OwnGrid thawDepth_;                // "ThawDepthTMod" [m]
  SinglePointBuffer temperatureFile_;
  std::vector<heat::ConductivityFactors> conductivity_;  // per soil type 1..count
  bool temperatureNotInitialised_ = false;
  // The pre-spin-up.
  std::array<DegreeDayGrid, kDegreeDayGridCount> degreeDays_;
  bool degreeDaysStarted_ = false;
  int stepsOfDay_ = 0;
  int steps_ = 0;
};

}  // namespace tavrin::soil
