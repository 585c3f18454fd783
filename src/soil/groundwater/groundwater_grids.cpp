// Construction of the groundwater model: the grids it reads, the grids it
// owns and registers, the initial heads, and their release at the end.

#include <cmath>
#include <string_view>

#include "framework/fatal_error.h"
#include "framework/formatted_text.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "framework/lake_section.h"
#include "framework/leakage_limit.h"
#include "framework/unit_conversions.h"
#include "soil/groundwater/groundwater_flow.h"
#include "tables/soil_table_entry.h"

namespace tavrin {

namespace {

// Sets up and tears down the grids of a layered groundwater model. The constructor reads the
// settings first, because the layer count sizes everything after it, then looks up input grids in
// the registry, derives the thickness of layer 1 from the soil profile, and registers the model's
// own grids. Heads are filled before the working grids that copy them. The registry and the layers
// share these matrices by address, so release gives back the records before freeing the matrices.
// Layers, rows, columns and records count from 1, and record 0 means that there is none.
constexpr std::string_view kUnitName = "gwflow";
// A water table closer to the surface than this counts as at the surface [m].
constexpr double kSurfaceTableDistance = 0.001;

std::string Numbered(std::string_view prefix, int n) { return std::string(prefix) + std::to_string(n); }

}  // namespace

gwflowclass::gwflowclass(DiagnosticLog* log, StatisticsTable&, int, const SubModelSettings& settings,
                         const IrrigationTable*, int subSteps)
    : teilmodellklasse(log, "groundwater_flow", settings, subSteps, true) {
  // In HRU mode there are no neighbouring cells to exchange water with.
  if (switch_ != 0 && spinUp_ != 0) {
    switch_ = 0;
    controlFile_.Close();
  }
  // A model switched off stops here with no layers and no records. ReadLakeParameters and
  // ReleaseMemory test the same switch, so they do no groundwater work for it.
  if (switch_ == 0) return;
  if (const int index = FindGrid("MPIRegions"); index != 0) regionGrid_ = (*gridRegistry_)[index].grid;
  if (const int index = FindGrid("MPIHelper"); index != 0) helperGrid_ = (*gridRegistry_)[index].grid;
  if (log_ != nullptr) {
    *log_ << "file " << kUnitName << ", compiled at " << std::string_view(__DATE__) << ", "
          << std::string_view(__TIME__) << kEndEntry;
  }
  // The order of these calls matters: ReadSection gives the layer count and the pond flag,
  // LookUpLayerInputs sizes the layers, SetLayerOneThickness replaces one of the inputs just
  // looked up, and InitialiseLayerGrids needs the matrices, the heads and that thickness.
  ReadSection();
  LookUpReferenceGrids();
  LookUpLayerInputs();
  SetLayerOneThickness();
  CreateOwnGrids();
  InitialiseHeads();
  InitialiseLayerGrids();
  SetUpControlPoints();
  ReadLakeParameters(kLakeSectionName);
  SetInitialized(0);
}

void gwflowclass::LookUpReferenceGrids() {
  auto grid = [this](std::string_view name) { return (*gridRegistry_)[GetGridIndex(name)].grid; };
  // An absent grid gives a null pointer here, so users of these members must test for null, as
  // SurfaceStorageRise does.
  auto optional = [this](std::string_view name) -> Matrix* {
    const int index = FindGrid(name);
    return index != 0 ? (*gridRegistry_)[index].grid : nullptr;
  };
  elevation_ = grid("[elevation_model]");
  groundwaterDistance_ = grid("groundwater_distance");
  recharge_ = grid("groundwater_recharge");
  soilTypes_ = grid("soil_types");
  baseflowRecord_ = GetGridIndex("baseflow");
  baseflow_ = (*gridRegistry_)[baseflowRecord_].grid;
  // Both cell sizes are looked up together or not at all. CreateOwnGrids later takes a non-null
  // cellSizeX_ as the sign that cell sizes come from grids.
  if (FindGrid("RelCellArea") != 0) {
    cellSizeX_ = grid("CellSizeX");
    cellSizeY_ = grid("CellSizeY");
  }
  glacier_ = optional("GlacierizedCells");
  if (glacier_ == nullptr) glacier_ = optional("ice_firn");
  // The permafrost depth is taken only when all three of its grids exist. Otherwise the
  // temperature-model depth is tried, and only that branch looks up a frozen soil grid. With
  // neither source, thawDepth_ is not assigned here.
  if (FindGrid("PermafrostThawDepth") != 0 && FindGrid("SnowFreeDaysGrid") != 0 &&
      FindGrid("ThawCoeffPermaFrost") != 0) {
    thawDepth_ = optional("PermafrostThawDepth");
    thawDepthPositive_ = true;
  } else if (FindGrid("ThawDepthTMod") != 0) {
    thawDepth_ = optional("ThawDepthTMod");
    frozenSoil_ = optional("frozenSoilInGroundwater");
  }
  if (FindGrid("SurfStorSiltingUp") != 0 && FindGrid("DirectRunoffSiltingUp") == 0) {
    siltingUpStorage_ = optional("SurfStorSiltingUp");
  }
  // pondPresent_ comes from ReadPondFlag and is true only if the flag is 1 and the grid was found,
  // so the section must have been read by now.
  if (pondPresent_) pondStorage_ = optional("ponding_storage");
}

void gwflowclass::LookUpLayerInputs() {
  auto grid = [this](std::string_view prefix, int n) {
    return (*gridRegistry_)[GetGridIndex(Numbered(prefix, n))].grid;
  };
  // Element 0 stays unused so that layer n sits at index n. The registry and top.thickness later
  // hold addresses inside these elements, so the vector must not be resized once the grids are set
  // up.
  layers_.resize(static_cast<std::size_t>(settings_.layers) + 1);
  for (int n = 1; n <= settings_.layers; ++n) {
    GroundwaterLayer& layer = layers_[static_cast<std::size_t>(n)];
    layer.thickness = grid("aquifer_thickness_", n);
    layer.conductivityX = grid("gw_k_x_", n);
    layer.conductivityY = grid("gw_k_y_", n);
    layer.storage = grid("gw_storage_coeff_", n);
    layer.fixedHead = grid("gw_boundary_fix_h_", n);
    layer.fixedFlux = grid("gw_boundary_fix_q_", n);
  }
  // The loop stops above the lowest layer, which has no layer beneath it to exchange with; its
  // leakageCoefficient stays null and must not be dereferenced.
  for (int n = 1; n < settings_.layers; ++n) {
    layers_[static_cast<std::size_t>(n)].leakageCoefficient = grid("gw_kolmation_", n);
  }
  CheckLayerInputs();
}

// Thicknesses and leakage beyond any aquifer would overflow the
// transmissivities and exchanges to infinities; layer 1 takes the soil's
// depth instead of its grid.
void gwflowclass::CheckLayerInputs() const {
  constexpr double kThickestAquifer = 10000.0;  // [m]
  // Nodata passes before the range is tested, and both bounds are allowed. A NaN fails every
  // comparison and is therefore refused.
  auto check = [this](std::string_view prefix, int n, const Matrix& grid, std::string_view rule, double largest) {
    const double nodata = nodata_;
    RequireCellValues(*zoneGrid_, grid, "grid", (*gridRegistry_)[FindGrid(Numbered(prefix, n))].fileName, rule,
                      error_code::kGridRead,
                      [nodata, largest](double v) { return v == nodata || (v >= 0.0 && v <= largest); });
  };
  for (int n = 2; n <= settings_.layers; ++n) {
    check("aquifer_thickness_", n, *layers_[static_cast<std::size_t>(n)].thickness,
          "an aquifer thickness must lie within 0 and " + Formatted("%g", kThickestAquifer) + " m", kThickestAquifer);
  }
  for (int n = 1; n < settings_.layers; ++n) {
    check("gw_kolmation_", n, *layers_[static_cast<std::size_t>(n)].leakageCoefficient,
          "a leakage coefficient must lie within 0 and " + Formatted("%g", kLargestLeakageCoefficient) + " 1/s",
          kLargestLeakageCoefficient);
  }
}

// Layer 1 is the saturated part of the soil column: it is as thick as the
// soil profile where it exists, and has no thickness without a soil type.
void gwflowclass::SetLayerOneThickness() {
  GroundwaterLayer& top = layers_[1];
  // This reference stays bound to the input grid after top.thickness is redirected below. The
  // input only marks where layer 1 exists; its values are not used as depths.
  const Matrix& marked = *top.thickness;
  top.ownThickness = matrix(1, nrows_, 1, ncols_);
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) {
      double depth = nodata_;
      const double soil = (*soilTypes_)[i][j];
      // The soil code indexes the table directly, so it must be at least 1 and below the table's
      // size: a table of 5 elements accepts codes 1 to 4. Any cell failing a test keeps nodata as
      // its thickness.
      if (marked[i][j] > nodata_ && soil > nodata_ && soilTable_ != nullptr && soil >= 1.0 &&
          soil < static_cast<double>(soilTable_->size())) {
        const SoilTableEntry& entry = (*soilTable_)[static_cast<std::size_t>(soil)];
        depth = 0.0;
        // Soil layers count from 1, and the sum ends at LayerCount or at the last stored
        // thickness, whichever comes first. Layers of 0.3, 0.3 and 0.4 m give 1.0 m; an entry
        // without layers gives 0, not nodata.
        for (int k = 1; k <= entry.LayerCount && static_cast<std::size_t>(k) < entry.thickness.size(); ++k) {
          depth += entry.thickness[static_cast<std::size_t>(k)];
        }
      }
      top.ownThickness[i][j] = depth;
    }
  }
  // From here on, readers of the layer 1 thickness get the soil depth. The pointer refers to a
  // matrix in the same element, so copying the layer would leave the copy pointing at the
  // original.
  top.thickness = &top.ownThickness;
}

