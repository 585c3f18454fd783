#pragma once

#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/hru_list.h"
#include "framework/matrix.h"
#include "framework/model_object.h"
#include "framework/zonal_statistic.h"
#include "framework/zone_table.h"

// Snow evaporation at the potential rates, before the snow model's step:
// where a cell holds solid snow, the potential transpiration of each
// vegetation layer and then the potential soil evaporation are spent on
// evaporating snow first. What the snow gives is added to
// snow_evaporation and taken from the solid storage and from the potential
// rates. On the glaciated share the same is done with the glacier snow,
// starting from the cell's potential rates as they were before; neither
// share is weighted. For the energy-balance snow methods (5, 6, 7, 11) the
// snow model computes its own sublimation: the potential rates of
// snow-covered cells are set to 0 instead.
//
// The evapotranspiration module calls SnowEvaporationCells once per step
// between its statistic's ResetStep and CompleteStep; it links the glacier
// grids (first call only) and writes the time line and the grid output.

namespace tavrin::snow {

// Spends the potential rate P on the snow S: the amount evaporated is
// min(P, S), taken from both.
double SpendPotentialOnSnow(double& potential, double& snow);

struct SnowEvaporationGrids {
  const Matrix* zoneGrid = nullptr;
  const Matrix* regionGrid = nullptr;  // none: every cell is this instance's
  int instanceNumber = 0;
  const std::vector<RowSpan>* rowSpans = nullptr;
  int rows = 0;
  int columns = 0;
  double nodata = -9999.0;

  int layers = 1;                              // n
  std::vector<Matrix*> potentialTranspiration;  // pot_transpiration0..n
  std::vector<Matrix*> potentialInterception;   // potential_InterceptionEvap0..n
  Matrix* potentialEvaporation = nullptr;
  Matrix* snowEvaporation = nullptr;
  std::vector<const Matrix*> landuse;  // landuse1..n (element 0 unused)

  Matrix* solidSnow = nullptr;               // the snow model's solid storage
  const Matrix* glacierShare = nullptr;      // GlacierizedCells, else ice_firn, or none
  Matrix* glacierSnowEvaporation = nullptr;  // SnowEvaporation_onGlacier, when linked
  Matrix* glacierSolidSnow = nullptr;        // SolidSnowStorage_onGlacier, when linked

  bool responseUnits = false;  // hydrologic response units in use
  const Matrix* hruUnits = nullptr;
  const Matrix* hruMasters = nullptr;
  const HruList* hrus = nullptr;
};

// Both passes over the cells; the statistic (may be null) receives every
// cell's snow_evaporation with weight 1, at the zone position of the
// cell's zone code. A unit number outside the unit list ends the run
// with code 76.
void SnowEvaporationCells(const SnowEvaporationGrids& g, int snowMethod, DiagnosticLog* log,
                          zonalstatistic* statistic, const ZoneTable* zones);

}  // namespace tavrin::snow
