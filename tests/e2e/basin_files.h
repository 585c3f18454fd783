#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/statistics_rows.h"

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

}  // namespace tavrin::test
