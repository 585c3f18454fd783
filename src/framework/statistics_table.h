#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The table of named zonal statistics shared by the application and every
// module: each statistics writer enters the view of its exchange block when
// it writes its header, and the external coupling finds the latest row of a
// statistic there by name.

namespace tavrin {

// Returned where a writer could not be entered in the table (switched off,
// or no free entry): never a valid entry index.
inline constexpr int kNoStatisticsEntry = -1;

// One entry: the exchange block of one writer. The arrays belong to the
// writer and are numbered from 1; the entry is free while currentValues is
// null.
struct StatisticsEntry {
  std::int64_t year = 0;  // date of the writer's latest row
  std::int64_t month = 0;
  std::int64_t day = 0;
  std::int64_t hour = 0;
  std::int64_t valueCount = 0;        // values per row + 1
  double* currentValues = nullptr;    // the last row's values
  double* accumulation = nullptr;     // sums kept by the coupling
  double* areaFractions = nullptr;    // per value column, 1.0 for a total
  const std::string* name = nullptr;  // "<first text>_submodel:<second text>"
  int* zoneCodes = nullptr;           // per value column, 0 for a total

  bool Free() const { return currentValues == nullptr; }
};
static_assert(sizeof(StatisticsEntry) == 10 * 8, "an entry holds ten 8-byte fields");

struct StatisticsTable {
  static constexpr int kCapacity = 200;

  std::vector<StatisticsEntry> entries = std::vector<StatisticsEntry>(kCapacity + 1);

  // The first free entry among from..count-1 (count limited to the table's
  // size), or kNoStatisticsEntry.
  int FirstFree(int count, int from = 0) const {
    const int last = count < static_cast<int>(entries.size()) ? count : static_cast<int>(entries.size());
    for (int i = from < 0 ? 0 : from; i < last; ++i) {
      if (entries[i].Free()) return i;
    }
    return kNoStatisticsEntry;
  }
};

}  // namespace tavrin
