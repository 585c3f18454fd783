#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "framework/row_layout_array.h"
#include "meteo/station_set.h"

// The nearest valid station of a cell depends only on which stations are
// valid and where they stand, and both seldom change from one record to the
// next. The memo keeps the station number of every cell of the grid (row by
// row, row 1 column 1 first) together with the stations it was found among,
// so that a step with the same stations takes the numbers instead of
// searching again.

namespace tavrin {

class NearestStationMemo {
 public:
  // True when the numbers kept were found among stations that stand where
  // and are valid as these; else the memo forgets them and keeps room for
  // the cells of the grid, to be filled before Remember.
  // The room is written by rows on the threads that fill it.
  bool Holds(const StationSet& stations, double nodataBound, int rows, int columns) {
    const std::size_t cells = static_cast<std::size_t>(std::max(rows, 0)) * static_cast<std::size_t>(std::max(columns, 0));
    StationsKey key = KeyOf(stations, nodataBound);
    if (known_ && key == key_ && numbers_.size() == cells) return true;
    known_ = false;
    key_ = std::move(key);
    if (numbers_.size() == cells) {
      numbers_.Fill(0.0);
    } else {
      numbers_ = RowLayoutArray<double>(1, rows, static_cast<std::size_t>(std::max(columns, 0)), 0.0);
    }
    return false;
  }
  // The numbers are filled for the stations given to Holds.
  void Remember() { known_ = true; }

  double* Numbers(std::size_t firstCell) { return numbers_.data() + firstCell; }
  const double* Numbers(std::size_t firstCell) const { return numbers_.data() + firstCell; }

 private:
  struct StationsKey {
    int count = 0;
    std::size_t altitudes = 0;
    std::vector<double> x;
    std::vector<double> y;
    std::vector<bool> valid;
    bool operator==(const StationsKey&) const = default;
  };

  static StationsKey KeyOf(const StationSet& stations, double nodataBound) {
    StationsKey key{stations.count, stations.altitude.size(), stations.x, stations.y, {}};
    key.valid.reserve(stations.value.size());
    for (const double value : stations.value) key.valid.push_back(value >= -nodataBound);
    return key;
  }

  bool known_ = false;
  StationsKey key_;
  RowLayoutArray<double> numbers_;  // rows 1.., row-major
};

}  // namespace tavrin
