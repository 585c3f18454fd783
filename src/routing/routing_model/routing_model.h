#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/model_date.h"
#include "framework/module_exchange.h"
#include "framework/rout_statistic.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_base.h"
#include "framework/tracer_info.h"
#include "routing/channel/routing_arrays.h"
#include "routing/channel/routing_channel.h"
#include "routing/routing_model/observed_discharge.h"
#include "routing/routing_model/routing_descriptions.h"
#include "routing/routing_model/routing_settings.h"

// Channel routing of the subbasin runoff, section [routing_model]. One
// channel per routing description carries its routed subbasin ("TG") and
// the reaches that end at its outlet; every step the model takes the
// soil's runoff per subbasin, adds the inflows, routes the channels in
// description order (a channel's outflow replaces the runoff of its routed
// subbasin, so a later channel takes it as a tributary), turns irrigation's
// demand into withdrawals and the river water available for irrigation,
// compares the routed discharge with the observed one, and writes the
// routed discharge per subbasin. The end of a run appends the efficiency
// lines to the routed discharge and writes the channels' state into the
// storage-content file, from which a warm start continues.
//
// It is given the start date of the run where the other modules receive
// the end date. Inactive with switch 0: every operation returns at once and
// the getters return null. With switch 2 an observation replaces the input
// of the reach of its subbasin.

namespace tavrin {

namespace error_code {
inline constexpr int kInflowConnectedTwice = 300;      // a second internal abstraction feeds an internal inflow
inline constexpr int kAbstractionInOwnSubbasin = 301;  // an abstraction feeds an inflow of its own routed subbasin
inline constexpr int kInflowWithoutAbstraction = 302;  // no internal abstraction feeds an internal inflow
inline constexpr int kAbstractionWithoutInflow = 303;  // an internal abstraction feeds no internal inflow
}  // namespace error_code

class abflussmodellklasse : public teilmodellklasse {
 public:
  // Reads the section, the descriptions, builds the channels, their tables
  // and the statistics. tracerCount and tracers: the substances that the
  // runoff carries; readStateMode: the soil's read control parameter for
  // storage grids (not 0: no initialisation passes). A failure logs its
  // FATAL entry and throws its code (17, 34, 35, 37, 38, 40, 41, 42, 44, the
  // channels' codes with their lakes' 33, 213, 224, 225, the statistics
  // writers' codes, 103 anything else).
  abflussmodellklasse(DiagnosticLog* log, StatisticsTable& table, int capacity, const SubModelSettings& settings,
                      int tracerCount, std::span<const TracerInfo> tracers, int readStateMode);
  ~abflussmodellklasse() override;

  // The tracer statistics; called by the constructor, never by the application.
  void LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                       int capacity) override;
  void ReadLakeParameters(const std::string& section);
  // With the lake switch on, records the registry indices of the grids the
  // lakes use (33 for a required one missing) and counts the lake cells of
  // every instance (routing_lake_grids.cpp); nothing otherwise, and nothing
  // more without a "lake_codes" grid.
  virtual void ReadLakeGrids();

  // --- hand-overs (routing_hand_overs.cpp) ----------------------------------
  // The runoff per subbasin of every step; null ends the run (43).
  virtual void SetQg(RunoffArrays* runoff);
  virtual void SetRiverExchangeRecords(RiverExchangeRecords* records);
  virtual void SetWithdrawalTable(WithdrawalTable* table);
  virtual RoutingTargets* GetRoutingTargets();
  virtual AreaFractions* GetAbfrel();
  virtual IrrigationAvailability* GetMaxIrrigation();
  virtual IrrigationAvailability* GetMaxIrrigationFromReservoirs();

  // Hands the shared arrays to the channels, connects every internal
  // inflow with its internal abstraction (300-303), fills their cascades and,
  // unless the states are read, routes the runoff of the set-up through
  // all channels until they are filled (routing_connections.cpp).
  virtual void CheckConnections();

  // --- warm start (routing_storage_content.cpp) ------------------------------
  // Takes the name of the storage-content file (empty: none) and, for the
  // read modes 1, 3 and the negative ones, reads the channel records of
  // its section from the initial-state directory: a file that cannot be
  // opened ends with 64, a missing section or a record that does not fit
  // with 71.
  virtual void ReadStorageContent(const std::string& fileName, int readMode);
  // Creates the storage-content file in the default output directory (the
  // name handed over, else "storage.ftz") with the section and every
  // channel's record; a file that cannot be written ends with 11.
  virtual void WriteStorageContent();
  // The path WriteStorageContent writes.
  std::string StorageContentPath() const;

  // One step (routing_time_step.cpp).
  void RunTimeStep(const ModelDate& date) override;

