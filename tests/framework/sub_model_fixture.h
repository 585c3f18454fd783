#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "framework/grid_registry.h"
#include "framework/memory_handling.h"
#include "framework/sub_model_base.h"
#include "framework/sub_model_settings.h"
#include "framework/zone_table.h"
#include "support/temp_dir.h"

// A sub-model on the base, built from a control file written by the test,
// with settings, zones and a registry of the test's own.

namespace tavrin::test {

// The settings of a module on a grid of rows x columns of the test's own:
// its zones, registry and control file, a time line every step, the end of
// 2020.
inline SubModelSettings SettingsOfTestGrid(int rows, int columns, double cellsize, double nodata, ZoneTable& zones,
                                           GridRegistry& registry, const std::string& controlFileName) {
  SubModelSettings settings;
  settings.logInterval = 1;
  settings.ncols = columns;
  settings.nrows = rows;
  settings.cellsize = cellsize;
  settings.nodata = nodata;
  settings.controlFileName = controlFileName;
  settings.registry = &registry;
  settings.zones = &zones;
  settings.rowSpans = &zones.rowSpans;
  settings.endDate = ModelDate{24, 31, 12, 2020};
  return settings;
}

// A grid of rows x columns kept in grids and registered under the name in
// the next free record, every cell at value.
inline Matrix& RegisterFilledTestGrid(GridRegistry& registry, memory_handling& memory, std::deque<Matrix>& grids,
                                      int rows, int columns, const std::string& name, double value) {
  grids.push_back(memory.matrix(1, rows, 1, columns));
  Matrix& m = grids.back();
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= columns; ++j) m[i][j] = value;
  GridRecord& record = registry[registry.FirstFreeRecord()];
  record.internalName = name;
  record.fileName = name;
  record.grid = &m;
  return m;
}

// The grid registered under the name, null when none is.
inline Matrix* NamedTestGrid(GridRegistry& registry, const std::string& name) {
  for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
    if (!registry[index].IsNamed()) break;
    if (registry[index].internalName == name) return registry[index].grid;
  }
  return nullptr;
}

// A module on the base that shows what the base keeps.
class TestSubModel : public teilmodellklasse {
 public:
  using teilmodellklasse::teilmodellklasse;
  double Shift() const { return timeStepEndShift_; }
  bool ControlFileOpen() const { return controlFile_.IsOpen(); }
  ControlFile& File() { return controlFile_; }
  const Matrix* ZoneGridSeen() const { return zoneGrid_; }
  const Matrix* CellWeights() const { return cellWeights_; }
  const std::vector<int>& OutputList() const { return outputListCodes_; }
  const std::vector<RowSpan>& Spans() const { return rowSpans_; }
  void SetReadStorageGrids(int flag) { readStorageGrids_ = flag; }
};

class SubModelBaseTest : public ::testing::Test {
 protected:
  SubModelBaseTest() {
    zones_.zoneCount = 1;
    zones_.largestCode = 1;
    zones_.entries.resize(2);
    zones_.codeToPosition = {0, 1};
    zones_.rowSpans = {RowSpan{}, RowSpan{1, 2}, RowSpan{1, 2}};
    settings_.latitude = 50.5;
    settings_.longitude = 12.0;
    settings_.referenceMeridian = 15.0;
    settings_.logInterval = 1;
    settings_.ncols = 2;
    settings_.nrows = 2;
    settings_.controlFileName = dir_.File("run.ctl_0.$$$");
    settings_.registry = &registry_;
    settings_.zones = &zones_;
    settings_.rowSpans = &zones_.rowSpans;
    settings_.endDate = ModelDate{24, 31, 12, 1990};
  }

  // The control file with the section of snow_model.
  void WriteSection(const std::string& body) { dir_.Write("run.ctl_0.$$$", "[other]\n0\n\n[snow_model]\n" + body); }

  TestSubModel Build(bool sectionRequired = true) {
    return TestSubModel(&log_, "snow_model", settings_, 1, sectionRequired);
  }

  std::string Console() const { return console_.str(); }

  TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  GridRegistry registry_;
  ZoneTable zones_;
  SubModelSettings settings_;
};

}  // namespace tavrin::test
