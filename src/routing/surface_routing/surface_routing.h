#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/flow_time_zones.h"
#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/module_exchange.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"
#include "framework/subbasin_runoff.h"
#include "framework/zonal_statistic.h"
#include "routing/surface_routing/cell_fluxes.h"
#include "routing/surface_routing/cell_neighbourhood.h"
#include "routing/surface_routing/strickler_coefficient.h"
#include "routing/surface_routing/sub_time_step_rows.h"
#include "routing/surface_routing/surface_routing_settings.h"

// Two-dimensional surface routing, section [SurfaceRoutingModel]. In each
// sub-step of the soil the direct runoff it leaves on the surface moves
// from cell to cell over the eight neighbours, in adaptive sub time steps
// of two parallel loops (directions and fluxes; balance); the water that
// reaches a river cell becomes its subbasin's direct runoff. Direct runoff
// and interflow then pass the module's flow-time zones and linear storages,
// and the total runoff Qg (with the soil's baseflow and the glacier runoff)
// goes to routing in place of the soil's. Tracers follow the water.
//
// Surface water is held twice: in mm in "SurfStorSiltingUp" and as a depth
// in m in "SurfaceRoutingTotalInput".

namespace tavrin {

class surfaceroutingclass : public teilmodellklasse {
 public:
  surfaceroutingclass(DiagnosticLog* log, StatisticsTable& table, int capacity, const SubModelSettings& settings,
                      int subSteps);
  ~surfaceroutingclass() override = default;

  void LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                       int capacity) override;
  void ReleaseTracerArrays() override;

  // Hand-overs of the unsaturated zone: references, nothing is copied.
  virtual void SetQBb(RunoffArrays* baseflow);
  virtual void SetKelsqd(RetentionConstants* constants);
  virtual void SetKelsqi(RetentionConstants* constants);
  // Ends the run (122) when the soil's zone table, by which QBb, the glacier
  // runoff and routing number their subbasins, differs from this module's
  // in its count or codes.
  void CheckRunoffZones(const ZoneTable& soilZones);
  // The total runoff per subbasin for routing and the snow model's glacier
  // runoff; null when inactive.
  virtual RunoffArrays* GetQg();

  virtual void BeginTimeStep(const ModelDate& date);
  void RunTimeStep(const ModelDate& date) override;
  virtual void EndTimeStep(const ModelDate& date);
  virtual void FlushStatistics();
  // Writes the end-of-run state when ready (appended to the storage-content
  // file when append is 1), then releases the module.
  virtual void ReleaseAtModelEnd(int append);

  virtual void WriteStorageContent(bool append);
  virtual void ReadStorageContent();

  // The water of the last call, summed over the computed cells [mm of one
  // cell]: carried + input = stored + delivered to round-off.
  struct CallBalance {
    double carried = 0.0;    // left on the surface by the step's previous call and kept
    double input = 0.0;      // directflow the soil left at the start of the call
    double stored = 0.0;     // on the surface at the end of the call
    double delivered = 0.0;  // reached river cells (directflow at the end)
    int subTimeSteps = 0;
    double subTimeStep = 0.0;  // f [s]
  };
  const CallBalance& LastCallBalance() const { return lastCall_; }
  const SurfaceRoutingSection& Section() const { return section_; }
  const FlowTimeZones& Zones() const { return flowZones_; }
  double CallSpan() const;  // T [s]

 private:
  struct OwnStack {
    Matrix3D stack;
    Matrix grid;
    int record = 0;
  };
  // A grid the module found (not owned) or created (owned, released at the end).
  struct UsedGrid {
    Matrix own;
    Matrix* grid = nullptr;
    int record = 0;  // registry record when created, 0 when found
  };
  struct TracerGrids {
    Matrix* directRunoff = nullptr;  // _CONC_QD_t_
    Matrix* interflow = nullptr;     // _CONC_QI_t_
    Matrix* siltingUp = nullptr;     // concstor_tracer_t_SiltingUpModel, or the substitute
    Matrix substitute;
    int outputIndex = -1;   // registry record of the substitute, -1 without one
    Matrix startOfSubStep;  // the concentrations c_t at the start of the sub time step
  };

