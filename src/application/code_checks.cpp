/*
 * Ties codes to their tables: a tested code without a table entry ends the run, and the others are
 * rewritten to the position of their entry. CheckAndRenumberCodes does this for a grid and
 * CheckAndRenumberLayerCodes for the layers inside the multilayer table; both use the
 * code-to-position map of PositionsOf. FillLanduseLayer builds on their results, reading a grid
 * already renumbered to multilayer positions and writing the land-use positions of one layer.
 * Rows, columns, positions and layers count from 1.
 */
#include "application/code_checks.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "framework/fatal_error.h"

namespace tavrin {

namespace {

#define TAVRIN_RULE "-----------------------------------------------------------------------"

struct CodeGridTexts {
  TextPiece checkLine;
  TextPiece replaceLine;
  TextPiece missingWhat;   // before the value
  TextPiece missingWhere;  // after the grid's names
  int code;
};

CodeGridTexts TextsOf(CodeGrid kind) {
  switch (kind) {
    case CodeGrid::kLanduse:
      return {"1.: checking codes in land use grid", "2.:replacing codes in land use grid ",
              "FATAL: \n" TAVRIN_RULE "\nland use ",
              ")\nis not present in the land use table in the control file \n" TAVRIN_RULE "\n\n",
              error_code::kLanduseCodeMissing};
    case CodeGrid::kMultilayerLanduse:
      return {"1.: checking codes in land use grid", "2.:replacing codes in land use grid ",
              "FATAL: \n" TAVRIN_RULE "\nland use ",
              ")\nis not present in the multilayer-landuse-table in the control file \n" TAVRIN_RULE "\n\n",
              error_code::kMultilayerCodeMissing};
    case CodeGrid::kIrrigation:
      return {"1.: checking codes in irrigation grid", "2.:replacing codes in irrigation grid ",
              "FATAL: \n" TAVRIN_RULE "\nirrigation type ",
              ")\nis not present in the irrigation table in the control file \n" TAVRIN_RULE "\n\n",
              error_code::kLanduseCodeMissing};
    case CodeGrid::kSoil:
      // Soil leaves the switch for the return below, which also gives the function a result on
      // every path.
      break;
  }
  return {"1.: checking soil type codes", "2.:replacing soil type codes ", "FATAL: \n" TAVRIN_RULE "\nsoil type ",
          ")\nis not present in the control file \n" TAVRIN_RULE "\n\n", error_code::kSoilCodeMissing};
}

// The code a cell value stands for: its integer part, when it has one.
bool CodeOfValue(double value, long long& code) {
  // Converting NaN, infinity or a value beyond the range of long long would be undefined, so these
  // are refused first. The cast cuts towards zero: 3.7 counts as code 3.
  if (!std::isfinite(value) || std::fabs(value) >= 9.0e15) return false;
  code = static_cast<long long>(value);
  return true;
}

// The position each code is renumbered to, as the replacements are logged:
// position by position, every position whose code differs from it takes
// that code's cells, so with a repeated code the last such position wins.
// A code that stands at its own position and nowhere else keeps its value.
std::unordered_map<long long, int> PositionsOf(std::span<const int> codes) {
  std::unordered_map<long long, int> positions;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const int position = static_cast<int>(k) + 1;
    if (codes[k] != position) {
      positions[codes[k]] = position;
    } else {
      // Unlike the assignment above, emplace does not overwrite. For codes 3, 2, 3 the first entry
      // maps 3 to 1, and the third, standing at its own position, leaves that as it is.
      positions.emplace(codes[k], position);
    }
  }
  return positions;
}

}  // namespace

// Works in two passes, so a missing code is found before any cell is changed. Call it once per
// grid: afterwards the cells hold positions, and a second call would take them for codes. With
// codes 2, 1 it would swap them back.
void CheckAndRenumberCodes(DiagnosticLog* log, CodeGrid kind, const CodeGridView& view, std::span<const int> codes) {
  const CodeGridTexts texts = TextsOf(kind);
  const std::unordered_map<long long, int> positions = PositionsOf(codes);
  Matrix& grid = view.grid;
  auto inDomain = [&](int row, int column) { return view.zoneGrid[row][column] > view.nodata; };
  // Irrigation cells of 0 or below need no table entry.
  auto tested = [&](double value) { return kind != CodeGrid::kIrrigation || value > 0.0; };

  if (log != nullptr) *log << texts.checkLine << kEndEntry;
  for (int row = 1; row <= view.nrows; ++row) {
    for (int column = 1; column <= view.ncols; ++column) {
      const double value = grid[row][column];
      if (!inDomain(row, column) || !tested(value)) continue;
      long long code = 0;
      if (!CodeOfValue(value, code) || !positions.contains(code)) {
        FailWith(log, texts.code, texts.missingWhat, value, " in grid ", view.fileName, " (", view.internalName,
                 texts.missingWhere);
      }
    }
  }

  if (log != nullptr) *log << texts.replaceLine << view.fileName << kEndEntry;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const int position = static_cast<int>(k) + 1;
    // Only the log entry is made here; the cells are changed in the pass below.
    if (codes[k] != position && log != nullptr) *log << codes[k] << " replaced by " << position << " ..." << kEndEntry;
  }
  // One pass over the cells: every cell is renumbered once, from its own
  // value, so swapped codes cannot be renumbered twice.
  for (int row = 1; row <= view.nrows; ++row) {
    for (int column = 1; column <= view.ncols; ++column) {
      if (!inDomain(row, column)) continue;
      long long code = 0;
      if (!CodeOfValue(grid[row][column], code)) continue;
      // A code that is not in the map can only belong to an irrigation cell exempt from the check,
      // and it keeps its value.
      if (const auto found = positions.find(code); found != positions.end()) grid[row][column] = found->second;
    }
  }
}

