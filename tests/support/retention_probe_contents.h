#pragma once

#include <cmath>
#include <vector>

namespace tavrin::test {

// Water contents that probe a lookup in a falling 31-point retention table:
// no number, below, at and above the physical range, every table value 1..30
// with its neighbours on either side, and 501 contents from 0 to 0.5.
inline std::vector<double> ContentsAtAndAroundTable(const std::vector<double>& table) {
  std::vector<double> thetas = {std::nan(""), -1.0, 0.0, 1.0};
  for (int i = 1; i <= 30; ++i) {
    thetas.insert(thetas.end(), {table[i], std::nextafter(table[i], 0.0), std::nextafter(table[i], 1.0)});
  }
  for (int k = 0; k <= 500; ++k) thetas.push_back(0.5 * k / 500.0);
  return thetas;
}

}  // namespace tavrin::test
