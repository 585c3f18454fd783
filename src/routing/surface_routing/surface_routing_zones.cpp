// The flow-time zones of surface routing and its section of the
// storage-content file, written at the end of a run and read back by a
// warm start.

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/fatal_error.h"
#include "framework/flow_time_zone_section.h"
#include "framework/flow_travel_time_zones.h"
#include "framework/formatted_text.h"
#include "framework/grid_registry.h"
#include "framework/string_helpers.h"
#include "framework/text_lines.h"
#include "framework/zone_copy.h"
#include "routing/surface_routing/surface_routing.h"

namespace tavrin {

namespace {

constexpr std::string_view kSectionName = "SurfaceRoutingModel";

constexpr FlowTimeZoneTexts kSurfaceRoutingFlowTimeTexts{
    .heading = "Flow time distribution:\n",
    .withoutGrid = "flow time distribution will not be calculated (no flow time grid provided)\n",
    .firstZoneEmpty = "FATAL: Error in flow-travel-time grid: the first time zone of subbasin ",
    .logNotOpened = "WARNING:warning: error opening log-file ",
    .noteNotWritten = "WARNING: log-file ",
};

constexpr const char* kColdStartNote =
    ". This means that the actual model run will not initialize the flow travel time zones for direct runoff and "
    "interflow, as it was before version 9.08.06.";

}  // namespace

// The soil has turned flow_times into zone numbers before (its tracers are
// linked first); the preload of both zone sets is nsub times the cell
// weight of every cell, which is what every call adds to them.
void surfaceroutingclass::FlowTravelTimeZones() {
  FlowTimeZoneGrids grids;
  grids.zoneGrid = zoneGrid_;
  grids.zones = zones_;
  grids.rowSpans = &rowSpans_;
  if (const int index = FindGrid("flow_times"); index != 0) {
    grids.flowTimes = (*gridRegistry_)[index].grid;
    grids.flowTimesFile = (*gridRegistry_)[index].fileName;
    flowTimes_ = grids.flowTimes;
  }
  grids.cellWeights = cellWeights_;
  grids.nodata = nodata_;
  grids.rows = nrows_;
  grids.columns = ncols_;
  FlowTimeZoneOptions options;
  options.stepMinutes = timeStep_;
  options.subSteps = subSteps_;
  options.substances = tracerCount_;
  options.surfaceRoutingActive = false;
  options.values = FlowTimeValues::kZoneNumbers;
  options.texts = kSurfaceRoutingFlowTimeTexts;

  flowZones_ = BuildAndLogFlowTimeZones(grids, options, log_, ModelLogFileName(0), instanceNumber_ == 0);
}

// The zone record of every computed cell: its flow_times value truncated
// (record 0 is never released), 1 without the grid. A value below 0 or
// beyond the subbasin's zones (a cell the soil did not convert) would
// index no record.
void surfaceroutingclass::MapCellZones() {
  cellZone_.assign(static_cast<std::size_t>(nrows_ + 1) * static_cast<std::size_t>(ncols_ + 1), 0);
  for (int i = 1; i <= nrows_; ++i) {
    const RowSpan span = SpanOfRow(i);
    for (int j = span.first; j <= span.last; ++j) {
      if (!IsComputedCell(i, j)) continue;
      const int subbasin = ZonePositionOfCode(*zones_, (*zoneGrid_)[i][j]);
      if (subbasin < 1) continue;
      int zone = 1;
      if (flowTimes_ != nullptr) {
        const double value = (*flowTimes_)[i][j];
        const int longest = flowZones_.maxzeit[static_cast<std::size_t>(subbasin)];
        if (!std::isfinite(value) || !(value > -1.0) || std::trunc(value) > longest) {
          FailWith(log_, error_code::kSurfaceRoutingFlowTimes, "FATAL: ", moduleName_, ": the flow_times value ", value,
                   " of the cell in row ", i, ", column ", j, " is no flow-time zone 0..", longest, " of subbasin ",
                   zones_->entries[static_cast<std::size_t>(subbasin)].code);
        }
        zone = static_cast<int>(std::trunc(value));
      }
      cellZone_[CellIndex(i, j)] = zone;
    }
  }
}

void surfaceroutingclass::WriteStorageContent(bool append) {
  if (switch_ == 0 || !flowZones_.Allocated()) return;
  std::string path = section_.storageFileName;
  MakePath(outputDirectory_, path);
  std::string text = "[" + std::string(kSectionName) + "]\n";
  text += Formatted("%d (number of subasins)\n", subbasins_);
  text += FlowTimeZoneBlockText(flowZones_);
  text += "\n";
  WriteStorageSection(log_, moduleName_, path, text, append);
}

void surfaceroutingclass::ReadStorageContent() {
  if (switch_ == 0) return;
  std::string path = section_.storageFileName;
  MakePath(inputDirectory_, path);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (log_ != nullptr) {
      *log_ << "WARNING: error opening storage content file " << path << std::string_view(kColdStartNote) << kEndEntry;
    }
    return;
  }
  const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  text::LineReader reader(content);
  const int headerLine = FindStorageSection(reader, kSectionName);
  if (headerLine == 0) {
    if (log_ != nullptr) {
      *log_ << "WARNING: error locking for the section [" << kSectionName << "] in " << path
            << std::string_view(kColdStartNote) << kEndEntry;
    }
    return;
  }
  StorageSectionLines lines(reader, headerLine);
  std::optional<StorageNegative> negative;
  std::optional<StorageMismatch> mismatch = lines.CountLine(subbasins_, "number of subbasins");
  if (!mismatch) mismatch = ReadFlowTimeZoneBlock(lines, flowZones_, negative);
  if (mismatch) FailOnStorageMismatch(log_, error_code::kSurfaceRoutingStorage, *mismatch);
  if (negative) FailOnStorageNegative(log_, error_code::kSurfaceRoutingStorage, path, *negative);
}

}  // namespace tavrin
