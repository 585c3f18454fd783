#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/diagnostic_log.h"

// The text of the section [RegionalSuperposition] after the switch and the
// time step:
//
//     NumberOfEntities = <n>;
//     <name> {
//       entityinputgrid = <grid>;  regions = <codes>;  weights = <reals>;
//       ... one such triple per input grid ...
//       outputgrid = <file>;  writecode = <code>;  outputtable = <file>;  statcode = <code>;
//     }
//     ... n blocks ...
//
// Every item is a key, "=", a value and ";"; line breaks between items are
// free. A key is the last word before its "=", so it matches only as a whole
// ("precip_regions" is no "regions"); an unknown key is free text and
// ignored. Codes and weights are separated by blanks, tabs, commas or line
// breaks. Failures log a "FATAL: " entry and end the run: 133 for the
// structure of the section, 134 for a region list, 135 for a weight list.

namespace tavrin {

namespace superposition_error {
inline constexpr int kSection = 133;
inline constexpr int kRegions = 134;
inline constexpr int kWeights = 135;
}  // namespace superposition_error

// One input of a block: a registered grid and its weight in every region.
struct SuperpositionInputText {
  std::string gridName;
  std::vector<int> regionCodes;  // as written, in the order written
  std::vector<double> weights;   // as written, in the order written
  bool hasRegions = false;
  bool hasWeights = false;
};

struct SuperpositionBlock {
  std::string name;  // internal registry name of the result grid
  std::vector<SuperpositionInputText> inputs;
  std::string outputGrid;   // file name of the result grid
  int writeCode = 0;        // grid write code
  std::string outputTable;  // file name of the statistics
  int statCode = 0;         // statistics write code
};

// The number of blocks from the line after the time step: a whole number of
// 0 or more between the "=" behind the key "NumberOfEntities" and the next
// ";". 133 when the key is missing or the value is no such number.
int ReadNumberOfEntities(DiagnosticLog* log, std::string_view moduleName, std::string_view line);

// One block: its name is the first word before "{", its body runs to the
// next "}". Every input needs its regions and weights, and the four output
// keys must be given; a key given twice, or regions or weights before the
// first input, is refused as well.
SuperpositionBlock ParseSuperpositionBlock(DiagnosticLog* log, std::string_view moduleName, std::string_view text);

}  // namespace tavrin
