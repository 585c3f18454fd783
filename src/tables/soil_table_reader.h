#pragma once

#include <string_view>

#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "framework/model_object.h"
#include "tables/soil_table_entry.h"

// Reader of the control-file section "[soil_table]":
//
//   [soil_table]
//   2                                          number of soil types
//   1 loam 25 35 1e-5 300 1 0.45 0.05 2 1.5 10 0.2 1000 0.9   old-format row
//   2 sand { method = MultipleHorizons;        block over several lines
//            layers = 2 3; ksat = 1e-5 2e-6; ... }
//
// A failure logs its FATAL entries and raises ModelError: 17 for the
// section and the number of soil types, 30 for an old-format row or
// differing layer counts, 29 for a block. The entries already built stay
// in the table.

namespace tavrin {

inline constexpr int kMaxSoilLayers = 1000;  // numerical layers of one soil type

inline constexpr int kSoilRowError = 30;
inline constexpr int kSoilBlockError = 29;

// Reads the section from the owner's open control file (`file` is that
// file) into the table. The model variant is always 2.
void ReadSoilTable(modelobject& owner, ControlFile& file, DiagnosticLog& log, int variant, SoilTable& table);

// One old-format row of numbers (with its line end) into the entry.
void ParseSoilRow(SoilTableEntry& entry, DiagnosticLog& log, std::string_view row, int variant);

// One MultipleHorizons block into the entry.
void ParseSoilBlock(SoilTableEntry& entry, DiagnosticLog& log, std::string_view block);

}  // namespace tavrin
