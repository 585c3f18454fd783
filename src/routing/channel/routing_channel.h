#pragma once

#include <span>
#include <string>
#include <vector>

#include "framework/allocation.h"
#include "framework/control_file.h"
#include "framework/discharge_depth.h"
#include "framework/model_object.h"
#include "framework/module_exchange.h"
#include "framework/time_series_reader.h"
#include "framework/tracer_info.h"
#include "routing/channel/channel_state.h"
#include "routing/channel/reach_blocks.h"
#include "routing/channel/routing_arrays.h"
#include "routing/channel/waterlevel_discharge_table.h"
#include "routing/reservoirs/abstraction.h"
#include "routing/reservoirs/description_stream.h"
#include "routing/reservoirs/reservoir.h"

// One routing channel: the runoff of one subbasin (the routed subbasin,
// "TG") and of every reach that ends at its outlet, carried to that outlet
// in one step at a time. Its entries k = 1..n are the tributary reaches
// ("OL"), the grouped tributaries ("SUMTRIB", a subbasin with members
// joined by '&') and the inflows ("ZL"), in this order; each has its own
// waterlevel-discharge table, translation cascades and storages. Element 0
// of the per-entry arrays is the routed subbasin itself.
//
// The routing model builds one channel per routing description, feeds it
// the tables and inflows while it parses, runs the set-up passes once all
// channels exist, and then, every step, reads the inflows, routes and
// refreshes the river exchange records. The channel is no sub-model: it has
// no switch, no date of its own and no statistics.

namespace tavrin {

namespace error_code {
// A failure in building the routing model or a channel that carries no code;
// a waterlevel-discharge table that cannot be built ends with kControlFile.
inline constexpr int kChannelConstruction = 103;
}  // namespace error_code

namespace routing {

// What the routing model hands to a channel when it builds it.
struct RoutingChannelSettings {
  std::string controlFileName;
  int subbasins = 0;          // n of the zone table
  double dt = 60.0;           // routing step [min]
  double tgArea = 0.0;        // catchment area of the routed subbasin as given [km2]
  double tgAreaFactor = 1.0;  // the outlet's depths refer to tgArea / tgAreaFactor
  double xllcorner = 0.0, yllcorner = 0.0, cellsize = 0.0, nodata = -9999.0;
  int tributaries = 0;   // nOL
  int groups = 0;        // nSUMTRIB
  int members = 0;       // nAmp, the '&' of the description
  int inflows = 0;       // nZL
  int abstractions = 0;  // nAL
  int reservoirs = 0;    // nSP
  int tgCode = 0;
  int tracers = 0;                         // T, 0..9
  std::span<const TracerInfo> tracerInfo;  // [t], t = 1..T
  int lakeSwitch = 0;
  int readStateMode = 0;
  // The grids a lake links to and where they lie (lake switch on).
  GridRegistry* registry = nullptr;
  int rows = 0, columns = 0;
  std::vector<RowSpan> rowSpans;  // [i] columns of row i in the zone grid
  std::string inputDirectory;
  std::string outputDirectory;
  const PartitionTables* partitionTables = nullptr;
  int spinUp = 0;
  const HruList* hrus = nullptr;
};

// How an inflow gets its water.
enum class InflowMode : int { kConstant = 1, kInternal = 3, kExternal = 4 };

}  // namespace routing

class routingclass : public modelobject {
 public:
  // Failures are reported through error: the code, or 103 for any other.
  routingclass(int& error, DiagnosticLog* log, const routing::RoutingChannelSettings& settings,
               routing::SubbasinAreas& areas);

  // --- parsing ------------------------------------------------------------
  // Builds the table of entry k (ending with code 17 when it cannot be
  // built) and returns its storage elements. members: the member codes of a
  // grouped entry, empty for the others.
  int BuildWQTables(int k, int code, std::span<const int> members, int nsub, int useObserved,
                    const routing::ReachParameters& reach, double minSpecificDischarge, double maxSpecificDischarge,
                    double tableSteps);
  // Sets up inflow entry k (channel_inflows.cpp).
  void OpenInflowFile(int k, int code, routing::InflowMode mode, const std::string& fileName, int startRow,
                      double constantValue, int inflowColumn, int year, int month, int day, int hour);

