// Creation of the land-use parameter grids at the model start: find the
// grids given as standard or variable grids, register the missing ones,
// set up the phenology state and fill everything for the start date.

#include "tables/landuse_parameter_grids.h"

#include <cmath>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"

namespace tavrin {

namespace {

// The position of a name is the value of its LayerParameter: CreateLayerGrids stores the grid of
// name p in layerGrids_[p]. A new parameter needs its name at the matching place; too short a list
// would still compile and end in null names.
constexpr std::array<const char*, static_cast<std::size_t>(LayerParameter::kCount)> kLayerGridNames = {
    "root_depth",
    "vegetation_coverage_degree",
    "leaf_area_index",
    "SurfaceCanopyResistance",
    "SurfaceIntercepResistance",
    "RoughnessLength",
    "VegetationStart",
    "VegetationStop",
    "VegetationDuration"};

constexpr int kStartTimesWriteCode = 3;
constexpr double kAltitudeShiftBase = 400.0;  // table fixpoint days hold at this altitude [m]
constexpr double kMinRootDepth = 0.01;        // [m]
constexpr double kMinRoughness = 0.01;        // [m]

// Land uses whose season start is found by forcing from the first season on.
bool HasFirstSeason(LanduseMethod m) {
  return m == LanduseMethod::kDynamicPhenology1 || m == LanduseMethod::kDynamicPhenology2 ||
         m == LanduseMethod::kDynamicPhenology4;
}

// Method 3 is dynamic without a first season: it makes the phenology grids necessary, but
// InitialiseCell leaves its cells in them as they are.
bool IsDynamic(LanduseMethod m) { return HasFirstSeason(m) || m == LanduseMethod::kDynamicPhenology3; }

// These methods keep fixpoint days per cell and so need the MultipleStartTimes stacks. Method 4
// belongs to both groups: it has a first season and cell fixpoints.
bool HasCellFixpoints(LanduseMethod m) {
  return m == LanduseMethod::kDynamicPhenology3 || m == LanduseMethod::kDynamicPhenology4;
}

std::string LayerName(const char* base, int layer) { return base + std::to_string(layer); }

// A position outside the list counts as 0. In FillStartTimes a missing altitude dependence thus
// means no shift, and a missing forcing threshold is treated like a threshold of 0.
double TableValue(const std::vector<double>& list, int n) {
  return n >= 0 && static_cast<std::size_t>(n) < list.size() ? list[static_cast<std::size_t>(n)] : 0.0;
}

int TableDay(const std::vector<int>& days, int n) {
  return n >= 0 && static_cast<std::size_t>(n) < days.size() ? days[static_cast<std::size_t>(n)] : 0;
}

}  // namespace

// Layers count from 1, and element 0 of each list is unused. Layer 0, a layer beyond the list and
// a call before AllocateLists give null; LayerGridIndex gives 0 in the same cases, the index that
// also stands for "no grid" in FindGrid.
Matrix* LanduseParameterGrids::LayerGrid(LayerParameter parameter, int layer) const {
  const LayerGridList& list = layerGrids_[static_cast<std::size_t>(parameter)];
  return layer >= 1 && static_cast<std::size_t>(layer) < list.size() ? list[static_cast<std::size_t>(layer)] : nullptr;
}

int LanduseParameterGrids::LayerGridIndex(LayerParameter parameter, int layer) const {
  const std::vector<int>& list = layerIndices_[static_cast<std::size_t>(parameter)];
  return layer >= 1 && static_cast<std::size_t>(layer) < list.size() ? list[static_cast<std::size_t>(layer)] : 0;
}

// ownedGrids_ owns the matrix, while the registry and the layer lists get the bare pointer. Each
// matrix is held by its own unique_ptr, so the pointer stays valid when the vector grows.
Matrix* LanduseParameterGrids::NewGrid() {
  ownedGrids_.push_back(std::make_unique<Matrix>(s_.owner->matrix(1, s_.nrows, 1, s_.ncols)));
  return ownedGrids_.back().get();
}

// The grids created here take the records from the first free one on,
// one after the other.
void LanduseParameterGrids::FindFirstFreeRecord() {
  nextFree_ = s_.registry->FirstFreeRecord();
  if (nextFree_ >= GridRegistry::kLastRecord) {
    FailWith(s_.log, error_code::kNoFreeGrid, "FATAL: no free grid found in memory (at position ",
             GridRegistry::kLastRecord, ")\n");
  }
}

// Counts up without asking the registry again: with a first free record of 40 the new grids get
// 40, 41, 42. This relies on the records behind the first free one being free too, and on nobody
// else registering grids while Create runs.
int LanduseParameterGrids::NextFreeRecord() { return nextFree_++; }

// A grid found under the name is used with the values it holds, which is how given parameters and
// phenology states enter the model. Only a name that FindGrid answers with 0 gets a new matrix and
// a record.
LanduseParameterGrids::FoundGrid LanduseParameterGrids::FindOrCreateGrid(const std::string& name) {
  if (const int index = s_.owner->FindGrid(name); index != 0) {
    Matrix* grid = (*s_.registry)[index].grid;
    if (grid == nullptr) {
      FailWith(s_.log, error_code::kGridNotRegistered, "FATAL: the grid ", name,
               " is registered without data and cannot hold land-use parameters");
    }
    return {index, grid};
  }
  const int index = NextFreeRecord();
  Matrix* grid = NewGrid();
  s_.owner->RegisterGrid(index, name, grid, nullptr, 0, name, 0);
  ++registeredCount_;
  return {index, grid};
}

// A record found under a stack's name must hold a stack of the model
// geometry with enough levels; a grid given under that name (a standard or
// variable grid) is read again from its file as a stack.
Matrix3D* LanduseParameterGrids::StackOfRecord(int index, int levels) {
  // The stack read from the file is entered in the record, so a later search for the same name
  // finds it there and does not read it again. ownedStacks_ keeps it alive.
  GridRecord& record = (*s_.registry)[index];
  if (record.stack == nullptr) {
    ownedStacks_.push_back(std::make_unique<Matrix3D>());
    record.levelCount = s_.owner->ReadStack(record.fileName, *ownedStacks_.back());
    record.stack = ownedStacks_.back().get();
  }
  const Matrix3D& stack = *record.stack;
  // Larger stacks are accepted, smaller ones would be read past their end. With at most 5
  // fixpoints the start times need 6 levels, so a stack of 5 levels ends the run here.
  if (stack.FirstBound() < s_.nrows || stack.SecondBound() < s_.ncols || stack.ThirdBound() < levels) {
    FailWith(s_.log, error_code::kGridRead, "FATAL: the stack ", record.internalName, " (", record.fileName, ") holds ",
             static_cast<long long>(stack.ThirdBound()), " levels, ", levels, " are needed");
  }
  return record.stack;
}

// The flag created tells the caller whether the stack still has to be filled. A stack that was
// found carries a given state, which filling would overwrite.
LanduseParameterGrids::FoundStack LanduseParameterGrids::FindOrCreateStack(const std::string& name, int levels,
                                                                           int writeCode, bool& created) {
  if (const int index = s_.owner->FindGrid(name); index != 0) {
    created = false;
    Matrix3D* stack = StackOfRecord(index, levels);
    GridRecord& record = (*s_.registry)[index];
    // A record may hold a stack but no plain grid; the callers expect both, so the grid is added.
    if (record.grid == nullptr) record.grid = NewGrid();
    return {index, record.grid, stack};
  }
  created = true;
  const int index = NextFreeRecord();
  ownedStacks_.push_back(std::make_unique<Matrix3D>(s_.owner->d3_matrix(1, s_.nrows, 1, s_.ncols, levels)));
  Matrix3D* stack = ownedStacks_.back().get();
  Matrix* grid = NewGrid();
  s_.owner->RegisterGrid(index, name, grid, stack, levels, name, writeCode);
  ++registeredCount_;
  return {index, grid, stack};
}

// Has to run before AllocateLists, which sizes the phenology lists by the two flags, and before
// the start-time stacks are made, whose depth follows from maxFixpoints_. The maximum is taken
// over all entries from 1 on, so one depth fits every land use.
void LanduseParameterGrids::ScanTable() {
  const LanduseTable& table = *s_.table;
  for (std::size_t i = 1; i < table.size(); ++i) {
    const LanduseTableEntry& e = table[i];
    if (IsDynamic(e.method)) dynamicPhenology_ = true;
    if (HasCellFixpoints(e.method)) multipleStartTimes_ = true;
    if (e.FixpointCount > maxFixpoints_) maxFixpoints_ = e.FixpointCount;
  }
}

// A model start later in the year than maxStartJDforDP1 takes the season
// as started TStart days before the fixpoint after the dynamic one.
void LanduseParameterGrids::PresetDynamicStarts() {
  const ModelDate& start = s_.startDate;
  LanduseTable& table = *s_.table;
  for (std::size_t i = 1; i < table.size(); ++i) {
    LanduseTableEntry& e = table[i];
    if (!HasFirstSeason(e.method)) continue;
    // Switched on for the whole land use before any cell is looked at; InitialiseCell switches it
    // off again when it meets a cell with a chilling state.
    e.DP1StartActive = 1;
    const int startDay = LanduseTableEntry::DayOfYear(static_cast<int>(start.day), static_cast<int>(start.month),
                                                      static_cast<int>(start.year));
    // With maxStartJDforDP1 = 120, a model start on day 200 and the next fixpoint on day 150,
    // TStart becomes 120 - 150 = -30. InitialiseCell copies it to cells without a start of their
    // own. For an earlier model start TStart keeps its value.
    if (e.maxStartJDforDP1 < startDay) e.TStart = e.maxStartJDforDP1 - TableDay(e.JulDays, e.DynamicFixpoint + 1);
  }
}

// One element more than there are layers, so that the layer number is the index: 3 layers give
// lists of 4. Lists for phenology that no land use needs stay empty, and WriteEndState relies on
// that for the start times.
void LanduseParameterGrids::AllocateLists() {
  const auto size = static_cast<std::size_t>(s_.layerCount) + 1;
  for (LayerGridList& list : layerGrids_) list.assign(size, nullptr);
  for (std::vector<int>& list : layerIndices_) list.assign(size, 0);
  if (dynamicPhenology_) {
    for (LayerGridList* list :
         {&phenology_.forcingSum, &phenology_.phenoStart, &phenology_.chillingSum, &phenology_.fStar})
      list->assign(size, nullptr);
  }
  if (multipleStartTimes_) {
    phenology_.startTimes.assign(size, nullptr);
    startTimesIndices_.assign(size, 0);
  }
}

void LanduseParameterGrids::CreateTemperatureGrids() {
  const FoundGrid average = FindOrCreateGrid("TemperatureAVG");
  phenology_.temperatureAvg = average.grid;
  temperatureAvgIndex_ = average.index;
  phenology_.leafFallStart = FindOrCreateGrid("StartDayOfLeaveFall").grid;
  bool created = false;
  // The moving average is registered with the output mode of TemperatureAVG, so that grid has to
  // be found or created first.
  const int writeCode = (*s_.registry)[temperatureAvgIndex_].outputMode;
  const FoundStack moving = FindOrCreateStack("TemperatureMOVAVG7", kMovingAverageLevels, writeCode, created);
  phenology_.movingAverage = moving.grid;
  phenology_.movingAverageStack = moving.stack;
  movingAverageIndex_ = moving.index;
  // A stack that was found keeps its temperatures, so the average goes on from the given state;
  // only a new one is set to 0, or to nodata outside the zones.
  if (!created) return;
  const Matrix& zone = *s_.zoneGrid;
  for (int i = 1; i <= s_.nrows; ++i) {
    for (int j = 1; j <= s_.ncols; ++j) {
      const double value = zone[i][j] == s_.nodata ? s_.nodata : 0.0;
      (*moving.grid)[i][j] = value;
      // The levels of this stack count from 0, unlike its rows and columns.
      for (int k = 0; k < kMovingAverageLevels; ++k) (*moving.stack)[i][j][k] = value;
    }
  }
}

// Levels 1..M of a new stack: the cell's fixpoint days shifted with its
// altitude, -1 for a "DynamicPhenology_3" fixpoint still to be reached by
// forcing; level 0 the forcing sum of the last fixpoint already passed.
void LanduseParameterGrids::FillStartTimes(Matrix3D& stack, int layer) {
  const ModelDate& start = s_.startDate;
  const int startDay = LanduseTableEntry::DayOfYear(static_cast<int>(start.day), static_cast<int>(start.month),
                                                    static_cast<int>(start.year));
  const Matrix& zone = *s_.zoneGrid;
  const Matrix& landuse = *(*s_.layers)[static_cast<std::size_t>(layer)];
  for (int i = 1; i <= s_.nrows; ++i) {
    for (int j = 1; j <= s_.ncols; ++j) {
      double* r = stack[i][j];
      const LanduseTableEntry* e = EntryOfCell(*s_.table, landuse[i][j]);
      if (zone[i][j] == s_.nodata || e == nullptr) {
        for (int n = 1; n <= maxFixpoints_; ++n) r[n] = s_.nodata;
        continue;
      }
      const bool forcingFixpoints = e->method == LanduseMethod::kDynamicPhenology3;
      r[0] = 0;
      for (int n = 1; n <= maxFixpoints_; ++n) {
        // The stack is as deep as the entry with the most fixpoints needs; the levels beyond this
        // entry's own count are marked nodata.
        if (n > e->FixpointCount) {
          r[n] = s_.nodata;
          continue;
        }
        const int tableDay = TableDay(e->JulDays, n);
        const double threshold = TableValue(e->ForcingThreshold, n);
        // For method 3 with threshold 100 and table day 150, a model start on day 120 stores -1,
        // while a start on day 200 stores the shifted day. A negative threshold marks a fixpoint
        // that keeps its day whatever the start.
        if (forcingFixpoints && threshold >= 0 && startDay < tableDay) {
          r[n] = -1;
        } else {
          // The shift is cut towards zero to whole days. With table day 150 and an altitude
          // dependence of 0.025 days per metre, 900 m gives 12.5, so day 162, and 300 m gives
          // -2.5, so day 148.
          r[n] = tableDay + std::trunc(((*s_.elevation)[i][j] - kAltitudeShiftBase) * TableValue(e->AltDep, n));
        }
        // Each passed fixpoint overwrites the one before, so the last in table order stays. With
        // thresholds 100 on day 90 and 250 on day 150, a start on day 160 leaves 250. The
        // comparison uses the table day without the altitude shift.
        if (startDay >= tableDay && forcingFixpoints && threshold > 0) r[0] = threshold;
      }
    }
  }
}

// Finds or creates the grids of one layer, named by base name and layer number, as in
// "root_depth1". InitialiseLayer and WriteLayer use the pointers and indices stored here and must
// come after it for the same layer.
void LanduseParameterGrids::CreateLayerGrids(int layer) {
  const auto k = static_cast<std::size_t>(layer);
  for (std::size_t p = 0; p < kLayerGridNames.size(); ++p) {
    const FoundGrid found = FindOrCreateGrid(LayerName(kLayerGridNames[p], layer));
    layerGrids_[p][k] = found.grid;
    layerIndices_[p][k] = found.index;
  }
  if (dynamicPhenology_) {
    phenology_.forcingSum[k] = FindOrCreateGrid(LayerName("SumOfForcingUnits", layer)).grid;
    phenology_.phenoStart[k] = FindOrCreateGrid(LayerName("Pheno_start", layer)).grid;
    phenology_.chillingSum[k] = FindOrCreateGrid(LayerName("SumOfChillingUnits", layer)).grid;
    phenology_.fStar[k] = FindOrCreateGrid(LayerName("FStar_ForcingThreshold", layer)).grid;
  }
  if (multipleStartTimes_) {
    bool created = false;
    // One level more than the largest number of fixpoints, because level 0 holds the forcing sum
    // and the fixpoints start at level 1.
    const FoundStack found =
        FindOrCreateStack(LayerName("MultipleStartTimes", layer), maxFixpoints_ + 1, kStartTimesWriteCode, created);
    phenology_.startTimes[k] = found.stack;
    startTimesIndices_[k] = found.index;
    // The end state of the run is written for layer 1, whether the start
    // state was given or built here.
    if (layer == 1) startTimes1Index_ = found.index;
    if (created) FillStartTimes(*found.stack, layer);
  }
}

// The entries get the addresses of the lists, not of single grids, so one call is enough: the
// grids of later layers show up in the same lists. The entries therefore depend on this object
// staying where it is while the table is in use.
void LanduseParameterGrids::GiveReferencesToEntries() {
  LanduseTable& table = *s_.table;
  for (std::size_t i = 1; i < table.size(); ++i) {
    LanduseTableEntry& e = table[i];
    if (!IsDynamic(e.method)) continue;
    e.PhenoStartGrids = &phenology_.phenoStart;
    e.FStarGrids = &phenology_.fStar;
    e.ForcingSumGrids = &phenology_.forcingSum;
    e.StartTimeStacks = multipleStartTimes_ ? &phenology_.startTimes : nullptr;
    e.MaxFixpointCount = maxFixpoints_;
  }
}

// A cell outside the zone grid, or without land use in the layer: nodata
// in the layer's grids; without land use in layer 1 also in the albedo.
void LanduseParameterGrids::ClearCell(int layer, int row, int col, bool outsideZone) {
  const auto k = static_cast<std::size_t>(layer);
  for (const LayerGridList& list : layerGrids_) (*list[k])[row][col] = s_.nodata;
  if (layer == 1) {
    (*evaporationResistance_)[row][col] = s_.nodata;
    // Outside the zones the albedo keeps what its grid was given.
    if (!outsideZone) (*albedo_)[row][col] = s_.nodata;
  }
  // The start-time stacks are not touched here; FillStartTimes marks such cells itself when it
  // fills a new stack.
  if (dynamicPhenology_) {
    for (const LayerGridList* list :
         {&phenology_.forcingSum, &phenology_.phenoStart, &phenology_.chillingSum, &phenology_.fStar})
      (*(*list)[k])[row][col] = s_.nodata;
  }
}

// Expects a cell with a land use: InitialiseLayer has sorted out position 0, which would otherwise
// be taken as the entry here. The steps build on each other: phenology state, fixpoint search,
// parameters, vegetation period, surface values, and the limits last.
void LanduseParameterGrids::InitialiseCell(int layer, int row, int col, int dayOfYear) {
  using P = LayerParameter;
  const auto k = static_cast<std::size_t>(layer);
  LanduseTableEntry& e =
      (*s_.table)[static_cast<std::size_t>(LandusePosition(*s_.table, (*(*s_.layers)[k])[row][col]))];
  auto cell = [&](P p) -> double& { return (*layerGrids_[static_cast<std::size_t>(p)][k])[row][col]; };

  if (HasFirstSeason(e.method)) {
    double& forcing = (*phenology_.forcingSum[k])[row][col];
    double& start = (*phenology_.phenoStart[k])[row][col];
    double& chilling = (*phenology_.chillingSum[k])[row][col];
    double& fStar = (*phenology_.fStar[k])[row][col];
    // A negative value means that no state was given for the cell. A sum of 35 from an earlier run
    // stays, a negative one becomes 0; the start day and the threshold fall back on the entry's
    // values in the same way.
    if (forcing < 0) forcing = 0;
    if (start < 0) start = e.TStart;
    if (chilling < 0) {
      chilling = 0;
    } else {
      // The flag belongs to the entry, so a single cell with a chilling state ends the first
      // season for the whole land use.
      e.DP1StartActive = 0;  // a chilling state of its own: the first season is over
    }
    if (fStar < 0) fStar = e.FStar;
  }
  // The layer's parameters come before the albedo of layer 1, so that a
  // failing fixpoint search reports its cell through the root depth.
  const DayAmongFixpoints fixpoints = FindDayOfCell(e, layer, row, col, dayOfYear);
  SetLayerParameters(e, layer, row, col, s_.startDate, dayOfYear, fixpoints);
  // A positive start from a given grid is kept. The fixpoints found above are passed on, so the
  // interval is not searched again.
  if (cell(P::kVegetationStart) <= 0)
    cell(P::kVegetationStart) =
        e.InVegetationPeriod(s_.log, dayOfYear, layer, row, col, (*s_.elevation)[row][col], &fixpoints);
  // Unlike the start, duration and stop are set anew at every model start, even if their grids
  // were given.
  cell(P::kVegetationDuration) = 0;
  cell(P::kVegetationStop) = -1;
  if (layer == 1) SetSurfaceParameters(e, row, col, s_.startDate, SurfaceOrder::kEvaporationFirst, fixpoints);
  // Runs after all values are in the grids, so it also bounds parameters that came from a given
  // grid because their mask bit is clear. Above layer 1 the null pointer leaves the evaporation
  // resistance out.
  LimitParameters(LayerRowOf(layer, row), col, ParameterLimits::kAtStart,
                  layer == 1 ? (*evaporationResistance_)[row] : nullptr);
}

namespace {

// What every table evaluation of a cell takes besides its layer.
struct CellQuery {
  DiagnosticLog* log;
  double altitude;  // [m]
  int day, month, year;
  int mask;  // the entry's InternalParameterMask
};

// The values are listed in the order of the members, and ComputeLayerValues unpacks them in that
// order too. Day, month and year are all int, so a swap would compile unnoticed.
CellQuery QueryOf(DiagnosticLog* log, const Matrix& elevation, const LanduseTableEntry& e, int row, int col,
                  const ModelDate& date) {
  return {log,
          elevation[row][col],
          static_cast<int>(date.day),
          static_cast<int>(date.month),
          static_cast<int>(date.year),
          e.InternalParameterMask};
}

}  // namespace

// The parameters of the layer whose bit of the entry's mask is set take the
// table's value of the date, in the order root depth, leaf area index,
// cover, canopy and interception resistance, roughness. A parameter whose
// bit is clear keeps the grid's value.
// One search of the fixpoint interval serves every parameter of the cell
// and layer that day, the vegetation period included.
LanduseParameterGrids::DayAmongFixpoints LanduseParameterGrids::FindDayOfCell(const LanduseTableEntry& e, int layer,
                                                                              int row, int col, int dayOfYear) const {
  // The result holds for this entry, layer, cell and day; handing it to a getter with other
  // arguments would give values of the wrong interval.
  return e.FindDayAmongFixpoints(dayOfYear, layer, row, col, (*s_.elevation)[row][col]);
}

void LanduseParameterGrids::SetLayerParameters(const LanduseTableEntry& e, int layer, int row, int col,
                                               const ModelDate& date, int dayOfYear,
                                               const DayAmongFixpoints& fixpoints) {
  LanduseDayValues values;
  // Computing and writing go through a buffer that starts with zeros. Both steps test the same
  // mask bits, so a value that was not computed is not written either.
  ComputeLayerValues(e, layer, row, col, date, dayOfYear, fixpoints, values);
  WriteLayerValues(e, LayerRowOf(layer, row), col, values);
}

void LanduseParameterGrids::ComputeLayerValues(const LanduseTableEntry& e, int layer, int row, int col,
                                               const ModelDate& date, int dayOfYear,
                                               const DayAmongFixpoints& fixpoints, LanduseDayValues& v) const {
  namespace bit = landuse_parameter_bit;
  using V = LanduseDayValues;
  // The resistance getters take day, month and year, the others the day of the year, so date and
  // dayOfYear must name the same day.
  const auto [log, altitude, day, month, year, mask] = QueryOf(s_.log, *s_.elevation, e, row, col, date);
  const DayAmongFixpoints* f = &fixpoints;
  if (mask & bit::kRootDepth) v[V::kRootDepth] = e.GetRootDepth(log, dayOfYear, layer, row, col, altitude, f);
  if (mask & bit::kLAI) v[V::kLeafAreaIndex] = e.GetLAI(log, dayOfYear, layer, row, col, altitude, f);
  if (mask & bit::kVCF) v[V::kVegetationCover] = e.GetVCF(log, dayOfYear, layer, row, col, altitude, f);
  if (mask & bit::kRsc) v[V::kCanopyResistance] = e.GetRsc(log, day, month, year, layer, altitude, row, col, f);
  if (mask & bit::kRsInterception)
    v[V::kInterceptionResistance] = e.GetRsInterception(log, day, month, year, layer, altitude, row, col, f);
  if (mask & bit::kZ0) v[V::kRoughnessLength] = e.GetZ0(log, dayOfYear, layer, row, col, altitude, f);
}

void LanduseParameterGrids::WriteLayerValues(const LanduseTableEntry& e, const LayerRow& r, int col,
                                             const LanduseDayValues& v) {
  using P = LayerParameter;
  using V = LanduseDayValues;
  namespace bit = landuse_parameter_bit;
  // A bit tested here but not in ComputeLayerValues would put the buffer's initial value into the
  // grid; a new parameter needs its line in both.
  const int mask = e.InternalParameterMask;
  if (mask & bit::kRootDepth) r(P::kRootDepth, col) = v[V::kRootDepth];
  if (mask & bit::kLAI) r(P::kLeafAreaIndex, col) = v[V::kLeafAreaIndex];
  if (mask & bit::kVCF) r(P::kVegetationCover, col) = v[V::kVegetationCover];
  if (mask & bit::kRsc) r(P::kCanopyResistance, col) = v[V::kCanopyResistance];
  if (mask & bit::kRsInterception) r(P::kInterceptionResistance, col) = v[V::kInterceptionResistance];
  if (mask & bit::kZ0) r(P::kRoughnessLength, col) = v[V::kRoughnessLength];
}

// Layer 1 also gives the albedo and the evaporation resistance of the
// cell: the update takes the albedo first, the creation the resistance.
void LanduseParameterGrids::SetSurfaceParameters(const LanduseTableEntry& e, int row, int col, const ModelDate& date,
                                                 SurfaceOrder order, const DayAmongFixpoints& fixpoints) {
  LanduseDayValues values;
  ComputeSurfaceValues(e, row, col, date, order, fixpoints, values);
  WriteSurfaceValues(e, SurfaceRowOf(row), col, values);
}

void LanduseParameterGrids::ComputeSurfaceValues(const LanduseTableEntry& e, int row, int col, const ModelDate& date,
                                                 SurfaceOrder order, const DayAmongFixpoints& fixpoints,
                                                 LanduseDayValues& v) const {
  namespace bit = landuse_parameter_bit;
  using V = LanduseDayValues;
  // The altitude and the mask are read once for both values. The layer is passed as 1 because
  // albedo and evaporation resistance exist once per cell.
  const CellQuery q = QueryOf(s_.log, *s_.elevation, e, row, col, date);
  auto albedo = [&] {
    if (q.mask & bit::kAlbedo)
      v[V::kAlbedo] = e.GetAlbedo(q.log, q.day, q.month, q.year, 1, q.altitude, row, col, &fixpoints);
  };
  auto evaporation = [&] {
    if (q.mask & bit::kRsEvaporation)
      v[V::kEvaporationResistance] =
          e.GetRsEvaporation(q.log, q.day, q.month, q.year, 1, q.altitude, row, col, &fixpoints);
  };
  // Both branches fill the same two values; the order decides which getter runs first and so which
  // one can fail first.
  if (order == SurfaceOrder::kAlbedoFirst) {
    albedo();
    evaporation();
  } else {
    evaporation();
    albedo();
  }
}

void LanduseParameterGrids::WriteSurfaceValues(const LanduseTableEntry& e, const SurfaceRow& s, int col,
                                               const LanduseDayValues& v) {
  namespace bit = landuse_parameter_bit;
  using V = LanduseDayValues;
  // A clear bit leaves the grid's value alone, so an albedo given as a grid of its own is not
  // overwritten by the table.
  if (e.InternalParameterMask & bit::kAlbedo) s.albedo[col] = v[V::kAlbedo];
  if (e.InternalParameterMask & bit::kRsEvaporation) s.evaporationResistance[col] = v[V::kEvaporationResistance];
}

// Physical bounds of the parameters: at the start also the resistances of
// canopy and evaporation are kept from going negative; the daily update
// leaves them as the table gives them.
void LanduseParameterGrids::LimitParameters(const LayerRow& r, int col, ParameterLimits limits,
                                            double* evaporationResistance) {
  using P = LayerParameter;
  // The row gives references into the grids, so every bound below changes the cell itself. A
  // canopy resistance of -1 becomes 0 at the start but stays -1 in the daily update.
  const bool atStart = limits == ParameterLimits::kAtStart;
  double& rootDepth = r(P::kRootDepth, col);
  if (rootDepth < kMinRootDepth) rootDepth = kMinRootDepth;
  double& cover = r(P::kVegetationCover, col);
  if (cover < 0) cover = 0;
  if (cover > 1) cover = 1;
  double& leafArea = r(P::kLeafAreaIndex, col);
  if (leafArea < 0) leafArea = 0;
  double& canopy = r(P::kCanopyResistance, col);
  if (atStart && canopy < 0) canopy = 0;
  double& interception = r(P::kInterceptionResistance, col);
  if (interception < 0) interception = 0;
  if (atStart && evaporationResistance != nullptr && evaporationResistance[col] < 0) evaporationResistance[col] = 0;
  double& roughness = r(P::kRoughnessLength, col);
  // The lower bound differs: a roughness of 0.005 is raised to 0.01 at the start but left alone by
  // the daily update, which replaces only values of 0 and below.
  if (atStart ? roughness < kMinRoughness : roughness <= 0) roughness = kMinRoughness;
}

// Gathers the row pointers of the land use and of every parameter grid, so that access to a cell
// needs just the column. CreateLayerGrids must have run for the layer, as the grid pointers are
// null before that.
LanduseParameterGrids::LayerRow LanduseParameterGrids::LayerRowOf(int layer, int row) const {
  LayerRow r;
  const auto k = static_cast<std::size_t>(layer);
  r.landuse = (*(*s_.layers)[k])[row];
  for (std::size_t p = 0; p < r.cells.size(); ++p) r.cells[p] = (*layerGrids_[p][k])[row];
  return r;
}

LanduseParameterGrids::SurfaceRow LanduseParameterGrids::SurfaceRowOf(int row) const {
  // The pointers are given by position and all but the last member are followed by another row of
  // the same kind, so the order must stay that of SurfaceRow: zone, elevation, albedo, evaporation
  // resistance.
  return SurfaceRow{(*s_.zoneGrid)[row], (*s_.elevation)[row], (*albedo_)[row], (*evaporationResistance_)[row]};
}

void LanduseParameterGrids::InitialiseLayer(int layer) {
  const ModelDate& start = s_.startDate;
  const int dayOfYear = LanduseTableEntry::DayOfYear(static_cast<int>(start.day), static_cast<int>(start.month),
                                                     static_cast<int>(start.year));
  const Matrix& zone = *s_.zoneGrid;
  const Matrix& landuse = *(*s_.layers)[static_cast<std::size_t>(layer)];
  for (int i = 1; i <= s_.nrows; ++i) {
    for (int j = 1; j <= s_.ncols; ++j) {
      // Written as a negated comparison so that a zone value that is NaN or below nodata also
      // counts as outside.
      if (!(zone[i][j] > s_.nodata)) {
        ClearCell(layer, i, j, true);
      } else if (LandusePosition(*s_.table, landuse[i][j]) == 0) {
        ClearCell(layer, i, j, false);
      } else {
        InitialiseCell(layer, i, j, dayOfYear);
      }
    }
  }
}

// Writes the start state for the model start date, so the layer must have been initialised. The
// vegetation period and the phenology state grids are not among the files written here.
void LanduseParameterGrids::WriteLayer(int layer) {
  using P = LayerParameter;
  modelobject& owner = *s_.owner;
  const bool ascii = s_.writeAsciiGrids;
  const bool doubles = s_.writeDoubleGrids;
  auto write = [&](P p) {
    owner.WriteGrid((*s_.registry)[LayerGridIndex(p, layer)].fileName, *LayerGrid(p, layer), ascii, doubles);
  };
  write(P::kRootDepth);
  write(P::kVegetationCover);
  write(P::kLeafAreaIndex);
  write(P::kCanopyResistance);
  write(P::kInterceptionResistance);
  if (multipleStartTimes_) {
    const auto k = static_cast<std::size_t>(layer);
    // The suffix keeps the written start state apart from the file the stack may have been read
    // from, and from the "_End" file of WriteEndState.
    const std::string name = (*s_.registry)[startTimesIndices_[k]].fileName + "_Start";
    owner.WriteStack(name, *phenology_.startTimes[k], maxFixpoints_ + 1, ascii, doubles);
  }
  if (layer == 1) {
    owner.WriteGrid((*s_.registry)[evaporationResistanceIndex_].fileName, *evaporationResistance_, ascii, doubles);
  }
  write(P::kRoughnessLength);
}

void LanduseParameterGrids::Create(const LanduseGridSetup& setup) {
  s_ = setup;
  if (s_.log != nullptr) *s_.log << "1" << kEndEntry;
  // Without usable land-use layers nothing is created and created_ is not set. The layers count
  // from 1, so 3 layers need a list of at least 4 elements.
  if (s_.layers == nullptr || s_.layers->empty() || s_.layerCount < 1 ||
      s_.layers->size() <= static_cast<std::size_t>(s_.layerCount))
    return;
  ScanTable();
  AllocateLists();
  PresetDynamicStarts();

  // The albedo has to exist already and is the one grid used here that is not created when
  // missing.
  const int albedo = s_.owner->FindGrid("albedo");
  if (albedo < 1 || (*s_.registry)[albedo].grid == nullptr) {
    FailWith(s_.log, error_code::kNoFreeGrid,
             "FATAL: Albedo Grid not found for use within Landuse-Table.\n This grid must be read in as standard or "
             "variable grid (there, it can be created automatically)");
  }
  albedo_ = (*s_.registry)[albedo].grid;
  // Must precede the first FindOrCreateGrid, which takes its record numbers from the position
  // found here.
  FindFirstFreeRecord();

  const FoundGrid evaporation = FindOrCreateGrid("SurfaceEvaporationResistance");
  evaporationResistance_ = evaporation.grid;
  evaporationResistanceIndex_ = evaporation.index;
  if (dynamicPhenology_) CreateTemperatureGrids();
  for (int layer = 1; layer <= s_.layerCount; ++layer) {
    CreateLayerGrids(layer);
    // The references are given as soon as the lists exist and layer 1 has its grids, but before
    // InitialiseLayer, whose table evaluations may use them.
    if (layer == 1) GiveReferencesToEntries();
    InitialiseLayer(layer);
    WriteLayer(layer);
  }
  created_ = true;
}

void LanduseParameterGrids::WriteEndState() {
  // The index is set when the start-time stack of layer 1 is found or created, so without such
  // stacks, or before Create, the call does nothing.
  if (startTimes1Index_ <= 0 || phenology_.startTimes.size() < 2 || phenology_.startTimes[1] == nullptr) return;
  const std::string name = (*s_.registry)[startTimes1Index_].fileName + "_End";
  s_.owner->WriteStack(name, *phenology_.startTimes[1], maxFixpoints_ + 1, s_.writeAsciiGrids, s_.writeDoubleGrids);
}

}  // namespace tavrin
