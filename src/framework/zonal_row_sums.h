#pragma once

#include <cstddef>
#include <vector>

// The zone sums of one step gathered row by row, so that a cell loop can
// run its rows on any number of threads: each row keeps the sums of its own
// cells (in column order), and the rows are added to the zones in row
// order afterwards. The result is then the same on every thread count.

namespace tavrin {

struct ZoneSums {
  double stepWeight = 0.0;     // sum of the cells' weights
  double valueSum = 0.0;       // sum of value * cell weight * weight
  double weightSum = 0.0;      // sum of cell weight * weight
};

class ZonalRowSums {
 public:
  struct Entry {
    int zone = 0;  // zone position
    ZoneSums sums;
  };

  // Empties rows 1..rows; the row lists keep their capacity, so that the
  // steps after the first allocate only for a row with more zones than before.
  void Begin(int rows);
  // The sums of the zone in the row; every row belongs to one thread at a time.
  // Called for every cell, so the common case (the zone of the cell before)
  // is inline.
  ZoneSums& SumsOf(int row, int zone) {
    Row& r = rows_[static_cast<std::size_t>(row)];
    if (r.last < r.entries.size() && r.entries[r.last].zone == zone) return r.entries[r.last].sums;
    return SumsOfOtherZone(r, zone);
  }
  // Calls add(zone, sums) for every row's zones, rows in ascending order.
  template <class Add>
  void ForEachInRowOrder(Add&& add) const {
    for (std::size_t row = 1; row < rows_.size(); ++row) {
      for (const Entry& entry : rows_[row].entries) add(entry.zone, entry.sums);
    }
  }

 private:
  struct Row {
    std::vector<Entry> entries;  // zones in the order of their first cell
    std::size_t last = 0;        // entry of the previous cell: neighbours mostly share a zone
  };
  static ZoneSums& SumsOfOtherZone(Row& row, int zone);

  std::vector<Row> rows_;  // 1..rows (0 unused)
};

}  // namespace tavrin
