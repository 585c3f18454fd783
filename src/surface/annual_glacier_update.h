#pragma once

#include <iostream>
#include <vector>

#include "surface/glacier_list.h"

// The annual glacier update of the dynamic glacier methods. Once a year each
// glacier's mass balance of the past year becomes a volume change; the new
// area follows from the volume-area relation, and the glacier fractions of
// the changeable cells are raised or lowered until the glacier covers that
// area: band by band, the lowest band changed most, cells removed where they
// melt away and new cells added next to the glacier when it must grow.
//
// The snow model calls UpdateGlacierAreas and then
// GlacierList::UpdateGlacierList(kAllGlaciers) in the step that ends the
// mass-balance evaluation day, on the main thread, after it has stored
// GlacierCodesOld and shifted the firn levels.

namespace tavrin::glacier {

// Mass balance [mm w.e.] / 0.85 gives mm of ice.
inline constexpr double kIceConversionFactor = 0.85;
// |cells to add| at or below this counts as reached.
inline constexpr double kCellsTolerance = 1.0e-5;
// Passes per glacier before the update gives up with a warning.
inline constexpr int kMaximumPasses = 31;
// Sweeps of one band change before the rest is handed back.
inline constexpr int kMaximumSweeps = 5;
// Firn total of a bare-ice neighbour [mm w.e.].
inline constexpr double kBareIceFirn = 1.0e-4;

// The whole update of every listed glacier: recount, bands, volume change
// from GlacierMassBalance - OldGlacierMassBalance, new area, band passes and
// growth; at the end each record's reference area and volume are its new
// area and volume. Does nothing on an empty list.
void UpdateGlacierAreas(GlacierList& list);

// Sets the exhausted flags of the record's band cells for the direction of
// the record's cells to add w (growing: cells with fraction 1 are exhausted,
// shrinking: cells with fraction 0), and returns the number of changeable
// cells of each band.
std::vector<long> CountChangeableCells(GlacierRecord& record);
// The fraction d by which one band pass changes a cell:
// w / (sum_i c_i * (n - i) + extra weight * c_0 * n); sets the exhausted
// flags as CountChangeableCells. 0 when no cell is changeable.
double GlacierCellsPerIteration(GlacierRecord& record);
// One band pass of the record with per-cell change d: band H is changed
// n - H times, band 0 another extra-weight * n times. Returns the change
// left unplaced [cells].
double RunBandSchedule(GlacierRecord& record, double d, std::ostream& errors = std::cerr);
// Changes every not exhausted cell of the band by d (cells leaving the
// glacier get fraction 0 and the removed code, cells filling up stop at 1),
// in up to five sweeps that share what full or empty cells could not take
// among the others. Returns the part of d * k left unplaced [cells]; after
// the fifth sweep a line goes to the error stream.
double ChangeBandCells(ElevationBand& band, double d, std::ostream& errors = std::cerr);

struct GlacierCell {
  int row = 0;
  int column = 0;
};

// Adds cells next to the glacier (fraction 0, the glacier's code) in the
// first of four stages that finds any: bare cells next to bare ice, then
// any empty cell next to full glacier cells (it takes the neighbour's firn),
// then the same two with "at most 0" instead of "exactly 0". Returns the
// cells added, in scan order.
std::vector<GlacierCell> GrowGlacier(GlacierList& list, int code);

// The firn of a cell that joins the glacier: levels 1..L each total / L and
// level 0 the total; with L = 0 only level 0 holds it. levels has L + 1
// entries.
void SetNewCellFirn(double* levels, int firnLevels, double total);

}  // namespace tavrin::glacier