  virtual void FlushStatistics();
  void ReleaseTracerArrays() override;
  void ReleaseMemory() override;

  // --- what a test or the application reads ---------------------------------
  const routing::RoutingSettings& Settings() const { return settings_; }
  const routing::TokenCounts& Counts() const { return counts_; }
  int ChannelCount() const { return static_cast<int>(channels_.size()) - 1; }
  const routingclass& Channel(int k) const { return *channels_[static_cast<std::size_t>(k)]; }
  routingclass& Channel(int k) { return *channels_[static_cast<std::size_t>(k)]; }
  const routing::RoutingFlows* Flows() const { return flows_.get(); }
  const routing::SubbasinAreas& Areas() const { return areas_; }
  int RoutedDischargeUnit() const { return routedUnit_; }
  int LakeSwitch() const { return lakeSwitch_; }
  int ReadStateMode() const { return readStateMode_; }
  // Lake cells counted by ReadLakeGrids, one count per instance (empty
  // before it and without the lake switch).
  const std::vector<int>& LakeCellsPerInstance() const { return lakeCellsPerInstance_; }
  // Passes routed by CheckConnections to fill the channels (0 before it and
  // when the states are read).
  int InitialisationPasses() const { return initialisationPasses_; }
  // The routed discharge of subbasin j in the step, in the unit of the
  // statistic: m3/s with unit 1 (of the routed catchment for a routed
  // subbasin), else mm per step.
  double RoutedValue(int j) const;
  // The comparison with the observed discharge.
  const routing::ObservedDischargeComparison& Observed() const { return observed_; }

 private:
  // Construction, in its order (routing_model.cpp).
  void SetUpAreas();
  void ReadDescriptions(const routing::DescriptionCount& first);
  void BuildChannel(const routing::RoutingDescription& d);
  void PrepareChannels();
  void CreateRoutedStatistic(StatisticsTable& table, int capacity);
  void CreateTracerStatistic(int t, StatisticsTable& table, int capacity);
  void ConnectInternalFlows();
  int PositionCount() const { return subbasins_ + counts_.inflows; }

  // Steps of RunTimeStep (routing_time_step.cpp).
  void TakeNetDemands();
  void TakeRunoff();
  void RouteChannels(const ModelDate& date);
  void AddUpstreamWithdrawals();
  void CompareWithObserved(const ModelDate& date);
  void WriteRoutedDischarge(const ModelDate& date);
  void WriteTracerValues(const ModelDate& date);
  // The lake grids before the channels route, the lake cells after.
  void ExchangeLakeGrids();

  // Parameters.
  routing::RoutingSettings settings_;
  routing::TokenCounts counts_;  // the six tokens over all descriptions
  int subbasins_ = 0;            // n
  int routedUnit_ = 0;           // 1 m3/s, else mm per step
  int lakeSwitch_ = 0;
  int readStateMode_ = 0;
  ModelDate startDate_;

  // Owned, shared with the channels and irrigation.
  routing::SubbasinAreas areas_{0, 0};
  RoutingTargets targets_;
  IrrigationAvailability maxIrrigation_{0, 0};
  IrrigationAvailability maxIrrigationFromReservoirs_{0, 0};
  std::unique_ptr<routing::RoutingFlows> flows_;
  std::vector<std::unique_ptr<routingclass>> channels_;  // 1..N_TG, element 0 null

  // Inputs of other modules, not owned.
  RunoffArrays* runoffInput_ = nullptr;
  RiverExchangeRecords* records_ = nullptr;
  WithdrawalTable* withdrawals_ = nullptr;

  // Outputs.
  std::vector<ZoneEntry> routedZones_;
  std::unique_ptr<routstatistic> routedStatistic_;
  int observedEntry_ = kNoStatisticsEntry;
  StatisticsTable* statistics_ = nullptr;  // where the observed-value series lives
  routing::ObservedDischargeComparison observed_;
  std::vector<double> routedValues_;  // [j] of the step, the statistic's unit
  std::string storageFileName_;       // as handed over, empty = none
  struct TracerRecord {
    std::vector<ZoneEntry> zones;
    std::unique_ptr<zonalstatistic> statistic;
    std::string fileName;
  };
  std::vector<TracerRecord> tracerRecords_;  // 1..T

  int initialisationPasses_ = 0;

  // Registry indices of the lake grids (0: not recorded or not registered).
  struct LakeGridIndices {
    int codes = 0;
    int ponding = 0;
    int transpiration = 0;
    int qDown = 0;
    int baseflow = 0;
    int waterInput = 0;
    std::vector<int> tracers;  // [t], t = 1..T
  } lakeGrids_;
  std::vector<int> lakeCellsPerInstance_;
};

}  // namespace tavrin
