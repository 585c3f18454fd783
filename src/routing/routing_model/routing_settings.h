#pragma once

#include <string>
#include <vector>

#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "framework/model_object.h"
#include "framework/zone_table.h"

// The section [routing_model] after its switch and time step, up to the
// routing descriptions:
//     <q_min> <q_max> <intervals> <sub-intervals>   (one line, the rest skipped)
//     <file> <write code>   name of the Qstatfiles for
//     <file>                name of the observed discharge file for
//     <m>                   number column descriptors for
//     <code> <column>       m lines: observed column of a subbasin
//     <steps>               Zeitoffset fuer Beginn der R-square-Berechnung fuer
// and the unit of the routed discharge, the third value of [output_interval].

namespace tavrin {

namespace error_code {
inline constexpr int kRoutingDescriptionRead = 38;  // the routing descriptions end or cannot be found again
inline constexpr int kRoutingLineTooLong = 40;      // a description line does not fit the line buffer
inline constexpr int kRoutingSubbasinCode = 41;     // a code of a description names no subbasin or a bad network
inline constexpr int kRoutingInflowCode = 42;       // an inflow code or mode that cannot be
inline constexpr int kRoutingRunoffInput = 43;      // routing was handed no runoff
}  // namespace error_code

namespace routing {

// Longest file name of the section (the path buffer) [characters].
inline constexpr std::size_t kLongestFileName = 1200;

struct RoutingSettings {
  double minSpecificDischarge = 0.0;  // smallest discharge of every table [l/s/km2]
  double maxSpecificDischarge = 0.0;  // largest [l/s/km2]
  double tableSteps = 0.0;            // intervals of the tables between the two (whole part used)
  int timeSubintervals = 0;           // routing sub-intervals per model step
  std::string statisticsFileName;     // routed discharge per subbasin
  int statisticsWriteCode = 0;
  std::string observedFileName;     // observed discharge
  std::vector<int> observedColumn;  // [i] value column of subbasin i in the observed file, 0 = none
  int rsquareOffset = 0;            // steps left out of the efficiency sums at the start
};

// Reads the lines from the open file, the reading position right after the
// time-step line; leaves it at the first line of the descriptions. dt: the
// module's step [min], which bounds the sub-intervals. A failure logs its
// FATAL entry and throws (17).
RoutingSettings ReadRoutingSettings(modelobject& reader, ControlFile& file, DiagnosticLog* log, const ZoneTable& zones,
                                    double dt);

// The unit of the routed discharge: the first value of the third line of
// [output_interval] (1 m3/s, 0 mm per step), from the open file.
int ReadRoutedDischargeUnit(modelobject& reader, ControlFile& file);

}  // namespace routing
}  // namespace tavrin