  // Abstraction k of the description (k counts every entry and element of
  // the description): reads "AL N" and its block from the stream
  // (channel_elements.cpp).
  void SetAblaufModus(ControlFile& file, int k, routing::DescriptionStream& stream, int nsub, int year, int month,
                      int day, int hour);
  // Reservoir k of the description: reads "SP N" and its block.
  void SetSpeicherParams(ControlFile& file, int k, routing::DescriptionStream& stream, int nsub);

  // --- set-up -------------------------------------------------------------
  // The rules of every reservoir and its first release at the start date.
  void PrepareReservoirs(ControlFile& file, int year, int month, int day, int hour);
  void ReadChannelAbstractionRules(ControlFile& file);
  int MaxStorageElements(int m) const;
  void CheckBasinArea();
  // Writes "wq_table.NNN" or "wq_tabZL.NNN" of every entry into the working
  // directory; a file that cannot be created is a warning.
  void WriteWQTables();
  void SetMaxIrrigationArrays(routing::IrrigationAvailability* fromRivers,
                              routing::IrrigationAvailability* fromReservoirs);
  void AllocateFlowArrays(routing::RoutingFlows& flows, const routing::ObservedDischarge* observed);
  void InitialiseCascades();
  void SetWithdrawalTable(const WithdrawalTable* table) { withdrawals_ = table; }
  void SetRiverExchangeRecords(RiverExchangeRecords* records, int channel);

  // --- every step ---------------------------------------------------------
  void ReadInflowStep(routing::RoutingFlows& flows, int year, int month, int day, int hour);
  void RouteTimeStep(int year, int month, int day, int hour);
  void RefreshRiverExchangeRecords();
  // Appends the buffered rows of the abstractions, then of the reservoirs.
  void FlushElementOutputs();

  // --- the record of the storage-content file (channel_state.cpp) ---------
  // Appends the channel's record to the section's text.
  virtual void WriteChannelState(std::string& text) const;
  // Reads the channel's record from the text at its position, replacing
  // the cascades, storage outflows, flood-plain shares, the records' flows
  // and the reservoirs' states; a record that does not fit the channel, or
  // a value that cannot be read, ends with code 71 (fileName for the
  // message).
  virtual void ReadChannelState(routing::StateText& text, const std::string& fileName);
  // The reservoirs whose state the record carries, in their order.
  void AddStoredReservoir(routing::StoredReservoir* reservoir) { storedReservoirs_.push_back(reservoir); }

  void ReleaseMemory() override;

  // --- helpers ------------------------------------------------------------
  int TableIndex(int k, double depth) const { return routing::TableIndex(tables_[k], depth); }
  double MaxOverSubintervals(const double* v) const;
  static double WeightedMean(double a, double b, double w1, double w2);

  // --- what a test or the routing model reads ------------------------------
  int EntryCount() const { return entries_; }
  const routing::WaterlevelDischargeTable& Table(int k) const { return tables_[k]; }
  double AreaWeight(int k) const { return areaTable_[k]; }
  double TgArea() const { return tgArea_; }
  int TgCode() const { return tgCode_; }
  int Subintervals() const { return nsub_; }
  // Index into the shared arrays of entry k (0: the routed subbasin).
  int IndexOfEntry(int k) const {
    if (k == 0) return tgIndex_;
    if (IsInflow(k)) return subbasins_ + entryCode_[k];
    return areas_->IndexOf(entryCode_[k]);
  }
  int AbstractionCount() const { return abstractions_; }
  int ReservoirCount() const { return reservoirs_; }
  // Elements 1..nAL and 1..nSP.
  const AL_class& Abstraction(int a) const { return abstractionElements_[static_cast<std::size_t>(a)]; }
  AL_class& Abstraction(int a) { return abstractionElements_[static_cast<std::size_t>(a)]; }
  const SP_class& Reservoir(int r) const { return reservoirElements_[static_cast<std::size_t>(r)]; }
  SP_class& Reservoir(int r) { return reservoirElements_[static_cast<std::size_t>(r)]; }
  // Whether entry k is an inflow fed by an internal abstraction, and its code.
  bool IsInternalInflow(int k) const {
    return IsInflow(k) && inflowMode_[static_cast<std::size_t>(InflowNumber(k))] == routing::InflowMode::kInternal;
  }
  int EntryCode(int k) const { return entryCode_[static_cast<std::size_t>(k)]; }
  double EntryArea(int k) const { return tables_[static_cast<std::size_t>(k)].reach.area; }
  int InflowEntryCount() const { return inflows_; }
  int FirstInflowEntry() const { return tributaries_ + groups_ + 1; }
  double TgAreaFactor() const { return tgAreaFactor_; }
  int TgIndex() const { return tgIndex_; }
  // Water the river owed to irrigation and the soil but could not give yet,
  // taken from its next steps [mm per step over the subbasin of the index].
  double UnmetWithdrawal(int index) const { return unmet_[static_cast<std::size_t>(index)]; }
  // The outlet flow of the last step, s = 1..nsub [mm per step over tgArea / tgAreaFactor].
  double OutletFlow(int s) const { return outletFlow_[0][static_cast<std::size_t>(s)]; }

