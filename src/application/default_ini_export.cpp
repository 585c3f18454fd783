/*
 * Collects the configuration that has been read into one structure for the rest of the program.
 * Numbers, dates and switches are copied, while tables, zones and lists are handed out as pointers
 * into the configuration object, which must therefore outlive their use. Optional parts such as
 * the regions, the multilayer table and the two directories are null when absent.
 */
#include "application/default_ini.h"

namespace tavrin {

ConfigurationExport defaultini::ExportSettings() {
  ConfigurationExport out;
  // The name is moved out and the buffer is then cleared to give it a defined state, so a second
  // export carries an empty control file name.
  out.controlFileName = std::move(nameBuffer_);
  nameBuffer_.clear();
  out.outputInterval = output_.outputInterval;
  out.searchRadiusWarning = output_.searchRadiusWarning;
  out.minToIntEnd = output_.minToIntEnd;
  out.meteoCount = output_.meteoCount;
  out.latitude = output_.latitude;
  out.longitude = output_.longitude;
  out.referenceMeridian = output_.referenceMeridian;
  out.timeShift = output_.timeShift;
  out.meteoNames = &output_.meteoNames;
  // Slot 0 of the list is not counted: a size of 4 gives 3 entries. The test for an empty list
  // avoids a count of -1.
  out.outputListCount = output_.outputList.empty() ? 0 : static_cast<int>(output_.outputList.size()) - 1;
  out.outputList = &output_.outputList;
  out.gridCount = standardGridCount_ + variableGridCount_;
  out.zones = &zones_;
  out.zoneCount = zones_.zoneCount;
  out.largestZoneCode = zones_.largestCode;
  const bool hasRegions = regions_.regionCount > 0;
  out.regions = hasRegions ? &regions_ : nullptr;
  out.regionCount = regions_.regionCount;
  out.largestRegionCode = regions_.largestCode;
  out.ncols = ncols_;
  out.nrows = nrows_;
  out.xllcorner = xllcorner_;
  out.yllcorner = yllcorner_;
  out.cellsize = cellsize_;
  out.nodata = nodata_;
  out.startHour = modelTime_.startHour;
  out.startDay = modelTime_.startDay;
  out.startMonth = modelTime_.startMonth;
  out.startYear = modelTime_.startYear;
  out.endHour = modelTime_.endHour;
  out.endDay = modelTime_.endDay;
  out.endMonth = modelTime_.endMonth;
  out.endYear = modelTime_.endYear;
  out.landuseTable = &landuseTable_;
  out.soilTable = &soilTable_;
  out.irrigationTable = Irrigation();
  out.multilayerTable = multilayerTable_.empty() ? nullptr : &multilayerTable_;
  out.writeAsciiGrids = writeAsciiGrids_;
  out.writeDoubleGrids = writeDoubleGrids_;
  out.initialStateDirectory = output_.hasInitialStateDirectory ? &output_.initialStateDirectory : nullptr;
  out.defaultOutputDirectory = output_.hasDefaultOutputDirectory ? &output_.defaultOutputDirectory : nullptr;
  return out;
}

}  // namespace tavrin
