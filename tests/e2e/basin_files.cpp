#include "e2e/basin_files.h"

#include <sstream>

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

BasinRun::BasinRun(const std::function<void(const std::filesystem::path&)>& prepare)
    : basin(directory.Path() / "tavrin_valley") {
  std::filesystem::copy(BasinSource(), basin, std::filesystem::copy_options::recursive);
  if (prepare) prepare(basin);
  result = RunProgram({"run.ctl"}, basin.string());
}

const BasinRun& ExampleYearRun() {
  static const BasinRun run;
  return run;
}

}  // namespace tavrin::test
