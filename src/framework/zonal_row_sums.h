#pragma once

#include <cstddef>
#include <limits>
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
  static constexpr int kNoZone = std::numeric_limits<int>::min();
  struct Row;

 public:
  struct Entry {
    int zone = 0;  // zone position
    ZoneSums sums;
  };

  // Empties rows 1..rows; the row lists keep their capacity, so that the
  // steps after the first allocate only for a row with more zones than before.
  void Begin(int rows);
  // The cell weights of a row after Begin (columns 1.. of the weight grid),
  // or null where its cells count unweighted.
  void SetRowWeights(int row, const double* weights) { rows_[static_cast<std::size_t>(row)].weights = weights; }

  // Where a cell of the zone in the row adds: the zone's sums and the row's
  // weights. Every row belongs to one thread at a time. Called for every
  // cell, so the common case (the zone of the cell before) is inline: the
  // zone of the cells before keeps its sums in the row itself, next to the
  // row's weights, and they go to the zone's entry only when another zone
  // comes or the rows are combined.
  struct CellTarget {
    ZoneSums& sums;
    const double* weights;
  };
  CellTarget TargetOf(int row, int zone) {
    Row& r = rows_[static_cast<std::size_t>(row)];
    if (r.openZone != zone) OpenZone(r, zone);
    return CellTarget{r.open, r.weights};
  }
  // The sums of one row for a loop over its cells on one thread, in place of
  // TargetOf: the open zone's sums are kept here, out of the rows that other
  // threads write, and go to the zone's entry when another zone comes and
  // when the cursor ends. The cells of a zone are added in the same order
  // onto the same sums as through TargetOf, so the bits are the same. A row
  // takes cells either through one cursor or through TargetOf.
  class Cursor {
   public:
    Cursor() = default;
    ~Cursor() { Close(); }
    // Closes the row before and takes the row of sums (1..rows of Begin).
    void Start(ZonalRowSums& sums, int row);
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    bool Open() const { return row_ != nullptr; }
    ZoneSums& SumsOf(int zone) {
      if (zone != zone_) Switch(zone);
      return open_;
    }
    // The open zone and its sums, for a loop that holds them itself and
    // hands them back before it switches and when it ends.
    int Zone() const { return zone_; }
    ZoneSums& Sums() { return open_; }
    // The open sums go to the row; the zone's entry (its cells so far in
    // the row, or 0) becomes the open sums.
    void Switch(int zone);
    // Hands the open sums to the row; the cursor adds nothing afterwards.
    void Close();

   private:
    Row* row_ = nullptr;
    int zone_ = kNoZone;
    std::size_t entry_ = 0;
    ZoneSums open_;
  };

  // Calls add(zone, sums) for every row's zones, rows in ascending order.
  template <class Add>
  void ForEachInRowOrder(Add&& add) {
    for (std::size_t row = 1; row < rows_.size(); ++row) {
      CloseZone(rows_[row]);
      for (const Entry& entry : rows_[row].entries) add(entry.zone, entry.sums);
    }
  }

 private:
  // Each row on cache lines of its own: its open sums change with every
  // cell, and neighbouring rows run on other threads.
  struct alignas(64) Row {
    std::vector<Entry> entries;     // zones in the order of their first cell
    const double* weights = nullptr;
    int openZone = kNoZone;         // zone of the cell before; its entry holds its sums up to opening
    std::size_t openEntry = 0;
    ZoneSums open;                  // the open zone's sums
  };
  // Position of the zone among the row's entries, a new entry at 0 when
  // the row has none for it yet.
  static std::size_t EntryOf(Row& row, int zone);
  static void OpenZone(Row& row, int zone);
  static void CloseZone(Row& row);

  std::vector<Row> rows_;  // 1..rows (0 unused)
};

}  // namespace tavrin
