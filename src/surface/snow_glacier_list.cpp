// The snow model's use of the glacier list of dynamic glaciers: built at
// construction on the snow model's grids, its extent updated once a year.

#include "surface/annual_glacier_update.h"
#include "surface/glacier_list.h"
#include "surface/snow_model.h"

namespace tavrin {

// Without a glacier model or with static glaciers no list exists, and the other list methods then
// do nothing. The list works on the model's own grids through pointers, so the firn levels and
// codes that ShiftFirnLevels changes reach it without a copy.
void schneemodellklasse::SetUpGlacierList() {
  if (!glacier_ || !glacier_->Dynamic()) return;
  GlacierModel& g = *glacier_;
  glacier::GlacierGrids grids;
  grids.fraction = g.fractions;
  grids.codes = g.codes;
  grids.fractionOld = &g.sharesOld.grid;
  grids.codesOld = &g.codesOld.grid;
  grids.massBalance = &g.massBalance.grid;
  grids.oldMassBalance = &g.oldMassBalance.grid;
  grids.firnTotal = &g.firnGrid.grid;
  grids.firnStack = &g.firnStack;
  grids.firnLevels = g.firnLevels;
  grids.elevation = in_.elevation;
  grids.soilZones = soilZoneGrid_;
  const glacier::GlacierDomain domain{nrows_, ncols_, &rowSpans_, nodata_, cellsize_};
  const glacier::GlacierListSettings settings{g.dynamic.VAscaling, g.dynamic.VAexponent, g.dynamic.numElevBands,
                                              g.dynamic.extraWeightFactorBand0};
  g.list = std::make_unique<glacier::GlacierList>(grids, domain, settings, log_);
  g.list->BuildGlacierList();
  g.list->InitializeVolumesAndBands();
}

// RunAnnualGlacierUpdate calls this in instance 0, after the firn shift. The areas change first,
// and the list of all glaciers is then updated to follow them.
void schneemodellklasse::UpdateGlacierExtent() {
  if (!glacier_ || !glacier_->list) return;
  glacier::UpdateGlacierAreas(*glacier_->list);
  glacier_->list->UpdateGlacierList(glacier::kAllGlaciers);
}

// Resetting an empty list does no harm, so a repeated call is allowed.
void schneemodellklasse::ReleaseGlacierList() {
  if (glacier_) glacier_->list.reset();
}

}  // namespace tavrin