 private:
  bool IsGrouped(int k) const { return k > tributaries_ && k <= tributaries_ + groups_; }
  bool IsInflow(int k) const { return k > tributaries_ + groups_; }
  int InflowNumber(int k) const { return k - tributaries_ - groups_; }
  // Calls visit(index) for every member of a grouped entry k, then for k.
  template <class Visit>
  void ForEachSubbasinOf(int k, Visit&& visit) const {
    for (const int member : memberCodes_[k]) visit(areas_->IndexOf(member));
    visit(areas_->IndexOf(entryCode_[k]));
  }
  void MakeElements();
  // Links a lake to its registered grids (33 for a required one missing).
  void LinkLakeGrids(SP_class& reservoir);
  void FailTable(int k, int code, const routing::TableBuildResult& result);
  // The observed input of index i as a depth [mm per step] when the
  // observation replaces the simulated one (switch 2, a column, a value).
  bool ObservedDepth(int i, double& depth) const;
  // Pieces of the record (channel_state.cpp).
  [[noreturn]] void FailNotSetUp() const;
  void WriteBlock(std::string& text, int k, int i) const;
  void WriteSubchannelLines(std::string& text, int k, int label) const;
  void WriteCascade(std::string& text, int i, int length, int t) const;
  void ReadBlock(routing::StateText& text, const std::string& fileName, int k, int i, int& position);
  void ReadCaption(routing::StateText& text, const std::string& fileName, int t, int i, int& position);
  void ReadCascade(routing::StateText& text, const std::string& fileName, int i, int length, int t, int position);
  void ReadSubchannelLines(routing::StateText& text, const std::string& fileName, int k, int& position);
  std::string TableFileName(int k) const;
  std::string TableTitle(int k) const;
  // The cascade pointers of index i, for the step.
  void PointAtCascades(int i);
  // Asks for what the next entries need while entry k is routed: the block
  // of the entry after next (its head tells the next one's cascade length)
  // and the water cascade of the next. A step reads each reach's memory
  // once, in entry order, from far beyond the cache.
  void PrefetchAhead(int k) const;

