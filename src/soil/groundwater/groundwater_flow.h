#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/module_exchange.h"
#include "framework/parallel_rows.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"
#include "framework/zonal_statistic.h"
#include "soil/groundwater/groundwater_cell.h"
#include "soil/groundwater/groundwater_control_points.h"
#include "soil/groundwater/groundwater_layer.h"
#include "soil/groundwater/groundwater_settings.h"
#include "soil/groundwater/groundwater_sweep_records.h"
#include "tables/irrigation_rule.h"

// Saturated groundwater flow in one or more aquifer layers on the model
// grid, section [groundwater_flow]. Layer 1 is the saturated part of the
// soil columns: its head is taken from the soil's groundwater depth at the
// start of every sub-step, and what the lateral solution takes from it or
// gives to it returns to the soil as "baseflow" [m/s]. Each sub-step
// computes the leakage between the layers, the transmissivities between
// cells, solves the layers one after the other by successive
// over-relaxation of a time-weighted finite-difference balance, and derives
// the flows, the layer-1 release, the balance residues and the substance
// transport. Inactive with switch 0 or in HRU mode: every operation
// returns at once.

namespace tavrin {

namespace error_code {
inline constexpr int kGroundwaterControlRow = 8;      // control row beyond the grid
inline constexpr int kGroundwaterControlColumn = 9;   // control column outside the row's domain
inline constexpr int kGroundwaterMissingGrid = 33;    // an input grid is not registered
inline constexpr int kGroundwaterLakeSettings = 214;  // lake switch without pond flag, bad lake method
}  // namespace error_code

class gwflowclass : public teilmodellklasse {
 public:
  // The sweep's wavefront cuts the grid into bands of this many rows, swept
  // skewed; one thread takes each band as one tile, several cut it into
  // tiles of steps fitted to the threads.
  static constexpr int kSweepTileRows = 8;

  gwflowclass(DiagnosticLog* log, StatisticsTable& table, int capacity, const SubModelSettings& settings,
              const IrrigationTable* irrigationTable, int subSteps);
  ~gwflowclass() override = default;

  void LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                       int capacity) override;
  void ReleaseTracerArrays() override;
  void ReleaseMemory() override;

  // One sub-step; called once per sub-step of the unsaturated zone.
  void RunTimeStep(const ModelDate& date) override;

  virtual void ReadLakeParameters(const std::string& sectionName);
  virtual void PrepareTransmissivities();
  virtual void WriteControlPointFluxes();
  virtual void ComputeFlows();
  // One sweep of layer n; returns its largest head change [m]. The first
  // sweep after the transmissivities gathers the terms that stay fixed
  // through the sub-step's sweeps (start heads, storage, sources).
  virtual double SORSweep(int n);
  // Sweeps of layer n, at least one, until the largest head change of a
  // sweep is at most `bound` [m] or `maxSweeps` sweeps are made, all in one
  // parallel region; returns the last sweep's largest change and adds the
  // sweeps made to `sweeps`.
  double SweepLayer(int n, int maxSweeps, double bound, int& sweeps);
  // The oscillating cells of layer n (also sets the layer's sum and maximum).
  virtual long long CountOscillations(int n);
  virtual void BeginTimeStep(const ModelDate& date);
  virtual void EndTimeStep(const ModelDate& date);
  // Stored, not used by the computation; return the active switch.
  virtual int SetQg(RunoffArrays* runoff);
  virtual int SetRiverExchangeRecords(RiverExchangeRecords* records);
  virtual void FlushStatistics();

  // Another tile size for the sweep: bands of `rows` rows, tiles of
  // `columns` steps of a band's skewed rows (a single tile of the whole
  // grid is the plain row-by-row order); the heads, the largest change and
  // the relaxation sums do not depend on it.
  void SetSweepTiles(int rows, int columns) {
    sweepTileRows_ = std::max(1, rows);
    sweepTileColumns_ = std::max(1, columns);
  }

  const GroundwaterSettings& Settings() const { return settings_; }
  int Layers() const { return settings_.layers; }
  const GroundwaterLayer& Layer(int n) const { return layers_.at(static_cast<std::size_t>(n)); }
  bool PondPresent() const { return pondPresent_; }
  int LakeSwitch() const { return lakeSwitch_; }
  int LakeMethod() const { return lakeMethod_; }
  // The sub-step length dt = 60 (time step) / (sub-steps) [s].
  double SubStepSeconds() const;
  const GroundwaterControlPoints* ControlPoints() const { return controlPoints_.get(); }
  const Matrix& Concentration(int tracer, int n) const;
  const zonalstatistic& SubstanceStatistic(int tracer, int n) const;
  double DecayFactor(int tracer) const;

 private:
  struct SubstanceLayer {
    Matrix concentration;  // conc[t][n]
    int record = 0;
    std::string fileName;
    std::string statisticFileName;
    std::vector<ZoneEntry> zones;
    std::unique_ptr<zonalstatistic> statistic;
  };
  struct Substance {
    std::vector<SubstanceLayer> layers;  // 1..L
    Matrix mix;                          // mixed concentration of the sub-step
    int mixRecord = 0;
    double decayFactor = 1.0;  // per sub-step; 1 for a substance that does not decay
    bool radioactive = false;
  };

