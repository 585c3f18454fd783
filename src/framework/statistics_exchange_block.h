#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/allocation.h"
#include "framework/statistics_table.h"

namespace tavrin {

// The arrays behind a statistics writer's entry in the StatisticsTable,
// owned by the writer. The writer enters a view of them in the table and
// takes the view out again when it releases them, so the table never keeps
// a pointer to released memory. The table must outlive the writers entered
// in it (the application frees it after every module).
struct ExchangeBlock {
  std::int64_t year = 0;  // date of the last row
  std::int64_t month = 0;
  std::int64_t day = 0;
  std::int64_t hour = 0;
  std::int64_t valueCount = 0;  // values per row + 1
  std::size_t slots = 0;        // length of each array (index 0 unused)
  CallocPtr<double> currentValues;
  CallocPtr<double> accumulation;
  CallocPtr<double> areaFractions;
  CallocPtr<int> zoneCodes;
  std::string name;

  ExchangeBlock() = default;
  ExchangeBlock(const ExchangeBlock&) = delete;
  ExchangeBlock& operator=(const ExchangeBlock&) = delete;
  ~ExchangeBlock() { Leave(); }

  // Allocates the four arrays with the given length; false when memory is
  // exhausted.
  bool Allocate(std::size_t length) {
    slots = length;
    currentValues = AllocateZeroed<double>(length);
    accumulation = AllocateZeroed<double>(length);
    areaFractions = AllocateZeroed<double>(length);
    zoneCodes = AllocateZeroed<int>(length);
    return currentValues && accumulation && areaFractions && zoneCodes;
  }

  void SetDate(std::int64_t y, std::int64_t m, std::int64_t d, std::int64_t h) {
    year = y;
    month = m;
    day = d;
    hour = h;
    // The entry shows the date of the latest row, too.
    if (table_ != nullptr && entry_ >= 0) {
      StatisticsEntry& entry = table_->entries[entry_];
      entry.year = y;
      entry.month = m;
      entry.day = d;
      entry.hour = h;
    }
  }

  // Zeroes the values and the coupling's sums (when the header is written).
  void ZeroValues() {
    for (std::size_t i = 0; i < slots; ++i) {
      currentValues[i] = 0.0;
      accumulation[i] = 0.0;
    }
  }

  // Copies the block into entry `index` of the table and remembers it.
  void Enter(StatisticsTable& table, int index) {
    Leave();  // a block shows in one entry at most
    StatisticsEntry& entry = table.entries[index];
    entry.year = year;
    entry.month = month;
    entry.day = day;
    entry.hour = hour;
    entry.valueCount = valueCount;
    entry.currentValues = currentValues.get();
    entry.accumulation = accumulation.get();
    entry.areaFractions = areaFractions.get();
    entry.name = &name;
    entry.zoneCodes = zoneCodes.get();
    table_ = &table;
    entry_ = index;
  }

  // Frees the table entry that still shows this block.
  void Leave() {
    if (table_ != nullptr && entry_ >= 0 && table_->entries[entry_].currentValues == currentValues.get()) {
      table_->entries[entry_] = StatisticsEntry{};
    }
    table_ = nullptr;
    entry_ = kNoStatisticsEntry;
  }

  void Release() {
    Leave();
    currentValues.reset();
    accumulation.reset();
    areaFractions.reset();
    zoneCodes.reset();
    slots = 0;
  }

 private:
  StatisticsTable* table_ = nullptr;
  int entry_ = kNoStatisticsEntry;
};

}  // namespace tavrin
