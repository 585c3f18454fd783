#pragma once

#include "soil/column/root_uptake.h"

// What one soil column takes in for a sub-step: the module settings it
// needs and the values the cell loop gathers for the cell, each field with
// the grid it comes from. The kernels of the column include these, not the
// column that calls them.

namespace tavrin::soil {

// Control-file values of the methods and switches.
inline constexpr int kFixedStepMethod = 2;    // finite differences with a fixed time step
inline constexpr int kDynamicStepMethod = 3;  // finite differences with a dynamic time step

}  // namespace tavrin::soil

namespace tavrin::soil_column {

// The module settings the column needs.
struct SoilColumnSettings {
  int method = soil::kFixedStepMethod;  // or soil::kDynamicStepMethod
  double maxError = 1e-5;               // max_error: iteration tolerance [-]
  double maxIterations = 100;           // max_iterations
  double minDynamicStep = 0.0;          // dParameterMinStep [s] (method 3)
  int subSteps = 1;                     // S, sub-steps per model step
  double stepMinutes = 60.0;            // model step [min]
  bool groundwaterActive = false;       // groundwater model active
  bool externalTableActive = false;     // ApplyExternalGWTable has run
  int interaction = 0;                  // surface water interaction parameter
  int lakeSwitch = 0;                   // lake model switch
  double clayKsat = 0.0;                // k_sat for clay [m/s]
  double reducedKsat = 1e-9;            // reduced k_sat of permafrost [m/s]
  double cellSize = 0.0;                // [m]
  // Surface routing moves SurfStorSiltingUp between the sub-steps and
  // leaves in it, at each sub-step, the water the sub-step takes up whole.
  bool surfaceRoutingActive = false;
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
  // DirectRunoffSiltingUp or SurfStorSiltingUp [mm per model step]; with
  // surface routing, SurfStorSiltingUp holds the sub-step's water [mm per sub-step]
  double siltingUpRunoff = 0.0;
  bool hasPond = false;            // max_ponding_storage registered (pond parameter 1)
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
  // irrigation_amounts of a cell irrigated from groundwater, pumped from
  // its saturated layers over the step's sub-steps [mm per model step]
  double groundwaterIrrigation = 0.0;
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

}  // namespace tavrin::soil_column