// Returns the first free record, which must lie below kLastRecord; kLastRecord itself is already
// refused. The caller counts on from this one record for all its grids.
int gwflowclass::FreeRecordOrFail() {
  const int record = gridRegistry_->FirstFreeRecord();
  if (record < GridRegistry::kLastRecord) return record;
  FailWith(log_, error_code::kNoFreeGrid, "FATAL: no free grid (gridmaxanzahl must be larger than ",
           GridRegistry::kLastRecord, ")!\n");
}

// Heads and start heads of every layer first, then the nine working grids
// of each layer, in consecutive records.
void gwflowclass::CreateOwnGrids() {
  // With two layers and 40 as the first free record, the heads and start heads take 40 to 43, the
  // working grids of layer 1 take 44 to 52 and those of layer 2 take 53 to 61. Nothing else may
  // register a grid in between.
  int record = FreeRecordOrFail();
  auto add = [&](Matrix& grid, const std::string& fileName, std::string_view prefix, int n, int writeCode) {
    // Heads already read from file are kept; only an empty matrix is allocated. This is why
    // ReadGrid has to run before add.
    if (grid.Empty()) grid = matrix(1, nrows_, 1, ncols_);
    const std::string internal = Numbered(prefix, n);
    RegisterGrid(record, fileName.empty() ? internal : fileName, &grid, nullptr, 1, internal, writeCode);
    return record++;
  };
  for (int n = 1; n <= settings_.layers; ++n) {
    GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
    const GroundwaterLayerFiles& f = settings_.files[static_cast<std::size_t>(n)];
    if (settings_.gridReadParameter == 1) {
      ReadGrid(f.heads, l.head, 0, true, true, 0.0, true);
      ReadGrid(f.startHeads, l.startHead, 0, true, true, 0.0, true);
    }
    l.headRecord = add(l.head, f.heads, "gw_head_", n, f.headsWriteCode);
    l.startHeadRecord = add(l.startHead, f.startHeads, "gw_head_old_", n, f.headsWriteCode);
  }
  for (int n = 1; n <= settings_.layers; ++n) {
    GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
    const GroundwaterLayerFiles& f = settings_.files[static_cast<std::size_t>(n)];
    l.previousStartHeadRecord = add(l.previousStartHead, {}, "gw_head_old_old_", n, 0);
    l.sweepHeadRecord = add(l.sweepHead, {}, "gw_head_old_old_", n, 0);
    l.transmissivityXRecord = add(l.transmissivityX, {}, "gw_transmissivity_x_", n, 0);
    l.transmissivityYRecord = add(l.transmissivityY, {}, "gw_transmissivity_y_", n, 0);
    l.flowXRecord = add(l.flowX, f.flowsX, "gw_flow_x_", n, f.flowsXWriteCode);
    l.flowYRecord = add(l.flowY, f.flowsY, "gw_flow_y_", n, f.flowsYWriteCode);
    l.balanceRecord = add(l.balance, f.balances, "gw_balance", n, f.balancesWriteCode);
    l.leakageRecord = add(l.leakage, {}, "gw_leakage_", n, 0);
    l.upperLimitRecord = add(l.upperLimit, {}, "aquifer_upper_limit", n, 0);
  }
  // The layers are solved one after the other: one set of sweep records serves all.
  sweepRecords_.Allocate(nrows_, ncols_, cellSizeX_ != nullptr, TimeWeighted());
  if (TimeWeighted()) {
    weightedStartHeads_ = matrix(1, nrows_, 1, ncols_);
    zeroRow_.assign(static_cast<std::size_t>(ncols_) + 1, 0.0);
  }
}

