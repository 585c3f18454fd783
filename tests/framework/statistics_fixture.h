#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/statistics_table.h"
#include "framework/zone_table.h"
#include "support/temp_dir.h"

namespace tavrin::test {

// A logger whose console text the test reads, a scratch directory and the
// shared statistics table of a run.
struct StatisticsFixture {
  TempDir dir;
  std::ostringstream console;
  DiagnosticLog log{dir.File("diag.xml"), 4, console};
  StatisticsTable table;

  // Zone entries 0..n with the codes and area fractions (accumulators zero).
  static std::vector<ZoneEntry> Zones(const std::vector<int>& codes, const std::vector<double>& fractions) {
    std::vector<ZoneEntry> zones(codes.size() + 1);
    for (std::size_t k = 0; k < codes.size(); ++k) {
      zones[k + 1].code = codes[k];
      zones[k + 1].areaFraction = fractions[k];
    }
    return zones;
  }
};

}  // namespace tavrin::test
