#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/statistics_rows.h"
#include "support/temp_dir.h"

// The files of the example basin and of its runs, read here independently
// of the program's readers.

namespace tavrin::test {

std::filesystem::path BasinSource();

struct AsciiGridFile {
  int ncols = 0;
  int nrows = 0;
  double xllcorner = 0, yllcorner = 0, cellsize = 0, nodata = 0;
  std::vector<double> cells;  // row by row, northern row first

  double At(int row, int column) const { return cells[static_cast<std::size_t>((row - 1) * ncols + column - 1)]; }
};

AsciiGridFile ReadAsciiGrid(const std::filesystem::path& file);

// The ground [m a.s.l.] of the cells of lake_codes that carry the lake's
// number, in the order of the grids.
std::vector<double> LakeGrounds(const std::filesystem::path& basin, int lake);

// The level [m a.s.l.] at which a volume [m3] stands on cells of that
// ground, each of the area: the volume is the cells' area times the depth of
// the level above each ground below it. The lowest ground for no water.
double LakeLevel(std::vector<double> grounds, double cellArea, double volume);

// A copy of the example basin in a folder of its own, changed by prepare
// (given the copy's folder) and then run once by the built program.
struct BasinRun {
  explicit BasinRun(const std::function<void(const std::filesystem::path&)>& prepare = {});

  TempDir directory;
  std::filesystem::path basin;
  ProgramResult result;
};

// The committed example basin's year, run once per test program and shared
// by the suites that check that run.
const BasinRun& ExampleYearRun();

}  // namespace tavrin::test
