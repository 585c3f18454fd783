#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"

// Preprocessing of a control file into the copy that every model object
// reads: symbols defined by "$set" lines are replaced by their values,
// comments after '#' are cut off and every "//" is deleted.
//
//   $set $dir = /data/        defines $dir (the line is not copied)
//   dem $dir//dem.asc         is copied as "dem /data/dem.asc"
//   abc #comment              is copied as "abc"
//   abc#comment               is copied as "ab" (files rely on it)

namespace tavrin {

struct Symbol {
  std::string name;   // with its leading '$'
  std::string value;  // one word
};

// Limits of the symbol table and of a line; text beyond them ends the run
// with code 17.
inline constexpr std::size_t kMaxSymbols = 1999;
inline constexpr std::size_t kMaxSymbolTextLength = 299;  // name or value
inline constexpr std::size_t kMaxSymbolKeywordLength = 99;
inline constexpr std::size_t kLinePieceLength = 1199;  // a longer line is read as several lines
inline constexpr std::size_t kMaxLineLength = 1200;    // with the blank put in front

// The copy's name: the control-file name with "_<instance>.$$$".
std::string PreprocessedCopyName(const std::string& controlFileName, int instanceNumber);

// Writes the preprocessed copy next to the control file and returns its
// name. Raises 28 (open, rewind), 11 (close) and 17 (symbols).
std::string CompileSymbols(DiagnosticLog& log, const std::string& controlFileName);

// Processes one line (stored behind one blank) or one symbol value in
// place: comment, then symbols 1..count, then "//". Raises 17 for an
// undefined or self-referring symbol and for a line that grows too long.
std::string& SubstituteSymbols(DiagnosticLog& log, std::string& text, long lineNumber,
                               const std::vector<Symbol>& symbols, std::size_t count);

}  // namespace tavrin
