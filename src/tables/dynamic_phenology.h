#pragma once

#include <vector>

#include "framework/matrix.h"
#include "framework/model_object.h"
#include "tables/landuse_table_entry.h"

// The daily step of the dynamic phenology: per cell and land-use layer it
// sums forcing and chilling from the day's mean temperature, decides the
// start of the vegetation season, moves the cell's fixpoint days and, for
// "DynamicPhenology_4", finds the end of the season. Its state lives in
// grids that the land-use parameter grids own and register.

namespace tavrin {

// The per-cell state of the dynamic phenology. Per-layer lists are indexed
// by layer 1..L (element 0 unused); startTimes is empty when no land use
// has fixpoints of its own per cell (methods 5 and 6).
struct PhenologyGrids {
  LayerGridList forcingSum;                // SumOfForcingUnits%d
  LayerGridList phenoStart;                // Pheno_start%d: day of the season start, negative = not yet
  LayerGridList chillingSum;               // SumOfChillingUnits%d
  LayerGridList fStar;                     // FStar_ForcingThreshold%d
  LayerStackList startTimes;               // MultipleStartTimes%d: levels 1..N fixpoint days, level 0 a forcing sum
  Matrix* temperatureAvg = nullptr;        // TemperatureAVG: mean temperature of the day [degC]
  Matrix* leafFallStart = nullptr;         // StartDayOfLeaveFall: day of the end of the season, 0 = not yet
  Matrix* movingAverage = nullptr;         // TemperatureMOVAVG7: 7-day mean temperature [degC]
  Matrix3D* movingAverageStack = nullptr;  // its levels 1..7 the daily means, level 0 a cold-day count
};

// What the step reads besides its state.
struct PhenologyDomain {
  LanduseTable* table = nullptr;                 // entries 1..n; DP1StartActive may be cleared
  const std::vector<Matrix*>* layers = nullptr;  // land-use layer grids 1..L (table positions)
  int layerCount = 0;
  int nrows = 0;
  double nodata = -9999.0;
  const Matrix* zoneGrid = nullptr;
  const std::vector<RowSpan>* rowSpans = nullptr;  // index = row
  const Matrix* meanTheta = nullptr;               // MeanThetaInRootZone, none when not registered
};

// Forcing unit of the sigmoid form [degC d]: 28.4 / (1 + exp(-0.185 (T - Tb - 18.4)))
// above the base temperature Tb, 0 at or below it.
double SigmoidForcingUnit(double temperature, double baseTemperature);

// Chilling unit of "DynamicPhenology_2": a triangle over the temperature,
// 0 at or below lower, 1 at optimum, 0 at or above upper.
double ChillingUnit(double temperature, double lower, double optimum, double upper);

// Soil-moisture stress of the forcing: (g - HReduDry) / (150 - HReduDry)
// from the threshold on, kept in [0, 1]; 0 below the threshold.
double ForcingStress(double meanTheta, double hReduDry);

// The step of day D (1..366) for every domain cell and layer.
void DynamicPhenologyStep(const PhenologyDomain& domain, PhenologyGrids& grids, int dayOfYear);

// The table position 1..n a layer-grid value holds (truncated), or 0 for
// a value that is no position (no land use in that layer, e.g. nodata).
int LandusePosition(const LanduseTable& table, double cellValue);
// The entry at that position, or none.
const LanduseTableEntry* EntryOfCell(const LanduseTable& table, double cellValue);

}  // namespace tavrin
