#pragma once

#include "soil/column/river_exchange.h"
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
  double withdrawn = 0.0;              // baseflow and groundwater irrigation withdrawn (sum of Bout)
  double pumped = 0.0;                 // groundwater irrigation withdrawn (part of withdrawn)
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
