#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "framework/grid_registry.h"
#include "framework/memory_handling.h"
#include "framework/point_output.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_fixture.h"
#include "framework/sub_model_settings.h"
#include "framework/zone_table.h"
#include "support/temp_dir.h"

// A point output on a 4 x 3 grid of 100 m cells (lower-left corner at
// 1000 / 2000, so column c spans x in (900 + 100 c, 1000 + 100 c] and row
// r spans y in [2300 - 100 r, 2400 - 100 r)), built from a section written
// by the test, with a registry of the test's own:
//   record 1 "[zone_grid]", 2 "temperature" (cell value 10 row + column),
//   3 "soil_moisture" (a stack of levels 0..2, value 100 level + 10 row + column),
//   4 "SurfaceRoutingQOut_m3" (a flux grid, filled by the test).

namespace tavrin::test {

class PointOutputTest : public SubModelBaseTest {
 protected:
  static constexpr int kCols = 4;
  static constexpr int kRows = 3;
  static constexpr int kStackLevels = 2;

  PointOutputTest() {
    zones_.rowSpans.assign(kRows + 1, RowSpan{1, kCols});
    settings_.logInterval = 24;
    settings_.xllcorner = 1000.0;
    settings_.yllcorner = 2000.0;
    settings_.cellsize = 100.0;
    settings_.ncols = kCols;
    settings_.nrows = kRows;
    settings_.endDate = ModelDate{24, 31, 12, 2001};
    settings_.defaultOutputDirectory = dir_.Path().string() + "/";

    zoneGrid_ = memory_.matrix(1, kRows, 1, kCols);
    temperature_ = memory_.matrix(1, kRows, 1, kCols);
    flux_ = memory_.matrix(1, kRows, 1, kCols);
    moisture_ = memory_.d3_matrix(1, kRows, 1, kCols, kStackLevels);
    moistureLevel1_ = memory_.matrix(1, kRows, 1, kCols);
    for (int i = 1; i <= kRows; ++i) {
      for (int j = 1; j <= kCols; ++j) {
        zoneGrid_[i][j] = 1;
        temperature_[i][j] = 10 * i + j;
        for (int k = 0; k <= kStackLevels; ++k) moisture_[i][j][k] = 100 * k + 10 * i + j;
      }
    }
    Register(1, "[zone_grid]", &zoneGrid_);
    Register(2, "temperature", &temperature_);
    Register(3, "soil_moisture", &moistureLevel1_);
    registry_[3].stack = &moisture_;
    registry_[3].levelCount = kStackLevels;
    Register(4, "SurfaceRoutingQOut_m3", &flux_);
  }

  void Register(int index, const std::string& name, Matrix* grid) {
    registry_[index].grid = grid;
    registry_[index].internalName = name;
  }

  // The control file with the section: switch 1, a day's step, then the body.
  void WriteSection(const std::string& body) {
    dir_.Write("run.ctl_0.$$$",
               "[other]\n0\n\n[special_output]\n1 flow control parameter\n1440 time interval\n" + body);
  }

  std::unique_ptr<SpecialOutputClass> Build(int subSteps = 1) {
    return std::make_unique<SpecialOutputClass>(&log_, table_, StatisticsTable::kCapacity, settings_, subSteps);
  }

  memory_handling memory_;
  StatisticsTable table_;
  Matrix zoneGrid_, temperature_, flux_, moistureLevel1_;
  Matrix3D moisture_;
};

// A file block of one entity.
inline std::string FileBlock(const std::string& fileName, const std::string& entityKeys,
                             const std::string& header = "header = point_values;") {
  return "file 1 {\n  " + header + "\n  filename = " + fileName + ";\n  entity {\n    " + entityKeys + "\n  }\n}\n";
}

}  // namespace tavrin::test
