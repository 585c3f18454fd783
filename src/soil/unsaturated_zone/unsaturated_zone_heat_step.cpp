// The heat transfer of the soil in the time step: the boundary of each
// cell's heat step gathered before its column runs and its thaw depth
// scattered afterwards, the cell dump files of "-dumpmode", and the heat
// outputs of the control cell and of the end of the step.

#include <span>

#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "tables/dynamic_phenology.h"
#include "tables/landuse_table_entry.h"

namespace tavrin {

namespace {

std::span<const double> Levels(const double* values, int n) { return {values, static_cast<std::size_t>(n) + 1}; }

}  // namespace

void unsatzonmodellklasse::PrepareHeatWorkspace(ColumnWorkspace& work) const {
  if (HeatTransferOn() && work.heatScratch == nullptr) {
    work.heatScratch = std::make_unique<soil_column::ColumnHeatScratch>(nlayers_);
  }
  if (dumpMode_) {
    work.dumpTranspiration.assign(static_cast<std::size_t>(landuseLayers_) + 1, 0.0);
    work.dumpLanduse.assign(static_cast<std::size_t>(landuseLayers_) + 1, 0.0);
  }
}

// The n-factor of the day comes from the land use of the first land-use layer.
soil_column::ColumnHeat* unsatzonmodellklasse::PrepareCellHeat(int row, int column, ColumnWorkspace& work) {
  if (!HeatTransferOn()) return nullptr;
  const heat::HeatSettings& settings = heat_.settings.values;
  soil_column::ColumnHeat& h = work.heat;
  h = soil_column::ColumnHeat{};
  h.settings = &settings;
  h.factors = &heat_.conductivity[static_cast<std::size_t>(work.soilType)];
  h.temperature = heat_.temperature.stack[row][column];
  h.scratch = work.heatScratch.get();
  heat::HeatBoundary& b = h.boundary;
  b.airTemperature = (*heat_.airTemperature)[row][column];
  b.lowerTemperature = (*heat_.lowerBoundary)[row][column];
  b.fluxBoundary = heat_.lowerHeatFlux != nullptr;
  b.lowerHeatFlux = b.fluxBoundary ? (*heat_.lowerHeatFlux)[row][column] : 0.0;
  b.snowCover = in_.snowSolid != nullptr && (*in_.snowSolid)[row][column] > 0.0;
  heat::LandUseNFactors landUse;
  const LanduseTableEntry* entry = landuseTable_ != nullptr && landuseLayers_ >= 1
                                       ? EntryOfCell(*landuseTable_, (*in_.landuse[1])[row][column])
                                       : nullptr;
  if (entry != nullptr) {
    const ModelDate& d = *work.date;
    landUse.day = entry->GetNFactor(log_, static_cast<int>(d.day), static_cast<int>(d.month), static_cast<int>(d.year));
    landUse.freezing = entry->GetNfFreezing();
    landUse.thawing = entry->GetNfThawing();
  }
  b.nFactor = heat::SurfaceNFactor(landUse, b.airTemperature, settings);
  return &h;
}

void unsatzonmodellklasse::ScatterCellHeat(int row, int column, const soil_column::ColumnHeat& h) {
  heat_.thawDepth.grid[row][column] = h.thawDepth;
  if (groundwaterFlag != 0 && heat_.frozenSoilInGroundwater.record > 0) {
    heat_.frozenSoilInGroundwater.grid[row][column] = h.frozenSaturatedThickness;
  }
}

void unsatzonmodellklasse::TakeCellDump(ColumnWorkspace& work, const soil_column::InnerStepView& step) const {
  const soil_column::LayerColumn& c = *step.column;
  const int n = nlayers_;
  const int row = work.row;
  const int column = work.column;
  for (int k = 0; k <= landuseLayers_; ++k) {
    work.dumpTranspiration[static_cast<std::size_t>(k)] = (*in_.realTranspiration[static_cast<std::size_t>(k)])[row][column];
  }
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
  s.landuse = std::span<const double>(work.dumpLanduse).subspan(1);
  s.date = *work.date;
  s.innerSteps = step.innerSteps;
  s.innerStepLength = step.dt;
  work.dump.Take(s, n);
}

void unsatzonmodellklasse::CheckCellDump(const ColumnWorkspace& work, const soil_column::InnerStepView& step) const {
  const soil_column::LayerColumn& c = *step.column;
  const std::span<const double> temperature =
      step.heat != nullptr ? Levels(step.heat->temperature, nlayers_) : std::span<const double>();
  soil_dump::CheckAndWrite(work.dump, Levels(c.theta_n, nlayers_), Levels(c.theta_s, nlayers_), step.baseflow,
                           temperature, work.row, work.column, step.innerStep, *work.date);
}

bool unsatzonmodellklasse::HeatOutputsOn() const { return HeatTransferOn() && heat_.settings.values.method > 0; }

void unsatzonmodellklasse::AppendTemperatureRecord() {
  if (!HeatOutputsOn() || heat_.temperatureFile.capacity == 0) return;
  const double* cell = heat_.temperature.stack[settings_.controlRow][settings_.controlColumn];
  AppendBufferRecord(heat_.temperatureFile, 1, std::span<const double>(cell + 1, static_cast<std::size_t>(nlayers_)));
  if (heat_.temperatureFile.used >= heat_.temperatureFile.capacity) {
    WriteDetailBuffer(heat_.temperatureFile, ValueRange{1, nlayers_});
  }
}

void unsatzonmodellklasse::CompleteHeatStatistic(const ModelDate& date) {
  zonalstatistic* writer = statistics_[kThawDepth].writer.get();
  if (HeatOutputsOn() && writer != nullptr) writer->CompleteStep(date.year, date.month, date.day, date.hour);
}

void unsatzonmodellklasse::WriteHeatOutputs() {
  if (!HeatOutputsOn()) return;
  if (heat_.temperature.record > 0) WriteStackOutput(heat_.temperature.record);
  if (heat_.thawDepth.record > 0) WriteGridOutput(heat_.thawDepth.record, 1);
}

}  // namespace tavrin
