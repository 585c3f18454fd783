#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/zonal_statistic.h"
#include "framework/zone_table.h"

// What a module keeps of one tracer it carries: the two concentration grids
// it registered, the zonal statistics of the stored concentration, and its
// own decay factor.

namespace tavrin {

struct TracerLink {
  // Per zone: code and area fraction of the module's zone table, the
  // accumulators cleared; entries 0..number of zones.
  std::vector<ZoneEntry> zones;
  std::unique_ptr<zonalstatistic> statistic;  // concentration per zone
  std::string statisticFileName;
  std::string concentrationFileName;
  int concstorIndex = 0;  // registry record of the stored concentration
  int concfluxIndex = 0;  // registry record of the flux concentration
  Matrix concstor;        // concentration in the module's storage
  Matrix concflux;        // concentration of the module's flux
  // Share of a radioactive tracer left after one step of this module [-];
  // 0 for a tracer that does not decay.
  double decayFactor = 0.0;
};

}  // namespace tavrin
