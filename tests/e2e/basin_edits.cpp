/*
 * Edits the text files of a basin copy before a run and reads grids back for comparison. EditFile
 * passes a file's text through ReplaceOnce for each pair, and DoubleGridOutput supplies such
 * pairs. ReadDoubleGrid reports a file it cannot take by leaving cells empty, so callers should
 * check that first.
 */
#include "e2e/basin_edits.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace tavrin::test {

void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << "not in the control file: " << from;
  // Searching from at + 1 also finds overlapping matches: "aa" counts twice in "aaa".
  ASSERT_EQ(text.find(from, at + 1), std::string::npos) << "more than once in the control file: " << from;
  text.replace(at, from.size(), to);
}

void EditFile(const std::filesystem::path& file, const std::vector<Replacement>& replacements) {
  std::string text = ReadFile(file.string());
  // A failed assertion returns from ReplaceOnce only, so the loop goes on and the file is still
  // written, with the test marked as failed.
  for (const Replacement& r : replacements) ReplaceOnce(text, r.from, r.to);
  std::ofstream(file, std::ios::binary) << text;
}

std::vector<Replacement> DoubleGridOutput() {
  return {{"WriteAsciiGrids = 1", "WriteAsciiGrids = 0"}, {"WriteDoubleGrids = 0", "WriteDoubleGrids = 1"}};
}

DoubleGridFile ReadDoubleGrid(const std::filesystem::path& file) {
  DoubleGridFile grid;
  std::ifstream in(file, std::ios::binary);
  std::array<double, 12> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), sizeof header)) return grid;
  // Anything but a grid of doubles (text, floats) gives no cells.
  const double columns = header[0];
  const double rows = header[1];
  const auto bytes = static_cast<double>(std::filesystem::file_size(file));
  // The negated form also turns away NaN sizes. A 3 x 2 grid must have exactly 96 + 6 * 8 = 144
  // bytes.
  if (!(columns >= 1 && rows >= 1 && bytes == sizeof header + columns * rows * sizeof(double))) return grid;
  grid.ncols = static_cast<int>(columns);
  grid.nrows = static_cast<int>(rows);
  grid.nodata = header[5];
  grid.cells.resize(static_cast<std::size_t>(grid.ncols) * static_cast<std::size_t>(grid.nrows));
  if (!in.read(reinterpret_cast<char*>(grid.cells.data()),
               static_cast<std::streamsize>(grid.cells.size() * sizeof(double)))) {
    grid.cells.clear();
  }
  return grid;
}

std::vector<bool> GlacierCells(const std::filesystem::path& basin, const AsciiGridFile& zones) {
  std::vector<bool> glacier(zones.cells.size(), false);
  std::istringstream lines(ReadFile((basin / "run.ctl").string()));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string file, name;
    // A line counts when its second word is one of the grid names; the first word is then the file
    // to read.
    if (!(words >> file >> name) || (name != "ice_firn" && name != "GlacierizedCells")) continue;
    const AsciiGridFile shares = ReadAsciiGrid(basin / file);
    for (std::size_t k = 0; k < glacier.size() && k < shares.cells.size(); ++k) {
      if (shares.cells[k] != shares.nodata && shares.cells[k] > 0.0) glacier[k] = true;
    }
  }
  return glacier;
}

}  // namespace tavrin::test
