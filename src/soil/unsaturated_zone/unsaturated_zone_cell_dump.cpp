// The cell dump files of "-dumpmode": each thread keeps the working state
// of its cell's inner steps and writes it to a dump file when the cell
// looks implausible after a step.

#include <span>

#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {

// The view has n + 1 entries so that a layer number works directly as its index: with n = 3 it
// covers 0 to 3. It copies nothing and is valid only as long as the array behind it.
std::span<const double> Levels(const double* values, int n) { return {values, static_cast<std::size_t>(n) + 1}; }

}  // namespace

// Sizes the two buffers that TakeCellDump fills by index without a bounds check, so in dump mode
// this has to run first for each workspace. Three land use layers give four entries, 0 to 3.
void unsatzonmodellklasse::PrepareDumpWorkspace(ColumnWorkspace& work) const {
  if (!dumpMode_) return;
  work.dumpTranspiration.assign(static_cast<std::size_t>(landuseLayers_) + 1, 0.0);
  work.dumpLanduse.assign(static_cast<std::size_t>(landuseLayers_) + 1, 0.0);
}

void unsatzonmodellklasse::TakeCellDump(ColumnWorkspace& work, const soil_column::InnerStepView& step) const {
  const soil_column::LayerColumn& c = *step.column;
  const int n = nlayers_;
  const int row = work.row;
  const int column = work.column;
  for (int k = 0; k <= landuseLayers_; ++k) {
    work.dumpTranspiration[static_cast<std::size_t>(k)] =
        (*in_.realTranspiration[static_cast<std::size_t>(k)])[row][column];
  }
  // Starts at 1, unlike the transpiration loop, so entry 0 keeps the 0.0 from
  // PrepareDumpWorkspace.
  for (int k = 1; k <= landuseLayers_; ++k) {
    work.dumpLanduse[static_cast<std::size_t>(k)] = (*in_.landuse[static_cast<std::size_t>(k)])[row][column];
  }
  soil_dump::ColumnState s;
  s.rootedLayers = step.rootedLayers;
  s.meanSuction = step.meanSuction;
  s.surfaceInput = step.surfaceInput;
  s.baseflow = step.baseflow;
  s.realTranspiration = work.dumpTranspiration;
  s.IN = Levels(c.IN, n);
  s.EX = Levels(c.EX, n);
  s.psi_o = Levels(c.psi_o, n);
  s.theta_o = Levels(c.theta_o, n);
  s.theta_m = Levels(c.theta_m, n);
  s.h = Levels(c.h, n);
  s.z = Levels(c.z, n);
  s.q = Levels(c.q, n);
  s.L = Levels(c.L, n);
  s.theta_s = Levels(c.theta_s, n);
  s.dz = Levels(c.dz, n);
  s.theta_p = Levels(c.theta_p, n);
  s.theta_r = Levels(c.theta_r, n);
  s.theta_n = Levels(c.theta_n, n);
  // Declared outside the branch because s.heat points to it and must still be valid when Take
  // runs.
  soil_dump::HeatState heat;
  if (step.heat != nullptr) {
    heat::HeatWorkArrays& arrays = step.heat->scratch->work;
    const heat::ThermalPropertyArrays properties = arrays.Properties();
    heat.liquid = properties.liquid;
    heat.temperature = Levels(step.heat->temperature, n);
    heat.conductivity = properties.conductivity;
    heat.latent = properties.latent;
    heat.capacity = properties.capacity;
    heat.flux = arrays.Flux();
    heat.working = arrays.OldTemperature();
    heat.heatStep = step.heat->stepLength;
    s.heat = &heat;
  }
  s.soilType = work.soilType;
  // Drops the unused entry 0, so layer k stands at index k - 1 here but at index k in
  // realTranspiration.
  s.landuse = std::span<const double>(work.dumpLanduse).subspan(1);
  s.date = *work.date;
  s.innerSteps = step.innerSteps;
  s.innerStepLength = step.dt;
  work.dump.Take(s, n);
}

// Judges the column as it is now, while work.dump holds what the last TakeCellDump stored, so that
// call must come first.
void unsatzonmodellklasse::CheckCellDump(const ColumnWorkspace& work, const soil_column::InnerStepView& step) const {
  const soil_column::LayerColumn& c = *step.column;
  // Without a heat model the temperature span is empty.
  const std::span<const double> temperature =
      step.heat != nullptr ? Levels(step.heat->temperature, nlayers_) : std::span<const double>();
  soil_dump::CheckAndWrite(work.dump, Levels(c.theta_n, nlayers_), Levels(c.theta_s, nlayers_), step.baseflow,
                           temperature, work.row, work.column, step.innerStep, *work.date);
}

}  // namespace tavrin
