#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tables/landuse_table_entry.h"

// The table values of one land use on one day at one place among its
// fixpoints. The cells of a row mostly share their land use and, with a
// smooth elevation model, their actual fixpoint days, and then every value
// is the same: a row keeps the values it computed last for each land use
// and layer and copies them into the next cell that lies at the same place
// among the same fixpoint days.

namespace tavrin {

struct LanduseDayValues {
  enum Value : std::size_t {
    kAlbedo,
    kEvaporationResistance,
    kRootDepth,
    kLeafAreaIndex,
    kVegetationCover,
    kCanopyResistance,
    kInterceptionResistance,
    kRoughnessLength,
    kCount
  };
  std::array<double, kCount> value{};
  double& operator[](Value v) { return value[v]; }
  double operator[](Value v) const { return value[v]; }
};

// The values last computed in one row, by land use and layer; lives for one
// row of one update, so the date and the table are the same for all of it.
class LanduseDayValueMemo {
 public:
  using DayAmongFixpoints = LanduseTableEntry::DayAmongFixpoints;

  // The values kept for the entry at the same place among the same fixpoint
  // days, or null. Cells with fixpoints of their own are never kept.
  const LanduseDayValues* Find(const LanduseTableEntry* entry, const DayAmongFixpoints& f) const {
    if (!Keepable(f)) return nullptr;
    const Slot& slot = slots_[SlotOf(entry, f.layer)];
    const bool same = slot.entry == entry && slot.layer == f.layer && slot.dayOfYear == f.dayOfYear &&
                      slot.index == f.index && slot.day == f.day && slot.previousDay == f.previousDay &&
                      slot.nextDay == f.nextDay;
    return same ? &slot.values : nullptr;
  }

  void Keep(const LanduseTableEntry* entry, const DayAmongFixpoints& f, const LanduseDayValues& values) {
    if (!Keepable(f)) return;
    slots_[SlotOf(entry, f.layer)] = Slot{entry, f.layer, f.dayOfYear, f.index, f.day, f.previousDay, f.nextDay, values};
  }

 private:
  struct Slot {
    const LanduseTableEntry* entry = nullptr;
    int layer = 0;
    int dayOfYear = 0;
    int index = 0;
    int day = 0;
    double previousDay = 0.0;
    double nextDay = 0.0;
    LanduseDayValues values;
  };
  static constexpr std::size_t kSlots = 16;

  static bool Keepable(const DayAmongFixpoints& f) { return f.found && f.levels == nullptr; }
  static std::size_t SlotOf(const LanduseTableEntry* entry, int layer) {
    const auto position = reinterpret_cast<std::uintptr_t>(entry) / sizeof(LanduseTableEntry);
    return static_cast<std::size_t>(position + 5 * static_cast<std::uintptr_t>(layer)) % kSlots;
  }

  std::array<Slot, kSlots> slots_{};
};

}  // namespace tavrin
