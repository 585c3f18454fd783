/*
 * Keeps a lake's water as ponding on its grid cells and converts between that ponding and one
 * volume with mixed concentrations. Link takes the grids, then Init collects the cells and builds
 * the bed and the level table that the later calls rely on. In a step, StepFluxesAndState sums
 * fluxes, water and tracers over the wet cells, and SetLevel spreads a volume back as one flat
 * level. Both directions use amount_ to tell whether a tracer is stored as an amount or as a
 * concentration.
 */
#include "routing/reservoirs/reservoir_lake.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/fatal_error.h"
#include "framework/unit_conversions.h"

namespace tavrin::routing {

namespace {

// Lake tops within this of the first cell's form one level [m].
constexpr double kTopTolerance = 0.01;
// The bottom and top searches start from these [m a.s.l.].
constexpr double kBottomStart = 9999.0;
constexpr double kTopStart = 0.0;
// A vertical soil flux at or below this is no exchange [m/s].
constexpr double kNoFlux = 1e-10;

}  // namespace

// Tracer indices start at 1 to match grids_.tracers; a tracer without an entry in tracers counts
// as a concentration. The geometry's row spans and zone codes are views, so their data must still
// exist when Init reads them.
void Lake::Link(LakeGrids grids, const LakeGeometry& geometry, std::span<const TracerInfo> tracers, int tracerCount) {
  grids_ = std::move(grids);
  geometry_ = geometry;
  tracers_ = tracerCount;
  amount_.assign(static_cast<std::size_t>(tracerCount) + 1, 0);
  for (int t = 1; t <= tracerCount && static_cast<std::size_t>(t) < tracers.size(); ++t) {
    // As the soil holds it: only an evaporating substance as a concentration.
    amount_[static_cast<std::size_t>(t)] = tracers[static_cast<std::size_t>(t)].evaporating == 1 ? 0 : 1;
  }
}

void Lake::Init(DiagnosticLog* log, int number, int subbasinCode) {
  number_ = number;
  const Matrix& codes = *grids_.codes;
  const Matrix& zones = *grids_.zones;
  const Matrix& dem = *grids_.dem;
  const Matrix& maxPonding = *grids_.maxPonding;
  const double code = static_cast<double>(number);
  // The box starts inverted, first beyond last, so that the first cell found sets all four bounds.
  LakeBox box{geometry_.rows + 1, 0, geometry_.columns + 1, 0};
  std::vector<double> dems;
  cells_.clear();
  double firstTop = 0.0;
  double top = kTopStart;
  double bottom = kBottomStart;
  for (int i = 1; i <= geometry_.rows; ++i) {
    int first = 1;
    int last = geometry_.columns;
    // A row without a span is searched over its full width; the loop below clips a span to columns
    // 1 to the last.
    if (static_cast<std::size_t>(i) < geometry_.rowSpans.size()) {
      first = geometry_.rowSpans[static_cast<std::size_t>(i)].first;
      last = geometry_.rowSpans[static_cast<std::size_t>(i)].last;
    }
    for (int j = std::max(first, 1); j <= std::min(last, geometry_.columns); ++j) {
      if (zones[i][j] == geometry_.nodata || codes[i][j] != code) continue;
      // Example: a bed at 100.25 m with 750 mm of maximum ponding has its top at 101.0 m.
      const double cellTop = dem[i][j] + maxPonding[i][j] / kMmPerM;
      if (dems.empty()) firstTop = cellTop;
      // Each cell is compared with the first one, not with its neighbour, so small differences
      // cannot add up; against 101.0 m a top of 101.005 m passes and 101.02 m fails.
      if (std::fabs(cellTop - firstTop) > kTopTolerance) {
        FailWith(log, error_code::kLakeLevelsDiffer, "FATAL: \n============== ERROR ====================\n",
                 "Error in initialization for lake ", number, ".",
                 "All Cells for a lake must have the same Altitude value for DEM + MAXPOND\n", "Value at row ", i,
                 ", col ", j, " is ", cellTop, "\n", "but first value of dhm for this lake was ", firstTop, "\n",
                 "\n\n=======================================\n");
      }
      // The range is tested before the cast, so a zone code outside the list is never used as an
      // index; it gets zone index 0.
      const double zone = std::trunc(zones[i][j]);
      const int index = zone >= 0.0 && zone < static_cast<double>(geometry_.codeToIndex.size())
                            ? geometry_.codeToIndex[static_cast<std::size_t>(zone)]
                            : 0;
      if (index != geometry_.subbasinIndex) {
        FailWith(log, error_code::kLakeOutsideSubbasin, "FATAL:  error in routing description or LAKE grid:\n",
                 " Lake ", number, " must be located completely within subbasin ", subbasinCode, ".");
      }
      box.firstRow = std::min(box.firstRow, i);
      box.lastRow = std::max(box.lastRow, i);
      box.firstColumn = std::min(box.firstColumn, j);
      box.lastColumn = std::max(box.lastColumn, j);
      dems.push_back(dem[i][j]);
      cells_.push_back(Cell{i, j});
      bottom = std::min(bottom, dem[i][j]);
      top = std::max(top, cellTop);
    }
  }
  // Without a cell there is no level to build a table on.
  if (dems.empty()) {
    FailWith(log, error_code::kLakeOutsideSubbasin, "FATAL:  error in routing description or LAKE grid:\n", " Lake ",
             number, " of subbasin ", subbasinCode, " has no cell with its code in lake_codes within the zone grid.");
  }
  box_ = box;
  // dems is moved away here, so its last use must come before. The bed must stand before
  // FillVolumes, which takes the volumes of the table levels from it.
  bed_ = LakeBed(std::move(dems), CellArea());
  table_ = TableLevels(top, bottom);
  FillVolumes(table_, bed_);
  WriteWaterlevelVolumeFile(log, number, table_);
}

// With 11 entries, 3 rule rows give level[3] and 10 give the bottom entry; 11 or more, or a
// negative count, fall back to the bottom level. The warning is skipped without a log.
void Lake::SetOverflowLevel(DiagnosticLog* log, int ruleRows) {
  const int entries = table_.Entries();
  if (entries == 0) return;
  if (ruleRows >= 0 && ruleRows <= entries - 1) {
    overflowLevel_ = table_.level[static_cast<std::size_t>(ruleRows)];
    return;
  }
  overflowLevel_ = table_.level.back();
  if (log != nullptr) {
    *log << "WARNING: lake " << number_ << ": its operating table has " << ruleRows << " rows, more than the "
         << entries - 1 << " levels of its waterlevel-volume table below the top; the bottom level " << overflowLevel_
         << " m a.s.l. is its overflow level" << kEndEntry;
  }
}

// Adds concentration times volume, not a concentration, so DivideByVolume must follow once the
// cells are summed. Example: 200 mm on a 10 m cell are 20 m3, and at concentration 3 they add 60
// to state[t].
void Lake::AddCell(int i, int j, double ponding, std::span<double> state) const {
  const double volume = ponding / kMmPerM * CellArea();
  state[0] += volume;
  for (int k = 1; k <= tracers_; ++k) {
    const std::size_t t = static_cast<std::size_t>(k);
    state[t] += PondConcentration(amount_[t] != 0, (*grids_.tracers[t])[i][j][0], ponding) * volume;
  }
}

// Turns the summed masses into volume-weighted means; calling it twice on one state would divide
// twice. An empty lake gets 0 instead of a division by zero.
void Lake::DivideByVolume(std::span<double> state) const {
  for (int k = 1; k <= tracers_; ++k) {
    double& c = state[static_cast<std::size_t>(k)];
    c = state[0] > 0.0 ? c / state[0] : 0.0;
  }
}

void Lake::StateFromPonding(std::span<double> state) const {
  std::fill(state.begin(), state.end(), 0.0);
  const Matrix& ponding = *grids_.ponding;
  ForEachCell([&](int i, int j) {
    if (ponding[i][j] > 0.0) AddCell(i, j, ponding[i][j], state);
    return true;
  });
  DivideByVolume(state);
}

// Reads the volume from its argument and never from state[0]; only the concentrations from index 1
// are used.
double Lake::SetLevel(double volume, std::span<const double> state) {
  const double level = bed_.LevelOfVolume(volume);
  Matrix& ponding = *grids_.ponding;
  const Matrix& dem = *grids_.dem;
  int wet = 0;
  ForEachCell([&](int i, int j) {
    // With the level at 101.2 m a bed at 100.9 m gets 300 mm and one at 101.5 m falls dry. At
    // concentration 2 the wet cell stores 600 in amount form, or 2 as a concentration.
    const double depth = level - dem[i][j];
    const double p = depth > 0.0 ? depth * kMmPerM : 0.0;
    ponding[i][j] = p;
    if (p > 0.0) ++wet;
    // Dry cells are set to 0 too, or substance from an earlier, higher level would stay behind in
    // them.
    for (int k = 1; k <= tracers_; ++k) {
      const std::size_t t = static_cast<std::size_t>(k);
      (*grids_.tracers[t])[i][j][0] = p > 0.0 ? PondStoredValue(amount_[t] != 0, state[t], p) : 0.0;
    }
    return true;
  });
  return wet * CellArea();
}

// Takes one cell as a sample of the whole lake, which fits only when the ponding lies at one level
// with one mixture.
void Lake::StateOfFirstWetCell(std::span<double> state) const {
  std::fill(state.begin(), state.end(), 0.0);
  const Matrix& ponding = *grids_.ponding;
  const Matrix& dem = *grids_.dem;
  ForEachCell([&](int i, int j) {
    const double p = ponding[i][j];
    if (!(p > 0.0)) return true;
    // Ponding plus bed height gives the water level: 300 mm over 100.9 m is 101.2 m, and the bed
    // turns that into the volume of the whole lake.
    state[0] = bed_.VolumeAtLevel(p / kMmPerM + dem[i][j]);
    for (int k = 1; k <= tracers_; ++k) {
      const std::size_t t = static_cast<std::size_t>(k);
      state[t] = PondConcentration(amount_[t] != 0, (*grids_.tracers[t])[i][j][0], p);
    }
    // Ends the pass, so later wet cells do not overwrite the state.
    return false;
  });
}

// Water gained by the lake counts as positive in precipitation and ground, while
// evapotranspiration is a loss kept as a positive number that the balance subtracts.
void Lake::AddFluxes(int i, int j, double stepSeconds, LakeFluxes& f) const {
  const double area = CellArea();
  f.evapotranspiration += (*grids_.realTranspiration)[i][j] * area / kMmPerM;
  f.precipitation += (*grids_.waterInput)[i][j] * area / kMmPerM;
  // The ground exchange needs both grids; if one is missing it stays 0.
  if (grids_.qDown == nullptr || grids_.baseflow == nullptr) return;
  const double q = (*grids_.qDown)[i][j][0];
  // A flux of 2e-7 m/s through 100 m2 in 3600 s books 0.072 m3. Baseflow counts only where the
  // vertical flux is negligible, so a cell never books both.
  if (std::fabs(q) > kNoFlux) {
    f.ground += q * area * stepSeconds;
  } else {
    f.ground -= (*grids_.baseflow)[i][j] * area * stepSeconds;
  }
}

LakeFluxes Lake::StepFluxes(double stepSeconds) const {
  LakeFluxes f;
  const Matrix& ponding = *grids_.ponding;
  ForEachCell([&](int i, int j) {
    if (ponding[i][j] > 0.0) AddFluxes(i, j, stepSeconds, f);
    return true;
  });
  return f;
}

// Must run before SetLevel in a step. Dry cells are left out of the fluxes as well as the state,
// so rain on a cell without ponding is not booked.
LakeFluxes Lake::StepFluxesAndState(double stepSeconds, std::span<double> state) const {
  LakeFluxes f;
  std::fill(state.begin(), state.end(), 0.0);
  const Matrix& ponding = *grids_.ponding;
  ForEachCell([&](int i, int j) {
    const double p = ponding[i][j];
    if (!(p > 0.0)) return true;
    AddFluxes(i, j, stepSeconds, f);
    AddCell(i, j, p, state);
    return true;
  });
  DivideByVolume(state);
  return f;
}

// Counts the ponding as it is now, which may differ from the area SetLevel returned once the soil
// has changed the cells.
double Lake::WettedArea() const {
  const Matrix& ponding = *grids_.ponding;
  int wet = 0;
  ForEachCell([&](int i, int j) {
    if (ponding[i][j] > 0.0) ++wet;
    return true;
  });
  return wet * CellArea();
}

}  // namespace tavrin::routing
