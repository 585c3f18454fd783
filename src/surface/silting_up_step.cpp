// The time step of the silting-up model: the cells in parallel over rows,
// then on the main thread the copy to the cells of response units, the
// statistics and the grid output.

#include <optional>

#include "framework/fatal_error.h"
#include "framework/grid_registry.h"
#include "framework/hru_master.h"
#include "framework/parallel_rows.h"
#include "framework/zone_table.h"
#include "surface/surface_zones.h"
#include "surface/silting_up.h"
#include "tables/dynamic_phenology.h"
#include "tables/landuse_day_values.h"
#include "tables/landuse_table_entry.h"
#include "tables/soil_table_entry.h"

namespace tavrin {

namespace {

constexpr double kMinutesPerHourValue = 60.0;

// Null stands for no soil entry: no table, a value below 1, or one at or past the table size.
// Writing the lower test as a negation also turns away NaN, which would otherwise reach the cast.
// The fraction is cut, so 3.7 picks entry 3, and entry 0 is out of reach.
const SoilTableEntry* SoilEntryOfCell(const std::vector<SoilTableEntry>* table, double cellValue) {
  if (table == nullptr || !(cellValue >= 1.0) || cellValue >= static_cast<double>(table->size())) return nullptr;
  return &(*table)[static_cast<std::size_t>(cellValue)];
}

}  // namespace

// Created anew for each row inside the parallel loop, so threads working on different rows share
// neither the evaluator nor the memo.
struct siltingupclass::RowScratch {
  std::optional<SiltingUpEvaluator> evaluator;  // method 3 only
  LanduseDayValueMemo residueCoverage;          // of the row's places among the fixpoint days
};

void siltingupclass::RunTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  teilmodellklasse::RunTimeStep(date);
  if (!firstStepDone_) {
    // Looked up once, on the first step with the model switched on. Index 0 means no such grid:
    // without regions a cell needs just a zone to belong to the instance, and without routing
    // weights ComputeCell empties the surface storage before using it.
    if (const int index = FindGrid("MPIRegions"); index != 0) regionGrid_ = (*gridRegistry_)[index].grid;
    surfaceRouting_ = FindGrid("SurfaceRoutingWeights") != 0;
    firstStepDone_ = true;
  }
  for (auto& statistic : statistics_) statistic->ResetStep();
  for (int t = 1; t <= tracerCount_; ++t) Tracer(t).statistic->ResetStep();

  // The statistics take each row's final values: in the cell loop itself
  // unless response units copy their masters afterwards.
  const bool copies = masterHruGrid_ != nullptr;
  // Has to precede the parallel loop, whose threads may already add row values through
  // AddRowStatistics.
  for (auto& statistic : statistics_) statistic->BeginRows(nrows_);
  for (int t = 1; t <= tracerCount_; ++t) Tracer(t).statistic->BeginRows(nrows_);
  try {
    ForEachRowInParallel(1, nrows_, [this, copies](int row) {
      RowScratch scratch;
      if (method_ == Method::kExpressions) scratch.evaluator.emplace();
      ComputeRow(row, scratch);
      if (!copies) AddRowStatistics(row);
    });
  } catch (const ExpressionFailure& failure) {
    FailWith(log_, error_code::kSiltingUpExpression, "FATAL: \n-----------------error------------\nin instance ",
             moduleName_, "\nexpression ", failure.statement, " could not be parsed correctly. ",
             "Parser message: ", failure.parserMessage);
  }

  // Waits for the whole loop, since a master can lie in a later row than its copies. Computed
  // cells are not changed here, so a row is final, and ready for the statistics, as soon as its
  // own copies are made.
  if (copies) {
    for (int row = 1; row <= nrows_; ++row) {
      const RowSpan span = SpanOfRow(row);
      for (int column = span.first; column <= span.last; ++column) {
        if (IsInstanceCell(row, column) && (*masterHruGrid_)[row][column] == nodata_) CopyFromMaster(row, column);
      }
      AddRowStatistics(row);
    }
  }
  for (auto& statistic : statistics_) statistic->CombineRows();
  for (int t = 1; t <= tracerCount_; ++t) Tracer(t).statistic->CombineRows();
  for (auto& statistic : statistics_) statistic->CompleteStep(date.year, date.month, date.day, date.hour);
  for (int g : {kDisposition, kRainPause, kKineticEnergy, kDaysSinceTillage, kDirectRunoff}) {
    WriteGridOutput(records_[static_cast<std::size_t>(g)], 1);
  }
  for (int t = 1; t <= tracerCount_; ++t) {
    Tracer(t).statistic->CompleteStep(date.year, date.month, date.day, date.hour);
    WriteGridOutput(Tracer(t).concfluxIndex, 1);
    // The storage is read back by a warm start, so it is written as well.
    WriteGridOutput(Tracer(t).concstorIndex, 1);
  }
}

