/*
 * Splits write codes into their digits, sets up the shared table of grid records and finds its
 * first unnamed slot.
 */
#include "framework/grid_registry.h"

namespace tavrin {

WriteCode DecodeWriteCode(int code) {
  WriteCode digits;
  digits.outputMode = code % 10;
  digits.periodCode = (code % 100) / 10;
  // Digit 3 sets both flags; 0 and 4 to 9 set neither. Code 1234 gives output mode 4, period 3,
  // maximum alone and vegetation period 1.
  const int extremes = (code % 1000) / 100;
  digits.keepMinimum = extremes == 1 || extremes == 3;
  digits.keepMaximum = extremes == 2 || extremes == 3;
  digits.vegetationPeriodCode = (code % 10000) / 1000;
  return digits;
}

GridRecord GridRecord::Zeroed() {
  GridRecord record;
  record.levelCount = 0;
  record.outputCallCount = 0.0;
  record.reloadCycle = 0;
  record.cycleCounter = 0;
  record.persistent = false;
  record.readCode = 0;
  return record;
}

// Records from 1 up keep the member presets; record 0 alone is zeroed.
GridRegistry::GridRegistry() : records_(kLastRecord + 1) { records_[0] = GridRecord::Zeroed(); }

int GridRegistry::FirstFreeRecord() const {
  for (int index = 1; index <= kLastUsableRecord; ++index) {
    if (!records_[static_cast<std::size_t>(index)].IsNamed()) return index;
  }
  return kLastRecord;
}

}  // namespace tavrin
