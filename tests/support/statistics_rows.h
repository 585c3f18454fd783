#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tavrin::test {

// The rows of a statistics file after its three header lines: the date and
// the values of each row, up to the efficiency block that the routed
// discharge may end with (a line of dashes).
inline std::vector<std::vector<double>> StatisticsRows(const std::filesystem::path& file) {
  std::istringstream text(ReadFile(file.string()));
  std::vector<std::vector<double>> rows;
  std::string line;
  for (int k = 0; k < 3; ++k) std::getline(text, line);
  while (std::getline(text, line)) {
    if (line.rfind("---", 0) == 0) break;
    std::istringstream words(line);
    std::vector<double> row;
    for (double value = 0; words >> value;) row.push_back(value);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace tavrin::test