  // Construction (surface_routing.cpp, surface_routing_settings.cpp).
  void ReadSection();
  void FitSubTimeStepBounds();
  void TakeInputGrids();
  void CreateGrids();
  void UseOrCreate(UsedGrid& used, const char* internalName, double value);
  // The first free registry record; no free grid (code 12) when the
  // `needed` records from it on pass the last usable one.
  int FirstFreeRecord(int needed) const;
  void CreateStatistics(StatisticsTable& table, int capacity);

  // Time step (surface_routing_time_step.cpp).
  void StartCall();
  void DirectionsAndFluxes(int subTimeStep, double refresh, double f);
  void LimitOverdraw(double f);
  void Balance(double f);
  void EndCall();
  SubStepGrids SubStepGridsOfModule();
  void BalanceTracersOfCell(int row, int column, const CellWater& water, double toMm);
  void UpdateRoughness();
  bool IsComputedCell(int row, int column) const { return computedCells_.Computed(row, column); }
  void SetRunoffStatistic(int which, int subbasin, double value);

  // Zones and warm start (surface_routing_zones.cpp).
  void FlowTravelTimeZones();
  void MapCellZones();

  // Tracers (surface_routing_tracers.cpp).
  void LinkOwnTracerGrids();
  void StartCallTracers(int row, int column, double directflow, double carried);
  void EndCallTracers(int row, int column, int subbasin, int zone, double weight, bool river);
  void TracerTotalRunoff(const ModelDate& date);
  bool CarriesAmount(int t) const { return tracers_[static_cast<std::size_t>(t)].evaporating != 1; }

  std::size_t CellIndex(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(ncols_ + 1) + static_cast<std::size_t>(column);
  }

  SurfaceRoutingSection section_;
  int layerCount_ = 1;
  int subbasins_ = 0;

  // Grids of other modules, not owned.
  const Matrix* elevation_ = nullptr;
  std::vector<const Matrix*> landuse_;  // layers 1..L
  Matrix* surfaceStorage_ = nullptr;    // SurfStorSiltingUp [mm]
  Matrix* directflow_ = nullptr;        // [mm]
  const Matrix* interflow_ = nullptr;   // [mm]
  const Matrix* riverDepth_ = nullptr;  // [m]
  const Matrix* riverWidth_ = nullptr;  // [m]
  const Matrix* flowTimes_ = nullptr;   // zone numbers, null without the grid
  bool carryWithinStep_ = false;        // the soil reads DirectRunoffSiltingUp, not SurfStorSiltingUp

  // Own grids and those found or created.
  OwnStack velocity_, fluxes_, weights_;
  Matrix depth_;  // SurfaceRoutingTotalInput [m]
  int depthRecord_ = 0;
  UsedGrid planCurvature_, qIn_, qOut_, criticalShear_;
  Matrix scale_;  // share of its discharges a cell can send in the sub time step [-]
  Matrix storageSeen_;  // storage of each cell at its last first loop of the call [mm]
  SurfaceRoutingGrids neighbourhoodGrids_;
  ComputedCells computedCells_;  // set with the input grids; rowSpans_ is never resized after construction

  // Per cell, by CellIndex.
  std::vector<int> cellZone_;                // flow-time zone record (0 = never released)
  std::vector<SurfaceRoughness> roughness_;  // of the cell's land use on the step's day
  long long roughnessDay_ = -1;

  // Runoff of the subbasins.
  FlowTimeZones flowZones_;
  std::unique_ptr<soil::SoilRunoffTables> runoff_;  // QD, QI, QBb (copied from the soil), Qg
  RunoffArrays* baseflow_ = nullptr;                // of the unsaturated zone, not owned
  RetentionConstants* kelsqd_ = nullptr;            // [min], of the unsaturated zone, not owned
  RetentionConstants* kelsqi_ = nullptr;

  enum StatisticSlot : int { kQDSR = 0, kQISR = 1, kQBSR = 2, kQGSR = 3, kStorage = 4 };
  std::array<std::vector<ZoneEntry>, 5> statisticZones_;
  std::array<std::unique_ptr<zonalstatistic>, 5> statistics_;

  std::vector<TracerGrids> tracerGrids_;  // 1..T
  bool siltingUpGrids_ = true;            // every tracer found silting-up's storage grid
  std::vector<double> callDecay_;         // 1..T: share left after one call [-]

  int callInStep_ = 0;
  CallBalance lastCall_;
  bool released_ = false;
};

}  // namespace tavrin
