#include "framework/zonal_row_sums.h"

namespace tavrin {

void ZonalRowSums::Begin(int rows) {
  const std::size_t count = rows > 0 ? static_cast<std::size_t>(rows) + 1 : 1;
  rows_.resize(count);
  for (Row& row : rows_) {
    row.entries.clear();
    row.last = 0;
  }
}

ZoneSums& ZonalRowSums::SumsOfOtherZone(Row& r, int zone) {
  for (std::size_t k = 0; k < r.entries.size(); ++k) {
    if (r.entries[k].zone == zone) {
      r.last = k;
      return r.entries[k].sums;
    }
  }
  r.entries.push_back(Entry{zone, ZoneSums{}});
  r.last = r.entries.size() - 1;
  return r.entries.back().sums;
}

}  // namespace tavrin
