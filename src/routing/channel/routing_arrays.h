#pragma once

#include <cstddef>
#include <vector>

#include "framework/allocation.h"
#include "framework/module_exchange.h"

// The arrays of the routing model that its channels read and write. Index
// p = 1..n are the subbasins in zone order, n + c the inflow of code c;
// t = 0 is water [mm per step over the area the index stands for], t >= 1
// the tracer concentrations. The routing model owns them; a channel keeps
// references from its set-up to its release.

namespace tavrin::routing {

// Areas of the subbasins, given to a channel at construction, with the
// zone index of every code.
struct SubbasinAreas : AreaFractions {
  std::vector<int> codeToIndex;  // [code] zone index, 0 = no subbasin

  SubbasinAreas(int subbasins, int largestCode)
      : AreaFractions(subbasins), codeToIndex(static_cast<std::size_t>(largestCode) + 1, 0) {}
  int IndexOf(int code) const {
    return code >= 0 && static_cast<std::size_t>(code) < codeToIndex.size() ? codeToIndex[code] : 0;
  }
};

// The flows of one step.
struct RoutingFlows {
  std::vector<std::vector<double>> runoff;                  // [t][p]
  std::vector<std::vector<std::vector<double>>> runoffSub;  // [t][s = 0..nsub][p]
  std::vector<std::vector<CallocPtr<double>>> cascade;      // [t][p]: positions 1.., allocated by the channels

  RoutingFlows(int tracers, int positions, int nsub)
      : runoff(static_cast<std::size_t>(tracers) + 1, std::vector<double>(static_cast<std::size_t>(positions) + 1)),
        runoffSub(static_cast<std::size_t>(tracers) + 1,
                  std::vector<std::vector<double>>(static_cast<std::size_t>(nsub) + 1,
                                                   std::vector<double>(static_cast<std::size_t>(positions) + 1))),
        cascade(static_cast<std::size_t>(tracers) + 1) {
    for (auto& perTracer : cascade) perTracer.resize(static_cast<std::size_t>(positions) + 1);
  }
  // runoff_sub[t][s][p] := runoff[t][p] for every s = 1..nsub.
  void CopyToSubintervals() {
    for (std::size_t t = 0; t < runoff.size(); ++t) {
      for (std::size_t s = 1; s < runoffSub[t].size(); ++s) runoffSub[t][s] = runoff[t];
    }
  }
};

// The window of observed discharge that the routing model moves along the
// run: 21 rows, row 10 the observation of the current step and row 10 + s
// the one s steps later (s = -10..+10); element c of a row is value column
// c of the observed-discharge file (element 0 unused). A value below 0 is
// missing.
struct ObservedDischarge {
  static constexpr int kRows = 21;
  static constexpr int kCurrentRow = 10;

  std::vector<int> columnOf;              // [i] observed column of subbasin i, 0 = none
  std::vector<std::vector<double>> rows;  // [k][c]
  bool discharge = false;                 // values in m3/s (routed-discharge unit 1), else mm per step

  // The observation of the current step in column c.
  double Current(int c) const { return rows[kCurrentRow][static_cast<std::size_t>(c)]; }
  // The column of subbasin i, 0 when it has none.
  int ColumnOf(int i) const {
    return i >= 0 && static_cast<std::size_t>(i) < columnOf.size() ? columnOf[static_cast<std::size_t>(i)] : 0;
  }
};

using IrrigationAvailability = tavrin::IrrigationAvailability;

}  // namespace tavrin::routing
