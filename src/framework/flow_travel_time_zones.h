#pragma once

#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/matrix.h"
#include "framework/model_object.h"
#include "framework/zone_table.h"
#include "framework/flow_time_zones.h"

// Groups the cells of every subbasin into flow-time zones: zone k holds the
// cells whose flow travel time to the outlet rounds up to k model steps.
// The flow-time grid is overwritten in place with the zone numbers, which
// the time step and surface routing read.
//
// A cell whose flow time is 0, nodata, negative or no number reaches the
// outlet within the step, as without a flow-time grid: it goes to zone 1
// (one WARNING counts such cells); a subbasin without any valid flow time
// still ends the run.
//
// Every zone is preloaded with the weight that its cells will add to it in
// one model step (S sub-steps of the cell weight w), cumulated towards the
// outlet: until the runoff of the farthest cells has arrived, zone 1 then
// divides by the weight of all cells of the subbasin, the cells not yet
// arrived counting with no runoff. With surface routing the unglacierized
// share of a cell reaches zone 1 in its own step, so only the glacier share
// g is preloaded (S w g in the cell's zone).

namespace tavrin::soil {

namespace error_code {
inline constexpr int kFlowTimesWithoutCells = 6;    // a subbasin without any valid flow time
inline constexpr int kFirstFlowTimeZoneEmpty = 61;  // the first zone of a subbasin holds no cell
}  // namespace error_code

struct FlowTimeZoneGrids {
  const Matrix* zoneGrid = nullptr;          // "zonegrid_soilmodel"
  const ZoneTable* zones = nullptr;          // the soil model's zone table
  const std::vector<RowSpan>* rowSpans = nullptr;  // per row 1..rows; null: every row whole
  Matrix* flowTimes = nullptr;               // [s] in, zone numbers out; null without the grid
  std::string flowTimesFile;                 // its file name, for the messages
  const Matrix* cellWeights = nullptr;       // "RelCellArea"; null: 1
  const Matrix* glacier = nullptr;           // glacier share 0..1; null: 0
  double nodata = -9999.0;
  int rows = 0;
  int columns = 0;
};

struct FlowTimeZoneOptions {
  double stepMinutes = 0.0;  // the module's time step
  int subSteps = 1;          // S
  int substances = 0;        // T
  bool surfaceRoutingActive = false;
};

// What the set-up appends to the model log (the "TG" lines and their
// heading, or the note that no flow-time grid was given).
struct FlowTimeZoneLog {
  std::string text;
  long long cellsWithoutFlowTime = 0;  // cells put into zone 1 for want of a valid flow time
};

// Builds the zones of every subbasin for substances 0..T. Failures log
// their FATAL entry and throw ModelError 6 (a subbasin without valid flow
// times) or 61 (a first zone without cells); modelLog then holds what was
// written up to the failure.
FlowTimeZones BuildFlowTimeZones(const FlowTimeZoneGrids& grids, const FlowTimeZoneOptions& options, DiagnosticLog* log,
                                 FlowTimeZoneLog& modelLog);

// The model log line of one subbasin: "TG", the code in four characters,
// the zone count in three, then each zone's share with three decimals.
std::string FlowTimeDistributionLine(int code, int zoneCount, const FlowTimeZoneArray& zones);

}  // namespace tavrin::soil
