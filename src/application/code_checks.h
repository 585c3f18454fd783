#pragma once

#include <span>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/matrix.h"
#include "tables/multilayer_landuse_table.h"

// Checks of the code grids (land use, irrigation type, soil type) against
// their tables: every code used inside the model domain must be defined in
// the table, and the grid is then renumbered in place so that a cell holds
// the position of its code in the table (1..n), by which every module
// indexes the table.

namespace tavrin {

namespace error_code {
inline constexpr int kLanduseCodeMissing = 31;  // also an irrigation type missing from its table
inline constexpr int kSoilCodeMissing = 32;
inline constexpr int kMultilayerCodeMissing = 311;  // a land use missing from the multilayer table
inline constexpr int kLayerCodeMissing = 312;       // a layer's land use missing from the land-use table
}  // namespace error_code

enum class CodeGrid { kLanduse, kMultilayerLanduse, kIrrigation, kSoil };

// The codes of entries 1..n of a table whose element 0 holds n in its code.
template <class Table>
std::vector<int> TableCodes(const Table& table) {
  std::vector<int> codes;
  if (table.empty()) return codes;
  const int count = table[0].code;
  for (int position = 1; position <= count && position < static_cast<int>(table.size()); ++position) {
    codes.push_back(table[static_cast<std::size_t>(position)].code);
  }
  return codes;
}

struct CodeGridView {
  Matrix& grid;
  const Matrix& zoneGrid;
  int ncols;
  int nrows;
  double nodata;
  const std::string& fileName;
  const std::string& internalName;
};

// Checks the tested cells of the domain (all of them; for irrigation only
// values above 0) against the codes (codes[k - 1] is the code at position
// k), then renumbers them to positions. A cell value counts as the code of
// its integer part. The first cell whose code is missing ends the run with
// the grid's message and code.
void CheckAndRenumberCodes(DiagnosticLog* log, CodeGrid kind, const CodeGridView& view, std::span<const int> codes);

// Checks the layer codes of the multilayer types against the land-use
// table (codes 312) and renumbers the layer codes in use to land-use table
// positions; nodata is the model's nodata value.
void CheckAndRenumberLayerCodes(DiagnosticLog* log, MultilayerLanduseTable& multilayer,
                                std::span<const int> landuseCodes, double nodata);

// Fills the grid of land-use layer k: inside the domain the land-use
// position of layer k of the cell's multilayer type, the model nodata value
// where the type has fewer layers, where the cell holds no type of the
// table, and outside the domain.
void FillLanduseLayer(const MultilayerLanduseTable& multilayer, int layer, const Matrix& landusePositions,
                      const Matrix& zoneGrid, int ncols, int nrows, double nodata, Matrix& layerGrid);

}  // namespace tavrin
