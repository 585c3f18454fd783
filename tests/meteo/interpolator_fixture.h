#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/grid_registry.h"
#include "framework/grid_test_object.h"
#include "framework/hru_list.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_settings.h"
#include "framework/zone_table.h"
#include "meteo/meteo_interpolator.h"
#include "support/temp_dir.h"

// An interpolator on a small grid of the test's own: the registry holds the
// zone grid, the elevation model and the grids the configuration registers
// for every run (cell weights, cell coordinates, instance regions); the
// control file and the station file are written by the test.

namespace tavrin::test {

// The section of "[temperature]" with the values a test may change.
struct InterpolatorSection {
  std::string variable = "temperature";
  int method = 1;
  std::string stationLine = "stations.dat";
  std::string thirdLine = "none";  // the regression file, or the method's parameter line
  int writeCode = 0;
  double scalingFactor = 1.0;
  std::string statistic;  // file and code; "<variable>.stat 2001" when empty
  double nodata = 999;
  double power = 2.0;
  double maxDistance = 150;
  double slope = 0;
  double ratio = 1.0;
  double lowerLimit = -2000, lowerReplacement = -2000, upperLimit = 2000, upperReplacement = 2000;
  std::string scenario = "0";  // SzenUse and what follows it

  std::string Text() const;
};

// A station file: the stations' altitude, x and y, and records of
// "year month day hour value...".
std::string StationFileText(const std::vector<double>& altitude, const std::vector<double>& x,
                            const std::vector<double>& y, const std::vector<std::string>& records);

class InterpolatorTest : public ::testing::Test {
 protected:
  InterpolatorTest();

  // The grid of rows x columns with the coordinates and the elevation of
  // each cell and a zone grid of one zone (nodata where zone returns false).
  void Prepare(int rows, int columns, const std::function<double(int, int)>& x,
               const std::function<double(int, int)>& y, const std::function<double(int, int)>& elevation,
               const std::function<bool(int, int)>& inZone, double cellsize = 25.0);
  // The default grid: two rows of three cells; row 1 at y = row1Y with
  // x = 25, 50 and 0, row 2 at y = 200 with x = 25, 50 and 75 (the last
  // outside the zone); elevation 1000 everywhere.
  void PrepareDefault(double row1Y = 0.0);

  void WriteControlFile(const InterpolatorSection& section, const std::string& extra = "");
  void WriteStations(const std::string& text) { dir_.Write("stations.dat", text); }
  // Two stations, (0,0) at 500 m and (100,0) at 1500 m; three daily records
  // from 1.1.2001 0 h.
  void WriteTwoStations(const std::vector<std::string>& records);

  meteointerpol& Build();
  // An interpolator of its own for another variable (its section in the
  // control file), registered after the ones built before.
  std::unique_ptr<meteointerpol> BuildVariable(const std::string& variable);
  int BuildError();
  std::string Console() const { return console_.str(); }
  double Result(int row, int column) const { return interpolator_->ResultGrid()[row][column]; }
  ModelDate Date() const;
  void RegisterGrid(const std::string& name, Matrix& grid);
  Matrix NewGrid(const std::function<double(int, int)>& value);

  TempDir dir_;
  ScopedWorkingDirectory here_;
  std::ostringstream console_;
  DiagnosticLog log_;
  GridRegistry registry_;
  Geometry geometry_;
  std::unique_ptr<GridTestObject> owner_;
  std::vector<std::unique_ptr<Matrix>> grids_;
  ZoneTable zones_;
  HruList hrus_;
  StatisticsTable statistics_;
  SubModelSettings settings_;
  ModelDate start_{0, 1, 1, 2001};
  std::unique_ptr<meteointerpol> interpolator_;
};

}  // namespace tavrin::test
