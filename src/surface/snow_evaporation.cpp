#include <cstddef>

#include "surface/evapotranspiration.h"
#include "surface/snow_evaporation_cells.h"

namespace tavrin {

// Snow evaporates at the potential rates before the snow model's step: the
// potential transpiration of the layers and then the potential soil
// evaporation are spent on the cell's solid snow first (the energy-balance
// methods compute their own sublimation, and their snow-covered cells get no
// potential rates instead).
void verdunstungsmodellklasse::SnowEvaporation(const ModelDate& date) {
  if (switch_ == 0 || solidSnowStorage_ == nullptr) return;
  currentDate_ = date;
  WriteTimeLine("snow_evaporation", date);
  if (!glacierSnowLinked_) {
    // A snow model that registers its glacier grids later is not seen.
    if (FindGrid("SnowEvaporation_onGlacier") != 0 && FindGrid("TotalSnowStorage_onGlacier") != 0) {
      glacierSnowEvaporation_ = GridOf(GetGridIndex("SnowEvaporation_onGlacier"));
      glacierSolidSnow_ = GridOf(GetGridIndex("SolidSnowStorage_onGlacier"));
    }
    glacierSnowLinked_ = true;
  }
  snowEvaporationStatistic_->writer->ResetStep();

  snow::SnowEvaporationGrids g;
  g.zoneGrid = zoneGrid_;
  g.regionGrid = regionGrid_;
  g.instanceNumber = instanceNumber_;
  g.rowSpans = &zones_->rowSpans;
  g.rows = nrows_;
  g.columns = ncols_;
  g.nodata = nodata_;
  g.layers = layers_;
  g.landuse.assign(static_cast<std::size_t>(layers_) + 1, nullptr);
  for (int k = 0; k <= layers_; ++k) {
    LayerGrids& layer = layerGrids_[static_cast<std::size_t>(k)];
    g.potentialTranspiration.push_back(&layer.potentialTranspiration.grid);
    g.potentialInterception.push_back(&layer.potentialInterception.grid);
    if (k >= 1) g.landuse[static_cast<std::size_t>(k)] = layerInputs_[static_cast<std::size_t>(k)].landuse;
  }
  g.potentialEvaporation = &potentialEvaporation_.grid;
  g.snowEvaporation = &snowEvaporation_.grid;
  g.solidSnow = solidSnowStorage_;
  g.glacierShare = glacier_;
  g.glacierSnowEvaporation = glacierSnowEvaporation_;
  g.glacierSolidSnow = glacierSolidSnow_;
  g.responseUnits = hruGrid_ != nullptr && masterGrid_ != nullptr;
  g.hruUnits = hruGrid_;
  g.hruMasters = masterGrid_;
  g.hrus = hrus_;
  snow::SnowEvaporationCells(g, snowMethod_, log_, snowEvaporationStatistic_->writer.get(), zones_);

  snowEvaporationStatistic_->writer->CompleteStep(date.year, date.month, date.day, date.hour);
  WriteGridOutput(snowEvaporation_.record, 1);
}

}  // namespace tavrin
