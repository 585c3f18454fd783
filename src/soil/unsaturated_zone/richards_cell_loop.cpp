// The soil column of every cell for one sub-step, in parallel rows: each
// cell's inputs and state are gathered from the grids, the column is
// computed, and its fluxes and state are written back. Each thread works in
// a workspace of its own, made once before the first loop.

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "framework/file_handle.h"
#include "framework/parallel_rows.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "tables/dynamic_phenology.h"
#include "tables/landuse_table_entry.h"

namespace tavrin {

namespace {
constexpr int kBothWays = 2;  // interaction parameter from which rivers also infiltrate
}  // namespace

// What the threads share is set up here before the first row starts: the workspaces, the
// missing-groundwater grid and one copy of the settings. The rows then only look these up, each in
// the workspace of the thread that runs it.
void unsatzonmodellklasse::RichardsCellLoop(const ModelDate& date) {
  PrepareColumnWorkspaces();
  // Made before the parallel rows, so that no two threads try to create it. A grid that already
  // exists is kept with its contents.
  if (IrrigationConfigured() && missingGroundwater_.Empty()) missingGroundwater_ = DomainGrid(0.0);
  columnSettings_ = ColumnSettings();
  for (std::unique_ptr<ColumnWorkspace>& work : workspaces_) {
    // The workspaces outlive this call but the date belongs to the caller, so the pointer is set
    // anew each time and must not be used after the loop.
    work->date = &date;
    PrepareColumnSubstances(*work);
    heat_.PrepareWorkspace(*work);
    PrepareDumpWorkspace(*work);
  }
  ForEachRowInParallel(1, nrows_, [this](int row) {
    // The thread number is a valid index because PrepareColumnWorkspaces leaves at least
    // omp_get_max_threads() workspaces.
    ComputeRow(row, *workspaces_[static_cast<std::size_t>(omp_get_thread_num())]);
  });
}

// Each thread makes its own workspace, so that the arrays it writes at
// every layer of every cell come from its own heap and never share a cache
// line with another thread's (a workspace made by the calling thread for
// all of them put the last array of one next to the first of the next).
void unsatzonmodellklasse::PrepareColumnWorkspaces() {
  const std::size_t threads = static_cast<std::size_t>(omp_get_max_threads());
  const int substances = std::max(0, SubstanceCount());
  // The substance arrays are sized when a workspace is made, so a changed substance count discards
  // the whole set. One look at the first workspace is enough, as they are all made with the same
  // count.
  if (!workspaces_.empty() && workspaces_.front()->substances.Count() != substances) workspaces_.clear();
  // The set only grows. A later call with fewer threads leaves the surplus workspaces unused.
  if (workspaces_.size() >= threads) return;
  const std::size_t made = workspaces_.size();
  // Resized before the parallel region, as the vector must not move while threads store into it.
  // The new slots are null until make fills them.
  workspaces_.resize(threads);
  const auto make = [&](std::size_t thread) {
    // Keeps existing workspaces: with 4 made and 8 threads wanted, threads 0 to 3 return and 4 to
    // 7 make theirs.
    if (thread < made || thread >= threads) return;
    auto work = std::make_unique<ColumnWorkspace>(nlayers_, landuseLayers_, substances);
    // Points into the vector of the same workspace. The pointer stays valid when the unique_ptr
    // moves, but a copied ColumnWorkspace would still point into the original.
    work->in.landuse = work->landuse.data();
    work->in.landuseLayers = landuseLayers_;
    heat_.PrepareWorkspace(*work);
    workspaces_[thread] = std::move(work);
  };
  if (!RowLoopsUseThreads()) {
    for (std::size_t thread = made; thread < threads; ++thread) make(thread);
    return;
  }
  // No exception leaves the region: a workspace that a thread could not
  // make is made again below, where a failure reaches the caller.
#pragma omp parallel num_threads(static_cast<int>(threads))
  {
    try {
      // Each thread stores into the slot of its own number only, so no lock is needed.
      make(static_cast<std::size_t>(omp_get_thread_num()));
    } catch (...) {
    }
  }
  // Also fills the slots of threads that the runtime did not start, as a parallel region may get
  // fewer threads than it asks for.
  for (std::size_t thread = made; thread < threads; ++thread) {
    if (workspaces_[thread] == nullptr) make(thread);
  }
}

// Built once per loop call, so changed values such as the sub-step count reach the next loop,
// while the cells of one loop share the same settings.
soil_column::SoilColumnSettings unsatzonmodellklasse::ColumnSettings() const {
  soil_column::SoilColumnSettings s;
  s.method = settings_.method;
  s.maxError = settings_.maxError;
  s.maxIterations = settings_.maxIterations;
  s.minDynamicStep = settings_.minStep;
  s.subSteps = subSteps_;
  s.stepMinutes = timeStep_;
  s.groundwaterActive = groundwaterFlag != 0;
  s.externalTableActive = externalTableApplied_;
  s.interaction = settings_.surfaceWaterInteraction;
  s.lakeSwitch = lakeSwitch_;
  s.clayKsat = settings_.ksatClay;
  s.reducedKsat = settings_.reducedKsat;
  s.cellSize = cellsize_;
  s.surfaceRoutingActive = surfaceRoutingActive_;
  return s;
}

void unsatzonmodellklasse::ComputeRow(int row, ColumnWorkspace& work) {
  const RowSpan span = SpanOfRow(row);
  for (int j = span.first; j <= span.last; ++j) {
    if (IsInstanceCell(row, j)) ComputeCell(row, j, work);
    // Copies element 0 of the flux stack for each cell of the span, including those that
    // ComputeCell left early, so that grid and stack agree.
    own_.qDown.grid[row][j] = own_.qDown.stack[row][j][0];
  }
}

// Order matters here: the cells that need no column leave first, then inputs and state are
// gathered, the column is computed, and the results are scattered before the records and the
// irrigation booking use them.
void unsatzonmodellklasse::ComputeCell(int row, int column, ColumnWorkspace& work) {
  const bool recorded = IsColumnRecordCell(row, column);
  const double g = GlacierShare(row, column);
  // True only for NaN. Such a cell keeps its grids untouched and at most appends a record without
  // column data.
  if (g != g) {
    if (recorded) AppendColumnRecords(row, column, nullptr, 0.0);
    return;
  }
  // While spinUp_ is 0 every cell is computed, even with response units. Otherwise, where
  // hruMasters exists, only cells with an entry in it are, and the others return without a record.
  const bool computed = spinUp_ == 0 || in_.hruMasters == nullptr || (*in_.hruMasters)[row][column] != nodata_;
  if (!computed) return;
  // Reset before the glacier test, because ScatterResult writes this grid only for cells whose
  // column is computed. An ice-covered cell would otherwise keep its old discharge.
  if (!riverDischarge_.Empty()) riverDischarge_[row][column] = 0.0;
  // Only full cover skips the soil: a share of 0.6 still goes through the whole column
  // computation.
  if (g >= 1.0) {
    ClearGlacierCell(row, column);
    if (recorded) AppendColumnRecords(row, column, nullptr, 0.0);
    return;
  }
  const int subbasin = SubbasinOfCell(row, column);
  GatherInputs(row, column, subbasin, work);
  // The layer arrays are the cell's own rows in the stacks, so the column works on them in place
  // and they need no writing back. The single values below are copies, which ScatterResult must
  // return to their grids.
  soil_column::SoilColumnState state;
  state.theta = own_.theta.stack[row][column];
  state.h = own_.hydraulicHeads.stack[row][column];
  state.z = own_.geodeticHeads.stack[row][column];
  state.q = own_.qDown.stack[row][column];
  state.groundwaterLevel = own_.groundwaterLevel.grid[row][column];
  state.groundwaterDistance = own_.groundwaterDistance.grid[row][column];
  state.thetaInTableLayer = own_.thetaInGwLevel.grid[row][column];
  state.pondingStorage = settings_.pond == 1 ? own_.ponding.grid[row][column] : 0.0;

  work.row = row;
  work.column = column;
  // The observer's callbacks capture nothing and reach the module and the workspace through the
  // context pointer. The reporter is a local object, so the observer must not be used after this
  // function returns.
  struct Reporter {
    const unsatzonmodellklasse* module;
    ColumnWorkspace* cell;
  } reporter{this, &work};
  soil_column::IterationObserver observer;
  observer.context = &reporter;
  observer.report = [](void* context, int iterations, double lastChange) {
    const Reporter& r = *static_cast<const Reporter*>(context);
    r.module->AppendIterationLine(*r.cell, iterations, lastChange);
  };
  work.soilType = static_cast<int>((*in_.soilTypes)[row][column]);
  // Null when the cell has no heat state, in which case the heat is not scattered below either.
  // The workspace already holds the row, column and soil type at this point.
  state.heat = heat_.PrepareCell(row, column, work);
  // Outside dump mode the two callbacks stay unset, so no snapshot is taken.
  if (dumpMode_) {
    observer.snapshot = [](void* context, const soil_column::InnerStepView& step) {
      const Reporter& r = *static_cast<const Reporter*>(context);
      r.module->TakeCellDump(*r.cell, step);
    };
    observer.check = [](void* context, const soil_column::InnerStepView& step) {
      const Reporter& r = *static_cast<const Reporter*>(context);
      r.module->CheckCellDump(*r.cell, step);
    };
  }
  const SoilTableEntry& soil = (*soilTable_)[static_cast<std::size_t>(work.soilType)];
  soil_column::ColumnSubstances* substances = GatherSubstances(row, column, work);
  const soil_column::SoilColumnResult result = soil_column::ComputeSoilColumn(
      columnSettings_, soil, nlayers_, work.in, state, work.scratch, observer, substances);
  ScatterResult(row, column, result, state, work);
  // The cell's irrigation amount covers all sub-steps, so only its share is booked against what
  // this one pumped: an amount of 2.0 in 4 sub-steps gives 0.5.
  if (work.in.groundwaterIrrigation > 0.0) {
    BookMissingGroundwater(row, column, work.in.groundwaterIrrigation / subSteps_, result.balance.pumped);
  }
  if (state.heat != nullptr) heat_.ScatterCell(row, column, *state.heat);
  if (recorded) {
    // With a 60 minute step, 4 sub-steps and 3 inner steps this is 3600 / 4 / 3 = 300 s. Together
    // with kMmPerM it turns a flux in m/s into mm per inner step.
    const double innerStepSeconds = kSecondsPerMinute * timeStep_ / subSteps_ / result.innerSteps;
    AppendColumnRecords(row, column, &work.scratch, kMmPerM * innerStepSeconds);
  }
}

// The workspace still holds the previous cell's inputs, so each optional value is set to zero when
// its grid is missing or its option is off. A new input needs the same treatment, or it would leak
// from cell to cell.
void unsatzonmodellklasse::GatherInputs(int row, int column, int subbasin, ColumnWorkspace& work) const {
  soil_column::SoilColumnInputs& in = work.in;
  const std::size_t h = static_cast<std::size_t>(subbasin);
  const soil::SubbasinParameters& p = settings_.subbasins;
  in.waterInput = (*in_.waterInput)[row][column];
  in.potentialEvaporation = (*in_.potentialEvaporation)[row][column];
  for (int k = 1; k <= landuseLayers_; ++k) {
    const std::size_t l = static_cast<std::size_t>(k);
    soil_column::LanduseLayerInput& layer = work.landuse[l];
    const LanduseTableEntry* entry =
        landuseTable_ != nullptr ? EntryOfCell(*landuseTable_, (*in_.landuse[l])[row][column]) : nullptr;
    // An absent layer skips the assignments below and keeps values of an earlier cell, so its
    // other fields mean nothing unless present is true.
    layer.present = entry != nullptr;
    if (!layer.present) continue;
    layer.potentialTranspiration = (*in_.potTranspiration[l])[row][column];
    layer.rootDepth = (*in_.rootDepth[l])[row][column];
    layer.vegetationCover = (*in_.coverage[l])[row][column];
    layer.uptake = {entry->GetRootDist(), entry->GetHReduDry(), entry->GetTReduWet(), entry->GetLimitReduWet()};
  }
  in.hasSnowStorage = in_.snowSolid != nullptr;
  in.snowStorage = in.hasSnowStorage ? (*in_.snowSolid)[row][column] : 0.0;
  in.snowRunoffFraction = p.SR_Anteil[h];
  in.siltingUp = in_.siltingUpRunoff == nullptr      ? soil_column::SiltingUpGrid::kNone
                 : in_.siltingUpIsDirectRunoff ? soil_column::SiltingUpGrid::kDirectRunoff
                                               : soil_column::SiltingUpGrid::kSurfaceStorage;
  in.siltingUpRunoff = in_.siltingUpRunoff != nullptr ? (*in_.siltingUpRunoff)[row][column] : 0.0;
  in.hasPond = settings_.pond == 1 && in_.maxPonding != nullptr;
  in.maxPondingStorage = in.hasPond ? (*in_.maxPonding)[row][column] : 0.0;
  in.hasClay = settings_.clay == 1 && in_.clayDepth != nullptr;
  in.clayDepth = in.hasClay ? (*in_.clayDepth)[row][column] : 0.0;
  in.lakeCell = in_.lakeCodes != nullptr && (*in_.lakeCodes)[row][column] != nodata_;
  // The flag is needed beside the depth, because a thaw depth of 0.0 is a real value and differs
  // from a cell without permafrost.
  in.permafrost = in_.permafrostThawDepth != nullptr && (*in_.permafrostThawDepth)[row][column] != nodata_;
  in.thawDepth = in.permafrost ? (*in_.permafrostThawDepth)[row][column] : 0.0;
  const bool drained = settings_.drainage == 1 && in_.drainageDistance != nullptr;
  in.drainageLevel = drained ? static_cast<int>(own_.drainageLevel.grid[row][column]) : 0;
  in.drainageDistance = drained ? (*in_.drainageDistance)[row][column] : 0.0;
  in.tanBeta = own_.tangensBeta.grid[row][column];
  in.flowDensity = p.flussdichte[h];
  in.Q0 = p.Q0[h];
  in.inverseKelsqlat = p.kelsqlat[h];
  // Still the baseflow from before this computation, as ScatterResult replaces the grid value only
  // afterwards.
  in.baseflowGrid = own_.baseflow.grid[row][column];
  in.groundwaterIrrigation = IrrigationConfigured() ? GroundwaterIrrigationOfCell(row, column) : 0.0;
  GatherRiver(row, column, in);
}

// Has three outcomes: everything zero without groundwater or river grids, the channel's shape
// alone, or the shape together with flow, speed and share of the linked river record.
void unsatzonmodellklasse::GatherRiver(int row, int column, soil_column::SoilColumnInputs& in) const {
  in.riverLinked = false;
  in.riverFlow = in.riverSpeed = in.riverShare = 0.0;
  if (groundwaterFlag == 0 || in_.riverDepth == nullptr) {
    in.riverDepth = in.riverWidth = in.kolmation = 0.0;
    return;
  }
  in.riverDepth = (*in_.riverDepth)[row][column];
  in.riverWidth = (*in_.riverWidth)[row][column];
  in.kolmation = (*in_.kolmation)[row][column];
  const double link = (*in_.riverLinks)[row][column];
  // Below kBothWays a river cell keeps its depth, width and kolmation but is not linked. The
  // negated comparison also turns away a NaN link.
  if (settings_.surfaceWaterInteraction < kBothWays || !(link > 0.0)) return;
  const int record = RiverRecordOfLink(link);
  const RiverExchangeRecord& river = (*riverRecords_)[record];
  in.riverLinked = true;
  in.riverFlow = river.flowm3s;
  in.riverSpeed = river.speed;
  in.riverShare = riverShare_.empty() ? 0.0 : riverShare_[static_cast<std::size_t>(record)];
}

// Most values replace what the grid held, but transpiration and evaporation are added up over the
// sub-steps. The options that guard a grid here guard it in ClearGlacierCell too, and the two must
// stay in step.
void unsatzonmodellklasse::ScatterResult(int row, int column, const soil_column::SoilColumnResult& r,
                                         const soil_column::SoilColumnState& state, const ColumnWorkspace& work) {
  OwnGrids& o = own_;
  if (settings_.drainage == 1) o.drainageFlow.grid[row][column] = r.drainage;
  if (o.riverInfiltration.record > 0) o.riverInfiltration.grid[row][column] = r.riverInfiltration;
  if (o.riverExfiltration.record > 0) o.riverExfiltration.grid[row][column] = r.riverExfiltration;
  if (!riverDischarge_.Empty()) riverDischarge_[row][column] = r.riverDischarge;
  o.directflow.grid[row][column] = r.directflow;
  o.interflow.grid[row][column] = r.interflow;
  o.macroporeInfiltration.grid[row][column] = r.macroporeInfiltration;
  o.recharge.grid[row][column] = r.recharge;
  o.percolation.grid[row][column] = r.percolation;
  o.capillaryUprise.grid[row][column] = r.capillaryRise;
  o.infiltrationExcess.grid[row][column] = r.infiltrationExcess;
  o.totalInfiltration.grid[row][column] = r.totalInfiltration;
  const std::vector<double>& transpiration = work.scratch.transpiration;
  // Starts at 0, so the scratch array must hold landuseLayers_ + 1 values, matching the list of
  // grids.
  for (int k = 0; k <= landuseLayers_; ++k) {
    (*in_.realTranspiration[static_cast<std::size_t>(k)])[row][column] += transpiration[static_cast<std::size_t>(k)];
  }
  (*in_.realEvaporation)[row][column] += r.soilEvaporation;
  if (settings_.pond == 1) o.ponding.grid[row][column] = state.pondingStorage;
  if (settings_.method == soil::kDynamicStepMethod) o.substeps.grid[row][column] = r.innerSteps;
  o.sb1.grid[row][column] = r.meanRootZoneContent;
  // Despite the grid's name this is the mean suction of the root zone. The mean water content goes
  // to sb1.
  o.meanThetaInRootZone.grid[row][column] = r.meanRootZoneSuction;
  o.sb2.grid[row][column] = r.profileWater;
  o.rootDepth.grid[row][column] = r.rootDepth;
  o.groundwaterLevel.grid[row][column] = state.groundwaterLevel;
  o.groundwaterDistance.grid[row][column] = state.groundwaterDistance;
  o.thetaInGwLevel.grid[row][column] = state.thetaInTableLayer;
  o.baseflow.grid[row][column] = r.baseflow;
  if (in_.gwStorageCoefficient != nullptr) (*in_.gwStorageCoefficient)[row][column] = r.storageCoefficient;
  if (IrrigationConfigured()) {
    // Summed after the additions above, so the real part includes this sub-step and what the grids
    // already held.
    double real = 0.0;
    double potential = 0.0;
    for (int k = 1; k <= landuseLayers_; ++k) {
      real += (*in_.realTranspiration[static_cast<std::size_t>(k)])[row][column];
      potential += (*in_.potTranspiration[static_cast<std::size_t>(k)])[row][column];
    }
    // Only a cell whose root-zone content lies below sbHigh gets a ratio: a real sum of 1.5
    // against a potential of 2.0 gives 0.75. Otherwise, or with no potential transpiration, it is
    // 1.0, which also avoids a division by zero.
    const bool stressed = o.sbHigh.grid[row][column] > o.sb1.grid[row][column] && landuseLayers_ > 0;
    (*in_.etr2etp)[row][column] = stressed && potential > 0.0 ? real / potential : 1.0;
  }
}

// A cell under ice: no fluxes, no transpiration, no pond; its soil stays as it is.
void unsatzonmodellklasse::ClearGlacierCell(int row, int column) {
  OwnGrids& o = own_;
  if (settings_.drainage == 1) o.drainageFlow.grid[row][column] = 0.0;
  if (o.riverInfiltration.record > 0) o.riverInfiltration.grid[row][column] = 0.0;
  if (o.riverExfiltration.record > 0) o.riverExfiltration.grid[row][column] = 0.0;
  // Assigned rather than added, so sums from earlier sub-steps are wiped as well.
  for (int k = 0; k <= landuseLayers_; ++k) (*in_.realTranspiration[static_cast<std::size_t>(k)])[row][column] = 0.0;
  if (settings_.pond == 1) o.ponding.grid[row][column] = 0.0;
  (*in_.realEvaporation)[row][column] = 0.0;
  // Water contents, heads and groundwater levels are left out on purpose of this list, since they
  // are state that must survive under the ice.
  for (OwnGrid* g : {&o.infiltrationExcess, &o.totalInfiltration, &o.directflow, &o.interflow, &o.macroporeInfiltration,
                     &o.recharge, &o.capillaryUprise, &o.percolation, &o.baseflow}) {
    g->grid[row][column] = 0.0;
  }
  if (settings_.method == soil::kDynamicStepMethod) o.substeps.grid[row][column] = 0.0;
}

// One line per inner step of more than 100 iterations, appended whole.
void unsatzonmodellklasse::AppendIterationLine(const ColumnWorkspace& work, int iterations, double lastChange) const {
  // Only instance 0 writes the log; the others return without a line.
  if (instanceNumber_ != 0) return;
  const std::string name = ModelLogName();
  char line[160];
  std::snprintf(line, sizeof line, "%2d.%2d., %2d h r=%3d, c=%3d : ziter=%3d, max_err = %lg \n",
                static_cast<int>(work.date->day), static_cast<int>(work.date->month),
                static_cast<int>(work.date->hour), work.row, work.column, iterations, lastChange);
  // Carries the outcome out of the critical section, so that the message and the exception come
  // after it has ended.
  bool opened = true;
  // Opening and writing happen in one section, so lines from different threads cannot mix.
  InLoopCriticalSection([&] {
    FileHandle file(name, "a");
    opened = static_cast<bool>(file);
    if (opened) std::fputs(line, file.get());
  });
  if (opened) return;
  InLoopFailureMessage([&] {
    if (log_ != nullptr) *log_ << "FATAL: error opening log-file " << name << kEndEntry;
  });
  throw ModelError{error_code::kUnsatzonModelLog};
}

}  // namespace tavrin
