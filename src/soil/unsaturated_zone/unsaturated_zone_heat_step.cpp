// The heat transfer of the soil in the time step: the boundary of each
// cell's heat step gathered before its column runs and its thaw depth
// scattered afterwards, and the heat outputs of the control cell and of
// the end of the step.

#include <span>

#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "soil/unsaturated_zone/unsaturated_zone_heat.h"
#include "tables/dynamic_phenology.h"
#include "tables/landuse_table_entry.h"

namespace tavrin::soil {

void UnsaturatedZoneHeat::PrepareWorkspace(ColumnWorkspace& work) const {
  // The scratch arrays are made on the first call for a workspace and kept, so the call before
  // each later sub-step allocates nothing. PrepareCell hands out their raw pointer and therefore
  // has to run after this.
  if (On() && work.heatScratch == nullptr) {
    work.heatScratch = std::make_unique<soil_column::ColumnHeatScratch>(module_.nlayers_);
  }
}

// The n-factor of the day comes from the land use of the first land-use layer.
soil_column::ColumnHeat* UnsaturatedZoneHeat::PrepareCell(int row, int column, ColumnWorkspace& work) {
  if (!On()) return nullptr;
  const unsatzonmodellklasse& m = module_;
  const heat::HeatSettings& settings = settings_.values;
  soil_column::ColumnHeat& h = work.heat;
  // The workspace is reused from cell to cell; the reset keeps thaw depth or boundary values of
  // the previous cell from leaking into this one. The returned pointer refers to this same object,
  // so the next PrepareCell on the workspace overwrites it.
  h = soil_column::ColumnHeat{};
  h.settings = &settings;
  // Indexed by the soil type itself, as SetUpSoilThermalTables leaves slot 0 unused; work.soilType
  // must already belong to this cell.
  h.factors = &conductivity_[static_cast<std::size_t>(work.soilType)];
  // Points into the temperature stack, not to a copy, which is why ScatterCell has no temperatures
  // to write back.
  h.temperature = temperature_.stack[row][column];
  h.scratch = work.heatScratch.get();
  heat::HeatBoundary& b = h.boundary;
  b.airTemperature = (*airTemperature_)[row][column];
  b.lowerTemperature = (*lowerBoundary_)[row][column];
  b.fluxBoundary = lowerHeatFlux_ != nullptr;
  b.lowerHeatFlux = b.fluxBoundary ? (*lowerHeatFlux_)[row][column] : 0.0;
  // Without a snow grid the cell counts as snow-free.
  b.snowCover = m.in_.snowSolid != nullptr && (*m.in_.snowSolid)[row][column] > 0.0;
  heat::LandUseNFactors landUse;
  // The layer count is tested before landuse[1] is touched. Without an entry, landUse keeps its
  // default values and SurfaceNFactor works from those.
  const LanduseTableEntry* entry = m.landuseTable_ != nullptr && m.landuseLayers_ >= 1
                                       ? EntryOfCell(*m.landuseTable_, (*m.in_.landuse[1])[row][column])
                                       : nullptr;
  if (entry != nullptr) {
    const ModelDate& d = *work.date;
    landUse.day =
        entry->GetNFactor(m.log_, static_cast<int>(d.day), static_cast<int>(d.month), static_cast<int>(d.year));
    landUse.freezing = entry->GetNfFreezing();
    landUse.thawing = entry->GetNfThawing();
  }
  b.nFactor = heat::SurfaceNFactor(landUse, b.airTemperature, settings);
  return &h;
}

void UnsaturatedZoneHeat::ScatterCell(int row, int column, const soil_column::ColumnHeat& h) {
  thawDepth_.grid[row][column] = h.thawDepth;
  // The record is above 0 only after RegisterFluxGrids has made the grid, which it does only when
  // both groundwater conductivity grids exist.
  if (module_.groundwaterFlag != 0 && frozenSoilInGroundwater_.record > 0) {
    frozenSoilInGroundwater_.grid[row][column] = h.frozenSaturatedThickness;
  }
}

bool UnsaturatedZoneHeat::OutputsOn() const { return On() && settings_.values.method > 0; }

void UnsaturatedZoneHeat::AppendTemperatureRecord() {
  // No buffer exists when the control point lies outside the region, and its row and column must
  // then not index the stack.
  if (!OutputsOn() || temperatureFile_.capacity == 0) return;
  unsatzonmodellklasse& m = module_;
  const int n = m.nlayers_;
  const double* cell = temperature_.stack[m.settings_.controlRow][m.settings_.controlColumn];
  // Starts at cell + 1 because level 0 is not a layer; the record holds layers 1 to n.
  m.AppendBufferRecord(temperatureFile_, 1, std::span<const double>(cell + 1, static_cast<std::size_t>(n)));
  if (temperatureFile_.used >= temperatureFile_.capacity) {
    m.WriteDetailBuffer(temperatureFile_, unsatzonmodellklasse::ValueRange{1, n});
  }
}

void UnsaturatedZoneHeat::CompleteStatistic(const ModelDate& date) {
  zonalstatistic* writer = module_.statistics_[unsatzonmodellklasse::kThawDepth].writer.get();
  if (OutputsOn() && writer != nullptr) writer->CompleteStep(date.year, date.month, date.day, date.hour);
}

void UnsaturatedZoneHeat::WriteOutputs() {
  if (!OutputsOn()) return;
  if (temperature_.record > 0) module_.WriteStackOutput(temperature_.record);
  if (thawDepth_.record > 0) module_.WriteGridOutput(thawDepth_.record, 1);
}

}  // namespace tavrin::soil
