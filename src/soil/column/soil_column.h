#pragma once

#include "soil/column/river_exchange.h"
#include "soil/column/root_uptake.h"
#include "soil/column/soil_column_arrays.h"
#include "soil/column/soil_column_inputs.h"

// The water of one soil column for one sub-step: the water arriving at the
// surface (snow-runoff share, clay layer, pond, silting-up runoff,
// macropores), transpiration and soil evaporation, the exchange with the
// saturated zone below the table and with the river, and the Richards
// equation solved by a Picard iteration in fixed (method 2) or dynamic
// (method 3) inner steps. Pure: no grids, no allocation, no messages; the
// cell loop gathers the inputs from the grids named beside each field and
// scatters the result.

namespace tavrin {
class SoilTableEntry;
}

namespace tavrin::soil_column {

struct ColumnSubstances;
struct ColumnHeat;

// The module settings the column needs.
struct SoilColumnSettings {
  int method = soil::kFixedStepMethod;  // or soil::kDynamicStepMethod
  double maxError = 1e-5;           // max_error: iteration tolerance [-]
  double maxIterations = 100;       // max_iterations
  double minDynamicStep = 0.0;      // dParameterMinStep [s] (method 3)
  int subSteps = 1;                 // S, sub-steps per model step
  double stepMinutes = 60.0;        // model step [min]
  bool groundwaterActive = false;   // groundwater model active
  bool externalTableActive = false; // ApplyExternalGWTable has run
  int interaction = 0;              // surface water interaction parameter
  int lakeSwitch = 0;               // lake model switch
  double clayKsat = 0.0;            // k_sat for clay [m/s]
  double reducedKsat = 1e-9;        // reduced k_sat of permafrost [m/s]
  double cellSize = 0.0;            // [m]
};

enum class SiltingUpGrid { kNone, kDirectRunoff, kSurfaceStorage };

struct LanduseLayerInput {
  bool present = false;                 // landuse<k> greater than nodata
  double potentialTranspiration = 0.0;  // pot_transpiration<k> [mm per model step]
  double rootDepth = 0.0;               // root_depth<k> [m]
  double vegetationCover = 0.0;         // vegetation_coverage_degree<k> [-]
  RootUptakeParameters uptake;          // land-use table entry of landuse<k>
};

// What the cell loop gathers for the cell (grid names beside the fields).
struct SoilColumnInputs {
  double waterInput = 0.0;            // throughfall0, else snowcover_outflow, else precipitation [mm per model step]
  double potentialEvaporation = 0.0;  // potential_evaporation [mm per model step]
  const LanduseLayerInput* landuse = nullptr;  // land-use layers 1..N (element 0 unused)
  int landuseLayers = 0;                       // N
  bool hasSnowStorage = false;                 // snowstorage_solid registered
  double snowStorage = 0.0;                    // snowstorage_solid [mm]
  double snowRunoffFraction = 0.0;             // SR_Anteil of the subbasin [-]
  SiltingUpGrid siltingUp = SiltingUpGrid::kNone;
  double siltingUpRunoff = 0.0;  // DirectRunoffSiltingUp or SurfStorSiltingUp [mm per model step]
  bool hasPond = false;          // max_ponding_storage registered (pond parameter 1)
  double maxPondingStorage = 0.0;  // max_ponding_storage [mm]
  bool hasClay = false;            // clay_depth registered
  double clayDepth = 0.0;          // clay_depth [m]
  bool lakeCell = false;           // lake_codes holds a value
  bool permafrost = false;         // PermafrostThawDepth registered and not nodata here
  double thawDepth = 0.0;          // PermafrostThawDepth [m]
  int drainageLevel = 0;           // drainage_level (0 = none)
  double drainageDistance = 0.0;   // drainage_distance [m]
  double tanBeta = 0.0;            // tangens_beta [rad]
  double flowDensity = 0.0;        // channel network density (flussdichte) of the subbasin
  double Q0 = 0.0;                 // Q0 of the subbasin [mm per model step]
  double inverseKelsqlat = 0.0;    // 1 / kelsqlat of the subbasin [1/m]
  double baseflowGrid = 0.0;       // baseflow as the groundwater model or the external table left it [m/s]
  // River exchange (groundwater model active): river_depth, river_width,
  // kolmation, river_links > 0, and of the record of the linked subbasin
  // flowm3s and speed; riverShare is the part of the record's remaining
  // flow that this cell may take in this sub-step [m3/s, step mean].
  double riverDepth = 0.0;
  double riverWidth = 0.0;
  double kolmation = 0.0;
  bool riverLinked = false;
  double riverFlow = 0.0;
  double riverSpeed = 0.0;
  double riverShare = 0.0;
};

// The cell's state, changed in place: the cell's columns of the stacks
// (n + 1 values each) and its state grids.
struct SoilColumnState {
  double* theta = nullptr;           // theta [-]
  double* h = nullptr;               // hydraulic_heads [m]
  const double* z = nullptr;         // geodetic_heads [m]
  double* q = nullptr;               // q_down [m/s]
  double groundwaterLevel = 0.0;     // groundwater_level
  double groundwaterDistance = 0.0;  // groundwater_distance [m, negative below]
  double thetaInTableLayer = 0.0;    // Theta_in_GWLEVEL [-]
  double pondingStorage = 0.0;       // ponding_storage [mm]
  ColumnHeat* heat = nullptr;        // the temperatures and heat of the cell; null without heat transfer
};

// Water balance terms of the sub-step [mm]; the profile change closes
// against the flows, the surface against its input.
struct SoilColumnBalance {
  double profileChange = 0.0;          // change of the profile's water
  double fromBelow = 0.0;              // water entering layers 1..n from below (sum of Bin[k >= 1])
  double withdrawn = 0.0;              // baseflow withdrawn (sum of Bout)
  double layerExtraction = 0.0;        // transpiration and evaporation taken from the layers
  double pondTranspiration = 0.0;      // transpiration taken from the pond or the silting-up storage
  double surfaceInput = 0.0;           // water input of the sub-step
  double siltingUpInput = 0.0;         // silting-up runoff of the sub-step
  double surfaceReturn = 0.0;          // Bin[0]: water from below that left at the surface
  double pondChange = 0.0;             // change of ponding_storage
  double surfacePushedOut = 0.0;       // water the top layer gave back upward (joins the surface water)
};

struct SoilColumnResult {
  double drainage = 0.0;               // drainage_flow [mm]
  double riverExfiltration = 0.0;      // river_exfiltration [mm]
  double riverInfiltration = 0.0;      // river_infiltration [mm]
  double riverDischarge = 0.0;         // to add to infiltration_m3s [m3/s step mean]
  double directflow = 0.0;             // [mm]
  double interflow = 0.0;              // [mm]
  double macroporeInfiltration = 0.0;  // [mm]
  double recharge = 0.0;               // groundwater_recharge [mm]
  double percolation = 0.0;            // Percolation [mm]
  double capillaryRise = 0.0;          // Capillar_Uprise [mm]
  double infiltrationExcess = 0.0;     // [mm]
  double totalInfiltration = 0.0;      // [mm]
  double soilEvaporation = 0.0;        // to add to real_evaporation [mm]
  double baseflow = 0.0;               // baseflow of the sub-step [mm]
  int innerSteps = 1;                  // number_of_substeps (method 3)
  int largestIterationCount = 0;
  double meanRootZoneContent = 0.0;    // SB_1_grid [-]
  double meanRootZoneSuction = 0.0;    // MeanThetaInRootZone [m]
  double profileWater = 0.0;           // SB_2_grid [mm]
  double rootDepth = 0.0;              // ROOTgrid [mm]
  double storageCoefficient = 0.0;     // gw_storage_coeff_1 [-]
  SoilColumnBalance balance;
};

// The working state of an inner step as the cell dump records it: taken
// after the bottom exchange (before the iteration) and checked after the
// heat steps.
struct InnerStepView {
  const LayerColumn* column = nullptr;
  const ColumnHeat* heat = nullptr;  // null without heat transfer
  int innerStep = 1;                 // i = 1..W
  int innerSteps = 1;                // W
  double dt = 0.0;                   // inner step [s]
  double surfaceInput = 0.0;         // q0 of the iteration [m/s]
  double baseflow = 0.0;             // the cell's baseflow rate [m/s]
  int rootedLayers = 0;              // of the last transpiration extraction
  double meanSuction = 0.0;          // of the last head computation of the thread [m]
};

// Called for every inner step whose iteration count exceeds 100 (the
// iteration log line) and, in dump mode, with the inner step's snapshot
// and after its heat steps; context is the caller's.
struct IterationObserver {
  void (*report)(void* context, int iterations, double lastChange) = nullptr;
  void (*snapshot)(void* context, const InnerStepView& step) = nullptr;
  void (*check)(void* context, const InnerStepView& step) = nullptr;
  void* context = nullptr;
};

// One sub-step of the column. The soil entry's layer count must be at least
// the column's n; the scratch must hold n layers and N land-use layers. The
// transpiration of land-use layer k (T0 the sum with the soil evaporation)
// is left in scratch.transpiration[k] [mm], to add to real_transpiration<k>.
// With substances, they move with the water of every inner step.
SoilColumnResult ComputeSoilColumn(const SoilColumnSettings& settings, const SoilTableEntry& soil, int n,
                                   const SoilColumnInputs& in, SoilColumnState& state, SoilColumnScratch& scratch,
                                   IterationObserver observer = {}, ColumnSubstances* substances = nullptr);

}  // namespace tavrin::soil_column
