/*
 * Loads the multilayer land-use types one after another from the control file.
 * ReadMultilayerLanduse finds the section, gathers the text of each type and hands it to
 * ParseMultilayerBlock, which takes the layer codes through ReadCodeList and the two real
 * parameters through KeyedReal. Those two helpers signal bad values with UnreadableBlock, which
 * the parser catches and turns into a logged ModelError. Failures are logged before the throw, so
 * a caller gets either a complete table or an exception.
 */
#include "tables/multilayer_landuse_table.h"

#include <limits>
#include <optional>

#include "framework/model_error.h"
#include "framework/string_helpers.h"
#include "tables/table_text.h"

namespace tavrin {

namespace {

constexpr std::string_view kLayersKey = "Landuse_Layers";
constexpr double kDefaultExtinction = 0.3;
constexpr double kDefaultLaiScale = 10.0;

// Something in the block that cannot be read; turned into the table's
// message by ParseMultilayerBlock.
struct UnreadableBlock {};

// A keyed real as by strtod: no number gives 0.
double KeyedReal(std::string_view text, std::string_view key, double fallback) {
  const std::optional<std::string_view> value = table_text::FindKeyValue(text, key);
  // The fallback applies only when the key is absent; a key whose value holds no number gives 0.0
  // instead.
  if (!value) return fallback;
  const text::LeadingNumber<double> number = text::ParseLeadingReal(*value);
  if (number.status == text::NumberStatus::kOutOfRange) throw UnreadableBlock{};
  return number.status == text::NumberStatus::kNumber ? number.value : 0.0;
}

// Compares a type with its direct predecessor only. Run after each type from the second on, this
// makes all counts equal: 2, 2, 3 stops at the third type.
void CheckEqualLayerCounts(DiagnosticLog& log, const MultilayerLanduseEntry& type,
                           const MultilayerLanduseEntry& before) {
  if (type.layerCount == before.layerCount) return;
  log << "FATAL: \nThe numbers of landuse layers has to be equal for all multilayer-landuse types\n(here: "
         "multilayer-landuse type "
      << type.code << ": " << type.layerCount << " layers, but multilayer-landuse type " << before.code << ": "
      << before.layerCount << " layers)\n\n"
      << kEndEntry;
  throw ModelError{error_code::kMultilayerLayerCount};
}

}  // namespace

void ReadCodeList(std::string_view text, std::string_view key, std::vector<int>& list, int& count) {
  // Element 0 is reserved for the count, so an absent key leaves the list {0} and the count 0.
  list.assign(1, 0);
  count = 0;
  const std::optional<std::string_view> value = table_text::FindKeyValue(text, key);
  if (!value) return;
  std::vector<std::string> tokens;
  Tokenize(*value, ",;", tokens, false);
  for (const std::string& token : tokens) {
    const text::LeadingNumber<long long> number = text::ParseLeadingInteger(token);
    if (number.status == text::NumberStatus::kNoNumber) continue;
    // The range is tested on the long long, before the cast could change the value: 3000000000 is
    // rejected, not narrowed.
    if (number.status == text::NumberStatus::kOutOfRange || number.value < std::numeric_limits<int>::min() ||
        number.value > std::numeric_limits<int>::max())
      throw UnreadableBlock{};
    list.push_back(static_cast<int>(number.value));
  }
  // Element 0 is not a code, hence the minus one: tokens 3, x and 7 give the list {2, 3, 7} and
  // the count 2.
  count = static_cast<int>(list.size()) - 1;
  list[0] = count;
}

void ParseMultilayerBlock(MultilayerLanduseEntry& entry, DiagnosticLog& log, std::string_view text) {
  // This only tests that the key's text occurs somewhere. If it occurs but yields no codes, the
  // count check below ends the run with code 110, not 112.
  if (text.find(kLayersKey) == std::string_view::npos) {
    log << "FATAL: multiple landuse table: parameter Landuse_Layers not found " << text << kEndEntry;
    throw ModelError{error_code::kMultilayerNoLayers};
  }
  try {
    text::TextCursor cursor(text);
    int code = 0;
    std::string name;
    if (!cursor.Read(code)) throw UnreadableBlock{};
    // Stored before the name is read, so that the message in the handler can show it; if the code
    // itself is unreadable, the message shows the value the entry was constructed with.
    entry.code = code;
    entry.codeAsRead = code;
    if (!cursor.ReadWord(name) || name.size() > kMaxMultilayerNameLength) throw UnreadableBlock{};
    entry.name = std::move(name);
    ReadCodeList(text, kLayersKey, entry.layerCodes, entry.layerCount);
    // A type without layer codes cannot give the model its land-use layers.
    if (entry.layerCount < 1) throw UnreadableBlock{};
    entry.layerCodesAsRead = entry.layerCodes;
    entry.k_extinct = KeyedReal(text, "k_extinct", kDefaultExtinction);
    entry.LAI_scale = KeyedReal(text, "LAI_scale", kDefaultLaiScale);
  } catch (const UnreadableBlock&) {
    log << "FATAL: multilayer_landuse_table code " << entry.code << ": some parameters could not be read\n"
        << text << kEndEntry;
    throw ModelError{error_code::kMultilayerParameters};
  }
}

MultilayerLanduseTable ReadMultilayerLanduse(modelobject& owner, ControlFile& file, DiagnosticLog& log) {
  MultilayerLanduseTable table;
  if (!owner.FindSection("[multilayer_landuse]", false)) return table;
  int n = 0;
  std::string rest;
  owner.ReadValue(file, n, "number of multilayer landuse types ", rest);
  // The layer count of the model is that of type 1, so a table needs one.
  if (n < 1) {
    log << "FATAL: multilayer_landuse_table: the number of multilayer-landuse types must be at least 1, not " << n
        << kEndEntry;
    throw ModelError{error_code::kControlFile};
  }
  // The header keeps the default layerCount of 1, whatever the types hold.
  table.emplace_back(n);
  for (int i = 1; i <= n; ++i) {
    std::optional<std::string> line = table_text::ReadLine(file);
    if (!line) {
      log << "FATAL: multilayer_landuse_table: the control file ends after " << i - 1 << " of " << n
          << " multilayer-landuse types" << kEndEntry;
      throw ModelError{error_code::kControlFile};
    }
    // The reference is valid only until the next emplace_back, which may reallocate the table.
    MultilayerLanduseEntry& type = table.emplace_back(i);
    std::string block = std::move(*line);
    // A line without the key is rejected by the block parser (code 112).
    if (block.find(kLayersKey) != std::string::npos && !table_text::CollectBlock(file, block)) {
      log << "FATAL: multilayer_landuse_table: the control file ends before the closing \"}\" of the block\n"
          << block << kEndEntry;
      throw ModelError{error_code::kControlFile};
    }
    ParseMultilayerBlock(type, log, block);
    // Type 1 is left out because its predecessor is the header, whose count of 1 would reject a
    // first type with two layers.
    if (i >= 2) CheckEqualLayerCounts(log, table[static_cast<std::size_t>(i)], table[static_cast<std::size_t>(i) - 1]);
  }
  return table;
}

}  // namespace tavrin
