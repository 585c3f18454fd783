#include "framework/zonal_row_sums.h"

namespace tavrin {

void ZonalRowSums::Begin(int rows) {
  const std::size_t count = rows > 0 ? static_cast<std::size_t>(rows) + 1 : 1;
  rows_.resize(count);
  for (Row& row : rows_) {
    row.entries.clear();
    row.weights = nullptr;
    row.openZone = kNoZone;
  }
}

// The open zone's sums go back to its entry; the new zone's sums come from
// its entry (a zone met again in the row goes on from its earlier cells) or
// start at 0.
std::size_t ZonalRowSums::EntryOf(Row& r, int zone) {
  std::size_t k = 0;
  while (k < r.entries.size() && r.entries[k].zone != zone) ++k;
  if (k == r.entries.size()) r.entries.push_back(Entry{zone, ZoneSums{}});
  return k;
}

void ZonalRowSums::OpenZone(Row& r, int zone) {
  CloseZone(r);
  const std::size_t k = EntryOf(r, zone);
  r.openZone = zone;
  r.openEntry = k;
  r.open = r.entries[k].sums;
}

void ZonalRowSums::Cursor::Start(ZonalRowSums& sums, int row) {
  Close();
  row_ = &sums.rows_[static_cast<std::size_t>(row)];
  CloseZone(*row_);
}

void ZonalRowSums::Cursor::Switch(int zone) {
  const int before = zone_;
  zone_ = zone;
  if (row_ == nullptr) return;
  if (before != kNoZone) row_->entries[entry_].sums = open_;
  entry_ = EntryOf(*row_, zone);
  open_ = row_->entries[entry_].sums;
}

void ZonalRowSums::Cursor::Close() {
  if (row_ != nullptr && zone_ != kNoZone) row_->entries[entry_].sums = open_;
  row_ = nullptr;
  zone_ = kNoZone;
}

void ZonalRowSums::CloseZone(Row& r) {
  if (r.openZone == kNoZone) return;
  r.entries[r.openEntry].sums = r.open;
  r.openZone = kNoZone;
}

}  // namespace tavrin
