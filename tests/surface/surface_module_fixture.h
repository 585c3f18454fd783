#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "framework/grid_registry.h"
#include "framework/memory_handling.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_fixture.h"
#include "framework/zone_table.h"
#include "support/temp_dir.h"
#include "tables/landuse_table_entry.h"
#include "tables/multilayer_landuse_table.h"
#include "tables/soil_table_entry.h"

// A small basin of rows x columns cells in one or more zones, with a
// registry, tables and a control file of the test's own, for the surface
// modules that read the grids of other modules by name.

namespace tavrin::test {

class SurfaceModuleFixture : public ::testing::Test {
 protected:
  static constexpr double kNodata = -9999.0;

  // zoneCodes: the zone code of each row (all columns).
  void SetUpBasin(int rows, int columns, const std::vector<int>& zoneCodes) {
    rows_ = rows;
    columns_ = columns;
    int largest = 0;
    for (int code : zoneCodes) largest = std::max(largest, code);
    std::vector<int> codes;
    for (int code : zoneCodes)
      if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    std::sort(codes.begin(), codes.end());
    zones_.zoneCount = static_cast<int>(codes.size());
    zones_.largestCode = largest;
    zones_.entries.assign(codes.size() + 1, ZoneEntry{});
    zones_.codeToPosition.assign(static_cast<std::size_t>(largest) + 1, 0);
    for (std::size_t z = 0; z < codes.size(); ++z) {
      zones_.entries[z + 1].code = codes[z];
      zones_.entries[z + 1].areaFraction = 1.0 / static_cast<double>(codes.size());
      zones_.codeToPosition[static_cast<std::size_t>(codes[z])] = static_cast<int>(z + 1);
    }
    zones_.rowSpans.assign(static_cast<std::size_t>(rows) + 1, RowSpan{1, columns});
    zones_.rowSpans[0] = RowSpan{};
    settings_ = SettingsOfTestGrid(rows, columns, 100.0, kNodata, zones_, registry_, dir_.File("run.ctl_0.$$$"));
    settings_.landuseTable = &landuse_;
    settings_.soilTable = &soils_;
    settings_.defaultOutputDirectory = dir_.File("");
    settings_.initialStateDirectory = dir_.File("");
    settings_.writeDoubleGrids = true;
    Matrix& zone = Grid("[zone_grid]", 0.0);
    for (int i = 1; i <= rows; ++i)
      for (int j = 1; j <= columns; ++j) zone[i][j] = zoneCodes[static_cast<std::size_t>(i - 1)];
    Grid("[elevation_model]", 300.0);
  }

  // A grid of the test registered under the name, every cell at value.
  Matrix& Grid(const std::string& name, double value) {
    return RegisterFilledTestGrid(registry_, memory_, grids_, rows_, columns_, name, value);
  }

  Matrix* Named(const std::string& name) { return NamedTestGrid(registry_, name); }

  void WriteControlFile(const std::string& text) { dir_.Write("run.ctl_0.$$$", text); }
  std::string Log() const { return console_.str(); }

  TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  GridRegistry registry_;
  ZoneTable zones_;
  SubModelSettings settings_;
  StatisticsTable statistics_{};
  memory_handling memory_;
  std::deque<Matrix> grids_;
  std::vector<LanduseTableEntry> landuse_;
  std::vector<SoilTableEntry> soils_;
  MultilayerLanduseTable multilayer_;
  int rows_ = 0;
  int columns_ = 0;
};

}  // namespace tavrin::test