// Gives the water standing on the surface as a height in metres, to be added to the head. It
// counts only where the water table is within 1 mm of the surface, above or below. The pond grid
// takes precedence even where it holds 0; silting-up storage is used only without one. A pond of
// 50 mm raises the head by 0.05 m, while a table at -0.5 m gets no rise.
double gwflowclass::SurfaceStorageRise(int row, int column) const {
  if (std::fabs((*groundwaterDistance_)[row][column]) >= kSurfaceTableDistance) return 0.0;
  if (pondStorage_ != nullptr) return (*pondStorage_)[row][column] / kMmPerM;
  if (siltingUpStorage_ != nullptr && (*siltingUpStorage_)[row][column] > 0.0) {
    return (*siltingUpStorage_)[row][column] / kMmPerM;
  }
  return 0.0;
}

// H = E + D (+ P / 1000 at the surface) in every layer, unless read.
void gwflowclass::InitialiseHeads() {
  if (settings_.gridReadParameter == 1) return;
  for (int n = 1; n <= settings_.layers; ++n) {
    GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
    for (int i = 1; i <= nrows_; ++i) {
      for (int j = 1; j <= ncols_; ++j) {
        // The distance is negative below the surface: elevation 500 m and distance -2.5 m give a
        // head of 497.5 m. All layers start with the same head, so there is no vertical gradient
        // at first.
        const double h = IsDomainCell(i, j)
                             ? (*elevation_)[i][j] + (*groundwaterDistance_)[i][j] + SurfaceStorageRise(i, j)
                             : nodata_;
        l.head[i][j] = h;
        l.startHead[i][j] = h;
      }
    }
  }
}

