// The part of the run's settings that every model object built by the
// application keeps: geometry, output control, registry, domain and dates.

#include "framework/grid_registry.h"
#include "framework/model_object.h"
#include "framework/sub_model_settings.h"

namespace tavrin {

namespace {

constexpr char kCellWeightGrid[] = "RelCellArea";

}  // namespace

void modelobject::TakeSharedSettings(const SubModelSettings& s) {
  minToIntEnd_ = s.minToIntEnd;
  xllcorner_ = s.xllcorner;
  yllcorner_ = s.yllcorner;
  cellsize_ = s.cellsize;
  nodata_ = s.nodata;
  ncols_ = s.ncols;
  nrows_ = s.nrows;
  logInterval_ = s.logInterval;

  // The statistics writers find the count of the output list in element 0.
  const int listCount = s.outputListCount < 0 ? 0 : s.outputListCount;
  outputListCodes_ = s.outputListCodes;
  outputListCodes_.resize(static_cast<std::size_t>(listCount) + 1, 0);
  outputListCodes_[0] = listCount;

  gridRegistry_ = s.registry;
  if (s.rowSpans != nullptr) rowSpans_ = *s.rowSpans;
  SetEndDate(s.endDate.year, s.endDate.month, s.endDate.day, s.endDate.hour);
  if (gridRegistry_ != nullptr) {
    const int weights = FindGrid(kCellWeightGrid);
    if (weights != 0) cellWeights_ = (*gridRegistry_)[weights].grid;
  }
}

}  // namespace tavrin
