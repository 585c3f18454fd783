/*
 * Connects the unsaturated zone to the grid registry in both directions. First the input grids are
 * looked up by name and kept as pointers in in_; then the module's own grids and stacks are
 * created and registered under the names by which others find them. The lookup has to come first,
 * because registration reads the slope grid and fills in a missing ETR2ETP grid. Settings such as
 * ponding, drainage and irrigation decide which grids take part.
 */
#include <string>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/unit_conversions.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {

constexpr double kSlopePi = 3.141592653;  // the model's own value of pi for the slope
constexpr double kDegreesPerHalfTurn = 180.0;

// Builds the name of a layer's grid: "landuse" and 2 give "landuse2".
std::string Numbered(const char* prefix, int k) { return std::string(prefix) + std::to_string(k); }

}  // namespace

Matrix* unsatzonmodellklasse::Required(std::string_view name) { return (*gridRegistry_)[GetGridIndex(name)].grid; }

// FindGrid reports an absent grid as index 0, which becomes null here, so users of an optional
// grid must test the pointer.
Matrix* unsatzonmodellklasse::Optional(std::string_view name) {
  const int index = FindGrid(name);
  return index == 0 ? nullptr : (*gridRegistry_)[index].grid;
}

// The column is checked against the row's span before the zone grid is read. A cell inside the
// span still lies outside the domain if its zone is nodata.
bool unsatzonmodellklasse::IsDomainCell(int row, int column) const {
  const RowSpan span = SpanOfRow(row);
  return column >= span.first && column <= span.last && (*soilZoneGrid_)[row][column] != nodata_;
}

// In the order in which the module depends on them; a required grid that
// is absent ends the run with code 33 naming it.
void unsatzonmodellklasse::LookUpInputGrids() {
  InputGrids& in = in_;
  // Land-use layers count from 1, so each list has one entry more than there are layers. Entry 0
  // stays null in the lists assigned next, while the transpiration lists below use it.
  const std::size_t layers = static_cast<std::size_t>(landuseLayers_) + 1;
  for (auto* list : {&in.landuse, &in.rootDepth, &in.coverage, &in.leafAreaIndex, &in.canopyResistance,
                     &in.interceptionResistance, &in.roughness}) {
    list->assign(layers, nullptr);
  }
  // A loop of its own, so that all land-use grids are asked for before any parameter grid: with
  // two layers, a missing landuse2 is reported before a missing root_depth1.
  for (int k = 1; k <= landuseLayers_; ++k) {
    in.landuse[static_cast<std::size_t>(k)] = Required(Numbered("landuse", k));
  }
  for (int k = 1; k <= landuseLayers_; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    in.rootDepth[i] = Required(Numbered("root_depth", k));
    in.coverage[i] = Required(Numbered("vegetation_coverage_degree", k));
    in.leafAreaIndex[i] = Required(Numbered("leaf_area_index", k));
    in.canopyResistance[i] = Required(Numbered("SurfaceCanopyResistance", k));
    in.interceptionResistance[i] = Required(Numbered("SurfaceIntercepResistance", k));
    in.roughness[i] = Required(Numbered("RoughnessLength", k));
  }
  // Evapotranspiration registers these and clears them every step; the
  // soil only adds its amounts.
  in.potTranspiration.assign(layers, nullptr);
  in.realTranspiration.assign(layers, nullptr);
  // Starts at 0, unlike the loops above: transpiration has a grid for level 0 besides those of the
  // land-use layers.
  for (int k = 0; k <= landuseLayers_; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    in.potTranspiration[i] = Required(Numbered("pot_transpiration", k));
    in.realTranspiration[i] = Required(Numbered("real_transpiration", k));
  }
  in.evaporationResistance = Required("SurfaceEvaporationResistance");
  in.albedo = Required("albedo");
  in.potentialEvaporation = Required("potential_evaporation");
  in.realEvaporation = Required("real_evaporation");
  in.slopeAngle = Required("slope_angle");
  in.soilTypes = Required("soil_types");
  const int input = GetOneOfThreeGrids("throughfall0", "snowcover_outflow", "precipitation");
  // The name is kept beside the grid because any of the three may have been found.
  in.waterInput = (*gridRegistry_)[input].grid;
  in.waterInputName = (*gridRegistry_)[input].internalName;
  in.gwStorageCoefficient = Optional("gw_storage_coeff_1");
  in.gwKx = Optional("gw_k_x_1");
  in.gwKy = Optional("gw_k_y_1");
  if (settings_.pond == 1) ConvertMaxPonding();
  if (settings_.drainage == 1) {
    in.drainageDepth = Required("drainage_depth");
    in.drainageDistance = Required("drainage_distance");
  }
  if (settings_.clay == 1) in.clayDepth = Required("clay_depth");
  in.snowSolid = Optional("snowstorage_solid");
  in.flowTimes = Optional("flow_times");
  if (in.flowTimes == nullptr && log_ != nullptr) {
    *log_ << "INFO: Warning! There was no flow travel time grid for surface runoff read in\n"
          << "All surface runoof will be routed immediately to the outlet of the sub-basin\n"
          << "(only the linear storages of direct runoff and interflow delay it)" << kEndEntry;
  }
  heat_.LookUpGrids();
  if (IrrigationConfigured()) in.irrigationCodes = Required("irrigation_codes");
  in.etr2etp = Optional("ETR2ETP");
  // Direct runoff takes precedence: the surface storage grid is looked up only when this one is
  // absent. The flag tells PrepareColumnSubstances which of the two the pointer refers to; with
  // neither grid the pointer is null.
  if (const Matrix* direct = Optional("DirectRunoffSiltingUp"); direct != nullptr) {
    in.siltingUpRunoff = direct;
    in.siltingUpIsDirectRunoff = true;
  } else {
    in.siltingUpRunoff = Optional("SurfStorSiltingUp");
  }
  LookUpGlacierGrids();
  if (spinUp_ != 0) {
    in.hruUnits = Required("HydrologicResponseUnits");
    in.hruMasters = Required("MasterHydrologicResponseUnits");
  }
}