void gwflowclass::InitialiseLayerGrids() {
  for (int n = 1; n <= settings_.layers; ++n) {
    GroundwaterLayer& l = layers_[static_cast<std::size_t>(n)];
    for (int i = 1; i <= nrows_; ++i) {
      for (int j = 1; j <= ncols_; ++j) {
        if (!IsDomainCell(i, j)) {
          // FluxBalanceRows compares flows with nodata before using a cell face, so cells outside
          // the domain need the marker and not 0. Their heads were already marked by
          // InitialiseHeads or came from file.
          for (Matrix* g : {&l.previousStartHead, &l.sweepHead, &l.transmissivityX, &l.transmissivityY, &l.flowX,
                            &l.flowY, &l.balance, &l.leakage, &l.upperLimit}) {
            (*g)[i][j] = nodata_;
          }
          continue;
        }
        // Both earlier heads start equal to the current one, so the first comparison with them
        // shows no change.
        l.previousStartHead[i][j] = l.head[i][j];
        l.sweepHead[i][j] = l.head[i][j];
        // Adding the negative distance shortens the thickness to its wet part: 10 m with the table
        // at -2 m leaves 8 m, and a conductivity of 0.001 m/s then gives 0.008 m2/s.
        const double saturated = (*l.thickness)[i][j] + (*groundwaterDistance_)[i][j];
        l.transmissivityX[i][j] = saturated * (*l.conductivityX)[i][j];
        l.transmissivityY[i][j] = saturated * (*l.conductivityY)[i][j];
        l.flowX[i][j] = 0.0;
        l.flowY[i][j] = 0.0;
        l.balance[i][j] = 0.0;
        l.leakage[i][j] = 0.0;
        if (n == 1) {
          l.upperLimit[i][j] = (*elevation_)[i][j];
        } else {
          // The top of a layer is the bottom of the one above, so layers must be filled from 1
          // downwards. With a surface at 500 m and thicknesses of 2 and 30 m, the tops of layers 1
          // to 3 lie at 500, 498 and 468 m.
          const GroundwaterLayer& above = layers_[static_cast<std::size_t>(n) - 1];
          l.upperLimit[i][j] = above.upperLimit[i][j] - (*above.thickness)[i][j];
        }
      }
    }
  }
}

