#pragma once

#include <span>

#include "soil/heat/soil_heat_balance.h"
#include "soil/heat/soil_heat_boundary.h"
#include "soil/heat/soil_heat_settings.h"
#include "soil/heat/soil_heat_step.h"

// The heat of one soil column within its sub-step: the probe over the
// model step that chooses the heat step count, the heat steps after the
// water iteration of every inner step, and afterwards the thaw depth and
// the frozen thickness of the saturated zone. The liquid fraction the heat
// step leaves is the one the water iteration of the next inner step sees.
// Pure: the cell loop gathers the boundary and scatters the results.

namespace tavrin {
class SoilTableEntry;
}

namespace tavrin::soil_column {

// Per-thread arrays of the heat, made once before the cell loop for the
// largest layer count.
struct ColumnHeatScratch {
  explicit ColumnHeatScratch(int layers) : work(layers) {}
  heat::HeatWorkArrays work;
};

// The heat of the cell in work: what the cell loop gathers, and what the
// column leaves.
struct ColumnHeat {
  const heat::HeatSettings* settings = nullptr;
  const heat::ConductivityFactors* factors = nullptr;  // of the cell's soil type, its freezing temperatures too
  heat::HeatBoundary boundary;
  double* temperature = nullptr;  // the cell's Soil_Temperature_Stack, levels 0..n [deg C]
  ColumnHeatScratch* scratch = nullptr;
  heat::HeatBalance* balance = nullptr;  // when given, summed over every heat step
  // Left by the column.
  int probeCount = 1;              // M of the probe
  int stepsPerInnerStep = 1;       // H
  double stepLength = 0.0;         // heat step [s]
  double thawDepth = 0.0;          // ThawDepthTMod [m, 0 or negative]
  double frozenSaturatedThickness = 0.0;  // frozenSoilInGroundwater [m]
};

// Probe: one explicit step of the model step's length (probeLength
// seconds) from the cell's temperatures at the water contents theta; sets
// and returns M. The liquid fraction of the probe is left for the water.
int ProbeColumnHeat(ColumnHeat& heat, const SoilTableEntry& soil, std::span<const double> theta, double probeLength);

// The liquid fraction of the last thermal properties, layers 1..n.
const double* LiquidFraction(const ColumnHeat& heat);

// H heat steps of stepLength on the solved water contents; flux q[0..n]
// and the macropore inflow w[1..n] are the water of the inner step [m/s].
void RunColumnHeatSteps(ColumnHeat& heat, const SoilTableEntry& soil, std::span<const double> theta,
                        std::span<const double> q, std::span<const double> macroporeInflow);

// After the inner steps: the thaw depth against the layers' freezing
// temperatures and, with the groundwater model, the frozen thickness at
// or below the groundwater layer G.
void FinishColumnHeat(ColumnHeat& heat, const SoilTableEntry& soil, std::span<const double> z, int groundwaterLayer,
                      bool groundwaterActive);

}  // namespace tavrin::soil_column
