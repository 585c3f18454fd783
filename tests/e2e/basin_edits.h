#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/basin_files.h"

// Changes to a copy of the example basin made by the tests that run it in
// other settings, and the binary grids of doubles that such runs write.

namespace tavrin::test {

// The control file's text with the one occurrence of `from` replaced by `to`;
// the test fails (and nothing changes) when `from` is absent or not unique.
void ReplaceOnce(std::string& text, const std::string& from, const std::string& to);

// Applies the replacements, in order, to the file.
struct Replacement {
  std::string from;
  std::string to;
};
void EditFile(const std::filesystem::path& file, const std::vector<Replacement>& replacements);

// The run writes its grids as binary doubles instead of ASCII.
std::vector<Replacement> DoubleGridOutput();

// A grid of binary doubles: a header of 12 doubles (columns, rows, corners,
// cell size, nodata and the statistic of the cells), then the rows.
struct DoubleGridFile {
  int ncols = 0;
  int nrows = 0;
  double nodata = 0;
  std::vector<double> cells;  // row by row, northern row first
};
DoubleGridFile ReadDoubleGrid(const std::filesystem::path& file);

// The cells (in the order of the zone grid's cells) that a glacier grid of
// the basin's standard grids ("ice_firn" or "GlacierizedCells") marks with a
// share above 0; none when the basin has no glacier.
std::vector<bool> GlacierCells(const std::filesystem::path& basin, const AsciiGridFile& zones);

}  // namespace tavrin::test
