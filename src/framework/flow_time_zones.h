#pragma once

#include <cstddef>
#include <vector>

// The runoff a cell produces reaches the outlet of its subbasin after its
// flow travel time. The cells of a subbasin are grouped into flow-time zones
// 1..maxzeit (zone k: travel time up to k steps); each step the cells add
// their runoff to their zone, the zones move one step towards the outlet and
// zone 1 empties into the subbasin's linear storages. Record 0 of a zone
// array lies outside the zones.

namespace tavrin {

struct FlowTimeZoneRecord {
  double n = 0.0;           // cell weight that entered the zone
  double sx = 0.0;          // runoff the zone holds
  double zonenwert = 0.0;   // the zone number
  double rel = 0.0;         // the zone's share of the subbasin's cell weight
  double RelCellSum = 0.0;  // cell weight of the zone and all zones behind it
};

// Records 0..maxzeit of one substance and subbasin.
using FlowTimeZoneArray = std::vector<FlowTimeZoneRecord>;

// What one zone receives from a cell.
struct ZoneContribution {
  double sx = 0.0;
  double n = 0.0;
  double RelCellSum = 0.0;
};

inline void AddToZone(FlowTimeZoneRecord& zone, const ZoneContribution& add) {
  zone.sx += add.sx;
  zone.n += add.n;
  zone.RelCellSum += add.RelCellSum;
}

// Moves n, sx and RelCellSum one zone towards the outlet and empties the last
// zone; zonenwert and rel stay with their zone.
inline void ShiftZonesTowardsOutlet(FlowTimeZoneArray& zones) {
  const std::size_t last = zones.size() - 1;
  for (std::size_t k = 2; k <= last; ++k) {
    zones[k - 1].n = zones[k].n;
    zones[k - 1].sx = zones[k].sx;
    zones[k - 1].RelCellSum = zones[k].RelCellSum;
  }
  if (last >= 1) {
    zones[last].n = 0.0;
    zones[last].sx = 0.0;
    zones[last].RelCellSum = 0.0;
  }
}

// The runoff state of the module between steps: the zone arrays of direct
// runoff and interflow and the contents of their linear storages, per
// substance s = 0..T (0 = water) and subbasin j = 1..n (element 0 unused).
struct FlowTimeZones {
  std::vector<int> maxzeit;                              // [j]
  std::vector<std::vector<FlowTimeZoneArray>> zoneFZT_QD;  // [s][j]
  std::vector<std::vector<FlowTimeZoneArray>> zoneFZT_QI;  // [s][j]
  std::vector<std::vector<double>> QDd;                  // [s][j] direct-runoff storage outflow
  std::vector<std::vector<double>> QIi;                  // [s][j] interflow storage outflow

  bool Allocated() const { return !zoneFZT_QD.empty(); }
  int Substances() const { return static_cast<int>(zoneFZT_QD.size()) - 1; }
  int Subbasins() const { return static_cast<int>(maxzeit.size()) - 1; }

  // The shift at the start of every model step, for every substance and subbasin.
  void ShiftAll() {
    for (auto* arrays : {&zoneFZT_QD, &zoneFZT_QI}) {
      for (auto& substance : *arrays) {
        for (std::size_t j = 1; j < substance.size(); ++j) ShiftZonesTowardsOutlet(substance[j]);
      }
    }
  }
};

}  // namespace tavrin
