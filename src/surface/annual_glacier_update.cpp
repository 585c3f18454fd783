/*
 * Adjusts the glacier cover of the grid to each glacier's new ice volume. UpdateGlacierAreas adds
 * the mass balance to the volume, has AreaFromVolume turn it into a target area and expresses the
 * gap to the old area as a number of cells. FitGlacierToArea spreads that number over the
 * elevation bands in a fixed schedule; whatever the bands cannot take leads to a rebuild, with new
 * border cells if the glacier grows, and another pass. The bands hold pointers into the fraction
 * and code grids, so a change to a band cell is at once a change to the grid.
 */
#include "surface/annual_glacier_update.h"

#include <cmath>
#include <cstddef>
#include <unordered_set>

#include "framework/unit_conversions.h"

namespace tavrin::glacier {

namespace {

// The cell size is in metres: 100 gives 100 * 100 / 1,000,000 = 0.01 km2.
double SquareKilometresOfCell(double cellSize) { return cellSize * cellSize / kSquareMetresPerSquareKilometre; }

// Clears only what a recount fills; volume and the reference values must survive, because a
// rebuild calls this in the middle of the fitting.
void ResetCount(GlacierRecord& record) {
  record.cellCount = 0;
  record.area = 0.0;
  record.lowest = kUnsetLowest;
  record.highest = kUnsetHighest;
}

}  // namespace

// Level 0 holds the total and levels 1..firnLevels equal parts of it: 600 over 4 levels gives 150
// each. With no levels only the total is set.
void SetNewCellFirn(double* levels, int firnLevels, double total) {
  levels[0] = total;
  for (int level = 1; level <= firnLevels; ++level) levels[level] = total / firnLevels;
}

// Counts per band the cells that can still move in the direction of cellsToAdd, and flags the
// others so that ChangeBandCells passes over them. When growing, fractions 1.0, 0.4 and 0.0 give a
// count of 2 and flag the first. Flags are set here but not cleared, and a cellsToAdd of 0 flags
// every cell.
std::vector<long> CountChangeableCells(GlacierRecord& record) {
  const double w = record.cellsToAdd;
  std::vector<long> counts(record.bands.size(), 0);
  for (std::size_t i = 0; i < record.bands.size(); ++i) {
    ElevationBand& band = record.bands[i];
    for (std::size_t cell = 0; cell < band.fractions.size(); ++cell) {
      const double f = *band.fractions[cell];
      const bool changeable = (w > 0.0 && f < 1.0) || (w < 0.0 && f > 0.0);
      if (changeable) {
        ++counts[i];
      } else {
        band.exhausted[cell] = 1;
      }
    }
  }
  return counts;
}

namespace {

// Band i is changed n - i times per pass, band 0 another extra-weight * n times.
double ScheduleWeight(const GlacierRecord& record, const std::vector<long>& counts) {
  // Example: counts 2, 4 and 5 with an extra weight of 1 give 2*3 + 4*2 + 5*1 = 19, plus 1*2*3 =
  // 6, so 25. This must match the loops of RunBandSchedule, or the schedule would place too much
  // or too little.
  const double n = static_cast<double>(counts.size());
  double weight = 0.0;
  for (std::size_t i = 0; i < counts.size(); ++i) weight += static_cast<double>(counts[i]) * (n - static_cast<double>(i));
  if (!counts.empty()) weight += record.extraWeightBand0 * static_cast<double>(counts[0]) * n;
  return weight;
}

double PerCellChange(const GlacierRecord& record, const std::vector<long>& counts) {
  const double weight = ScheduleWeight(record, counts);
  return weight > 0.0 ? record.cellsToAdd / weight : 0.0;
}

}  // namespace

// Needs cellsToAdd set beforehand, and marks exhausted cells in the bands as a side effect.
double GlacierCellsPerIteration(GlacierRecord& record) {
  return PerCellChange(record, CountChangeableCells(record));
}

double ChangeBandCells(ElevationBand& band, double d, std::ostream& errors) {
  long taking = 0;
  for (const int flag : band.exhausted) taking += flag == 0 ? 1 : 0;
  double share = d * static_cast<double>(taking);
  double rest = share;
  int sweeps = 0;
  while (true) {
    const double b = taking < 1 ? 0.0 : share / static_cast<double>(taking);
    taking = 0;
    rest = share;
    for (std::size_t cell = 0; cell < band.fractions.size(); ++cell) {
      if (band.exhausted[cell] != 0 || *band.codes[cell] < 0.0) continue;
      double& fraction = *band.fractions[cell];
      const double old = fraction;
      const double changed = old + b;
      if (changed < 0.0) {
        // The cell melts away and leaves the glacier.
        fraction = 0.0;
        *band.codes[cell] = kRemovedCellCode;
        // The cell gave up only its old fraction, so a negative rest moves towards 0 by that
        // amount.
        rest += old;
      } else if (changed > 1.0) {
        fraction = 1.0;
        rest -= 1.0 - old;
      } else {
        fraction = changed;
        rest -= b;
        ++taking;
      }
    }
    ++sweeps;
    // Stop when the rest is placed or when a sweep moved practically nothing; with no cell left to
    // take a share, b is 0 and the second test ends the loop.
    const bool placed = std::abs(rest) <= kCellsTolerance;
    const bool stalled = std::abs(share - rest) <= kCellsTolerance;
    if (placed || stalled || sweeps >= kMaximumSweeps) break;
    // The next sweep shares the rest among the cells that took their full share.
    share = rest;
  }
  if (sweeps >= kMaximumSweeps && std::abs(rest) > kCellsTolerance) {
    errors << "error: could not remove or add the required number of cells for the glacier" << '\n';
  }
  return rest;
}

// Pass by pass one more band joins in: band 0, then 0 and 1, up to all bands, so band 0 changes
// most. The remainder in the record covers just the latest pass, while the returned sum covers all
// of them. Without bands the result is 0, which reads as fully placed, so callers must check for
// changeable cells first.
double RunBandSchedule(GlacierRecord& record, double d, std::ostream& errors) {
  double unplaced = 0.0;
  const std::size_t n = record.bands.size();
  for (std::size_t last = 0; last < n; ++last) {
    record.remainder = 0.0;
    for (std::size_t band = 0; band <= last; ++band) {
      record.remainder += ChangeBandCells(record.bands[band], d, errors);
      if (band != 0) continue;
      for (int extra = 0; extra < record.extraWeightBand0; ++extra) {
        record.remainder += ChangeBandCells(record.bands[0], d, errors);
      }
    }
    unplaced += record.remainder;
  }
  return unplaced;
}

namespace {

// Tried in this order, from the strictest condition to the loosest. The loose stages also accept
// negative fractions.
enum class GrowthStage : int { kBareNextToBareIce = 1, kEmptyNextToIce = 2, kBareNextToBareIceLoose = 3, kEmptyNextToIceLoose = 4 };

// The bare stages take only cells without a glacier code; the empty stages ignore the code, so a
// cell that already has one can be taken too.
bool IsCandidate(GrowthStage stage, double fraction, double code) {
  switch (stage) {
    case GrowthStage::kBareNextToBareIce:
      return code < 0.0 && fraction == 0.0;
    case GrowthStage::kEmptyNextToIce:
      return fraction == 0.0;
    case GrowthStage::kBareNextToBareIceLoose:
      return code < 0.0 && fraction <= 0.0;
    case GrowthStage::kEmptyNextToIceLoose:
      return fraction <= 0.0;
  }
  return false;
}

bool NeedsBareIceNeighbour(GrowthStage stage) {
  return stage == GrowthStage::kBareNextToBareIce || stage == GrowthStage::kBareNextToBareIceLoose;
}

// The first 4-neighbour, north, east, south, west, that is fully covered by
// the glacier in the cell's subbasin (and bare ice where the stage asks);
// row 0 when there is none.
GlacierCell FullGlacierNeighbour(const GlacierList& list, const GlacierRecord& record, GrowthStage stage, int row,
                               int column) {
  const GlacierGrids& grids = list.Grids();
  const GlacierDomain& domain = list.Domain();
  const double zone = (*grids.soilZones)[row][column];
  // The negative code is ruled out before GlacierCodeOf is applied to it.
  const auto qualifies = [&](int i, int j) {
    if ((*grids.soilZones)[i][j] != zone || (*grids.fraction)[i][j] != 1.0) return false;
    if ((*grids.codes)[i][j] < 0.0 || GlacierCodeOf((*grids.codes)[i][j]) != record.code) return false;
    return !NeedsBareIceNeighbour(stage) || list.FirnTotal(i, j) < kBareIceFirn;
  };
  // Each border test precedes the grid access, as rows and columns run from 1. The first match
  // also decides whose firn the new cell inherits.
  if (row > 1 && qualifies(row - 1, column)) return {row - 1, column};
  if (column < domain.columns && qualifies(row, column + 1)) return {row, column + 1};
  if (row < domain.rows && qualifies(row + 1, column)) return {row + 1, column};
  if (column > 1 && qualifies(row, column - 1)) return {row, column - 1};
  return {};
}

// A cell joining next to bare ice starts without firn; in the other stages it takes over the total
// of the neighbour that admitted it.
void GiveNewCellFirn(GlacierGrids& grids, GrowthStage stage, int row, int column, const GlacierCell& from) {
  if (grids.firnTotal == nullptr) return;
  const double total = NeedsBareIceNeighbour(stage) ? 0.0 : (*grids.firnTotal)[from.row][from.column];
  (*grids.firnTotal)[row][column] = total;
  if (grids.firnStack != nullptr) SetNewCellFirn((*grids.firnStack)[row][column], grids.firnLevels, total);
}

// New cells get fraction 0, and a neighbour must have exactly 1, so cells added during the scan
// cannot admit others: one call grows at most one ring, whatever the scan order.
void GrowInStage(GlacierList& list, GlacierRecord& record, GrowthStage stage, std::vector<GlacierCell>& added) {
  GlacierGrids& grids = list.Grids();
  list.ForEachDomainCell([&](int i, int j) {
    if (!IsCandidate(stage, (*grids.fraction)[i][j], (*grids.codes)[i][j])) return;
    const GlacierCell from = FullGlacierNeighbour(list, record, stage, i, j);
    if (from.row == 0) return;
    (*grids.fraction)[i][j] = 0.0;
    (*grids.codes)[i][j] = static_cast<double>(record.code);
    GiveNewCellFirn(grids, stage, i, j, from);
    AddCellToBand(record, &(*grids.fraction)[i][j], &(*grids.codes)[i][j], (*grids.elevation)[i][j]);
    added.push_back(GlacierCell{i, j});
  });
}

}  // namespace

// Returns the cells added by the first stage that finds any, or none for an unknown code. The
// bands are emptied first and then receive just the new cells, so the caller has to build them
// again for the whole glacier.
std::vector<GlacierCell> GrowGlacier(GlacierList& list, int code) {
  std::vector<GlacierCell> added;
  GlacierRecord* record = list.RecordOfCode(code);
  if (record == nullptr) return added;
  EmptyBands(*record);
  for (const GrowthStage stage : {GrowthStage::kBareNextToBareIce, GrowthStage::kEmptyNextToIce,
                                  GrowthStage::kBareNextToBareIceLoose, GrowthStage::kEmptyNextToIceLoose}) {
    GrowInStage(list, *record, stage, added);
    if (!added.empty()) break;
  }
  return added;
}

namespace {

// Volume change of the past year [km2 * m]: the mass balance since the last
// evaluation as ice over the glacierized part of each cell.
void AddVolumeChanges(GlacierList& list) {
  const GlacierGrids& grids = list.Grids();
  const double cellArea = SquareKilometresOfCell(list.Domain().cellSize);
  list.ForEachDomainCell([&](int i, int j) {
    const double f = (*grids.fraction)[i][j];
    const double cellCode = (*grids.codes)[i][j];
    // Written as negated comparisons so that a fraction or code that is not a number is skipped as
    // well.
    if (!(f >= 0.0) || !(cellCode >= 0.0)) return;
    GlacierRecord* record = list.RecordOfCode(GlacierCodeOf(cellCode));
    if (record == nullptr) return;
    const double balance = (*grids.massBalance)[i][j] - (*grids.oldMassBalance)[i][j];
    // Example: 1000 mm of ice over half of a 100 m cell adds 1000 * 0.5 / 1000 * 0.01 = 0.005 km2
    // * m.
    record->volume += balance / kIceConversionFactor * f / kMmPerM * cellArea;
  });
}

// The cells a growth added have fraction 0, which the band scan takes only
// when the glacier has no other changeable cell; without them the glacier
// could only grow ring after ring of empty cells. They join the bands here.
void AddGrownCellsToBands(GlacierList& list, GlacierRecord& record, const std::vector<GlacierCell>& grown) {
  // The address of its fraction identifies a cell. A cell entered twice would be counted twice and
  // changed twice per visit.
  std::unordered_set<const double*> inBands;
  for (const ElevationBand& band : record.bands) inBands.insert(band.fractions.begin(), band.fractions.end());
  GlacierGrids& grids = list.Grids();
  for (const GlacierCell& cell : grown) {
    double* fraction = &(*grids.fraction)[cell.row][cell.column];
    if (inBands.count(fraction) != 0) continue;
    AddCellToBand(record, fraction, &(*grids.codes)[cell.row][cell.column], (*grids.elevation)[cell.row][cell.column]);
  }
}

// Growth has to write its codes to the grid before the recount, and the grown cells join after the
// bands are built. Shrinking needs no step of its own here, since ChangeBandCells has already
// marked the melted cells in the grid.
void RebuildGlacier(GlacierList& list, GlacierRecord& record, double cellsToAdd) {
  DiagnosticLog* log = list.Log();
  ResetCount(record);
  std::vector<GlacierCell> grown;
  if (cellsToAdd > 0.0) {
    if (log != nullptr) *log << "DEBUG: " << "growing the glacier..." << kEndEntry;
    grown = GrowGlacier(list, record.code);
  } else {
    if (log != nullptr) *log << "DEBUG: " << "shrinking the glacier..." << kEndEntry;
  }
  list.CountGlacierCells(record.code);
  BuildElevationBands(record);
  list.UpdateGlacierGrids(record.code);
  AddGrownCellsToBands(list, record, grown);
}

void LogGlacierStart(DiagnosticLog* log, std::size_t position, const GlacierRecord& record) {
  if (log == nullptr) return;
  *log << "DEBUG: " << "Glacier:\t" << position << "\n"
       << "Old Volume:\t" << record.referenceVolume << "\n"
       << "New Volume:\t" << record.volume << "\n"
       << "Old Area:\t" << record.referenceArea << "\n"
       << "New Area:\t" << record.area << "\n"
       << kEndEntry;
}

void LogPass(DiagnosticLog* log, double cellsToAdd, long changeable, double d) {
  if (log == nullptr) return;
  *log << "DEBUG: " << "number of cells to add: \t" << cellsToAdd << "\n"
       << "number of changeable cells: \t" << changeable << "\n"
       << "fraction of cells to add per iteration: \t" << d << kEndEntry;
}

void LogTooManyPasses(DiagnosticLog* log, std::size_t position) {
  if (log == nullptr) return;
  *log << "WARNING: \n----------- WARNING: ----------\nThere were too many iterations when trying to remove or add "
          "glacier areas for glacier"
       << position << "\n-----------------------------\n"
       << kEndEntry;
}

// Changes the glacier's cells until it covers its new area; returns the
// cells still to add (0 within the tolerance).
double FitGlacierToArea(GlacierList& list, std::size_t position, GlacierRecord& record, double w) {
  int passes = 0;
  while (std::abs(w) > kCellsTolerance) {
    record.cellsToAdd = w;
    const std::vector<long> counts = CountChangeableCells(record);
    long changeable = 0;
    for (const long c : counts) changeable += c;
    bool reached = false;
    if (changeable > 0) {
      const double d = PerCellChange(record, counts);
      LogPass(list.Log(), w, changeable, d);
      w = RunBandSchedule(record, d);
      reached = std::abs(w) <= kCellsTolerance;
    }
    if (!reached) RebuildGlacier(list, record, w);
    ++passes;
    if (passes >= kMaximumPasses && std::abs(w) > kCellsTolerance) {
      LogTooManyPasses(list.Log(), position);
      break;
    }
  }
  return std::abs(w) > kCellsTolerance ? w : 0.0;
}

}  // namespace

void UpdateGlacierAreas(GlacierList& list) {
  std::vector<GlacierRecord>& records = list.Records();
  if (records.empty()) return;
  // Volumes restart from the reference before AddVolumeChanges adds to them, and this is done for
  // all glaciers before any fraction changes, because the balance is weighted with the old cover.
  for (GlacierRecord& record : records) {
    ResetCount(record);
    record.volume = record.referenceVolume;
  }
  list.CountGlacierCells(kAllGlaciers);
  for (GlacierRecord& record : records) BuildElevationBands(record);
  list.UpdateGlacierGrids(kAllGlaciers);
  AddVolumeChanges(list);
  DiagnosticLog* log = list.Log();
  if (log != nullptr) *log << "DEBUG: Glacierbalance\n" << kEndEntry;
  for (std::size_t position = 0; position < records.size(); ++position) {
    GlacierRecord& record = records[position];
    AreaFromVolume(record);
    // Kept aside because a rebuild resets record.area.
    const double targetArea = record.area;
    record.remainder = 0.0;
    // Example: a target of 2.00 km2 against 2.05 km2 with 100 m cells gives -0.05 / 0.01 = -5
    // cells.
    const double w = (targetArea - record.referenceArea) / SquareKilometresOfCell(record.cellSize);
    record.cellsToAdd = w;
    LogGlacierStart(log, position, record);
    const double unplaced = FitGlacierToArea(list, position, record, w);
    if (log != nullptr) *log << "DEBUG: " << "---------------------------------\n\n" << kEndEntry;
    // A rebuilding pass recounts the area from the grid before the later
    // passes change it; the glacier covers the target less what could not be
    // placed.
    record.area = targetArea - unplaced * SquareKilometresOfCell(record.cellSize);
    // The reached area, not the target, becomes the reference, so cells left unplaced enter the
    // next call's difference again. With -1 cell unplaced in the example above, it is 2.00 + 0.01
    // = 2.01 km2.
    record.referenceArea = record.area;
    record.referenceVolume = record.volume;
  }
}

}  // namespace tavrin::glacier
