// The substances of the cell in work: what the column's transport needs of
// each substance's definition, once per sub-step, and the cell's stack
// columns, input concentrations and runoff values, per cell.

#include "soil/substances/soil_substance_column.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

// Runs before GatherSubstances, which reads the groundwater flag set here. It fills one slot per
// substance with values that are the same for every cell, so they need not be fetched again per
// cell.
void unsatzonmodellklasse::PrepareColumnSubstances(ColumnWorkspace& work) const {
  soil_column::ColumnSubstances& s = work.substances;
  // True only when the silting-up grid is the surface storage; when LookUpInputGrids found
  // DirectRunoffSiltingUp instead, this stays false.
  s.siltingUpStorage = in_.siltingUpRunoff != nullptr && !in_.siltingUpIsDirectRunoff;
  s.below.active = groundwaterFlag != 0;
  for (int t = 1; t <= s.Count(); ++t) {
    const TracerInfo& tracer = SubstanceDefinition(t);
    // Substances count from 1 but their slots from 0, so substance 1 lives in cell[0].
    soil_column::CellSubstance& c = s.cell[static_cast<std::size_t>(t - 1)];
    c.species.form = substance::FormOf(tracer);
    c.species.maxConc = tracer.max_conc;
    c.subStepDecay = Substance(t).decayFactor;
  }
}

// Returns null when there are no substances. Otherwise the result is the workspace's own record,
// overwritten by the next cell gathered into the same workspace. Stack column, groundwater and
// runoff entries are pointers into the shared grids, so writing through them changes the grids
// directly.
soil_column::ColumnSubstances* unsatzonmodellklasse::GatherSubstances(int row, int column, ColumnWorkspace& work) {
  soil_column::ColumnSubstances& s = work.substances;
  if (s.Count() < 1) return nullptr;
  s.below.thicknessBelowProfile = 0.0;
  if (s.below.active && groundwaterLinks_.aquiferThickness != nullptr) {
    const double* z = own_.geodeticHeads.stack[row][column];
    // The aquifer thickness less the height of the soil profile: thickness 20 with heads from 100
    // down to 90 leaves 10. A profile taller than the aquifer gives a negative value.
    s.below.thicknessBelowProfile = (*groundwaterLinks_.aquiferThickness)[row][column] - (z[0] - z[nlayers_]);
  }
  const RiverExchangeRecord* river =
      work.in.riverLinked ? &(*riverRecords_)[RiverRecordOfLink((*in_.riverLinks)[row][column])] : nullptr;
  for (int t = 1; t <= s.Count(); ++t) {
    SoilSubstance& substance = Substance(t);
    soil_column::CellSubstance& c = s.cell[static_cast<std::size_t>(t - 1)];
    c.levels = substance.stack[row][column];
    c.inputConcentration = (*substance.input)[row][column];
    c.hasSiltingUp = substance.siltingUp != nullptr;
    c.siltingUpConcentration = c.hasSiltingUp ? (*substance.siltingUp)[row][column] : 0.0;
    c.riverConcentration = river != nullptr ? river->flow_mm[t] : 0.0;
    c.groundwater = substance.groundwater != nullptr ? &(*substance.groundwater)[row][column] : nullptr;
    c.directRunoffValue = &substance.directflowConcentration[row][column];
    c.interflowValue = &substance.interflowConcentration[row][column];
  }
  return &s;
}

}  // namespace tavrin
