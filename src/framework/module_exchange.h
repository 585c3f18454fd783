#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "framework/zone_table.h"

// The records that the application hands from one module to another at
// initialisation. Process modules never include each other; they meet only
// through these framework types.

namespace tavrin {

// Per-subbasin retention constants of the linear storages of direct runoff
// or interflow [min], subbasins 1..n in ascending code order (element 0
// unused). The unsaturated zone reads them in hours and owns them; surface
// routing reads them.
struct RetentionConstants {
  std::vector<double> minutes;  // 0..n

  explicit RetentionConstants(int subbasins = 0) : minutes(static_cast<std::size_t>(subbasins) + 1, 0.0) {}
  int Subbasins() const { return minutes.empty() ? 0 : static_cast<int>(minutes.size()) - 1; }
  double& operator[](int subbasin) { return minutes[static_cast<std::size_t>(subbasin)]; }
  double operator[](int subbasin) const { return minutes[static_cast<std::size_t>(subbasin)]; }
};

// Per-tracer arrays of runoff per subbasin: array 0 is water, arrays 1..n
// the tracers; each holds one value per subbasin 1..m (element 0 unused)
// [mm per step]. The unsaturated zone creates them; the snow model writes
// the water value of each glacier subbasin of the total runoff and marks it
// in glacierRunoffSet, so that the soil adds its runoff to the glacier
// runoff of this step only, and clears the mark after using it.
struct RunoffArrays {
  std::vector<std::vector<double>> tracers;
  std::vector<unsigned char> glacierRunoffSet;  // 1..m: 1 when Water() holds this step's glacier runoff

  RunoffArrays(int tracerCount, int subbasins)
      : tracers(static_cast<std::size_t>(tracerCount) + 1,
                std::vector<double>(static_cast<std::size_t>(subbasins) + 1, 0.0)),
        glacierRunoffSet(static_cast<std::size_t>(subbasins) + 1, 0) {}
  int Subbasins() const { return tracers.empty() ? 0 : static_cast<int>(tracers[0].size()) - 1; }
  std::vector<double>& Water() { return tracers[0]; }
  const std::vector<double>& Water() const { return tracers[0]; }
  void SetGlacierRunoff(std::size_t subbasin, double runoff) {
    tracers[0][subbasin] = runoff;
    if (subbasin < glacierRunoffSet.size()) glacierRunoffSet[subbasin] = 1;
  }
  bool GlacierRunoffSet(std::size_t subbasin) const {
    return subbasin < glacierRunoffSet.size() && glacierRunoffSet[subbasin] != 0;
  }
};
// What the routing channels tell the soil about the river of one subbasin,
// and the river water the soil of its river cells took in the step.
struct RiverExchangeRecord {
  static constexpr int kTracerSlots = 10;
  double flow_mm[kTracerSlots] = {};  // [0] outlet flow [mm per step over area_km2]; [1..9] tracer concentrations
  double flowm3s = 0.0;               // the same outlet flow [m3/s]
  double speed = 0.0;                 // mean flow velocity at that flow [m/s]
  double area_km2 = 0.0;              // area of the channel entry carrying the outflow [km2]
  double infiltration_m3s = 0.0;      // river water infiltrated in the step [m3/s step mean]
  int channel_index = 0;              // channel that refreshes the record; 0 = none
};
// Per-subbasin exchange between the soil, the groundwater and the rivers:
// one record per subbasin 1..n, element 0 unused, all fields zero at first.
struct RiverExchangeRecords {
  std::vector<RiverExchangeRecord> records;

  explicit RiverExchangeRecords(int subbasins) : records(static_cast<std::size_t>(subbasins) + 1) {}
  int Subbasins() const { return static_cast<int>(records.size()) - 1; }
  RiverExchangeRecord& operator[](int subbasin) { return records[static_cast<std::size_t>(subbasin)]; }
  const RiverExchangeRecord& operator[](int subbasin) const { return records[static_cast<std::size_t>(subbasin)]; }
};
// Irrigation withdrawals per subbasin that routing takes from its channels:
// one record per subbasin 1..n in the layout of a zone entry (record 0: the
// model area in the area share). Irrigation fills the weight count, the
// weighted demand and the weight sum; routing turns the weighted demand
// into the step's net demand before its channels withdraw it, and leaves
// it there.
struct WithdrawalTable {
  std::vector<ZoneEntry> records;  // [i]; see the accessors for the fields

  explicit WithdrawalTable(int subbasins) : records(static_cast<std::size_t>(subbasins) + 1) {}
  int Subbasins() const { return static_cast<int>(records.size()) - 1; }
  // The demand [mm per step over the subbasin]: weighted until routing makes it the net demand.
  double& Demand(int subbasin) { return records[static_cast<std::size_t>(subbasin)].cellCount; }
  double Demand(int subbasin) const { return records[static_cast<std::size_t>(subbasin)].cellCount; }
  double& WeightSum(int subbasin) { return records[static_cast<std::size_t>(subbasin)].secondWeightSum; }
  double WeightSum(int subbasin) const { return records[static_cast<std::size_t>(subbasin)].secondWeightSum; }
  // Share of the subbasin in the model area [-].
  double& AreaShare(int subbasin) { return records[static_cast<std::size_t>(subbasin)].areaFraction; }
  double AreaShare(int subbasin) const { return records[static_cast<std::size_t>(subbasin)].areaFraction; }
};

// Where routing carries the water of each subbasin: the tributaries in the
// order the routing descriptions name them, and per subbasin the subbasin
// it flows into and the description that routes it.
struct RoutingTargets {
  std::vector<int> tributaries;    // 1..2n: subbasin indices, 0 after the last
  std::vector<int> downstream;     // [i] subbasin index that i flows into, 0 = none
  std::vector<int> channelNumber;  // [i] description whose routed subbasin is i, 0 = none

  explicit RoutingTargets(int subbasins = 0)
      : tributaries(2 * static_cast<std::size_t>(subbasins) + 1, 0),
        downstream(static_cast<std::size_t>(subbasins) + 1, 0),
        channelNumber(static_cast<std::size_t>(subbasins) + 1, 0) {}
  int Subbasins() const { return static_cast<int>(downstream.size()) - 1; }
};

// The areas routing converts depths with: element 0 of the fraction the
// model area [km2], element i the subbasin's share of it (once routed, the
// share of its whole catchment); the area factor of the channel that routes
// subbasin i (1 until a channel sets it).
struct AreaFractions {
  std::vector<double> fraction;  // [0] [km2]; [i] [-]
  std::vector<double> factor;    // [i] [-]

  explicit AreaFractions(int subbasins = 0)
      : fraction(static_cast<std::size_t>(subbasins) + 1, 0.0), factor(static_cast<std::size_t>(subbasins) + 1, 1.0) {}
};

// River or reservoir water available for irrigation per subbasin: array 0
// water [mm per step over the subbasin], arrays 1..T its concentrations;
// each holds subbasins 0..n (element 0 unused).
struct IrrigationAvailability {
  std::vector<std::vector<double>> tracers;  // [t][i]

  IrrigationAvailability(int tracerCount, int subbasins)
      : tracers(static_cast<std::size_t>(tracerCount) + 1,
                std::vector<double>(static_cast<std::size_t>(subbasins) + 1, 0.0)) {}
  std::vector<double>& operator[](std::size_t t) { return tracers[t]; }
  const std::vector<double>& operator[](std::size_t t) const { return tracers[t]; }
  std::vector<double>& Water() { return tracers[0]; }
  const std::vector<double>& Water() const { return tracers[0]; }
};

}  // namespace tavrin
