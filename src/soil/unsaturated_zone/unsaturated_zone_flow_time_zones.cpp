/*
 * Collects the soil's grids and time-step settings and has the framework build the flow time zones
 * from them. The result is kept in zones_, which the subbasin runoff at the end of each step works
 * on. The soil zone grid, zone table, row spans and cell weights must therefore be in place before
 * the call.
 */
#include <string>

#include "framework/flow_travel_time_zones.h"
#include "framework/grid_registry.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {

// The soil builds the zones first: it turns the flow times into zone numbers
// in place, for its time step and for surface routing.
constexpr FlowTimeZoneTexts kSoilFlowTimeTexts{
    .heading = "flow time distribution:\n",
    .withoutGrid = "flow time distribution will not be calculated since no flow time grid was provided\n",
    .firstZoneEmpty = "FATAL: in flow-travel-time grid: the first time zone of subbasin ",
    .logNotOpened = "WARNING: error opening log-file ",
    .noteNotWritten = "WARNING: log file ",
};

}  // namespace

void unsatzonmodellklasse::FlowTravelTimeZones() {
  FlowTimeZoneGrids grids;
  grids.zoneGrid = soilZoneGrid_;
  grids.zones = &soilModelZones;
  grids.rowSpans = &rowSpans_;
  const int flowTimesIndex = FindGrid("flow_times");
  // Index 0 means that no such grid is registered; the flow times and their file name then stay
  // unset.
  if (flowTimesIndex != 0) {
    grids.flowTimes = (*gridRegistry_)[flowTimesIndex].grid;
    // A file name held by the module takes precedence over the registry's.
    grids.flowTimesFile = flowTimesFileName_.empty() ? (*gridRegistry_)[flowTimesIndex].fileName : flowTimesFileName_;
  }
  grids.cellWeights = cellWeights_;
  grids.glacier = in_.glacier;
  grids.nodata = nodata_;
  grids.rows = nrows_;
  grids.columns = ncols_;
  FlowTimeZoneOptions options;
  options.stepMinutes = timeStep_;
  options.subSteps = subSteps_;
  options.substances = tracerCount_;
  options.surfaceRoutingActive = surfaceRoutingActive_;
  options.values = FlowTimeValues::kSecondsConvertedInPlace;
  options.texts = kSoilFlowTimeTexts;

  // The last argument is true only for instance 0.
  zones_ = BuildAndLogFlowTimeZones(grids, options, log_, ModelLogFileName(0), instanceNumber_ == 0);
}

}  // namespace tavrin
