/*
 * Supplies a channel's inflow entries from time series files or from constants. OpenInflowFile
 * places the reader of an external inflow on the row of the starting date and leaves it there, so
 * that the first ReadInflowStep reads that same row. Each further step must then find exactly its
 * own date in the next row; a gap, a shifted date or the end of the data stops the run. Constant
 * inflows have no reader and are passed over in the step.
 */
#include "routing/channel/channel_inflows.h"

#include "framework/discharge_depth.h"
#include "framework/fatal_error.h"
#include "routing/channel/routing_channel.h"

namespace tavrin {

namespace {

// Row buffer of an inflow reader [bytes].
constexpr std::int64_t kInflowBufferBytes = 100000;

// A read error counts as the end of the data, as does a current row outside the buffer, for
// instance when the buffer is empty.
bool AtEnd(const TimeSeriesReader& reader) {
  return reader.State() == TimeSeriesState::kEndOfData || reader.State() == TimeSeriesState::kReadError ||
         reader.CurrentRow() < 0 || reader.CurrentRow() >= reader.RowsInBuffer();
}

}  // namespace

void routingclass::OpenInflowFile(int k, int code, routing::InflowMode mode, const std::string& fileName, int startRow,
                                  double constantValue, int inflowColumn, int year, int month, int day, int hour) {
  const int j = InflowNumber(k);
  inflowCode_[j] = code;
  inflowMode_[j] = mode;
  inflowColumn_[j] = inflowColumn;
  entryCode_[k] = code;
  // Only the water value is set here; the tracer slots keep what they hold.
  if (mode != routing::InflowMode::kExternal) {
    inflowValue_[0][j] = constantValue;
    return;
  }
  TimeSeriesReader& reader = inflowReaders_[j];
  int row = reader.Open(fileName, 0, kInflowBufferBytes);
  if (reader.State() == TimeSeriesState::kOpenFailed) {
    FailWith(log_, error_code::kInflowFileOpen, "FATAL: error opening ", fileName, " for inflow ", j);
  }
  // The start row counts the header lines, like a line number of the file.
  while (row < startRow - 1 || AtEnd(reader)) {
    // The loop condition also tests for the end, so a file without rows is reported here even if
    // the start row needs no skipping.
    if (AtEnd(reader)) {
      FailWith(log_, error_code::kInflowFileSearch, "FATAL: error searching in ", fileName, " for row ", startRow,
               "\nactual reached row: ", row - 1);
    }
    reader.NextRow();
    ++row;
  }
  // The search below moves on before it compares, so one step back lets the row reached above be
  // tested too.
  reader.MoveRow(-1);
  for (;;) {
    reader.NextRow();
    if (AtEnd(reader)) {
      FailWith(log_, error_code::kInflowFileSearch, "FATAL: starting date ", day, ".", month, ".", year, ", ", hour,
               ". h in ", fileName, " not found (", "search started at row ", startRow, ")");
    }
    int y = 0, m = 0, d = 0, h = 0;
    reader.GetDate(y, m, d, h);
    if (routing::InflowYear(y) == year && m == month && d == day && h == hour) break;
  }
  // A column before the first value column would read a date field.
  if (inflowColumn < routing::kFirstValueColumn ||
      reader.ColumnCount() < inflowColumn + tracers_ - (routing::kFirstValueColumn - 1)) {
    // With the inflow in the first value column and 2 tracers, the file needs 3 value columns.
    FailWith(log_, error_code::kInflowFileSearch, "FATAL: there is not the required number of columns in ", fileName,
             " for reading ZL[", j, "] and the follwoing ", tracers_, " tracer values starting from column ",
             inflowColumn);
  }
  for (int t = 0; t <= tracers_; ++t) {
    inflowValue_[t][j] = routing::InflowValue(reader.GetValue(inflowColumn - routing::kFirstValueColumn + t));
  }
}

// Call it once per time step in date order, as each call uses up one row of every external inflow.
void routingclass::ReadInflowStep(routing::RoutingFlows& flows, int year, int month, int day, int hour) {
  for (int j = 1; j <= inflows_; ++j) {
    if (inflowMode_[j] != routing::InflowMode::kExternal) continue;
    TimeSeriesReader& reader = inflowReaders_[j];
    const std::string& fileName = reader.FileName();
    // Tested before the row is read: moving past the last row at the end of a step does no harm
    // until another step asks for data.
    if (AtEnd(reader)) {
      FailWith(log_, error_code::kInflowEndOfData, "FATAL: error reading from ", fileName,
               " (or from its buffer) for inflow ", inflowCode_[j], "\nreached end of file!");
    }
    int y = 0, m = 0, d = 0, h = 0;
    reader.GetDate(y, m, d, h);
    y = routing::InflowYear(y);
    if (y != year || m != month || d != day || h != hour) {
      FailWith(log_, error_code::kInflowDate, "FATAL: error comparing dates in ", fileName, ":\n     read: ", y, ".", m,
               ".", d, ", ", h, ". h,\nshould be: ", year, ".", month, ".", day, ", ", hour, ". h.\n");
    }
    const int k = tributaries_ + groups_ + j;
    const std::size_t i = static_cast<std::size_t>(IndexOfEntry(k));
    // GetValue counts value columns from 0, with the water at first and tracer t at first + t.
    const int first = inflowColumn_[j] - routing::kFirstValueColumn;
    for (int t = 1; t <= tracers_; ++t) flows.runoff[t][i] = routing::InflowValue(reader.GetValue(first + t));
    // Only the water is converted, from a discharge to a depth over the reach's area; tracer
    // values are not scaled by area.
    flows.runoff[0][i] = DischargeToDepth(routing::InflowValue(reader.GetValue(first)), tables_[k].reach.area, dt_);
    reader.NextRow();
  }
}

}  // namespace tavrin
