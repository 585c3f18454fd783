// The partition of the domain into instance regions and the hydrologic
// response units of spin-up.

#include <utility>

#include "application/default_ini.h"
#include "application/domain_partition.h"
#include "application/hru_classification.h"
#include "application/spin_up_settings.h"
#include "framework/fatal_error.h"
#include "framework/hru_list.h"
#include "framework/partition_tables.h"

namespace tavrin {

namespace {
constexpr int kHruStandardGridMissing = 1030;
}  // namespace

// Registers the regions and helper grids, which stay in the registry under their names, and a
// third record for the duration of the partition only. SpinUp later finds the regions by the name
// MPIRegions.
void defaultini::CreateMPIRegions(PartitionTables& tables) {
  const TextPiece prefix = "FATAL: when trying to create MPI-Regions: no free grid found in memory (at position ";
  const int regionsIndex = FreeRecordOrFail(prefix, ")");
  Matrix* regions = RegisterDerivedGrid(regionsIndex, "", "MPIRegions");
  Matrix* helper = RegisterDerivedGrid(FreeRecordOrFail(prefix, ")"), "", "MPIHelper");
  // The work grid of the partition only holds its record while the
  // partition is built.
  const int haloIndex = FreeRecordOrFail(prefix, ")");
  Matrix halo = matrix(1, nrows_, 1, ncols_);
  // The record points to a local matrix that the registry does not own. It must be released before
  // this method returns, or the registry would keep a pointer to a destroyed object.
  RegisterGrid(haloIndex, "", &halo, nullptr, 1, "MPIHalo", 0);
  BuildDomainPartition(log_, ZoneGridData(), zones_.rowSpans, ncols_, nrows_, nodata_, instanceNumber_, instanceCount_,
                       *regions, *helper, tables);
  ReleaseGrid(haloIndex);
}

// Takes one of two ways to the unit grid: if the section names grids, their classes are combined
// into new units; otherwise a standard grid called HydrologicResponseUnits must exist and is
// numbered. Either way a master grid is registered and the unit list is filled.
SpinUpResult defaultini::SpinUp(HruList& hrus) {
  *log_ << "DEBUG: Creating HRUs" << kEndEntry;
  // The list starts over with one blank record in slot 0, even when the section turns out to be
  // missing.
  hrus.units.assign(1, HruRecord{0, std::string(), 0, 0});
  OpenControlFile("FATAL: Error opening ", error_code::kFileOpen);
  const SpinUpSettings settings = ReadSpinUpSection(*this, controlFile_);
  SpinUpResult result;
  // Without the section the result keeps its initial values and no grid is registered.
  if (!settings.sectionPresent) {
    CloseControlFile();
    return result;
  }
  result.spinUp = settings.spinUp;
  result.doTemperaturePreSpinUp = settings.doTemperaturePreSpinUp;
  result.repeatCount = settings.repeatCount;

  int hruIndex = 0;
  int masterIndex = 0;
  if (!settings.grids.empty()) {
    std::vector<HruClassificationGrid> grids;
    for (const HruGridDefinition& definition : settings.grids) {
      // The bracketed form lets the section name a grid such as elevation_model, which is
      // registered as [elevation_model].
      const int index = GetOneOfThreeGrids(definition.gridName, "[" + definition.gridName + "]", definition.gridName);
      grids.push_back({(*gridRegistry_)[index].grid, definition.classWidth, definition.method, definition.gridName});
    }
    const TextPiece prefix = "FATAL: when trying to create HRU grid: no free grid found in memory (max position ";
    hruIndex = FreeRecordOrFail(prefix, ")");
    Matrix* hruGrid = RegisterDerivedGrid(hruIndex, "All_HydrologicResponseUnits", "HydrologicResponseUnits");
    masterIndex = FreeRecordOrFail(prefix, ")");
    Matrix* master =
        RegisterDerivedGrid(masterIndex, "Master_HydrologicResponseUnits", "MasterHydrologicResponseUnits");
    const int regionsIndex = FindGrid("MPIRegions");
    // The regions take part only if CreateMPIRegions has run before; otherwise the classification
    // receives a null pointer.
    const Matrix* regions = regionsIndex != 0 ? (*gridRegistry_)[regionsIndex].grid : nullptr;
    ClassifyHrus(log_, grids, ZoneGridData(), regions, instanceNumber_, ncols_, nrows_, nodata_, *hruGrid, *master,
                 hrus);
    CloseControlFile();
  } else {
    // The control file is closed before the search, so it is no longer open if the missing grid
    // ends the run.
    CloseControlFile();
    hruIndex = FindGrid("HydrologicResponseUnits");
    if (hruIndex == 0) {
      FailWith(log_, kHruStandardGridMissing, "FATAL: standard grid with identifier ", "HydrologicResponseUnits",
               " not found (Hydrologic Respond Units, HRU; used for SpinUp mode)");
    }
    masterIndex = FreeRecordOrFail(
        "FATAL: when trying to create HRUMaster grid: no free grid found in memory (max position ", ")");
    Matrix* master = RegisterDerivedGrid(masterIndex, "MasterHydrologicResponseUnits", "MasterHydrologicResponseUnits");
    NumberHruStandardGrid(*(*gridRegistry_)[hruIndex].grid, *master, ncols_, nrows_, nodata_, hrus);
  }
  // Only instance 0 writes, so that several instances do not write the same two files.
  if (instanceNumber_ == 0) {
    // The unit grids are written relative to the working directory.
    const std::string directory = std::exchange(outputDirectory_, std::string());
    WriteGrid((*gridRegistry_)[hruIndex].fileName, *(*gridRegistry_)[hruIndex].grid, writeAsciiGrids_,
              writeDoubleGrids_);
    WriteGrid((*gridRegistry_)[masterIndex].fileName, *(*gridRegistry_)[masterIndex].grid, writeAsciiGrids_,
              writeDoubleGrids_);
    // The directory was emptied only for the two calls above. Without putting it back, later
    // output would also lose its directory.
    outputDirectory_ = directory;
  }
  return result;
}

}  // namespace tavrin
