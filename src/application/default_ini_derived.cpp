// Grids the configuration object derives from the zone grid and the
// elevation model: cell sizes and relative cell area, cell coordinates,
// slope and aspect, and the maximum elevation.

#include "application/default_ini.h"
#include "application/derived_file_name.h"
#include "application/derived_geometry.h"

namespace tavrin {

namespace {
constexpr TextPiece kNoFreeRecord = "FATAL: no free grid found in memory (at position ";
}  // namespace

// The registered grid of that name, or a new one registered under the
// derived file name; given tells which.
Matrix* defaultini::GivenOrDerivedGrid(const std::string& internalName, const std::string& derivedFile, bool& given,
                                       std::string& fileName) {
  // FindGrid gives 0 when no grid has that name. A grid that was found keeps its own file name,
  // and the flag later keeps the caller from writing it out again.
  if (const int index = FindGrid(internalName); index != 0) {
    given = true;
    fileName = (*gridRegistry_)[index].fileName;
    return (*gridRegistry_)[index].grid;
  }
  given = false;
  fileName = derivedFile;
  return RegisterDerivedGrid(FreeRecordOrFail(kNoFreeRecord, ")"), derivedFile, internalName);
}

// Each of the three grids may be given or missing independently of the others. ComputeCellSizes
// receives the matrices together with the given flags and file names, so the flags have to be set
// before it is called.
void defaultini::MakeCellSizeGrids() {
  const std::string& zoneFile = ZoneGridFile();
  CellSizeGrids grids{};
  grids.cellSizeX = GivenOrDerivedGrid("CellSizeX", DerivedFileName(zoneFile, ".$csx"), grids.xGiven, grids.xFile);
  grids.cellSizeY = GivenOrDerivedGrid("CellSizeY", DerivedFileName(zoneFile, ".$csy"), grids.yGiven, grids.yFile);
  grids.relCellArea =
      GivenOrDerivedGrid("RelCellArea", DerivedFileName(zoneFile, ".$rca"), grids.areaGiven, grids.areaFile);
  ComputeCellSizes(log_, ZoneGridData(), ncols_, nrows_, cellsize_, nodata_, grids);
  // Only grids derived here are written, which leaves the files of given grids untouched. The
  // record is looked up by name again because GivenOrDerivedGrid returns the matrix and not its
  // index.
  if (!grids.areaGiven) WriteDerivedGrid(FindGrid("RelCellArea"));
  if (!grids.xGiven) WriteDerivedGrid(FindGrid("CellSizeX"));
  if (!grids.yGiven) WriteDerivedGrid(FindGrid("CellSizeY"));
}

// Requires the grids CellSizeX and CellSizeY to be registered, which MakeCellSizeGrids ensures, so
// that method has to run first.
void defaultini::MakeCoordinateGrids() {
  const std::string& zoneFile = ZoneGridFile();
  const int xIndex = FreeRecordOrFail(kNoFreeRecord, ")");
  Matrix* coordX = RegisterDerivedGrid(xIndex, DerivedFileName(zoneFile, ".$cx"), "CoordX");
  // The second record is sought only after the first has been registered, so that the two grids do
  // not end up in the same record.
  const int yIndex = FreeRecordOrFail(kNoFreeRecord, ")");
  Matrix* coordY = RegisterDerivedGrid(yIndex, DerivedFileName(zoneFile, ".$cy"), "CoordY");
  const Matrix& cellSizeX = *(*gridRegistry_)[FindGrid("CellSizeX")].grid;
  const Matrix& cellSizeY = *(*gridRegistry_)[FindGrid("CellSizeY")].grid;
  ComputeCoordinates(ZoneGridData(), zones_.rowSpans, cellSizeX, cellSizeY, ncols_, nrows_, xllcorner_, yllcorner_,
                     cellsize_, nodata_, *coordX, *coordY);
  WriteDerivedGrid(xIndex);
  WriteDerivedGrid(yIndex);
}

double defaultini::GridMaximum(int index) {
  // The namespace is needed: inside the class the plain name finds this member instead of the free
  // function. The result is also stored in maxElevation_, whichever grid the index selects, so a
  // call for another grid replaces the stored elevation.
  maxElevation_ = tavrin::GridMaximum(*(*gridRegistry_)[index].grid, zones_.rowSpans, nrows_);
  return maxElevation_;
}

void defaultini::FillFromNeighbours(int row, int column, Matrix& grid) {
  tavrin::FillFromNeighbours(row, column, grid, ncols_, nrows_, nodata_);
}

// Does nothing without radiation correction, without an elevation model or when both grids are
// given. If just one of them is missing, only that one is registered, computed and written.
void defaultini::make_Slope_and_Aspect() {
  if (radiationCorrection_ == 0) return;
  const int elevation = FindGrid("[elevation_model]");
  if (elevation == 0) return;
  const int slopeIndex = FindGrid("slope_angle");
  const int aspectIndex = FindGrid("slope_aspect");
  if (slopeIndex != 0 && aspectIndex != 0) return;

  int slopeRecord = 0;
  int aspectRecord = 0;
  TextPiece suffix = ")";
  TextPiece prefix = "FATAL: no free grid found in memeory (at position ";
  if (slopeIndex == 0) {
    slopeRecord = FreeRecordOrFail(prefix, suffix);
    RegisterDerivedGrid(slopeRecord, DerivedFileName(elevationModelFile_, ".$sl"), "slope_angle");
    // The search for the aspect record uses this other message only if a slope record was taken
    // before it. With a given slope grid it still uses the first one.
    prefix = "FATAL: no free grid left (at position ";
    suffix = ")\n";
  }
  if (aspectIndex == 0) {
    aspectRecord = FreeRecordOrFail(prefix, suffix);
    RegisterDerivedGrid(aspectRecord, DerivedFileName(elevationModelFile_, ".$ex"), "slope_aspect");
  }
  *log_ << "calculating the lokal topography (aspect, slope ...).. " << kEndEntry;
  // A null pointer stands for a grid that was given. Its registered matrix is not passed on and so
  // cannot be overwritten by the computation.
  Matrix* slope = slopeRecord != 0 ? (*gridRegistry_)[slopeRecord].grid : nullptr;
  Matrix* aspect = aspectRecord != 0 ? (*gridRegistry_)[aspectRecord].grid : nullptr;
  ComputeSlopeAndAspect(*(*gridRegistry_)[elevation].grid, ncols_, nrows_, cellsize_, nodata_, slope, aspect);
  // Computed over the whole elevation model (the basin's edge cells take
  // their neighbours' values); kept only inside the basin.
  for (Matrix* grid : {slope, aspect}) {
    if (grid != nullptr) MaskOutsideZones(ZoneGridData(), ncols_, nrows_, nodata_, *grid);
  }
  if (aspectRecord != 0) WriteDerivedGrid(aspectRecord);
  if (slopeRecord != 0) WriteDerivedGrid(slopeRecord);
}

}  // namespace tavrin