  // Steps of RouteTimeStep (channel_time_step.cpp).
  void WithdrawFromReaches();
  void TakeOwnRunoff();
  void RouteEntry(int k, bool dated);
  void SubtractInfiltration(int k);
  void MixGroupedEntry(int k, int i, double& weightSum);
  void TakeReachInput(int i);
  void AddToOutlet(int k, int i, double weightSum);
  void StoreOutletResult();
  void WithdrawAtOutlet();
  // Steps of the abstractions and reservoirs (channel_elements.cpp).
  void ConvertInternalInflow(int k, int i);
  void RunAbstractions(bool dated, int year, int month, int day, int hour);
  void RunReservoirs(bool dated, int year, int month, int day, int hour);
  // Hands the abstraction's rate and the outlet's concentrations to the
  // inflow its code names.
  void FeedInflow(int code, double rate);
  // A volume [m3] of reservoir water for irrigation from its depth [mm over
  // the subbasin], and back.
  double ReservoirIrrigationVolume() const;
  double ReservoirWaterDepth(double volume) const;
  double ToDischarge(double depth) const { return DepthToDischarge(depth, tgArea_ / tgAreaFactor_, dt_); }
  double ToDepth(double discharge) const { return DischargeToDepth(discharge, tgArea_ / tgAreaFactor_, dt_); }
  void AllocateOutletFlow(int nsub, const char* caller);
  // Takes the amount [mm per step] plus what is still owed from the
  // sub-interval flows of index i, none below 0, and keeps what it could
  // not take as owed.
  void TakeFromRiver(int i, double amount);
  // The river exchange record of subbasin index i from the flows.
  void FillRecord(int k, int i);

  // Settings.
  int subbasins_ = 0;
  double dt_ = 60.0;
  double tgArea_ = 0.0;
  double tgAreaFactor_ = 1.0;
  int tributaries_ = 0, groups_ = 0, members_ = 0, inflows_ = 0, abstractions_ = 0, reservoirs_ = 0;
  int entries_ = 0;  // n = nOL + nSUMTRIB + nZL
  int tgCode_ = 0;
  int tgIndex_ = 0;
  int tracers_ = 0;
  std::vector<double> halfLives_;  // [t] [d], t = 1..T
  int lakeSwitch_ = 0;
  int readStateMode_ = 0;
  int nsub_ = 0;
  int useObserved_ = 0;

  // Per entry 0..n.
  std::vector<int> entryCode_;
  std::vector<std::vector<int>> memberCodes_;  // grouped entries: the member codes
  CallocPtr<double> areaTable_;                // area weight at the outlet; n + nAmp + 1
  std::vector<routing::WaterlevelDischargeTable> tables_;
  routing::ReachBlocks reaches_;  // what the step reads and writes of each entry, made with the cascades

  // Per inflow 0..nZL.
  std::vector<int> inflowCode_;
  std::vector<routing::InflowMode> inflowMode_;
  std::vector<int> inflowColumn_;
  std::vector<TimeSeriesReader> inflowReaders_;
  std::vector<std::vector<double>> inflowValue_;  // [t][j]: water [m3/s], tracers as concentrations

  // References of the routing model.
  routing::SubbasinAreas* areas_ = nullptr;
  routing::RoutingFlows* flows_ = nullptr;
  const routing::ObservedDischarge* observed_ = nullptr;
  const WithdrawalTable* withdrawals_ = nullptr;
  routing::IrrigationAvailability* maxIrrigation_ = nullptr;
  routing::IrrigationAvailability* maxIrrigationFromReservoirs_ = nullptr;
  RiverExchangeRecords* records_ = nullptr;

  // Elements 0..nAL and 0..nSP (element 0 unused).
  std::vector<AL_class> abstractionElements_;
  std::vector<SP_class> reservoirElements_;
  std::span<const TracerInfo> tracerInfo_;
  double abstractionSum_ = 0.0;               // taken from the last reservoir in the step [mm]
  double availableDepth_ = 0.0;               // available to the abstractions in the step [mm]
  std::vector<double> elementFlow_;           // [t]: water [m3/s], tracers as concentrations
  std::vector<double> inflowConcentrations_;  // [t - 1] of the reservoir inflow

  // Work arrays of the step, made at set-up.
  std::vector<std::vector<double>> outletFlow_;    // [t][0..nsub]
  std::vector<std::vector<double>> entryFlow_;     // [t][0..nsub]
  std::vector<double*> entryFlowRows_;             // [t] -> entryFlow_[t]
  std::vector<double*> cascadeRows_;               // [t] -> cascade[t][i] of the entry being routed
  std::vector<double> unmet_;                      // [i], i = 0..n subbasins [mm per step]
  std::vector<CallocPtr<double>*> ownedCascades_;  // the cascades this channel allocated

  std::vector<routing::StoredReservoir*> storedReservoirs_;  // not owned
};

}  // namespace tavrin
