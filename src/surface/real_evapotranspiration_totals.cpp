#include "framework/grid_registry.h"
#include "surface/evapotranspiration.h"

// The books of the real rates that the unsaturated zone writes during its
// sub-steps: opened before the sub-step loop, totalled after it.

namespace tavrin {

void verdunstungsmodellklasse::BeginTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  stepDate_ = date;
  WriteTimeLine("real evapotranspir.", date);
  if (interceptionEvaporation_ == nullptr) {
    if (const int record = FindGrid("interception_evaporation0"); record != 0) interceptionEvaporation_ = GridOf(record);
  }
  for (LayerGrids& layer : layerGrids_) layer.realTranspirationStatistic->writer->ResetStep();
  realEvaporationStatistic_->writer->ResetStep();
}

template <class Visit>
void verdunstungsmodellklasse::ForEachRealStatistic(Visit visit) {
  for (LayerGrids& layer : layerGrids_) visit(*layer.realTranspirationStatistic->writer);
  visit(*realEvaporationStatistic_->writer);
}

// The cells are independent: they run in parallel over rows.
void verdunstungsmodellklasse::EndTimeStep(const ModelDate& date) {
  if (switch_ == 0) return;
  stepDate_ = date;
  RegionCellsWithRowStatistics([this](auto visit) { ForEachRealStatistic(visit); },
                               [this](int i, int j) { RealTotalsOfCell(i, j); });
  for (LayerGrids& layer : layerGrids_) {
    layer.realTranspirationStatistic->writer->CompleteStep(date.year, date.month, date.day, date.hour);
    WriteGridOutput(layer.realTranspiration.record, 1);
  }
  realEvaporationStatistic_->writer->CompleteStep(date.year, date.month, date.day, date.hour);
  WriteGridOutput(realEvaporation_.record, 1);
}

// The total real evapotranspiration of a cell: interception, snow, soil and
// the layers' transpiration. Only the non-glaciated share counts the soil
// and vegetation; the glaciated share counts its snow evaporation.
void verdunstungsmodellklasse::RealTotalsOfCell(int i, int j) {
  const double glacier = GlacierShare(i, j);
  const double open = 1.0 - glacier;
  const int zone = ZonePosition(i, j);
  double layerSum = 0.0;
  for (int k = 1; k <= layers_; ++k) {
    LayerGrids& layer = layerGrids_[static_cast<std::size_t>(k)];
    const bool present = (*layerInputs_[static_cast<std::size_t>(k)].landuse)[i][j] != nodata_;
    const double real = present ? layer.realTranspiration.grid[i][j] : 0.0;
    layer.realTranspirationStatistic->writer->AddRowValue(i, j, zone, real, open);
    layer.realTranspirationStatistic->writer->AddRowValue(i, j, zone, 0.0, glacier);
    layerSum += layer.realTranspiration.grid[i][j];
  }
  double& total = layerGrids_[0].realTranspiration.grid[i][j];
  const double snow = snowEvaporation_.grid[i][j];
  if (interceptionEvaporation_ != nullptr) {
    total = (*interceptionEvaporation_)[i][j] + snow + realEvaporation_.grid[i][j] + layerSum;
  } else {
    total += snow;
  }
  const double glacierSnow = glacierSnowEvaporation_ != nullptr ? (*glacierSnowEvaporation_)[i][j] : snow;
  layerGrids_[0].realTranspirationStatistic->writer->AddRowValue(i, j, zone, total * open + glacier * glacierSnow, 1.0);
  realEvaporationStatistic_->writer->AddRowValue(i, j, zone, realEvaporation_.grid[i][j], open);
  realEvaporationStatistic_->writer->AddRowValue(i, j, zone, 0.0, glacier);
}

}  // namespace tavrin
