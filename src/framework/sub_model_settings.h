#pragma once

#include <string>
#include <vector>

#include "framework/model_date.h"
#include "framework/model_object.h"

// The settings that the application hands to every sub-model at
// construction: what the configuration object exports of the model time,
// the coordinates, the geometry, the zones, the tables and the output
// control. The sub-model keeps them unchanged for the life of the run.
//
// The shared tables are owned by the application (or its configuration
// object) and outlive every sub-model; the settings only point to them.
// The tables are declared here without their definitions, so the framework
// does not depend on the table readers that are built on it.

namespace tavrin {

class GridRegistry;
struct ZoneTable;
class LanduseTableEntry;
class SoilTableEntry;
struct MultilayerLanduseEntry;

struct SubModelSettings {
  // [coordinates]
  double latitude = 0.0;           // [deg], north positive
  double longitude = 0.0;          // [deg], east positive
  double referenceMeridian = 0.0;  // meridian of the data's standard time [deg]
  double timeShift = 0.0;          // shift of data time to local time [h]

  // [output_interval]
  int logInterval = 0;       // interval of the time line [h]
  double minToIntEnd = 0.0;  // shift from the hour of the meteorological data to the time-step end [min]

  // Geometry of every grid of the run.
  double xllcorner = 0.0;
  double yllcorner = 0.0;
  double cellsize = 0.0;
  double nodata = -9999.0;
  int ncols = 0;
  int nrows = 0;

  std::string controlFileName;  // the preprocessed control file

  // [output_list]: the sub-basin codes written by the list statistics.
  int outputListCount = 0;
  std::vector<int> outputListCodes;  // entries 1..outputListCount, element 0 unused

  GridRegistry* registry = nullptr;  // shared grid registry
  // The ranked zone grid (entries, code-to-position map, zone count,
  // largest code). Without it a sub-model reads nothing and stays inactive.
  const ZoneTable* zones = nullptr;
  // First and last domain column of rows 1..nrows (element 0 unused); the
  // configuration's row spans also where a module ranks its own zones.
  const std::vector<RowSpan>* rowSpans = nullptr;

  // End of the simulated period (routing receives the start date here).
  ModelDate endDate;

  const std::vector<LanduseTableEntry>* landuseTable = nullptr;
  const std::vector<SoilTableEntry>* soilTable = nullptr;
  const std::vector<MultilayerLanduseEntry>* multilayerLanduseTable = nullptr;  // null without [multilayer_landuse]

  bool writeAsciiGrids = false;
  bool writeDoubleGrids = false;  // binary grids as doubles, else as floats
  std::string initialStateDirectory;
  std::string defaultOutputDirectory;

  const PartitionTables* partitionTables = nullptr;
  int spinUp = 0;  // SpinUp switch
  const HruList* hrus = nullptr;
};

}  // namespace tavrin
