#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tables/landuse_table_entry.h"

// The table values of one land use on one day at one place among its
// fixpoints. The cells of a row mostly share their land use and, with a
// smooth elevation model, their actual fixpoint days, and then every value
// is the same: a row keeps the values it computed last for each land use
// and layer and gives them to the next cell that lies at the same place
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
    kInVegetationPeriod,    // what InVegetationPeriod gives the cell
    kVegetationPeriodEnds,  // what VegetationPeriodEnds gives the cell
    kResidueCoverage,       // of the silting-up
    kCount
  };
  std::array<double, kCount> value{};
  double& operator[](Value v) { return value[v]; }
  double operator[](Value v) const { return value[v]; }
};

// Where the day lies among a cell's fixpoints and the values that follow.
struct LanduseDayOfCell {
  LanduseTableEntry::DayAmongFixpoints fixpoints;
  LanduseDayValues values;
};

// The days and values last computed in one row, by land use and layer;
// lives for one row of one update, so the date and the table are the same
// for all of it. A slot also keeps the altitudes at which its entry finds
// the same place among the fixpoint days (for the same dynamic start
// day): a cell there needs no search.
class LanduseDayValueMemo {
 public:
  using DayAmongFixpoints = LanduseTableEntry::DayAmongFixpoints;
  using AltitudeRange = LanduseTableEntry::AltitudeRange;

  // The kept day of a cell with table fixpoints whose altitude lies in the
  // slot's range, or null.
  const LanduseDayOfCell* Within(const LanduseTableEntry* entry, int layer, int dayOfYear, int startDay,
                                 double altitude) const {
    const Slot& slot = slots_[SlotOf(entry, layer)];
    const bool inside = slot.entry == entry && slot.kept.fixpoints.layer == layer &&
                        slot.kept.fixpoints.dayOfYear == dayOfYear && slot.startDay == startDay &&
                        slot.altitudes.lowest <= altitude && altitude <= slot.altitudes.highest;
    return inside ? &slot.kept : nullptr;
  }

  // The kept day at the same place among the same fixpoint days, or null.
  // Cells with fixpoints of their own are never kept.
  const LanduseDayOfCell* Find(const LanduseTableEntry* entry, const DayAmongFixpoints& f) const {
    if (!Keepable(f)) return nullptr;
    const Slot& slot = slots_[SlotOf(entry, f.layer)];
    return slot.entry == entry && slot.kept.fixpoints == f ? &slot.kept : nullptr;
  }

  // The kept slot of the place found also holds at these altitudes (for
  // that start day): both ranges end at altitudes with the slot's place, so
  // all between them have it too.
  void Widen(const LanduseTableEntry* entry, const DayAmongFixpoints& f, int startDay, AltitudeRange altitudes) {
    Slot& slot = slots_[SlotOf(entry, f.layer)];
    if (slot.entry != entry || !(slot.kept.fixpoints == f)) return;
    if (slot.startDay != startDay) {
      slot.startDay = startDay;
      slot.altitudes = altitudes;
      return;
    }
    if (altitudes.lowest < slot.altitudes.lowest) slot.altitudes.lowest = altitudes.lowest;
    if (altitudes.highest > slot.altitudes.highest) slot.altitudes.highest = altitudes.highest;
  }

  // The cell's place among its fixpoint days (at the cell's altitude) and
  // the values of the day: the kept ones where a cell before had that
  // place, else those that fill(LanduseDayOfCell&) puts next to the place
  // found for this cell.
  template <class Fill>
  const LanduseDayOfCell& DayOfCell(const LanduseTableEntry& e, int layer, int row, int col, double altitude,
                                    int dayOfYear, Fill&& fill) {
    const bool ownDays = e.UsesCellFixpoints(layer);
    const int startDay = ownDays ? 0 : e.DynamicStartDay(layer, row, col);
    if (!ownDays) {
      if (const LanduseDayOfCell* kept = Within(&e, layer, dayOfYear, startDay, altitude)) return *kept;
    }
    const DayAmongFixpoints fixpoints = e.FindDayAmongFixpoints(dayOfYear, layer, row, col, altitude);
    if (const LanduseDayOfCell* kept = Find(&e, fixpoints)) {
      Widen(&e, fixpoints, startDay, e.SameDayAltitudes(fixpoints, row, col, altitude));
      return *kept;
    }
    LanduseDayOfCell& d = Keep(&e, fixpoints, startDay, e.SameDayAltitudes(fixpoints, row, col, altitude));
    fill(d);
    return d;
  }

  // Where the caller puts the cell's values: a slot for a cell that can be
  // kept, scratch otherwise.
  LanduseDayOfCell& Keep(const LanduseTableEntry* entry, const DayAmongFixpoints& f, int startDay,
                         AltitudeRange altitudes) {
    LanduseDayOfCell* kept = &scratch_;
    if (Keepable(f)) {
      Slot& slot = slots_[SlotOf(entry, f.layer)];
      slot.entry = entry;
      slot.startDay = startDay;
      slot.altitudes = altitudes;
      kept = &slot.kept;
    }
    kept->fixpoints = f;
    return *kept;
  }

 private:
  struct Slot {
    const LanduseTableEntry* entry = nullptr;
    int startDay = 0;
    AltitudeRange altitudes;
    LanduseDayOfCell kept;
  };
  static constexpr std::size_t kSlots = 16;

  static bool Keepable(const DayAmongFixpoints& f) { return f.found && f.levels == nullptr; }
  static std::size_t SlotOf(const LanduseTableEntry* entry, int layer) {
    const auto position = reinterpret_cast<std::uintptr_t>(entry) / sizeof(LanduseTableEntry);
    return static_cast<std::size_t>(position + 5 * static_cast<std::uintptr_t>(layer)) % kSlots;
  }

  std::array<Slot, kSlots> slots_{};
  LanduseDayOfCell scratch_;
};

}  // namespace tavrin
