#include <cstdio>
#include <string>

#include "framework/file_handle.h"
#include "framework/grid_registry.h"
#include "framework/lost_writes.h"
#include "framework/flow_travel_time_zones.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {

// Appends the flow-time lines to the model log of instance 0; a log that
// cannot be opened only costs the lines.
void AppendFlowTimeLines(DiagnosticLog* log, const std::string& name, const std::string& text, bool withGrid) {
  FileHandle file(name, "a");
  if (!file) {
    if (log != nullptr) {
      if (withGrid) {
        *log << "WARNING: error opening log-file " << name << kEndEntry;
      } else {
        *log << "WARNING: log file " << name << " could not be opened" << kEndEntry;
      }
    }
    return;
  }
  std::fputs(text.c_str(), file.get());
  if (!file.Close()) ReportLostWrite("model log", name);
}

}  // namespace

void unsatzonmodellklasse::FlowTravelTimeZones() {
  soil::FlowTimeZoneGrids grids;
  grids.zoneGrid = soilZoneGrid_;
  grids.zones = &soilModelZones;
  grids.rowSpans = &rowSpans_;
  const int flowTimesIndex = FindGrid("flow_times");
  if (flowTimesIndex != 0) {
    grids.flowTimes = (*gridRegistry_)[flowTimesIndex].grid;
    grids.flowTimesFile = flowTimesFileName_.empty() ? (*gridRegistry_)[flowTimesIndex].fileName : flowTimesFileName_;
  }
  grids.cellWeights = cellWeights_;
  grids.glacier = in_.glacier;
  grids.nodata = nodata_;
  grids.rows = nrows_;
  grids.columns = ncols_;
  soil::FlowTimeZoneOptions options;
  options.stepMinutes = timeStep_;
  options.subSteps = subSteps_;
  options.substances = tracerCount_;
  options.surfaceRoutingActive = surfaceRoutingActive_;

  soil::FlowTimeZoneLog modelLog;
  const std::string logName = ModelLogFileName(0);
  // What was written up to a failure still reaches the log.
  try {
    zones_ = soil::BuildFlowTimeZones(grids, options, log_, modelLog);
  } catch (...) {
    if (instanceNumber_ == 0) AppendFlowTimeLines(log_, logName, modelLog.text, grids.flowTimes != nullptr);
    throw;
  }
  if (instanceNumber_ == 0) AppendFlowTimeLines(log_, logName, modelLog.text, grids.flowTimes != nullptr);
}

}  // namespace tavrin