  // Construction (groundwater_settings.cpp, groundwater_grids.cpp).
  void ReadSection();
  // Logs the rule and the value read, then fails as an unreadable line.
  template <class Value>
  [[noreturn]] void RefuseValue(std::string_view label, std::string_view rule, Value value);
  void CheckControlPoint();
  void CheckLayerInputs() const;
  void ReadPondFlag();
  void LookUpReferenceGrids();
  void LookUpLayerInputs();
  void SetLayerOneThickness();
  int FreeRecordOrFail();
  void CreateOwnGrids();
  void InitialiseHeads();
  void InitialiseLayerGrids();
  void SetUpControlPoints();
  double SurfaceStorageRise(int row, int column) const;  // P / 1000 where |D| < 0.001 m

  // Cell classes.
  bool IsDomainCell(int row, int column) const { return (*zoneGrid_)[row][column] != nodata_; }
  bool IsInRegion(int row, int column) const {
    return regionGrid_ == nullptr || (*regionGrid_)[row][column] == static_cast<double>(instanceNumber_);
  }
  double GlacierShare(int row, int column) const;
  bool IsActiveCell(int row, int column) const {
    return IsDomainCell(row, column) && IsInRegion(row, column) && GlacierShare(row, column) < 1.0;
  }
  double CellSizeX(int row, int column) const { return cellSizeX_ != nullptr ? (*cellSizeX_)[row][column] : cellsize_; }
  double CellSizeY(int row, int column) const { return cellSizeY_ != nullptr ? (*cellSizeY_)[row][column] : cellsize_; }
  bool ZonesClosed(int row, int column, int row2, int column2) const;

  // The row passes of a sub-step.
  void LeakageRows(int n, int row);
  void StartSubstepRows(int n, int row);
  void TransmissivityRows(int n, int row);
  int SweepTileColumns() const;
  void PrepareSweep(int n);
  void PrepareSweepRows(int n, int row);
  void SweepTile(int n, const GridTile& tile, groundwater::SweepSums& sums);
  template <class Kind>
  void SweepTileAs(int n, const GridTile& tile, groundwater::SweepSums& sums);
  bool TimeWeighted() const { return settings_.alpha != 1.0; }
  void FlowRows(int n, int row);
  void ReleaseLayerOne();
  void FluxBalanceRows(double dt, int n, int row);
  void CopyConcentrations(int n);
  void SolveLayer(int n, bool logDue);
  void RecordControlPoint();
  double ThawedThickness(int row, int column, double thickness) const;

  // Substances (groundwater_substances.cpp).
  void LinkSubstance(int t, StatisticsTable& table, int capacity);
  void DecaySubstances(int n, int row, int column);
  void MixSubstances(int n, int row, int column, const groundwater::CellVolumes& volumes);
  void ResetSubstanceStatistics();

  GroundwaterSettings settings_;
  std::vector<GroundwaterLayer> layers_;  // 1..L (element 0 unused)
  bool pondPresent_ = false;
  int lakeSwitch_ = 0;
  int lakeMethod_ = 0;

  // Grids of other modules, not owned.
  const Matrix* elevation_ = nullptr;            // E [m]
  const Matrix* groundwaterDistance_ = nullptr;  // D, negative below the surface [m]
  const Matrix* recharge_ = nullptr;             // looked up, not used
  const Matrix* soilTypes_ = nullptr;
  Matrix* baseflow_ = nullptr;         // layer-1 release [m/s], written here
  const Matrix* cellSizeX_ = nullptr;  // [m], with a cell-area grid only
  const Matrix* cellSizeY_ = nullptr;
  const Matrix* glacier_ = nullptr;           // share
  const Matrix* thawDepth_ = nullptr;         // Z [m]
  bool thawDepthPositive_ = false;            // PermafrostThawDepth: a positive depth
  const Matrix* frozenSoil_ = nullptr;        // F [m]
  const Matrix* siltingUpStorage_ = nullptr;  // [mm]
  const Matrix* pondStorage_ = nullptr;       // [mm]
  const Matrix* lakeCodes_ = nullptr;
  int baseflowRecord_ = 0;

  RunoffArrays* runoff_ = nullptr;                 // stored, not used
  RiverExchangeRecords* riverExchange_ = nullptr;  // stored, not used

  std::unique_ptr<GroundwaterControlPoints> controlPoints_;
  std::vector<Substance> substances_;  // 1..T
  // The sweep's records of the layer last prepared (0: none since the last
  // transmissivities), (1 - alpha) h° of its cells when alpha < 1, and the
  // sums of each tile of a sweep.
  groundwater::SweepRecords sweepRecords_;
  Matrix weightedStartHeads_;
  std::vector<double> zeroRow_;  // (1 - alpha) h° beyond the grid, where a cell's own head stands in
  int preparedSweepLayer_ = 0;
  std::vector<groundwater::SweepSums> tileSums_;
  int sweepTileRows_ = kSweepTileRows;
  int sweepTileColumns_ = 0;  // 0: fitted to the threads
  bool released_ = false;
};

}  // namespace tavrin
