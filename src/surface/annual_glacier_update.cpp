#include "surface/annual_glacier_update.h"

namespace tavrin::glacier {

void UpdateGlacierAreas(GlacierList& list) { (void)list; }

std::vector<long> CountChangeableCells(GlacierRecord& record) { return std::vector<long>(record.bands.size(), 0); }

double GlacierCellsPerIteration(GlacierRecord& record) {
  (void)record;
  return 0.0;
}

double RunBandSchedule(GlacierRecord& record, double d, std::ostream& errors) {
  (void)record;
  (void)d;
  (void)errors;
  return 0.0;
}

double ChangeBandCells(ElevationBand& band, double d, std::ostream& errors) {
  (void)band;
  (void)d;
  (void)errors;
  return 0.0;
}

void GrowGlacier(GlacierList& list, int code) {
  (void)list;
  (void)code;
}

void SetNewCellFirn(double* levels, int firnLevels, double total) {
  (void)levels;
  (void)firnLevels;
  (void)total;
}

}  // namespace tavrin::glacier
