#include "e2e/basin_files.h"

#include <sstream>

#include "support/temp_dir.h"

namespace tavrin::test {

std::filesystem::path BasinSource() { return std::filesystem::path(TAVRIN_EXAMPLES_DIR) / "tavrin_valley"; }

AsciiGridFile ReadAsciiGrid(const std::filesystem::path& file) {
  std::istringstream text(ReadFile(file.string()));
  AsciiGridFile grid;
  std::string word;
  text >> word >> grid.ncols >> word >> grid.nrows >> word >> grid.xllcorner >> word >> grid.yllcorner >> word >>
      grid.cellsize >> word >> grid.nodata;
  double value = 0;
  while (text >> value) grid.cells.push_back(value);
  return grid;
}

}  // namespace tavrin::test
