#pragma once

#include <string_view>

#include "framework/point_output_entity.h"
#include "framework/point_output_file.h"

// The file blocks of the section [special_output]:
//
//     numfiles = <n>;
//     <free text> {                        one block per file
//       header = <word>; filename = <file name>;
//       entity { ID = <internal grid name>; Symbol = <column label>;
//                Xcoords = <x> ...; Ycoords = <y> ...; [Level = <level> ...;] }
//       ...                                 further entities
//     }
//
// Keys are found by name anywhere in their block; list values are
// separated by blanks, tabs, line ends or commas.

namespace tavrin {

// Reads the header word, the file name (relative names completed with the
// output directory) and every entity of the block; for instance 0 the file
// is created with its header lines (1007 when it cannot be written).
SpecialOutputFile ReadSpecialOutputFile(std::string_view block, const PointOutputContext& context);

}  // namespace tavrin
