/*
 * Sets up and tears down one routing channel, which carries the flow of a subbasin and the reaches
 * ending at its outlet. The constructor sizes the arrays from the entry counts, and later calls
 * build one waterlevel-discharge table per entry. Those tables fix the cascade lengths, so they
 * must exist before the flow arrays are allocated, and the start state of the storages needs both.
 * Area fractions, runoff and cascades live in objects of the caller that the channel points to,
 * addressed by an index derived from an entry's code.
 */
#include "routing/channel/routing_channel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <utility>

#include "framework/discharge_depth.h"
#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/formatted_text.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/model_error.h"

namespace tavrin {

namespace {
// Number of the allocation message of the area table.
constexpr int kAreaTableArray = 3;
// Number of the allocation message of the table records.
constexpr int kTableRecordArray = 16;
// Areas within this of each other agree [km2].
constexpr double kAreaTolerance = 0.001;
}  // namespace

// A nonzero error leaves an object that exists but is only partly set up, so the caller has to
// check it before using the channel.
routingclass::routingclass(int& error, DiagnosticLog* log, const routing::RoutingChannelSettings& settings,
                           routing::SubbasinAreas& areas)
    : modelobject(log, settings.controlFileName, 0, false, false, settings.inputDirectory, settings.outputDirectory,
                  settings.partitionTables, settings.spinUp, settings.hrus) {
  error = 0;
  try {
    moduleName_ = "routingmodel";
    xllcorner_ = settings.xllcorner;
    yllcorner_ = settings.yllcorner;
    cellsize_ = settings.cellsize;
    nodata_ = settings.nodata;
    gridRegistry_ = settings.registry;
    nrows_ = settings.rows;
    ncols_ = settings.columns;
    rowSpans_ = settings.rowSpans;
    subbasins_ = settings.subbasins;
    dt_ = settings.dt;
    tgArea_ = settings.tgArea;
    tgAreaFactor_ = settings.tgAreaFactor;
    tributaries_ = settings.tributaries;
    groups_ = settings.groups;
    members_ = settings.members;
    inflows_ = settings.inflows;
    abstractions_ = settings.abstractions;
    reservoirs_ = settings.reservoirs;
    tgCode_ = settings.tgCode;
    tracers_ = settings.tracers;
    lakeSwitch_ = settings.lakeSwitch;
    readStateMode_ = settings.readStateMode;
    areas_ = &areas;
    tgIndex_ = areas.IndexOf(tgCode_);
    halfLives_.assign(static_cast<std::size_t>(tracers_) + 1, 0.0);
    // Bounded by the tracer count and by the information supplied; a tracer without information
    // keeps the half-life 0.
    for (int t = 1; t <= tracers_ && static_cast<std::size_t>(t) < settings.tracerInfo.size(); ++t) {
      halfLives_[t] = settings.tracerInfo[t].half_time;
    }

    entries_ = tributaries_ + groups_ + inflows_;
    const std::size_t perEntry = static_cast<std::size_t>(entries_) + 1;
    entryCode_.assign(perEntry, 0);
    memberCodes_.assign(perEntry, {});
    areaTable_ = AllocateZeroed<double>(perEntry + static_cast<std::size_t>(members_));
    if (!areaTable_)
      FailWith(log_, error_code::kMatrixAllocation, "FATAL: routing: memory allocation error ", kAreaTableArray, " ");
    // Caught on its own so that a lack of memory here is reported with the allocation code and
    // array number instead of the general construction code.
    try {
      tables_.resize(perEntry);
    } catch (const std::bad_alloc&) {
      FailWith(log_, error_code::kMatrixAllocation, "FATAL: routing: memory allocation error ", kTableRecordArray, " ");
    }
    entryCode_[0] = tgCode_;
    areaTable_[0] = areas.fraction[static_cast<std::size_t>(tgIndex_)];

    if (inflows_ > 0) {
      const std::size_t perInflow = static_cast<std::size_t>(inflows_) + 1;
      inflowReaders_.resize(perInflow);
      inflowCode_.assign(perInflow, 0);
      inflowMode_.assign(perInflow, routing::InflowMode::kConstant);
      inflowColumn_.assign(perInflow, 0);
      inflowValue_.assign(static_cast<std::size_t>(tracers_) + 1, std::vector<double>(perInflow, 0.0));
    }
    // A view, not a copy: the caller's tracer array has to outlive the channel. It is set before
    // MakeElements, which hands it on to the abstractions and reservoirs.
    tracerInfo_ = settings.tracerInfo;
    MakeElements();
    unmet_.assign(static_cast<std::size_t>(subbasins_) + 1, 0.0);
    entryFlowRows_.assign(static_cast<std::size_t>(tracers_) + 1, nullptr);
    cascadeRows_.assign(static_cast<std::size_t>(tracers_) + 1, nullptr);
    ready_ = 0;
  } catch (const ModelError& failure) {
    error = failure.code;
  } catch (const std::exception&) {
    error = error_code::kChannelConstruction;
  }
}

void routingclass::MakeElements() {
  elementFlow_.assign(static_cast<std::size_t>(tracers_) + 1, 0.0);
  inflowConcentrations_.assign(static_cast<std::size_t>(tracers_), 0.0);
  const routing::ElementSettings common{log_, tracerInfo_, tracers_, dt_, outputDirectory_};
  if (abstractions_ > 0) {
    abstractionElements_.resize(static_cast<std::size_t>(abstractions_) + 1);
    const routing::AbstractionSettings a{common, tgArea_, tgAreaFactor_};
    for (int e = 1; e <= abstractions_; ++e) abstractionElements_[static_cast<std::size_t>(e)].InitAbstraction(a);
  }
  if (reservoirs_ > 0) {
    // Sized once, before the loop stores the address of each reservoir for the state record.
    // Growing the vector later would leave those addresses dangling.
    reservoirElements_.resize(static_cast<std::size_t>(reservoirs_) + 1);
    const routing::ReservoirSettings r{common, tgCode_, lakeSwitch_};
    for (int e = 1; e <= reservoirs_; ++e) {
      SP_class& reservoir = reservoirElements_[static_cast<std::size_t>(e)];
      reservoir.InitReservoir(r);
      if (lakeSwitch_ != 0) LinkLakeGrids(reservoir);
      AddStoredReservoir(&reservoir);
    }
  }
}

void routingclass::LinkLakeGrids(SP_class& reservoir) {
  const auto grid = [&](int index) { return (*gridRegistry_)[index].grid; };
  const auto stack = [&](int index) { return (*gridRegistry_)[index].stack; };
  routing::LakeGrids g;
  g.codes = grid(GetGridIndex("lake_codes"));
  // The plain ponding grid is preferred and the top-layer one is the substitute. FindGrid gives 0
  // for a name that is not registered, so it serves to test for grids that may be absent.
  g.ponding = grid(GetGridIndex(FindGrid("ponding_storage") != 0 ? "ponding_storage" : "ponding_storage_top"));
  g.maxPonding = grid(GetGridIndex("max_ponding_storage"));
  g.zones = grid(GetGridIndex("zonegrid_soilmodel"));
  g.dem = grid(GetGridIndex("[elevation_model]"));
  g.realTranspiration = grid(GetGridIndex(Formatted("%s%d", "real_transpiration", 1)));
  // These two grids are optional: when they are not registered the lake gets no pointer to them,
  // and the check for null further down leaves them out.
  if (const int index = FindGrid("q_down"); index != 0) g.qDown = stack(index);
  if (const int index = FindGrid("baseflow"); index != 0) g.baseflow = grid(index);
  g.waterInput = grid(GetOneOfThreeGrids(Formatted("%s%d", "throughfall", 0), "snowcover_outflow", "precipitation"));
  g.tracers.assign(static_cast<std::size_t>(tracers_) + 1, nullptr);
  // Tracer 2, for example, reads concstor_tracer_2_unsatzon_model. Element 0 stays null because
  // index 0 stands for water, which has no concentration.
  for (int k = 1; k <= tracers_; ++k) {
    const int index = GetGridIndex(Formatted("concstor_tracer_%d_%s", k, "unsatzon_model"));
    Matrix3D* levels = stack(index);
    if (levels == nullptr || levels->Empty()) {
      FailWith(log_, error_code::kGridNotRegistered, "FATAL: routing: the grid concstor_tracer_", k,
               "_unsatzon_model that the lakes of subbasin ", tgCode_, " read has no levels");
    }
    g.tracers[static_cast<std::size_t>(k)] = levels;
  }
  // A grid can be registered while its data pointer is still null, so finding its index is not
  // enough. Checking here stops the set-up before a lake could read through such a pointer.
  if (g.codes == nullptr || g.ponding == nullptr || g.maxPonding == nullptr || g.zones == nullptr || g.dem == nullptr ||
      g.realTranspiration == nullptr || g.waterInput == nullptr) {
    FailWith(log_, error_code::kGridNotRegistered, "FATAL: routing: a lake grid of subbasin ", tgCode_,
             " is registered without its data");
  }
  routing::LakeGeometry geometry;
  geometry.rows = nrows_;
  geometry.columns = ncols_;
  geometry.rowSpans = rowSpans_;
  geometry.cellsize = cellsize_;
  geometry.nodata = nodata_;
  geometry.codeToIndex = areas_->codeToIndex;
  geometry.subbasinIndex = tgIndex_;
  reservoir.SetLakeGrids(std::move(g), geometry);
}

// The sub-interval count and the observation switch belong to the whole channel, and each call
// overwrites them. The work arrays are sized at entry 1 only, so all entries need the same nsub; a
// larger one later would run past their ends.
int routingclass::BuildWQTables(int k, int code, std::span<const int> members, int nsub, int useObserved,
                                const routing::ReachParameters& reach, double minSpecificDischarge,
                                double maxSpecificDischarge, double tableSteps) {
  entryCode_[k] = code;
  memberCodes_[k].clear();
  // Members passed for an entry that is not grouped are dropped, so that visiting its subbasins
  // yields its own index alone.
  if (IsGrouped(k)) memberCodes_[k].assign(members.begin(), members.end());
  nsub_ = nsub;
  useObserved_ = useObserved;
  if (k == 1) {
    const std::size_t perSubinterval = static_cast<std::size_t>(std::max(nsub, 0)) + 1;
    outletFlow_.assign(static_cast<std::size_t>(tracers_) + 1, std::vector<double>(perSubinterval, 0.0));
    entryFlow_.assign(static_cast<std::size_t>(tracers_) + 1, std::vector<double>(perSubinterval, 0.0));
    // The row pointers aim into the vectors just assigned and must be renewed whenever entryFlow_
    // is sized again.
    for (int t = 0; t <= tracers_; ++t) entryFlowRows_[t] = entryFlow_[t].data();
  }
  const routing::TableSettings settings{minSpecificDischarge, maxSpecificDischarge, tableSteps, nsub, dt_};
  routing::WaterlevelDischargeTable& table = tables_[k];
  const routing::TableBuildResult result = routing::BuildWaterlevelDischargeTable(reach, settings, table);
  if (result.status != routing::TableBuild::kBuilt) FailTable(k, code, result);
  return table.storageElements;
}

void routingclass::FailTable(int k, int code, const routing::TableBuildResult& result) {
  // The cases that report a failure have no break and rely on FailWith not returning.
  switch (result.status) {
    case routing::TableBuild::kAllocation:
      FailWith(log_, error_code::kMatrixAllocation, "FATAL: memory allocation error ", result.failedArray, " ");
    case routing::TableBuild::kParameters:
      FailWith(log_, error_code::kControlFile,
               "FATAL: error in control file, min. and max. specific discharge must be above 0 and the intervals of "
               "the waterlevel-discharge tables at least 1 (given ",
               tables_[k].settings.minSpecificDischarge, ", ", tables_[k].settings.maxSpecificDischarge, ", ",
               tables_[k].settings.tableSteps, "); routing description of subbasin ", tgCode_, ", entry ", k, " (code ",
               code, ")");
    case routing::TableBuild::kVelocity:
      FailWith(log_, error_code::kControlFile, "FATAL: error in control file, the waterlevel-discharge table of ",
               "entry ", k, " (code ", code, ") in the routing description of subbasin ", tgCode_,
               " has no finite velocity above 0 or no finite travel time in row ", result.failedRow,
               "; check its channel parameters");
    // Travel times that are too long get the message after the switch. A built table is listed to
    // complete the cases; BuildWQTables does not call this method for one.
    case routing::TableBuild::kTooLong:
    case routing::TableBuild::kBuilt:
      break;
  }
  FailWith(log_, error_code::kControlFile, "FATAL: error in control file, the travel times of entry ", k, " (code ",
           code, ") in the routing description of subbasin ", tgCode_,
           " are too long for its time step; check its channel parameters");
}

// The argument is a running maximum, so the result for one channel can be passed to the next: with
// m = 12 and entries of 8 and 20 elements the result is 20.
int routingclass::MaxStorageElements(int m) const {
  for (int k = 1; k <= entries_; ++k) m = std::max(m, tables_[k].storageElements);
  return m;
}

// Turns area fractions into weights at the outlet. With 0.1 for the routed subbasin, 0.2 for a
// tributary, 0.05 + 0.15 for a group and an area factor of 1, the sum is 0.5 and the weights are
// 0.2, 0.4 and 0.4. Inflows bring no area and are left out.
void routingclass::CheckBasinArea() {
  std::vector<double>& fraction = areas_->fraction;
  double sum = 0.0;
  for (int k = 0; k <= tributaries_; ++k) {
    const int index = k == 0 ? tgIndex_ : areas_->IndexOf(entryCode_[k]);
    // A tributary entry that names the routed subbasin itself gets weight 0, because element 0
    // already counts that area.
    areaTable_[k] = (k >= 1 && index == tgIndex_) ? 0.0 : fraction[static_cast<std::size_t>(index)];
    sum += areaTable_[k];
  }
  for (int k = tributaries_ + 1; k <= tributaries_ + groups_; ++k) {
    double group = 0.0;
    ForEachSubbasinOf(k, [&](int index) { group += fraction[static_cast<std::size_t>(index)]; });
    areaTable_[k] = group;
    sum += group;
  }
  for (int k = 0; k <= tributaries_ + groups_; ++k) areaTable_[k] = areaTable_[k] / sum * tgAreaFactor_;
  // From here on this fraction stands for the whole basin above the outlet, and a channel further
  // down that has the subbasin as a tributary reads it as such. Channels must therefore run this
  // from upstream to downstream, and once each, since a second run would count the upstream areas
  // again.
  fraction[static_cast<std::size_t>(tgIndex_)] = sum;
  areas_->factor[static_cast<std::size_t>(tgIndex_)] = tgAreaFactor_;
  // Element 0 holds the model area. With 100 km2 and a sum of 0.5 the basin has 50 km2, and a
  // given area of 49.5 km2 is replaced. Without a model area the given value stays.
  if (fraction[0] > 0.0) {
    const double area = fraction[0] * sum;
    if (tgArea_ < area - kAreaTolerance || tgArea_ > area + kAreaTolerance) {
      *log_ << "INFO: Basin " << tgCode_ << ": area in contr.file: " << tgArea_ << " <-> zone-grid " << area
            << " (adjusted to the latter)" << kEndEntry;
      // The abstractions received the given area at construction and have to follow the change.
      for (int a = 1; a <= abstractions_; ++a) abstractionElements_[static_cast<std::size_t>(a)].AdjustArea(area);
      tgArea_ = area;
    }
  }
}

// Inflow files carry the code, the others the zone index, padded to three digits: inflow 7 gives
// wq_tabZL.007. The different prefixes keep an inflow and a subbasin with the same number apart.
std::string routingclass::TableFileName(int k) const {
  if (IsInflow(k)) return Formatted("wq_tabZL.%.3d", entryCode_[k]);
  return Formatted("wq_table.%.3d", areas_->IndexOf(entryCode_[k]));
}

std::string routingclass::TableTitle(int k) const {
  if (IsInflow(k)) {
    return Formatted("waterlevel-discharge-table for the channel of inflow %d to the outlet of subbasin %d\n",
                     entryCode_[k], tgCode_);
  }
  if (!IsGrouped(k) || memberCodes_[k].empty()) {
    return Formatted("waterlevel-discharge-table for the channel of subbasin %d to the outlet of subbasin %d\n",
                     entryCode_[k], tgCode_);
  }
  const std::vector<int>& members = memberCodes_[k];
  std::string title = Formatted("waterlevel-discharge-table for the channel of subbasins %d", entryCode_[k]);
  // Entry 5 with members 7 and 9 reads "subbasins 5, 7 and 9". The last member is added after the
  // loop, which needs a list that is not empty; the branch above ensures that.
  for (std::size_t m = 0; m + 1 < members.size(); ++m) title += Formatted(", %d", members[m]);
  title += Formatted(" and %d to the outlet of subbasin %d\n", members.back(), tgCode_);
  return title;
}

void routingclass::WriteWQTables() {
  for (int k = 1; k <= entries_; ++k) {
    const std::string name = TableFileName(k);
    const std::string text = routing::WaterlevelDischargeText(TableTitle(k), tables_[k]);
    FileHandle file(name, "wt");
    // Closing counts as part of writing, since buffered text may reach the disk only then and a
    // full disk would otherwise go unnoticed.
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() && file.Close();
    if (!written) {
      *log_ << "WARNING: error opening file " << name << " (check user rights or disk space)" << kEndEntry;
    }
  }
}

void routingclass::SetMaxIrrigationArrays(routing::IrrigationAvailability* fromRivers,
                                          routing::IrrigationAvailability* fromReservoirs) {
  maxIrrigation_ = fromRivers;
  maxIrrigationFromReservoirs_ = fromReservoirs;
}

// Needs the tables of all entries. The order inside matters too: indices are checked before
// anything is written through them, and inflow depths are stored before the cascades copy them as
// start values.
void routingclass::AllocateFlowArrays(routing::RoutingFlows& flows, const routing::ObservedDischarge* observed) {
  flows_ = &flows;
  observed_ = observed;
  const std::size_t positions = flows.runoff[0].size();
  for (int k = 1; k <= entries_; ++k) {
    // Index 0 is what a code without a subbasin yields, so it is refused along with indices beyond
    // the arrays.
    if (static_cast<std::size_t>(IndexOfEntry(k)) >= positions || IndexOfEntry(k) < 1) {
      FailWith(log_, error_code::kChannelConstruction, "FATAL: routing: code ", entryCode_[k], " of entry ", k,
               " in the routing description of subbasin ", tgCode_, " lies outside the runoff arrays");
    }
  }
  for (int j = 1; j <= inflows_; ++j) {
    const int k = tributaries_ + groups_ + j;
    // The first water value of an inflow becomes a depth over the area of its own reach, the unit
    // in which runoff is kept.
    flows.runoff[0][static_cast<std::size_t>(IndexOfEntry(k))] =
        DischargeToDepth(inflowValue_[0][j], tables_[k].reach.area, dt_);
  }
  const auto fill = [&](int k, int i) {
    // Positions count from 1, hence the additional element. All of them get the same value, as if
    // the present flow had lasted for the whole travel time.
    const std::size_t length = static_cast<std::size_t>(tables_[k].CascadeLength()) + 1;
    for (int t = 0; t <= tracers_; ++t) {
      CallocPtr<double>& cascade = flows.cascade[t][static_cast<std::size_t>(i)];
      cascade = AllocateZeroed<double>(length);
      if (!cascade) FailWith(log_, error_code::kMatrixAllocation, "FATAL: error allocating memory for flow-arrays");
      // Remembers the slot inside the caller's flow arrays, not the memory itself, so those arrays
      // must not be resized while the channel holds them.
      ownedCascades_.push_back(&cascade);
      double value = flows.runoff[t][static_cast<std::size_t>(i)];
      // The result is ignored on purpose: without an observation the value is left as it was.
      // Tracers have no observed counterpart here.
      if (t == 0) ObservedDepth(i, value);
      std::fill(cascade.get() + 1, cascade.get() + length, value);
    }
  };
  // The blocks copy table values, so a table rebuilt after this point would not reach them.
  if (!reaches_.Make(tables_)) {
    FailWith(log_, error_code::kMatrixAllocation, "FATAL: error allocating memory for flow-arrays");
  }
  // Each member of a group gets a cascade of its own, with the length that the group's common
  // table gives.
  for (int k = 1; k <= tributaries_ + groups_; ++k) ForEachSubbasinOf(k, [&](int i) { fill(k, i); });
  for (int k = tributaries_ + groups_ + 1; k <= entries_; ++k) fill(k, IndexOfEntry(k));
}

// The observed value replaces the simulated input only where it exists: a
// missing one (below 0) keeps the simulated value. The window holds m3/s
// with the routed-discharge unit 1, and the reach carries a depth over the
// area its index stands for (the model area times the fraction over the
// factor of the channel that routes it).
bool routingclass::ObservedDepth(int i, double& depth) const {
  // Indices above the subbasin count are inflows, which have no observed column.
  if (useObserved_ != 1 || observed_ == nullptr || i > subbasins_) return false;
  const int column = observed_->ColumnOf(i);
  if (column == 0) return false;
  const double value = observed_->Current(column);
  // Written as a negated comparison so that a value that is not a number is refused as well as a
  // negative one.
  if (!(value >= 0.0)) return false;
  if (!observed_->discharge) {
    depth = value;
    return true;
  }
  const std::size_t index = static_cast<std::size_t>(i);
  // With a model area of 100 km2, a fraction of 0.5 and a factor of 2, the depth refers to 25 km2.
  depth = DischargeToDepth(value, areas_->fraction[0] * areas_->fraction[index] / areas_->factor[index], dt_);
  return true;
}

// Starts the storages in balance with the present runoff: outflow equals input in all
// sub-intervals and none of it comes from the flood plain. A grouped entry uses the runoff of its
// own code, not that of its members.
void routingclass::InitialiseCascades() {
  for (int k = 1; k <= entries_; ++k) {
    routing::WaterlevelDischargeTable& table = tables_[k];
    const double runoff = flows_->runoff[0][static_cast<std::size_t>(IndexOfEntry(k))];
    const int row = routing::TableIndex(table, runoff);
    const routing::ReachBlock reach = reaches_[k];
    for (int c = 1; c <= table.subchannels; ++c) {
      double* outflow = reach.Outflow(c);
      for (int s = 1; s <= nsub_; ++s) outflow[s] = runoff;
      reach.OutflowShare()[c] = 0.0;
      // Sub-channels take successive stretches of the cascade. With 4 sub-intervals, a block
      // length of 10 and a delay of 3 in the row found, the last filled position is 7 for the
      // first and 17 for the second.
      reach.LastFilled()[c] = nsub_ + (c - 1) * table.BlockLength() + table.delta[row];
    }
  }
}

// Skips element 0 and needs at least one sub-interval, because an empty range has no maximum to
// read.
double routingclass::MaxOverSubintervals(const double* v) const { return *std::max_element(v + 1, v + nsub_ + 1); }

// Only the size of a weight counts, not its sign: values 2 and 6 with weights 1 and -3 give (2 +
// 18) / 4 = 5. Two zero weights give 0 instead of a division by zero.
double routingclass::WeightedMean(double a, double b, double w1, double w2) {
  const double weights = std::fabs(w1) + std::fabs(w2);
  if (weights == 0.0) return 0.0;
  return (a * std::fabs(w1) + b * std::fabs(w2)) / weights;
}

// Writes out what the elements still buffer, then frees the memory. The counts keep their values
// while the arrays go, so methods that loop over entries or elements must not be called
// afterwards.
void routingclass::ReleaseMemory() {
  *log_ << " free memory TG " << tgCode_;
  for (int k = 1; k <= entries_; ++k) {
    if (IsInflow(k)) {
      *log_ << ", (only ZL's)";
      continue;
    }
    *log_ << ", OL " << k << " (Subb. " << entryCode_[k];
    for (const int member : memberCodes_[k]) *log_ << ", " << member;
    *log_ << ")";
  }
  if (inflows_ > 0) {
    *log_ << ", --> ZLs...";
    for (int j = 1; j <= inflows_; ++j) *log_ << " " << inflowCode_[j] << ",";
  }
  if (abstractions_ > 0) {
    *log_ << ", --> ALs...";
    for (int a = 1; a <= abstractions_; ++a) {
      AL_class& element = abstractionElements_[static_cast<std::size_t>(a)];
      if (element.Number() != 0) element.FlushReservoirOutput(1);
      *log_ << " " << element.Number() << ",";
    }
  }
  if (reservoirs_ > 0) {
    *log_ << ", --> SPs...";
    for (int r = 1; r <= reservoirs_; ++r) {
      SP_class& reservoir = reservoirElements_[static_cast<std::size_t>(r)];
      if (reservoir.Number() != 0) reservoir.FlushReservoirOutput(1);
      *log_ << " " << reservoir.Number() << " ";
    }
  }
  *log_ << " Rest..."
        << " ok" << kEndEntry;
  // Only after the flushes above, since the buffered rows go with the elements.
  abstractionElements_.clear();
  reservoirElements_.clear();
  // Frees the cascades through their slots in the caller's flow arrays, which must therefore still
  // exist at this point.
  for (CallocPtr<double>* cascade : ownedCascades_) cascade->reset();
  ownedCascades_.clear();
  for (TimeSeriesReader& reader : inflowReaders_) reader.Close();
  inflowReaders_.clear();
  tables_.clear();
  reaches_.Release();
  areaTable_.reset();
  outletFlow_.clear();
  entryFlow_.clear();
  flows_ = nullptr;
  modelobject::ReleaseMemory();
}

}  // namespace tavrin