void CheckAndRenumberLayerCodes(DiagnosticLog* log, MultilayerLanduseTable& multilayer,
                                std::span<const int> landuseCodes, double nodata) {
  const std::unordered_map<long long, int> positions = PositionsOf(landuseCodes);
  // Element 0 is not a type. An empty table gives -1, and the loops are then skipped.
  const int typeCount = static_cast<int>(multilayer.size()) - 1;
  for (int m = 1; m <= typeCount; ++m) {
    const MultilayerLanduseEntry& type = multilayer[static_cast<std::size_t>(m)];
    for (int k = 1; k <= type.layerCount; ++k) {
      const int c = type.layerCodesAsRead[static_cast<std::size_t>(k)];
      // Codes at or below nodata mark a layer without land use. That is allowed from the second
      // layer on, but not in the first.
      if (c > nodata) {
        if (!positions.contains(c)) {
          FailWith(log, error_code::kLayerCodeMissing,
                   "FATAL: \n" TAVRIN_RULE "\nError: not all layer codes from landuse ", type.code,
                   " from MultiLayer_Landuse-Table\nare present in the landuse-table in the control file: Here, code ",
                   c, " is missing.\n" TAVRIN_RULE "\n\n");
        }
      } else if (k == 1) {
        FailWith(log, error_code::kLayerCodeMissing,
                 "FATAL: \n\n" TAVRIN_RULE
                 "\nError: the first Layer code of each MultiLayer-Landuse Entry \nmust be a valid entry (not 9999 or "
                 "larger):\nHere, line ",
                 m, " contains ", c, " as first layer code.\n" TAVRIN_RULE "\n\n");
      }
    }
  }
  for (std::size_t p = 0; p < landuseCodes.size(); ++p) {
    const int position = static_cast<int>(p) + 1;
    const int g = landuseCodes[p];
    if (g == position) continue;
    for (int n = 1; n <= typeCount; ++n) {
      MultilayerLanduseEntry& type = multilayer[static_cast<std::size_t>(n)];
      for (int k = 1; k <= type.layerCount; ++k) {
        // Compares the code as read, not the one already written. With land-use codes 2, 1 a layer
        // code 2 becomes 1 in the first round; compared by its new value, it would be turned back
        // to 2 in the second.
        if (type.layerCodesAsRead[static_cast<std::size_t>(k)] != g) continue;
        type.layerCodes[static_cast<std::size_t>(k)] = position;
        if (log != nullptr) {
          *log << "Code replacement in MultiLayer-Landuse " << n << ": changed Layer-Code #" << k << " from " << g
               << " to " << position << kEndEntry;
        }
      }
    }
  }
}

// Expects landusePositions renumbered against the multilayer table and layerCodes already
// renumbered to land-use positions. The layer must be at least 1, since only its upper bound is
// tested here.
void FillLanduseLayer(const MultilayerLanduseTable& multilayer, int layer, const Matrix& landusePositions,
                      const Matrix& zoneGrid, int ncols, int nrows, double nodata, Matrix& layerGrid) {
  const int typeCount = static_cast<int>(multilayer.size()) - 1;
  for (int row = 1; row <= nrows; ++row) {
    for (int column = 1; column <= ncols; ++column) {
      double value = nodata;
      const double position = landusePositions[row][column];
      // Keeps the table index within 1 to typeCount: with 4 types, 4.9 is cut to 4 while 5.0 is
      // refused. NaN fails the comparisons as well.
      if (zoneGrid[row][column] > nodata && position >= 1.0 && position < typeCount + 1.0) {
        const MultilayerLanduseEntry& type = multilayer[static_cast<std::size_t>(position)];
        if (layer <= type.layerCount) {
          // A layer without land use keeps the model's nodata value.
          const int code = type.layerCodes[static_cast<std::size_t>(layer)];
          if (code > nodata) value = code;
        }
      }
      // Every cell is written, so nothing of the grid's former content remains.
      layerGrid[row][column] = value;
    }
  }
}

#undef TAVRIN_RULE

}  // namespace tavrin