bool siltingupclass::IsInstanceCell(int row, int column) const {
  if ((*zoneGrid_)[row][column] == nodata_) return false;
  return regionGrid_ == nullptr || (*regionGrid_)[row][column] == static_cast<double>(instanceNumber_);
}

// A cell with nodata in the master grid is left out of the computation and filled by
// CopyFromMaster afterwards. Without that grid every instance cell is computed.
bool siltingupclass::IsComputedCell(int row, int column) const {
  if (!IsInstanceCell(row, column)) return false;
  return masterHruGrid_ == nullptr || (*masterHruGrid_)[row][column] != nodata_;
}

int siltingupclass::ZonePositionOf(int row, int column) const {
  return ZonePositionOfCode(*zones_, (*zoneGrid_)[row][column]);
}

void siltingupclass::ComputeRow(int row, RowScratch& scratch) {
  const RowSpan span = SpanOfRow(row);
  for (int column = span.first; column <= span.last; ++column) {
    // The evaluator's list is emptied when the next cell gives its variables.
    if (IsComputedCell(row, column)) ComputeCell(row, column, scratch);
  }
}

void siltingupclass::ComputeCell(int row, int column, RowScratch& scratch) {
  double& storage = (*surfaceStorage_)[row][column];
  double& arriving = (*arriving_)[row][column];
  // The sum of storage and water is written back to this grid further down without taking off the
  // runoff. Emptying it here keeps the last step's water from being counted again when nothing is
  // routed.
  if (!surfaceRouting_) storage = 0.0;
  const double water = arriving;
  const double dt = timeStep_;

  for (int t = 1; t <= tracerCount_; ++t) {
    TracerLink& link = tracerLinks_[static_cast<std::size_t>(t)];
    const TracerInfo& tracer = tracers_[static_cast<std::size_t>(t)];
    double& stored = link.concstor[row][column];
    // Decay comes before the input is added, so it acts on what was stored and not on this step's
    // arrival.
    if (tracer.radioactive == 1) stored *= link.decayFactor;
    if (water > 0.0) {
      const double ci = (*tracerInput_[static_cast<std::size_t>(t)])[row][column];
      // An evaporating tracer is mixed as a concentration; others are held as an amount, so 2
      // stored plus 5 of water at 0.4 gives 4. The mix needs the storage as it was before this
      // step's water, so this loop must stay ahead of the storage update.
      stored = tracer.evaporating == 1 ? MixConcentration(stored, ci, storage, water) : stored + water * ci;
    }
  }

  const LanduseTableEntry* landuse =
      landuseTable_ != nullptr ? EntryOfCell(*landuseTable_, (*landuseTop_)[row][column]) : nullptr;
  const SoilTableEntry* soil = SoilEntryOfCell(soilTable_, (*soilTypes_)[row][column]);
  const ModelDate& date = currentDate_;
  const int dayOfYear = LanduseTableEntry::DayOfYear(static_cast<int>(date.day), static_cast<int>(date.month),
                                                     static_cast<int>(date.year));
  int tillageCount = 0;
  std::span<const int> tillageDays;
  double cover = 0.0;
  if (landuse != nullptr) {
    landuse->GetSoilTillage(tillageCount, tillageDays);
    const double elevation = elevation_ != nullptr ? (*elevation_)[row][column] : 0.0;
    const int day = static_cast<int>(date.day);
    const int month = static_cast<int>(date.month);
    const int year = static_cast<int>(date.year);
    const LanduseDayOfCell& d =
        scratch.residueCoverage.DayOfCell(*landuse, 1, row, column, elevation, dayOfYear, [&](LanduseDayOfCell& c) {
          c.values[LanduseDayValues::kResidueCoverage] =
              landuse->GetResidueCoverage(log_, day, month, year, 1, elevation, row, column, &c.fixpoints);
        });
    cover = GroundCover(d.values[LanduseDayValues::kResidueCoverage], (*coverBottom_)[row][column]);
  }
  // Without a soil or land-use entry there is no crust. Untilled land has
  // none either, but the statements of method 3 run in every cell with
  // entries (they write Z there and may fail there).
  const bool entries = landuse != nullptr && soil != nullptr;
  const bool crust = entries && tillageCount > 0;
  // The tillage days are consulted only when the list has at least one; other cells get 0.
  const double tsbb = crust ? DaysSinceTillage(dayOfYear, tillageCount, tillageDays) : 0.0;
  grids_[kDaysSinceTillage][row][column] = tsbb;

  // Turns the step's water into an hourly rate: 5 in a step of 30 minutes is 5 / 0.5 = 10 per
  // hour.
  const double intensity = water / (dt / kMinutesPerHourValue);
  double& pause = grids_[kRainPause][row][column];
  // Updated ahead of the energy, because AccumulatedEnergy takes the new pause together with the
  // zone's minimum.
  pause = RainPauseAfter(pause, intensity, dt);

  double& energy = grids_[kKineticEnergy][row][column];
  double capacity = 0.0;
  const double minimumPause = minimumRainPause_[static_cast<std::size_t>(ZonePositionOf(row, column))];
  if (!entries || (!crust && method_ != Method::kExpressions)) {
    // Capacity stays 0 on this path and is not used: without a crust the runoff is set to 0 and
    // the water stays in arriving. Clearing the energy makes a crust that forms later start from
    // nothing.
    grids_[kDisposition][row][column] = 0.0;
    energy = 0.0;
  } else {
    const GrainSizeFractions& f = soil->GrainSizeDist;
    const double dg = GeometricMeanGrainDiameter(f);
    const double sand = f[0];
    if (method_ != Method::kExpressions) {
      const double initial = parameters_.a;
      const double final = FinalInfiltrationCapacity(parameters_, dg, sand);
      const double disposition = SiltingDisposition(parameters_, dg, sand, tsbb);
      grids_[kDisposition][row][column] = disposition;
      energy = AccumulatedEnergy(energy, tsbb, minimumPause, pause, intensity, UsleKineticEnergy(intensity), cover, dt);
      capacity = StepInfiltrationCapacity(initial, final, disposition, energy, dt);
    } else {
      SiltingUpEvaluator& e = *scratch.evaluator;
      std::array<double, 18> given{};
      // SU_PAR is used from element 1, so its ten values land in places 0 to 9 and the letters K
      // to R follow from place 10.
      for (std::size_t p = 0; p < 10; ++p) given[p] = soil->SU_PAR[p + 1];
      given[10] = dg;         // K
      given[11] = sand;       // L
      given[12] = f[2];       // M, clay
      given[13] = f[1];       // N, silt
      given[14] = tsbb;       // O
      given[15] = intensity;  // P
      given[16] = energy;     // Q
      given[17] = dt;         // R
      e.Give(given);
      // The statements run in two groups because the energy is worked out between them. The first
      // group has to supply Z and W; W takes the place that UsleKineticEnergy fills in the other
      // methods.
      e.Run(statements_, 0, statements_.secondGroupStart);
      grids_[kDisposition][row][column] = e.Get("Z");
      energy = AccumulatedEnergy(energy, tsbb, minimumPause, pause, intensity, e.Get("W"), cover, dt);
      // During the first group Q held the energy left by the previous step; the second group must
      // see the new sum before V is read.
      e.Set("Q", energy);
      e.Run(statements_, statements_.secondGroupStart, statements_.all.size());
      capacity = e.Get("V");
    }
  }

  const double total = water + storage;
  storage = total;
  arriving = total;
  double& runoff = grids_[kDirectRunoff][row][column];
  // Without a crust nothing runs off. The rest goes back to arriving: a total of 12 with 4 of
  // runoff leaves 8.
  runoff = crust ? DirectRunoff(total, capacity) : 0.0;
  arriving = total - runoff;
  for (int t = 1; t <= tracerCount_; ++t) {
    TracerLink& link = tracerLinks_[static_cast<std::size_t>(t)];
    SurfaceTracer state{link.concstor[row][column], link.concflux[row][column]};
    TracerIntoDirectRunoff(tracers_[static_cast<std::size_t>(t)], total, runoff, state);
    link.concstor[row][column] = state.stored;
    link.concflux[row][column] = state.flux;
  }
}

