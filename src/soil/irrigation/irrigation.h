#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/module_exchange.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"
#include "framework/zonal_statistic.h"
#include "soil/irrigation/irrigation_supply.h"
#include "tables/irrigation_rule.h"

// Irrigation, section [irrigation]. Every step, before snow, interception
// and the soil, each cell's rule (its irrigation code selects an entry of
// the irrigation table) decides the cell's amount: dated schedules, or a
// demand that starts when the root zone is dry or the ratio of real to
// potential evapotranspiration low and refills the root zone over a day.
// Groundwater amounts are limited by the drainable water of the cell's
// saturated layers (Max_Pumping; the soil withdraws them there), surface-
// water amounts per subbasin by the reservoir and river water routing
// reported in its previous step. The amount joins the precipitation of the
// cell; two statistics record it by origin.
//
// Control file, after the switch and the time step:
//     <file> <write code>   groundwater irrigation statistics
//     <file> <write code>   surface-water irrigation statistics
// With the SpinUp switch on, the module does nothing but take the hand-
// overs. An ongoing demand-driven irrigation is not part of the warm start:
// after a restart it starts again with the deficit of its first step.

namespace tavrin {

namespace error_code {
inline constexpr int kIrrigationNeedsRouting = 60;   // routing's arrays are missing
inline constexpr int kIrrigationConstruction = 103;  // construction failed without a code
}  // namespace error_code

class irrigationclass : public teilmodellklasse {
 public:
  // Failures log their FATAL entry and throw ModelError: 17 control file,
  // 33 a grid it needs, the statistics writers' codes, 103 any other.
  irrigationclass(DiagnosticLog* log, StatisticsTable& table, int capacity, const SubModelSettings& settings,
                  const IrrigationTable* rules);
  ~irrigationclass() override = default;

  void RunTimeStep(const ModelDate& date) override;
  void LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                       int capacity) override;
  void ReleaseTracerArrays() override;
  void ReleaseMemory() override;

  // Hand-overs (nothing while the module is off). The routing arrays end
  // the run with code 60 when they are null.
  virtual void SetQg(RunoffArrays* runoff);
  virtual WithdrawalTable* GetWithdrawalTable();
  virtual void SetRiverExchangeRecords(RiverExchangeRecords* records);
  virtual void SetMaxIrrigationArrays(IrrigationAvailability* fromRivers, IrrigationAvailability* fromReservoirs);
  virtual void SetRoutingTargets(const RoutingTargets* targets);
  virtual void SetAbfrel(const AreaFractions* areas);
  // The soil's stored concentration of every tracer (nothing with SpinUp on).
  virtual void LinkUnsatzonTracerStores();
  virtual void FlushStatistics();

  bool Working() const { return switch_ != 0 && spinUp_ != 1; }
  const zonalstatistic* GroundwaterStatistic() const { return statistics_[kGroundwater].get(); }
  const zonalstatistic* SurfaceWaterStatistic() const { return statistics_[kSurfaceWater].get(); }
  // The supply of the last step (empty before the first surface-water pass).
  const irrigation::SupplyOutcome& LastSupply() const { return supply_; }

 private:
  enum Origin : int { kGroundwater = 0, kSurfaceWater = 1 };

  void Construct(StatisticsTable& table, int capacity);
  void LookUpGrids();
  void CreateStatistics(StatisticsTable& table, int capacity);
  // A rule of the table for the cell's code, or null (code outside 1..R,
  // method below 1).
  const IrrigationRule* RuleOfCode(double code) const;
  void DemandPass(const ModelDate& date);
  void SupplyPass();
  void ShortagePass(const std::vector<double>& factor);
  void ApplicationPass();
  // What every pass reads of a row: its span, zones, codes, cell weights
  // (null without RelCellArea) and amounts.
  struct CellsOfRow {
    RowSpan span;
    const double* zone;
    const double* code;
    const double* weights;
    double* amount;
  };
  CellsOfRow RowOfCells(int row) const;
  void HandSumsToStatistics();
  int SubbasinOfCell(double zoneCode) const;

  const IrrigationTable* rules_ = nullptr;  // of the configuration, not owned
  int ruleCount_ = 0;                       // R
  double ruleLimit_ = 1.0;                  // R + 1: codes below it select a rule
  int subbasins_ = 0;                       // n

  std::array<std::string, 2> statisticNames_;
  std::array<int, 2> statisticCodes_{};
  // The statistics' zone records; the groundwater one is also the step's
  // accumulator of the demand pass.
  std::array<std::vector<ZoneEntry>, 2> statisticZones_;
  std::array<std::unique_ptr<zonalstatistic>, 2> statistics_;
  // The surface-water demand per subbasin that routing reads: filled by the
  // module itself, whatever the statistic's write code.
  WithdrawalTable withdrawals_{0};
  irrigation::SupplyOutcome supply_;

  // Grids of other modules, not owned.
  Matrix* precipitation_ = nullptr;        // [mm per step], the amount added
  const Matrix* codes_ = nullptr;          // irrigation_codes
  Matrix* amounts_ = nullptr;              // irrigation_amounts [mm per step]
  int amountsIndex_ = 0;                   // its registry record
  const Matrix* maxPumping_ = nullptr;     // Max_Pumping [mm]
  const Matrix* rootZoneTheta_ = nullptr;  // SB_1_grid [m3/m3]
  const Matrix* thetaLow_ = nullptr;       // SBLOW_grid [m3/m3]
  const Matrix* thetaHigh_ = nullptr;      // SBHIGH_grid [m3/m3]
  const Matrix* etrToEtp_ = nullptr;       // ETR2ETP [-]
  const Matrix* rootDepth_ = nullptr;      // root_depth1 [m]

  // Hand-overs, not owned.
  RunoffArrays* runoff_ = nullptr;
  RiverExchangeRecords* riverExchange_ = nullptr;
  IrrigationAvailability* maxIrrigation_ = nullptr;
  IrrigationAvailability* maxIrrigationFromReservoirs_ = nullptr;
  const RoutingTargets* routingTargets_ = nullptr;
  const AreaFractions* areas_ = nullptr;
  std::vector<const Matrix*> tracerInput_;  // 1..T: concflux_tracer_<t>_input
  std::vector<const Matrix*> soilStores_;   // 1..T: concstor_tracer_<t>_unsatzon_model
  bool released_ = false;
};

}  // namespace tavrin