// Dynamic glaciers (glacierized shares with a mass balance) or the static
// glacier grid.
void unsatzonmodellklasse::LookUpGlacierGrids() {
  const Matrix* iceFirn = Optional("ice_firn");
  const Matrix* massBalance = Optional("GlacierMassBalance");
  const Matrix* shares = Optional("GlacierizedCells");
  // The dynamic variant needs both the shares and the mass balance. The old shares are optional
  // even then, so glacierOld may be null.
  if (shares != nullptr && massBalance != nullptr) {
    in_.glacier = shares;
    in_.glacierOld = Optional("GlacierizedCellsOld");
  } else if (iceFirn != nullptr || massBalance != nullptr) {
    in_.glacier = iceFirn;
  }
}

// The shared grid holds m as read; every module built later sees mm.
void unsatzonmodellklasse::ConvertMaxPonding() {
  // Changes the shared grid in place, so it may run only once; a second run would scale the values
  // again.
  in_.maxPonding = Required("max_ponding_storage");
  Matrix& grid = *in_.maxPonding;
  for (int i = 1; i <= nrows_; ++i) {
    const RowSpan span = SpanOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      // Only positive values are scaled, so zeros and negative markers keep their value. A storage
      // of 0.05 m becomes 50 mm.
      if (grid[i][j] > 0.0) grid[i][j] *= kMmPerM;
    }
  }
}

int unsatzonmodellklasse::FirstFreeRecord() const {
  const int record = gridRegistry_->FirstFreeRecord();
  // Running out of records is fatal, so callers use the returned number without checking it.
  if (record > GridRegistry::kLastUsableRecord) {
    FailWith(log_, error_code::kNoFreeGrid, "FATAL: no more free grids in memeory, (max. ", GridRegistry::kLastRecord,
             ")!");
  }
  return record;
}

Matrix unsatzonmodellklasse::DomainGrid(double inside) {
  Matrix grid = matrix(1, nrows_, 1, ncols_);
  // Runs over every column rather than the row's span, so that cells outside the span also get
  // nodata.
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) grid[i][j] = IsDomainCell(i, j) ? inside : nodata_;
  }
  return grid;
}

void unsatzonmodellklasse::Register(OwnGrid& own, const soil::NamedOutput& output, const char* internalName) {
  // A grid the caller has already prepared is kept; otherwise it starts as 0 inside the domain and
  // nodata outside. The registry receives the address of this grid, so the OwnGrid must stay where
  // it is while registered.
  if (own.grid.Empty()) own.grid = DomainGrid(0.0);
  own.record = FirstFreeRecord();
  // Grids without an output line carry their internal name as file name.
  const std::string file =
      output.fileName.empty() && output.writeCode == 0 ? std::string(internalName) : output.fileName;
  modelobject::RegisterGrid(own.record, file, &own.grid, nullptr, 1, internalName, output.writeCode);
}

// The registry keeps a grid beside the stack; it shows layer 1.
void unsatzonmodellklasse::RegisterStack(OwnStack& own, const soil::NamedOutput& output, const char* internalName) {
  // The stack must be allocated and filled before this call, because layer 1 is copied here once.
  // Later changes to the stack do not reach the grid through this code.
  own.grid = DomainGrid(0.0);
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) {
      if (own.grid[i][j] != nodata_ && nlayers_ >= 1) own.grid[i][j] = own.stack[i][j][1];
    }
  }
  own.record = FirstFreeRecord();
  // The file name is passed on as configured, without the fallback to the internal name that
  // Register has.
  modelobject::RegisterGrid(own.record, output.fileName, &own.grid, &own.stack, nlayers_, internalName,
                            output.writeCode);
}

