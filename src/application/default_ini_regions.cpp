// The region grid of regional superposition, its ranking and the weight
// grids of every cell's own and neighbouring regions.

#include "application/default_ini.h"
#include "application/derived_file_name.h"
#include "application/region_ranking.h"
#include "application/region_weights.h"

namespace tavrin {

namespace {
constexpr TextPiece kNoFreeRecord = "FATAL: no free grid found in memory (at position ";
}  // namespace

// Works in a fixed order: find or make the region grid, read the transition distance, rank the
// regions, then register, compute and write the weight grids. The ranking must come first because
// the region count decides which grids are needed.
void defaultini::MakeRegionWeightGrids() {
  regions_ = RegionTable{};
  regionGridIndex_ = FindGrid("regression_regions");
  if (regionGridIndex_ == 0) {
    // Without a region grid the whole domain is one region.
    regionGridIndex_ = FreeRecordOrFail(kNoFreeRecord, ")\n");
    Matrix* regions =
        RegisterDerivedGrid(regionGridIndex_, DerivedFileName(ZoneGridFile(), ".$r1"), "regression_regions");
    *regions = ZoneFilledGrid(1.0);
  }

  OpenControlFile("FATAL: error opening ", error_code::kFileOpen);
  transitionDistance_ = ReadTransitionDistance(*this, controlFile_);
  CloseControlFile();

  RankRegions(regionGridIndex_);

  const std::string regionFile = (*gridRegistry_)[regionGridIndex_].fileName;
  std::vector<int> written;
  // Registers one result grid and notes its record in written, so that the loop at the end writes
  // just the grids made here.
  auto derive = [&](const char* suffix, const char* suffixWithoutDot, const char* name) {
    const int index = FreeRecordOrFail(kNoFreeRecord, ")");
    written.push_back(index);
    return RegisterDerivedGrid(index, DerivedFileName(regionFile, suffix, suffixWithoutDot), name);
  };
  // The empty initialiser leaves the pointers of grids that are not needed null. One region gives
  // only weights1, two regions add regions2 and weights2, and three or more add regions3 and
  // weights3, so at most five grids are derived.
  RegionWeightGrids grids{};
  grids.regions = (*gridRegistry_)[regionGridIndex_].grid;
  grids.weights1 = derive(".$w1", ".$rw1", "regression_weights1");
  if (regions_.regionCount >= 2) {
    grids.regions2 = derive(".$r2", ".$r2", "regression_regions2");
    grids.weights2 = derive(".$w2", ".$w2", "regression_weights2");
  }
  if (regions_.regionCount >= 3) {
    grids.regions3 = derive(".$r3", ".$r3", "regression_regions3");
    grids.weights3 = derive(".$w3", ".$w3", "regression_weights3");
  }
  GenerateRegionWeights(log_, ZoneGridData(), zones_.rowSpans, ncols_, nrows_, nodata_, cellsize_, regions_.regionCount,
                        transitionDistance_, grids);
  // Writing waits until GenerateRegionWeights has filled the matrices.
  for (const int index : written) WriteDerivedGrid(index);
}

// Replaces the whole region table with the ranking of the given grid, so counts taken from
// regions_ earlier no longer hold.
void defaultini::RankRegions(int index) {
  const GridRecord& record = (*gridRegistry_)[index];
  regions_ = RankRegionGrid(log_, ZoneGridData(), *record.grid, ncols_, nrows_, nodata_, record.fileName, moduleName_);
}

}  // namespace tavrin
