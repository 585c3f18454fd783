/*
 * Applies the heat kernels to one column: the probe and the heat steps build a view of the soil
 * type's layers and the given water contents and work on the cell's temperatures where they lie.
 * The probe leaves only probeCount; stepsPerInnerStep and stepLength must be set by the caller
 * before the heat steps run. Both use the scratch's work arrays, from which the liquid fraction is
 * read.
 */
#include "soil/column/soil_column_heat.h"

#include "soil/heat/soil_heat_thaw_depth.h"
#include "tables/soil_table_entry.h"

namespace tavrin::soil_column {

namespace {

heat::HeatColumn ColumnOf(const ColumnHeat& heat, const SoilTableEntry& soil, std::span<const double> theta) {
  return heat::HeatColumn{soil, *heat.factors, std::span<const double>(soil.thickness), theta};
}

// The temperature array must hold LayerCount + 1 values, level 0 included: 20 layers give 21.
std::span<double> Temperatures(const ColumnHeat& heat, const SoilTableEntry& soil) {
  return {heat.temperature, static_cast<std::size_t>(soil.LayerCount) + 1};
}

}  // namespace

int ProbeColumnHeat(ColumnHeat& heat, const SoilTableEntry& soil, std::span<const double> theta, double probeLength) {
  heat.probeCount = heat::ProbeHeatStepCount(ColumnOf(heat, soil, theta), *heat.settings, heat.boundary,
                                             Temperatures(heat, soil), probeLength, heat.scratch->work);
  return heat.probeCount;
}

// Points into the work arrays, so it shows their latest use, whichever cell that was for.
const double* LiquidFraction(const ColumnHeat& heat) { return heat.scratch->work.Liquid().data(); }

void RunColumnHeatSteps(ColumnHeat& heat, const SoilTableEntry& soil, std::span<const double> theta,
                        std::span<const double> q, std::span<const double> macroporeInflow) {
  const heat::InnerStepWater water{q, macroporeInflow};
  heat::RunHeatSteps(ColumnOf(heat, soil, theta), *heat.settings, heat.boundary, water, heat.stepsPerInnerStep,
                     heat.stepLength, Temperatures(heat, soil), heat.scratch->work, heat.balance);
}

void FinishColumnHeat(ColumnHeat& heat, const SoilTableEntry& soil, std::span<const double> z, int groundwaterLayer,
                      bool groundwaterActive) {
  const int n = soil.LayerCount;
  const std::span<const double> freezing(heat.factors->freezing.data(), static_cast<std::size_t>(n) + 1);
  const std::span<const double> t = Temperatures(heat, soil);
  heat.thawDepth = heat::ThawDepth(t, freezing, z, heat.boundary.lowerTemperature, n);
  // Without the groundwater model the thickness keeps its earlier value, 0 in a fresh ColumnHeat.
  if (groundwaterActive) {
    heat.frozenSaturatedThickness = heat::FrozenSaturatedThickness(t, freezing, z, heat.thawDepth, groundwaterLayer, n);
  }
}

}  // namespace tavrin::soil_column