// The state grids first, then the flux and parameter grids, in the order
// the other modules and the outputs know them.
void unsatzonmodellklasse::RegisterOwnGrids() {
  using namespace soil;
  // Each registration takes the first free record, so the order of the calls, and which optional
  // grids take part, decides the record numbers.
  const auto& g = settings_.grids;
  OwnGrids& o = own_;
  Register(o.groundwaterDistance, g[kGwStandGrid], "groundwater_distance");
  if (settings_.pond == 1) Register(o.ponding, g[kPondGrid], "ponding_storage");
  RegisterStack(o.geodeticHeads, g[kGeodeticHeadStack], "geodetic_heads");
  RegisterStack(o.theta, g[kThetaStack], "theta");
  RegisterStack(o.hydraulicHeads, g[kHydraulicHeadStack], "hydraulic_heads");
  heat_.RegisterStateGrids();
  Register(o.baseflow, g[kDeltaGwGrid], "baseflow");
  Register(o.groundwaterLevel, g[kGwLevelGrid], "groundwater_level");
  Register(o.thetaInGwLevel, g[kGwThetaGrid], "Theta_in_GWLEVEL");
  RegisterStack(o.qDown, g[kQDownStack], "q_down");
  // Setting and grid names do not run in parallel: SB_1_grid takes its output from kSb05Grid, and
  // SB_2_grid below takes its from kSb1Grid.
  Register(o.sb1, g[kSb05Grid], "SB_1_grid");
  Register(o.meanThetaInRootZone, NamedOutput{}, "MeanThetaInRootZone");
  if (IrrigationConfigured()) {
    Register(o.irrigationAmounts, g[kIrrigationGrid], "irrigation_amounts");
    Register(o.maxPumping, NamedOutput{}, "Max_Pumping");
    Register(o.sbLow, NamedOutput{}, "SBLOW_grid");
    Register(o.sbHigh, NamedOutput{}, "SBHIGH_grid");
  }
  // Without an ETR2ETP grid from elsewhere, the module supplies one holding 1 throughout the
  // domain and points the input at it. After this step in_.etr2etp is set in either case.
  if (in_.etr2etp == nullptr) {
    o.etr2etp.grid = DomainGrid(1.0);
    o.etr2etp.record = FirstFreeRecord();
    modelobject::RegisterGrid(o.etr2etp.record, "", &o.etr2etp.grid, nullptr, 1, "ETR2ETP", 0);
    in_.etr2etp = &o.etr2etp.grid;
  }
  RegisterFluxGrids();
}

void unsatzonmodellklasse::RegisterFluxGrids() {
  using namespace soil;
  const auto& g = settings_.grids;
  OwnGrids& o = own_;
  // Allocated here so that Register finds a grid and does not put a domain grid with nodata
  // outside in its place. The same holds for the balance grid.
  o.gwTableExtern.grid = matrix(1, nrows_, 1, ncols_);
  Register(o.gwTableExtern, NamedOutput{}, "GWTableExtern");
  o.balance.grid = matrix(1, nrows_, 1, ncols_);
  Register(o.balance, NamedOutput{}, "Balance");
  o.tangensBeta.grid = DomainGrid(0.0);
  // Despite its name the grid holds the slope angle in radians, not its tangent: 45 degrees become
  // about 0.785.
  ForEachDomainCell(
      [&](int i, int j) { o.tangensBeta.grid[i][j] = (*in_.slopeAngle)[i][j] * kSlopePi / kDegreesPerHalfTurn; });
  Register(o.tangensBeta, NamedOutput{}, "tangens_beta");
  Register(o.sb2, g[kSb1Grid], "SB_2_grid");
  Register(o.macroporeInfiltration, g[kMacroporeGrid], "macropore_infiltration");
  // Registered only for the dynamic step method; WriteStepOutputs skips grids that have no record.
  if (settings_.method == kDynamicStepMethod) Register(o.substeps, settings_.substepsGrid, "number_of_substeps");
  Register(o.rootDepth, g[kRootGrid], "ROOTgrid");
  Register(o.recharge, g[kGwnGrid], "groundwater_recharge");
  Register(o.capillaryUprise, g[kUpriseGrid], "Capillar_Uprise");
  Register(o.percolation, g[kPercolationGrid], "Percolation");
  Register(o.directflow, g[kQdGrid], "directflow");
  Register(o.interflow, g[kQiGrid], "interflow");
  Register(o.infiltrationExcess, g[kInfexGrid], "infiltration_excess");
  Register(o.totalInfiltration, NamedOutput{}, "total_infiltration");
  Register(o.infiltrationSaturation, g[kSaturationGrid], "infiltration_saturation");
  heat_.RegisterFluxGrids();
  // The same switch makes the drainage depth and distance required inputs in LookUpInputGrids.
  if (settings_.drainage == 1) {
    Register(o.drainageFlow, g[kQDrainGrid], "drainage_flow");
    Register(o.drainageLevel, NamedOutput{}, "drainage_level");
  }
}

}  // namespace tavrin
