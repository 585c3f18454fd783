#pragma once

#include <span>
#include <string_view>

#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "framework/model_object.h"
#include "tables/landuse_table_entry.h"

// Reader of the section [landuse_table]: the number of land uses, then one
// land use each, either as an old single-line row or as a block
//
//     10 forest method = VariableDayCount {
//       key = value; ...
//     }
//
// whose first line names the method. Every failure logs its "FATAL: "
// entry and throws ModelError with the code of the table.

namespace tavrin {

// Reads the section of the owner's open control file (found with the
// owner's FindSection) into the table and returns the number n of land
// uses. The model variant is that of the configuration object (always 2:
// old rows then carry RootDist and HReduDry as their last two values).
int ReadLanduseTable(modelobject& owner, ControlFile& file, DiagnosticLog& log, int modelVariant, LanduseTable& table);

// Fills the entry from one block; the method name is one of
// "VariableDayCount", "DynamicPhenology_1" .. "DynamicPhenology_4".
void ParseLanduseBlock(LanduseTableEntry& entry, DiagnosticLog& log, std::string_view blockText,
                       std::string_view methodName);

// Fills the entry from one old single-line row.
void ParseLanduseRow(LanduseTableEntry& entry, DiagnosticLog& log, std::string_view line, int modelVariant);

// Reads list.size() - 1 numbers of the key into elements 1.. of the list
// and copies the last into element 0. False (list untouched) when the key
// is absent; too few numbers end the run with code 17.
bool ReadParameterList(const LanduseTableEntry& entry, DiagnosticLog& log, std::string_view blockText,
                       std::string_view key, std::span<double> list);

// "JulDays": FixpointCount, JulDays and ActualDays (required).
void ReadJulDays(LanduseTableEntry& entry, DiagnosticLog& log, std::string_view blockText);
// "SoilTillage": SoilTillageCount and SoilTillage (count 0 and the single
// day -9999 when absent).
void ReadSoilTillage(LanduseTableEntry& entry, DiagnosticLog& log, std::string_view blockText);

}  // namespace tavrin
