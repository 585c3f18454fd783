/*
 * Reads the example basin's text grids, derives lake levels from them and runs the program on a
 * copy of the basin. LakeGrounds picks a lake's ground heights, which LakeLevel combines with a
 * volume. BasinRun does all its work in the constructor, so a finished object already holds the
 * result.
 */
#include "e2e/basin_files.h"

#include <algorithm>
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

std::vector<double> LakeGrounds(const std::filesystem::path& basin, int lake) {
  const AsciiGridFile codes = ReadAsciiGrid(basin / "lake_codes.asc");
  const AsciiGridFile dem = ReadAsciiGrid(basin / "dem.asc");
  std::vector<double> grounds;
  // Grids of different size cannot be matched cell by cell; the empty list then makes LakeLevel
  // return 0.
  if (codes.cells.size() != dem.cells.size()) return grounds;
  for (std::size_t k = 0; k < codes.cells.size(); ++k) {
    if (codes.cells[k] == static_cast<double>(lake)) grounds.push_back(dem.cells[k]);
  }
  return grounds;
}

double LakeLevel(std::vector<double> grounds, double cellArea, double volume) {
  if (grounds.empty()) return 0.0;
  std::sort(grounds.begin(), grounds.end());
  if (!(volume > 0.0)) return grounds.front();
  // With the lowest k cells wet the level is their mean ground plus the
  // volume spread over them, as long as it stays below the next ground.
  double below = 0.0;
  // Grounds 10 and 12 with cell area 100: volume 100 gives 11 at k = 1, below 12. Volume 400 gives
  // 14, too high, so k = 2 yields (4 + 22) / 2 = 13.
  for (std::size_t k = 1; k <= grounds.size(); ++k) {
    below += grounds[k - 1];
    const double level = (volume / cellArea + below) / static_cast<double>(k);
    if (k == grounds.size() || level <= grounds[k]) return level;
  }
  return grounds.back();
}

BasinRun::BasinRun(const std::function<void(const std::filesystem::path&)>& prepare)
    : basin(directory.Path() / "tavrin_valley") {
  std::filesystem::copy(BasinSource(), basin, std::filesystem::copy_options::recursive);
  if (prepare) prepare(basin);
  result = RunProgram({"run.ctl"}, basin.string());
}

const BasinRun& ExampleYearRun() {
  // Constructed at the first call; later calls get the same finished run.
  static const BasinRun run;
  return run;
}

}  // namespace tavrin::test
