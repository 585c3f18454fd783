#pragma once

#include <array>
#include <string>
#include <vector>

#include "framework/module_exchange.h"
#include "soil/column/soil_column_inputs.h"

// What the section [unsatzon_model] holds behind the switch and the time
// step, in the order of the file, with the per-subbasin parameter block and
// the values of [unsatzon_tuning] and [permafrost] that the soil uses.

namespace tavrin {

namespace error_code {
inline constexpr int kUnsatzonControlRow = 8;            // control row outside 0..rows
inline constexpr int kUnsatzonControlColumn = 9;         // control column outside the row's column range
inline constexpr int kUnsatzonSubbasinBlock = 10;        // a code or value of the per-subbasin block
inline constexpr int kUnsatzonMethod = 91;               // method not 2 or 3
inline constexpr int kUnsatzonStackLevels = 13;          // a stack or level grid that does not fit the soil
inline constexpr int kUnsatzonSinglePointFile = 62;      // a single-point file not opened
inline constexpr int kUnsatzonNotAnErrorCode = 103;      // a failure that carries no code; a name without extension
inline constexpr int kUnsatzonLakeInitialization = 215;  // [lake_model] without ponding, or its method not 1 or 2
inline constexpr int kUnsatzonRunoffArrays = 57;         // runoff arrays asked for before they were built
inline constexpr int kUnsatzonTracerFile = 65;           // a substance single-point file not opened or appended
}  // namespace error_code

namespace soil {

// A file name with its write code.
struct NamedOutput {
  std::string fileName;
  int writeCode = 0;
};

// The statistics lines 10..25, in the order of the file.
enum StatisticLine : int {
  kQDrainStat,
  kGwStandStat,
  kGwnStat,
  kSb1Stat,
  kSb2Stat,
  kRootStat,
  kInfexStat,
  kPondStat,
  kQdStat,
  kQiStat,
  kQbStat,
  kQgStat,
  kGwinStat,
  kGwexStat,
  kMacroStat,
  kInfiltStat,
  kStatisticLineCount
};

// The output grids and stacks of lines 26..73 (name and write code), in
// the order of the file.
enum GridLine : int {
  kSb05Grid,
  kSb1Grid,
  kRootGrid,
  kThetaStack,
  kHydraulicHeadStack,
  kGeodeticHeadStack,
  kQDownStack,
  kGwStandGrid,
  kGwThetaGrid,
  kGwnGrid,
  kGwLevelGrid,
  kQDrainGrid,
  kSaturationGrid,
  kInfexGrid,
  kQdGrid,
  kQiGrid,
  kDeltaGwGrid,
  kGwinGrid,
  kGwexGrid,
  kPondGrid,
  kUpriseGrid,
  kPercolationGrid,
  kMacroporeGrid,
  kIrrigationGrid,
  kGridLineCount
};

// The single-point files of lines 75..80, in the order of the file.
enum SinglePointLine : int {
  kQBottomFile,
  kThetaFile,
  kHydraulicHeadFile,
  kOtherDataFile,
  kEtrDetailFile,
  kInterflowFile,
  kSinglePointLineCount
};

// A record of the other-data file holds its fixed values, then those of
// every land-use layer, at indices 1..; index 0 is unused.
inline constexpr int kOtherDataFixedValues = 18;
inline constexpr int kOtherDataValuesPerLayer = 6;
constexpr int LastOtherDataIndex(int landuseLayers) {
  return kOtherDataFixedValues + kOtherDataValuesPerLayer * landuseLayers;
}

// The per-subbasin tables, subbasins 1..n in ascending code order.
struct SubbasinParameters {
  std::vector<int> codes;           // zone code of each subbasin
  RetentionConstants kelsqd;        // retention constant of direct runoff [min]
  RetentionConstants kelsqi;        // retention constant of interflow [min]
  std::vector<double> flussdichte;  // channel network density (drainage density) [as read]
  std::vector<double> kelsqlat;     // reciprocal of the baseflow recession constant [1/(value unit)], 0 = none
  std::vector<double> Q0;           // maximum baseflow without a groundwater model [as read]
  std::vector<double> SR_Anteil;    // surface runoff fraction of snowmelt [-]
};

struct UnsaturatedZoneSettings {
  int method = 0;                   // kFixedStepMethod or kDynamicStepMethod
  int surfaceWaterInteraction = 0;  // 0 off; 1 and above 1 are distinct exchange settings
  int pond = 0;                     // 1: ponding limited by "max_ponding_storage"
  int drainage = 0;                 // 1: tile drains ("drainage_depth", "drainage_distance")
  int clay = 0;                     // 1: a clay layer at "clay_depth"
  double ksatClay = 0.0;            // saturated conductivity of the clay layer [m/s]
  double iniGwLevel = 0.0;          // divisor giving the cold start's table layer [-]

  std::array<NamedOutput, kStatisticLineCount> statistics;
  std::array<NamedOutput, kGridLineCount> grids;
  int controlRow = 0;  // 0 0: no control point
  int controlColumn = 0;
  std::array<std::string, kSinglePointLineCount> singlePointFiles;  // with the output directory

  SubbasinParameters subbasins;

  int readgrid = 0;               // 1, 3 state grids; 2 groundwater depth; else cold start
  std::string storageFileName;    // "<name>_<instance>"
  double minStep = 0.0;           // dParameterMinStep, method 3 [s]
  NamedOutput substepsStatistic;  // method 3
  NamedOutput substepsGrid;       // method 3

  // [unsatzon_tuning]
  double maxError = 1e-5;        // tolerance of the soil-water iteration [-]
  double maxIterations = 100.0;  // iteration limit (held as a real)
  // [permafrost], line 5
  double reducedKsat = 1e-9;  // conductivity of permafrost soil [m/s]

  int heatTransfer = 0;  // switch of [heat_transfer]
};

// The storage-content file name may hold at most this many characters.
inline constexpr std::size_t kStorageFileNameLimit = 1200;

}  // namespace soil
}  // namespace tavrin
