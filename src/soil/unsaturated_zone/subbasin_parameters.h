#pragma once

#include <string_view>

#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "framework/unit_conversions.h"
#include "framework/zone_table.h"
#include "soil/unsaturated_zone/unsaturated_zone_settings.h"

// The per-subbasin parameter block of [unsatzon_model]: a codes row, then
// six rows of values (kelsqd, kelsqi, channel network density, kelsqlat,
// QB-Red.Faktor, SnowRunoff_fraction). The codes row lists subbasin codes
// up to the largest one; a subbasin listed reads a value in every row, the
// subbasins between two listed codes that are not neighbours take the
// value of the subbasin before them. So with codes 1..8 the row "1 8" makes
// each row two numbers, and subbasins 2..7 get the values of subbasin 1.
// Values are read as formatted input, across line ends; after the codes
// row and after each value row the rest of the line is skipped.

namespace tavrin::soil {

// Retention constants below this many hours are taken as this value.
inline constexpr double kShortestRetentionHours = 0.001;

// A retention constant read in hours, in minutes: hours * 60, at least 0.06.
double RetentionMinutes(double hours);
// The baseflow recession read as a constant, stored as its reciprocal; a
// value of 0 or below means none (0).
double RecessionReciprocal(double value);

// Reads the block for the zones (1..n in ascending code order). Failures
// log their FATAL entry and throw ModelError 10; moduleName and
// controlFileName name the reader in the messages.
SubbasinParameters ReadSubbasinParameters(ControlFile& file, const ZoneTable& zones, DiagnosticLog* log,
                                          std::string_view moduleName, std::string_view controlFileName);

}  // namespace tavrin::soil
