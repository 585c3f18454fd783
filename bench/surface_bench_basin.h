/*
 * Builds the surroundings a surface module needs to run: zones, settings, a log in a temporary
 * directory and registered grids filled with constants. The constructor fills the zone table
 * first, then points the settings at the registry and zones, and finally creates the zone and
 * elevation grids. Further grids come from Grid(), and WriteControlFile() supplies the text at the
 * path held in the settings.
 */
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/diagnostic_log.h"
#include "framework/grid_registry.h"
#include "framework/memory_handling.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_settings.h"
#include "framework/zone_table.h"

// A square basin of side x side cells in 100 zones with a registry, a log
// and a control file of the benchmark's own, for the surface modules.

namespace tavrin::bench {

struct SurfaceBasin {
  // The comma expression creates the directory before the log receives a path inside it.
  explicit SurfaceBasin(int side, const std::string& name)
      : directory(std::filesystem::temp_directory_path() / name),
        log((std::filesystem::create_directories(directory), (directory / "diag.xml").string()), 0, console),
        side(side) {
    zones.zoneCount = 100;
    zones.largestCode = 100;
    // Codes run from 1 to 100 and equal their positions, so index 0 is a spare.
    zones.entries.assign(101, ZoneEntry{});
    zones.codeToPosition.assign(101, 0);
    for (int z = 1; z <= 100; ++z) {
      zones.entries[static_cast<std::size_t>(z)].code = z;
      zones.entries[static_cast<std::size_t>(z)].areaFraction = 0.01;
      zones.codeToPosition[static_cast<std::size_t>(z)] = z;
    }
    zones.rowSpans.assign(static_cast<std::size_t>(side) + 1, RowSpan{1, side});
    zones.rowSpans[0] = RowSpan{};
    settings.logInterval = 1000000;
    settings.ncols = settings.nrows = side;
    settings.cellsize = 100.0;
    settings.nodata = -9999.0;
    settings.controlFileName = (directory / "run.ctl").string();
    // The settings keep pointers to members of this object, so it must stay in place while they
    // are used.
    settings.registry = &registry;
    settings.zones = &zones;
    settings.rowSpans = &zones.rowSpans;
    settings.endDate = ModelDate{24, 31, 12, 2021};
    settings.defaultOutputDirectory = directory.string() + "/";
    Matrix& zone = Grid("[zone_grid]", 0.0);
    // Ten by ten blocks, numbered row by row in integer division: with side 100, cell (11, 25)
    // gets 1 + 1 * 10 + 2 = 13.
    for (int i = 1; i <= side; ++i)
      for (int j = 1; j <= side; ++j) zone[i][j] = 1 + ((i - 1) * 10 / side) * 10 + (j - 1) * 10 / side;
    Grid("[elevation_model]", 300.0);
  }

  Matrix& Grid(const std::string& name, double value) {
    grids.push_back(memory.matrix(1, side, 1, side));
    Matrix& m = grids.back();
    for (int i = 1; i <= side; ++i)
      for (int j = 1; j <= side; ++j) m[i][j] = value;
    GridRecord& record = registry[registry.FirstFreeRecord()];
    record.internalName = name;
    record.fileName = name;
    // The pointer stays valid as grids are added, because push_back on a deque does not move
    // existing elements.
    record.grid = &m;
    return m;
  }

  void WriteControlFile(const std::string& text) { std::ofstream(settings.controlFileName) << text; }

  std::filesystem::path directory;
  // Declared before log, whose constructor takes it: members are initialised in declaration order.
  std::ostringstream console;
  DiagnosticLog log;
  int side;
  GridRegistry registry;
  ZoneTable zones;
  SubModelSettings settings;
  StatisticsTable statistics{};
  memory_handling memory;
  std::deque<Matrix> grids;
};

}  // namespace tavrin::bench
