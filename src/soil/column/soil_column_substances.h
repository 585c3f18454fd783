#pragma once

#include <vector>

#include "soil/column/soil_column_arrays.h"
#include "soil/substances/soil_substance_surface.h"
#include "soil/substances/soil_substance_transport.h"

// The substances of one soil column in the inner water steps of a
// sub-step: the surface store takes up the input before the pond changes,
// the layers below the table take the groundwater's value, and after the
// water is solved the substances move with its fluxes and form the values
// of the direct runoff and the interflow. The cell loop points the cell's
// substance columns and grid values in; nothing here allocates after the
// construction.

namespace tavrin::soil_column {

// What one substance exchanged in the sub-step, per m2 (amounts; in the
// concentration form concentration times litres).
struct SubstanceBalance {
  double uptake = 0.0;        // taken up by the surface store (amount form)
  double surface = 0.0;       // from the surface store into layer 1
  double directRunoff = 0.0;  // out with the direct runoff (amount form)
  double left = 0.0;          // out with interflow, drainage, baseflow, exfiltration and the bottom of layer n
  double river = 0.0;         // in with river water
  double seepage = 0.0;       // in with groundwater seeping out at the surface, to the direct runoff
};

// One substance of the cell in work.
struct CellSubstance {
  substance::SubstanceSpecies species;
  double subStepDecay = 0.0;        // share left after one sub-step; 0 without decay
  double* levels = nullptr;         // the cell's column of the stack, 0..n
  double inputConcentration = 0.0;  // c_in of the water reaching the soil
  bool hasSiltingUp = false;        // the substance's silting-up concentration grid exists
  double siltingUpConcentration = 0.0;
  double riverConcentration = 0.0;      // of infiltrating river water
  double* groundwater = nullptr;        // concentration below the column (groundwater model active)
  double* directRunoffValue = nullptr;  // the cell's "_CONC_QD_" value
  double* interflowValue = nullptr;     // the cell's "_CONC_QI_" value
  SubstanceBalance balance;
};

// Per-thread substances of the column: made once for the largest layer
// count and the substance count.
struct ColumnSubstances {
  ColumnSubstances(int layers, int substances);
  ColumnSubstances(const ColumnSubstances&) = delete;
  ColumnSubstances& operator=(const ColumnSubstances&) = delete;
  ColumnSubstances(ColumnSubstances&&) = default;
  ColumnSubstances& operator=(ColumnSubstances&&) = default;

  int Count() const { return static_cast<int>(cell.size()); }

  std::vector<CellSubstance> cell;  // substance t at t - 1
  bool siltingUpStorage = false;    // the silting-up grid is SurfStorSiltingUp
  substance::GroundwaterBelow below;
  // Scratch of the transport.
  std::vector<double> thetaStart;  // the content before the bottom exchange
  std::vector<double> volume, share, rising, old;
  substance::OutflowScratch outflows;
};

// Start of the sub-step with W inner steps: the runoff values and the
// balance start at 0, the decay of one inner step is set.
void BeginSubstanceSubStep(ColumnSubstances& s, int innerSteps);

// Start of an inner step with the groundwater model active: the layers
// below the groundwater layer G take the groundwater's concentration (an
// amount of the saturated layer in the amount form).
void TakeGroundwaterBelowTable(ColumnSubstances& s, const LayerColumn& c, int G);

// Uptake of the surface input: after the snow-runoff split, before the pond
// and the input change.
void TakeUpSubstanceInput(ColumnSubstances& s, const substance::SurfaceInput& input);

// Keeps the content of the layers before the bottom exchange: the
// transport counts what the exchange moves among the layers' flows.
void KeepContentBeforeExchange(ColumnSubstances& s, const double* theta, int n);

// After the water of the inner step: the transport, then the values of the
// direct runoff QD [m/s] (before the silting-up runoff Sr [mm] joins it)
// and the interflow. With pondKeepsWater the direct runoff carries nothing
// and its amount stays in the surface store.
struct SubstanceStepWater {
  substance::SoilWaterOfStep water;  // thetaOld is filled from the kept content
  double siltingUpRunoff = 0.0;      // Sr [mm]
  bool pondKeepsWater = false;
};
void MoveSubstances(ColumnSubstances& s, SubstanceStepWater step);

}  // namespace tavrin::soil_column
