#pragma once

#include <vector>

#include "tables/landuse_table_entry.h"

namespace tavrin::test {

// An entry whose every per-fixpoint list holds the same values, built the
// way the reader builds it: element 0 repeats fixpoint N, whose day is
// JulDays[N] - 366.
inline LanduseTableEntry FixpointEntry(LanduseMethod method, const std::vector<int>& days,
                                       const std::vector<double>& values, double altDep = 0.0) {
  LanduseTableEntry e;
  e.method = method;
  e.FixpointCount = static_cast<int>(days.size());
  e.JulDays.push_back(days.back() - 366);
  e.JulDays.insert(e.JulDays.end(), days.begin(), days.end());
  e.ActualDays = e.JulDays;
  std::vector<double> list{values.back()};
  list.insert(list.end(), values.begin(), values.end());
  e.Albedo = e.LAI = e.Z0 = e.VCF = e.RootDepth = e.rsc = e.rs_interception = e.rs_evaporation = list;
  e.SR_StemDiameter = e.SR_ResidCovrg = e.NFactor = list;
  e.AltDep.assign(days.size() + 1, altDep);
  return e;
}

}  // namespace tavrin::test
