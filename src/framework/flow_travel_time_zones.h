#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/flow_time_zones.h"
#include "framework/matrix.h"
#include "framework/model_object.h"
#include "framework/zone_table.h"

// Groups the cells of every subbasin into flow-time zones: zone k holds the
// cells whose flow travel time to the outlet rounds up to k model steps.
// The soil and surface routing build their zones alike; each passes its own
// texts and says how its flow-time grid holds the times: the first builder
// overwrites the grid in place with the zone numbers, which the time step
// and a later builder read.
//
// A cell whose flow time is 0, nodata, negative or no number reaches the
// outlet within the step, as without a flow-time grid: it goes to zone 1
// (one WARNING counts such cells); a subbasin without any valid flow time
// still ends the run, and so does a flow time of more than 100000 of the
// module's steps.
//
// Every zone is preloaded with the weight that its cells will add to it in
// one model step (S sub-steps of the cell weight w), cumulated towards the
// outlet: until the runoff of the farthest cells has arrived, zone 1 then
// divides by the weight of all cells of the subbasin, the cells not yet
// arrived counting with no runoff. With surface routing the unglacierized
// share of a cell reaches zone 1 in its own step, so only the glacier share
// g is preloaded (S w g in the cell's zone).

namespace tavrin {

namespace error_code {
inline constexpr int kFlowTimesWithoutCells = 6;    // a subbasin without any valid flow time
inline constexpr int kFirstFlowTimeZoneEmpty = 61;  // the first zone of a subbasin holds no cell
inline constexpr int kFlowTimeTooLong = 6;          // a flow time beyond the longest delay line
}  // namespace error_code

struct FlowTimeZoneGrids {
  const Matrix* zoneGrid = nullptr;                // the caller's zone grid ("zonegrid_soilmodel" for the soil)
  const ZoneTable* zones = nullptr;                // the caller's zone table
  const std::vector<RowSpan>* rowSpans = nullptr;  // per row 1..rows; null: every row whole
  Matrix* flowTimes = nullptr;                     // "flow_times" (see FlowTimeValues); null without the grid
  std::string flowTimesFile;                       // its file name, for the messages
  const Matrix* cellWeights = nullptr;             // "RelCellArea"; null: 1
  const Matrix* glacier = nullptr;                 // glacier share 0..1; null: 0
  double nodata = -9999.0;
  int rows = 0;
  int columns = 0;
};

// How the flow-time grid holds the times.
enum class FlowTimeValues {
  kSecondsConvertedInPlace,  // travel times [s], overwritten with the zone numbers
  kZoneNumbers,              // zone numbers an earlier builder left, used truncated; the grid stays
};

// The caller's texts of the model log and of its messages; literals, so
// that the log takes their FATAL and WARNING heads as the entry's level.
struct FlowTimeZoneTexts {
  TextPiece heading = "";         // the line above the "TG" lines
  TextPiece withoutGrid = "";     // the note without a flow-time grid
  TextPiece firstZoneEmpty = "";  // the code-61 FATAL, before "<subbasin> has no cells!"
  TextPiece logNotOpened = "";    // the WARNING before the model log's name (with the grid)
  TextPiece noteNotWritten = "";  // the WARNING before the name, then " could not be opened" (without it)
};

struct FlowTimeZoneOptions {
  double stepMinutes = 0.0;  // the module's time step
  int subSteps = 1;          // S
  int substances = 0;        // T
  bool surfaceRoutingActive = false;
  FlowTimeValues values = FlowTimeValues::kSecondsConvertedInPlace;
  FlowTimeZoneTexts texts;
};

// What the set-up appends to the model log (the "TG" lines and their
// heading, or the note that no flow-time grid was given).
struct FlowTimeZoneLog {
  std::string text;
  long long cellsWithoutFlowTime = 0;  // cells put into zone 1 for want of a valid flow time
};

// Builds the zones of every subbasin for substances 0..T. Failures log
// their FATAL entry and throw ModelError 6 (a subbasin without valid flow
// times, or a flow time that is too long, naming its cell) or 61 (a first zone without cells); modelLog then holds what
// was written up to the failure.
FlowTimeZones BuildFlowTimeZones(const FlowTimeZoneGrids& grids, const FlowTimeZoneOptions& options, DiagnosticLog* log,
                                 FlowTimeZoneLog& modelLog);

// Appends what the set-up wrote for the model log to the file (mode "a"); a
// file that cannot be opened only costs the lines and logs the texts'
// WARNING. withGrid: a flow-time grid was given.
void AppendFlowTimeZoneLog(DiagnosticLog* log, const std::string& fileName, const FlowTimeZoneLog& modelLog,
                           const FlowTimeZoneTexts& texts, bool withGrid);

// Builds the zones and appends what the set-up wrote to the model log file
// logName (only where writeLog, the instance that writes the log), also when
// the build fails, so that the lines up to a failure reach the log.
FlowTimeZones BuildAndLogFlowTimeZones(const FlowTimeZoneGrids& grids, const FlowTimeZoneOptions& options,
                                       DiagnosticLog* log, const std::string& logName, bool writeLog);

// The model log line of one subbasin: "TG", the code in four characters,
// the zone count in three, then each zone's share with three decimals.
std::string FlowTimeDistributionLine(int code, int zoneCount, const FlowTimeZoneArray& zones);

}  // namespace tavrin
