#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/control_file.h"
#include "framework/diagnostic_log.h"
#include "framework/model_object.h"

// The multilayer land-use table of the section [multilayer_landuse]: each
// type stacks land uses of the land-use table in layers (a tree layer above
// a grass layer, say), with the extinction parameters evapotranspiration
// applies between the layers. Every type has the same number of layers,
// which is the number of land-use layers of the model.

namespace tavrin {

namespace error_code {
inline constexpr int kMultilayerParameters = 110;  // a type's block not readable
inline constexpr int kMultilayerLayerCount = 111;  // types with different layer counts
inline constexpr int kMultilayerNoLayers = 112;    // "Landuse_Layers" missing
}  // namespace error_code

struct MultilayerLanduseEntry {
  explicit MultilayerLanduseEntry(int code = 0) : code(code) {}

  std::string name;  // one word, at most 199 characters
  int code = 0;      // type code as written; before reading, the entry's position
  int layerCount = 1;
  std::vector<int> layerCodes;        // 0..layerCount, element 0 the count; later positions in the land-use table
  std::vector<int> layerCodesAsRead;  // copy of layerCodes as read, never changed
  int codeAsRead = 0;
  double k_extinct = 0.3;   // extinction coefficient between the layers [-]
  double LAI_scale = 10.0;  // leaf-area scale applied with it [-]
};

// Element 0 is the header (its code holds the number of types), elements
// 1..N the types in the order of the section. Empty: no table.
using MultilayerLanduseTable = std::vector<MultilayerLanduseEntry>;

inline constexpr std::size_t kMaxMultilayerNameLength = 199;

// Reads the section from the owner's open control file; an empty table when
// the section is absent (the model then has one land-use layer).
MultilayerLanduseTable ReadMultilayerLanduse(modelobject& owner, ControlFile& file, DiagnosticLog& log);

// Fills the entry from the text of its block: code, name, "Landuse_Layers",
// "k_extinct" and "LAI_scale".
void ParseMultilayerBlock(MultilayerLanduseEntry& entry, DiagnosticLog& log, std::string_view text);

// The comma-separated integers of the key: count in element 0, then the
// integers; items that do not begin with an integer are skipped.
void ReadCodeList(std::string_view text, std::string_view key, std::vector<int>& list, int& count);

}  // namespace tavrin
