#pragma once

#include "soil/column/soil_column_arrays.h"
#include "soil/column/soil_column_inputs.h"

// Transpiration of every land-use layer and the soil evaporation taken from
// the column's layers in one inner step. Roots below the water table draw
// from the table layer downward, never below the content at 3.45 m
// suction.

namespace tavrin::soil_column {

struct EvapotranspirationTaken {
  double rootDepth = 0.0;         // R of the cell [m]
  double fromLayers = 0.0;        // transpiration taken from the layers [mm]
  double soilEvaporation = 0.0;   // [mm]
  int firstLayer = 1;             // deepest layer soil evaporation drew from, at least 1
  int rootedLayers = 0;           // returned by the last ExtractTranspiration
};

// demand Dk [mm] per land-use layer after the pond; transpiration Tk [mm]
// receives what the layers gave; g the groundwater layer.
EvapotranspirationTaken ExtractColumnEvapotranspiration(LayerColumn& c, const SoilColumnInputs& in,
                                                        const double* demand, double evaporationDemand, double dt,
                                                        double mmPerRate, int g, double* theta, double* ET,
                                                        double* ES, double* transpiration, SoilColumnScratch& w);

}  // namespace tavrin::soil_column