void gwflowclass::SetUpControlPoints() {
  const int row = settings_.controlRow;
  const int column = settings_.controlColumn;
  // A row below 1 means that no control point is wanted, and it must be tested before the row is
  // used for the region. CheckControlPoint has already refused rows and columns beyond the grid.
  if (row < 1 || !IsInRegion(row, column)) return;
  controlPoints_ =
      std::make_unique<GroundwaterControlPoints>(log_, row, column, settings_.layers, settings_.controlPointFile);
}

void gwflowclass::ReleaseMemory() {
  // The flag lets the groundwater part run only once, however often this is called. The base class
  // release below runs on every call, also for a model switched off.
  if (switch_ != 0 && !released_) {
    released_ = true;
    // Pending control point output is written before the object and the grids go away, and only if
    // the model became ready.
    if (controlPoints_ != nullptr && ready_ != 0) controlPoints_->Append();
    controlPoints_.reset();
    for (GroundwaterLayer& l : layers_) {
      for (int* record : {&l.headRecord, &l.startHeadRecord, &l.previousStartHeadRecord, &l.sweepHeadRecord,
                          &l.transmissivityXRecord, &l.transmissivityYRecord, &l.flowXRecord, &l.flowYRecord,
                          &l.balanceRecord, &l.leakageRecord, &l.upperLimitRecord}) {
        // The record is given back while its matrix still exists, since the registry holds the
        // matrix's address. Resetting it to 0 marks it as released; the unused layer 0 has only
        // zeros and is passed over.
        if (*record > 0) ReleaseGrid(*record);
        *record = 0;
      }
      for (Matrix* g :
           {&l.head, &l.startHead, &l.previousStartHead, &l.sweepHead, &l.transmissivityX, &l.transmissivityY, &l.flowX,
            &l.flowY, &l.balance, &l.leakage, &l.upperLimit, &l.ownThickness}) {
        free_matrix(*g);
      }
    }
    sweepRecords_.Release();
    free_matrix(weightedStartHeads_);
    zeroRow_ = {};
    preparedSweepLayer_ = 0;
  }
  teilmodellklasse::ReleaseMemory();
}

void gwflowclass::ReadLakeParameters(const std::string& sectionName) {
  if (switch_ == 0) return;
  LakeSectionLines lines;
  lines.valuesAfterSwitch = 1;
  lines.infoEndsWithNewline = true;
  // The callback captures by reference and reads pondFlag, so ReadSection must have run. Using
  // lakes without pond_use set to 1 ends in an error.
  lines.beforeValues = [&] {
    if (settings_.pondFlag == 1) return;
    FailWith(log_, error_code::kGroundwaterLakeSettings, "FATAL: \n=======================================\n",
             "!!!! ERROR !!!! \n\n", "Error in initialization method for ", sectionName, ".\n",
             "pond_use must be set in ", moduleName_, "\n", "for using the ", sectionName,
             "\n\n=======================================\n");
  };
  const LakeSection lake = ReadLakeSection(sectionName, lines);
  if (!lake.lakeGrid) return;
  lakeSwitch_ = lake.lakeSwitch;
  if (lakeSwitch_ == 0) return;
  lakeMethod_ = lake.method;
  lakeCodes_ = (*gridRegistry_)[GetGridIndex("lake_codes")].grid;
  // A pond flag of 1 does not prove that the grid exists, because ReadPondFlag accepts the flag
  // without it. The grid is therefore checked separately once lakes are switched on.
  if (FindGrid("ponding_storage") == 0) {
    FailWith(log_, error_code::kFileOpen, "FATAL: \n=======================================\n", "!!!! ERROR !!!! \n\n",
             "\nLAKE-grid was found, but no POND-Grid. For using lakes,", "\nboth grids must be present.",
             "\n\n=======================================\n");
  }
  if (lakeMethod_ != 1 && lakeMethod_ != 2) {
    FailWith(log_, error_code::kGroundwaterLakeSettings, "FATAL: \n=======================================\n",
             "!!!! ERROR !!!! \n\n ", "Error in initialization method for ", sectionName, ".\n",
             "Lake initialization method (", lakeMethod_, ") not valid.\n",
             "Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN).\n",
             "In either case, theta_soil will be set to saturation,\n",
             "if the cell is marked as lake and POND is > 0. Also, the groudwater level\n", "will be set to 0.",
             "\n\n=======================================\n");
  }
}

}  // namespace tavrin
