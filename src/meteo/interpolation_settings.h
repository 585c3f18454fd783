#pragma once

#include <array>
#include <string>
#include <vector>

#include "framework/control_file.h"
#include "framework/model_object.h"
#include "meteo/distance_methods.h"

// The control-file section of one meteorological variable, "[<variable>]":
// the interpolation method, its input files and parameters, the result grid
// and statistics, the nodata bound, distance weighting, limits and the
// scenario change. Lines carry their value first and free text after it.

namespace tavrin {

namespace error_code {
inline constexpr int kScenarioData = 48;         // a number of the scenario table not readable
inline constexpr int kInterpolationMethod = 53;  // method outside 1..12
}  // namespace error_code

// The interpolation methods by their number in the section.
enum class InterpolationMethod : int {
  kDistanceWeighting = 1,
  kRegressionFile = 2,
  kDistanceWeightingWithRegressionFile = 3,
  kNearestStation = 4,
  kBilinearLookup = 5,
  kBilinearLookupWithElevation = 6,
  kBicubicSpline = 7,
  kBicubicSplinesWithElevation = 8,
  kReadyMadeGrids = 9,
  kElevationRegression = 10,
  kElevationRegressionWithDistanceWeighting = 11,
  kNearestStationWithLapseRate = 12,
};

// Scenario methods (SzenMeth): which source and whether the change is added.
inline constexpr int kScenarioAddedFromTable = 1;
inline constexpr int kScenarioPercentFromTable = 3;
inline constexpr int kScenarioMultipliedFromGrids = 5;
inline constexpr int kScenarioAddedFromGrids = 6;

struct StationFileLine {
  std::string fileName;       // first word of the line
  std::string line;           // the whole line
  int additionalColumns = 0;  // "AdditionalColumns=<n>" anywhere in the line
};

struct InterpolationSettings {
  int method = 0;                             // 1..12, see InterpolationMethod
  std::vector<StationFileLine> stationFiles;  // two for methods 6 and 8, else one (the grid list for method 9)
  std::string regressionFileName;             // methods 1 to 8

  // Method 9: mapping of GIF pixel codes.
  double gifF1 = 0.0, gifX1 = 0.0, gifF2 = 0.0, gifX2 = 0.0;
  int gifThreshold = 0;

  // Methods 10 and 11: the elevation regression.
  double lowerInversion = 0.0, upperInversion = 0.0, tolerance = 0.0;
  int overlap = 0;
  double clusterRange = 0.0;
  double upperLapseRate = -9999.0;  // above the upper inversion; -9999 when not given

  // Method 12: the lapse rate, optional inversion height and upper lapse rate.
  double lapseRate = 0.0;
  double inversionHeight = -9999.0;
  double fixedUpperLapseRate = -9999.0;
  std::string lapseOption;  // fourth word of the line, if any
  int pType = 0;            // 1 when lapseOption contains "P-type"

  std::string resultFileName;
  int gridWriteCode = 0;
  double scalingFactor = 1.0;
  std::string statisticFileName;
  int statisticCode = 0;

  double nodataValue = 0.0;      // N > 0: station values outside -N..N are missing
  int nodataInt = 0;             // N truncated
  double idwWeight = 2.0;        // p
  double idwFraction = 0.0;      // f, methods 3 and 11
  double maxDistance = 0.0;      // D as read (never squared here)
  double anisotropySlope = 0.0;  // [deg] as read
  double anisotropyRatio = 1.0;  // b/a

  double lowerLimit = 0.0, lowerReplacement = 0.0, upperLimit = 0.0, upperReplacement = 0.0;

  int SzenUse = 0;  // 1: scenario change on
  int SzenMeth = 0;
  int SzenNum = 0;
  ScenarioTable scenarioTable;                   // rows 1..SzenNum (row 0 unused)
  std::array<std::string, 13> scenarioGridFile;  // months 1..12 (SzenMeth 5 and 6)

  int StationFileCount() const { return static_cast<int>(stationFiles.size()); }
  bool ScenarioFromGrids() const {
    return SzenUse == 1 && (SzenMeth == kScenarioMultipliedFromGrids || SzenMeth == kScenarioAddedFromGrids);
  }
};

// Reads the section "[<variableName>]" of the owner's open control file
// (file is that same file). Failures log their FATAL entry and throw
// ModelError: 17 (a value missing or unreadable, the section missing,
// N not positive, fewer than twelve scenario grids), 48 (scenario table),
// 49 (station-file or parameter line), 53 (method outside 1..12).
InterpolationSettings ReadInterpolationSettings(modelobject& owner, ControlFile& file, const std::string& variableName);

// The description line at the top of the interpolator's statistics file.
// zoneFileName: the file of the zone grid; controlFileName: the
// preprocessed control file.
std::string DescriptionLine(const InterpolationSettings& settings, const std::string& variableName,
                            const std::string& zoneFileName, const std::string& controlFileName);

}  // namespace tavrin
