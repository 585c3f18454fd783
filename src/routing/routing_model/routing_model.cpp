/*
 * Builds the routing model from its control section and releases it at the end of the run. A first
 * pass over the descriptions counts their elements, and a second builds one channel per
 * description while a network object checks how the descriptions hang together. The tracer count,
 * lake switch and read mode must be settled before the second pass, because each channel takes
 * copies of them. The control file is still read after the channels exist, so it is closed last.
 * On release, whatever needs the channels, the comparison or the statistic is written before these
 * are dropped.
 */
#include "routing/routing_model/routing_model.h"

#include <exception>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/lake_section.h"
#include "framework/zone_copy.h"
#include "routing/routing_model/routing_network.h"

namespace tavrin {

namespace {

constexpr char kUnitName[] = "abfluss";
constexpr int kRoutedDecimals = 5;
constexpr int kTracerDecimals = 99;

// A unit other than 0 or 1, say 2, changes only this title; the constructor asks no more than
// whether the unit is 1.
const char* RoutedTitle(int unit) {
  if (unit == 0) return "routed discharge [mm per subbasin] ";
  if (unit == 1) return "routed discharge [ m3 per sec ] ";
  return "routed discharge (unknown measure)";
}

}  // namespace

// The order of the calls matters. LinkTracerGrids sets tracerCount_, which sizes the availability
// arrays; ReadLakeParameters leaves the control file open for ReadDescriptions; PrepareChannels
// needs all the channels. With switch 0 nothing is read and the members keep their defaults.
abflussmodellklasse::abflussmodellklasse(DiagnosticLog* log, StatisticsTable& table, int capacity,
                                         const SubModelSettings& settings, int tracerCount,
                                         std::span<const TracerInfo> tracers, int readStateMode)
    : teilmodellklasse(log, "routing_model", settings, 0, true) {
  if (switch_ == 0) return;
  try {
    startDate_ = settings.endDate;
    readStateMode_ = readStateMode;
    subbasins_ = zones_->zoneCount;
    if (log_ != nullptr) {
      *log_ << "file " << kUnitName << ", compiled at " << std::string_view(__DATE__) << ", "
            << std::string_view(__TIME__) << kEndEntry;
    }
    SetUpAreas();
    settings_ = routing::ReadRoutingSettings(*this, controlFile_, log_, *zones_, timeStep_);
    // The first pass gives the second its starting position and the total number of inflows, which
    // each description is parsed with.
    const routing::DescriptionCount first = routing::CountDescriptions(controlFile_, log_);
    counts_ = first.counts;
    routing::LogDescriptionCounts(log_, first);
    LinkTracerGrids(tracerCount, tracers, table, capacity);
    maxIrrigation_ = IrrigationAvailability(tracerCount_, subbasins_);
    maxIrrigationFromReservoirs_ = IrrigationAvailability(tracerCount_, subbasins_);
    ReadLakeParameters(kLakeSectionName);
    ReadDescriptions(first);
    PrepareChannels();
    CreateRoutedStatistic(table, capacity);
    // Needs the counts of the first pass: 12 subbasins and 3 inflows give 15 positions.
    flows_ = std::make_unique<routing::RoutingFlows>(tracerCount_, PositionCount(), settings_.timeSubintervals);
    observed_ = routing::ObservedDischargeComparison(subbasins_);
    routedValues_.assign(static_cast<std::size_t>(subbasins_) + 1, 0.0);
    // Can open only now, since the unit is read in CreateRoutedStatistic.
    observed_.Open(log_, settings_.observedFileName, settings_.observedColumn, startDate_, routedUnit_ == 1);
    controlFile_.Close();
  } catch (const ModelError&) {
    // Keeps the specific error code; other standard exceptions end as kChannelConstruction below.
    throw;
  } catch (const std::exception& failure) {
    FailWith(log_, error_code::kChannelConstruction, "FATAL: ", moduleName_,
             " not built: ", std::string_view(failure.what()));
  }
}

// The end-of-run output written by ReleaseMemory is not triggered here; it needs that call
// beforehand.
abflussmodellklasse::~abflussmodellklasse() = default;

// The zone table's area shares (element 0 the model area) and code indices.
void abflussmodellklasse::SetUpAreas() {
  areas_ = routing::SubbasinAreas(subbasins_, zones_->largestCode);
  for (int j = 0; j <= subbasins_; ++j) {
    areas_.fraction[static_cast<std::size_t>(j)] = zones_->entries[static_cast<std::size_t>(j)].areaFraction;
  }
  // The shorter of the two tables sets the limit; codes beyond it keep the value the SubbasinAreas
  // constructor gave them.
  for (std::size_t code = 0; code < areas_.codeToIndex.size() && code < zones_->codeToPosition.size(); ++code) {
    areas_.codeToIndex[code] = zones_->codeToPosition[code];
  }
  // Holds the place until ReadDescriptions assigns the targets of the network.
  targets_ = RoutingTargets(subbasins_);
}

void abflussmodellklasse::LinkTracerGrids(int tracerCount, std::span<const TracerInfo> tracers, StatisticsTable& table,
                                          int capacity) {
  if (switch_ == 0) return;
  // A negative count is taken as no tracers.
  tracerCount_ = tracerCount < 1 ? 0 : tracerCount;
  // Tracers are counted from 1 and element 0 is a filler, so 2 tracers need at least 3 elements.
  // Even a run without tracers must pass the filler.
  if (tracers.size() <= static_cast<std::size_t>(tracerCount_)) {
    FailWith(log_, error_code::kChannelConstruction, "FATAL: ", moduleName_, ": ", tracerCount_,
             " tracers to link, but only ", static_cast<long long>(tracers.size()) - 1, " defined!");
  }
  tracers_ = tracers;
  tracerRecords_.clear();
  // Element 0 never gets a statistic, which is why the loops over the records test the pointer.
  tracerRecords_.resize(static_cast<std::size_t>(tracerCount_) + 1);
  for (int t = 1; t <= tracerCount_; ++t) CreateTracerStatistic(t, table, capacity);
}

void abflussmodellklasse::CreateTracerStatistic(int t, StatisticsTable& table, int capacity) {
  const TracerInfo& tracer = tracers_[static_cast<std::size_t>(t)];
  TracerRecord& record = tracerRecords_[static_cast<std::size_t>(t)];
  // The statistic gets a span over these zones, so they must live as long as it does. The second
  // weight sums are set from the zone table again after the copy.
  record.zones = ZeroedZoneCopy(*zones_);
  for (std::size_t z = 0; z < record.zones.size(); ++z) {
    record.zones[z].secondWeightSum = zones_->entries[z].secondWeightSum;
  }
  record.fileName = TracerFileName(tracer, moduleName_, tracer.statext);
  // Element 0 of the list is skipped below; the test for an empty list is needed because
  // subspan(1) of an empty span is undefined.
  std::span<const int> outputList(outputListCodes_);
  record.statistic = std::make_unique<zonalstatistic>(
      log_, nullptr, 1, 1, std::span<ZoneEntry>(record.zones), tracer.statcode, kTracerDecimals, record.fileName,
      outputDirectory_, outputList.empty() ? outputList : outputList.subspan(1));
  record.statistic->WriteHeader("tracer concentration for tracer " + std::to_string(t) + " (" + tracer.name + ") ",
                                moduleName_, table, capacity);
}

void abflussmodellklasse::ReadLakeParameters(const std::string& section) {
  if (switch_ == 0) return;
  LakeSectionLines lines;
  // Stays 0 when the section reader does not call the hook below.
  int readGrids = 0;
  // The routing model's line is the fifth of the section.
  lines.beforeValues = [&] {
    for (int skip = 0; skip < 3; ++skip) controlFile_.ReadRestOfLine();
    std::string rest;
    ReadValue(controlFile_, readGrids, "readgrids for ", rest);
  };
  const LakeSection lake = ReadLakeSection(section, lines);
  // With a lake grid the section overrides the read mode given to the constructor: lake switch 0
  // forces it to 0, otherwise the value of the line counts. Without a lake grid the constructor's
  // mode stands.
  if (lake.lakeGrid) {
    lakeSwitch_ = lake.lakeSwitch;
    readStateMode_ = lakeSwitch_ != 0 ? readGrids : 0;
  }
  // Reading the lake section closed the control file; the descriptions'
  // reader goes back to where they start.
  if (!controlFile_.IsOpen() && !controlFile_.Open(controlFileName_)) {
    FailWith(log_, error_code::kFileOpen, "FATAL: error opening ", controlFileName_);
  }
}

// The second pass, from where the first one started the descriptions.
void abflussmodellklasse::ReadDescriptions(const routing::DescriptionCount& first) {
  routing::DescriptionReader reader(controlFile_, log_, first.start);
  routing::RoutingNetwork network(subbasins_, *zones_, log_);
  channels_.clear();
  // The null element lets description k sit at index k, as each description appends exactly one
  // channel or ends the run.
  channels_.push_back(nullptr);
  while (reader.HasNext()) {
    const int k = reader.Read() + 1;
    if (log_ != nullptr) *log_ << "reading routing description " << k << kEndEntry;
    const std::string text = reader.Next();
    const routing::RoutingDescription d = routing::ParseDescription(text, k, *zones_, counts_.inflows, log_);
    // Entered before the channel is built, so a description that conflicts with an earlier one
    // stops the run first.
    network.Add(d);
    BuildChannel(d);
  }
  reader.ExpectDescriptions(first.descriptions);
  // Has to wait for the last description, since that one may close a cycle.
  network.CheckPaths();
  // Copied, because the network ends with this method.
  targets_ = network.Targets();
}

void abflussmodellklasse::BuildChannel(const routing::RoutingDescription& d) {
  routing::RoutingChannelSettings s;
  s.controlFileName = controlFileName_;
  s.subbasins = subbasins_;
  s.dt = timeStep_;
  s.tgArea = d.tgArea;
  s.tgAreaFactor = d.tgAreaFactor;
  s.xllcorner = xllcorner_;
  s.yllcorner = yllcorner_;
  s.cellsize = cellsize_;
  s.nodata = nodata_;
  s.tributaries = d.counts.tributaries;
  s.groups = d.counts.groups;
  s.members = d.counts.members;
  s.inflows = d.counts.inflows;
  s.abstractions = d.counts.abstractions;
  s.reservoirs = d.counts.reservoirs;
  s.tgCode = d.tgCode;
  s.tracers = tracerCount_;
  s.tracerInfo = tracers_;
  s.lakeSwitch = lakeSwitch_;
  s.readStateMode = readStateMode_;
  s.registry = gridRegistry_;
  s.rows = nrows_;
  s.columns = ncols_;
  s.rowSpans = rowSpans_;
  s.inputDirectory = inputDirectory_;
  s.outputDirectory = outputDirectory_;
  s.partitionTables = partitionTables_;
  s.spinUp = spinUp_;
  s.hrus = hrus_;
  // The channel reports a failed construction through this code, which is thrown on unchanged.
  int error = 0;
  auto channel = std::make_unique<routingclass>(error, log_, s, areas_);
  if (error != 0) throw ModelError{error};

  const routing::RoutingSettings& r = settings_;
  const int nsub = r.timeSubintervals;
  const int useObserved = switch_ == 2 ? 1 : 0;
  for (const routing::ReachEntry& e : d.tributaries) {
    channel->BuildWQTables(e.number, e.code, {}, nsub, useObserved, e.reach, r.minSpecificDischarge,
                           r.maxSpecificDischarge, r.tableSteps);
  }
  for (const routing::ReachEntry& e : d.groups) {
    channel->BuildWQTables(e.number, e.code, e.members, nsub, useObserved, e.reach, r.minSpecificDischarge,
                           r.maxSpecificDischarge, r.tableSteps);
  }
  const ModelDate& start = startDate_;
  for (const routing::InflowEntry& e : d.inflows) {
    channel->OpenInflowFile(e.number, e.code, e.mode, e.fileName, e.startRow, e.constant, e.column,
                            static_cast<int>(start.year), static_cast<int>(start.month), static_cast<int>(start.day),
                            static_cast<int>(start.hour));
    channel->BuildWQTables(e.number, e.code, {}, nsub, useObserved, e.reach, r.minSpecificDischarge,
                           r.maxSpecificDischarge, r.tableSteps);
  }
  // The elements read their blocks from the description, each search
  // going on behind what the one before read.
  int element = d.counts.tributaries + d.counts.groups + d.counts.inflows;
  routing::DescriptionStream stream(d.text);
  for (int a = 0; a < d.counts.abstractions; ++a) {
    channel->SetAblaufModus(controlFile_, ++element, stream, nsub, static_cast<int>(start.year),
                            static_cast<int>(start.month), static_cast<int>(start.day), static_cast<int>(start.hour));
  }
  // The abstractions have moved the stream on; the reservoirs search from the start again, so
  // their blocks may also stand before those of the abstractions.
  stream.Rewind();
  for (int sp = 0; sp < d.counts.reservoirs; ++sp) channel->SetSpeicherParams(controlFile_, ++element, stream, nsub);
  channels_.push_back(std::move(channel));
}

// The first loop finishes the reservoirs and abstraction rules of all channels before the second
// checks any area or writes any table.
void abflussmodellklasse::PrepareChannels() {
  const ModelDate& start = startDate_;
  for (std::size_t k = 1; k < channels_.size(); ++k) {
    channels_[k]->PrepareReservoirs(controlFile_, static_cast<int>(start.year), static_cast<int>(start.month),
                                    static_cast<int>(start.day), static_cast<int>(start.hour));
    channels_[k]->ReadChannelAbstractionRules(controlFile_);
  }
  for (std::size_t k = 1; k < channels_.size(); ++k) {
    routingclass& channel = *channels_[k];
    channel.CheckBasinArea();
    channel.WriteWQTables();
    // All channels share these two members by address, so the model must stay in place while they
    // live.
    channel.SetMaxIrrigationArrays(&maxIrrigation_, &maxIrrigationFromReservoirs_);
  }
}

void abflussmodellklasse::CreateRoutedStatistic(StatisticsTable& table, int capacity) {
  // Storage behind the span handed to the statistic; it must not be resized while the statistic
  // exists.
  routedZones_ = ZeroedZoneCopy(*zones_);
  std::span<const int> outputList(outputListCodes_);
  routedStatistic_ = std::make_unique<routstatistic>(
      log_, nullptr, 1, 1, std::span<ZoneEntry>(routedZones_), std::span<const double>(areas_.fraction),
      settings_.statisticsWriteCode, kRoutedDecimals, settings_.statisticsFileName, outputDirectory_,
      outputList.empty() ? outputList : outputList.subspan(1));
  // Read before the header is written, because the title depends on the unit.
  routedUnit_ = routing::ReadRoutedDischargeUnit(*this, controlFile_);
  // Only the address is kept, so the caller's table must outlive its use here.
  statistics_ = &table;
  observedEntry_ = routedStatistic_->WriteHeader(RoutedTitle(routedUnit_), moduleName_, table, capacity);
}

void abflussmodellklasse::FlushStatistics() {
  if (switch_ == 0) return;
  if (routedStatistic_) routedStatistic_->WriteBuffer();
  for (TracerRecord& record : tracerRecords_) {
    if (record.statistic) record.statistic->WriteBuffer();
  }
  // Starts at 1 to pass over the null element; after ReleaseMemory the list is empty and the loop
  // does nothing.
  for (std::size_t k = 1; k < channels_.size(); ++k) channels_[k]->FlushElementOutputs();
}

// Clearing the records makes a second call harmless.
void abflussmodellklasse::ReleaseTracerArrays() {
  for (TracerRecord& record : tracerRecords_) {
    if (record.statistic) record.statistic->ReleaseMemory();
  }
  tracerRecords_.clear();
}

void abflussmodellklasse::ReleaseMemory() {
  if (switch_ > 0) {
    // Comes first because the file records the state of the channels, which are released further
    // down.
    if (ready_ != 0) WriteStorageContent();
    ReleaseTracerArrays();
    // The efficiency lines need both the comparison and the statistic, so they are written before
    // either is closed or reset.
    if (ready_ != 0 && observed_.Opened() && routedStatistic_) {
      routedStatistic_->WriteEfficiency(observed_.Linear(), observed_.Logarithmic());
    }
    observed_.Close();
    if (routedStatistic_) routedStatistic_->ReleaseMemory();
    routedStatistic_.reset();
    for (std::size_t k = 1; k < channels_.size(); ++k) {
      if (channels_[k]) channels_[k]->ReleaseMemory();
    }
    channels_.clear();
    flows_.reset();
    lakeCellsPerInstance_.clear();
  }
  // The base part goes last, as the steps above still read its switch_ and ready_.
  teilmodellklasse::ReleaseMemory();
}

}  // namespace tavrin
