/*
 * Turns the routing section of the control file into a RoutingSettings record, and fetches the
 * routed discharge unit from a section of its own. Everything is read from one open file whose
 * position moves with each read, so the order of the calls is the order of the lines. Values that
 * fail a check end the reading through FailWith, so a returned record has passed the range and
 * length checks made here.
 */
#include "routing/routing_model/routing_settings.h"

#include "framework/fatal_error.h"
#include "framework/sub_model_base.h"
#include "framework/zone_copy.h"

namespace tavrin::routing {

namespace {

void CheckFileName(DiagnosticLog* log, const std::string& name, std::string_view label) {
  // The limit itself is allowed: 1200 characters pass, 1201 fail.
  if (name.size() <= kLongestFileName) return;
  FailWith(log, error_code::kControlFile, "FATAL: error in control file, ", label, "routing_model: the file name has ",
           static_cast<long long>(name.size()), " characters, at most ", static_cast<long long>(kLongestFileName),
           " are allowed");
}

// The first line after the time step: the table range and the sub-intervals.
void ReadTableRange(ControlFile& file, DiagnosticLog* log, double dt, RoutingSettings& s) {
  // The && chain reads in file order and stops at the first value that fails, so the operands
  // cannot be reordered.
  const bool read = file.Read(s.minSpecificDischarge) == 1 && file.Read(s.maxSpecificDischarge) == 1 &&
                    file.Read(s.tableSteps) == 1 && file.Read(s.timeSubintervals) == 1;
  if (!read) {
    FailWith(log, error_code::kControlFile,
             "FATAL: values for min/max specific discharge and/or discharge and time interval splitting   \nnot found "
             "in control file");
  }
  file.ReadRestOfLine();
  // Each sub-interval divides the step; fewer than one or more than the
  // step's seconds cannot route.
  const int largest = teilmodellklasse::LargestSplitting(dt);
  if (s.timeSubintervals < 1 || s.timeSubintervals > largest) {
    FailWith(log, error_code::kControlFile, "FATAL: error in control file, routing_model: ", s.timeSubintervals,
             " time sub-intervals for a time step of ", dt, " minutes (third line of the section); allowed are 1 to ",
             largest);
  }
}

void ReadObservedColumns(ControlFile& file, DiagnosticLog* log, const ZoneTable& zones, int descriptors,
                         RoutingSettings& s) {
  for (int d = 0; d < descriptors; ++d) {
    int code = 0;
    int column = 0;
    if (file.Read(code) != 1) {
      FailWith(log, error_code::kControlFile,
               "FATAL: error reading a subbasin index for column indexing in routing model");
    }
    if (file.Read(column) != 1) {
      FailWith(log, error_code::kControlFile,
               "FATAL: error reading a column number for column indexing in routing model");
    }
    // A code that names no subbasin (0 among them) is left out.
    const int index = code < 1 ? 0 : ZonePositionOfCode(zones, code);
    // The column was read before this test, so a skipped code still uses up its pair and the next
    // one stays aligned. With code 7 at position 2, the pair 7 3 sets observedColumn[2] to 3; a
    // repeated code keeps its last column.
    if (index > 0) s.observedColumn[static_cast<std::size_t>(index)] = column;
  }
  // Without descriptors there is no pair line to finish, and skipping here would swallow the line
  // of the R-square offset.
  if (descriptors > 0) file.ReadRestOfLine();
}

}  // namespace

RoutingSettings ReadRoutingSettings(modelobject& reader, ControlFile& file, DiagnosticLog* log, const ZoneTable& zones,
                                    double dt) {
  RoutingSettings s;
  // Positions count from 1, so five zones need six entries; slot 0 stays unused.
  s.observedColumn.assign(static_cast<std::size_t>(zones.zoneCount) + 1, 0);
  std::string rest;
  ReadTableRange(file, log, dt, s);
  reader.ReadTwoValues(file, s.statisticsFileName, s.statisticsWriteCode, "name of the Qstatfiles for ", rest);
  CheckFileName(log, s.statisticsFileName, "name of the Qstatfiles for ");
  reader.ReadValue(file, s.observedFileName, "name of the observed discharge file for ", rest);
  CheckFileName(log, s.observedFileName, "name of the observed discharge file for ");
  int descriptors = 0;
  reader.ReadValue(file, descriptors, "number column descriptors for", rest);
  ReadObservedColumns(file, log, zones, descriptors, s);
  reader.ReadValue(file, s.rsquareOffset, "Zeitoffset fuer Beginn der R-square-Berechnung fuer ", rest);
  return s;
}

// Looks up its section by name and so moves the shared reading position away from the routing
// descriptions.
int ReadRoutedDischargeUnit(modelobject& reader, ControlFile& file) {
  reader.FindSection("[output_interval]", true);
  file.ReadRestOfLine();
  file.ReadRestOfLine();
  int unit = 0;
  std::string rest;
  reader.ReadValue(file, unit, "routed discharge unit", rest);
  return unit;
}

}  // namespace tavrin::routing
