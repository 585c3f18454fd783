#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tables/irrigation_rule.h"
#include "framework/model_object.h"
#include "framework/region_table.h"
#include "framework/zone_table.h"
#include "tables/landuse_table_entry.h"
#include "tables/multilayer_landuse_table.h"
#include "tables/soil_table_entry.h"

// What the configuration object hands to the application once its
// initialisation is done. The tables, arrays and grids are references into
// the configuration object and stay valid until its release; only the name
// of the preprocessed control file is a copy.

namespace tavrin {

struct ConfigurationExport {
  std::string controlFileName;  // the preprocessed copy
  int outputInterval = 0;       // hours of the time line
  int searchRadiusWarning = 0;
  double minToIntEnd = 0.0;  // [min]
  int meteoCount = 0;
  double latitude = 0.0;
  double longitude = 0.0;
  double referenceMeridian = 0.0;
  double timeShift = 0.0;                                // data time to local time [h]
  const std::vector<std::string>* meteoNames = nullptr;  // 1..meteoCount
  int outputListCount = 0;
  const std::vector<int>* outputList = nullptr;  // 1..outputListCount
  int gridCount = 0;                             // standard plus variable grids
  const ZoneTable* zones = nullptr;              // entries, code map, row spans
  int zoneCount = 0;
  int largestZoneCode = 0;
  const RegionTable* regions = nullptr;  // null without regions
  int regionCount = 0;
  int largestRegionCode = 0;
  int ncols = 0;
  int nrows = 0;
  double xllcorner = 0.0;
  double yllcorner = 0.0;
  double cellsize = 0.0;
  double nodata = 0.0;
  std::int64_t startHour = 0, startDay = 0, startMonth = 0, startYear = 0;
  std::int64_t endHour = 0, endDay = 0, endMonth = 0, endYear = 0;
  const LanduseTable* landuseTable = nullptr;
  const SoilTable* soilTable = nullptr;
  const IrrigationTable* irrigationTable = nullptr;         // null without irrigation
  const MultilayerLanduseTable* multilayerTable = nullptr;  // null without [multilayer_landuse]
  bool writeAsciiGrids = false;
  bool writeDoubleGrids = false;
  const std::string* initialStateDirectory = nullptr;   // null when not given
  const std::string* defaultOutputDirectory = nullptr;  // null when not given
};

}  // namespace tavrin