void siltingupclass::CopyFromMaster(int row, int column) {
  const HruRecord& master =
      MasterOfCell(hrus_, (*hruGrid_)[row][column], row, column, "HydrologicResponseUnits", log_);
  const int r = master.row;
  const int c = master.column;
  (*surfaceStorage_)[row][column] = (*surfaceStorage_)[r][c];
  for (int g : {kDaysSinceTillage, kRainPause, kKineticEnergy, kDisposition}) {
    grids_[static_cast<std::size_t>(g)][row][column] = grids_[static_cast<std::size_t>(g)][r][c];
  }
  (*arriving_)[row][column] = (*arriving_)[r][c];
  grids_[kDirectRunoff][row][column] = grids_[kDirectRunoff][r][c];
}

// The sums of every statistic are kept row by row and added in row order,
// so that the files do not depend on the thread count.
void siltingupclass::AddRowStatistics(int row) {
  const RowSpan span = SpanOfRow(row);
  for (int column = span.first; column <= span.last; ++column) {
    // Takes copied cells as well as computed ones, so a response unit counts with all its cells in
    // the instance.
    if (!IsInstanceCell(row, column)) continue;
    const int zone = ZonePositionOf(row, column);
    const double runoff = grids_[kDirectRunoff][row][column];
    statistics_[0]->AddRowValue(row, column, zone, grids_[kDisposition][row][column], 1.0);
    statistics_[1]->AddRowValue(row, column, zone, runoff, 1.0);
    for (int t = 1; t <= tracerCount_; ++t) {
      const TracerLink& link = Tracer(t);
      link.statistic->AddRowValue(row, column, zone, link.concflux[row][column], runoff);
    }
  }
}

}  // namespace tavrin
